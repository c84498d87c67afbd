// The task simulation as a whole: its start-up.
#pragma once

namespace simulation {

// No event writer.
void InitSimulation();

}  // namespace simulation
