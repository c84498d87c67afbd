// What the tools and the program may write: no output of any command replaces
// a file it reads (whatever name reaches it), a read-only file or a device
// name; a protocol holds one session at a time; KVERTI.PCD is found beside
// kvtool when the current folder has none.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../fixtures.h"
#include "base/cp866.h"

namespace fs = std::filesystem;
using namespace base::literals;

namespace {

using kvtest::CommandRun;

const std::string kKvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";

// kvtool with these arguments in the current folder; both streams.
CommandRun Kvtool(const std::string& arguments) { return kvtest::RunCommand("'" + kKvtool + "' " + arguments + " 2>&1"); }

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every file under the current folder with its bytes and permissions.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator("."))
    if (entry.is_regular_file())
      files[entry.path().string()] = std::to_string(static_cast<int>(entry.status().permissions())) + ":" +
                                     kvtest::ReadText(entry.path());
  return files;
}

// A lesson folder: the resource file, a lesson file and a lesson text, a
// protocol of a run, key scripts (one shooting itself), a manifest with its
// picture, a hard link to the lesson, a browser build's script and a
// read-only file.
class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD");
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/lessons/demo.kve", "L.kve");
    Write("X.toml", "[[task]]\nconditions = \"Маршрут\"\nroute = [[2, 0]]\n");
    Write("k.txt", "Space Esc A Space Esc");
    Write("s.txt", "Space shot:s.txt");
    ASSERT_EQ(Kvtool("play --start '2026-01-02 10:00:00' --keys k.txt L.kve P.txt").code, 1);
    ASSERT_EQ(Kvtool("pcd extract KVERTI.PCD Sprites sprites.png").code, 0);
    Write("m.txt", "Sprites sprites.png 0 0\n");
    fs::create_hard_link("L.kve", "hard.kve");
    fs::create_directory("web");
    Write("web/kverti.js", "// the browser build's runtime");
    Write("ro.out", "kept");
    fs::permissions("ro.out", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  kvtest::ScratchFolder folder_;
};

}  // namespace

TEST_F(OutputFolder, NoCommandWritesOverItsInputAReadOnlyFileOrADevice) {
  const std::string kSame = "is the same file as the input";
  const std::string kReadOnly = "is read-only";
  const std::string kDevice = "is a name kept for a device";
  const std::string kNoProtocol = "Невозможно создать файл протокола";
  const struct {
    std::string arguments;
    std::string said;
  } cases[] = {
      {"report L.kve P.txt -o P.txt", kSame},
      {"report L.kve P.txt -o ./L.kve", kSame},
      {"report L.kve P.txt -o hard.kve", kSame},
      {"report L.kve P.txt -o kverti.pcd", kSame},  // a case variant
      {"report L.kve P.txt -o P.keys", kSame},      // the recording beside the protocol
      {"report L.kve P.txt -o web/kverti.js --web web", kSame},
      {"lesson compile X.toml X.toml", kSame},
      {"lesson compile X.toml ./x.TOML", kSame},
      {"lesson decompile L.kve L.kve", kSame},
      {"lesson decompile l.KVE L.kve", kSame},
      {"lesson decompile L.kve ./hard.kve", kSame},
      {"lesson decompile L.kve l.KVE", kSame},  // not there yet, but the lookup finds L.kve under it
      {"preview L.kve --task 1 L.kve", kSame},
      {"preview X.toml --task 1 X.toml", kSame},
      {"preview L.kve --task 1 KVERTI.PCD", kSame},
      {"pcd extract KVERTI.PCD Sprites KVERTI.PCD", kSame},
      {"pcd build m.txt m.txt", kSame},
      {"pcd build sprites.png m.txt", kSame},
      {"play --keys-text 'Space shot:L.kve' L.kve", kSame},
      {"play --keys-text 'shot:./P.txt' L.kve P.txt", kSame},
      {"play --keys s.txt L.kve", kSame},
      {"play --keys k.txt L.kve k.txt", "is the key script"},
      {"play L.kve L.kve", kNoProtocol},
      {"play L.kve hard.kve", kNoProtocol},
      {"play L.kve kverti.pcd", kNoProtocol},
      {"lesson compile X.toml ro.out", kReadOnly},
      {"lesson decompile L.kve ro.out", kReadOnly},
      {"report L.kve P.txt -o ro.out", kReadOnly},
      {"fonts ro.out", kReadOnly},
      {"play --keys-text 'shot:ro.out' L.kve", kReadOnly},
      {"play L.kve ro.out", "Runtime error 5: ro.out"},
      {"lesson compile X.toml aux.kve", kDevice},
      {"report L.kve P.txt -o NUL.html", kDevice},
      {"report L.kve P.txt -o r.html --png aux", kDevice},
      {"fonts Con.png", kDevice},
      {"preview L.kve --task 1 com1.png", kDevice},
      {"pcd extract KVERTI.PCD Sprites 'lpt9 .png'", kDevice},
      {"play --keys-text 'shot:prn.png' L.kve", kDevice},
      {"play L.kve aux.txt", kNoProtocol},
      {"play L.kve nul.txt", kNoProtocol},
      {"play L.kve CON", kNoProtocol},
      {"play L.kve folder/com9.log", kNoProtocol},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::map<std::string, std::string> before = Snapshot();
    const CommandRun run = Kvtool(c.arguments);
    EXPECT_NE(run.code, 0) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    // Every file as it was, and nothing written beside them.
    EXPECT_TRUE(Snapshot() == before);
  }
  // The same commands write where the output is a file of its own.
  for (const std::string arguments : {"report L.kve P.txt -o new.html", "lesson compile X.toml new.kve",
                                      "lesson decompile L.kve new.toml", "preview L.kve --task 1 new.png",
                                      "pcd build new.pcd m.txt"}) {
    const CommandRun run = Kvtool(arguments);
    EXPECT_EQ(run.code, 0) << arguments << "\n" << run.output;
  }
}

