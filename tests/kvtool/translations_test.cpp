// The tools speak the teachers' language: Russian by default and wherever
// the locale names another language, English where it asks for English,
// through the catalogs the build makes from po/.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../fixtures.h"

namespace {

// kvtool with this environment (the variables the language is read from
// left out but for those given).
kvtest::CommandRun Kvtool(const std::string& environment, const std::string& arguments) {
  return kvtest::RunCommand("env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + environment + " '" +
                            std::string(KV_BINARY_DIR) + "/bin/kvtool' " + arguments + " 2>&1");
}

TEST(Translations, RussianByDefaultEnglishWhereTheLocaleAsks) {
  const std::string arguments = "preview lesson.kve --task 0 out.png";
  const std::string russian = "kvtool preview: --task требует номер задачи, начиная с 1\n";
  const std::string english = "kvtool preview: --task needs a task number from 1\n";
  struct Case {
    const char* environment;
    const std::string& expected;
  } cases[] = {
      {"", russian},
      {"LANG=C", russian},
      {"LANG=ru_RU.UTF-8", russian},
      {"LANG=de_DE.UTF-8", russian},
      {"LANG=en_US.UTF-8", english},
      {"LANG=ru_RU.UTF-8 LC_MESSAGES=en_GB.UTF-8", english},
      {"LANG=en_US.UTF-8 LANGUAGE=ru", russian},
  };
  for (const Case& c : cases) {
    const kvtest::CommandRun run = Kvtool(c.environment, arguments);
    EXPECT_EQ(run.output, c.expected) << c.environment;
    EXPECT_EQ(run.code, 1) << c.environment;
  }
  // The help of the commands as well.
  const struct {
    const char* command;
    const char* russian;
    const char* english;
  } helps[] = {
      {"preview", "Вызов: kvtool preview УРОК", "Usage: kvtool preview LESSON"},
      {"play", "Вызов: kvtool play [--keys ФАЙЛ", "Usage: kvtool play [--keys FILE"},
      {"lesson", "Вызов: kvtool lesson compile УРОК.toml", "Usage: kvtool lesson compile LESSON.toml"},
  };
  for (const auto& h : helps) {
    const std::string arguments = std::string(h.command) + " --help";
    EXPECT_EQ(Kvtool("LANG=ru_RU.UTF-8", arguments).output.rfind(h.russian, 0), 0u) << h.command;
    EXPECT_EQ(Kvtool("LANG=en_US.UTF-8", arguments).output.rfind(h.english, 0), 0u) << h.command;
  }
  // The opening comment of a decompiled lesson, which a teacher saves and edits.
  const std::string decompile = "lesson decompile '" + std::string(KV_BINARY_DIR) + "/bin/lessons/demo.kve'";
  EXPECT_EQ(Kvtool("LANG=ru_RU.UTF-8", decompile).output.rfind("# Урок из 3 задач.\n", 0), 0u);
  EXPECT_EQ(Kvtool("LANG=en_US.UTF-8", decompile).output.rfind("# A lesson of 3 tasks.\n", 0), 0u);
}

// What a teacher reads about a lesson: the check's warnings and the compiler's
// faults, whole lines alike in both languages.
TEST(Translations, TheLessonToolsWarningsAndFaultsInBothLanguages) {
  kvtest::ScratchFolder folder;
  // Each base of task 2 is one move from the start, but they are two moves
  // apart, and the tank holds one.
  std::ofstream("unsolvable.toml") << "[[task]]\nconditions = \"Одна база\"\nbases = [{ at = [2, 2] }]\n"
                                      "[[task]]\nconditions = \"Две базы\"\nfuel = 1\n"
                                      "bases = [{ at = [2, 2] }, { at = [-3, -3] }]\n";
  std::ofstream("faulty.toml") << "[[task]]\nconditions = \"Задача\"\nfuel = 300\n";
  const struct {
    const char* arguments;
    const char* russian;
    const char* english;
    int code;
  } cases[] = {
      {"lesson check unsolvable.toml",
       "unsolvable.toml: задача 2: не все базы достижимы с 1 единицей топлива: базы 1 и 2 находятся в 2 ходах друг "
       "от друга\n",
       "unsolvable.toml: task 2: the bases cannot all be reached with 1 unit of fuel: bases 1 and 2 are 2 moves "
       "apart\n",
       0},
      {"lesson compile faulty.toml out.kve",
       "kvtool lesson compile: faulty.toml:3: задача 1, ключ 'fuel': 300 вне пределов 0..255\n",
       "kvtool lesson compile: faulty.toml:3: task 1, key 'fuel': 300 is outside 0..255\n", 1},
  };
  for (const auto& c : cases) {
    const kvtest::CommandRun russian = Kvtool("LANG=ru_RU.UTF-8", c.arguments);
    EXPECT_EQ(russian.output, c.russian) << c.arguments;
    EXPECT_EQ(russian.code, c.code) << c.arguments;
    const kvtest::CommandRun english = Kvtool("LANG=en_US.UTF-8", c.arguments);
    EXPECT_EQ(english.output, c.english) << c.arguments;
    EXPECT_EQ(english.code, c.code) << c.arguments;
  }
}

}  // namespace
