// kvtool progress: the results of a class over several lessons, each lesson
// a class folder of the class server (its pupils' protocols and recordings
// and the copy of the lesson it served). Each folder is read as kvtool report
// reads it, by the report's own code, and the pupils are joined across the
// lessons by their names: the class list's when the folder keeps one (or
// --roster names it), otherwise the protocols'.
#include "progress.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "class_server/name_folding.h"
#include "collation/collation.h"
#include "command.h"
#include "lesson_text/lesson_text.h"
#include "options.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "report_options.h"
#include "report_page.h"
#include "shell/recording.h"

namespace kvtool {
namespace {

namespace fs = std::filesystem;
using progress::kName;

// Where the class server keeps its own files in a class folder, and the
// class list among them.
constexpr const char* kStateFolder = ".kverti-class";
constexpr const char* kClassListFile = "roster.txt";

void PrintHelp() {
  std::cout << Tr(
      "Usage: kvtool progress CLASSFOLDER... [-o FILE.html] [--csv FILE.csv] [--roster FILE]\n"
      "                       [--pcd FOLDER]\n\n"
      "Joins the results of a class over several lessons. Each CLASSFOLDER is the\n"
      "folder of one lesson of kvtool serve: the pupils' protocols (NAME.txt, with\n"
      "their recordings NAME.keys) and the copy of the lesson the server kept there.\n"
      "Each folder is read as kvtool report reads it. The page has a row per pupil\n"
      "and, for each lesson in the order of their dates, the tasks solved of the\n"
      "lesson's tasks, the attempts, the time and the date, then the totals and the\n"
      "misreadings each pupil repeats where the recordings tell them. A pupil who\n"
      "has no run in a lesson is shown as absent from it.\n\n"
      "The pupils are those of the class list (a UTF-8 text, a pupil a line,\n"
      "\"Surname Name;class\") that a folder keeps or --roster names, in its order,\n"
      "with any other pupil of the protocols after them; without a class list, the\n"
      "protocols' names in the order of a Russian class list.\n\n"
      "  -o FILE       the page to write\n"
      "  --csv FILE    a row per pupil and lesson, with its date, lesson and class,\n"
      "                for a spreadsheet (UTF-8, fields separated by semicolons)\n"
      "  --roster FILE the class list\n"
      "  --pcd FOLDER  where KVERTI.PCD is; default the current directory, then\n"
      "                kvtool's own folder\n");
}

struct ProgressOptions {
  std::vector<std::string> folders;
  std::string out, csv, roster, pcd;
};

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The lesson the class server kept in the folder: the one lesson file (or,
// without one, the one lesson text) in its lesson folder, in it or in its own
// state folder. A lesson the server moved aside, because another of its name
// came after it, is not the folder's.
std::string FindLesson(const std::string& folder, std::string& error) {
  std::vector<std::string> files, texts;
  const fs::path root = platform::files::PathOf(folder);
  for (const fs::path& where : {root / "lesson", root, root / kStateFolder}) {
    if (!files.empty() || !texts.empty()) break;
    std::error_code ec;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      if (platform::files::NameOf(it->path().filename()).find(" (fnv1a64 ") != std::string::npos) continue;
      const std::string extension = Lower(platform::files::NameOf(it->path().extension()));
      if (extension == ".kve") files.push_back(platform::files::NameOf(it->path()));
      if (extension == ".toml") texts.push_back(platform::files::NameOf(it->path()));
    }
  }
  std::vector<std::string>& found = files.empty() ? texts : files;
  std::sort(found.begin(), found.end());
  if (found.size() == 1) return found[0];
  if (found.empty())
    error = Tr("{0}: no lesson in it (the class server keeps a copy of the lesson it serves in the class folder)",
               {folder});
  else
    error = Tr("{0}: more than one lesson in it ({1}, {2})", {folder, found[0], found[1]});
  return {};
}

// The protocols of the folder: NAME.txt in any case of the extension.
std::vector<std::string> FindProtocols(const std::string& folder) {
  std::vector<std::string> protocols;
  std::error_code ec;
  for (fs::directory_iterator it(platform::files::PathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (Lower(platform::files::NameOf(it->path().extension())) != ".txt") continue;
    protocols.push_back(platform::files::NameOf(it->path()));
  }
  std::sort(protocols.begin(), protocols.end());
  return protocols;
}

struct ListedPupil {
  std::string name, class_name;
};

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Runs of blanks in a name as one blank, as a join page sends it.
std::string OneBlank(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return Trimmed(out);
}

// A field of a line as a spreadsheet saves it, quoted or not.
std::string Field(const std::string& line, std::size_t& at) {
  std::string out;
  while (at < line.size() && line[at] == ' ') ++at;
  if (at < line.size() && line[at] == '"') {
    for (++at; at < line.size(); ++at) {
      if (line[at] == '"') {
        if (at + 1 < line.size() && line[at + 1] == '"') {
          out += '"';
          ++at;
        } else {
          ++at;
          break;
        }
      } else {
        out += line[at];
      }
    }
    const std::size_t separator = line.find(';', at);
    at = separator == std::string::npos ? line.size() : separator + 1;
    return out;
  }
  const std::size_t separator = line.find(';', at);
  out = line.substr(at, separator == std::string::npos ? std::string::npos : separator - at);
  at = separator == std::string::npos ? line.size() : separator + 1;
  return out;
}

// Whether the line is UTF-8 text (tabs allowed, no other control character).
bool ValidUtf8(std::string text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  return report::Printable(text) == text;
}

// A class list's heading line, "Surname Name" in either language of the
// teachers: a word of the file's format, not a text of the tool's.
bool IsHeading(const std::string& name) {
  const std::string folded = class_server::FoldedText(name);
  return folded == class_server::FoldedText("Surname Name") ||
         folded == class_server::FoldedText("\xD0\xA4\xD0\xB0\xD0\xBC\xD0\xB8\xD0\xBB\xD0\xB8\xD1\x8F "
                                            "\xD0\x98\xD0\xBC\xD1\x8F");  // Фамилия Имя
}

// The class list: a pupil a line, "Surname Name;class"; empty lines and a
// heading line are passed over.
bool ReadClassList(const std::string& file, std::vector<ListedPupil>& pupils, std::string& error) {
  std::vector<uint8_t> bytes;
  if (platform::files::ReadWholeFile(file, 16u << 20, bytes) != platform::files::ReadResult::kRead) {
    error = Tr("{0}: cannot read the class list", {file});
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!ValidUtf8(line)) {
      error = Tr("{0}, line {1}: not a UTF-8 text", {file, std::to_string(number)});
      return false;
    }
    std::size_t at = 0;
    ListedPupil p;
    p.name = OneBlank(Field(line, at));
    p.class_name = Trimmed(Field(line, at));
    if (p.name.empty()) continue;
    if (pupils.empty() && IsHeading(p.name)) continue;
    pupils.push_back(std::move(p));
  }
  return true;
}

// The lessons' results joined by pupil.
class Joiner {
 public:
  explicit Joiner(const std::vector<ListedPupil>& list) {
    for (const ListedPupil& l : list) {
      const std::size_t index = Add(l.name, true);
      progress_.Pupils[index].Class = l.class_name;
      // The server may name a pupil's files with the class after the name.
      if (!l.class_name.empty()) keys_.emplace(class_server::FoldedText(l.name + " " + l.class_name), index);
    }
  }

