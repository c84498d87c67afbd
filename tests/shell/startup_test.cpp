// The start-up and the single exit, run in the test's process on the
// headless host: the usage text, the resource file check, lesson failures,
// the protocol of whole runs and the ends with their codes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "lesson/lesson_writer.h"
#include "platform/headless_host.h"
#include "run_fixture.h"
#include "shell/exit.h"
#include "shell/protocol.h"
#include "shell/startup.h"
#include "base/cp866.h"

namespace {

using namespace base::literals;
using kvtest::RunToEnd;

const std::string kHyphens(33, '-');

// The program's texts are in code page 866 but the console gets UTF-8, with a plain line feed
// after the message.
std::string Said(std::string_view cp866) { return base::ToUtf8(cp866) + "\n"; }

// The protocol's lines, each of which must end with CR LF.
std::vector<std::string> ProtocolLines(const std::string& text) {
  // The lines stay in code page 866 as the file holds them, so the tests compare them with _cp
  // literals.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "the protocol ends inside a line";
    // Going on without a line end would wrap npos + 2 round to 1 and read the text again from its
    // second byte, without end.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(lines.back().find('\n'), std::string::npos) << lines.back();
    start = end + 2;
  }
  return lines;
}

bool IsClosingEvent(const std::string& line) {
  static const std::regex pattern("[0-9]{2}:[0-9]{2}:[0-9]{2} - ");
  // The time takes 8 characters and " - " takes 3, hence 11. In code page 866 a letter is one
  // byte, so the whole line has 11 + 16 = 27 bytes. The size is compared first because substr(11)
  // throws on a shorter line. The time is checked for its form alone.
  return line.size() == 11 + "Закончили работу"_cp.size() && std::regex_match(line.substr(0, 11), pattern) &&
         line.substr(11) == "Закончили работу"_cp;
}

std::vector<uint8_t> OneTaskLesson() {
  lesson::TaskSource task;
  task.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).AddConditionLine("Route");
  task.route = {{2, 0}, {0, 2}};
  return lesson::EncodeLesson({task});
}

class StartupTest : public testing::Test {
 protected:
  // gtest builds the fixture anew for each test, and with it this folder. The tests that list its
  // names count on finding nothing but the files they wrote.
  kvtest::ScratchFolder folder_;
};

TEST_F(StartupTest, UsageWithoutArgumentsNeedsTheResourceFile) {
  {
    kvtest::HostScope host;
    const kvtest::Ending ending = RunToEnd([] { shell::RunMain(std::vector<std::string>{}); });
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.out, Said("Не найден файл KVERTI.PCD"_cp));
  }
  kvtest::WriteEmptyResources();
  kvtest::HostScope host;
  const kvtest::Ending ending = RunToEnd([] { shell::RunMain(std::vector<std::string>{}); });
  EXPECT_FALSE(ending.exited);
  EXPECT_EQ(ending.out,
            "Исполнитель обучающей среды \"Квертис\", версия 1.55\n"
            "(C) А/О \"Зарквен\", 1992-2026\n"
            "\n"
            "Использование: MAIN <имя файла с уроком> <имя файла протокола>\n"
            "\n"
            "Для работы необходимо наличие в текущем каталоге файла KVERTI.PCD.\n");

  // The start-up has installed the low-memory end as the allocation failure handler.
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  const kvtest::Ending low = RunToEnd([handler] { handler(); });
  EXPECT_EQ(low.code, 1);
  EXPECT_EQ(low.out, Said("Мало памяти для работы программы"_cp));
  std::set_new_handler(nullptr);
}

TEST_F(StartupTest, ALessonFailureLeavesNoProtocol) {
  kvtest::WriteEmptyResources();
  std::vector<uint8_t> bytes = OneTaskLesson();
  // One changed byte near the start is enough for the lesson to be refused.
  bytes[1] = 'X';
  kvtest::WriteBytes("LESSON.KVE", bytes);
  kvtest::HostScope host;
  const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON", "prot.txt"}); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.out, Said("Плохой файл урока"_cp));
  // No prot.txt in the list means that the lesson is read and judged before the protocol is
  // created.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"KVERTI.PCD", "LESSON.KVE"}));
}

