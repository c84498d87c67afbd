// The drawn items of the chart and their list: adding in group order with the
// duplicate rule, erasing and hiding whole groups, drawing every item (or
// those in one part of the view) through the line layer into the work area,
// and the record of the part of the view that the list's changes touch.
#include "seaview/drawn_items.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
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

void NoteChanged(const ChartItem& item);

// Inserts after every item of the same or a lower group, so that a higher
// group is drawn over a lower one and equal groups keep their order of adding.
void Insert(std::unique_ptr<ChartItem> item) {
  auto& items = Items();
  auto at = items.begin();
  while (at != items.end() && (*at)->Group <= item->Group) ++at;
  NoteChanged(*item);
  items.insert(at, std::move(item));
}

// Exact kinds: an axis is a segment by derivation but never counts as one.
bool IsPlainSegment(const ChartItem& item) { return item.ItemKind() == ChartItem::Kind::kSegment; }
bool IsPoint(const ChartItem& item) { return item.ItemKind() == ChartItem::Kind::kPoint; }

int Sign(int v) { return (v > 0) - (v < 0); }

// An item draws itself through a pen with the line layer's calls; the same
// walk through a measuring pen gives the box of its pixels, so that the box
// can never miss a line that the drawing makes.
struct DrawingPen {
  static void Style(uint8_t colour, int style, int thickness) {
    bgi::SetColor(colour);
    bgi::SetLineStyle(style, 0, thickness);
  }
  static void MoveTo(int x, int y) { bgi::MoveTo(x, y); }
  static void MoveRel(int dx, int dy) { bgi::MoveRel(dx, dy); }
  static void LineRel(int dx, int dy) { bgi::LineRel(dx, dy); }
  static void Diamond(int size) { bgi::Diamond(size); }
};

// Keeps the current position as the line layer does (16 bits that wrap) and
// takes in the box of every line with its thick neighbours.
struct MeasuringPen {
  int16_t x = 0, y = 0;
  int reach = 0;
  ItemBox box;

  void Style(uint8_t, int, int thickness) { reach = thickness == bgi::kThickWidth ? 1 : 0; }
  void MoveTo(int nx, int ny) {
    x = static_cast<int16_t>(nx);
    y = static_cast<int16_t>(ny);
  }
  void MoveRel(int dx, int dy) { MoveTo(x + dx, y + dy); }
  void LineRel(int dx, int dy) {
    const int x1 = x, y1 = y;
    MoveRel(dx, dy);
    box.Add({std::min<int>(x1, x) - reach, std::min<int>(y1, y) - reach, std::max<int>(x1, x) + reach,
             std::max<int>(y1, y) + reach});
  }
  void Diamond(int size) {
    LineRel(size, size);
    LineRel(-size, size);
    LineRel(-size, -size);
    LineRel(size, -size);
  }
};

template <class Pen>
void TraceSegment(const SegmentItem& s, Pen& pen) {
  pen.Style(s.Colour, s.LineStyle, s.Thickness);
  pen.MoveTo(s.StartX - ViewX(), s.StartY - ViewY());
  pen.LineRel(s.OffsetX, s.OffsetY);
}

template <class Pen>
void TraceAxis(const AxisItem& a, Pen& pen) {
  TraceSegment(a, pen);
  const lesson::TaskRecord& r = ChartRecord();
  const int e1x = r.XUnitDx(), e1y = r.XUnitDy(), e2x = r.YUnitDx(), e2y = r.YUnitDy();
  int ux = a.AlongX ? e1x : e2x;
  int uy = a.AlongX ? e1y : e2y;
  const int p = a.AlongX ? e2x : e1x;
  const int q = a.AlongX ? e2y : e1y;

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
    length = std::abs(int{a.OffsetX});
    stride = std::abs(ux);
    if (Sign(ux) != Sign(a.OffsetX)) ux = -ux, uy = -uy;
  } else {
    length = std::abs(int{a.OffsetY});
    stride = std::abs(uy);
    if (Sign(uy) != Sign(a.OffsetY)) ux = -ux, uy = -uy;
  }
  // A basis step of zero length would never advance along the line: such an
  // axis gets no ticks at all.
  if (stride == 0) return;

  pen.MoveTo(a.StartX - ViewX(), a.StartY - ViewY());
  pen.MoveRel(tx, ty);
  for (;;) {
    pen.MoveRel(ux, uy);
    length -= stride;
    if (length <= 0) break;
    pen.LineRel(-2 * tx, -2 * ty);
    pen.MoveRel(2 * tx, 2 * ty);
  }
}

