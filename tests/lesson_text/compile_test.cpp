// The lesson compiler: a short text gives the bytes the program loads, each
// key lands in its own bits of the record, and every fault is refused with
// the line and the key that hold it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "lesson/task.h"
#include "lesson_text/lesson_text.h"

namespace {

namespace offset = lesson::offset;

// Code page 866 bytes of a text, converted as the compiler converts them.
std::string Cp(std::string_view utf8) { return base::FromUtf8(utf8); }

std::vector<uint8_t> Compile(const std::string& text) {
  const lesson_text::Compiled c = lesson_text::CompileLesson(text, "t.toml");
  std::string faults;
  for (const auto& d : c.errors) faults += d.Text() + "\n";
  EXPECT_TRUE(c.ok()) << text << "\n" << faults;
  return c.bytes;
}

// A task of three lines is a whole lesson: the one-task route lesson of the
// format's own example, byte for byte.
TEST(CompileLesson, AThreeLineTaskGivesTheWholeLessonFile) {
  const std::vector<uint8_t> bytes = Compile(
      "[[task]]\n"
      "conditions = \"Карта\"\n"
      "fuel = 10\n"
      "route = [[2, 0], [2, 2]]\n");
  std::vector<uint8_t> expected = {'K', 'V'};
  expected.resize(66, 0);
  for (int b : {20, 0, 0, 236, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 10, 0, 1, 3, 0, 0, 0, 0, 0, 0, 6, 0, 0, 2})
    expected.push_back(static_cast<uint8_t>(b));
  for (char c : Cp("Карта")) expected.push_back(static_cast<uint8_t>(c));
  for (int b : {0, 2, 0, 0, 2}) expected.push_back(static_cast<uint8_t>(b));
  EXPECT_EQ(bytes, expected);
}

struct KeyCase {
  const char* keys;  // lines of one task besides its conditions
  int at;            // record offset
  std::vector<int> bytes;
};

TEST(CompileLesson, EachKeyFillsItsOwnBytes) {
  const std::vector<KeyCase> cases = {
      {"chart = { x = [16, 3], y = [-5, -18] }", offset::kXUnitDx, {16, 3, 251, 238}},
      {"left_engine = [2, -1]\nright_engine = [-3, 4]\ndrift = [1, -2]", offset::kLeftStepX, {2, 255, 253, 4, 1, 254}},
      {"background = \"paper\"", offset::kBackground, {2}},
      {"background = 7", offset::kBackground, {7}},
      {"right_pupil_colour = true\nunused_track_bits = 129", offset::kTrackFlags, {131}},
      {"mode = \"pupils\"", offset::kModeFlags, {16}},
      {"aid = \"pencil\"", offset::kModeFlags, {1}},
      {"aid = \"axes\"\nmode = \"pupils\"", offset::kModeFlags, {18}},
      {"aid = 3", offset::kModeFlags, {3}},
      {"instruments = true", offset::kInstrumentFlags, {1}},
      {"instruments = 2", offset::kInstrumentFlags, {2}},
      {"prediction = false", offset::kInstrumentFlags, {32}},
      {"origin_by_home = true\ngrid = true", offset::kInstrumentFlags, {192}},
      {"unused_instrument_bits = 28", offset::kInstrumentFlags, {28}},
      {"fuel = 0", offset::kFuelFlags, {1, 0, 0, 1}},
      {"unused_fuel = 9\nfuel_out_task = 4", offset::kFuelFlags, {0, 9, 0, 4}},
      {"unused_fuel_out_task = 1", offset::kFuelFlags, {0, 0, 0, 1}},
      {"reserved_byte = 77", 48, {77}},
      {"thrust_range = 200", offset::kThrustRange, {200}},
      {"left_disabled = [-8, 0, 15]\nright_disabled = [8, -1]", offset::kLeftDisabledLevels, {1, 1, 128, 128, 0, 1}},
      {"reserved = [1, 2, 3]", 0, {1, 2, 3, 0}},
  };
  for (const KeyCase& c : cases) {
    const std::vector<uint8_t> bytes = Compile(std::string("[[task]]\nconditions = \"\"\n") + c.keys + "\n");
    ASSERT_GE(bytes.size(), 34u + lesson::kRecordBytes) << c.keys;
    std::vector<int> got;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) got.push_back(bytes[34 + c.at + i]);
    EXPECT_EQ(got, c.bytes) << c.keys;
  }
}

