// The structure of the source: every file of src/ includes headers of its
// own layer and of the layers below it only (the table beside this test),
// and only the platform layer and the hosts (window, web) talk to the
// operating system. A file that breaks either rule fails the test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fixtures.h"

namespace {

namespace fs = std::filesystem;

using Table = std::map<std::string, std::set<std::string>>;

// Reads "layer: allowed allowed ..." lines; # starts a comment.
Table ReadTable(const fs::path& path) {
  Table table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream layer(line.substr(0, colon));
    std::string name;
    layer >> name;
    std::set<std::string>& allowed = table[name];
    std::istringstream rest(line.substr(colon + 1));
    for (std::string word; rest >> word;) allowed.insert(word);
  }
  return table;
}

std::string Relative(const fs::path& file, const fs::path& root) { return fs::relative(file, root).generic_string(); }

std::vector<fs::path> SourceFiles(const fs::path& src) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The layer of a file or header path: its folder under src/, or a subfolder
// that the table places as a layer of its own ("simulation/model").
std::string LayerOf(const std::string& rel, const Table& table) {
  const std::size_t slash = rel.find('/');
  if (slash == std::string::npos) return {};
  const std::size_t second = rel.find('/', slash + 1);
  if (second != std::string::npos && table.count(rel.substr(0, second)) != 0) return rel.substr(0, second);
  return rel.substr(0, slash);
}

// Every include of a project header ("folder/name.h") that the table does
// not allow, as "file: folder/name.h"; a folder missing from the table is
// reported once.
std::vector<std::string> LayerViolations(const fs::path& src, const Table& table) {
  std::vector<std::string> out;
  const std::regex include_line(R"re(^\s*#\s*include\s*"([A-Za-z_0-9]+/[^"]+)")re");
  std::set<std::string> unknown;
  for (const fs::path& file : SourceFiles(src)) {
    const std::string rel = Relative(file, src);
    const std::string layer = LayerOf(rel, table);
    if (layer.empty()) continue;  // the programs' entries stand above every layer
    const auto row = table.find(layer);
    if (row == table.end()) {
      if (unknown.insert(layer).second) out.push_back(layer + "/: a folder that the table of layers does not place");
      continue;
    }
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string target = LayerOf(m[1], table);
      if (target != layer && row->second.count(target) == 0) out.push_back(rel + ": " + line);
    }
  }
  return out;
}

// Every use of the operating system outside the platform layer and the
// window host: its headers, and the C library's file calls.
std::vector<std::string> SystemCallsOutsidePlatform(const fs::path& src) {
  std::vector<std::string> out;
  const std::regex system_use(
      R"(#\s*include\s*<(unistd\.h|windows\.h|io\.h|fcntl\.h|emscripten\.h|sys/[a-z_]+\.h|SDL[^>]*)>|\b(fopen|fsync|_commit|fwrite|fread|fclose|open|fdopen)\s*\()");
  for (const fs::path& file : SourceFiles(src)) {
    const std::string rel = Relative(file, src);
    if (rel.rfind("platform/", 0) == 0 || rel.rfind("window/", 0) == 0 || rel.rfind("web/", 0) == 0) continue;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string code = line.substr(0, line.find("//"));
      if (std::regex_search(code, system_use)) out.push_back(rel + ":" + std::to_string(number) + ": " + line);
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

const fs::path kSource = fs::path(KV_SOURCE_DIR) / "src";
const fs::path kTable = fs::path(KV_SOURCE_DIR) / "tests/layers/allowed_includes.txt";

TEST(Layers, NoFileIncludesAHeaderOfALayerAboveItsOwn) {
  const Table table = ReadTable(kTable);
  ASSERT_GT(table.size(), 10u);
  const std::vector<std::string> violations = LayerViolations(kSource, table);
  EXPECT_TRUE(violations.empty()) << Joined(violations);
}

TEST(Layers, OnlyThePlatformTalksToTheOperatingSystem) {
  const std::vector<std::string> uses = SystemCallsOutsidePlatform(kSource);
  EXPECT_TRUE(uses.empty()) << Joined(uses);
}

// The checks themselves find what they look for, on a small tree.
TEST(Layers, TheChecksCatchAnUpwardIncludeAnUnplacedFolderAndASystemCall) {
  kvtest::ScratchFolder folder;
  const fs::path src = folder.path() / "src";
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((src / rel).parent_path());
    std::ofstream(src / rel) << text;
  };
  write("base/text.h", "#pragma once\n#include <string>\n");
  write("raster/draw.cpp", "#include \"raster/draw.h\"\n#include \"base/text.h\"\n");
  write("lesson/task.cpp", "#include \"lesson/task.h\"\n  #include \"shell/exit.h\"\nFILE* f = fopen(\"x\", \"r\");\n");
  // A layer of its own inside a folder: the pure rules below the views that
  // the rest of their folder may use.
  write("game/rules/move.cpp", "#include \"game/rules/move.h\"\n#include \"lesson/task.h\"\n#include \"raster/draw.h\"\n");
  write("game/loop.cpp", "#include \"game/rules/move.h\"\n#include \"raster/draw.h\"\n");
  write("extra/thing.cpp", "#include \"base/text.h\"\n");
  write("platform/files.cpp", "#include <unistd.h>\nint x = fsync(1);\n");
  write("main.cpp", "#include \"shell/startup.h\"\n");
  const Table table = {{"base", {}},
                       {"platform", {"base"}},
                       {"raster", {"base", "platform"}},
                       {"lesson", {"base", "platform", "raster"}},
                       {"game/rules", {"base", "lesson"}},
                       {"game", {"base", "platform", "raster", "lesson", "game/rules"}}};
  EXPECT_EQ(LayerViolations(src, table),
            (std::vector<std::string>{"extra/: a folder that the table of layers does not place",
                                      "game/rules/move.cpp: #include \"raster/draw.h\"",
                                      "lesson/task.cpp:   #include \"shell/exit.h\""}));
  EXPECT_EQ(SystemCallsOutsidePlatform(src),
            (std::vector<std::string>{"lesson/task.cpp:3: FILE* f = fopen(\"x\", \"r\");"}));
}

}  // namespace
