// Protocols read back: every event form with its numbers, damaged lines
// reported by number and skipped, runs and attempts split where the program
// starts and ends them, times across midnight; and attempts replayed against
// a lesson, with the protocols that cannot belong to it told apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "shell/protocol_reader.h"
#include "shell/protocol_replay.h"
#include "simulation/model/task_model.h"

namespace {

using shell::AttemptEnd;
using shell::ProtocolEventKind;

// A protocol from UTF-8 lines, in code page 866 with CR LF.
std::string Protocol(const std::vector<std::string>& lines) {
  // Each line gets its CR LF, the last included, so a test that needs a bare line feed or an
  // unfinished last line has to build that text itself.
  std::string text;
  for (const std::string& line : lines) text += base::FromUtf8(line) + "\r\n";
  return text;
}

const std::string kFirst = "Сеанс работы начался 05.03.1995 в 09:07:02 с уроком LESSON";
// The parentheses matter: with braces the initializer-list constructor would win and give a
// two-character string, the character of code 33 and a hyphen.
const std::string kHyphens(33, '-');

// A run with one task started and the given event lines inside it.
shell::ProtocolReading ReadOneTask(const std::vector<std::string>& events) {
  // The run is left without its closing lines and the task without an outcome, so the callers also
  // depend on the reader handing over a run and an attempt that the text merely stops in.
  std::vector<std::string> lines = {kFirst, "09:07:03 - Начало задачи 1"};
  lines.insert(lines.end(), events.begin(), events.end());
  return shell::ReadProtocol(Protocol(lines));
}

TEST(ProtocolReader, EveryEventFormIsUnderstoodWithItsNumbers) {
  struct Case {
    std::string line;
    ProtocolEventKind kind;
    // A form that carries no point or no number is expected to leave these at 0, so a value left
    // over from another field would show.
    int x, y, number;
  };
  // The second case holds both ends of the signed 16-bit range, which must still be accepted; the
  // next test has 40000 refused.
  const std::vector<Case> cases = {
      {"09:07:40 - Уплыл в точку 2,-3", ProtocolEventKind::kMovedTo, 2, -3, 0},
      {"09:07:40 - Уплыл в точку -32768,32767", ProtocolEventKind::kMovedTo, -32768, 32767, 0},
      {"09:07:40 - Шаг левого ученика вверх", ProtocolEventKind::kLeftStepUp, 0, 0, 0},
      {"09:07:40 - Шаг левого ученика вниз", ProtocolEventKind::kLeftStepDown, 0, 0, 0},
      {"09:07:40 - Шаг правого ученика вверх", ProtocolEventKind::kRightStepUp, 0, 0, 0},
      {"09:07:40 - Шаг правого ученика вниз", ProtocolEventKind::kRightStepDown, 0, 0, 0},
      {"09:07:40 - Попытка плыть в точку 15,-1 - выход за рабочее поле", ProtocolEventKind::kRefusedMove, 15, -1, 0},
      {"09:07:40 - Закончил участок маршрута номер 2", ProtocolEventKind::kLegDone, 0, 0, 2},
      {"09:07:40 - Закончил заданный маршрут", ProtocolEventKind::kRouteDone, 0, 0, 0},
      {"09:07:40 - Приплыл на плавучую базу номер 3", ProtocolEventKind::kFloatingBase, 0, 0, 3},
      {"09:07:40 - Нашел скрытую базу номер 12", ProtocolEventKind::kHiddenBase, 0, 0, 12},
  };
  for (const Case& c : cases) {
    const shell::ProtocolReading r = ReadOneTask({c.line});
    // The message indexes Problems[0], which is sound because gtest evaluates the streamed text
    // just when the assertion fails, that is when the list is not empty.
    ASSERT_TRUE(r.Problems.empty()) << c.line << ": " << r.Problems[0].What;
    ASSERT_EQ(r.Sessions.size(), 1u);
    ASSERT_EQ(r.Sessions[0].Attempts.size(), 1u);
    const std::vector<shell::ProtocolEvent>& events = r.Sessions[0].Attempts[0].Events;
    ASSERT_EQ(events.size(), 1u) << c.line;
    EXPECT_EQ(events[0].Kind, c.kind) << c.line;
    EXPECT_EQ(events[0].X, c.x) << c.line;
    EXPECT_EQ(events[0].Y, c.y) << c.line;
    EXPECT_EQ(events[0].Number, c.number) << c.line;
    EXPECT_EQ(events[0].Line, 3) << c.line;
    // Times are seconds counted from the midnight before the run: 9 * 3600 + 7 * 60 + 40 = 32860
    // for 09:07:40.
    EXPECT_EQ(events[0].Time, 9 * 3600 + 7 * 60 + 40) << c.line;
  }
}

TEST(ProtocolReader, DamagedLinesAreReportedByNumberAndSkipped) {
  // Each line spoils one thing in an otherwise known form, so a reader that trims blanks, accepts
  // a plus sign or stops at the first matching prefix would fail here. The number 256 is refused
  // although 12 is read, so numbers have an upper limit too.
  const std::vector<std::string> damaged = {
      "9:07:40 - Уплыл в точку 2,0",             // the hour without its leading zero
      "24:00:00 - Уплыл в точку 2,0",            // no such hour
      "09:60:00 - Уплыл в точку 2,0",
      "09:07:40 Уплыл в точку 2,0",              // no " - "
      "09:07:40 - Уплыл в точку 2;0",
      "09:07:40 - Уплыл в точку 2,",
      "09:07:40 - Уплыл в точку +2,0",
      "09:07:40 - Уплыл в точку 40000,0",        // beyond 16 bits
      "09:07:40 - Уплыл в точку 2,0 ",
      "09:07:40 - Попытка плыть в точку 2,0 - выход за",
      "09:07:40 - Закончил участок маршрута номер",
      "09:07:40 - Закончил участок маршрута номер 256",
      "09:07:40 - Начало задачи один",
      "09:07:40 - Шаг левого ученика",
      "Сеанс работы начался 5.3.1995 в 09:07:02 с уроком LESSON",
      "09:07",
      "\xff\xfe garbage",
  };
  for (const std::string& line : damaged) {
    const shell::ProtocolReading r = ReadOneTask({"09:07:04 - Уплыл в точку 1,0", line, "09:07:05 - Уплыл в точку 2,0"});
    ASSERT_EQ(r.Problems.size(), 1u) << line;
    EXPECT_EQ(r.Problems[0].Line, 4) << line;
    // One of the damaged lines is a run's opening line and one a task's start; neither may open a
    // second run or break off the current attempt, or the counts here would be 2.
    ASSERT_EQ(r.Sessions.size(), 1u) << line;
    ASSERT_EQ(r.Sessions[0].Attempts.size(), 1u) << line;
    // The lines around the damaged one are kept.
    EXPECT_EQ(r.Sessions[0].Attempts[0].Events.size(), 2u) << line;
  }
}

TEST(ProtocolReader, AppendedRunsAreSplitIntoRunsAndAttempts) {
  const shell::ProtocolReading r = shell::ReadProtocol(Protocol({
      kFirst,                                                      // 1
      "09:07:03 - Начало задачи 1",                                // 2
      "09:07:10 - Уплыл в точку 1,0",                              // 3
      "09:07:20 - Задача приведена в исходное состояние",          // 4
      "09:07:21 - Начало задачи 1",                                // 5
      "09:07:30 - Уплыл в точку 2,0",                              // 6
      "09:07:40 - Задача решена",                                  // 7
      "09:07:41 - Начало задачи 2",                                // 8
      "09:08:00 - Закончили работу",                               // 9: the window closed
      kHyphens,                                                    // 10
      "Сеанс работы начался 06.03.1995 в 10:00:00 с уроком LESSON",  // 11
      "10:00:05 - Начало задачи 3",                                // 12
      "10:00:06 - Уплыл в точку 0,1",                              // 13
      "10:00:07 - Начало задачи 3",                                // 14: the last one broke off
      "10:00:08 - Уплыл в точку 0,2",                              // 15
      "Сеанс работы начался 07.03.1995 в 11:00:00 с уроком OTHER",   // 16: no closing before it
      "11:00:01 - Начало задачи 1",                                // 17
      "11:00:02 - Выход по запросу с клавиатуры",                  // 18
      "11:00:02 - Закончили работу",                               // 19
      kHyphens,                                                    // 20
  }));
  // A missing closing, a repeated task start and the line of hyphens are normal in a protocol that
  // several runs were appended to, so none of them counts as a problem.
  EXPECT_TRUE(r.Problems.empty());
  ASSERT_EQ(r.Sessions.size(), 3u);

  const shell::ProtocolSession& first = r.Sessions[0];
  EXPECT_EQ(first.FirstLine, 1);
  EXPECT_EQ(first.Date, "05.03.1995");
  EXPECT_EQ(first.Lesson, "LESSON");
  EXPECT_TRUE(first.Closed);
  // From 09:07:02 to the end-of-work line at 09:08:00. The hyphens after it carry no time and so
  // cannot move the end.
  EXPECT_EQ(first.EndTime - first.StartTime, 58);
  ASSERT_EQ(first.Attempts.size(), 3u);
  EXPECT_EQ(first.Attempts[0].End, AttemptEnd::kReset);
  EXPECT_EQ(first.Attempts[0].EndLine, 4);
  // An attempt lasts from its start line to the line that ends it: 09:07:03 to 09:07:20 for the
  // reset.
  EXPECT_EQ(first.Attempts[0].EndTime - first.Attempts[0].StartTime, 17);
  EXPECT_EQ(first.Attempts[1].End, AttemptEnd::kSolved);
  EXPECT_EQ(first.Attempts[1].StartLine, 5);
  EXPECT_EQ(first.Attempts[2].Task, 2);
  // The end-of-work line arrives with task 2 still open and itself ends the attempt. In the third
  // run a keyboard exit line comes first, and that gives kEndOfWork instead.
  EXPECT_EQ(first.Attempts[2].End, AttemptEnd::kWorkEnded);
  EXPECT_EQ(first.Attempts[2].EndLine, 9);

  const shell::ProtocolSession& second = r.Sessions[1];
  EXPECT_FALSE(second.Closed);
  ASSERT_EQ(second.Attempts.size(), 2u);
  EXPECT_EQ(second.Attempts[0].End, AttemptEnd::kBrokenOff);
  // A broken-off attempt has no ending line, so its time stops at its last event: 10:00:06 less
  // 10:00:05 is 1. Taking the next start at 10:00:07 would give 2.
  EXPECT_EQ(second.Attempts[0].EndTime - second.Attempts[0].StartTime, 1);
  EXPECT_EQ(second.Attempts[1].End, AttemptEnd::kBrokenOff);
  EXPECT_EQ(second.Attempts[1].Events.size(), 1u);
  // Without a closing the run ends at its last timed line, 10:00:08, and not at the opening of the
  // next run, which is of another day.
  EXPECT_EQ(second.EndTime - second.StartTime, 8);

  const shell::ProtocolSession& third = r.Sessions[2];
  EXPECT_EQ(third.Lesson, "OTHER");
  ASSERT_EQ(third.Attempts.size(), 1u);
  EXPECT_EQ(third.Attempts[0].End, AttemptEnd::kEndOfWork);
  EXPECT_TRUE(third.Closed);
}

TEST(ProtocolReader, LinesOutsideARunOrATaskAreReportedAndSkipped) {
  const shell::ProtocolReading r = shell::ReadProtocol(Protocol({
      "09:07:00 - Уплыл в точку 1,0",  // 1: before any run
      kFirst,                          // 2
      "09:07:03 - Уплыл в точку 1,0",  // 3: before any task
      "09:07:04 - Начало задачи 1",    // 4
      "09:07:05 - Задача решена",      // 5
      "09:07:06 - Задача решена",      // 6: an outcome of no task
      "09:07:07 - Закончили работу",   // 7
      kHyphens,                        // 8
      kHyphens,                        // 9: a closing of no run
  }));
  std::vector<int> lines;
  for (const shell::ProtocolProblem& p : r.Problems) lines.push_back(p.Line);
  EXPECT_EQ(lines, (std::vector<int>{1, 3, 6, 9}));
  ASSERT_EQ(r.Sessions.size(), 1u);
  ASSERT_EQ(r.Sessions[0].Attempts.size(), 1u);
  EXPECT_TRUE(r.Sessions[0].Attempts[0].Events.empty());
}

TEST(ProtocolReader, TimesGoOnPastMidnightAndPlainLineEndsAreRead) {
  // Line feeds without carriage returns, and a last line without its end.
  std::string text = base::FromUtf8("Сеанс работы начался 31.12.1999 в 23:59:50 с уроком L\n"
                                    "23:59:55 - Начало задачи 1\n"
                                    "00:00:05 - Уплыл в точку 1,0\n"
                                    "00:00:15 - Задача решена");
  // A time smaller than the one before it is taken as the next day's: 00:00:05 after 23:59:55
  // counts as 86405 seconds, so differences stay positive across midnight.
  const shell::ProtocolReading r = shell::ReadProtocol(text);
  EXPECT_TRUE(r.Problems.empty());
  ASSERT_EQ(r.Sessions.size(), 1u);
  ASSERT_EQ(r.Sessions[0].Attempts.size(), 1u);
  const shell::TaskAttempt& a = r.Sessions[0].Attempts[0];
  // The outcome stands on the unfinished last line, so this fails if the reader drops text that no
  // line feed follows.
  EXPECT_EQ(a.End, AttemptEnd::kSolved);
  EXPECT_EQ(a.EndTime - a.StartTime, 20);
  EXPECT_EQ(a.Events[0].Time - a.StartTime, 10);
  // From 23:59:50 to 00:00:15; the run has no closing line, so its last timed line sets the end.
  EXPECT_EQ(r.Sessions[0].EndTime - r.Sessions[0].StartTime, 25);
}

// Everything a reading holds, as text, to compare two readings whole.
std::string Described(const shell::ProtocolReading& r) {
  // Runs, attempts and events are written in the order they are held and enumerators as their
  // integers, so a changed order or kind makes the texts differ, and gtest then prints both.
  std::string text;
  for (const shell::ProtocolSession& s : r.Sessions) {
    text += "run " + std::to_string(s.FirstLine) + " " + s.Date + " " + std::to_string(s.StartTime) + "-" +
            std::to_string(s.EndTime) + (s.Closed ? " closed" : "") + "\n";
    for (const shell::TaskAttempt& a : s.Attempts) {
      text += " task " + std::to_string(a.Task) + " " + std::to_string(a.StartLine) + "-" +
              std::to_string(a.EndLine) + " end " + std::to_string(static_cast<int>(a.End)) + "\n";
      for (const shell::ProtocolEvent& e : a.Events)
        text += "  " + std::to_string(e.Line) + " " + std::to_string(static_cast<int>(e.Kind)) + " " +
                std::to_string(e.X) + "," + std::to_string(e.Y) + " " + std::to_string(e.Number) + "\n";
    }
  }
  for (const shell::ProtocolProblem& p : r.Problems) text += "problem " + std::to_string(p.Line) + " " + p.What + "\n";
  return text;
}

// A protocol given in pieces of any size reads as the whole text does; a
// line longer than any of a protocol is skipped, whole, and a quoted line
// shows its control characters as \xNN.
TEST(ProtocolReader, PiecesOfAnySizeReadAsTheWholeText) {
  std::string text = Protocol({kFirst, "09:07:03 - Начало задачи 1", "09:07:04 - Уплыл в точку 2,-3"});
  // The escape sequence would clear a terminal and the last character would ring its bell if a
  // message quoted them raw. They are appended as bytes because Protocol takes text to be
  // converted.
  text += "09:07:05 - \x1b[2J\x07\r\n";
  // The zeros alone reach the limit, so the words before them put the line over it.
  text += "09:07:06 - Уплыл в точку 1," + std::string(shell::kMaxProtocolLineBytes, '0') + "\r\n";
  text += Protocol({"09:07:07 - Задача решена", "09:07:08 - Закончили работу", kHyphens, kFirst}) + "\n\n";
  text += base::FromUtf8("09:07:09 - Начало задачи 2\r");  // the last line without its line feed
  // This reading is checked on its own first, because the comparison below would not notice a
  // mistake that both ways of reading share.
  const shell::ProtocolReading whole = shell::ReadProtocol(text);
  ASSERT_EQ(whole.Problems.size(), 2u);
  EXPECT_EQ(whole.Problems[0].Line, 4);
  // The doubled backslashes stand for single ones in the message: it holds the characters \x1B as
  // text, with capital hexadecimal digits, and the quoted line comes without its CR LF.
  EXPECT_NE(whole.Problems[0].What.find("\"09:07:05 - \\x1B[2J\\x07\""), std::string::npos) << whole.Problems[0].What;
  EXPECT_EQ(whole.Problems[1].Line, 5);
  EXPECT_NE(whole.Problems[1].What.find("over 65536 bytes"), std::string::npos) << whole.Problems[1].What;
  ASSERT_EQ(whole.Sessions.size(), 2u);
  ASSERT_EQ(whole.Sessions[0].Attempts.size(), 1u);
  EXPECT_EQ(whole.Sessions[0].Attempts[0].Events.size(), 1u);
  EXPECT_EQ(whole.Sessions[0].Attempts[0].End, AttemptEnd::kSolved);
  ASSERT_EQ(whole.Sessions[1].Attempts.size(), 1u);
  EXPECT_EQ(whole.Sessions[1].Attempts[0].StartLine, 12);

  // Gathers the reader's calls into the same structure that ReadProtocol returns. It relies on
  // their order: a run is started before its attempts arrive and before it is ended, since calling
  // back() on an empty vector is undefined.
  struct Sink : shell::ProtocolSink {
    void SessionStarted(const shell::ProtocolSession& s) override { reading.Sessions.push_back(s); }
    void AttemptRead(shell::TaskAttempt&& a) override { reading.Sessions.back().Attempts.push_back(std::move(a)); }
    // The closing flag and the end time are not known when the run is started, so they are filled
    // in here. The rest of the gathered run is kept, as its attempts have already come in through
    // AttemptRead.
    void SessionEnded(const shell::ProtocolSession& s) override {
      reading.Sessions.back().Closed = s.Closed;
      reading.Sessions.back().EndTime = s.EndTime;
    }
    void ProblemFound(shell::ProtocolProblem&& p) override { reading.Problems.push_back(std::move(p)); }
    shell::ProtocolReading reading;
  };
  // Pieces of 1 part each CR from its LF, and at 4096 the overlong line spans more than 16 pieces
  // yet must still give a single problem. The literals are wrapped in std::size_t because the list
  // needs one common type with text.size().
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}, text.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Sink sink;
    shell::ProtocolStreamReader reader(sink);
    // substr cuts the last piece to what is left, so the text length need not be a multiple of the
    // piece.
    for (std::size_t at = 0; at < text.size(); at += piece) reader.Feed(std::string_view(text).substr(at, piece));
    // The last line has no line feed, so nothing but this call tells the reader that the line is
    // complete.
    reader.Finish();
    EXPECT_EQ(Described(sink.reading), Described(whole));
  }
}