  void AddLesson(const progress::Lesson& lesson, const report::Page& page) {
    progress_.Lessons.push_back(lesson);
    for (progress::Pupil& p : progress_.Pupils) p.Lessons.emplace_back();
    for (const report::PupilEntry& entry : page.Pupils) {
      const std::string key = class_server::FoldedText(entry.Name);
      const auto found = keys_.find(key);
      const std::size_t index = found != keys_.end() ? found->second : Add(entry.Name, false);
      progress::LessonResult result;
      result.TasksSolved = entry.TasksSolved();
      result.Attempts = entry.AttemptCount;
      result.Seconds = entry.Seconds;
      int64_t first = -1;
      for (const report::SessionEntry& s : entry.Sessions)
        if (first < 0 || s.SortKey < first) {
          first = s.SortKey;
          result.Date = s.Date;
        }
      if (result.Date.empty()) result.Date = lesson.Date;
      for (std::size_t t = 0; t < entry.Tasks.size(); ++t)
        for (const simulation::Pattern& pattern : entry.Tasks[t].Patterns)
          result.Patterns.emplace_back(static_cast<int>(t + 1), pattern);
      std::optional<progress::LessonResult>& cell = progress_.Pupils[index].Lessons.back();
      if (!cell) {
        cell = std::move(result);
      } else {
        // Two protocols of one pupil (names that differ only in case).
        cell->TasksSolved = std::max(cell->TasksSolved, result.TasksSolved);
        cell->Attempts += result.Attempts;
        cell->Seconds += result.Seconds;
        cell->Patterns.insert(cell->Patterns.end(), result.Patterns.begin(), result.Patterns.end());
      }
    }
  }

