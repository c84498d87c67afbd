// The report page put together as text: the style (the screen's and the
// printed page's), the class's summary per task, the sortable table of the
// runs, each pupil's runs with their attempts and pictures, the skipped lines,
// and the script that sorts a table when its column heading is clicked; and
// the summary as a table for a spreadsheet.
#include "report_page.h"

#include "report_findings.h"
#include "translate.h"

#include <algorithm>
#include <string_view>

#include "base/base64.h"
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

std::string Base64(const std::vector<uint8_t>& bytes) {
  return base::EncodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string Cell(const std::string& text) { return "<td>" + EscapeHtml(text) + "</td>"; }
// A cell of free text (a name, a path, a condition), which may break
// anywhere where the paper has no room for it.
std::string TextCell(const std::string& text) { return "<td class=\"w\">" + EscapeHtml(text) + "</td>"; }
std::string NumberCell(int64_t value) {
  return "<td class=\"n\" data-v=\"" + std::to_string(value) + "\">" + Grouped(value) + "</td>";
}
std::string CountCell(int done, int total) {
  if (total == 0) return "<td class=\"n\" data-v=\"-1\">—</td>";
  return "<td class=\"n\" data-v=\"" + std::to_string(done) + "\">" + std::to_string(done) + " из " +
         std::to_string(total) + "</td>";
}
std::string TimeCell(int64_t seconds) {
  return "<td class=\"n\" data-v=\"" + std::to_string(seconds) + "\">" + Duration(seconds) + "</td>";
}

// A median as a teacher reads it: a whole number, or one with a half.
std::string Decimal(double value) {
  const auto halves = static_cast<int64_t>(value * 2 + 0.5);
  return Grouped(halves / 2) + (halves % 2 != 0 ? ",5" : "");
}

// The last part of a path as the command line named it (UTF-8, so not put
// through the system's narrow paths).
std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("/\\:");
#else
  const std::size_t slash = path.rfind('/');
#endif
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SessionAnchor(std::size_t index) { return "session-" + std::to_string(index + 1); }
std::string PupilAnchor(std::size_t index) { return "pupil-" + std::to_string(index + 1); }
std::string ViewClass(std::size_t picture, std::size_t view) {
  return "pv" + std::to_string(picture + 1) + "-" + std::to_string(view + 1);
}

void TaskTable(std::string& out, const Page& page) {
  out += "<h2>Итоги класса по задачам</h2>\n<table id=\"tasks\">\n<thead><tr><th>Задача</th><th>Условие</th>"
         "<th>Решили</th><th>Пробовали</th><th>Попыток</th><th>Время до решения</th><th>Ходов до решения</th>"
         "<th>Кончилось топливо</th><th>Остановил учитель</th></tr></thead>\n<tbody>\n";
  for (const TaskSummary& t : page.Tasks) {
    out += "<tr>" + NumberCell(t.Task) + TextCell(t.Title);
    out += "<td class=\"n\" data-v=\"" + std::to_string(t.Solved) + "\">" + std::to_string(t.Solved) + " из " +
           std::to_string(t.Pupils) + "</td>";
    out += NumberCell(t.Tried) + NumberCell(t.Attempts);
    out += "<td class=\"n\">" +
           (t.MedianSeconds ? Duration(static_cast<int64_t>(*t.MedianSeconds + 0.5)) : std::string("—")) + "</td>";
    out += "<td class=\"n\">" + (t.MedianMoves ? Decimal(*t.MedianMoves) : std::string("—")) + "</td>";
    out += NumberCell(t.FuelOut) + NumberCell(t.Stopped) + "</tr>\n";
  }
  out += "</tbody></table>\n<p class=\"note\">Решили и пробовали — число учеников. Время и ходы до решения — "
         "медианы по решившим: всё время и все ходы их попыток до первого решения. Кончилось топливо и "
         "остановил учитель (через меню учителя) — число попыток.</p>\n";
  // The misreadings that pupils repeat, task by task: only where there are any.
  std::string repeated;
  for (const TaskSummary& t : page.Tasks) {
    std::string task;
    for (int f = 0; f < simulation::kFindingCount; ++f) {
      const int pupils = t.PatternPupils[static_cast<std::size_t>(f)];
      if (pupils == 0) continue;
      task += (task.empty() ? "" : "; ") +
              Tr("{0}: pupils {1}", {PatternName(static_cast<simulation::Finding>(f)), std::to_string(pupils)});
    }
    if (!task.empty()) repeated += "<li>" + EscapeHtml(Tr("task {0}: {1}", {std::to_string(t.Task), task})) + "</li>";
  }
  if (!repeated.empty())
    out += "<div class=\"patterns\"><p>" + EscapeHtml(Tr("Misreadings that pupils repeat:")) + "</p><ul>" + repeated +
           "</ul></div>\n";
}

void RunsTable(std::string& out, const Page& page) {
  out += "<h2>Сеансы работы</h2>\n<table id=\"summary\" class=\"sortable\">\n<thead><tr><th>№</th><th>Ученик</th>"
         "<th>Дата</th><th>Начало</th><th>Урок</th><th>Решено задач</th><th>Попыток</th><th>Ходов</th>"
         "<th>Выходов за поле</th><th>Время</th></tr></thead>\n<tbody>\n";
  std::size_t i = 0;
  int64_t unlisted = 0;
  for (const PupilEntry& pupil : page.Pupils) {
    unlisted += pupil.UnlistedSessions;
    for (const SessionEntry& s : pupil.Sessions) {
      out += "<tr data-order=\"" + std::to_string(i) + "\">";
      out += "<td class=\"n\" data-v=\"" + std::to_string(i + 1) + "\"><a href=\"#" + SessionAnchor(i) + "\">" +
             std::to_string(i + 1) + "</a></td>";
      out += TextCell(s.Pupil);
      out += "<td data-v=\"" + std::to_string(s.SortKey) + "\">" + EscapeHtml(s.Date) + "</td>";
      out += Cell(s.Start) + TextCell(s.Lesson);
      out += NumberCell(s.TasksSolved) + NumberCell(s.AttemptCount);
      out += NumberCell(s.Moves) + NumberCell(s.Refused) + TimeCell(s.Seconds);
      out += "</tr>\n";
      ++i;
    }
  }
  out += "</tbody></table>\n";
  if (unlisted > 0)
    out += "<p class=\"more\">…и ещё " + Counted(unlisted, "сеанс", "сеанса", "сеансов") +
           ", которых страница не показывает; их попытки учтены в итогах.</p>\n";
  out += "<p class=\"screen-only note\">Щелчок по заголовку столбца сортирует таблицу.</p>\n";
}

std::string UnlistedText(const UnlistedAttempts& u) {
  std::string text = "…и ещё " + Counted(u.Count, "попытка", "попытки", "попыток");
  if (u.WithoutMoves == u.Count) return text + " без ходов.";
  text += ", которых таблица не показывает";
  std::vector<std::string> parts;
  if (u.Solved > 0) parts.push_back("решено " + Grouped(u.Solved));
  if (u.WithoutMoves > 0) parts.push_back("без ходов " + Grouped(u.WithoutMoves));
  if (!parts.empty()) {
    text += ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? ", " : "") + parts[i];
  }
  return text + ".";
}