// Replays run against a lesson of three tasks: engines with a route of two
// legs, pupils' steps with a drift and bases, and engines with a hidden base.
class ProtocolReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tasks are numbered from 1 in the order given to EncodeLesson: engines is task 1, steps task
    // 2, hidden task 3. The tests use these numbers both in protocol lines and in TaskAt.
    lesson::TaskSource engines;
    engines.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1);
    engines.route = {{2, 0}, {0, 1}};
    lesson::TaskSource steps;
    // The first pair of steps belongs to the left pupil, the second to the right, and the third is
    // the drift. A left step up thus moves the ship by (2,1) + (1,-1) = (3,0), a right step down
    // by (1,-3) + (1,-1) = (2,-4).
    steps.SetBasis(20, 0, 0, -20).SetSteps(2, 1, -1, 3, 1, -1);
    steps.SetByte(lesson::offset::kModeFlags, lesson::flag::kPupilSteps);
    steps.bases = {{3, 0, 0}, {5, 5, 0}};
    lesson::TaskSource hidden;
    hidden.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1);
    // Base 1 is a floating one at (1,1) and base 2 a hidden one at (0,0), where the ship starts,
    // so it can be found before any move.
    hidden.bases = {{1, 1, 0}, {0, 0, lesson::flag::kHiddenBase}};
    const std::vector<uint8_t> bytes = lesson::EncodeLesson({engines, steps, hidden});
    lesson_ = lesson::ParseLesson(bytes);
    // A fatal failure in SetUp makes gtest skip the test body, so no replay runs against a lesson
    // that did not parse.
    ASSERT_TRUE(lesson_.ok());
  }
  lesson::Lesson lesson_;

  // The single attempt of a run of task n with these events.
  static shell::TaskAttempt Attempt(int n, const std::vector<std::string>& events) {
    std::vector<std::string> lines = {kFirst, "09:07:03 - Начало задачи " + std::to_string(n)};
    lines.insert(lines.end(), events.begin(), events.end());
    const shell::ProtocolReading r = shell::ReadProtocol(Protocol(lines));
    // EXPECT is used because the ASSERT macros work just in functions returning void. If the run
    // or the attempt is missing, at() throws and the test fails instead of reading past the end.
    EXPECT_TRUE(r.Problems.empty());
    return r.Sessions.at(0).Attempts.at(0);
  }
};

