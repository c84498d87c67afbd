// The protocol read back into runs and task attempts: each line is matched
// against the forms the program writes (the run's first line, the event lines
// with their time, the closing hyphen line), and anything else is reported
// and skipped.
#include "shell/protocol_reader.h"

#include <array>
#include <charconv>

#include "base/cp866.h"
#include "base/message_catalog.h"
#include "shell/protocol.h"
#include "simulation/model/events.h"

namespace shell {

using namespace base::literals;

namespace {

// Turns the bytes of a protocol into runs, attempts and problems. The bytes are cut into lines, a
// line split between pieces being gathered first; a line's form is then recognised from its text
// alone, and the state of the reading decides what it means: which run and attempt it belongs to,
// and on which day its time falls. Results go to a sink in a fixed order: a run's start, its
// attempts as they close, its end. The whole-text reading is the same path with a sink that
// collects.
constexpr int64_t kDay = 24 * 60 * 60;
// Has to stay equal to line::kClosing, which the writer puts out: a hyphen line of another length
// would be reported as damaged and leave the run open.
constexpr std::string_view kHyphenLine = "---------------------------------";

// How much of a damaged line the problem report quotes.
constexpr std::size_t kQuotedBytes = 60;

// The line's first bytes as text, control characters written as \xNN so that
// a quote never acts on a terminal or a page.
std::string Quote(std::string_view line, std::size_t length) {
  // The cut counts bytes of the line, before the escapes, so the quote can come out longer: a byte
  // 07 takes four characters, \x07.
  const std::string_view shown = line.substr(0, kQuotedBytes);
  std::string printable;
  for (const char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      printable += "\\x";
      printable += kHex[b >> 4];
      printable += kHex[b & 15];
    } else {
      printable += c;
    }
  }
  std::string text = base::ToUtf8(printable);
  // The length is that of the line as written, which may be more than the part handed in; the dots
  // tell that something is left out.
  if (length > shown.size()) text += "...";
  return "\"" + text + "\"";
}
std::string Quote(std::string_view line) { return Quote(line, line.size()); }

// A whole decimal number as IntToText writes it: an optional minus sign and
// digits, within [low, high].
std::optional<int32_t> ParseNumber(std::string_view text, int32_t low, int32_t high) {
  // Seven characters cover the ranges asked for here ("-32768" has six), and the value cannot
  // overflow.
  if (text.empty() || text.size() > 7 || text[0] == '+') return std::nullopt;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // The number must reach the end of the text: "12a" stops at the "a" and is refused.
  if (error != std::errc() || at != end || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<int> TwoDigitsField(std::string_view text, int high) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return std::nullopt;
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  if (value > high) return std::nullopt;
  return value;
}

// "x,y" with two coordinates of 16 bits.
bool ParsePoint(std::string_view text, int32_t& x, int32_t& y) {
  // Split at the first comma; in "1,2,3" the second part is "2,3", which ParseNumber refuses. x
  // and y stay untouched unless both parts are good.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const auto px = ParseNumber(text.substr(0, comma), -32768, 32767);
  const auto py = ParseNumber(text.substr(comma + 1), -32768, 32767);
  if (!px || !py) return false;
  x = *px;
  y = *py;
  return true;
}

// Numbers of tasks, legs and bases are 8-bit counters.
std::optional<int32_t> ParseCount(std::string_view text) { return ParseNumber(text, 0, 255); }

struct FixedEvent {
  std::string_view text;
  ProtocolEventKind kind;
};
const std::array<FixedEvent, 5> kFixedEvents = {{
    {simulation::event::kLeftStepUp, ProtocolEventKind::kLeftStepUp},
    {simulation::event::kLeftStepDown, ProtocolEventKind::kLeftStepDown},
    {simulation::event::kRightStepUp, ProtocolEventKind::kRightStepUp},
    {simulation::event::kRightStepDown, ProtocolEventKind::kRightStepDown},
    {simulation::event::kRouteDone, ProtocolEventKind::kRouteDone},
}};

struct NumberedEvent {
  std::string_view prefix;
  ProtocolEventKind kind;
};
const std::array<NumberedEvent, 3> kNumberedEvents = {{
    {simulation::event::kLegDone, ProtocolEventKind::kLegDone},
    {simulation::event::kFloatingBase, ProtocolEventKind::kFloatingBase},
    {simulation::event::kHiddenBase, ProtocolEventKind::kHiddenBase},
}};

constexpr std::string_view kTaskStart = line::kTaskStart;
constexpr std::string_view kMovedTo = simulation::event::kMovedTo;
constexpr std::string_view kRefusedPrefix = simulation::event::kRefusedMove;
constexpr std::string_view kRefusedSuffix = simulation::event::kRefusedMoveEnd;
constexpr std::string_view kWorkEnded = line::kWorkEnded;
constexpr std::string_view kFirstLinePrefix = line::kRunStarted;
constexpr std::string_view kFirstLineAt = line::kRunStartedAt;
constexpr std::string_view kFirstLineLesson = line::kRunStartedLesson;

// One event line's text, understood.
struct LineMeaning {
  enum class Kind { kEvent, kTaskStart, kOutcome, kWorkEnded } kind = Kind::kEvent;
  ProtocolEvent event;
  AttemptEnd outcome = AttemptEnd::kSolved;
  int task = 0;
};

// The first form that fits decides. A known prefix with a bad number gives nothing at once and is
// not tried against the later forms. Line and Time of the event are left for the caller, who knows
// them.
std::optional<LineMeaning> UnderstandEvent(std::string_view text) {
  LineMeaning m;
  if (text.starts_with(kTaskStart)) {
    const auto n = ParseCount(text.substr(kTaskStart.size()));
    if (!n) return std::nullopt;
    m.kind = LineMeaning::Kind::kTaskStart;
    m.task = *n;
    return m;
  }
  if (text == kWorkEnded) {
    m.kind = LineMeaning::Kind::kWorkEnded;
    return m;
  }
  for (int o = 0; o < simulation::kOutcomeCount; ++o) {
    if (text == simulation::OutcomeLine(static_cast<simulation::TaskOutcome>(o))) {
      m.kind = LineMeaning::Kind::kOutcome;
      m.outcome = static_cast<AttemptEnd>(o);
      return m;
    }
  }
  for (const FixedEvent& f : kFixedEvents) {
    if (text == f.text) {
      m.event.Kind = f.kind;
      return m;
    }
  }
  for (const NumberedEvent& e : kNumberedEvents) {
    if (text.starts_with(e.prefix)) {
      const auto n = ParseCount(text.substr(e.prefix.size()));
      if (!n) return std::nullopt;
      m.event.Kind = e.kind;
      m.event.Number = *n;
      return m;
    }
  }
  if (text.starts_with(kMovedTo)) {
    if (!ParsePoint(text.substr(kMovedTo.size()), m.event.X, m.event.Y)) return std::nullopt;
    m.event.Kind = ProtocolEventKind::kMovedTo;
    return m;
  }
  // The size test asks for at least one character between prefix and suffix. It also keeps the two
  // from overlapping, in which case the length computed below would wrap around.
  if (text.starts_with(kRefusedPrefix) && text.ends_with(kRefusedSuffix) &&
      text.size() > kRefusedPrefix.size() + kRefusedSuffix.size()) {
    const std::string_view point =
        text.substr(kRefusedPrefix.size(), text.size() - kRefusedPrefix.size() - kRefusedSuffix.size());
    if (!ParsePoint(point, m.event.X, m.event.Y)) return std::nullopt;
    m.event.Kind = ProtocolEventKind::kRefusedMove;
    return m;
  }
  return std::nullopt;
}

// "Сеанс работы начался dd.mm.yyyy в hh:mm:ss с уроком NAME".
bool ParseFirstLine(std::string_view line, ProtocolSession& session) {
  if (!line.starts_with(kFirstLinePrefix)) return false;
  std::string_view rest = line.substr(kFirstLinePrefix.size());
  const std::size_t at = rest.find(kFirstLineAt);
  if (at == std::string_view::npos) return false;
  // The size is tested first, since the fixed positions are read after it; "01.02.5" is the
  // shortest date that passes. Day and month are held to 31 and 12 separately, so "31.02.2024"
  // passes too.
  const std::string_view date = rest.substr(0, at);
  // dd.mm. and a year of at least one digit.
  if (date.size() < 7 || date[2] != '.' || date[5] != '.' || !TwoDigitsField(date.substr(0, 2), 31) ||
      !TwoDigitsField(date.substr(3, 2), 12) || !ParseNumber(date.substr(6), 0, 99999))
    return false;
  rest = rest.substr(at + kFirstLineAt.size());
  // A rest shorter than eight characters fails as a time, so the substr(8) after it is reached
  // only when the text is long enough.
  const auto time = ParseProtocolTime(rest.substr(0, 8));
  if (!time || !rest.substr(8).starts_with(kFirstLineLesson)) return false;
  // The session is filled in only after the whole line has been checked.
  session.Date = std::string(date);
  session.StartTime = *time;
  session.EndTime = *time;
  session.Lesson = std::string(rest.substr(8 + kFirstLineLesson.size()));
  return true;
}

// The whole reading kept, for ReadProtocol.
class CollectingSink : public ProtocolSink {
 public:
  void SessionStarted(const ProtocolSession& session) override { reading.Sessions.push_back(session); }
  // Relies on the reader's order: an attempt comes only after its run's SessionStarted, so there
  // is a last session to add to.
  void AttemptRead(TaskAttempt&& attempt) override { reading.Sessions.back().Attempts.push_back(std::move(attempt)); }
  void SessionEnded(const ProtocolSession& session) override {
    // Just the final fields are taken over. Copying the whole session would wipe the attempts
    // collected here, as the reader's own copy holds none.
    reading.Sessions.back().Closed = session.Closed;
    reading.Sessions.back().EndTime = session.EndTime;
  }
  void ProblemFound(ProtocolProblem&& problem) override { reading.Problems.push_back(std::move(problem)); }

  ProtocolReading reading;
};

}  // namespace

// The state of the reading between lines.
class ProtocolStreamReader::Reader {
 public:
  explicit Reader(ProtocolSink& sink) : sink_(sink) {}