// The words under a picture: the task, how the attempt went and where the
// ship stopped.
std::string Caption(const AttemptEntry& a) {
  std::string text = "Задача " + std::to_string(a.Task) + ", попытка " + std::to_string(a.Number) + ": " +
                     a.Outcome + ". Время " + Duration(a.Seconds) + ", " + Counted(a.Moves, "ход", "хода", "ходов") +
                     ".";
  if (a.Moves == 0)
    text += " Корабль не сдвинулся с места.";
  else
    text += " Корабль остановился в точке (" + std::to_string(a.EndX) + "; " + std::to_string(a.EndY) + ").";
  return text;
}

std::string Point(int x, int y) { return "(" + std::to_string(x) + "; " + std::to_string(y) + ")"; }

std::string Seconds(int64_t milliseconds) {
  const int64_t tenths = (milliseconds + 50) / 100;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " с";
}

// What the recording tells of an attempt: its refused predictions, the
// launches with their gauges and times, the help and conditions looked at.
// `replay`: the attributes of the attempt's replay button but where it
// stops, when the page replays it; a launch that misses then gets a replay
// of its own that stops right after it.
void RecordedPart(std::string& out, const RecordedAttempt& r, const std::string& replay) {
  std::string summary = "По записи: " + Counted(r.LaunchCount, "запуск", "запуска", "запусков");
  if (r.Refused > 0)
    summary += ", отказано из них: " + std::to_string(r.Refused) +
               " («Вы должны сначала указать, куда попадет корабль»)";
  if (r.Help > 0) summary += ", помощь открыта " + Counted(r.Help, "раз", "раза", "раз");
  if (r.Conditions > 0) summary += ", условия открыты " + Counted(r.Conditions, "раз", "раза", "раз");
  if (r.Restarted) summary += ", задача начата заново (F10)";
  summary += ".";
  // The findings judge levels; a pupil's step has none.
  if (std::any_of(r.Launches.begin(), r.Launches.end(), [](const RecordedLaunch& l) { return l.Step; }))
    summary += std::string(" ") + Tr("Pupils' steps are not judged: they have no levels.");
  out += "<details class=\"recorded\"" + std::string(r.Refused > 0 ? " open" : "") + "><summary>" +
         EscapeHtml(summary) + "</summary>\n";
  if (!r.Launches.empty()) {
    out += "<ol class=\"launches\">";
    for (const RecordedLaunch& l : r.Launches) {
      std::string text = "через " + Seconds(l.Milliseconds);
      if (!l.Step) text += ", двигатели " + std::to_string(l.Left) + " и " + std::to_string(l.Right);
      out += std::string("<li") + (l.Refused ? " class=\"refused\"" : "") + ">" + EscapeHtml(text);
      if (l.Refused)
        out += EscapeHtml(": отказ, прогноз неверен: указана точка " + Point(l.AimX, l.AimY) +
                          ", корабль пошёл бы в " + Point(l.LandX, l.LandY));
      if (!l.Step) {
        // What the levels tell of how the pupil read the chart.
        std::string words = FindingWords(l.Findings, l.Left, l.Right);
        if (l.Findings.target)
          words = Tr("target {0}", {Point(l.Findings.target->at.X, l.Findings.target->at.Y)}) + ": " + words;
        out += std::string("<span class=\"findings\" data-findings=\"");
        for (std::size_t i = 0; i < l.Findings.findings.size(); ++i)
          out += (i > 0 ? " " : "") + std::string(simulation::FindingId(l.Findings.findings[i]));
        out += "\"> — " + EscapeHtml(words) + "</span>";
        if (!replay.empty() && l.Findings.Missed() && l.Key > r.FirstKey)
          out += " <button type=\"button\" class=\"replay-launch screen-only\"" + replay + " data-to=\"" +
                 std::to_string(l.Key) + "\">" + EscapeHtml(Tr("Replay up to this launch")) + "</button>";
      }
      out += "</li>";
    }
    out += "</ol>\n";
    if (static_cast<int64_t>(r.Launches.size()) < r.LaunchCount)
      out += "<p class=\"more\">Показаны первые " + Grouped(static_cast<int64_t>(r.Launches.size())) + " из " +
             Grouped(r.LaunchCount) + " запусков.</p>\n";
  }
  out += "</details>\n";
}

