// The task simulation's start-up and the writer of its events.
#include "simulation/simulation.h"

#include "simulation/bases.h"
#include "simulation/events.h"
#include "simulation/route.h"
#include "simulation/ship.h"

namespace simulation {

namespace {

EventWriter g_writer = nullptr;

}  // namespace

void SetEventWriter(EventWriter writer) { g_writer = writer; }

void WriteEvent(std::string_view text) {
  if (g_writer != nullptr) g_writer(text);
}

void InitSimulation() {
  ResetRoute();
  ResetBases();
  ResetShipCell();
  g_writer = nullptr;
}

}  // namespace simulation
