// The task simulation as a whole: its start-up.
#pragma once

namespace simulation {

// No route, no bases, the ship on the world origin, no event writer.
void InitSimulation();

}  // namespace simulation