TEST_F(OutputFolder, AnOutputNameTooLongForTheSystemIsSaidSoAndALongPathWorks) {
  const CommandRun run = Kvtool("lesson compile X.toml " + std::string(300, 'a') + ".kve");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find("the name is too long for the system"), std::string::npos) << run.output;
  // A path of more than 300 characters in folders of ordinary names.
  fs::path deep;
  for (int i = 0; i < 6; ++i) deep /= std::string(50, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const std::string out = (deep / "lesson.kve").string();
  ASSERT_GT(out.size(), 300u);
  const CommandRun deep_run = Kvtool("lesson compile X.toml " + out);
  EXPECT_EQ(deep_run.code, 0) << deep_run.output;
  EXPECT_TRUE(fs::exists(out));
}

// Two runs started at once on one protocol: one takes it, the other refuses
// before it writes a line, and the protocol holds the first's session whole.
TEST_F(OutputFolder, TwoRunsOnOneProtocolOneRunsTheOtherRefuses) {
  // The help page and back, for as long as the test lets the run go on.
  std::string keys = "Space Esc";
  for (int i = 0; i < 50000; ++i) keys += " F1 Esc";
  Write("long.txt", keys);
  std::vector<pid_t> runs;
  for (const char* out : {"run1.txt", "run2.txt"}) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string command = "exec '" + kKvtool + "' play --keys long.txt L.kve shared.txt >" + out + " 2>&1";
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    runs.push_back(pid);
  }
  // The first to end is the one that refused.
  int status = 0;
  const pid_t ended = waitpid(-1, &status, 0);
  ASSERT_TRUE(ended == runs[0] || ended == runs[1]);
  const pid_t other = ended == runs[0] ? runs[1] : runs[0];
  const std::string refused = kvtest::ReadText(ended == runs[0] ? "run1.txt" : "run2.txt");
  EXPECT_EQ(refused, "Невозможно создать файл протокола\n");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  // The other is still at work; ended from outside, it closes its session.
  int other_status = 0;
  EXPECT_EQ(waitpid(other, &other_status, WNOHANG), 0) << "the other run ended before the refusal";
  kill(other, SIGTERM);
  ASSERT_EQ(waitpid(other, &other_status, 0), other);
  EXPECT_EQ(kvtest::ReadText(ended == runs[0] ? "run2.txt" : "run1.txt"), "Ok.\n");

  const std::string protocol = kvtest::ReadText("shared.txt");
  std::size_t sessions = 0;
  for (std::size_t at = protocol.find("Сеанс работы начался"_cp.str()); at != std::string::npos;
       at = protocol.find("Сеанс работы начался"_cp.str(), at + 1))
    ++sessions;
  EXPECT_EQ(sessions, 1u);
  EXPECT_EQ(protocol.find("Сеанс работы начался"_cp.str()), 0u);
  const std::string closing = "Закончили работу"_cp.str() + "\r\n" + std::string(33, '-') + "\r\n";
  ASSERT_GE(protocol.size(), closing.size());
  EXPECT_EQ(protocol.substr(protocol.size() - closing.size()), closing);

  // With the protocol free again, the next run takes it.
  EXPECT_EQ(Kvtool("play --keys k.txt L.kve shared.txt").output, "Ok.\n");
}

// From a lesson folder without KVERTI.PCD, kvtool and MAIN take the one
// beside themselves; a lesson that is not there is named.
TEST(ResourceFile, FoundBesideKvtoolWhenTheCurrentFolderHasNone) {
  kvtest::ScratchFolder folder;
  Write("X.toml", "[[task]]\nconditions = \"Маршрут\"\nroute = [[2, 0]]\n");
  const CommandRun preview = Kvtool("preview X.toml --task 1 shot.png");
  EXPECT_EQ(preview.code, 0) << preview.output;
  EXPECT_TRUE(fs::exists("shot.png"));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"X.toml", "shot.png"}));

  const CommandRun missing = Kvtool("preview nothing --task 1 shot2.png");
  EXPECT_NE(missing.code, 0);
  EXPECT_NE(missing.output.find("the lesson nothing is not found: there is no file nothing.KVE"), std::string::npos)
      << missing.output;
  // With a folder named, only that folder's.
  fs::create_directories("empty");
  const CommandRun named = Kvtool("preview X.toml --task 1 shot3.png --pcd empty");
  EXPECT_NE(named.code, 0);
  EXPECT_NE(named.output.find("Не найден файл KVERTI.PCD"), std::string::npos) << named.output;

  // MAIN without arguments opens the resource file and then prints its usage.
  const fs::path main = fs::path(KV_BINARY_DIR) / "bin/MAIN";
  if (fs::exists(main)) {
    const CommandRun usage = kvtest::RunCommand("SDL_VIDEODRIVER=dummy '" + main.string() + "' 2>&1");
    EXPECT_EQ(usage.code, 0) << usage.output;
    EXPECT_NE(usage.output.find("Использование: MAIN"), std::string::npos) << usage.output;
  }
}