TEST_F(ProtocolReplay, PupilsStepsFollowTheTasksMotionRule) {
  shell::AttemptReplay replay;
  const auto mismatch = shell::ReplayAttempt(lesson_, Attempt(2, {"09:07:04 - Шаг левого ученика вверх",
                                                         "09:07:05 - Шаг правого ученика вверх",
                                                         "09:07:06 - Шаг левого ученика вниз",
                                                         "09:07:07 - Шаг правого ученика вниз",
                                                         "09:07:08 - Шаг правого ученика вниз"}),
                                             &replay);
  ASSERT_FALSE(mismatch) << mismatch->What;
  // Each step is the rule's displacement; the track is a chain of them.
  const lesson::TaskRecord& record = lesson_.TaskAt(2).record;
  // The same five steps as thrusts, left pupil first and right second, with 1 for up and -1 for
  // down; the order must match the events above.
  const std::vector<std::pair<int8_t, int8_t>> thrusts = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, -1}};
  shell::TrackPoint at;
  ASSERT_EQ(replay.Moves.size(), thrusts.size());
  for (std::size_t i = 0; i < thrusts.size(); ++i) {
    const simulation::Displacement d = simulation::ShipDisplacement(record, thrusts[i].first, thrusts[i].second);
    const shell::TrackPoint to{at.X + d.Dx, at.Y + d.Dy};
    EXPECT_EQ(replay.Moves[i].From, at) << i;
    EXPECT_EQ(replay.Moves[i].To, to) << i;
    // One pupil acts in each step, so a zero left thrust marks a step of the right one.
    EXPECT_EQ(replay.Moves[i].RightPupilStep, thrusts[i].first == 0) << i;
    EXPECT_EQ(replay.Moves[i].Line, static_cast<int>(i) + 3);
    at = to;
  }
  // By hand, with the drift (1,-1) in every step: (3,0), (3,2), (2,0), (4,-4), (6,-8).
  EXPECT_EQ(replay.End, (shell::TrackPoint{6, -8}));
  // Counts the bases the lesson gives the task, not those reached: the protocol names none.
  EXPECT_EQ(replay.BaseCount, 2);
  EXPECT_EQ(replay.LegCount, 0);
}