void AttemptFigures(std::string& out, const Page& page, const SessionEntry& s, std::size_t index) {
  for (const AttemptEntry& a : s.Attempts) {
    const std::string caption = EscapeHtml(Caption(a));
    out += std::string("<figure class=\"attempt") + (a.Final ? " final" : "") + "\" id=\"" + SessionAnchor(index) +
           "-" + std::to_string(a.Number) + "\" data-task=\"" + std::to_string(a.Task) + "\"";
    if (a.Picture >= 0) out += " data-picture=\"" + std::to_string(a.Picture + 1) + "\"";
    out += ">\n";
    if (a.Picture >= 0) {
      const Picture& picture = page.Pictures[static_cast<std::size_t>(a.Picture)];
      for (std::size_t v = 0; v < picture.Views.size(); ++v) {
        std::string label = caption;
        if (!picture.Views[v].Name.empty()) label += " " + EscapeHtml(picture.Views[v].Name) + ".";
        out += "<div class=\"chart " + ViewClass(static_cast<std::size_t>(a.Picture), v) + "\" data-scroll=\"" +
               std::to_string(picture.Views[v].Scroll) + "\" role=\"img\" aria-label=\"" + label + "\"></div>\n";
      }
      out += "<figcaption>" + caption;
      if (picture.Views.size() > 1) {
        out += " Рисунки сверху вниз: ";
        for (std::size_t v = 0; v < picture.Views.size(); ++v)
          out += (v > 0 ? ", " : "") + EscapeHtml(picture.Views[v].Name);
        out += ".";
      }
      if (picture.DrawnMoves < picture.Moves)
        out += " На карте первые " + Grouped(picture.DrawnMoves) + " из " + Grouped(picture.Moves) + " ходов.";
    } else {
      out += "<figcaption>" + caption + " Рисунка нет: страница показывает не больше " +
             std::to_string(page.Pictures.size()) + " разных рисунков.";
    }
    out += " Строка " + std::to_string(a.Line) + " протокола.</figcaption>\n";
    const bool replayed = page.Program && s.Replay >= 0 && a.Recorded && a.Recorded->LastKey > a.Recorded->FirstKey;
    const std::string id = SessionAnchor(index) + "-" + std::to_string(a.Number);
    const std::string title =
        EscapeHtml(s.Pupil + ", задача " + std::to_string(a.Task) + ", попытка " + std::to_string(a.Number));
    if (a.Recorded)
      RecordedPart(out, *a.Recorded,
                   replayed ? " data-attempt=\"" + id + "\" data-session=\"" + std::to_string(s.Replay) +
                                  "\" data-from=\"" + std::to_string(a.Recorded->FirstKey) + "\" data-title=\"" +
                                  title + "\""
                            : std::string());
    if (replayed) {
      out += "<p class=\"screen-only\"><button type=\"button\" class=\"replay\" data-attempt=\"" + id +
             "\" data-session=\"" + std::to_string(s.Replay) + "\" data-from=\"" +
             std::to_string(a.Recorded->FirstKey) + "\" data-to=\"" + std::to_string(a.Recorded->LastKey) +
             "\" data-title=\"" + title + "\">Повтор попытки</button></p>\n";
    }
    out += "</figure>\n";
  }
}