  // A line that lies whole in the piece is read in place, without a copy. Given "10:0" and then
  // "0:00 - x" with its LF, the first four bytes are kept, the eight others joined to them, and
  // the line taken with length 12.
  void Feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, end);
      if (end == std::string_view::npos) {
        Keep(piece);
        return;
      }
      if (partial_length_ == 0) {
        Line(piece);
      } else {
        Keep(piece);
        Line(partial_);
        partial_.clear();
      }
      // Cleared after Line, which still needs the full length of a gathered line.
      partial_length_ = 0;
      bytes.remove_prefix(end + 1);
    }
  }

  void Finish() {
    // A last line without an LF is taken as well; after a closing LF nothing is pending and no
    // extra line is counted.
    if (partial_length_ > 0) Line(partial_);
    partial_.clear();
    partial_length_ = 0;
    CloseSession();
  }

 private:
  // A line's beginning kept until its end comes; no more of it than the
  // longest line matched, and one byte to tell it is longer.
  void Keep(std::string_view piece) {
    // The room shrinks to 0 and cannot go below it. Of a line of 70000 bytes in pieces, 65537 are
    // kept while partial_length_ counts all 70000.
    const std::size_t room = kMaxProtocolLineBytes + 1 - std::min(partial_.size(), kMaxProtocolLineBytes + 1);
    partial_.append(piece.substr(0, room));
    partial_length_ += piece.size();
  }

  // One whole line (without its LF) and its length as written.
  void Line(std::string_view line) {
    // Zero means that the line came straight from the piece and is complete.
    const std::size_t length = partial_length_ == 0 ? line.size() : partial_length_;
    // Skipped and empty lines count too, so that the numbers match the file's.
    ++number_;
    // In a line kept only in part, a CR at the end of the kept bytes may be from its middle, so it
    // stays. The length is taken before the CR goes, so the CR counts towards the limit.
    if (line.ends_with('\r') && length == line.size()) line.remove_suffix(1);
    if (length > kMaxProtocolLineBytes) {
      Problem(number_, base::Tr("a line longer than any of a protocol (over {0} bytes), skipped: {1}",
                                {std::to_string(kMaxProtocolLineBytes), Quote(line, length)}));
      return;
    }
    Take(number_, line);
  }

  void Problem(int line, std::string what) { sink_.ProblemFound({line, std::move(what)}); }

  void Take(int number, std::string_view line) {
    if (line.starts_with(kFirstLinePrefix)) {
      ProtocolSession session;
      // A damaged first line returns before the open run is closed: the lines after it go on
      // counting to that run.
      if (!ParseFirstLine(line, session)) {
        Problem(number, base::Tr("a damaged first line of a run, skipped: {0}", {Quote(line)}));
        return;
      }
      // The earlier run ends before the new one replaces it, so the sink sees its last attempt and
      // its end ahead of the new start.
      CloseSession();
      session.FirstLine = number;
      session_ = std::move(session);
      // The day count starts afresh with the run; the time of the run before must not push this
      // one to a later day.
      last_time_ = session_->StartTime;
      sink_.SessionStarted(*session_);
      return;
    }
    if (line == kHyphenLine) {
      if (!session_) Problem(number, base::Tr("a closing line outside a run, skipped"));
      CloseSession();
      return;
    }
    if (line.empty()) return;
    // hh:mm:ss - text
    const auto time = ParseProtocolTime(line.substr(0, 8));
    if (!time || line.substr(8, 3) != " - ") {
      Problem(number, base::Tr("a damaged line, skipped: {0}", {Quote(line)}));
      return;
    }
    // Eight characters of time and three of " - " come before the text.
    const std::optional<LineMeaning> meaning = UnderstandEvent(line.substr(11));
    if (!meaning) {
      Problem(number, base::Tr("a line of no known form, skipped: {0}", {Quote(line)}));
      return;
    }
    // Tested before the clock is moved, so that lines outside a run leave the time alone.
    if (!session_) {
      Problem(number, base::Tr("an event outside a run (before its first line), skipped: {0}", {Quote(line)}));
      return;
    }
    // Called once for a line, because it moves last_time_. An outcome or event outside a task is
    // skipped below, but its time has by then counted for the run.
    const int64_t t = Clock(*time);
    session_->EndTime = t;
    switch (meaning->kind) {
      case LineMeaning::Kind::kTaskStart: {
        // A task that begins while another is open: the other broke off.
        CloseAttempt(AttemptEnd::kBrokenOff, 0, t);
        TaskAttempt attempt;
        attempt.Task = meaning->task;
        attempt.StartLine = number;
        attempt.StartTime = t;
        attempt.EndTime = t;
        attempt_ = std::move(attempt);
        break;
      }
      case LineMeaning::Kind::kOutcome:
        if (!attempt_) {
          Problem(number, base::Tr("an outcome outside a task, skipped: {0}", {Quote(line)}));
          return;
        }
        CloseAttempt(meaning->outcome, number, t);
        break;
      case LineMeaning::Kind::kWorkEnded:
        // Does nothing when the last task already had its outcome. The run itself stays open until
        // the hyphen line, the next first line or the end of the text.
        CloseAttempt(AttemptEnd::kWorkEnded, number, t);
        session_->Closed = true;
        break;
      case LineMeaning::Kind::kEvent: {
        if (!attempt_) {
          Problem(number, base::Tr("an event outside a task, skipped: {0}", {Quote(line)}));
          return;
        }
        ProtocolEvent event = meaning->event;
        event.Line = number;
        event.Time = t;
        attempt_->Events.push_back(event);
        // Moved on with every event, so that an attempt that breaks off ends at its last event.
        attempt_->EndTime = t;
        break;
      }
    }
  }

  // Times of day go on from the run's start; a time earlier than the last
  // one is taken for the next day.
  int64_t Clock(int time_of_day) {
    // Puts the time on the day of the last one. After 23:59:50 (86390) a line of 00:00:05 gives 5,
    // which is earlier, so a day is added: 86405. An equal time stays on the same day.
    int64_t t = (last_time_ / kDay) * kDay + time_of_day;
    if (t < last_time_) t += kDay;
    last_time_ = t;
    return t;
  }

  void CloseAttempt(AttemptEnd end, int line, int64_t time) {
    if (!attempt_) return;
    attempt_->End = end;
    attempt_->EndLine = line;
    if (end != AttemptEnd::kBrokenOff) attempt_->EndTime = time;
    sink_.AttemptRead(std::move(*attempt_));
    // Moving the attempt out leaves the optional still set; without the reset the next close would
    // hand on an emptied attempt.
    attempt_.reset();
  }

  void CloseSession() {
    if (!session_) return;
    // Comes before SessionEnded, since the sink gets attempts only within their run.
    CloseAttempt(AttemptEnd::kBrokenOff, 0, 0);
    sink_.SessionEnded(*session_);
    session_.reset();
  }

  ProtocolSink& sink_;
  std::optional<ProtocolSession> session_;
  // Set only while session_ is set: a task start needs an open run, and closing the run closes the
  // attempt first.
  std::optional<TaskAttempt> attempt_;
  int64_t last_time_ = 0;
  int number_ = 0;              // the lines taken so far
  std::string partial_;         // the beginning of a line split between pieces
  std::size_t partial_length_ = 0;  // its length so far, all of it
};

