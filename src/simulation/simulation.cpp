// The task simulation's start-up.
#include "simulation/simulation.h"

#include "simulation/task_loop.h"

namespace simulation {

void InitSimulation() { SetEventWriter(nullptr); }

}  // namespace simulation