void SessionPart(std::string& out, const Page& page, const SessionEntry& s, std::size_t index) {
  out += "<div class=\"session\" id=\"" + SessionAnchor(index) + "\">\n";
  out += "<h3>Сеанс " + std::to_string(index + 1) + ": " + EscapeHtml(s.Date) + " в " + EscapeHtml(s.Start) +
         ", урок " + EscapeHtml(s.Lesson) + "</h3>\n";
  out += "<p>Решено задач: " + std::to_string(s.TasksSolved) + ", " +
         Counted(s.AttemptCount, "попытка", "попытки", "попыток") + ", время работы " + Duration(s.Seconds) +
         (s.Closed ? "." : "; работа оборвалась (протокол не закрыт).") + " Файл " + EscapeHtml(s.File) +
         ", строка " + std::to_string(s.Line) + ".</p>\n";
  if (!s.Attempts.empty()) {
    out += "<table class=\"sortable attempts\">\n<thead><tr><th>Попытка</th><th>Задача</th><th>Итог</th>"
           "<th>Ходов</th><th>Выходов за поле</th><th>Участков маршрута</th><th>Баз</th><th>Время</th>"
           "<th>Конец пути</th></tr></thead>\n<tbody>\n";
    for (std::size_t k = 0; k < s.Attempts.size(); ++k) {
      const AttemptEntry& a = s.Attempts[k];
      out += std::string("<tr") + (a.Solved ? " class=\"solved\"" : "") + " data-order=\"" + std::to_string(k) +
             "\">";
      out += "<td class=\"n\" data-v=\"" + std::to_string(a.Number) + "\"><a href=\"#" + SessionAnchor(index) +
             "-" + std::to_string(a.Number) + "\">" + std::to_string(a.Number) + "</a></td>";
      out += NumberCell(a.Task) + "<td class=\"outcome\">" + EscapeHtml(a.Outcome) + "</td>";
      out += NumberCell(a.Moves) + NumberCell(a.Refused) + CountCell(a.LegsDone, a.LegCount) +
             CountCell(a.BasesDone, a.BaseCount) + TimeCell(a.Seconds);
      out += "<td class=\"end\">" + std::to_string(a.EndX) + "," + std::to_string(a.EndY) + "</td></tr>\n";
    }
    out += "</tbody></table>\n";
  }
  if (s.Unlisted.Count > 0) out += "<p class=\"more\">" + UnlistedText(s.Unlisted) + "</p>\n";
  if (!s.RecordingNote.empty()) out += "<p class=\"note\">Запись: " + EscapeHtml(s.RecordingNote) + ".</p>\n";
  AttemptFigures(out, page, s, index);
  out += "</div>\n";
}