  // The lessons in the order of their dates (a lesson without a run last),
  // the pupils of the list in its order, the others after them as a class
  // list orders names.
  progress::Progress Finish() {
    std::vector<std::size_t> order(progress_.Lessons.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const progress::Lesson &x = progress_.Lessons[a], &y = progress_.Lessons[b];
      if (x.Date.empty() != y.Date.empty()) return y.Date.empty();
      return x.SortKey < y.SortKey;
    });
    progress::Progress out;
    out.ClassList = progress_.ClassList;
    for (const std::size_t i : order) out.Lessons.push_back(progress_.Lessons[i]);
    std::vector<progress::Pupil> others;
    for (progress::Pupil& p : progress_.Pupils) {
      progress::Pupil sorted = p;
      sorted.Lessons.clear();
      for (const std::size_t i : order) sorted.Lessons.push_back(p.Lessons[i]);
      (p.Listed ? out.Pupils : others).push_back(std::move(sorted));
    }
    std::stable_sort(others.begin(), others.end(), [](const progress::Pupil& a, const progress::Pupil& b) {
      return collation::NameBefore(a.Name, b.Name);
    });
    out.Pupils.insert(out.Pupils.end(), others.begin(), others.end());
    return out;
  }

  progress::Progress progress_;

 private:
  std::size_t Add(const std::string& name, bool listed) {
    const std::string key = class_server::FoldedText(name);
    if (const auto found = keys_.find(key); found != keys_.end()) return found->second;
    progress::Pupil p;
    p.Name = name;
    p.Listed = listed;
    p.Lessons.resize(progress_.Lessons.size());
    progress_.Pupils.push_back(std::move(p));
    keys_.emplace(key, progress_.Pupils.size() - 1);
    return progress_.Pupils.size() - 1;
  }

