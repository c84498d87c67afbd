// The tools speak the teachers' language: Russian by default and wherever
// the locale names another language, English where it asks for English,
// through the catalogs the build makes from po/.
#include <gtest/gtest.h>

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
  // The help of a command as well.
  EXPECT_EQ(Kvtool("LANG=ru_RU.UTF-8", "preview --help").output.rfind("Вызов: kvtool preview УРОК", 0), 0u);
  EXPECT_EQ(Kvtool("LANG=en_US.UTF-8", "preview --help").output.rfind("Usage: kvtool preview LESSON", 0), 0u);
}

}  // namespace
