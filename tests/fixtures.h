// Small tools that every test folder may use: a headless host with a fixed
// clock, a scratch folder that becomes the current directory, and reading and
// writing whole files, and small resource files built in the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/headless_host.h"
#include "resources/picture.h"
#include "resources/resource_file.h"

// Skips a test that cannot run here for want of a tool, saying why; in the
// CI's run (KV_NO_SKIPS set), where every tool is installed, it fails.
#define KV_SKIP_WITHOUT_TOOL(reason)                                              \
  do {                                                                            \
    if (std::getenv("KV_NO_SKIPS") != nullptr)                                    \
      FAIL() << reason << ", and nothing may be skipped here";                    \
    GTEST_SKIP() << reason;                                                       \
  } while (false)

namespace kvtest {

namespace fs = std::filesystem;

inline platform::DateTime At(std::string_view text) {
  platform::DateTime out;
  EXPECT_TRUE(platform::ParseDateTime(text, out)) << text;
  return out;
}

// A headless host, current for as long as the object lives.
class HostScope {
 public:
  explicit HostScope(std::string_view script = "", std::string_view start = "1995-03-05 09:07:02")
      : host_(platform::ParseKeyScript(script).tokens, At(start)) {
    platform::SetHost(&host_);
  }
  ~HostScope() { platform::SetHost(nullptr); }
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;
  platform::HeadlessHost& host() { return host_; }

 private:
  platform::HeadlessHost host_;
};

// An empty folder of its own that is the current directory for as long as
// the object lives.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have "/" in their names; the folder gets one leaf.
    std::string leaf = "kv-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(getpid());
    std::replace(leaf.begin(), leaf.end(), '/', '_');
    path_ = fs::temp_directory_path() / leaf;
    fs::remove_all(path_);
    fs::create_directories(path_);
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_, previous_;
};

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A resource file without entries: enough for everything that happens before
// the opening screen, which only reads the directory.
inline void WriteEmptyResources() { WriteBytes("KVERTI.PCD", std::vector<uint8_t>(80, 0)); }

// A resource file with every picture the program loads: a small title
// picture, a plain sprite sheet that covers all nine sprite cells, and small
// sea and paper field pictures.
inline void WriteStartResources() {
  const std::vector<uint8_t> palette(768, 0);
  auto pack = [&](const char* name, int width, int height) {
    const std::vector<uint8_t> colours(static_cast<std::size_t>(width) * height, 1);
    const std::vector<uint8_t> decoded = resources::MakeDecodedPicture(0, 0, width, height, palette.data(), colours.data());
    return resources::PackedEntry{name, static_cast<uint32_t>(decoded.size()), resources::EncodePicture(decoded)};
  };
  std::vector<resources::PackedEntry> entries = {pack("Preview", 16, 4), pack("Sprites", 256, 80)};
  for (const char* name : {"Sea1", "Sea2", "Sea3", "Paper1", "Paper2", "Paper3"}) entries.push_back(pack(name, 16, 4));
  WriteBytes("KVERTI.PCD", resources::WriteResourceImage(entries));
}

// What a command line run through the shell wrote on its standard output,
// and its exit code (-1 when it did not exit by itself). Callers that want
// the error stream too add "2>&1" to the line.
struct CommandRun {
  int code = -1;
  std::string output;
};

// Waits until the condition holds, looking every `step`; false when it has
// not come within `patience`. Conditions are waited for, not timed: the
// limit only keeps a broken program from hanging the test run.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds patience = std::chrono::seconds(120),
                    std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace kvtest
