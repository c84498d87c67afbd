// Lesson files written back as texts: any file the program loads, whatever
// its reserved bytes, flag bits and conditions hold, decompiles to a text that
// compiles to the same bytes; files the program refuses are refused with its
// own message.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "lesson_text/lesson_text.h"

namespace {

namespace offset = lesson::offset;

// Decompiles and compiles again; the bytes must come back.
void ExpectRoundTrip(const std::vector<uint8_t>& bytes, const std::string& what) {
  const lesson_text::Decompiled text = lesson_text::DecompileLesson(bytes);
  ASSERT_TRUE(text.ok()) << what << ": " << text.error;
  const lesson_text::Compiled again = lesson_text::CompileLesson(text.text, "back.toml");
  std::string faults;
  for (const auto& d : again.errors) faults += d.Text() + "\n";
  ASSERT_TRUE(again.ok()) << what << "\n" << faults << text.text;
  EXPECT_EQ(again.bytes, bytes) << what << "\n" << text.text;
}

// Lessons as another program might write them: every byte of the records
// drawn at random, conditions of any bytes (line ends, controls, quotes,
// backslashes, a last byte that is not 0), up to 32 bases and route points.
std::vector<uint8_t> RandomLesson(std::mt19937& random) {
  auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  const int tasks = 1 + static_cast<int>(random() % 4);
  std::vector<lesson::TaskSource> sources(static_cast<std::size_t>(tasks));
  for (lesson::TaskSource& t : sources) {
    for (uint8_t& b : t.record.bytes) b = byte();
    // Often the plain case, so that both the keys and the raw forms are met.
    if (random() % 2) std::fill(t.record.bytes.begin(), t.record.bytes.begin() + 32, 0);
    if (random() % 2) t.record.bytes[48] = 0;
    const int length = static_cast<int>(random() % 60);
    const char alphabet[] = {'a', 'Z', ' ', '"', '\\', '\n', '\r', '\t', 0, 0, 0, 1, 127, '\'', '#'};
    for (int i = 0; i < length; ++i)
      t.conditions.push_back(random() % 3 ? alphabet[random() % sizeof alphabet] : static_cast<char>(byte()));
    if (random() % 2 && !t.conditions.empty()) t.conditions.back() = 0;
    for (int i = static_cast<int>(random() % 33); i > 0; --i)
      t.bases.push_back({static_cast<int8_t>(byte()), static_cast<int8_t>(byte()), byte()});
    for (int i = static_cast<int>(random() % 33); i > 0; --i)
      t.route.push_back({static_cast<int8_t>(byte()), static_cast<int8_t>(byte())});
  }
  std::vector<uint8_t> bytes = lesson::EncodeLesson(sources);
  switch (random() % 3) {
    case 0: break;  // no title
    case 1:
      for (int i = 2; i < 2 + static_cast<int>(random() % 33); ++i) bytes[i] = static_cast<uint8_t>(byte() | 1);
      break;
    default:
      for (int i = 2; i < 34; ++i) bytes[i] = byte();
  }
  return bytes;
}

TEST(RoundTrip, LessonFilesOfAnyBytesComeBackByteForByte) {
  std::mt19937 random(20260102);
  for (int n = 0; n < 300; ++n) ExpectRoundTrip(RandomLesson(random), "lesson " + std::to_string(n));
}

TEST(RoundTrip, TheEdgesOfTheFormatComeBack) {
  lesson::TaskSource empty;  // a record of zeros: a parallel chart, no text
  lesson::TaskSource full;
  full.SetBasis(-128, 127, 127, -128).SetSteps(-128, 127, 127, -128, -1, 1);
  full.conditions = std::string(1, '\0');  // one empty line
  for (int i = 0; i < 32; ++i) full.bases.push_back({-128, 127, 255});
  for (int i = 0; i < 32; ++i) full.route.push_back({-128, -128});  // the route reaches -4096
  lesson::TaskSource out_of_lesson;
  out_of_lesson.SetBasis(20, 0, 0, -20).SetByte(offset::kFuelFlags, 1).SetByte(offset::kFuelOutTask, 9);
  out_of_lesson.AddConditionLine("x");
  ExpectRoundTrip(lesson::EncodeLesson({empty}), "a record of zeros");
  ExpectRoundTrip(lesson::EncodeLesson({full, out_of_lesson}), "every field at its ends");
  ExpectRoundTrip(lesson::EncodeLesson(std::vector<lesson::TaskSource>(99, out_of_lesson)), "99 tasks");
}

// What a teacher writes comes back as the same lesson: compile, decompile,
// compile gives the same bytes, and the text names the keys plainly.
TEST(RoundTrip, ATextComesBackAsTheSameLesson) {
  const std::string text =
      "title = \"Урок \\\"1\\\"\"\n"
      "[[task]]\n"
      "conditions = \"\"\"\nСтрока с \\\\ и \"кавычками\"\n\"\"\"\n"
      "chart = { x = [20, 0], y = [10, -17] }\n"
      "mode = \"pupils\"\ngrid = true\nbackground = \"paper\"\n"
      "bases = [{ at = [1, 2], hidden = true }, { at = [3, 4] }]\n"
      "[[task]]\nconditions = \"\"\naid = \"axes\"\nprediction = false\nfuel = 4\nfuel_out_task = 1\n"
      "route = [[1, 0], [1, 1]]\nleft_disabled = [-2, 0]\n";
  const lesson_text::Compiled first = lesson_text::CompileLesson(text, "a.toml");
  ASSERT_TRUE(first.ok());
  const lesson_text::Decompiled back = lesson_text::DecompileLesson(first.bytes);
  ASSERT_TRUE(back.ok());
  for (const char* expected :
       {"title = \"Урок \\\"1\\\"\"", "chart = { x = [20, 0], y = [10, -17] }", "mode = \"pupils\"",
        "background = \"paper\"", "{ at = [1, 2], hidden = true }", "aid = \"axes\"", "prediction = false",
        "fuel = 4", "fuel_out_task = 1", "route = [[1, 0], [1, 1]]", "left_disabled = [-2, 0]"})
    EXPECT_NE(back.text.find(expected), std::string::npos) << expected << "\n" << back.text;
  // Nothing raw in a lesson that has nothing raw.
  for (const char* raw : {"unused", "unchecked", "reserved", "conditions_bytes"})
    EXPECT_EQ(back.text.find(raw), std::string::npos) << raw << "\n" << back.text;
  const lesson_text::Compiled second = lesson_text::CompileLesson(back.text, "b.toml");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.bytes, first.bytes);
}