TEST_F(ProtocolReplay, LaunchesRefusalsLegsAndBasesAreCounted) {
  shell::AttemptReplay replay;
  auto mismatch = shell::ReplayAttempt(lesson_, Attempt(1, {"09:07:04 - Уплыл в точку 2,0",
                                                   "09:07:05 - Закончил участок маршрута номер 1",
                                                   "09:07:06 - Попытка плыть в точку 20,0 - выход за рабочее поле",
                                                   "09:07:07 - Уплыл в точку 2,1",
                                                   "09:07:08 - Закончил заданный маршрут"}),
                                       &replay);
  ASSERT_FALSE(mismatch) << mismatch->What;
  ASSERT_EQ(replay.Moves.size(), 2u);
  // The refused move lies between the two launches, so this shows that it neither shifts the ship
  // nor enters the list of moves.
  EXPECT_EQ(replay.Moves[1].From, (shell::TrackPoint{2, 0}));
  EXPECT_EQ(replay.End, (shell::TrackPoint{2, 1}));
  ASSERT_EQ(replay.Refused.size(), 1u);
  EXPECT_EQ(replay.Refused[0].At, (shell::TrackPoint{2, 0}));
  EXPECT_EQ(replay.Refused[0].Towards, (shell::TrackPoint{20, 0}));
  EXPECT_EQ(replay.Refused[0].Line, 5);
  // Leg 1 has a line of its own, while the last leg is reported by the line for the whole route;
  // together they make 2.
  EXPECT_EQ(replay.LegsDone, 2);
  EXPECT_EQ(replay.LegCount, 2);

  // A base reached twice is one base done.
  mismatch = shell::ReplayAttempt(lesson_, Attempt(3, {"09:07:04 - Нашел скрытую базу номер 2",
                                              "09:07:05 - Уплыл в точку 1,1",
                                              "09:07:06 - Приплыл на плавучую базу номер 1",
                                              "09:07:07 - Уплыл в точку 0,0", "09:07:08 - Уплыл в точку 1,1",
                                              "09:07:09 - Приплыл на плавучую базу номер 1"}),
                                  &replay);
  ASSERT_FALSE(mismatch) << mismatch->What;
  // Three base lines give two bases: number 2 found at the start, and number 1 counted once
  // although it is reported after both visits.
  EXPECT_EQ(replay.BasesDone, 2);
  EXPECT_EQ(replay.BaseCount, 2);
  EXPECT_EQ(replay.Moves.size(), 3u);
  // The same replay object held one refusal and two moves from the attempt before, so this and the
  // count of 3 moves show that each replay starts its results afresh.
  EXPECT_TRUE(replay.Refused.empty());
}