// A run built by its caller: the lesson it is handed is played, not the file
// that its first argument names (which only names it in the protocol and
// the recording); the program speaks to the run's console; a run that does
// not record leaves no recording; the model's observer sees each task
// start; and the run leaves nothing installed behind it.
TEST_F(StartupTest, ARunIsBuiltFromItsContext) {
  kvtest::WriteStartResources();
  lesson::TaskSource other;
  other.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1);
  kvtest::WriteBytes("lesson.kve", lesson::EncodeLesson({other, other}));
  lesson::TaskSource given_task;
  given_task.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1).AddConditionLine("Given");
  const lesson::Lesson given = lesson::ParseLesson(lesson::EncodeLesson({given_task}));
  ASSERT_TRUE(given.ok());

  struct Starts : simulation::ResultObserver {
    void TaskStarted(const simulation::Task& model) override { conditions.push_back(model.Data().conditions); }
    void CommandDone(simulation::Command, const simulation::Result&, const simulation::Task&) override {}
    std::vector<const std::vector<uint8_t>*> conditions;
  } starts;
  for (const bool record : {true, false}) {
    SCOPED_TRACE(record ? "recorded" : "not recorded");
    std::filesystem::remove("prot.txt");
    std::filesystem::remove("prot.keys");
    starts.conditions.clear();
    // Past the opening screen and the conditions box; the script's end
    // closes the run in the task.
    platform::HeadlessHost host(platform::ParseKeyScript("Space Enter").tokens, kvtest::At("1995-03-05 09:07:02"));
    std::ostringstream console;
    shell::RunContext run;
    run.arguments = {"lesson", "prot.txt"};
    run.host = &host;
    run.lesson = &given;
    run.record = record;
    run.model_observer = &starts;
    run.console = &console;
    const kvtest::Ending ending = RunToEnd([&] { EXPECT_EQ(shell::RunOnHost(run), 1); });
    EXPECT_EQ(ending.out, "");
    EXPECT_EQ(console.str(), Said("Ok."_cp));
    ASSERT_EQ(starts.conditions.size(), 1u);
    EXPECT_EQ(starts.conditions[0], &given.TaskAt(1).conditions);
    const std::vector<std::string> lines = ProtocolLines(kvtest::ReadText("prot.txt"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "Сеанс работы начался 05.03.1995 в 09:07:02 с уроком lesson"_cp);
    EXPECT_EQ(std::filesystem::exists("prot.keys"), record);
  }
  // Nothing of the run stays: a run on the current host with the command
  // line alone reads the file again and prints on the console.
  kvtest::HostScope host("Space Enter");
  const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"lesson", "prot.txt"}); });
  EXPECT_EQ(ending.out, Said("Ok."_cp));
  EXPECT_EQ(starts.conditions.size(), 1u);
  EXPECT_NE(kvtest::ReadText("prot.txt").find("Начало задачи 1"_cp), std::string::npos);
}

TEST_F(StartupTest, RunsWriteTheProtocolAndAppend) {
  kvtest::WriteStartResources();
  // The file's name is in small letters and has an extension, while the argument is LESSON. The
  // file is still found, and the protocol names the lesson as the argument gives it.
  kvtest::WriteBytes("lesson.kve", OneTaskLesson());
  kvtest::WriteBytes("урок.kve", OneTaskLesson());
  std::string first_run;
  {
    // No key at all: the run ends at the opening screen as a closed window
    // ends it, and still closes the protocol.
    kvtest::HostScope host("", "1995-03-05 09:07:02");
    const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON", "prot.txt"}); });
    // An ordinary end also has code 1, so the message is what tells it from a failure.
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.out, Said("Ok."_cp));
    first_run = kvtest::ReadText("prot.txt");
    const std::vector<std::string> lines = ProtocolLines(first_run);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Сеанс работы начался 05.03.1995 в 09:07:02 с уроком LESSON"_cp);
    // The number of lines between the header and the end depends on the run, so the closing event
    // is found by counting from the back: it is the last but one, before the hyphens.
    EXPECT_TRUE(IsClosingEvent(lines[lines.size() - 2])) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), kHyphens);
  }
  {
    // A second run, past the opening screen, with a lesson named in Cyrillic.
    kvtest::HostScope host("Enter", "2026-12-31 23:59:58");
    const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"урок", "prot.txt"}); });
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.out, Said("Ok."_cp));
    const std::string both = kvtest::ReadText("prot.txt");
    // The first run's bytes must stand unchanged at the front. The assertion also guards the next
    // step, which cuts them off and reads the second run by itself.
    ASSERT_EQ(both.substr(0, first_run.size()), first_run);
    const std::vector<std::string> lines = ProtocolLines(both.substr(first_run.size()));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Сеанс работы начался 31.12.2026 в 23:59:58 с уроком урок"_cp);
    EXPECT_TRUE(IsClosingEvent(lines[lines.size() - 2])) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), kHyphens);
  }
}

