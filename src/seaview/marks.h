// Marks on the chart (ship, pencil, origin mark, bases, submarine) and the
// sprite table they are drawn from: showing and hiding them with the screen
// under them saved, their drawing order, and the moves of a mark with the slide
// of the ship and the track every move leaves.
#pragma once

#include <cstdint>

#include "raster/draw.h"
#include "raster/screen.h"
#include "seaview/drawn_items.h"

namespace seaview {

inline constexpr int kMarkSlots = 256;
// RaiseMark's answer when no used mark carries the sprite.
inline constexpr int kNoMark = 256;
struct Mark {
  // A slot holds a mark exactly while this is set: every world position,
  // (-128, -128) among them, is a place a mark can stand.
  bool Used = false;
  float WorldX = 0;
  float WorldY = 0;
  int16_t DrawX = 0;  // chart position where the mark was last placed for drawing
  int16_t DrawY = 0;
  int16_t SaveLeft = 0;  // screen position of the saved background
  int16_t SaveTop = 0;
  uint8_t SpriteNo = 0;
  raster::AreaBlock SavedBackground;  // present exactly while the sprite is on the screen
};

// Stores the sprite in the first empty slot of the sprite table; returns its number.
uint8_t RegisterSprite(raster::SpriteBlock sprite);
// The sprite of that number, or none.
const raster::SpriteBlockData* SpriteAt(uint8_t number);

bool IsMarkUsed(uint8_t index);
const Mark& MarkAt(uint8_t index);
// Places the mark at a world position without drawing it.
void SetMarkWorldPosition(uint8_t index, float x, float y);
bool MarksShown();

// Fills the first free slot; does not draw. Nothing when all slots are used.
void AddMark(uint8_t sprite, int16_t x, int16_t y);
void DrawMark(uint8_t index);
void ShowMark(uint8_t index);
void HideMark(uint8_t index);
void ShowAllMarks();
void HideAllMarks();
void ClearMarks();
// Moves the highest mark of that sprite to the top of the drawing order;
// returns its new index, or kNoMark.
int RaiseMark(uint8_t sprite);
// The lowest used mark of that sprite: its world position rounded. The outputs
// are untouched when there is none.
bool FindMark(uint8_t sprite, int16_t& x, int16_t& y);
// Slides the sprite of mark `index` towards the whole world point (tx, ty),
// 3 chart pixels a display frame. The mark's world position is not changed.
void AnimateMark(uint8_t index, int8_t tx, int8_t ty);
// Moves the highest mark of that sprite to the world point (x, y), sliding
// or jumping, records the track and redraws. Whether the mark may go there is
// the task model's to say; nothing happens when there is no such mark.
// `style` is the track's line style (solid unless asked otherwise).
void MoveMarkTo(uint8_t sprite, long double x, long double y, bool jump, uint8_t colour, uint8_t thickness,
                uint8_t group, uint8_t style = kSolid);

// Frees every mark and sprite slot; part of InitSeaView.
void ResetMarks();

}  // namespace seaview