template <class Pen>
void TracePoint(const PointItem& d, Pen& pen) {
  const int size = d.Size;
  pen.Style(d.Colour, bgi::kSolidLine, size);
  pen.MoveTo(d.CentreX - ViewX(), d.CentreY - size - ViewY());
  pen.Diamond(size);
}

template <class Item, void (*Trace)(const Item&, MeasuringPen&)>
ItemBox Measure(const Item& item) {
  MeasuringPen pen;
  Trace(item, pen);
  return pen.box;
}

// The changes since the view was last composed, and the view they were
// measured in.
struct ChangeRecord {
  ItemChanges changes;
  int16_t view_x = 0, view_y = 0;
};

ChangeRecord g_changes;

void NoteChanged(const ChartItem& item) {
  if (g_changes.changes.everything) return;
  if (g_changes.view_x != ViewX() || g_changes.view_y != ViewY()) {
    g_changes.changes.everything = true;
    return;
  }
  g_changes.changes.box.Add(item.KeptBox(g_changes.view_x, g_changes.view_y));
}

}  // namespace

void ItemBox::Add(const ItemBox& other) {
  if (other.Empty()) return;
  if (Empty()) {
    *this = other;
    return;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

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

const ItemBox& ChartItem::KeptBox(int16_t view_x, int16_t view_y) const {
  if (!box_kept_ || box_view_x_ != view_x || box_view_y_ != view_y || kind_ == Kind::kAxis) {
    box_ = Box();
    box_view_x_ = view_x;
    box_view_y_ = view_y;
    box_kept_ = true;
  }
  return box_;
}

void ChartItem::SetHidden(bool value) {
  if (value == Hidden) return;
  // Whichever way it goes, the item's pixels change.
  NoteChanged(*this);
  Hidden = value;
}

SegmentItem::SegmentItem(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t thickness,
                         uint8_t style, uint8_t group, uint8_t tag)
    : ChartItem(group, tag, Kind::kSegment),
      StartX(x1),
      StartY(y1),
      OffsetX(static_cast<int16_t>(x2 - x1)),
      OffsetY(static_cast<int16_t>(y2 - y1)),
      Colour(colour),
      Thickness(thickness),
      LineStyle(style) {}

void SegmentItem::Draw() const {
  DrawingPen pen;
  TraceSegment(*this, pen);
}

ItemBox SegmentItem::Box() const { return Measure<SegmentItem, TraceSegment<MeasuringPen>>(*this); }

AxisItem::AxisItem(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint8_t group, bool along_x)
    : SegmentItem(x1, y1, x2, y2, colour, kThin, kSolid, group, 0), AlongX(along_x) {
  kind_ = Kind::kAxis;
}

void AxisItem::Draw() const {
  DrawingPen pen;
  TraceAxis(*this, pen);
}

ItemBox AxisItem::Box() const { return Measure<AxisItem, TraceAxis<MeasuringPen>>(*this); }

PointItem::PointItem(int16_t x, int16_t y, uint8_t colour, uint8_t group, uint8_t size)
    : ChartItem(group, 0, Kind::kPoint), CentreX(x), CentreY(y), Colour(colour), Size(size) {}

void PointItem::Draw() const {
  DrawingPen pen;
  TracePoint(*this, pen);
}

ItemBox PointItem::Box() const { return Measure<PointItem, TracePoint<MeasuringPen>>(*this); }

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
  std::erase_if(items, [&](const std::unique_ptr<ChartItem>& item) {
    if (!groups.test(item->Group)) return false;
    if (!item->Hidden) NoteChanged(*item);
    return true;
  });
}

void SetGroupsHidden(const GroupSet& groups, bool hidden) {
  for (const auto& item : Items())
    if (groups.test(item->Group)) item->SetHidden(hidden);
}

void RedrawItems() {
  for (const auto& item : Items()) item->Show();
}

void RedrawItemsIn(const ItemBox& area) {
  const int16_t view_x = ViewX(), view_y = ViewY();
  for (const auto& item : Items())
    if (!item->Hidden && item->KeptBox(view_x, view_y).Meets(area)) item->Draw();
}

ItemChanges ChangesSinceComposed() { return g_changes.changes; }

void ForgetItemChanges() { g_changes = {{false, {}}, ViewX(), ViewY()}; }

int ItemCount() { return static_cast<int>(Items().size()); }

ChartItem& ItemAt(int index) { return *Items().at(static_cast<std::size_t>(index)); }

void ResetItems() {
  auto& items = Items();
  items.clear();
  items.reserve(kMaxItems);
  g_changes = {};
}

}  // namespace seaview
