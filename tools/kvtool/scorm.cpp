// kvtool scorm: a lesson as a package for a school's learning platform. The
// zip holds the program built for the browser, the lesson, the launch page
// (the program's page with the module that reports to the platform,
// kverti-scorm.js) and the manifest that tells the platform what to start:
// one organization, one item, one resource that lists every file.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/digest.h"
#include "command.h"
#include "lesson/task.h"
#include "lesson_source.h"
#include "lesson_text/lesson_text.h"
#include "options.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/host.h"
#include "zip_writer.h"

namespace kvtool {
namespace {

constexpr const char* kName = "scorm";
// The launch page and its module, which the browser build makes beside the
// program's page; the package's own files, which this command writes.
constexpr const char* kLaunchPage = "scorm.html";
constexpr const char* kLaunchModule = "kverti-scorm.js";
constexpr const char* kPackageScript = "kverti-scorm-package.js";
constexpr const char* kManifest = "imsmanifest.xml";
constexpr const char* kLessonList = "lessons.txt";
// Larger than the browser build's largest file (its WebAssembly, about 2 MB).
constexpr std::size_t kLargestWebFile = 64u << 20;
// The limit counts bytes, not letters: a Cyrillic letter takes two bytes in UTF-8, so a title
// wholly in Cyrillic may have 100 letters. Package holds only the text given with --title to it,
// not a title taken from the lesson or its file name.
constexpr std::size_t kLongestTitle = 200;

void PrintHelp() {
  std::cout << Tr(
      "Usage: kvtool scorm LESSON -o PACKAGE.zip [--title T] [--pass N] [--web DIR]\n\n"
      "Writes the lesson as a SCORM 1.2 package for a school's learning platform: a\n"
      "zip with the manifest imsmanifest.xml, the program built for the browser, the\n"
      "lesson and a launch page that runs the lesson as the program's page does. In\n"
      "the platform the page takes the pupil's name for the protocol and reports the\n"
      "work as it goes: the status (incomplete, then passed or failed against --pass,\n"
      "or completed without it), the score (tasks solved of the lesson's tasks, 0 to\n"
      "100), the time, one interaction per attempt at a task, and what it needs to\n"
      "go on where the pupil left off. The protocol and the recording of keys stay in\n"
      "the pupil's browser, to download as on the program's page. Opened without a\n"
      "platform, the page runs the lesson as the program's page does and sends\n"
      "nothing.\n\n"
      "A LESSON ending in .toml is a lesson text, compiled first.\n\n"
      "  -o FILE     the package to write\n"
      "  --title T   the title the platform shows; default the lesson's own title,\n"
      "              or its file name when it has none\n"
      "  --pass N    the number of tasks to solve to pass, 1 .. the lesson's tasks;\n"
      "              without it the work is completed, not passed or failed\n"
      "  --web DIR   the program built for the browser; default web/ beside kvtool's\n"
      "              folder or in it\n");
}

// Text for an XML attribute or element.
std::string XmlEscaped(std::string_view text) {
  // Going byte by byte keeps UTF-8 whole, since the bytes of a longer character are all 0x80 or
  // above and match none of the five cases. Both kinds of quote are replaced, so the result fits
  // an attribute as well as an element.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// A JSON string (UTF-8 passes as it is; the characters that end a line in
// a script and "<" escaped, so that nothing in a title can end the script).
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a UTF-8 byte such as 0xd0 would be negative, pass for a control
    // character below and give a negative index into kHex.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<') {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      // U+2028 is e2 80 a8 in UTF-8 and U+2029 is e2 80 a9, so the third byte picks the escape.
      // The index then moves over two bytes here and the third in the loop's own step; any other
      // character that begins with e2 is copied unchanged.
      out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A name inside the package as a relative URI: every byte but the
// unreserved ones and "/" percent-encoded.
std::string UriOf(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // The test for 0x80 comes first because isalnum follows the C locale and might take a byte of
    // a UTF-8 character for a letter. Such bytes are always encoded: a Cyrillic "а" (d0 b0)
    // becomes %D0%B0, and a space becomes %20.
    if (c < 0x80 && std::isalnum(c)) {
      out += ch;
    } else if (c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The lesson's file in the package: the lesson's own name with .kve, unless
// that name holds a character that the page refuses in a lesson's path or a
// platform's server might stumble on; then "lesson.kve".
std::string PackagedLessonName(const std::string& lesson) {
  // Only the last part of the path without its extension counts, so "school/first.toml" is packed
  // as "first.kve", compiled text or not.
  std::string stem = platform::files::NameOf(platform::files::PathOf(lesson).stem());
  const bool plain =
      !stem.empty() && stem[0] != '.' && stem.size() <= 64 && std::none_of(stem.begin(), stem.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 ||
               std::string_view("\\/:*?\"<>|#%&").find(c) != std::string_view::npos;
      });
  return (plain ? stem : std::string("lesson")) + ".kve";
}

std::string Manifest(const std::string& title, const std::string& identifier, std::optional<int> mastery,
                     const std::vector<zip::Entry>& files) {
  // The identifiers tie the parts together and must change in step: the organizations' default
  // names the organization, and the item's identifierref names the resource. The title goes in
  // twice, for the organization and for the item.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest identifier=\"" +
      XmlEscaped(identifier) +
      "\" version=\"1.0\"\n"
      "          xmlns=\"http://www.imsproject.org/xsd/imscp_rootv1p1p2\"\n"
      "          xmlns:adlcp=\"http://www.adlnet.org/xsd/adlcp_rootv1p2\"\n"
      "          xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
      "          xsi:schemaLocation=\"http://www.imsproject.org/xsd/imscp_rootv1p1p2 imscp_rootv1p1p2.xsd "
      "http://www.imsglobal.org/xsd/imsmd_rootv1p2p1 imsmd_rootv1p2p1.xsd "
      "http://www.adlnet.org/xsd/adlcp_rootv1p2 adlcp_rootv1p2.xsd\">\n"
      "  <metadata>\n"
      "    <schema>ADL SCORM</schema>\n"
      "    <schemaversion>1.2</schemaversion>\n"
      "  </metadata>\n"
      "  <organizations default=\"kverti-organization\">\n"
      "    <organization identifier=\"kverti-organization\">\n"
      "      <title>" +
      XmlEscaped(title) +
      "</title>\n"
      "      <item identifier=\"kverti-item\" identifierref=\"kverti-lesson\" isvisible=\"true\">\n"
      "        <title>" +
      XmlEscaped(title) + "</title>\n";
  // Without a pass mark the element is left out altogether. The value is a score of 0 to 100 and
  // not a number of tasks; Package converts it with Score.
  if (mastery) xml += "        <adlcp:masteryscore>" + std::to_string(*mastery) + "</adlcp:masteryscore>\n";
  xml +=
      "      </item>\n"
      "    </organization>\n"
      "  </organizations>\n"
      "  <resources>\n"
      "    <resource identifier=\"kverti-lesson\" type=\"webcontent\" adlcp:scormtype=\"sco\" href=\"" +
      std::string(kLaunchPage) + "\">\n";
  for (const zip::Entry& file : files) xml += "      <file href=\"" + XmlEscaped(UriOf(file.name)) + "\"/>\n";
  xml +=
      "    </resource>\n"
      "  </resources>\n"
      "</manifest>\n";
  return xml;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The score the page reports for `solved` tasks of `tasks`: the same
// rounding, so that the mastery score of the manifest agrees with the
// status the page reports.
int Score(int solved, int tasks) { return (200 * solved + tasks) / (2 * tasks); }

// RunScormCommand fills the three plain strings before Package sees them. The title and the pass
// mark stay optional because an option left out and one given an empty value are treated
// differently: no --title falls back to the lesson's own title, while an empty one is refused.
struct ScormOptions {
  std::string lesson, out, web_folder;
  std::optional<std::string> title, pass;
};

// Checks the lesson and the options, gathers the files in memory, builds the archive there and
// writes it in the last step. Every failure before that returns without having touched the output,
// so new checks belong above the write.
int Package(const ScormOptions& o) {
  const std::optional<std::vector<uint8_t>> lesson_bytes = LessonBytes(o.lesson, kName);
  if (!lesson_bytes) {
    // A lesson text that fails has had its faults named by the compiler, so only a lesson file
    // needs a message here, which tells a missing file from one that is there but cannot be read.
    if (!lesson_text::IsLessonText(o.lesson)) {
      const std::string file = lesson::LessonFileName(o.lesson);
      return Fail(kName, platform::files::FileExists(file)
                             ? Tr("{0}: cannot be read", {file})
                             : Tr("the lesson {0} is not found: there is no file {1}", {o.lesson, file}));
    }
    return 1;  // the compiler named the faults
  }
  // Parsing serves to check the lesson and count its tasks; the package gets the original bytes,
  // not anything rebuilt from the parsed form.
  const lesson::Lesson parsed = lesson::ParseLesson(lesson_bytes->data(), lesson_bytes->size());
  const lesson::LessonError error = parsed.error;
  const int tasks = parsed.TaskCount();
  if (error != lesson::LessonError::kNone || tasks == 0) {
    // A lesson that parses but has no tasks carries no error of its own, so it is reported as a
    // bad lesson. Refusing it here also keeps Score from dividing by zero.
    return Fail(kName,
                Tr("{0}: no lesson file: {1}",
                   {o.lesson, base::ToUtf8(lesson::LessonErrorMessage(
                                  error == lesson::LessonError::kNone ? lesson::LessonError::kBadLesson : error))}));
  }
  std::optional<int> pass;
  if (o.pass) {
    int n = 0;
    const std::string& text = *o.pass;
    // stoi alone would accept a sign, leading spaces or trailing letters and would throw on a
    // number too large for int. With one to three digits and nothing else it cannot fail; "007" is
    // read as 7.
    const bool digits = !text.empty() && text.size() <= 3 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) n = std::stoi(text);
    if (!digits || n < 1 || n > tasks)
      return Fail(kName,
                  Tr("--pass needs a number of tasks from 1 to {0}, the lesson's tasks", {std::to_string(tasks)}));
    pass = n;
  }
  std::string title = o.title ? *o.title : base::ToUtf8(lesson::LessonTitle(*lesson_bytes));
  // The file name stands in when the title is empty. An empty --title passes through here too,
  // which is why the next check looks at the option itself and not at the title.
  if (title.empty()) title = platform::files::NameOf(platform::files::PathOf(o.lesson).stem());
  if (o.title && (o.title->empty() || o.title->size() > kLongestTitle))
    return Fail(kName, Tr("--title needs a title of 1 to {0} bytes", {std::to_string(kLongestTitle)}));

  // The browser build: every file of its folder, the launch page among them.
  const std::filesystem::path web = platform::files::PathOf(o.web_folder);
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code the iterator for a missing or unreadable folder is simply empty, and the
  // check for the needed files below then reports it. Subfolders are not entered.
  for (const auto& item : std::filesystem::directory_iterator(web, ec)) {
    std::error_code type_ec;
    if (item.is_regular_file(type_ec)) names.push_back(platform::files::NameOf(item.path().filename()));
  }
  std::sort(names.begin(), names.end());
  for (const char* needed : {"kverti.js", "kverti.wasm", kLaunchPage, kLaunchModule}) {
    if (std::find(names.begin(), names.end(), needed) == names.end())
      return Fail(kName, Tr("the program built for the browser is not in {0} (no {1}): make web builds it, --web names "
                            "its folder",
                            {o.web_folder, needed}));
  }
  const std::string lesson_name = PackagedLessonName(o.lesson);
  // Files of the browser build with these names are passed over, since the command adds its own
  // under them; otherwise the archive would hold two entries of one name.
  const std::set<std::string> ours = {kManifest, kPackageScript, kLessonList, lesson_name};
  std::vector<std::string> inputs = {lesson::LessonFileName(o.lesson)};
  std::vector<zip::Entry> files;
  for (const std::string& name : names) {
    if (ours.contains(name)) continue;
    const std::string path = platform::files::NameOf(web / platform::files::PathOf(name));
    inputs.push_back(path);
    zip::Entry entry{name, {}};
    if (platform::files::ReadWholeFile(path, kLargestWebFile, entry.bytes) != platform::files::ReadResult::kRead)
      return Fail(kName, Tr("{0}: cannot be read", {path}));
    files.push_back(std::move(entry));
  }
  const std::string refusal = platform::files::OutputRefusal(o.out, inputs);
  if (!refusal.empty()) return Fail(kName, refusal);

  // The digest is taken from the lesson's bytes alone and goes into both the package's script and
  // the manifest's identifier, so a new title or pass mark leaves the identifier as it was.
  const std::string digest = base::DigestText(base::Fnv1a64(*lesson_bytes));
  files.push_back({lesson_name, *lesson_bytes});
  // The page's own list of a class's lessons names the one lesson, which
  // the page then offers first.
  files.push_back({kLessonList, Bytes(lesson_name + "\n")});
  // This "pass" is a number of tasks, or null without --pass, unlike the manifest's, which is a
  // score.
  files.push_back({kPackageScript,
                   Bytes("// The package's lesson, for the launch page (kverti-scorm.js); written by kvtool scorm.\n"
                         "window.kvertiScormPackage = {\"lesson\": " +
                         JsonString(lesson_name) + ", \"title\": " + JsonString(title) + ", \"tasks\": " +
                         std::to_string(tasks) + ", \"pass\": " + (pass ? std::to_string(*pass) : std::string("null")) +
                         ", \"digest\": " + JsonString(digest) + "};\n")});
  std::sort(files.begin(), files.end(), [](const zip::Entry& a, const zip::Entry& b) { return a.name < b.name; });
  std::vector<zip::Entry> entries;
  // The manifest is made last, because it lists all the other files, but stands first in the
  // archive. It must be built before the loop below moves the entries out of the list. Score
  // rounds to the nearest whole number, halves up: 2 of 3 tasks give 403 / 6 = 67, and 1 of 8
  // gives 208 / 16 = 13.
  entries.push_back({kManifest, Bytes(Manifest(title, "kverti-" + digest,
                                               pass ? std::optional<int>(Score(*pass, tasks)) : std::nullopt, files))});
  for (zip::Entry& file : files) entries.push_back(std::move(file));

  const platform::DateTime now = platform::SystemNow();
  std::string zip_error;
  const std::vector<uint8_t> archive =
      zip::Archive(entries, {now.year, now.month, now.day, now.hour, now.minute, now.second}, &zip_error);
  // Even an archive without entries would hold an end record, so an empty result can only mean
  // failure.
  if (archive.empty()) return Fail(kName, zip_error);
  const std::string written = platform::files::WriteFileSafely(o.out, archive);
  if (!written.empty()) return Fail(kName, written);
  return 0;
}

int RunScormCommand(const std::vector<std::string>& args) {
  ScormOptions o;
  std::optional<std::string> out, web;
  Options options;
  options.Value("-o", &out, N_("a file name"))
      .Value("--title", &o.title, N_("a title"))
      .Value("--pass", &o.pass, N_("a number of tasks"))
      .Value("--web", &web, N_("a folder"));
  // A value from ReadOptions is the exit code to end with; without one the command goes on.
  if (const std::optional<int> end = ReadOptions(options, args, kName, PrintHelp, 2)) return *end;
  if (options.Plain().size() != 1 || !out)
    return UsageFault(kName, Tr("usage: kvtool scorm LESSON -o PACKAGE.zip [--title T] [--pass N]"), 2);
  o.lesson = options.Plain()[0];
  o.out = *out;
  // The default folder is looked up only when --web is not given.
  o.web_folder = web ? *web : BrowserBuildFolder();
  return Package(o);
}

}  // namespace

KVTOOL_COMMAND("scorm", N_("a lesson as a SCORM 1.2 package for a school's learning platform"), RunScormCommand);

}  // namespace kvtool