TEST(CompileLesson, ConditionsBasesAndRouteFollowTheRecord) {
  const std::vector<uint8_t> bytes = Compile(
      "title = \"Урок\"\n"
      "[[task]]\n"
      "conditions = \"\"\"\nПервая\n\nтретья\"\"\"\n"
      "bases = [{ at = [-3, 4] }, { at = [5, -128], hidden = true, unused_bits = 6 }]\n"
      "route = [[1, 1], [-126, 1], [1, 128]]\n"
      "[[task]]\n"
      "conditions = '''\nодна\n'''\n");
  const std::string header = Cp("Урок") + std::string(28, '\0');
  EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 34), header);
  const std::string text = Cp("Первая") + '\0' + '\0' + Cp("третья") + '\0';
  const std::size_t at = 34 + lesson::kRecordBytes;
  EXPECT_EQ(bytes[34 + offset::kConditionsLength], text.size());
  EXPECT_EQ(bytes[34 + offset::kBaseCount], 2);
  EXPECT_EQ(bytes[34 + offset::kRoutePointCount], 3);
  EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + text.size()), text);
  // The bases as they are, the route as each point's step from the one before.
  EXPECT_EQ(std::vector<int>(bytes.begin() + at + text.size(), bytes.begin() + at + text.size() + 12),
            (std::vector<int>{253, 4, 0, 5, 128, 7, 1, 1, 129, 0, 127, 127}));
  // The second task's text ends with its line's 0: the last line end of the
  // text adds no empty line.
  const std::size_t second = at + text.size() + 12;
  EXPECT_EQ(bytes.size(), second + lesson::kRecordBytes + 5);
}

// The fuel-out task is the task itself unless the teacher names another; a
// task without fuel keeps 0.
TEST(CompileLesson, TheFuelOutTaskIsTheTaskItselfByDefault) {
  const std::vector<uint8_t> bytes = Compile(
      "[[task]]\nconditions = \"\"\n"
      "[[task]]\nconditions = \"\"\nfuel = 5\n"
      "[[task]]\nconditions = \"\"\nfuel = 5\nfuel_out_task = 1\n");
  const std::size_t record = lesson::kRecordBytes;
  EXPECT_EQ(bytes[34 + offset::kFuelOutTask], 0);
  EXPECT_EQ(bytes[34 + record + offset::kFuelOutTask], 2);
  EXPECT_EQ(bytes[34 + 2 * record + offset::kFuelOutTask], 1);
}

struct Fault {
  std::string text;
  int line;
  std::string where;    // what Diagnostic::where must hold
  std::string message;  // a part of the message
};

std::string Tasks(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "[[task]]\nconditions = \"\"\n";
  return out;
}

