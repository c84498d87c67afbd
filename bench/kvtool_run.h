// kvtool run by a benchmark as a teacher runs it, in a folder of its own:
// its time, its peak resident memory and its exit status. The child's peak
// counts the memory it had before it became kvtool, that is the benchmark's
// own, which is small. What it prints goes nowhere.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace benchtask {

struct KvtoolRun {
  double seconds = 0;
  double peak_mb = 0;
  int code = -1;
};

inline KvtoolRun RunKvtool(const std::filesystem::path& folder, std::vector<std::string> args) {
  const std::string kvtool = std::string(KV_BINARY_DIR) + "/bin/kvtool";
  args.insert(args.begin(), kvtool);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  KvtoolRun run;
  const auto begin = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, kvtool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::filesystem::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

}  // namespace benchtask