TEST_F(StartupTest, WithoutASecondArgumentNothingIsWritten) {
  kvtest::WriteStartResources();
  kvtest::WriteBytes("LESSON.KVE", OneTaskLesson());
  kvtest::HostScope host("Enter");
  const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON"}); });
  EXPECT_EQ(ending.out, Said("Ok."_cp));
  // With one argument the run goes through as usual, but no protocol file appears beside the two
  // that were written here.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"KVERTI.PCD", "LESSON.KVE"}));
}

TEST_F(StartupTest, AnEmptyLessonEndsAtItsFirstTaskWithTheProtocolClosed) {
  kvtest::WriteStartResources();
  // A lesson without tasks loads without an error. The run fails later, when the first task is
  // asked for, and by then the protocol is open and has to be closed on the way out.
  kvtest::WriteBytes("LESSON.KVE", lesson::EncodeLesson({}));
  kvtest::HostScope host("Enter");
  const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON", "prot.txt"}); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.out, Said("Номер задачи превысил число задач"_cp));
  const std::vector<std::string> lines = ProtocolLines(kvtest::ReadText("prot.txt"));
  // Exactly three lines: the header, the closing event and the hyphens. No task start is written
  // for a task that does not exist.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(IsClosingEvent(lines[1])) << lines[1];
  EXPECT_EQ(lines[2], kHyphens);
}

TEST_F(StartupTest, ProtocolsThatCannotBeOpenedEndTheRun) {
  kvtest::WriteStartResources();
  kvtest::WriteBytes("LESSON.KVE", OneTaskLesson());
  std::filesystem::create_directory("folder");
  {
    // A folder exists but cannot be appended to: the I/O error's code and
    // no message of the program's own.
    kvtest::HostScope host("Enter");
    const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON", "folder"}); });
    EXPECT_EQ(ending.code, 5);
    EXPECT_EQ(ending.out, "");
  }
  {
    kvtest::HostScope host("Enter");
    // A folder that does not exist gives the program's own message and code 1, unlike the folder
    // above, whose error code is passed on.
    const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON", "missing/prot.txt"}); });
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.out, Said("Невозможно создать файл протокола"_cp));
  }
  if (std::filesystem::exists("/dev/full")) {
    // Every write fails there: the first line already ends the run with the
    // write error's code, and the exit does not try to write again.
    kvtest::HostScope host("Enter");
    const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON", "/dev/full"}); });
    EXPECT_EQ(ending.code, 101);
    EXPECT_EQ(ending.out, "");
    // The protocol must count as closed after the failed write, or the single exit would write its
    // closing lines to it and fail again.
    EXPECT_FALSE(shell::ProtocolOpen());
  }
}

TEST_F(StartupTest, AProtocolOnADeviceThatKeepsNothingRunsToTheEnd) {
  // Every line is put on the disk as it is written; a device that cannot be
  // put on a disk has nothing to lose, and that is no write failure.
  if (!std::filesystem::exists("/dev/null")) GTEST_SKIP() << "no null device";
  kvtest::WriteStartResources();
  kvtest::WriteBytes("LESSON.KVE", OneTaskLesson());
  kvtest::HostScope host("Enter");
  const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON", "/dev/null"}); });
  // Code 1 with "Ok." is the ordinary end. A write failure would give 101 and an empty output, as
  // with the full device above.
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.out, Said("Ok."_cp));
}

