// kvtool progress's page and table: a row per pupil, a group of columns per
// lesson (tasks solved of the lesson's tasks, attempts, time, date) and the
// totals, then the misreadings each pupil repeats; the page in the report's
// own style, its printed form included, and the table as the report's
// spreadsheet table is written.
#include "progress.h"

#include <string>

#include "report_findings.h"
#include "report_page.h"
#include "translate.h"

namespace kvtool::progress {
namespace {

using report::CsvField;
using report::Duration;
using report::EscapeHtml;
using report::Printable;

// The table is wider than the report's: printed across the paper, each
// lesson's group set apart by a stronger line.
constexpr const char* kStyle = R"(
#progress th.lesson, #progress td.first { border-left: 2px solid #88a; }
#progress thead th { background: #eef; }
#progress td.absent { color: #777; font-style: italic; text-align: center; }
#progress td.total { font-weight: bold; }
#progress tr.unlisted td.name::after { content: " *"; }
@media print {
  @page { size: A4 landscape; margin: 10mm; }
  #progress thead th { background: none; }
}
)";

// Returns a whole table cell, tags included, so the caller appends it as it is; text from pupils
// and lessons goes through EscapeHtml instead.
std::string Number(int64_t n) { return "<td class=\"n\">" + report::Grouped(n) + "</td>"; }

// The pupil's repeated misreadings, lesson by lesson: "lesson 2, task 1:
// confuses the engines, 3 of 4".
std::string PatternText(const Pupil& pupil) {
  // The separator depends on the whole text so far, not on the lesson, so entries of different
  // lessons are joined by "; " too. The result stays empty for a pupil without repeated
  // misreadings.
  std::string text;
  for (std::size_t l = 0; l < pupil.Lessons.size(); ++l) {
    // The index still moves on past a missed lesson, so the number printed is the one in the
    // table's heading: present at lessons 1 and 3, a pupil gets "lesson 3", not "lesson 2".
    if (!pupil.Lessons[l]) continue;
    for (const auto& [task, pattern] : pupil.Lessons[l]->Patterns)
      text += (text.empty() ? "" : "; ") + Tr("lesson {0}, task {1}: {2}", {std::to_string(l + 1), std::to_string(task),
                                                                            report::PatternWords(pattern)});
  }
  return text;
}

// One pupil's sums: lessons counts those attended, while tasks counts the tasks of missed lessons
// too.
struct Totals {
  int lessons = 0, solved = 0, tasks = 0;
  int64_t attempts = 0, seconds = 0;
};

// Pairs the pupil's results with the lessons by index, so progress.Lessons must be at least as
// long as pupil.Lessons. Example: lessons of 5, 4 and 6 tasks, the second missed, 3 and 6 solved,
// give lessons 2, solved 9 and tasks 15, which the page shows as "2 of 3" and "9 of 15".
Totals TotalsOf(const Progress& progress, const Pupil& pupil) {
  Totals t;
  for (std::size_t l = 0; l < pupil.Lessons.size(); ++l) {
    // Added before the test for absence, so that a missed lesson still weighs in the "of" figure.
    t.tasks += progress.Lessons[l].Tasks;
    if (!pupil.Lessons[l]) continue;
    ++t.lessons;
    t.solved += pupil.Lessons[l]->TasksSolved;
    t.attempts += pupil.Lessons[l]->Attempts;
    t.seconds += pupil.Lessons[l]->Seconds;
  }
  return t;
}

}  // namespace

