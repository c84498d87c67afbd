// fuzz/run.sh, run on stand-ins for fuzz programs that end as libFuzzer's
// workers end: a fault a sanitizer reports fails the run, a worker that
// quits with "no interesting inputs" does not.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../fixtures.h"

namespace fs = std::filesystem;

namespace {

// run.sh on a folder with one stand-in program that writes the worker's log
// line and exits with the status; its exit status.
int RunWith(const kvtest::ScratchFolder& folder, const std::string& log_line, int status) {
  const fs::path bin = folder.path() / "bin";
  fs::create_directories(bin);
  const fs::path program = bin / "stand_in_fuzz";
  std::ofstream(program) << "#!/bin/sh\necho '" << log_line << "' > fuzz-0.log\nexit " << status << "\n";
  fs::permissions(program, fs::perms::owner_all);
  const std::string command =
      "sh '" + std::string(KV_SOURCE_DIR) + "/fuzz/run.sh' '" + bin.string() + "' 1 1 >/dev/null 2>&1";
  const int result = std::system(command.c_str());
  return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
}

}  // namespace

TEST(FuzzRun, AWorkerWithNoInterestingInputsIsNoFault) {
  const struct {
    const char* what;
    std::string line;
    int status, expected;
  } cases[] = {
      {"no interesting inputs",
       "ERROR: no interesting inputs were found. Is the code instrumented for coverage? Exiting.", 1, 0},
      {"a sanitizer's report", "==4242==ERROR: AddressSanitizer: heap-buffer-overflow", 1, 1},
      {"a crash libFuzzer saw", "==4242== ERROR: libFuzzer: deadly signal", 1, 1},
      {"a runner that failed otherwise", "INFO: Seed: 1", 1, 1},
      {"a clean run", "Done 1000 runs in 1 second(s)", 0, 0},
  };
  for (const auto& c : cases) {
    kvtest::ScratchFolder folder;
    EXPECT_EQ(RunWith(folder, c.line, c.status), c.expected) << c.what;
  }
}