TEST_F(StartupTest, AWriteFailureWhileClosingEndsWithItsCode) {
  kvtest::WriteStartResources();
  kvtest::WriteBytes("LESSON.KVE", OneTaskLesson());
  // The file may grow by the run's first line and a little more, so the
  // closing lines of the single exit are the writes that fail.
  const std::string old_run = "an earlier run\r\n";
  kvtest::WriteBytes("prot.txt", std::vector<uint8_t>(old_run.begin(), old_run.end()));
  const std::string first_line =
      "Сеанс работы начался 05.03.1995 в 09:07:02 с уроком LESSON"_cp.str() + "\r\n";
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  limited.rlim_cur = old_run.size() + first_line.size() + 4;
  // By default this signal kills the process when a file passes the limit. Ignored, it lets the
  // write fail with an error that the program can handle. It is set before the limit takes effect.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  kvtest::Ending ending;
  {
    kvtest::HostScope host("", "1995-03-05 09:07:02");
    ending = RunToEnd([] { shell::RunMain({"LESSON", "prot.txt"}); });
    // Even when closing the protocol fails, the exit must have left graphics mode. This is asked
    // while the host still exists.
    EXPECT_FALSE(host.host().GraphicsOpen());
  }
  // The limit holds for every file that the process writes, so it is lifted before the checks
  // below report anything.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);
  // The write error's code takes the place of the 1 that goes with "Ok.", and the message is not
  // printed.
  EXPECT_EQ(ending.code, 101);
  EXPECT_EQ(ending.out, "");
  EXPECT_FALSE(shell::ProtocolOpen());
  // Only the part before the closing lines is compared, since up to 4 bytes of a torn closing
  // event may follow it.
  EXPECT_EQ(kvtest::ReadText("prot.txt").substr(0, old_run.size() + first_line.size()), old_run + first_line);
}

TEST(SingleExit, InternalErrorsAskToReportThem) {
  kvtest::HostScope host;
  // The request depends on how the message begins: the seven letters of the second case bring it,
  // the six of the third do not. The English message for an internal error gets no request either.
  const struct {
    std::string_view message;
    std::string expected;
  } cases[] = {
      {"Внутренняя ошибка 1"_cp, "Внутренняя ошибка 1\nЗапишите номер ошибки и свяжитесь с разработчиками.\n"},
      {"Внутрен"_cp, "Внутрен\nЗапишите номер ошибки и свяжитесь с разработчиками.\n"},
      {"Внутре"_cp, "Внутре\n"},
      {"Internal error #001 in module MAIN"_cp, "Internal error #001 in module MAIN\n"},
      {"Ok."_cp, "Ok.\n"},
  };
  for (const auto& c : cases) {
    const kvtest::Ending ending = RunToEnd([&c] { shell::AbortWithMessage(c.message); });
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.out, c.expected);
  }
}

TEST(Protocol, TimeAndDateFromTheClock) {
  {
    kvtest::HostScope host("", "1995-03-05 09:07:02");
    EXPECT_EQ(shell::ProtocolTime(), "09:07:02");
    EXPECT_EQ(shell::ProtocolDate(), "05.03.1995");
  }
  kvtest::HostScope host("", "2031-11-29 23:45:10");
  EXPECT_EQ(shell::ProtocolTime(), "23:45:10");
  EXPECT_EQ(shell::ProtocolDate(), "29.11.2031");
  // The number is padded to two digits but not cut, so 255 keeps its three.
  const struct {
    unsigned n;
    const char* text;
  } cases[] = {{0, "00"}, {9, "09"}, {10, "10"}, {99, "99"}, {255, "255"}};
  for (const auto& c : cases) EXPECT_EQ(shell::TwoDigits(c.n), c.text) << c.n;
}

}  // namespace