// Builds the page from top to bottom in one string. The two heading rows and every pupil's row are
// written by separate loops and must agree on the columns: name, class if shown, four per lesson,
// four of totals, misreadings.
std::string BuildPage(const Progress& progress) {
  const std::string title = Tr("Results across lessons");
  std::string out = report::PageStart(title, kStyle);
  out += "<h1>" + EscapeHtml(title) + "</h1>\n";
  // The counts go to TrN twice: as a number to choose singular or plural, and as grouped text to
  // fill {0}.
  const unsigned long lessons = progress.Lessons.size(), pupils = progress.Pupils.size();
  out += "<p>" + EscapeHtml(Tr(
                     "{0}, {1}.",
                     {base::TrN("{0} lesson", "{0} lessons", lessons, {report::Grouped(static_cast<int64_t>(lessons))}),
                      base::TrN("{0} pupil", "{0} pupils", pupils, {report::Grouped(static_cast<int64_t>(pupils))})}));
  if (!progress.ClassList.empty()) out += " " + EscapeHtml(Tr("The class list: {0}.", {progress.ClassList}));
  out += "</p>\n<ol class=\"lessons\">\n";
  // The ordered list numbers the lessons from 1 in the same order as the table's headings and the
  // misreadings do.
  for (const Lesson& l : progress.Lessons)
    out += "<li>" + EscapeHtml(l.Title) + " — " + EscapeHtml(l.Date.empty() ? Tr("no run") : l.Date) + ", " +
           EscapeHtml(base::TrN("{0} task", "{0} tasks", static_cast<unsigned long>(l.Tasks),
                                          {report::Grouped(l.Tasks)})) + " (" + EscapeHtml(l.Folder) + ")</li>\n";
  out += "</ol>\n";

  // Settled before the table starts, since the heading and all rows must either have the class
  // column or not. Without a class list nobody counts as unlisted; otherwise every pupil would be
  // starred.
  bool classes = false, unlisted = false;
  for (const Pupil& p : progress.Pupils) {
    classes = classes || !p.Class.empty();
    unlisted = unlisted || (!progress.ClassList.empty() && !p.Listed);
  }
  // Name, class and misreadings span both heading rows, so the second row holds only the headings
  // under the lessons and the total.
  out += "<table id=\"progress\">\n<thead><tr><th rowspan=\"2\">" + EscapeHtml(Tr("Pupil")) + "</th>";
  if (classes) out += "<th rowspan=\"2\">" + EscapeHtml(Tr("Class")) + "</th>";
  for (std::size_t l = 0; l < progress.Lessons.size(); ++l)
    out += "<th colspan=\"4\" class=\"lesson\">" + std::to_string(l + 1) + ". " +
           EscapeHtml(progress.Lessons[l].Title) + "</th>";
  out += "<th colspan=\"4\" class=\"lesson\">" + EscapeHtml(Tr("Total")) + "</th><th rowspan=\"2\">" +
         EscapeHtml(Tr("Repeated misreadings")) + "</th></tr>\n<tr>";
  // The last three headings of the total's group; "Lessons" goes before them and makes up its
  // colspan of 4.
  const std::string group = "<th>" + EscapeHtml(Tr("Solved")) + "</th><th>" + EscapeHtml(Tr("Attempts")) + "</th><th>" +
                            EscapeHtml(Tr("Time")) + "</th>";
  for (std::size_t l = 0; l < progress.Lessons.size(); ++l)
    out += "<th class=\"lesson\">" + EscapeHtml(Tr("Solved")) + "</th><th>" + EscapeHtml(Tr("Attempts")) + "</th><th>" +
           EscapeHtml(Tr("Time")) + "</th><th>" + EscapeHtml(Tr("Date")) + "</th>";
  out += "<th class=\"lesson\">" + EscapeHtml(Tr("Lessons")) + "</th>" + group + "</tr></thead>\n<tbody>\n";
  for (const Pupil& p : progress.Pupils) {
    // The class "unlisted" makes the style sheet put " *" after the name, which the note below the
    // table explains.
    out += std::string("<tr") + (!progress.ClassList.empty() && !p.Listed ? " class=\"unlisted\"" : "") +
           "><td class=\"w name\">" + EscapeHtml(p.Name) + "</td>";
    if (classes) out += "<td>" + EscapeHtml(p.Class) + "</td>";
    // Runs over the pupil's own entries while the headings run over progress.Lessons: with
    // differing lengths the totals would slide under the wrong headings.
    for (std::size_t l = 0; l < p.Lessons.size(); ++l) {
      const std::optional<LessonResult>& r = p.Lessons[l];
      // One cell across the lesson's four columns keeps the following cells in place.
      if (!r) {
        out += "<td colspan=\"4\" class=\"absent first\">" + EscapeHtml(Tr("absent")) + "</td>";
        continue;
      }
      out += "<td class=\"n first\">" +
             EscapeHtml(Tr("{0} of {1}", {std::to_string(r->TasksSolved), std::to_string(progress.Lessons[l].Tasks)})) +
             "</td>" + Number(r->Attempts) + "<td class=\"n\">" + Duration(r->Seconds) + "</td><td>" +
             EscapeHtml(r->Date) + "</td>";
    }
    const Totals t = TotalsOf(progress, p);
    out += "<td class=\"n first total\">" +
           EscapeHtml(Tr("{0} of {1}", {std::to_string(t.lessons), std::to_string(progress.Lessons.size())})) +
           "</td><td class=\"n total\">" +
           EscapeHtml(Tr("{0} of {1}", {std::to_string(t.solved), std::to_string(t.tasks)})) + "</td>" +
           "<td class=\"n total\">" + report::Grouped(t.attempts) + "</td><td class=\"n total\">" +
           Duration(t.seconds) + "</td>";
    out += "<td class=\"w patterns\">" + EscapeHtml(PatternText(p)) + "</td></tr>\n";
  }
  out += "</tbody></table>\n<p class=\"note\">" +
         EscapeHtml(Tr("Solved: the different tasks of the lesson solved. Time: all the pupil's work in the lesson. "
                       "Repeated misreadings come from the recordings of the launches.")) +
         "</p>\n";
  // Written only when some row carries the star.
  if (unlisted)
    out += "<p class=\"note\">" + EscapeHtml(Tr("* not on the class list: named by the protocols.")) + "</p>\n";
  out += "</body>\n</html>\n";
  return out;
}

