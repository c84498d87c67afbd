// The report page put together as text: the style (the screen's and the
// printed page's), the class's summary per task, the sortable table of the
// runs, each pupil's runs with their attempts and pictures, the skipped lines,
// and the script that sorts a table when its column heading is clicked; and
// the summary as a table for a spreadsheet.
#include "report_page.h"

#include "report_findings.h"
#include "translate.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "base/base64.h"
#include "base/cp866.h"
#include "base/screen_texts.h"
#include "shell/protocol.h"

namespace kvtool::report {

namespace {

// The sorting: a click on a heading sorts the rows by that column, a second
// click the other way round; cells with data-v sort by that number, others
// by their text as a Russian class list orders names (Ё with Е, punctuation
// weighed last, as the page's own order of the pupils); equal rows keep the
// page's order. The order chosen is kept
// in the address (#sort=COLUMN or #sort=COLUMN-desc), so that a sorted view
// can be opened again or passed on, and the summary table takes it on load.
constexpr std::string_view kScript = R"(
(function () {
  var byText = new Intl.Collator('ru', { ignorePunctuation: true });
  function sortTable(table, column, descending) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = a.cells[column], y = b.cells[column];
      var vx = x.getAttribute('data-v'), vy = y.getAttribute('data-v');
      var r = (vx !== null && vy !== null) ? Number(vx) - Number(vy)
                                           : byText.compare(x.textContent, y.textContent);
      if (r !== 0) return descending ? -r : r;
      return Number(a.getAttribute('data-order')) - Number(b.getAttribute('data-order'));
    });
    rows.forEach(function (row) { body.appendChild(row); });
    var heads = table.tHead.rows[0].cells;
    for (var i = 0; i < heads.length; ++i)
      heads[i].setAttribute('aria-sort', i === column ? (descending ? 'descending' : 'ascending') : 'none');
    table.setAttribute('data-sorted', column + (descending ? '-desc' : ''));
  }
  var tables = document.querySelectorAll('table.sortable');
  Array.prototype.forEach.call(tables, function (table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (head, column) {
      head.addEventListener('click', function () {
        var descending = table.getAttribute('data-sorted') === String(column);
        sortTable(table, column, descending);
        if (table.id === 'summary' && window.history && history.replaceState)
          history.replaceState(null, '', '#sort=' + column + (descending ? '-desc' : ''));
      });
    });
  });
  var wanted = /^#sort=(\d+)(-desc)?$/.exec(location.hash);
  var summary = document.getElementById('summary');
  if (wanted && summary && Number(wanted[1]) < summary.tHead.rows[0].cells.length)
    sortTable(summary, Number(wanted[1]), wanted[2] === '-desc');
})();
)";