TEST_F(ProtocolReplay, AProtocolOfAnotherLessonIsToldByItsLine) {
  struct Case {
    int task;
    std::vector<std::string> events;  // from line 3 on
    int line;
    std::string what;
  };
  // This launch fits the engine tasks, so in front of a bad event it shows that the replay passes
  // over good lines. In task 2, which is sailed by steps, it is itself the mismatch.
  const std::string launch = "09:07:04 - Уплыл в точку 0,0";
  // Leg 2 is refused although the route has two legs: the end of the last leg is written as the
  // end of the route, so in a route of two legs just number 1 can appear. The last two cases show
  // that the wording for floating or hidden must agree with the base's flag.
  const std::vector<Case> cases = {
      {4, {launch}, 2, "task 4 is not in the lesson, which has 3 tasks"},
      {1, {launch, "09:07:05 - Шаг левого ученика вверх"}, 4, "a pupil's step in task 1"},
      {2, {"09:07:05 - Шаг левого ученика вверх", launch}, 4, "a launch of the engines in task 2"},
      {1, {launch, "09:07:05 - Закончил участок маршрута номер 2"}, 4,
       "route leg 2 sailed, but the route of task 1 has 2"},
      {1, {"09:07:05 - Закончил участок маршрута номер 0"}, 3, "route leg 0 sailed"},
      {2, {"09:07:05 - Закончил заданный маршрут"}, 3, "which has no route"},
      {1, {launch, "09:07:05 - Приплыл на плавучую базу номер 1"}, 4, "which has no bases"},
      {2, {"09:07:05 - Приплыл на плавучую базу номер 3"}, 3, "base 3 reached, but task 2 has 2 bases"},
      {3, {"09:07:05 - Приплыл на плавучую базу номер 2"}, 3, "base 2 of task 3 is a hidden base"},
      {3, {"09:07:05 - Нашел скрытую базу номер 1"}, 3, "base 1 of task 3 is a floating base"},
  };
  for (const Case& c : cases) {
    shell::AttemptReplay replay;
    const auto mismatch = shell::ReplayAttempt(lesson_, Attempt(c.task, c.events), &replay);
    ASSERT_TRUE(mismatch) << c.what;
    EXPECT_EQ(mismatch->Line, c.line) << c.what;
    // The expected text is a part of the message, so the wording around it may change without
    // breaking the cases.
    EXPECT_NE(mismatch->What.find(c.what), std::string::npos) << mismatch->What;
  }
}

}  // namespace