// Two tables in one file: a row per lesson and pupil, then a row of totals per pupil. Unlike on
// the page, numbers are ungrouped and times are plain seconds.
std::string BuildCsv(const Progress& progress) {
  std::string out = "\xEF\xBB\xBF";
  out += CsvField(Tr("Date")) + ";" + CsvField(Tr("Lesson")) + ";" + CsvField(Tr("Class")) + ";" +
         CsvField(Tr("Pupil")) + ";" + CsvField(Tr("Tasks solved")) + ";" + CsvField(Tr("Tasks")) + ";" +
         CsvField(Tr("Attempts")) + ";" + CsvField(Tr("Time of work (s)")) + ";" +
         CsvField(Tr("Repeated misreadings")) + "\r\n";
  for (std::size_t l = 0; l < progress.Lessons.size(); ++l) {
    const Lesson& lesson = progress.Lessons[l];
    for (const Pupil& p : progress.Pupils) {
      // Each pupil needs an entry for every lesson, an empty one when absent, as the index is not
      // checked.
      const std::optional<LessonResult>& r = p.Lessons[l];
      // An absent pupil has no date of their own, so the row takes the lesson's, which is empty if
      // nobody ran it.
      out += CsvField(r ? r->Date : lesson.Date) + ";" + CsvField(Printable(lesson.Title)) + ";" +
             CsvField(Printable(p.Class)) + ";" + CsvField(Printable(p.Name)) + ";";
      if (!r) {
        // "absent" stands in the column of tasks solved; the three semicolons after the task count
        // leave attempts, time and misreadings empty, so the row keeps its nine fields.
        out += CsvField(Tr("absent")) + ";" + std::to_string(lesson.Tasks) + ";;;\r\n";
        continue;
      }
      // Names only the task, since the row already names the lesson.
      std::string patterns;
      for (const auto& [task, pattern] : r->Patterns)
        patterns +=
            (patterns.empty() ? "" : "; ") + Tr("task {0}: {1}", {std::to_string(task), report::PatternWords(pattern)});
      out += std::to_string(r->TasksSolved) + ";" + std::to_string(lesson.Tasks) + ";" + std::to_string(r->Attempts) +
             ";" + std::to_string(r->Seconds) + ";" + CsvField(patterns) + "\r\n";
    }
  }
  // The empty line parts the two tables. This one has eight columns and puts the pupil before the
  // class, the reverse of the first.
  out += "\r\n" + CsvField(Tr("Pupil")) + ";" + CsvField(Tr("Class")) + ";" + CsvField(Tr("Lessons attended")) + ";" +
         CsvField(Tr("Lessons")) + ";" + CsvField(Tr("Tasks solved")) + ";" + CsvField(Tr("Tasks")) + ";" +
         CsvField(Tr("Attempts")) + ";" + CsvField(Tr("Time of work (s)")) + "\r\n";
  // A pupil who missed every lesson still gets a row, with 0 lessons attended and the full number
  // of tasks.
  for (const Pupil& p : progress.Pupils) {
    const Totals t = TotalsOf(progress, p);
    out += CsvField(Printable(p.Name)) + ";" + CsvField(Printable(p.Class)) + ";" + std::to_string(t.lessons) + ";" +
           std::to_string(progress.Lessons.size()) + ";" + std::to_string(t.solved) + ";" + std::to_string(t.tasks) +
           ";" + std::to_string(t.attempts) + ";" + std::to_string(t.seconds) + "\r\n";
  }
  return out;
}

}  // namespace kvtool::progress