TEST_F(StartupTest, ANewRunNeverGluesOntoATornLastLine) {
  kvtest::WriteStartResources();
  kvtest::WriteBytes("LESSON.KVE", OneTaskLesson());
  struct Case {
    const char* what;
    std::string before;  // the protocol as an earlier run left it
    std::string kept;    // what stands before the new run's first line
  };
  // A line end is added unless the file is empty or already ends with CR LF. A lone CR does not
  // count as one, so the third case keeps it and gets a full CR LF after it.
  const Case cases[] = {
      {"closed properly", "old run\r\n" + kHyphens + "\r\n", "old run\r\n" + kHyphens + "\r\n"},
      {"cut in the middle of a line", "old run\r\n09:07:4", "old run\r\n09:07:4\r\n"},
      {"cut between CR and LF", "old run\r", "old run\r\r\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::WriteBytes("prot.txt", std::vector<uint8_t>(c.before.begin(), c.before.end()));
    kvtest::HostScope host("", "1995-03-05 09:07:02");
    const kvtest::Ending ending = RunToEnd([] { shell::RunMain({"LESSON", "prot.txt"}); });
    EXPECT_EQ(ending.code, 1);
    const std::string text = kvtest::ReadText("prot.txt");
    ASSERT_EQ(text.substr(0, c.kept.size()), c.kept);
    // Only the new run's part is split into lines, because the torn remains before it may hold a
    // stray CR.
    const std::vector<std::string> lines = ProtocolLines(text.substr(c.kept.size()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Сеанс работы начался 05.03.1995 в 09:07:02 с уроком LESSON"_cp);
  }
}

TEST_F(StartupTest, ControlCharactersInTheLessonNameShowAsQuestionMarks) {
  kvtest::WriteStartResources();
  struct Case {
    std::string given;
    std::string named;
  };
  // A line feed in the name would otherwise break the header in two. Only the protocol's text is
  // changed: the lesson is still opened by the name as given, with its control characters.
  // Cyrillic letters are kept.
  const Case cases[] = {
      {"two\nlines", "two?lines"},
      {"tab\tand\rreturn", "tab?and?return"},
      {"del\x7f", "del?"},
      {"урок", "урок"_cp.str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    kvtest::WriteBytes(c.given + ".kve", OneTaskLesson());
    // Runs append, so without this the first line would still be the header of the case before.
    std::filesystem::remove("prot.txt");
    kvtest::HostScope host("", "1995-03-05 09:07:02");
    const std::string lesson = c.given;
    const kvtest::Ending ending = RunToEnd([&] { shell::RunMain({lesson, "prot.txt"}); });
    EXPECT_EQ(ending.code, 1);
    const std::vector<std::string> lines = ProtocolLines(kvtest::ReadText("prot.txt"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Сеанс работы начался 05.03.1995 в 09:07:02 с уроком "_cp.str() + c.named);
  }
}

TEST_F(StartupTest, AProtocolThatIsTheLessonItselfIsRefusedBeforeAnythingIsWritten) {
  kvtest::WriteStartResources();
  const std::vector<uint8_t> lesson = OneTaskLesson();
  kvtest::WriteBytes("LESSON.KVE", lesson);
  // Both links lead to the lesson's own data under names that do not resemble it, so comparing
  // names would not find them out.
  std::filesystem::create_hard_link("LESSON.KVE", "hard.txt");
  std::filesystem::create_symlink("LESSON.KVE", "soft.txt");
  std::filesystem::create_directory("sub");
  // The same file by its exact name, in another case, by two roundabout paths and through both
  // links. The path over sub needs that folder to exist.
  for (const char* protocol : {"LESSON.KVE", "lesson.kve", "./LESSON.KVE", "sub/../LESSON.KVE", "hard.txt", "soft.txt"}) {
    SCOPED_TRACE(protocol);
    kvtest::HostScope host("Enter");
    const std::string name = protocol;
    const kvtest::Ending ending = RunToEnd([&] { shell::RunMain({"LESSON", name}); });
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.out, Said("Невозможно создать файл протокола"_cp));
    // The lesson's bytes are compared after each name, so the case that touched them is the one
    // that fails.
    EXPECT_EQ(kvtest::ReadText("LESSON.KVE"), std::string(lesson.begin(), lesson.end()));
  }
}