void PupilPart(std::string& out, const Page& page, const PupilEntry& pupil, std::size_t index,
               std::size_t& session_index) {
  out += "<section class=\"pupil\" id=\"" + PupilAnchor(index) + "\">\n<h2>" + EscapeHtml(pupil.Name) + "</h2>\n";
  std::string solved;
  for (std::size_t t = 0; t < pupil.Tasks.size(); ++t)
    if (pupil.Tasks[t].Solved) solved += (solved.empty() ? "" : ", ") + std::to_string(t + 1);
  out += "<p>Решено задач: " + std::to_string(pupil.TasksSolved()) + " из " + std::to_string(pupil.Tasks.size()) +
         (solved.empty() ? "" : " (" + solved + ")") + "; " +
         Counted(pupil.AttemptCount, "попытка", "попытки", "попыток") + ", " +
         Counted(pupil.SessionCount, "сеанс", "сеанса", "сеансов") + ", время работы " + Duration(pupil.Seconds) +
         ".</p>\n";
  std::string repeated;
  for (std::size_t t = 0; t < pupil.Tasks.size(); ++t) {
    std::string task;
    for (const simulation::Pattern& p : pupil.Tasks[t].Patterns) task += (task.empty() ? "" : "; ") + PatternWords(p);
    if (!task.empty()) repeated += (repeated.empty() ? "" : "; ") + Tr("task {0}: {1}", {std::to_string(t + 1), task});
  }
  if (!repeated.empty())
    out += "<p class=\"patterns\">" + EscapeHtml(Tr("Repeated misreadings: {0}.", {repeated})) + "</p>\n";
  for (const SessionEntry& s : pupil.Sessions) SessionPart(out, page, s, session_index++);
  if (pupil.UnlistedSessions > 0)
    out += "<p class=\"more\">…и ещё " + Counted(pupil.UnlistedSessions, "сеанс", "сеанса", "сеансов") + " (" +
           Counted(pupil.UnlistedSessionAttempts, "попытка", "попытки", "попыток") + "), которых страница не показывает.</p>\n";
  out += "</section>\n";
}

void ProblemList(std::string& out, const Page& page) {
  if (page.Problems.empty()) return;
  out += "<section class=\"problems\">\n<h2>Пропущенные строки протоколов</h2>\n<ul class=\"problems\">\n";
  for (const ProblemEntry& p : page.Problems)
    out += "<li>" + EscapeHtml(p.File) + ", строка " + std::to_string(p.Line) + ": " + EscapeHtml(p.What) + "</li>\n";
  out += "</ul>\n";
  if (page.UnlistedProblems > 0)
    out += "<p class=\"more\">…и ещё " + Counted(page.UnlistedProblems, "пропущенная строка", "пропущенные строки",
                                                  "пропущенных строк") + ".</p>\n";
  out += "</section>\n";
}