ProtocolStreamReader::ProtocolStreamReader(ProtocolSink& sink) : reader_(std::make_unique<Reader>(sink)) {}
// Defined here, where Reader is complete, as the unique_ptr needs to delete it.
ProtocolStreamReader::~ProtocolStreamReader() = default;
void ProtocolStreamReader::Feed(std::string_view bytes) { reader_->Feed(bytes); }
void ProtocolStreamReader::Finish() { reader_->Finish(); }

std::optional<int> ParseProtocolTime(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  // Each field has its own limit: "23:59:59" gives 86399, while "24:00:00" and "23:59:60" give
  // nothing.
  const auto h = TwoDigitsField(text.substr(0, 2), 23);
  const auto m = TwoDigitsField(text.substr(3, 2), 59);
  const auto s = TwoDigitsField(text.substr(6, 2), 59);
  if (!h || !m || !s) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

ProtocolReading ReadProtocol(std::string_view bytes) {
  // Declared before the reader, which holds a reference to it, and so destroyed after it.
  CollectingSink sink;
  ProtocolStreamReader reader(sink);
  reader.Feed(bytes);
  // Without this call a last line lacking its LF, and a run without its closing line, would not be
  // finished.
  reader.Finish();
  return std::move(sink.reading);
}

}  // namespace shell
