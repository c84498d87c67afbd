// kvtool scorm: the package a learning platform takes, and the faults of its
// command line. The browser build here is a folder of stand-ins under the
// names the command needs (the browser tests run the real one in a
// platform): the package must hold every file of it, the lesson and the
// package's own files, and its manifest must be well formed XML that lists
// every file of the zip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fixtures.h"

namespace fs = std::filesystem;

namespace {

using kvtest::CommandRun;

CommandRun Kvtool(const std::string& arguments) {
  return kvtest::RunCommand("'" + std::string(KV_BINARY_DIR) + "/bin/kvtool' " + arguments + " 2>&1");
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Three tasks; a title with the characters XML and a script must escape.
const char kLesson[] =
    "title = \"Векторы & <оси>\"\n"
    "[[task]]\nconditions = \"Один\"\nroute = [[1, 0]]\n"
    "[[task]]\nconditions = \"Два\"\nroute = [[0, 1]]\n"
    "[[task]]\nconditions = \"Три\"\nroute = [[1, 1]]\n";

// A browser build of stand-ins, one of them under a name with a blank and
// Cyrillic letters, which the manifest must give as a URI.
void WriteWebFolder() {
  fs::create_directory("web");
  for (const char* name :
       {"kverti.js", "kverti.wasm", "scorm.html", "kverti-scorm.js", "index.html", "урок и шрифт.css"})
    Write(fs::path("web") / name, std::string("stand-in for ") + name + "\n");
}

}  // namespace

TEST(ScormCommand, ThePackageHoldsTheBuildTheLessonAndAManifestOfEveryFile) {
  kvtest::ScratchFolder folder;
  WriteWebFolder();
  Write("vectors.toml", kLesson);
  const CommandRun made = Kvtool("scorm vectors.toml -o vectors.zip --pass 2 --web web");
  ASSERT_EQ(made.code, 0) << made.output;
  EXPECT_EQ(made.output, "");

  // The zip as unzip reads it: the manifest first, then every file in order.
  const CommandRun test = kvtest::RunCommand("unzip -tq vectors.zip 2>&1");
  EXPECT_EQ(test.code, 0) << test.output;
  const std::vector<std::string> listing = Lines(kvtest::RunCommand("unzip -Z1 vectors.zip").output);
  const std::vector<std::string> expected = {"imsmanifest.xml", "index.html", "kverti-scorm-package.js",
                                             "kverti-scorm.js", "kverti.js",  "kverti.wasm",
                                             "lessons.txt",     "scorm.html", "vectors.kve",
                                             "урок и шрифт.css"};
  EXPECT_EQ(listing, expected);

  // The manifest is well formed, and its one resource lists every file but
  // itself, as URIs.
  ASSERT_EQ(kvtest::RunCommand("unzip -o -q vectors.zip -d unpacked").code, 0);
  const CommandRun lint = kvtest::RunCommand("xmllint --noout unpacked/imsmanifest.xml 2>&1");
  EXPECT_EQ(lint.code, 0) << lint.output;
  const CommandRun hrefs = kvtest::RunCommand(
      "xmllint --xpath \"//*[local-name()='file']/@href\" unpacked/imsmanifest.xml | tr ' ' '\\n' | grep href");
  std::set<std::string> listed;
  for (const std::string& line : Lines(hrefs.output))
    listed.insert(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
  EXPECT_EQ(listed, (std::set<std::string>{"index.html", "kverti-scorm-package.js", "kverti-scorm.js", "kverti.js",
                                           "kverti.wasm", "lessons.txt", "scorm.html", "vectors.kve",
                                           "%D1%83%D1%80%D0%BE%D0%BA%20%D0%B8%20%D1%88%D1%80%D0%B8%D1%84%D1%82.css"}));
  const std::string manifest = kvtest::ReadText("unpacked/imsmanifest.xml");
  for (const char* part : {"<schemaversion>1.2</schemaversion>", "adlcp:scormtype=\"sco\" href=\"scorm.html\"",
                           "<title>Векторы &amp; &lt;оси&gt;</title>", "<adlcp:masteryscore>67</adlcp:masteryscore>"})
    EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;

  // The lesson as kvtool lesson compile makes it; the build's files as they
  // are; the package's lesson for the launch page, the title escaped.
  ASSERT_EQ(Kvtool("lesson compile vectors.toml compiled.kve").code, 0);
  EXPECT_EQ(kvtest::ReadText("unpacked/vectors.kve"), kvtest::ReadText("compiled.kve"));
  EXPECT_EQ(kvtest::ReadText("unpacked/kverti.wasm"), kvtest::ReadText("web/kverti.wasm"));
  EXPECT_EQ(kvtest::ReadText("unpacked/lessons.txt"), "vectors.kve\n");
  const std::string script = kvtest::ReadText("unpacked/kverti-scorm-package.js");
  EXPECT_NE(
      script.find("{\"lesson\": \"vectors.kve\", \"title\": \"Векторы & \\u003cоси>\", \"tasks\": 3, \"pass\": 2, "),
      std::string::npos)
      << script;

  // --title replaces the lesson's; without --pass there is no mastery score.
  ASSERT_EQ(Kvtool("scorm vectors.toml -o titled.zip --title 'Урок 5' --web web").code, 0);
  const std::string titled = kvtest::RunCommand("unzip -p titled.zip imsmanifest.xml").output;
  EXPECT_NE(titled.find("<title>Урок 5</title>"), std::string::npos);
  EXPECT_EQ(titled.find("masteryscore"), std::string::npos);
  EXPECT_NE(kvtest::RunCommand("unzip -p titled.zip kverti-scorm-package.js").output.find("\"pass\": null"),
            std::string::npos);
}

TEST(ScormCommand, BadInputIsRefusedWithAMessageAndNoPackage) {
  kvtest::ScratchFolder folder;
  WriteWebFolder();
  Write("vectors.toml", kLesson);
  Write("broken.toml", "[[task]]\nfuel = 300\n");
  fs::create_directory("empty");
  const struct {
    const char* arguments;
    int code;
    const char* message;
  } cases[] = {
      {"scorm nowhere -o out.zip --web web", 1,
       "kvtool scorm: the lesson nowhere is not found: there is no file nowhere.KVE\n"},
      {"scorm vectors.toml -o out.zip --pass 0 --web web", 1,
       "kvtool scorm: --pass needs a number of tasks from 1 to 3, the lesson's tasks\n"},
      {"scorm vectors.toml -o out.zip --pass 4 --web web", 1,
       "kvtool scorm: --pass needs a number of tasks from 1 to 3, the lesson's tasks\n"},
      {"scorm vectors.toml -o out.zip --pass two --web web", 1,
       "kvtool scorm: --pass needs a number of tasks from 1 to 3, the lesson's tasks\n"},
      {"scorm vectors.toml -o out.zip --title '' --web web", 1,
       "kvtool scorm: --title needs a title of 1 to 200 bytes\n"},
      {"scorm vectors.toml -o out.zip --web empty", 1,
       "kvtool scorm: the program built for the browser is not in empty (no kverti.js): make web builds it, --web "
       "names its folder\n"},
      {"scorm vectors.toml --web web", 2,
       "kvtool scorm: usage: kvtool scorm LESSON -o PACKAGE.zip [--title T] [--pass N] (see kvtool scorm --help)\n"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Kvtool(c.arguments);
    EXPECT_EQ(run.code, c.code) << c.arguments;
    EXPECT_EQ(run.output, c.message) << c.arguments;
    EXPECT_FALSE(fs::exists("out.zip")) << c.arguments;
  }
  // A lesson text with faults: the compiler names them.
  const CommandRun broken = Kvtool("scorm broken.toml -o out.zip --web web");
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.output.find("broken.toml:2"), std::string::npos) << broken.output;
  EXPECT_FALSE(fs::exists("out.zip"));

  // The package replaces none of its inputs: the lesson, a file of the build.
  ASSERT_EQ(Kvtool("lesson compile vectors.toml vectors.kve").code, 0);
  const std::string lesson = kvtest::ReadText("vectors.kve");
  for (const char* output : {"vectors.kve", "./VECTORS.KVE", "web/kverti.wasm"}) {
    const CommandRun run = Kvtool(std::string("scorm vectors.kve -o ") + output + " --web web");
    EXPECT_EQ(run.code, 1) << output;
    EXPECT_NE(run.output.find("kvtool scorm: "), std::string::npos) << run.output;
  }
  EXPECT_EQ(kvtest::ReadText("vectors.kve"), lesson);
  EXPECT_EQ(kvtest::ReadText("web/kverti.wasm"), "stand-in for kverti.wasm\n");
}