std::string CsvNumber(const std::optional<double>& value) {
  if (!value) return {};
  const auto halves = static_cast<int64_t>(*value * 2 + 0.5);
  return std::to_string(halves / 2) + (halves % 2 != 0 ? ",5" : "");
}

}  // namespace

std::string CsvField(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string PageStart(const std::string& title, const std::string& style) {
  return "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + EscapeHtml(title) +
         "</title>\n<style>" + std::string(kStyle) + style + "</style>\n</head>\n<body>\n";
}

int PupilEntry::TasksSolved() const {
  int n = 0;
  for (const PupilTask& t : Tasks) n += t.Solved;
  return n;
}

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
    bool valid = length > 0 && b < 0xF5 && i + length <= text.size();
    char32_t c = length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    valid = valid && c >= lowest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid) {
      escape(b);
      ++i;
    } else if (c < 0xA0) {  // the second set of control characters
      escape(static_cast<unsigned>(c));
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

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

std::string Counted(int64_t n, const char* one, const char* few, const char* many) {
  const int64_t tens = n % 100, units = n % 10;
  const char* noun = (tens >= 11 && tens <= 14) ? many : units == 1 ? one : (units >= 2 && units <= 4) ? few : many;
  return Grouped(n) + " " + noun;
}

std::string Grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // The thousands parted by a no-break space, so that a count never breaks
  // across two lines.
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00A0";
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::optional<double> Median(std::vector<int64_t> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  if (values.size() % 2 != 0) return static_cast<double>(values[mid]);
  return (static_cast<double>(values[mid - 1]) + static_cast<double>(values[mid])) / 2;
}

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
  const ReplayProgram& program = *page.Program;
  out += "<dialog id=\"replay\" class=\"screen-only\" aria-labelledby=\"replay-title\">\n"
         "<div class=\"head\"><strong id=\"replay-title\"></strong><form method=\"dialog\"><button>Закрыть</button>"
         "</form></div>\n"
         "<div class=\"stage\"><canvas id=\"replay-screen\" width=\"640\" height=\"480\"></canvas>"
         "<p id=\"replay-forward\" hidden>Перемотка к началу попытки…</p></div>\n"
         "<div class=\"controls\"><button type=\"button\" id=\"replay-play\">Пауза</button>"
         "<button type=\"button\" id=\"replay-step\">Шаг</button>"
         "<button type=\"button\" id=\"replay-again\">Сначала</button>"
         "<label>Скорость <select id=\"replay-speed\"><option value=\"0.5\">×½</option>"
         "<option value=\"1\" selected>×1</option><option value=\"2\">×2</option><option value=\"4\">×4</option>"
         "<option value=\"8\">×8</option></select></label></div>\n"
         "<p id=\"replay-status\" role=\"status\"></p>\n"
         "<p class=\"note\">Программа берёт клавиши ученика так, как взяла их у него; паузы ученика длиннее "
         "3 секунд сокращены до 3 секунд. «Шаг» даёт одну клавишу.</p>\n</dialog>\n";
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
  out += "<script type=\"application/octet-stream\" id=\"kv-lesson\">" + Base64(program.Lesson) + "</script>\n";
  out += "<script type=\"application/octet-stream\" id=\"kv-program\">" + base::EncodeBase64(program.Program) +
         "</script>\n";
  out += "<script type=\"application/octet-stream\" id=\"kv-wasm\">" + Base64(program.Wasm) + "</script>\n";
  // The scripts as the browser build has them; a "</script" in them would
  // end the element, so it is written as the same string split in two.
  auto inline_script = [](std::string text) {
    for (std::size_t at = 0; (at = text.find("</script", at)) != std::string::npos; at += 3) text.replace(at, 2, "<\\/");
    return "<script>" + text + "</script>\n";
  };
  out += inline_script(program.Keys) + inline_script(program.Bytes) + inline_script(program.Script);
}

