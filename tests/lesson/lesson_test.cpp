// The lesson loader, the task table, the selection of a task and its modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixtures.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "base/cp866.h"

namespace {

using namespace base::literals;
using kvtest::WriteBytes;
using lesson::TaskSource;

// The one-task route lesson of 105 bytes, written out byte by byte.
std::vector<uint8_t> ExampleBytes() {
  std::vector<uint8_t> b = {'K', 'V'};
  // Zeros fill the rest of the 34-byte header and the first 32 bytes of the task's 61-byte record;
  // the 29 values that follow complete the record, at offsets 32 to 60.
  b.resize(34 + 32, 0);
  // 236 is -20 as a signed byte. The 6 at offset 57 is the length of the text with its closing 0,
  // and the 2 at offset 60 is the number of route points.
  for (int v : {20, 0, 0, 236, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 10, 0, 1, 3, 0, 0, 0, 0, 0, 0, 6, 0, 0, 2})
    b.push_back(static_cast<uint8_t>(v));
  for (char c : std::string("Route")) b.push_back(static_cast<uint8_t>(c));
  b.push_back(0);
  // The route, as pairs of signed steps: (2, 0), then (0, 2). That brings the file to 34 + 61 + 6
  // + 4 = 105 bytes.
  for (int v : {2, 0, 0, 2}) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// The same task as ExampleBytes, given through the writer's setters. SetByte takes offsets within
// the record, so SetByte(47, 10) is the 10 at file offset 34 + 47 = 81. Change the two functions
// together.
TaskSource ExampleTask() {
  TaskSource task;
  task.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).SetByte(46, 1).SetByte(47, 10).SetByte(49, 1).SetByte(50, 3);
  task.AddConditionLine("Route");
  task.route = {{2, 0}, {0, 2}};
  return task;
}

// Messages are held in code page 866; both sides of a comparison pass through here so that a
// failed check prints readable text.
std::string Said(std::string_view cp866) { return base::ToUtf8(cp866) + "\n"; }

// Load and Parse replace lesson_, and Select fills task_ from it, so a test loads or parses before
// it selects. The selected task points into lesson_ for its conditions, so after another load it
// must be selected again before they are read.
class LessonTest : public testing::Test {
 protected:
  lesson::LessonError Load(const std::string& name) {
    lesson_ = lesson::LoadLesson(name);
    return lesson_.error;
  }
  lesson::LessonError Parse(const std::vector<uint8_t>& bytes) {
    lesson_ = lesson::ParseLesson(bytes);
    return lesson_.error;
  }
  lesson::LessonError Select(unsigned n) { return lesson::SelectTask(lesson_, n, task_); }

