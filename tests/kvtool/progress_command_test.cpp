// kvtool progress joins three lessons of a class, each a class folder as the
// class server leaves it: the lessons in the order of their dates whatever
// the order of the folders, the pupils in the class list's order with a
// pupil of the protocols who is not on it after them, a pupil without a run
// in a lesson absent from it (never counted as nought solved), the totals,
// and the misreading a pupil repeats, from the recordings replayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

// Two tasks of one leg each: (3, 1) and (2, 2) on an upright chart.
constexpr const char* kLesson = R"(title = "Сложение"

[[task]]
conditions = "Задача 1.\n"
thrust_range = 3
route = [[3, 1]]

[[task]]
conditions = "Задача 2.\n"
thrust_range = 3
route = [[2, 2]]
)";

// Both tasks solved at once; only the first; the first missed twice with
// the engines swapped (levels 1 and 3 for 3 and 1), each time started
// again with F10, then both solved.
constexpr const char* kBoth = "Esc Esc A A A ' Space Esc Esc  A A ' ' Space Esc Esc";
constexpr const char* kFirst = "Esc Esc A A A ' Space Esc Esc";
constexpr const char* kSwapped =
    "Esc Esc A ' ' ' Space F10 Esc A ' ' ' Space F10 Esc A A A ' Space Esc Esc  A A ' ' Space Esc Esc";

class ProgressCommand : public ::testing::Test {
 protected:
  // A class folder: the lesson where `lesson_at` puts it, each pupil's
  // protocol and recording, played on that day.
  void Lesson(const std::string& folder, const std::string& lesson_at, const std::string& day,
              const std::vector<std::pair<std::string, std::string>>& pupils) {
    fs::create_directories(folder_.path() / folder / ".kverti-class");
    std::ofstream(folder_.path() / folder / lesson_at) << kLesson;
    for (const auto& [name, keys] : pupils) {
      std::ofstream(folder_.path() / "keys.txt", std::ios::trunc) << keys;
      const kvtest::CommandRun play = InFolder("play --start '" + day + " 09:00:00' --keys keys.txt '" + folder + "/" +
                                               lesson_at + "' '" + folder + "/" + name + ".txt'");
      ASSERT_EQ(play.code, 1) << play.output;
    }
  }
  kvtest::CommandRun InFolder(const std::string& command, const std::string& language = "en") {
    return kvtest::RunCommand("cd '" + folder_.path().string() + "' && LANGUAGE=" + language + " '" + kKvtool + "' " +
                              command + " 2>&1");
  }
  std::string Text(const std::string& name) { return kvtest::ReadText(folder_.path() / name); }
  kvtest::ScratchFolder folder_;
};

