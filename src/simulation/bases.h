// The bases of a task: which of them are still to be reached or found, and
// their marks on the chart. The base table itself is the current task's.
#pragma once

#include <bitset>

namespace simulation {

// Base numbers; room for 0..39.
using BaseSet = std::bitset<40>;

// Marks every base of the current task as still to be reached and puts a mark
// on each floating base; hidden bases get none.
void SetUpBases();

BaseSet& RemainingBases();

}  // namespace simulation
