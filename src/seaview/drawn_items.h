// The drawn items of the chart: segments, axis lines with ticks and point
// diamonds, kept in one list ordered by group so that the view can be rebuilt
// from scratch after a scroll or an erase, and the record of what changed in
// the list since the view was last composed, so that a move redraws only the
// part of the view that its new items touch.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace seaview {

// A set of item groups.
using GroupSet = std::bitset<256>;
GroupSet MakeGroupSet(std::initializer_list<int> groups);
// The groups first..last, both included.
GroupSet GroupRange(int first, int last);

inline constexpr uint8_t kRouteGroup = 0;
inline constexpr uint8_t kTrackGroup = 2;
inline constexpr uint8_t kUserLineGroup = 6;
inline constexpr uint8_t kAxesGroup = 9;
inline constexpr uint8_t kGuideGroup = 10;

inline constexpr int kMaxItems = 2000;

// Line styles and thicknesses an item may carry (those of the line layer).
inline constexpr uint8_t kSolid = 0;
inline constexpr uint8_t kDotted = 1;
inline constexpr uint8_t kDashed = 3;
inline constexpr uint8_t kThin = 1;
inline constexpr uint8_t kThick = 3;

// A rectangle of the work area (viewport coordinates, edges included).
struct ItemBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
  bool Meets(const ItemBox& other) const {
    return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
  }
  void Add(const ItemBox& other);
};

// Anything drawn on the chart with lines. Positions are chart pixels; they
// are not changed once the item is listed.
class ChartItem {
 public:
  virtual ~ChartItem() = default;
  ChartItem(const ChartItem&) = delete;
  ChartItem& operator=(const ChartItem&) = delete;

  // Draws the item unless it is hidden.
  virtual void Show() const;
  // Draws the item into the work area through the chart viewport.
  virtual void Draw() const = 0;
  // Holds every pixel that Draw can set with the view where it stands now
  // (empty when it sets none).
  virtual ItemBox Box() const = 0;
  // Box() as last measured while the view stays at (view_x, view_y); an
  // axis, whose ticks follow the task's basis, is measured every time.
  const ItemBox& KeptBox(int16_t view_x, int16_t view_y) const;
  virtual void SetHidden(bool value);

  enum class Kind : uint8_t { kSegment, kAxis, kPoint };
  Kind ItemKind() const { return kind_; }

  uint8_t Group = 0;
  uint8_t Tag = 0;  // route legs: the number of the leg's end point; otherwise 0
  bool Hidden = false;

 protected:
  ChartItem(uint8_t group, uint8_t tag, Kind kind) : Group(group), Tag(tag), kind_(kind) {}

  Kind kind_;

 private:
  mutable ItemBox box_;
  mutable int16_t box_view_x_ = 0, box_view_y_ = 0;
  mutable bool box_kept_ = false;
};

class SegmentItem : public ChartItem {
 public:
  SegmentItem(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t thickness, uint8_t style,
              uint8_t group, uint8_t tag);
  void Draw() const override;
  ItemBox Box() const override;

  int16_t StartX = 0;
  int16_t StartY = 0;
  int16_t OffsetX = 0;
  int16_t OffsetY = 0;
  uint8_t Colour = 0;
  uint8_t Thickness = kThin;
  uint8_t LineStyle = kSolid;
};

// A thin solid line with a tick at every world unit along it.
class AxisItem : public SegmentItem {
 public:
  AxisItem(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t group, bool along_x);
  void Draw() const override;
  ItemBox Box() const override;

  bool AlongX = false;
};

// A diamond round a point; Size is its half-diagonal and its line thickness.
class PointItem : public ChartItem {
 public:
  PointItem(int16_t x, int16_t y, uint8_t colour, uint8_t group, uint8_t size);
  void Draw() const override;
  ItemBox Box() const override;

  int16_t CentreX = 0;
  int16_t CentreY = 0;
  uint8_t Colour = 0;
  uint8_t Size = 1;
};

// Each adds its item in group order unless the list is full; a segment or a
// point equal to a visible one already listed is not added again.
void AddSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t thickness, uint8_t style,
                uint8_t group, uint8_t tag);
void AddAxis(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t group, bool along_x);
void AddPoint(int16_t x, int16_t y, uint8_t colour, uint8_t group, uint8_t size);
// The first plain segment (not an axis) of that group and tag, hidden or not.
SegmentItem* FindSegment(uint8_t group, uint8_t tag);
void DeleteGroups(const GroupSet& groups);
void SetGroupsHidden(const GroupSet& groups, bool hidden);
// Shows every item in list order.
void RedrawItems();
// Shows, in list order, every item whose box meets `area`; the caller clips
// the drawing to it.
void RedrawItemsIn(const ItemBox& area);

// What changed in the list since ForgetItemChanges: the union of the boxes of
// the items added, erased, hidden or shown again (those that show or showed),
// taken with the view where it stood; or everything, when the view moved in
// between or the list was emptied. A change made to an item through a
// reference (ItemAt, FindSegment) other than SetHidden is not seen: a full
// redraw follows such a change.
struct ItemChanges {
  bool everything = true;
  ItemBox box;
};
ItemChanges ChangesSinceComposed();
// The view has been composed from the list as it stands.
void ForgetItemChanges();

int ItemCount();
// Item `index` (0-based, list order); for tools and tests.
ChartItem& ItemAt(int index);

// Empties the list; part of InitSeaView.
void ResetItems();

}  // namespace seaview