  lesson::Lesson lesson_;
  lesson::Task task_;  // the task selected last
  kvtest::ScratchFolder folder_;
  kvtest::HostScope host_;
};

TEST_F(LessonTest, WriterGivesTheExampleFileAndTheLoaderReadsIt) {
  // The literal bytes tie the writer to the format first: the other tests build their files with
  // EncodeLesson and would not notice a writer and a loader that changed together.
  ASSERT_EQ(lesson::EncodeLesson({ExampleTask()}), ExampleBytes());
  WriteBytes("LESSON.KVE", ExampleBytes());
  ASSERT_EQ(Load("LESSON"), lesson::LessonError::kNone);
  ASSERT_EQ(lesson_.TaskCount(), 1);
  const lesson::TaskEntry& task = lesson_.TaskAt(1);
  EXPECT_EQ(task.record.YUnitDy(), -20);
  EXPECT_EQ(task.record.FuelAmount(), 10);
  EXPECT_EQ(task.record.ThrustRange(), 3);
  // The file holds "Route" and its 0; the loader adds the 255 that marks the end of the text.
  EXPECT_EQ(task.conditions, (std::vector<uint8_t>{'R', 'o', 'u', 't', 'e', 0, 255}));
  EXPECT_TRUE(task.bases.empty());
  ASSERT_EQ(task.route.size(), 2u);
  EXPECT_EQ(task.route[1].Dx, 0);
  EXPECT_EQ(task.route[1].Dy, 2);
}

TEST_F(LessonTest, FailuresEndWithTheirMessages) {
  const std::vector<uint8_t> good = ExampleBytes();
  auto cut = [&](std::size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  std::vector<uint8_t> wrong_signature = good;
  wrong_signature[0] = 'V';
  wrong_signature[1] = 'K';
  TaskSource with_bases = ExampleTask();
  // Without a route the bases are the last thing in the file, so dropping its final byte cuts into
  // them.
  with_bases.route.clear();
  with_bases.bases = {{1, 1, 0}, {2, 2, 1}};
  const std::vector<uint8_t> bases_file = lesson::EncodeLesson({with_bases});
  TaskSource many_bases = with_bases;
  // One more than the 32 that TheLimitsThemselvesLoad accepts; the same holds for the route points
  // below and for 100 tasks against 99.
  many_bases.bases.assign(33, {1, 1, 0});
  TaskSource many_points = ExampleTask();
  many_points.route.assign(33, {1, 0});

  const std::string_view read_error = "Ошибка чтения файла с уроком"_cp;
  const std::string_view bad = "Плохой файл урока"_cp;
  // A file that ends too early gives the read error, and one that is complete but breaks a rule
  // gives the bad lesson message. The length of the header counts before its signature: an empty
  // file has no signature, yet gets the read error. The cuts fall just short of a boundary or
  // inside a part: 33 of the header's 34 bytes, 60 of the record's 61, 3 of the text's 6.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string_view message;
  } cases[] = {
      {"empty file", {}, read_error},
      {"header cut short", cut(33), read_error},
      {"wrong signature", wrong_signature, bad},
      {"record cut short", cut(34 + 60), read_error},
      {"text cut short", cut(34 + 61 + 3), read_error},
      {"bases cut short", std::vector<uint8_t>(bases_file.begin(), bases_file.end() - 1), read_error},
      {"route cut short", cut(good.size() - 1), read_error},
      {"33 bases", lesson::EncodeLesson({many_bases}), bad},
      {"33 route points", lesson::EncodeLesson({many_points}), bad},
      {"100 tasks", lesson::EncodeLesson(std::vector<TaskSource>(100, ExampleTask())), bad},
  };
  for (const auto& c : cases) {
    WriteBytes("LESSON.KVE", c.bytes);
    EXPECT_EQ(Said(lesson::LessonErrorMessage(Load("LESSON"))), Said(c.message)) << c.what;
    // A failed load leaves no tasks at all, not those read before the fault.
    EXPECT_EQ(lesson_.TaskCount(), 0) << c.what;
  }

  // Nothing to open: no file, or a folder of that name.
  std::filesystem::remove("LESSON.KVE");
  EXPECT_EQ(Said(lesson::LessonErrorMessage(Load("LESSON"))), Said("Файл урока не найден"_cp));
  std::filesystem::create_directory("LESSON.KVE");
  EXPECT_EQ(Said(lesson::LessonErrorMessage(Load("LESSON"))), Said("Файл урока не найден"_cp));
}

TEST_F(LessonTest, TheLimitsThemselvesLoad) {
  TaskSource full = ExampleTask();
  full.bases.assign(32, {1, 1, 0});
  full.route.assign(32, {1, 0});
  WriteBytes("LESSON.KVE", lesson::EncodeLesson(std::vector<TaskSource>(99, full)));
  ASSERT_EQ(Load("LESSON"), lesson::LessonError::kNone);
  ASSERT_EQ(lesson_.TaskCount(), 99);
  // Task 99 comes last in the file, so its counts are right only if the loader stepped over the
  // text, bases and route of the 98 tasks before it.
  EXPECT_EQ(lesson_.TaskAt(99).bases.size(), 32u);
  EXPECT_EQ(lesson_.TaskAt(99).route.size(), 32u);
}

// Each file that loads here holds a different number of tasks, 1 to 4, so the count tells which
// file was opened.
TEST_F(LessonTest, NamesAreCompletedAndFoundWhateverTheirCase) {
  TaskSource one = ExampleTask();
  TaskSource two = ExampleTask();
  WriteBytes("lesson.kve", lesson::EncodeLesson({one}));
  WriteBytes("notes.txt", lesson::EncodeLesson({one, two}));
  // The closing dot counts as an extension, though an empty one: "three." is opened as it stands,
  // without .KVE added.
  WriteBytes("three.", lesson::EncodeLesson({one, two, one}));
  ASSERT_EQ(Load("LESSON"), lesson::LessonError::kNone);
  EXPECT_EQ(lesson_.TaskCount(), 1);
  ASSERT_EQ(Load("notes.txt"), lesson::LessonError::kNone);
  EXPECT_EQ(lesson_.TaskCount(), 2);
  ASSERT_EQ(Load("three."), lesson::LessonError::kNone);
  EXPECT_EQ(lesson_.TaskCount(), 3);
  // A name with an extension gets no second one.
  EXPECT_EQ(Said(lesson::LessonErrorMessage(Load("notes"))), Said("Файл урока не найден"_cp));

  // Russian names are found whatever their case too; other letters outside the Latin and Cyrillic alphabets must match
  // exactly, and a byte that is no character matches only itself.
  WriteBytes("УРОК Ёлка.KVE", lesson::EncodeLesson({one, two, one, two}));
  ASSERT_EQ(Load("урок ёлка"), lesson::LessonError::kNone);
  EXPECT_EQ(lesson_.TaskCount(), 4);
  ASSERT_EQ(Load("Урок ЁЛКА.kve"), lesson::LessonError::kNone);
  EXPECT_EQ(lesson_.TaskCount(), 4);
  WriteBytes("\xE6\x97\xA5.kve", lesson::EncodeLesson({one}));
  WriteBytes("\xFF.kve", lesson::EncodeLesson({one}));
  // These two names differ from the files written above only in their last bit or byte: A6 for A5
  // at the end of a valid UTF-8 character, and FE for FF, neither of which can occur in UTF-8.
  EXPECT_EQ(Said(lesson::LessonErrorMessage(Load("\xE6\x97\xA6"))), Said("Файл урока не найден"_cp));
  EXPECT_EQ(Said(lesson::LessonErrorMessage(Load("\xFE"))), Said("Файл урока не найден"_cp));
}

TEST_F(LessonTest, ConditionsAlwaysEndTheirLastLine) {
  TaskSource empty;
  TaskSource unended;
  unended.conditions = "abc";  // the last byte is not a 0 and is lost
  const std::vector<uint8_t> bytes = lesson::EncodeLesson({empty, unended});
  ASSERT_EQ(Parse(bytes), lesson::LessonError::kNone);
  // An empty text has no last byte to turn into a 0, so it becomes the end mark alone, while "abc"
  // becomes a, b, 0 and the mark.
  EXPECT_EQ(lesson_.TaskAt(1).conditions, (std::vector<uint8_t>{255}));
  EXPECT_EQ(lesson_.TaskAt(2).conditions, (std::vector<uint8_t>{'a', 'b', 0, 255}));
}

// A lesson without tasks is a valid file. Tasks are numbered from 1, so selecting 0 is refused
// with the same message as a number past the end.
TEST_F(LessonTest, AHeaderAloneHoldsNoTaskToSelect) {
  const std::vector<uint8_t> header = lesson::EncodeLesson({});
  ASSERT_EQ(header.size(), 34u);
  ASSERT_EQ(Parse(header), lesson::LessonError::kNone);
  EXPECT_EQ(lesson_.TaskCount(), 0);
  for (unsigned n : {0u, 1u}) {
    EXPECT_EQ(Said(lesson::LessonErrorMessage(Select(n))), Said("Номер задачи превысил число задач"_cp)) << n;
  }
}

// Names the modes that are on, in a fixed order, so one string checks them all, including those
// that must be off. With none on, the result begins with the blank before "ship".
std::string Describe(const lesson::TaskModes& m) {
  std::string s;
  auto flag = [&s](bool on, const char* name) {
    if (on) s += std::string(s.empty() ? "" : " ") + name;
  };
  flag(m.PupilStepMode, "steps");
  flag(m.PencilAid, "pencil");
  flag(m.AxesAid, "axes");
  flag(m.PredictionRequired, "predict");
  flag(m.InstrumentsShown, "tapes");
  flag(m.ManualOrigin, "home");
  flag(m.GridShown, "grid");
  flag(m.FuelInUse, "fuel");
  flag(m.RouteTask, "route");
  flag(m.BasesTask, "bases");
  return s + " ship " + std::to_string(m.ShipSprite);
}

// The low two bits of the mode byte are one value, not two flags: 1 gives the pencil, 2 the axes,
// 3 neither. Likewise the tapes show only when the low two bits of the instruments byte equal 1.
// Bit 0x20 there turns the prediction off, which is why most cases set it. Of the fuel byte 0xFF
// turns fuel on and 0xFE does not, so its lowest bit decides.
TEST_F(LessonTest, ModesComeFromTheFlagBytes) {
  const struct {
    uint8_t mode, instruments, fuel;
    int bases, points;
    const char* expected;
  } cases[] = {
      {0, 0, 0, 0, 0, "predict ship 0"},
      {0x01, 0x20, 0, 0, 0, "pencil ship 0"},
      {0x02, 0, 0, 0, 0, "axes predict ship 0"},
      {0x03, 0x20, 0, 0, 0, " ship 0"},
      {0x10 | 0xEC, 0x20, 0, 0, 0, "steps ship 0"},
      {0, 0x01 | 0x20, 0, 0, 0, "tapes ship 0"},
      {0, 0x02 | 0x20, 0, 0, 0, " ship 0"},
      {0, 0x03 | 0x20, 0, 0, 0, " ship 0"},
      {0, 0x40 | 0x80, 0, 0, 0, "predict home grid ship 0"},
      {0, 0x20, 0xFF, 0, 0, "fuel ship 4"},
      {0, 0x20, 0xFE, 2, 0, "bases ship 0"},
      {0, 0x20, 0, 2, 3, "route ship 0"},
  };
  std::vector<TaskSource> tasks;
  for (const auto& c : cases) {
    TaskSource task;
    task.SetByte(44, c.mode).SetByte(45, c.instruments).SetByte(46, c.fuel);
    task.bases.assign(static_cast<std::size_t>(c.bases), {3, 4, 1});
    task.route.assign(static_cast<std::size_t>(c.points), {5, 6});
    tasks.push_back(task);
  }
  const std::vector<uint8_t> bytes = lesson::EncodeLesson(tasks);
  ASSERT_EQ(Parse(bytes), lesson::LessonError::kNone);
  // All cases are tasks of one lesson; selection counts from 1 and the array from 0.
  for (unsigned n = 1; n <= std::size(cases); ++n) {
    ASSERT_EQ(Select(n), lesson::LessonError::kNone);
    EXPECT_EQ(Describe(task_.modes), cases[n - 1].expected) << "task " << n;
    // The counts are those of the file even where the mode leaves one kind unused: the last case
    // is a route task and still reports 2 bases.
    EXPECT_EQ(task_.base_count, cases[n - 1].bases);
    EXPECT_EQ(task_.route_point_count, cases[n - 1].points);
  }
}

TEST_F(LessonTest, SelectionTakesFreshWorkingCopies) {
  TaskSource bases_task;
  bases_task.bases = {{-1, 2, 1}, {3, -4, 0}};
  TaskSource route_and_bases = ExampleTask();
  route_and_bases.bases = {{7, 7, 0}};
  const std::vector<uint8_t> bytes = lesson::EncodeLesson({bases_task, route_and_bases});
  ASSERT_EQ(Parse(bytes), lesson::LessonError::kNone);

  ASSERT_EQ(Select(1), lesson::LessonError::kNone);
  EXPECT_EQ(task_.bases[0].X, -1);
  EXPECT_TRUE(task_.bases[0].Hidden());
  EXPECT_EQ(task_.bases[1].Y, -4);
  // Selecting the same task again must give the file's values anew, as a restart needs.
  ASSERT_EQ(Select(1), lesson::LessonError::kNone);
  EXPECT_EQ(task_.bases[0].X, -1);
  // The conditions are not copied: the task points at the lesson's own text, so the lesson must
  // outlive it.
  EXPECT_EQ(task_.conditions, &lesson_.TaskAt(1).conditions);

  // A task with both is a route task: its bases are not taken.
  ASSERT_EQ(Select(2), lesson::LessonError::kNone);
  EXPECT_EQ(task_.route[0].Dx, 2);
  EXPECT_EQ(task_.route[1].Dy, 2);
  // Neither the 7 of this task's own base nor the -1 left by the first selection: selecting clears
  // the bases even when it takes none.
  EXPECT_EQ(task_.bases[0].X, 0);
}

// The limit applies to the selected copy. 8 is the last value kept, 9 the first lowered, and 255
// shows that the byte is read as unsigned, since as -1 it would pass under the limit.
TEST_F(LessonTest, ThrustRangeAboveEightIsStoredAsEight) {
  std::vector<TaskSource> tasks;
  for (int range : {0, 8, 9, 255}) tasks.push_back(TaskSource().SetByte(50, static_cast<uint8_t>(range)));
  const std::vector<uint8_t> bytes = lesson::EncodeLesson(tasks);
  ASSERT_EQ(Parse(bytes), lesson::LessonError::kNone);
  const int expected[] = {0, 8, 8, 8};
  const int as_read[] = {0, 8, 9, 255};
  for (unsigned n = 1; n <= 4; ++n) {
    ASSERT_EQ(Select(n), lesson::LessonError::kNone);
    EXPECT_EQ(task_.record.ThrustRange(), expected[n - 1]) << n;
    // The lesson keeps its record as read: every selection holds it anew.
    EXPECT_EQ(lesson_.TaskAt(static_cast<int>(n)).record.ThrustRange(), as_read[n - 1]) << n;
  }
}


// LessonTitle works on the raw bytes of a file, without a parse. The title field is bytes 2 to 33,
// right after the signature; text that fills all 32 needs no closing 0.
TEST(LessonTitle, IsTheHeadersTextPaddedWithZeros) {
  const std::string title = "Урок 7Б"_cp;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string title;
  };
  std::vector<uint8_t> titled = ExampleBytes();
  std::copy(title.begin(), title.end(), titled.begin() + 2);
  std::vector<uint8_t> full = ExampleBytes();
  std::fill(full.begin() + 2, full.begin() + 34, uint8_t{'x'});
  std::vector<uint8_t> not_padded = titled;
  // The title takes 7 bytes, 2 to 8, and zeros follow; one nonzero byte at the very end of the
  // field is enough for the whole to count as no title.
  not_padded[33] = 1;
  std::vector<uint8_t> not_a_lesson = titled;
  not_a_lesson[0] = 'X';
  const std::vector<Case> cases = {
      {"a title", titled, title},
      {"no title", ExampleBytes(), ""},
      {"all 32 bytes", full, std::string(32, 'x')},
      {"other bytes after the text", not_padded, ""},
      {"not a lesson", not_a_lesson, ""},
      {"a header cut short", std::vector<uint8_t>(titled.begin(), titled.begin() + 33), ""},
  };
  // The header cut to 33 bytes still holds the full text of the title, yet gives none: the whole
  // header must be there.
  for (const Case& c : cases) EXPECT_EQ(lesson::LessonTitle(c.file), c.title) << c.what;
}

}  // namespace
