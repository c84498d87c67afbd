// The rule of the game: a launch or a pupil's step moves the ship by the
// task's steps times the thrusts plus the drift, checked against the pupil's
// prediction, refused at the field's edge, recorded, paid for in fuel and
// tested against the route and the floating bases. Also the moves of the
// pencil and the axes, the submarine called up with Enter and the origin of
// the instruments set with Home.
#pragma once

#include <cstdint>

#include "lesson/task.h"

namespace simulation {

// A move of the ship in world units.
struct Displacement {
  int16_t Dx = 0;
  int16_t Dy = 0;
  friend bool operator==(const Displacement&, const Displacement&) = default;
};

// The ship's displacement for left thrust l and right thrust r under the
// record's steps and drift, every product and sum in 16 bits.
Displacement ShipDisplacement(const lesson::TaskRecord& record, int8_t l, int8_t r);

// The ship's position after its last accepted move, rounded.
struct Cell {
  int16_t X = 0;
  int16_t Y = 0;
};
const Cell& ShipCell();
// The ship back on the world origin: the start of every task.
void ResetShipCell();

// One move of the ship with these thrusts ((1, 0), (-1, 0), (0, 1), (0, -1)
// for a pupil's step; the gauges' levels for a launch).
void MoveShip(int8_t l, int8_t r);
// One step of the pencil or the movable axes (each of dx, dy is -1, 0 or 1).
void MoveAim(int8_t dx, int8_t dy);
// After an accepted move: every floating base the ship stopped on.
void ReachBases();
// Enter: every hidden base under the ship surfaces.
void SurfaceSubmarine();
// Home: the instruments count from the ship (with the origin left to Home).
void ResetOrigin();

}  // namespace simulation