std::string BuildPage(const Page& page) {
  std::string pictures;
  for (std::size_t p = 0; p < page.Pictures.size(); ++p)
    for (std::size_t v = 0; v < page.Pictures[p].Views.size(); ++v) {
      pictures += '.';
      pictures += ViewClass(p, v);
      pictures += " { background-image: url(\"data:image/png;base64,";
      pictures += Base64(page.Pictures[p].Views[v].Png);
      pictures += "\"); }\n";
    }
  std::string out = PageStart(page.Title, (page.Program ? std::string(kReplayStyle) : std::string()) + pictures);
  out += "<h1>" + EscapeHtml(page.Title) + "</h1>\n";
  int64_t sessions = 0, attempts = 0;
  for (const PupilEntry& p : page.Pupils) {
    sessions += p.SessionCount;
    attempts += p.AttemptCount;
  }
  out += "<p>Отчёт по уроку " + EscapeHtml(page.Lesson) + ": " +
         Counted(static_cast<int64_t>(page.Pupils.size()), "ученик", "ученика", "учеников") + ", " +
         Counted(sessions, "сеанс", "сеанса", "сеансов") + ", " + Counted(attempts, "попытка", "попытки", "попыток") +
         ".</p>\n";
  if (!page.EmptyProtocols.empty()) {
    const bool one = page.EmptyProtocols.size() == 1;
    out += std::string("<p class=\"note\">") +
           (one ? "Протокол без сеансов работы (учеником не считается): "
                : "Протоколы без сеансов работы (учениками не считаются): ");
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
    out += "<p class=\"more\">У " + Counted(page.AttemptsWithoutPicture, "попытки", "попыток", "попыток") +
           " нет рисунка: страница показывает не больше " + std::to_string(page.Pictures.size()) +
           " разных рисунков.</p>\n";
  std::size_t session_index = 0;
  for (std::size_t i = 0; i < page.Pupils.size(); ++i) PupilPart(out, page, page.Pupils[i], i, session_index);
  ProblemList(out, page);
  out += "<script>" + std::string(kScript) + "</script>\n";
  if (page.Program) ReplayPart(out, page);
  out += "</body>\n</html>\n";
  return out;
}

std::string BuildCsv(const Page& page) {
  std::string out = "\xEF\xBB\xBF";
  out += "Задача;Условие;Учеников;Решили;Пробовали;Попыток;Время до решения, медиана (с);"
         "Ходов до решения, медиана;Кончилось топливо (попыток);Остановил учитель (попыток)\r\n";
  for (const TaskSummary& t : page.Tasks) {
    out += std::to_string(t.Task) + ";" + CsvField(Printable(t.Title)) + ";" + std::to_string(t.Pupils) + ";" +
           std::to_string(t.Solved) + ";" + std::to_string(t.Tried) + ";" + std::to_string(t.Attempts) + ";" +
           CsvNumber(t.MedianSeconds) + ";" + CsvNumber(t.MedianMoves) + ";" + std::to_string(t.FuelOut) + ";" +
           std::to_string(t.Stopped) + "\r\n";
  }
  out += "\r\nУченик;Решено задач;Попыток;Сеансов;Время работы (с)";
  for (const TaskSummary& t : page.Tasks) out += ";Задача " + std::to_string(t.Task);
  for (const TaskSummary& t : page.Tasks) out += ";" + CsvField(Tr("Task {0}: repeated misreadings", {std::to_string(t.Task)}));
  out += "\r\n";
  for (const PupilEntry& p : page.Pupils) {
    out += CsvField(Printable(p.Name)) + ";" + std::to_string(p.TasksSolved()) + ";" + std::to_string(p.AttemptCount) +
           ";" + std::to_string(p.SessionCount) + ";" + std::to_string(p.Seconds);
    for (const PupilTask& t : p.Tasks) out += t.Solved ? ";решена" : t.Attempts > 0 ? ";не решена" : ";";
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