  std::map<std::string, std::size_t> keys_;  // folded names
};

int Run(const ProgressOptions& o) {
  // The class list: the one named, else the first a folder keeps.
  std::string list_file = o.roster;
  if (list_file.empty())
    for (const std::string& folder : o.folders) {
      const std::string candidate =
          platform::files::NameOf(platform::files::PathOf(folder) / kStateFolder / kClassListFile);
      if (platform::files::FileExists(candidate)) {
        list_file = candidate;
        break;
      }
    }
  std::vector<ListedPupil> list;
  if (!list_file.empty()) {
    std::string error;
    if (!ReadClassList(list_file, list, error)) return Fail(kName, report::Printable(error));
  }

  // Every folder's lesson and protocols first, so that no output replaces
  // one of them.
  struct Folder {
    std::string lesson;
    std::vector<std::string> protocols;
  };
  std::vector<Folder> folders;
  std::vector<std::string> inputs;
  if (!list_file.empty()) inputs.push_back(list_file);
  std::set<std::string> seen;
  for (const std::string& folder : o.folders) {
    std::error_code ec;
    if (!fs::is_directory(platform::files::PathOf(folder), ec))
      return Fail(kName, report::Printable(Tr("{0}: not a folder", {folder})));
    if (!seen.insert(platform::files::NameOf(fs::weakly_canonical(platform::files::PathOf(folder), ec))).second)
      return Fail(kName, report::Printable(Tr("{0}: named twice", {folder})));
  }
  for (const std::string& folder : o.folders) {
    std::string error;
    Folder f{FindLesson(folder, error), FindProtocols(folder)};
    if (f.lesson.empty()) return Fail(kName, report::Printable(error));
    if (!list_file.empty())
      std::erase_if(f.protocols, [&](const std::string& p) { return platform::files::SameFile(p, list_file); });
    inputs.push_back(f.lesson);
    for (const std::string& p : f.protocols) {
      inputs.push_back(p);
      if (const std::string recording = shell::RecordingNameFor(p); !recording.empty()) inputs.push_back(recording);
    }
    folders.push_back(std::move(f));
  }
  inputs.push_back(ResourceFileName(o.pcd));
  for (const std::string& output : {o.out, o.csv}) {
    if (output.empty()) continue;
    if (const std::string refusal = platform::files::OutputRefusal(output, inputs); !refusal.empty())
      return Fail(kName, report::Printable(refusal));
  }

  Joiner joiner(list);
  joiner.progress_.ClassList = list_file;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    report::ReportOptions r;
    r.lesson = folders[i].lesson;
    r.protocols = folders[i].protocols;
    r.pcd_folder = o.pcd;
    r.replay = false;
    report::Page page;
    if (const int code = report::BuildReportPage(r, page, kName); code != 0) return code;
    progress::Lesson lesson;
    lesson.Folder = o.folders[i];
    lesson.Title = page.Title;
    lesson.Tasks = static_cast<int>(page.Tasks.size());
    for (const report::PupilEntry& p : page.Pupils)
      for (const report::SessionEntry& s : p.Sessions)
        if (lesson.Date.empty() || s.SortKey < lesson.SortKey) {
          lesson.SortKey = s.SortKey;
          lesson.Date = s.Date;
        }
    joiner.AddLesson(lesson, page);
  }
  const progress::Progress result = joiner.Finish();

  auto write = [](const std::string& file, const std::string& text) {
    return platform::files::WriteFileSafely(file, std::vector<uint8_t>(text.begin(), text.end()));
  };
  if (!o.csv.empty())
    if (const std::string error = write(o.csv, progress::BuildCsv(result)); !error.empty())
      return Fail(kName, report::Printable(error));
  if (!o.out.empty())
    if (const std::string error = write(o.out, progress::BuildPage(result)); !error.empty())
      return Fail(kName, report::Printable(error));
  return 0;
}

int RunProgressCommand(const std::vector<std::string>& args) {
  std::optional<std::string> out, csv, roster, pcd;
  kvtool::Options options;
  options.Value("-o", &out).Value("--csv", &csv).Value("--roster", &roster).Value("--pcd", &pcd);
  if (const std::optional<int> end = ReadOptions(options, args, kName, PrintHelp, 1)) return *end;
  ProgressOptions o;
  o.folders = options.Plain();
  o.out = out.value_or("");
  o.csv = csv.value_or("");
  o.roster = roster.value_or("");
  o.pcd = pcd.value_or("");
  if (o.folders.empty() || (o.out.empty() && o.csv.empty()))
    return Fail(kName, Tr("usage: kvtool progress CLASSFOLDER... [-o FILE.html] [--csv FILE.csv]"));
  return Run(o);
}

}  // namespace

KVTOOL_COMMAND("progress", N_("a class's results across lessons, from the class server's folders"), RunProgressCommand);

}  // namespace kvtool