TEST_F(ProgressCommand, ThreeLessonsJoinedByPupilInDateOrder) {
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin" / "KVERTI.PCD", folder_.path() / "KVERTI.PCD");
  // The lesson in the folder itself and in the server's own folder; the
  // class list kept by the second lesson's server, as a spreadsheet saves
  // it (a byte order mark, CR LF, a quoted field, a blank line).
  Lesson("week2", ".kverti-class/lesson.toml", "2026-03-12", {{"Иванов Петя", kSwapped}, {"Петров Вася", kFirst}});
  Lesson("week1", "lesson.toml", "2026-03-05", {{"Петров Вася", kBoth}, {"иванов петя", kBoth}});
  Lesson("week3", "lesson.toml", "2026-03-19", {{"Петров Вася", kBoth}, {"Новиков Коля", kFirst}});
  std::ofstream(folder_.path() / "week2" / ".kverti-class" / "roster.txt", std::ios::binary)
      << "\xEF\xBB\xBFПетров Вася;7Б\r\n\"Иванов  Петя\";7Б\r\n\r\nСидоров Миша;7Б\r\n";

  const kvtest::CommandRun run = InFolder("progress week3 week2 week1 -o p.html --csv p.csv", "ru");
  ASSERT_EQ(run.code, 0) << run.output;

  // The class list's pupils in its order, Новиков after them; Сидоров, who
  // never came, and Иванов at the third lesson are absent, not nought.
  EXPECT_EQ(Text("p.csv"),
            "\xEF\xBB\xBF"
            "Дата;Урок;Класс;Ученик;Решено задач;Задач;Попыток;Время работы (с);Повторяющиеся ошибки\r\n"
            "05.03.2026;Сложение;7Б;Петров Вася;2;2;2;9;\r\n"
            "05.03.2026;Сложение;7Б;Иванов Петя;2;2;2;9;\r\n"
            "05.03.2026;Сложение;7Б;Сидоров Миша;отсутствовал;2;;;\r\n"
            "05.03.2026;Сложение;;Новиков Коля;отсутствовал;2;;;\r\n"
            "12.03.2026;Сложение;7Б;Петров Вася;1;2;2;8;\r\n"
            "12.03.2026;Сложение;7Б;Иванов Петя;2;2;4;10;задача 1: путает двигатели, 2 из 2\r\n"
            "12.03.2026;Сложение;7Б;Сидоров Миша;отсутствовал;2;;;\r\n"
            "12.03.2026;Сложение;;Новиков Коля;отсутствовал;2;;;\r\n"
            "19.03.2026;Сложение;7Б;Петров Вася;2;2;2;9;\r\n"
            "19.03.2026;Сложение;7Б;Иванов Петя;отсутствовал;2;;;\r\n"
            "19.03.2026;Сложение;7Б;Сидоров Миша;отсутствовал;2;;;\r\n"
            "19.03.2026;Сложение;;Новиков Коля;1;2;2;8;\r\n"
            "\r\n"
            "Ученик;Класс;Был на уроках;Уроков;Решено задач;Задач;Попыток;Время работы (с)\r\n"
            "Петров Вася;7Б;3;3;5;6;6;26\r\n"
            "Иванов Петя;7Б;2;3;4;6;6;19\r\n"
            "Сидоров Миша;7Б;0;3;0;6;0;0\r\n"
            "Новиков Коля;;1;3;1;6;2;8\r\n");

  const std::string page = Text("p.html");
  // The report's own style, print stylesheet included.
  EXPECT_NE(page.find("@page { size: A4 portrait"), std::string::npos);
  EXPECT_NE(page.find("@page { size: A4 landscape"), std::string::npos);
  const std::size_t first = page.find("<th colspan=\"4\" class=\"lesson\">1. Сложение</th>");
  ASSERT_NE(first, std::string::npos) << page;
  const std::size_t petrov = page.find(">Петров Вася<"), ivanov = page.find(">Иванов Петя<"),
                    sidorov = page.find(">Сидоров Миша<"), novikov = page.find(">Новиков Коля<");
  ASSERT_NE(novikov, std::string::npos);
  EXPECT_LT(petrov, ivanov);
  EXPECT_LT(ivanov, sidorov);
  EXPECT_LT(sidorov, novikov);
  const std::string sidorov_row = page.substr(sidorov, page.find("</tr>", sidorov) - sidorov);
  std::size_t absent = 0;
  for (std::size_t at = 0; (at = sidorov_row.find("class=\"absent first\">отсутствовал<", at)) != std::string::npos;
       ++at)
    ++absent;
  EXPECT_EQ(absent, 3u) << sidorov_row;
  EXPECT_NE(page.find("урок 2, задача 1: путает двигатели, 2 из 2"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"unlisted\"><td class=\"w name\">Новиков Коля"), std::string::npos);
}

TEST_F(ProgressCommand, RefusesWhatItCannotRead) {
  fs::create_directories(folder_.path() / "empty");
  fs::create_directories(folder_.path() / "two");
  std::ofstream(folder_.path() / "two" / "a.toml") << kLesson;
  std::ofstream(folder_.path() / "two" / "b.toml") << kLesson;
  std::ofstream(folder_.path() / "two" / "list.txt", std::ios::binary) << "Иванов\xFF;7Б\n";
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"empty -o p.html", "kvtool progress: empty: no lesson in it"},
      {"two -o p.html", "kvtool progress: two: more than one lesson in it (two/a.toml, two/b.toml)"},
      {"nothing -o p.html", "kvtool progress: nothing: not a folder"},
      {"two two -o p.html", "kvtool progress: two: named twice"},
      {"two --roster two/list.txt -o p.html", "kvtool progress: two/list.txt, line 1: not a UTF-8 text"},
      {"two", "kvtool progress: usage: kvtool progress CLASSFOLDER"},
  };
  for (const Case& c : cases) {
    const kvtest::CommandRun run = InFolder(std::string("progress ") + c.arguments);
    EXPECT_NE(run.code, 0) << c.arguments;
    EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << c.arguments << "\n" << run.output;
  }
  EXPECT_FALSE(fs::exists(folder_.path() / "p.html"));
}

}  // namespace