TEST(CompileLesson, FaultsNameTheLineAndTheKey) {
  std::string many_bases = "bases = [", many_points = "route = [";
  for (int i = 0; i < 33; ++i) {
    many_bases += "{ at = [1, 1] }, ";
    many_points += "[" + std::to_string(i) + ", 0], ";
  }
  many_bases += "]";
  many_points += "]";
  const std::vector<Fault> faults = {
      {"[[task]]\nconditions = \"\"\nthrust_range = 256\n", 3, "task 1, key 'thrust_range'", "256 is outside 0..255"},
      {"[[task]]\nconditions = \"\"\nchart = { x = [200, 0], y = [0, 20] }\n", 3, "task 1, key 'chart'",
       "200 is outside -128..127"},
      {"[[task]]\nconditions = \"\"\nchart = { x = [10, 5], y = [-20, -10] }\n", 3, "task 1, key 'chart'",
       "parallel"},
      {"[[task]]\nconditions = \"\"\n" + many_bases + "\n", 3, "task 1, key 'bases'", "at most 32"},
      {"[[task]]\nconditions = \"\"\n" + many_points + "\n", 3, "task 1, key 'route'", "at most 32"},
      {"[[task]]\nconditions = \"\"\nroute = [[100, 0], [-29, 0]]\n", 3, "task 1, key 'route'",
       "point 2 lies more than 127 units"},
      {Tasks(100), 1, "key 'task'", "at most 99"},
      {"[[task]]\nconditions = \"\"\nfuel = 3\nfuel_out_task = 2\n", 4, "task 1, key 'fuel_out_task'",
       "task 2 is not in the lesson (1..1)"},
      {Tasks(1) + "[[task]]\nconditions = \"\"\nfuel = 3\nfuel_out_task = 0\n", 6, "task 2, key 'fuel_out_task'",
       "task 0 is not in the lesson"},
      {"[[task]]\nconditions = \"\"\nfuel = 3\nunused_fuel_out_task = 1\n", 4, "task 1, key 'unused_fuel_out_task'",
       "this task has 'fuel'"},
      {"[[task]]\nconditions = \"\"\nfuel_out_task = 1\nunused_fuel_out_task = 1\n", 4,
       "task 1, key 'unused_fuel_out_task'", "give only one of them"},
      {"[[task]]\nconditions = \"Цена: 5 €\"\n", 2, "task 1, key 'conditions'", "'€' is not in code page 866"},
      {"title = \"ок\"\n[[task]]\nconditions = \"\"\nspeed = 3\n", 4, "task 1, key 'speed'", "unknown key"},
      {"[[task]]\nconditions = \"\"\nmode = \"sail\"\n", 3, "task 1, key 'mode'", "\"engines\", \"pupils\""},
      {"[[task]]\nconditions = \"\"\nbases = [{ at = [1, 2], sunk = true }]\n", 3, "task 1, key 'sunk'",
       "unknown key"},
      {"[[task]]\ngrid = true\n", 1, "task 1, key 'conditions'", "missing"},
      {"[[task]]\nconditions = \"\"\ngrid = 1\n", 3, "task 1, key 'grid'", "true or false"},
      {"[[task]]\nconditions = \"\"\nleft_disabled = [1, 1]\n", 3, "task 1, key 'left_disabled'", "listed twice"},
      {"[[task]]\nconditions = \"\"\nleft_disabled = [16]\n", 3, "task 1, key 'left_disabled'", "outside -8..15"},
      {"[[task]]\nconditions = \"\"\nunused_mode_bits = 17\n", 3, "task 1, key 'unused_mode_bits'",
       "bits that the task's own keys set"},
      {"title = \"Очень длинное название урока для детей\"\n", 1, "key 'title'", "the lesson keeps 32"},
      {"lesson = 1\n", 1, "key 'lesson'", "unknown key"},
      // Control characters of the text are named as escapes, never sent to the terminal.
      {"\"\\u001B[2J\" = 1\n" + Tasks(1), 1, "key '\\u001B[2J'", "unknown key"},
      {"[[task]]\nconditions = \"\\u009B\"\n", 2, "task 1, key 'conditions'", "'\\u009B' is not in code page 866"},
      {"[[task]]\nconditions = \"\"\ndrift = [1, 2\n", 3, "", ""},  // a fault of the TOML itself
      // A lesson that the program could not run.
      {"title = \"Урок\"\n", 0, "key 'task'", "the lesson has no tasks"},
      {"", 0, "key 'task'", "the lesson has no tasks"},
      // The byte 0 would end a line of the conditions in the middle of the text.
      {"[[task]]\nconditions = \"\"\"\nодна\\u0000две\n\"\"\"\n", 2, "task 1, key 'conditions'",
       "holds a character 0"},
      {"title = \"x\\U00000000\"\n" + Tasks(1), 1, "key 'title'", "holds a character 0"},
      {Tasks(1) + "#" + std::string(lesson_text::kLargestLessonText, ' '), 0, "", "more than 1048576 bytes"},
      // Letters beyond ASCII outside a text or a comment.
      {"[[task]]\nconditions = \"\"\nфон = \"sea\"\n", 3, "", "'ф' stands outside a text"},
      {"# Урок\n[[task]]\nconditions = \"\"\"\n\"Кавычки\"\"\"\"  # конец\n"
       "reserved = '''\n'й'\n'''\nbackground = 'ё'\ngrid = Да\n",
       9, "", "'Д' stands outside a text"},
  };
  for (const Fault& f : faults) {
    const lesson_text::Compiled c = lesson_text::CompileLesson(f.text, "les.toml");
    ASSERT_FALSE(c.ok()) << f.text;
    EXPECT_TRUE(c.bytes.empty()) << f.text;
    const lesson_text::Diagnostic& d = c.errors.front();
    EXPECT_EQ(d.file, "les.toml");
    EXPECT_EQ(d.line, f.line) << f.text << "\n" << d.Text();
    EXPECT_EQ(d.where, f.where) << f.text << "\n" << d.Text();
    EXPECT_NE(d.message.find(f.message), std::string::npos) << f.text << "\n" << d.Text();
    EXPECT_FALSE(d.message.empty());
  }
}

// Russian letters inside texts and comments are at home, and so is the byte
// order mark that some editors put at the start of a file.
TEST(CompileLesson, RussianTextsAndCommentsAndAByteOrderMarkAreRead) {
  const std::vector<uint8_t> bytes = Compile(
      "\xEF\xBB\xBF# Урок про \"кавычки\" и 'апострофы'\n"
      "title = 'Урок \"ё\"'  # ещё\n"
      "[[task]]\nconditions = \"\"\"\nСтрока \\\"\"\"\"\"  # конец\n");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 10), Cp("Урок \"ё\""));
  EXPECT_EQ(std::string(bytes.begin() + 34 + lesson::kRecordBytes, bytes.end()),
            Cp("Строка \"\"") + '\0');
}

// The largest text the compiler reads compiles.
TEST(CompileLesson, ATextOfTheLargestSizeCompiles) {
  std::string text = Tasks(1) + "#";
  text.resize(lesson_text::kLargestLessonText, ' ');
  EXPECT_EQ(Compile(text).size(), 34u + lesson::kRecordBytes);
}

TEST(CompileLesson, EveryFaultOfATextIsReportedAtOnce) {
  const lesson_text::Compiled c = lesson_text::CompileLesson(
      "[[task]]\nconditions = \"\"\nfuel = -1\n[[task]]\nconditions = \"\"\naid = \"ruler\"\n", "x.toml");
  ASSERT_EQ(c.errors.size(), 2u);
  EXPECT_EQ(c.errors[0].Text(), "x.toml:3: task 1, key 'fuel': -1 is outside 0..255");
  EXPECT_EQ(c.errors[1].line, 6);
  EXPECT_EQ(c.errors[1].where, "task 2, key 'aid'");
}

}  // namespace