// The base style, which PageStart puts into the head of a page. The .chart boxes have a fixed size
// but no image here: BuildPage appends one background-image rule per picture view. In print,
// elements marked screen-only and attempt figures without the class final disappear, and each
// pupil's section begins on a new sheet, so the class names here must stay in step with those the
// functions below write.
constexpr std::string_view kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
td.n { text-align: right; white-space: nowrap; }
table.sortable th { cursor: pointer; background: #eef; user-select: none; }
#tasks th { background: #eef; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
tr.solved td.outcome { color: #070; font-weight: bold; }
section.pupil { border-top: 3px solid #88a; margin-top: 2em; }
div.session { margin-top: 1em; }
.note, .more { color: #555; }
figure { display: inline-block; margin: 0.5em 1em 0.5em 0; vertical-align: top; max-width: 642px; }
.chart { width: 640px; height: 480px; border: 1px solid #888; background-size: 100% 100%;
         image-rendering: pixelated; margin-bottom: 2px; }
figcaption { font-size: 0.9em; }
details.recorded { font-size: 0.9em; margin-top: 0.3em; }
li.refused { color: #a00; }
.problems li { color: #a00; }
@media print {
  @page { size: A4 portrait; margin: 12mm; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  /* A paper page cannot scroll: a long name, path or condition without
     blanks breaks where it must, so that the page and every table keep
     within the paper's width (Chromium would shrink the whole page and
     still cut the tables' right edge). */
  body { margin: 0; font-size: 8.5pt; overflow-wrap: break-word; }
  td.w { overflow-wrap: anywhere; }
  table { max-width: 100%; }
  h1 { font-size: 15pt; margin: 0 0 0.3em; }
  h2 { font-size: 12pt; margin: 0.4em 0 0.2em; }
  h3 { font-size: 9.5pt; margin: 0.5em 0 0.1em; }
  table { margin: 0.2em 0 0.5em; }
  th, td { padding: 0.05em 0.35em; }
  table.sortable th { background: none; }
  th[aria-sort]::after { content: none; }
  .screen-only, .attempt:not(.final) { display: none; }
  section.pupil { break-before: page; border-top: none; margin-top: 0; }
  div.session { margin-top: 0.3em; }
  figure { width: 58mm; margin: 0.2em 1.5mm 0 0; break-inside: avoid; }
  .chart { width: 58mm; height: 43.5mm; }
  figcaption { font-size: 7.5pt; }
  tr { break-inside: avoid; }
}
)";

// The replay's window, for a page that holds one.
constexpr std::string_view kReplayStyle = R"(
button.replay { margin-top: 0.3em; }
dialog#replay { padding: 0.8em; border: 1px solid #888; width: 640px; }
dialog#replay::backdrop { background: rgba(0, 0, 0, 0.45); }
dialog#replay .head { display: flex; justify-content: space-between; align-items: baseline; gap: 1em; }
dialog#replay .stage { position: relative; width: 640px; height: 480px; background: #000; margin: 0.5em 0; }
#replay-screen { display: block; image-rendering: pixelated; }
#replay-forward { position: absolute; inset: 0; margin: 0; display: flex; align-items: center;
                  justify-content: center; color: #fff; }
#replay-forward[hidden] { display: none; }
dialog#replay .controls { display: flex; gap: 0.6em; align-items: center; }
#replay-status { min-height: 1.2em; margin: 0.4em 0 0; }
)";

// A count as the plural forms take it.
unsigned long Count(int64_t n) { return static_cast<unsigned long>(n < 0 ? -n : n); }

// Count picks the plural form by the number without its sign, while Grouped writes the number that
// is shown, its thousands parted.
std::string Attempts(int64_t n) { return base::TrN("{0} attempt", "{0} attempts", Count(n), {Grouped(n)}); }

// The headings of a table's columns, in the teacher's language.
std::string Headings(std::initializer_list<const char*> names) {
  // Callers mark the names with N_ and the lookup happens here, so the headings follow the
  // language in force while the page is built. The texts go into the page unescaped, so they must
  // not hold markup characters.
  std::string out;
  for (const char* name : names) out += "<th>" + std::string(Tr(name)) + "</th>";
  return out;
}

// The mark between a number's whole part and its tenths: a comma in
// Russian, a point in English.
const char* DecimalMark() { return Language() == "en" ? "." : ","; }

// A protocol's date (dd.mm.yyyy) as the teacher's language writes dates:
// so in Russian, year-month-day in English.
std::string DateText(const std::string& date) {
  // Rearranged only when the text is ten characters long with dots at positions 2 and 5:
  // "05.03.2024" becomes "2024-03-05". Any other text is returned as it came, so an odd or empty
  // date does not reach the substr calls, which need that length.
  if (Language() != "en" || date.size() != 10 || date[2] != '.' || date[5] != '.') return date;
  return date.substr(6) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2);
}

// A line of the protocol (an attempt's outcome), which the protocol keeps
// in Russian, in the teacher's language.
std::string ProtocolText(const std::string& utf8) {
  // In English the text goes from UTF-8 to the form ScreenTextIn takes and back again. The result
  // is plain text, so callers still have to pass it through EscapeHtml.
  if (Language() != "en") return utf8;
  return base::ToUtf8(base::ScreenTextIn(base::ScreenLanguage::kEnglish, base::FromUtf8(utf8)));
}

// The cast only views the bytes as characters for the encoder. The view borrows from the vector
// and is used up within the call; an empty vector gives an empty view.
std::string Base64(const std::vector<uint8_t>& bytes) {
  return base::EncodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Without a data-v attribute, a cell is compared by its text when the table is sorted.
std::string Cell(const std::string& text) { return "<td>" + EscapeHtml(text) + "</td>"; }
// A cell of free text (a name, a path, a condition), which may break
// anywhere where the paper has no room for it.
std::string TextCell(const std::string& text) { return "<td class=\"w\">" + EscapeHtml(text) + "</td>"; }
// The plain number goes into data-v because the shown text is grouped: 1234 is shown as "1,234" in
// English, which the script's Number() could not read.
std::string NumberCell(int64_t value) {
  return "<td class=\"n\" data-v=\"" + std::to_string(value) + "\">" + Grouped(value) + "</td>";
}
// A total of zero means there was nothing to count, shown as a dash. Its data-v of -1 puts it
// below "0 of 3" in a rising sort. The sort value is the done count alone, so "2 of 3" and "2 of
// 5" are equal and keep the page's order.
std::string CountCell(int done, int total) {
  if (total == 0) return "<td class=\"n\" data-v=\"-1\">—</td>";
  return "<td class=\"n\" data-v=\"" + std::to_string(done) + "\">" +
         Tr("{0} of {1}", {std::to_string(done), std::to_string(total)}) + "</td>";
}
// Sorted by seconds, since as text "10:00" would come before "9:59".
std::string TimeCell(int64_t seconds) {
  return "<td class=\"n\" data-v=\"" + std::to_string(seconds) + "\">" + Duration(seconds) + "</td>";
}

// A median as a teacher reads it: a whole number, or one with a half.
std::string Decimal(double value) {
  // Counts in halves, rounded to the nearest: 7.5 gives 15 halves, so 7 with ".5" in English; 7
  // gives 14 halves, so just "7". The rounding by adding 0.5 and cutting off suits values from
  // zero up.
  const auto halves = static_cast<int64_t>(value * 2 + 0.5);
  return Grouped(halves / 2) + (halves % 2 != 0 ? std::string(DecimalMark()) + "5" : "");
}

// The last part of a path as the command line named it (UTF-8, so not put
// through the system's narrow paths).
std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
  // The colon is a separator here too, so that a name given relative to a drive, as in
  // "C:class.txt", loses its drive letter.
  const std::size_t slash = path.find_last_of("/\\:");
#else
  const std::size_t slash = path.rfind('/');
#endif
  // A path without a separator is already a bare name; one that ends in a separator gives an empty
  // string.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The index counts sessions from zero over the whole page, not within a pupil, and the anchor
// counts from one. RunsTable links to these anchors and SessionPart sets them; the figures of
// attempts add "-" and the attempt's number, as in "session-3-2".
std::string SessionAnchor(std::size_t index) { return "session-" + std::to_string(index + 1); }
std::string PupilAnchor(std::size_t index) { return "pupil-" + std::to_string(index + 1); }
// The class that ties a chart box to its image: picture 2, view 0 gives "pv3-1". BuildPage writes
// the style rule under this name and AttemptFigures uses it, so attempts that share a picture
// share one copy of its data.
std::string ViewClass(std::size_t picture, std::size_t view) {
  return "pv" + std::to_string(picture + 1) + "-" + std::to_string(view + 1);
}

// Writes one row per task, then the note on how to read the columns, then the list of repeated
// misreadings if there are any. The table lacks the class sortable, so the script leaves it in the
// order of page.Tasks.
void TaskTable(std::string& out, const Page& page) {
  out += "<h2>" + std::string(Tr("Class results by task")) + "</h2>\n<table id=\"tasks\">\n<thead><tr>" +
         Headings({N_("Task"), N_("Conditions"), N_("Solved"), N_("Tried"), N_("Attempts"), N_("Time to solve"),
                   N_("Moves to solve"), N_("Fuel ran out"), N_("Stopped by the teacher")}) +
         "</tr></thead>\n<tbody>\n";
  for (const TaskSummary& t : page.Tasks) {
    out += "<tr>" + NumberCell(t.Task) + TextCell(t.Title);
    out += "<td class=\"n\" data-v=\"" + std::to_string(t.Solved) + "\">" +
           Tr("{0} of {1}", {std::to_string(t.Solved), std::to_string(t.Pupils)}) + "</td>";
    out += NumberCell(t.Tried) + NumberCell(t.Attempts);
    // A median of an even number of times can end in a half, which is rounded up to a whole
    // second: 90.5 becomes 91, shown as 1:31. With no value a dash is shown, not a zero that would
    // read as an instant solution.
    out += "<td class=\"n\">" +
           (t.MedianSeconds ? Duration(static_cast<int64_t>(*t.MedianSeconds + 0.5)) : std::string("—")) + "</td>";
    // Moves keep their half, unlike the time in the cell before.
    out += "<td class=\"n\">" + (t.MedianMoves ? Decimal(*t.MedianMoves) : std::string("—")) + "</td>";
    out += NumberCell(t.FuelOut) + NumberCell(t.Stopped) + "</tr>\n";
  }
  out += "</tbody></table>\n<p class=\"note\">" +
         std::string(Tr("Solved and tried count pupils. Time and moves to solve are medians over those who solved: "
                        "all the time and all the moves of their attempts up to the first solution. Fuel ran out and "
                        "stopped by the teacher (through the teacher's menu) count attempts.")) +
         "</p>\n";
  // The misreadings that pupils repeat, task by task: only where there are any.
  std::string repeated;
  // The counts of PatternPupils are indexed by the value of the Finding, so its size and order
  // must follow that enumeration. Findings that no pupil repeats are left out, and a task left
  // without any adds no list item.
  for (const TaskSummary& t : page.Tasks) {
    std::string task;
    for (int f = 0; f < simulation::kFindingCount; ++f) {
      const int pupils = t.PatternPupils[static_cast<std::size_t>(f)];
      if (pupils == 0) continue;
      task += (task.empty() ? "" : "; ") +
              Tr("{0}: pupils {1}", {PatternName(static_cast<simulation::Finding>(f)), std::to_string(pupils)});
    }
    // The names are joined as plain text and escaped once here, after the whole sentence is
    // formed; escaping the parts earlier as well would show the entities on the page.
    if (!task.empty()) repeated += "<li>" + EscapeHtml(Tr("task {0}: {1}", {std::to_string(t.Task), task})) + "</li>";
  }
  if (!repeated.empty())
    out += "<div class=\"patterns\"><p>" + EscapeHtml(Tr("Misreadings that pupils repeat:")) + "</p><ul>" + repeated +
           "</ul></div>\n";
}

// Writes one row per listed session, pupil by pupil. The table's id, summary, is what the script
// looks for when it takes a sort order from the address or writes one there.
void RunsTable(std::string& out, const Page& page) {
  out += "<h2>" + std::string(Tr("Sessions")) + "</h2>\n<table id=\"summary\" class=\"sortable\">\n<thead><tr>" +
         Headings({N_("No."), N_("Pupil"), N_("Date"), N_("Start"), N_("Lesson"), N_("Tasks solved"), N_("Attempts"),
                   N_("Moves"), N_("Off the field"), N_("Time")}) +
         "</tr></thead>\n<tbody>\n";
  // Runs on across pupils and must advance in the same order as the session_index of BuildPage,
  // since row i links to the anchor that SessionPart makes from that counter.
  std::size_t i = 0;
  int64_t unlisted = 0;
  for (const PupilEntry& pupil : page.Pupils) {
    unlisted += pupil.UnlistedSessions;
    for (const SessionEntry& s : pupil.Sessions) {
      // The row's first place on the page. The script falls back on it when two rows compare
      // equal, in a falling sort as well.
      out += "<tr data-order=\"" + std::to_string(i) + "\">";
      out += "<td class=\"n\" data-v=\"" + std::to_string(i + 1) + "\"><a href=\"#" + SessionAnchor(i) + "\">" +
             std::to_string(i + 1) + "</a></td>";
      out += TextCell(s.Pupil);
      // The shown date begins with the day in Russian, so sorting by its text would put 05.03
      // before 12.01; the sort uses SortKey instead.
      out += "<td data-v=\"" + std::to_string(s.SortKey) + "\">" + EscapeHtml(DateText(s.Date)) + "</td>";
      out += Cell(s.Start) + TextCell(s.Lesson);
      out += NumberCell(s.TasksSolved) + NumberCell(s.AttemptCount);
      out += NumberCell(s.Moves) + NumberCell(s.Refused) + TimeCell(s.Seconds);
      out += "</tr>\n";
      ++i;
    }
  }
  out += "</tbody></table>\n";
  // The sessions left out have no row and no anchor; the sum over all pupils is told in one
  // sentence under the table.
  if (unlisted > 0)
    out += "<p class=\"more\">" +
           base::TrN("…and {0} more session, which the page does not show; its attempts are counted in the totals.",
                     "…and {0} more sessions, which the page does not show; their attempts are counted in the totals.",
                     Count(unlisted), {Grouped(unlisted)}) +
           "</p>\n";
  out += "<p class=\"screen-only note\">" + std::string(Tr("A click on a column's heading sorts the table.")) + "</p>\n";
}

// Words for the attempts that have no row. With 12 left out, 2 of them solved and 3 without moves,
// the English text is "…and 12 more attempts, which the table does not show: solved 2, without
// moves 3."
std::string UnlistedText(const UnlistedAttempts& u) {
  std::string text = base::TrN("…and {0} more attempt", "…and {0} more attempts", Count(u.Count), {Grouped(u.Count)});
  // When none of them has a move, one short phrase says everything. SessionPart calls this only
  // for a count above zero; a count of zero would also end here.
  if (u.WithoutMoves == u.Count) return text + Tr(" without moves.");
  text += Tr(", which the table does not show");
  std::vector<std::string> parts;
  if (u.Solved > 0) parts.push_back(Tr("solved {0}", {Grouped(u.Solved)}));
  if (u.WithoutMoves > 0) parts.push_back(Tr("without moves {0}", {Grouped(u.WithoutMoves)}));
  // Without parts the colon is left out too, and the sentence just ends in a full stop.
  if (!parts.empty()) {
    text += ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? ", " : "") + parts[i];
  }
  return text + ".";
}

// The words under a picture: the task, how the attempt went and where the
// ship stopped.
std::string Caption(const AttemptEntry& a) {
  // Returns plain text. AttemptFigures escapes it once and uses the result both under the picture
  // and as the picture's label for screen readers. The sentence is built from two lookups because
  // the count of moves needs its own plural form.
  std::string text =
      Tr("Task {0}, attempt {1}: {2}. Time {3}, ",
         {std::to_string(a.Task), std::to_string(a.Number), ProtocolText(a.Outcome), Duration(a.Seconds)}) +
      base::TrN("{0} move.", "{0} moves.", Count(a.Moves), {Grouped(a.Moves)});
  // An attempt without moves has no stopping place worth naming, so its end coordinates are not
  // shown.
  if (a.Moves == 0)
    text += Tr(" The ship did not move.");
  else
    text += Tr(" The ship stopped at ({0}; {1}).", {std::to_string(a.EndX), std::to_string(a.EndY)});
  return text;
}

std::string Point(int x, int y) { return "(" + std::to_string(x) + "; " + std::to_string(y) + ")"; }

// Rounds to the nearest tenth in whole numbers: 12349 ms gives 123 tenths, shown as 12.3; 12350 ms
// gives 124, shown as 12.4. Working in tenths lets the carry into the seconds come out by itself,
// as 1950 ms gives 20 tenths, so 2.0.
std::string Seconds(int64_t milliseconds) {
  const int64_t tenths = (milliseconds + 50) / 100;
  return Tr("{0} s", {std::to_string(tenths / 10) + DecimalMark() + std::to_string(tenths % 10)});
}

// What the recording tells of an attempt: its refused predictions, the
// launches with their gauges and times, the help and conditions looked at.
// `replay`: the attributes of the attempt's replay button but where it
// stops, when the page replays it; a launch that misses then gets a replay
// of its own that stops right after it.
void RecordedPart(std::string& out, const RecordedAttempt& r, const std::string& replay) {
  // The summary is built as plain text from phrases that are added only when their count is above
  // zero, and is escaped once when written. It uses LaunchCount, the full number, while the list
  // below holds only what is in Launches.
  std::string summary =
      base::TrN("Recorded: {0} launch", "Recorded: {0} launches", Count(r.LaunchCount), {Grouped(r.LaunchCount)});
  if (r.Refused > 0)
    summary += Tr(", of them refused: {0} (“First you must show where the ship will land”)",
                  {std::to_string(r.Refused)});
  if (r.Help > 0)
    summary += base::TrN(", help opened {0} time", ", help opened {0} times", Count(r.Help), {Grouped(r.Help)});
  if (r.Conditions > 0)
    summary += base::TrN(", conditions opened {0} time", ", conditions opened {0} times", Count(r.Conditions),
                         {Grouped(r.Conditions)});
  if (r.Restarted) summary += Tr(", the task started again (F10)");
  summary += ".";
  // The findings judge levels; a pupil's step has none.
  if (std::any_of(r.Launches.begin(), r.Launches.end(), [](const RecordedLaunch& l) { return l.Step; }))
    summary += std::string(" ") + Tr("Pupils' steps are not judged: they have no levels.");
  // An attempt with refused predictions starts unfolded, so that the refusals are seen without a
  // click; the others start folded.
  out += "<details class=\"recorded\"" + std::string(r.Refused > 0 ? " open" : "") + "><summary>" +
         EscapeHtml(summary) + "</summary>\n";
  if (!r.Launches.empty()) {
    out += "<ol class=\"launches\">";
    for (const RecordedLaunch& l : r.Launches) {
      std::string text = Tr("after {0}", {Seconds(l.Milliseconds)});
      // A pupil's step has no engine levels, so its line tells the time alone, and the block on
      // findings below is passed over for it as well.
      if (!l.Step) text += Tr(", engines {0} and {1}", {std::to_string(l.Left), std::to_string(l.Right)});
      out += std::string("<li") + (l.Refused ? " class=\"refused\"" : "") + ">" + EscapeHtml(text);
      // A refused launch shows both points: what the pupil's prediction showed and where the ship
      // would have gone.
      if (l.Refused)
        out += EscapeHtml(Tr(": refused, the prediction is wrong: it shows {0}, the ship would go to {1}",
                             {Point(l.AimX, l.AimY), Point(l.LandX, l.LandY)}));
      if (!l.Step) {
        // What the levels tell of how the pupil read the chart.
        std::string words = FindingWords(l.Findings, l.Left, l.Right);
        // The target is optional; when there is one it is put before the words, so that the reader
        // knows which point the findings are measured against.
        if (l.Findings.target)
          words = Tr("target {0}", {Point(l.Findings.target->at.X, l.Findings.target->at.Y)}) + ": " + words;
        // The ids of the findings, parted by blanks, go into the attribute apart from the
        // translated words, so a script or a test can read them in either language.
        out += std::string("<span class=\"findings\" data-findings=\"");
        for (std::size_t i = 0; i < l.Findings.findings.size(); ++i)
          out += (i > 0 ? " " : "") + std::string(simulation::FindingId(l.Findings.findings[i]));
        out += "\"> — " + EscapeHtml(words) + "</span>";
        // Needs a replayable attempt, a launch that missed, and a key later than the attempt's
        // first, since a replay that ends where it starts has nothing to show. The replay string
        // brings its own leading blank and lacks data-to, which is added here with this launch's
        // key.
        if (!replay.empty() && l.Findings.Missed() && l.Key > r.FirstKey)
          out += " <button type=\"button\" class=\"replay-launch screen-only\"" + replay + " data-to=\"" +
                 std::to_string(l.Key) + "\">" + EscapeHtml(Tr("Replay up to this launch")) + "</button>";
      }
      out += "</li>";
    }
    out += "</ol>\n";
    // Launches may hold fewer entries than LaunchCount; the sentence then keeps the reader from
    // taking the list as complete.
    if (static_cast<int64_t>(r.Launches.size()) < r.LaunchCount)
      out += "<p class=\"more\">" +
             Tr("The first {0} of {1} launches are shown.",
                {Grouped(static_cast<int64_t>(r.Launches.size())), Grouped(r.LaunchCount)}) +
             "</p>\n";
  }
  out += "</details>\n";
}

// Writes a figure per listed attempt: the pictures, the caption, the recorded part and the replay
// button. The index is the session's place on the page and makes the ids, so it must be the one
// that SessionPart used for its links.
void AttemptFigures(std::string& out, const Page& page, const SessionEntry& s, std::size_t index) {
  for (const AttemptEntry& a : s.Attempts) {
    const std::string caption = EscapeHtml(Caption(a));
    // The id is the target of the link in the session's table of attempts. The class final decides
    // whether the figure is printed: the print style hides the attempts without it.
    out += std::string("<figure class=\"attempt") + (a.Final ? " final" : "") + "\" id=\"" + SessionAnchor(index) +
           "-" + std::to_string(a.Number) + "\" data-task=\"" + std::to_string(a.Task) + "\"";
    // A negative Picture means that the attempt has none. The attribute counts from one, as the
    // class names of ViewClass do, while Picture itself counts from zero.
    if (a.Picture >= 0) out += " data-picture=\"" + std::to_string(a.Picture + 1) + "\"";
    out += ">\n";
    if (a.Picture >= 0) {
      const Picture& picture = page.Pictures[static_cast<std::size_t>(a.Picture)];
      for (std::size_t v = 0; v < picture.Views.size(); ++v) {
        // The caption is already escaped, so the label takes it as it is and escapes only the
        // view's name; this lets it stand inside the quoted attribute below.
        std::string label = caption;
        if (!picture.Views[v].Name.empty()) label += " " + EscapeHtml(picture.Views[v].Name) + ".";
        // The box is empty: its image comes from the background rule of its class. The role and
        // label give it the words that a background image cannot carry.
        out += "<div class=\"chart " + ViewClass(static_cast<std::size_t>(a.Picture), v) + "\" data-scroll=\"" +
               std::to_string(picture.Views[v].Scroll) + "\" role=\"img\" aria-label=\"" + label + "\"></div>\n";
      }
      out += "<figcaption>" + caption;
      // A single view needs no list of names. With several, the names follow the order in which
      // the boxes were just written, top to bottom.
      if (picture.Views.size() > 1) {
        out += Tr(" The pictures from top to bottom: ");
        for (std::size_t v = 0; v < picture.Views.size(); ++v)
          out += (v > 0 ? ", " : "") + EscapeHtml(picture.Views[v].Name);
        out += ".";
      }
      // The chart may hold fewer moves than were made; without this sentence the drawn track would
      // seem to end where the ship stopped.
      if (picture.DrawnMoves < picture.Moves)
        out += Tr(" The chart shows the first {0} of {1} moves.", {Grouped(picture.DrawnMoves), Grouped(picture.Moves)});
    } else {
      out += "<figcaption>" + caption +
             Tr(" No picture: the page shows at most {0} different pictures.", {std::to_string(page.Pictures.size())});
    }
    // Closes the figcaption that either branch above has opened, so a new branch must open one
    // too.
    out += Tr(" Line {0} of the protocol.", {std::to_string(a.Line)}) + "</figcaption>\n";
    // A replay needs the program in the page, a key recording for the session and at least one key
    // after the attempt's first. Recorded is tested before its keys are read, because it is
    // optional; the code below relies on that when replayed is true.
    const bool replayed = page.Program && s.Replay >= 0 && a.Recorded && a.Recorded->LastKey > a.Recorded->FirstKey;
    const std::string id = SessionAnchor(index) + "-" + std::to_string(a.Number);
    // Escaped as a whole here, since it goes straight into the data-title attributes of both kinds
    // of button.
    const std::string title =
        EscapeHtml(s.Pupil + Tr(", task {0}, attempt {1}", {std::to_string(a.Task), std::to_string(a.Number)}));
    // Hands over the button's attributes without data-to, because RecordedPart ends each of its
    // replays at a different launch. An empty string tells it to write no buttons.
    if (a.Recorded)
      RecordedPart(out, *a.Recorded,
                   replayed ? " data-attempt=\"" + id + "\" data-session=\"" + std::to_string(s.Replay) +
                                  "\" data-from=\"" + std::to_string(a.Recorded->FirstKey) + "\" data-title=\"" +
                                  title + "\""
                            : std::string());
    // The button for the whole attempt: from its first key to its last. It carries the same
    // attributes as the launches' buttons, so a change to one set belongs in the other as well.
    if (replayed) {
      out += "<p class=\"screen-only\"><button type=\"button\" class=\"replay\" data-attempt=\"" + id +
             "\" data-session=\"" + std::to_string(s.Replay) + "\" data-from=\"" +
             std::to_string(a.Recorded->FirstKey) + "\" data-to=\"" + std::to_string(a.Recorded->LastKey) +
             "\" data-title=\"" + title + "\">" + Tr("Replay the attempt") + "</button></p>\n";
    }
    out += "</figure>\n";
  }
}

// Writes a session in a fixed order: heading, totals, table of attempts, the count of those left
// out, the note on the recording, then the figures. The id is where the link in the sessions table
// leads.
void SessionPart(std::string& out, const Page& page, const SessionEntry& s, std::size_t index) {
  out += "<div class=\"session\" id=\"" + SessionAnchor(index) + "\">\n";
  // Tr's result goes into the page as it is, so the parts that come from the protocol are escaped
  // before they are filled in.
  out += "<h3>" +
         Tr("Session {0}: {1} at {2}, lesson {3}",
            {std::to_string(index + 1), EscapeHtml(DateText(s.Date)), EscapeHtml(s.Start), EscapeHtml(s.Lesson)}) +
         "</h3>\n";
  out += "<p>" + Tr("Tasks solved: {0}, ", {std::to_string(s.TasksSolved)}) + Attempts(s.AttemptCount) +
         Tr(", work time {0}", {Duration(s.Seconds)}) +
         (s.Closed ? std::string(".") : std::string(Tr("; the work broke off (the protocol is not closed)."))) +
         Tr(" File {0}, line {1}.", {EscapeHtml(s.File), std::to_string(s.Line)}) + "</p>\n";
  // A session without listed attempts gets no table, rather than a heading row with nothing under
  // it.
  if (!s.Attempts.empty()) {
    out += "<table class=\"sortable attempts\">\n<thead><tr>" +
           Headings({N_("Attempt"), N_("Task"), N_("Outcome"), N_("Moves"), N_("Off the field"), N_("Route legs"),
                     N_("Bases"), N_("Time"), N_("End of the track")}) +
           "</tr></thead>\n<tbody>\n";
    // Two numbers are at work: k is the row's place, kept as data-order for equal rows, while
    // a.Number is the attempt's own number and makes the link to its figure.
    for (std::size_t k = 0; k < s.Attempts.size(); ++k) {
      const AttemptEntry& a = s.Attempts[k];
      out += std::string("<tr") + (a.Solved ? " class=\"solved\"" : "") + " data-order=\"" + std::to_string(k) +
             "\">";
      out += "<td class=\"n\" data-v=\"" + std::to_string(a.Number) + "\"><a href=\"#" + SessionAnchor(index) +
             "-" + std::to_string(a.Number) + "\">" + std::to_string(a.Number) + "</a></td>";
      out += NumberCell(a.Task) + "<td class=\"outcome\">" + EscapeHtml(ProtocolText(a.Outcome)) + "</td>";
      out += NumberCell(a.Moves) + NumberCell(a.Refused) + CountCell(a.LegsDone, a.LegCount) +
             CountCell(a.BasesDone, a.BaseCount) + TimeCell(a.Seconds);
      // This cell has no data-v, so a click on its heading sorts the pairs as text, not by
      // distance or by either coordinate's value.
      out += "<td class=\"end\">" + std::to_string(a.EndX) + "," + std::to_string(a.EndY) + "</td></tr>\n";
    }
    out += "</tbody></table>\n";
  }
  if (s.Unlisted.Count > 0) out += "<p class=\"more\">" + UnlistedText(s.Unlisted) + "</p>\n";
  if (!s.RecordingNote.empty())
    out += "<p class=\"note\">" + EscapeHtml(Tr("Recording: {0}.", {s.RecordingNote})) + "</p>\n";
  AttemptFigures(out, page, s, index);
  out += "</div>\n";
}

// Writes a pupil's totals, repeated misreadings and listed sessions. The session_index is the
// caller's counter, taken by reference, so that the numbering goes on from one pupil to the next.
void PupilPart(std::string& out, const Page& page, const PupilEntry& pupil, std::size_t index,
               std::size_t& session_index) {
  out += "<section class=\"pupil\" id=\"" + PupilAnchor(index) + "\">\n<h2>" + EscapeHtml(pupil.Name) + "</h2>\n";
  // A task's number is its place in Tasks plus one. With the first and third solved this gives "1,
  // 3", which the line below puts in brackets; with none solved the brackets are dropped.
  std::string solved;
  for (std::size_t t = 0; t < pupil.Tasks.size(); ++t)
    if (pupil.Tasks[t].Solved) solved += (solved.empty() ? "" : ", ") + std::to_string(t + 1);
  out += "<p>" + Tr("Tasks solved: {0} of {1}", {std::to_string(pupil.TasksSolved()), std::to_string(pupil.Tasks.size())}) +
         (solved.empty() ? "" : " (" + solved + ")") + "; " + Attempts(pupil.AttemptCount) + ", " +
         base::TrN("{0} session", "{0} sessions", Count(pupil.SessionCount), {Grouped(pupil.SessionCount)}) +
         Tr(", work time {0}", {Duration(pupil.Seconds)}) + ".</p>\n";
  // Gathers "task 2: …; task 4: …" from the tasks that have patterns. It stays plain text until
  // the whole sentence is escaped.
  std::string repeated;
  for (std::size_t t = 0; t < pupil.Tasks.size(); ++t) {
    std::string task;
    for (const simulation::Pattern& p : pupil.Tasks[t].Patterns) task += (task.empty() ? "" : "; ") + PatternWords(p);
    if (!task.empty()) repeated += (repeated.empty() ? "" : "; ") + Tr("task {0}: {1}", {std::to_string(t + 1), task});
  }
  if (!repeated.empty())
    out += "<p class=\"patterns\">" + EscapeHtml(Tr("Repeated misreadings: {0}.", {repeated})) + "</p>\n";
  // The increment hands the old value to SessionPart and moves the caller's counter on, once per
  // listed session. Skipping a session here without skipping it in RunsTable would shift the links
  // after it.
  for (const SessionEntry& s : pupil.Sessions) SessionPart(out, page, s, session_index++);
  if (pupil.UnlistedSessions > 0)
    out += "<p class=\"more\">" +
           base::TrN("…and {0} more session", "…and {0} more sessions", Count(pupil.UnlistedSessions),
                     {Grouped(pupil.UnlistedSessions)}) +
           " (" + Attempts(pupil.UnlistedSessionAttempts) + ")" + Tr(", which the page does not show.") + "</p>\n";
  out += "</section>\n";
}

// The file name and the reason come from outside the program and are escaped; with no problems
// listed, not even the heading is written.
void ProblemList(std::string& out, const Page& page) {
  if (page.Problems.empty()) return;
  out += "<section class=\"problems\">\n<h2>" + std::string(Tr("Skipped lines of the protocols")) +
         "</h2>\n<ul class=\"problems\">\n";
  for (const ProblemEntry& p : page.Problems)
    out += "<li>" + EscapeHtml(p.File) + Tr(", line {0}: ", {std::to_string(p.Line)}) + EscapeHtml(p.What) + "</li>\n";
  out += "</ul>\n";
  if (page.UnlistedProblems > 0)
    out += "<p class=\"more\">" +
           base::TrN("…and {0} more skipped line.", "…and {0} more skipped lines.", Count(page.UnlistedProblems),
                     {Grouped(page.UnlistedProblems)}) +
           "</p>\n";
  out += "</section>\n";
}

// Rounds to halves as Decimal does, but writes no thousands marks and uses a comma in both
// languages: 1234.5 gives "1234,5". The comma needs no quoting, as the fields are parted by
// semicolons. No value gives an empty field, not a zero.
std::string CsvNumber(const std::optional<double>& value) {
  if (!value) return {};
  const auto halves = static_cast<int64_t>(*value * 2 + 0.5);
  return std::to_string(halves / 2) + (halves % 2 != 0 ? ",5" : "");
}

}  // namespace

// Quotes a field only when it holds a semicolon, a quote or a line break, and doubles the quotes
// inside: a;"b" becomes "a;""b""". Other text is returned unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Leaves the body open: the caller writes the content and the closing tags. The title is escaped
// but the extra style is put in as it is, after kStyle, so that its rules win over equal ones
// there.
std::string PageStart(const std::string& title, const std::string& style) {
  return "<!DOCTYPE html>\n<html lang=\"" + Language() + "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + EscapeHtml(title) +
         "</title>\n<style>" + std::string(kStyle) + style + "</style>\n</head>\n<body>\n";
}

int PupilEntry::TasksSolved() const {
  int n = 0;
  // Solved adds as 0 or 1.
  for (const PupilTask& t : Tasks) n += t.Solved;
  return n;
}

// Makes any bytes fit to show: valid UTF-8 passes through, while control characters and broken
// bytes become \x and two hex digits, so a line feed turns into \x0A. A backslash in the input is
// not doubled, so the result is meant for reading and cannot be turned back for certain.
std::string Printable(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned b) {
    out += "\\x";
    out += kHex[(b >> 4) & 15];
    out += kHex[b & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        escape(b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A whole, shortest UTF-8 sequence of a character that is not a control.
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // The length follows from the first byte; a stray continuation byte gives 0 and fails. The
    // check against the text's size must come before the loop, which reads the following bytes.
    bool valid = length > 0 && b < 0xF5 && i + length <= text.size();
    // Keeps the payload bits of the first byte; the loop adds six more per byte. For Ё, the bytes
    // D0 81 give 0x10, then 0x10 shifted by six plus 1, which is 0x401.
    char32_t c = length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // The least value that needs this many bytes. It turns away overlong forms: C0 AF would decode
    // to 0x2F, a slash, but two bytes must give at least 0x80.
    const char32_t lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // Also turns away the surrogates and values above the last Unicode code point, which are not
    // valid in UTF-8.
    valid = valid && c >= lowest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid) {
      // Steps on by one byte, not by the length that the first byte promised, so that good text
      // after a broken byte is kept: E2 followed by "A" gives \xE2A.
      escape(b);
      ++i;
    } else if (c < 0xA0) {  // the second set of control characters
      // The character is written by its value, not by its two bytes: C2 85 becomes \x85. Both
      // bytes are consumed.
      escape(static_cast<unsigned>(c));
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// Runs Printable first, then replaces the five characters that matter in markup. Both kinds of
// quotes are covered, so the result fits in attributes as well as in text. Use it once per text: a
// second pass would turn "&lt;" into "&amp;lt;".
std::string EscapeHtml(const std::string& text) {
  const std::string printable = Printable(text);
  std::string out;
  out.reserve(printable.size());
  for (const char c : printable) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The digits are grouped without the sign, which is put back at the end; otherwise the minus would
// count as a digit and -123 would gain a separator after it.
std::string Grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // The thousands parted as the teacher's language parts them: by a
  // no-break space in Russian, so that a count never breaks across two
  // lines, by a comma in English.
  const char* separator = Language() == "en" ? "," : "\u00A0";
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before a digit when the digits left, itself included, make whole groups of
    // three. In 1234567 that is at i = 1, with six left, and at i = 4, with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Takes the values as a copy because it sorts them. Of 9, 3 and 5 it gives 5; of 7 and 4 the mean
// of the two, 5.5. An empty list gives no value, which the page shows as a dash and the
// spreadsheet as an empty field.
std::optional<double> Median(std::vector<int64_t> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  if (values.size() % 2 != 0) return static_cast<double>(values[mid]);
  // Converted before adding, so that the sum of two large values cannot overflow the integer type.
  return (static_cast<double>(values[mid - 1]) + static_cast<double>(values[mid])) / 2;
}

// Hours appear only when there are any: 3725 seconds are split into 1, 2 and 5, while 125 give
// just minutes and seconds, 2 and 5. A negative time counts as zero.
std::string Duration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  auto two = [](int64_t n) { return shell::TwoDigits(static_cast<unsigned>(n)); };
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0) return std::to_string(h) + ":" + two(m) + ":" + two(s);
  return std::to_string(m) + ":" + two(s);
}

// The window of the replay, the sessions' keys, and the program with the
// lesson, for the replay's script (kverti-report.js of the browser build).
void ReplayPart(std::string& out, const Page& page) {
  // Program must be set: BuildPage calls this only when it is. The window and the data elements
  // are written before the scripts, because an inline script runs as soon as the browser reaches
  // it and would not find elements that come later.
  const ReplayProgram& program = *page.Program;
  // The form with method dialog lets the Close button shut the window without any script. The ids
  // here are what the style in kReplayStyle refers to.
  out += "<dialog id=\"replay\" class=\"screen-only\" aria-labelledby=\"replay-title\">\n"
         "<div class=\"head\"><strong id=\"replay-title\"></strong><form method=\"dialog\"><button>" +
         std::string(Tr("Close")) +
         "</button></form></div>\n"
         "<div class=\"stage\"><canvas id=\"replay-screen\" width=\"640\" height=\"480\"></canvas>"
         "<p id=\"replay-forward\" hidden>" +
         Tr("Winding on to the attempt's start…") +
         "</p></div>\n"
         "<div class=\"controls\"><button type=\"button\" id=\"replay-play\">" +
         Tr("Pause") + "</button><button type=\"button\" id=\"replay-step\">" + Tr("Step") +
         "</button><button type=\"button\" id=\"replay-again\">" + Tr("From the start") + "</button><label>" +
         Tr("Speed") +
         " <select id=\"replay-speed\"><option value=\"0.5\">×½</option>"
         "<option value=\"1\" selected>×1</option><option value=\"2\">×2</option><option value=\"4\">×4</option>"
         "<option value=\"8\">×8</option></select></label></div>\n"
         "<p id=\"replay-status\" role=\"status\"></p>\n"
         "<p class=\"note\">" +
         Tr("The program takes the pupil's keys as it took them from the pupil; pauses of the pupil longer than "
            "3 seconds are cut to 3 seconds. “Step” gives one key.") +
         "</p>\n</dialog>\n";
  // The key words are a recording's, which the reader takes only when they
  // name keys; "<" is written escaped all the same, so that nothing in the
  // data can end its element.
  auto json_string = [](const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') {
        quoted += '\\';
        quoted += c;
      } else if (c == '<') {
        quoted += "\\u003c";
      } else if (static_cast<unsigned char>(c) >= 0x20) {
        quoted += c;
      }
    }
    return quoted + "\"";
  };
  // The browser does not run a script element of this type; it only keeps the text. Its form is
  // {"sessions":[{"keys":[["word",milliseconds],…]},…]}, in the order of page.Replays. The buttons
  // name a session by its Replay number, so the order must not be changed here alone.
  out += "<script type=\"application/json\" id=\"kv-replays\">{\"sessions\":[";
  for (std::size_t i = 0; i < page.Replays.size(); ++i) {
    out += i > 0 ? ",\n{\"keys\":[" : "\n{\"keys\":[";
    for (std::size_t k = 0; k < page.Replays[i].size(); ++k) {
      const RecordedKey& key = page.Replays[i][k];
      out += (k > 0 ? ",[" : "[") + json_string(key.Word) + "," + std::to_string(key.Milliseconds) + "]";
    }
    out += "]}";
  }
  out += "]}</script>\n";
  // The lesson, and the program and wasm after it, are stored as Base64, whose alphabet has no
  // "<", so nothing in them can end the element early.
  out += "<script type=\"application/octet-stream\" id=\"kv-lesson\">" + Base64(program.Lesson) + "</script>\n";
  out += "<script type=\"application/octet-stream\" id=\"kv-program\">" + base::EncodeBase64(program.Program) +
         "</script>\n";
  out += "<script type=\"application/octet-stream\" id=\"kv-wasm\">" + Base64(program.Wasm) + "</script>\n";
  // The scripts as the browser build has them; a "</script" in them would
  // end the element, so it is written as the same string split in two.
  auto inline_script = [](std::string text) {
    // Replaces the two characters "</" by the three of "<\/", then moves on past them to the rest.
    // In a JavaScript string "\/" means "/", so the script's strings keep their value. The text is
    // taken by value because it is edited.
    for (std::size_t at = 0; (at = text.find("</script", at)) != std::string::npos; at += 3) text.replace(at, 2, "<\\/");
    return "<script>" + text + "</script>\n";
  };
  // With texts present, the page gets a lookup function as well: it finds the English text for a
  // string, or keeps the string itself, and fills {0}, {1} and so on from its arguments, leaving a
  // placeholder without an argument as it is. Both go before the program's scripts, so that those
  // find them on starting.
  if (!program.Texts.empty()) {
    out += inline_script(program.Texts) +
           inline_script("window.kvertiLanguage = { language: 'en', t: (s, ...v) => "
                         "(Object.hasOwn(window.kvertiEnglishTexts || {}, s) ? window.kvertiEnglishTexts[s] : s)"
                         ".replace(/\\{(\\d)\\}/g, (w, k) => (Number(k) < v.length ? String(v[Number(k)]) : w)) };");
  }
  // These run in the order written, so the order matters wherever a later script uses what an
  // earlier one defines.
  out += inline_script(program.Keys) + inline_script(program.Bytes) + inline_script(program.Script);
}

// Builds the whole page as one string: the head with the images in its style, the totals, the two
// class tables, the pupils, the skipped lines and the scripts. It reads the Page and changes
// nothing in it.
std::string BuildPage(const Page& page) {
  // One style rule per view carries the PNG inside the page as a data URL, so the page needs no
  // image files beside it and a picture that several attempts share is stored once.
  std::string pictures;
  for (std::size_t p = 0; p < page.Pictures.size(); ++p)
    for (std::size_t v = 0; v < page.Pictures[p].Views.size(); ++v) {
      pictures += '.';
      pictures += ViewClass(p, v);
      pictures += " { background-image: url(\"data:image/png;base64,";
      pictures += Base64(page.Pictures[p].Views[v].Png);
      pictures += "\"); }\n";
    }
  // The replay's style is added only when the page holds the program, the same condition that
  // writes the replay window at the end.
  std::string out = PageStart(page.Title, (page.Program ? std::string(kReplayStyle) : std::string()) + pictures);
  out += "<h1>" + EscapeHtml(page.Title) + "</h1>\n";
  // Added up from the pupils' own counts and not from the listed sessions, so the ones left out of
  // the page still count.
  int64_t sessions = 0, attempts = 0;
  for (const PupilEntry& p : page.Pupils) {
    sessions += p.SessionCount;
    attempts += p.AttemptCount;
  }
  const auto pupils = static_cast<int64_t>(page.Pupils.size());
  out += "<p>" + Tr("Report on the lesson {0}: ", {EscapeHtml(page.Lesson)}) +
         base::TrN("{0} pupil", "{0} pupils", Count(pupils), {Grouped(pupils)}) + ", " +
         base::TrN("{0} session", "{0} sessions", Count(sessions), {Grouped(sessions)}) + ", " + Attempts(attempts) +
         ".</p>\n";
  // These files are named apart because they add no pupil to the count above. The bare file name
  // is shown and the full path is kept in the title, which tells apart files of the same name in
  // different folders.
  if (!page.EmptyProtocols.empty()) {
    const bool one = page.EmptyProtocols.size() == 1;
    out += std::string("<p class=\"note\">") +
           (one ? Tr("A protocol without sessions (not counted as a pupil): ")
                : Tr("Protocols without sessions (not counted as pupils): "));
    for (std::size_t i = 0; i < page.EmptyProtocols.size(); ++i) {
      const std::string& file = page.EmptyProtocols[i];
      out += (i > 0 ? ", " : "") + std::string("<span class=\"file\" title=\"") + EscapeHtml(file) + "\">" +
             EscapeHtml(FileNamePart(file)) + "</span>";
    }
    out += ".</p>\n";
  }
  TaskTable(out, page);
  RunsTable(out, page);
  if (!page.ReplayNote.empty()) out += "<p class=\"note screen-only\">" + EscapeHtml(page.ReplayNote) + "</p>\n";
  if (page.AttemptsWithoutPicture > 0)
    out += "<p class=\"more\">" +
           base::TrN("{0} attempt has no picture: the page shows at most {1} different pictures.",
                     "{0} attempts have no picture: the page shows at most {1} different pictures.",
                     Count(page.AttemptsWithoutPicture),
                     {Grouped(page.AttemptsWithoutPicture), std::to_string(page.Pictures.size())}) +
           "</p>\n";
  // Starts from zero and walks pupils and sessions in the order RunsTable did, which is what makes
  // the links in that table reach the right sessions.
  std::size_t session_index = 0;
  for (std::size_t i = 0; i < page.Pupils.size(); ++i) PupilPart(out, page, page.Pupils[i], i, session_index);
  ProblemList(out, page);
  // Stands after the tables because it looks them up at once, without waiting for the page to
  // load; placed in the head it would find none.
  out += "<script>" + std::string(kScript) + "</script>\n";
  if (page.Program) ReplayPart(out, page);
  out += "</body>\n</html>\n";
  return out;
}

// Builds two tables in one file, the tasks and then the pupils, with a blank line between them.
// Semicolons part the fields and each row ends in CR LF.
std::string BuildCsv(const Page& page) {
  // The UTF-8 byte order mark, by which a spreadsheet program can tell that the file is not in the
  // system's local encoding.
  std::string out = "\xEF\xBB\xBF";
  // The whole heading row is one translated text, so a translation must keep its ten fields and
  // their order in line with the values written below.
  out += std::string(Tr("Task;Conditions;Pupils;Solved;Tried;Attempts;Time to solve, median (s);"
                        "Moves to solve, median;Fuel ran out (attempts);Stopped by the teacher (attempts)")) +
         "\r\n";
  // Numbers are written without thousands marks, unlike on the page, so that they can be read as
  // numbers. Titles pass through Printable first, which turns line breaks into visible text, and
  // then get quotes if they need them.
  for (const TaskSummary& t : page.Tasks) {
    out += std::to_string(t.Task) + ";" + CsvField(Printable(t.Title)) + ";" + std::to_string(t.Pupils) + ";" +
           std::to_string(t.Solved) + ";" + std::to_string(t.Tried) + ";" + std::to_string(t.Attempts) + ";" +
           CsvNumber(t.MedianSeconds) + ";" + CsvNumber(t.MedianMoves) + ";" + std::to_string(t.FuelOut) + ";" +
           std::to_string(t.Stopped) + "\r\n";
  }
  // The fixed columns are followed by two blocks with a column per task: the results, then the
  // repeated misreadings.
  out += "\r\n" + std::string(Tr("Pupil;Tasks solved;Attempts;Sessions;Work time (s)"));
  for (const TaskSummary& t : page.Tasks) out += ";" + CsvField(Tr("Task {0}", {std::to_string(t.Task)}));
  for (const TaskSummary& t : page.Tasks) out += ";" + CsvField(Tr("Task {0}: repeated misreadings", {std::to_string(t.Task)}));
  out += "\r\n";
  for (const PupilEntry& p : page.Pupils) {
    // The work time stays in seconds here, where the page shows it as hours, minutes and seconds,
    // so that it can be added up.
    out += CsvField(Printable(p.Name)) + ";" + std::to_string(p.TasksSolved()) + ";" + std::to_string(p.AttemptCount) +
           ";" + std::to_string(p.SessionCount) + ";" + std::to_string(p.Seconds);
    // The columns were headed from page.Tasks, so a pupil's Tasks must have the same number and
    // order, or the cells shift. A task without attempts gives an empty field, which keeps "not
    // tried" apart from "not solved".
    for (const PupilTask& t : p.Tasks)
      out += ";" + std::string(t.Solved ? Tr("solved") : t.Attempts > 0 ? Tr("not solved") : "");
    // Patterns are joined by "; ", which holds the field separator, so CsvField is needed to quote
    // a task with more than one. A task with none still writes its empty field to keep the columns
    // in place.
    for (const PupilTask& t : p.Tasks) {
      std::string patterns;
      for (const simulation::Pattern& pattern : t.Patterns)
        patterns += (patterns.empty() ? "" : "; ") + PatternWords(pattern);
      out += ";" + CsvField(patterns);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace kvtool::report
