// The drawn items of the chart and their list: adding in group order with the
// duplicate rule, erasing and hiding whole groups, and drawing every item
// through the line layer into the work area.
#include "seaview/drawn_items.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "lesson/task.h"
#include "platform/bgi.h"
#include "seaview/chart.h"

namespace bgi = platform::bgi;

namespace seaview {
namespace {

// The list owns its items; it never holds more than kMaxItems.
std::vector<std::unique_ptr<ChartItem>>& Items() {
  static std::vector<std::unique_ptr<ChartItem>> items;
  return items;
}

// Inserts after every item of the same or a lower group, so that a higher
// group is drawn over a lower one and equal groups keep their order of adding.
void Insert(std::unique_ptr<ChartItem> item) {
  auto& items = Items();
  auto at = items.begin();
  while (at != items.end() && (*at)->Group <= item->Group) ++at;
  items.insert(at, std::move(item));
}

// Exact kinds: an axis is a segment by derivation but never counts as one.
bool IsPlainSegment(const ChartItem& item) { return typeid(item) == typeid(SegmentItem); }
bool IsPoint(const ChartItem& item) { return typeid(item) == typeid(PointItem); }

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

GroupSet MakeGroupSet(std::initializer_list<int> groups) {
  GroupSet set;
  for (int g : groups) set.set(static_cast<std::size_t>(g & 0xFF));
  return set;
}

GroupSet GroupRange(int first, int last) {
  GroupSet set;
  for (int g = first; g <= last; ++g) set.set(static_cast<std::size_t>(g & 0xFF));
  return set;
}

void ChartItem::Show() const {
  if (!Hidden) Draw();
}

void ChartItem::SetHidden(bool value) { Hidden = value; }

SegmentItem::SegmentItem(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t thickness,
                         uint8_t style, uint8_t group, uint8_t tag)
    : ChartItem(group, tag),
      StartX(x1),
      StartY(y1),
      OffsetX(static_cast<int16_t>(x2 - x1)),
      OffsetY(static_cast<int16_t>(y2 - y1)),
      Colour(colour),
      Thickness(thickness),
      LineStyle(style) {}

void SegmentItem::Draw() const {
  bgi::SetColor(Colour);
  bgi::SetLineStyle(LineStyle, 0, Thickness);
  bgi::MoveTo(StartX - ViewX(), StartY - ViewY());
  bgi::LineRel(OffsetX, OffsetY);
}

AxisItem::AxisItem(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t group, bool along_x)
    : SegmentItem(x1, y1, x2, y2, colour, kThin, kSolid, group, 0), AlongX(along_x) {}

void AxisItem::Draw() const {
  SegmentItem::Draw();
  const lesson::TaskRecord& r = lesson::Record();
  const int e1x = r.XUnitDx(), e1y = r.XUnitDy(), e2x = r.YUnitDx(), e2y = r.YUnitDy();
  int ux = AlongX ? e1x : e2x;
  int uy = AlongX ? e1y : e2y;
  const int p = AlongX ? e2x : e1x;
  const int q = AlongX ? e2y : e1y;

  // The half-tick points along the other basis step, 3 pixels in its larger
  // component. A zero step there has no direction; dividing by its zero
  // component is avoided and the tick is then taken straight down.
  int tx;
  int ty;
  if (std::abs(p) > std::abs(q)) {
    tx = 3;
    ty = 3 * q / p;
  } else {
    tx = q != 0 ? 3 * p / q : 0;
    ty = 3;
  }

  int length;
  int stride;
  if (std::abs(ux) > std::abs(uy)) {
    length = std::abs(int{OffsetX});
    stride = std::abs(ux);
    if (Sign(ux) != Sign(OffsetX)) ux = -ux, uy = -uy;
  } else {
    length = std::abs(int{OffsetY});
    stride = std::abs(uy);
    if (Sign(uy) != Sign(OffsetY)) ux = -ux, uy = -uy;
  }
  // A basis step of zero length would never advance along the line: such an
  // axis gets no ticks at all.
  if (stride == 0) return;

  bgi::MoveTo(StartX - ViewX(), StartY - ViewY());
  bgi::MoveRel(tx, ty);
  for (;;) {
    bgi::MoveRel(ux, uy);
    length -= stride;
    if (length <= 0) break;
    bgi::LineRel(-2 * tx, -2 * ty);
    bgi::MoveRel(2 * tx, 2 * ty);
  }
}

PointItem::PointItem(int16_t x, int16_t y, uint8_t colour, uint8_t group, uint8_t size)
    : ChartItem(group, 0), CentreX(x), CentreY(y), Colour(colour), Size(size) {}

void PointItem::Draw() const {
  bgi::SetColor(Colour);
  bgi::SetLineStyle(bgi::kSolidLine, 0, Size);
  bgi::MoveTo(CentreX - ViewX(), CentreY - Size - ViewY());
  bgi::LineRel(Size, Size);
  bgi::LineRel(-Size, Size);
  bgi::LineRel(-Size, -Size);
  bgi::LineRel(Size, -Size);
}

void AddSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t thickness, uint8_t style,
                uint8_t group, uint8_t tag) {
  auto& items = Items();
  if (items.size() >= kMaxItems) return;
  for (const auto& other : items) {
    if (!IsPlainSegment(*other) || other->Hidden) continue;
    const auto& s = static_cast<const SegmentItem&>(*other);
    const ChartPoint end{static_cast<int16_t>(s.StartX + s.OffsetX), static_cast<int16_t>(s.StartY + s.OffsetY)};
    if (s.Colour == colour && s.Thickness == thickness &&
        lesson::SameChartLine({x1, y1}, {x2, y2}, {s.StartX, s.StartY}, end))
      return;
  }
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  Insert(std::make_unique<SegmentItem>(x1, y1, x2, y2, colour, thickness, style, group, tag));
}

void AddAxis(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t group, bool along_x) {
  auto& items = Items();
  if (items.size() >= kMaxItems) return;
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  Insert(std::make_unique<AxisItem>(x1, y1, x2, y2, colour, group, along_x));
}

void AddPoint(int16_t x, int16_t y, uint8_t colour, uint8_t group, uint8_t size) {
  auto& items = Items();
  if (items.size() >= kMaxItems) return;
  for (const auto& other : items) {
    if (!IsPoint(*other) || other->Hidden) continue;
    const auto& p = static_cast<const PointItem&>(*other);
    if (p.CentreX == x && p.CentreY == y && p.Colour == colour) return;
  }
  Insert(std::make_unique<PointItem>(x, y, colour, group, size));
}

SegmentItem* FindSegment(uint8_t group, uint8_t tag) {
  for (const auto& item : Items())
    if (IsPlainSegment(*item) && item->Group == group && item->Tag == tag) return static_cast<SegmentItem*>(item.get());
  return nullptr;
}

void DeleteGroups(const GroupSet& groups) {
  auto& items = Items();
  std::erase_if(items, [&](const std::unique_ptr<ChartItem>& item) { return groups.test(item->Group); });
}

void SetGroupsHidden(const GroupSet& groups, bool hidden) {
  for (const auto& item : Items())
    if (groups.test(item->Group)) item->SetHidden(hidden);
}

void RedrawItems() {
  for (const auto& item : Items()) item->Show();
}

int ItemCount() { return static_cast<int>(Items().size()); }

ChartItem& ItemAt(int index) { return *Items().at(static_cast<std::size_t>(index)); }

void ResetItems() {
  auto& items = Items();
  items.clear();
  items.reserve(kMaxItems);
}

}  // namespace seaview