// Files the program refuses are refused with its own message; a lesson
// without tasks, which the program loads but cannot run, and one whose text
// would be too long for the compiler are refused too, so that what
// decompiles compiles back.
TEST(RoundTrip, FilesThatCannotComeBackAreRefused) {
  using base::ToUtf8;
  std::vector<uint8_t> bad_signature = lesson::EncodeLesson({});
  bad_signature[1] = 'W';
  std::vector<uint8_t> cut = lesson::EncodeLesson({lesson::TaskSource{}.AddConditionLine("abc")});
  cut.pop_back();
  // Conditions of control characters, each written back as a six-letter escape.
  lesson::TaskSource controls;
  controls.conditions = std::string(0xFFFF, '\x01');
  controls.conditions.back() = '\0';
  const struct {
    std::vector<uint8_t> bytes;
    std::string error;
  } cases[] = {
      {bad_signature, ToUtf8(lesson::LessonErrorMessage(lesson::LessonError::kBadLesson))},
      {cut, ToUtf8(lesson::LessonErrorMessage(lesson::LessonError::kReadError))},
      {std::vector<uint8_t>{'K', 'V'}, ToUtf8(lesson::LessonErrorMessage(lesson::LessonError::kReadError))},
      {lesson::EncodeLesson({}), "the lesson has no tasks"},
      {lesson::EncodeLesson({controls, controls, controls}), "more than the 1048576 that the compiler reads"},
  };
  for (const auto& c : cases) {
    const lesson_text::Decompiled text = lesson_text::DecompileLesson(c.bytes);
    EXPECT_FALSE(text.ok());
    EXPECT_TRUE(text.text.empty());
    EXPECT_NE(text.error.find(c.error), std::string::npos) << text.error;
  }
  ExpectRoundTrip(lesson::EncodeLesson({controls, controls}), "the longest text of control characters");
}

}  // namespace
