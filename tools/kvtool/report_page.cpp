// The report page put together as text: the style, the sortable table of the
// runs, the runs with their attempts and pictures, the skipped lines, and the
// script that sorts a table when its column heading is clicked.
#include "report_page.h"

#include <string_view>

namespace kvtool::report {

namespace {

// The sorting: a click on a heading sorts the rows by that column, a second
// click the other way round; cells with data-v sort by that number, others
// by their text; equal rows keep the page's order. The order chosen is kept
// in the address (#sort=COLUMN or #sort=COLUMN-desc), so that a sorted view
// can be opened again or passed on, and the summary table takes it on load.
constexpr std::string_view kScript = R"(
(function () {
  function sortTable(table, column, descending) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = a.cells[column], y = b.cells[column];
      var vx = x.getAttribute('data-v'), vy = y.getAttribute('data-v');
      var r = (vx !== null && vy !== null) ? Number(vx) - Number(vy)
                                           : x.textContent.localeCompare(y.textContent);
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
th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; }
td.n { text-align: right; }
table.sortable th { cursor: pointer; background: #eef; user-select: none; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
tr.solved td.outcome { color: #070; font-weight: bold; }
section.session { border-top: 2px solid #88a; margin-top: 2em; }
figure { display: inline-block; margin: 0.5em 1em 0.5em 0; vertical-align: top; }
figure img { width: 640px; height: 480px; image-rendering: pixelated; border: 1px solid #888; }
.problems li { color: #a00; }
)";

std::string Cell(const std::string& text) { return "<td>" + EscapeHtml(text) + "</td>"; }
std::string NumberCell(int64_t value) {
  return "<td class=\"n\" data-v=\"" + std::to_string(value) + "\">" + std::to_string(value) + "</td>";
}
std::string CountCell(int done, int total) {
  if (total == 0) return "<td class=\"n\" data-v=\"-1\">—</td>";
  return "<td class=\"n\" data-v=\"" + std::to_string(done) + "\">" + std::to_string(done) + " из " +
         std::to_string(total) + "</td>";
}
std::string TimeCell(int64_t seconds) {
  return "<td class=\"n\" data-v=\"" + std::to_string(seconds) + "\">" + Duration(seconds) + "</td>";
}

int TotalMoves(const SessionEntry& s, bool refused) {
  int n = 0;
  for (const AttemptEntry& a : s.Attempts) n += refused ? a.Refused : a.Moves;
  return n;
}

std::string SessionAnchor(std::size_t index) { return "session-" + std::to_string(index + 1); }

void SummaryTable(std::string& page, const std::vector<SessionEntry>& sessions) {
  page += "<table id=\"summary\" class=\"sortable\">\n<thead><tr><th>№</th><th>Протокол</th><th>Дата</th>"
          "<th>Начало</th><th>Урок</th><th>Решено задач</th><th>Попыток</th><th>Ходов</th>"
          "<th>Выходов за поле</th><th>Время</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const SessionEntry& s = sessions[i];
    page += "<tr data-order=\"" + std::to_string(i) + "\">";
    page += "<td class=\"n\" data-v=\"" + std::to_string(i + 1) + "\"><a href=\"#" + SessionAnchor(i) + "\">" +
            std::to_string(i + 1) + "</a></td>";
    page += Cell(s.File);
    page += "<td data-v=\"" + std::to_string(s.SortKey) + "\">" + EscapeHtml(s.Date) + "</td>";
    page += Cell(s.Start) + Cell(s.Lesson);
    page += NumberCell(s.TasksSolved) + NumberCell(static_cast<int64_t>(s.Attempts.size()));
    page += NumberCell(TotalMoves(s, false)) + NumberCell(TotalMoves(s, true)) + TimeCell(s.Seconds);
    page += "</tr>\n";
  }
  page += "</tbody></table>\n";
}

void SessionSection(std::string& page, const SessionEntry& s, std::size_t index) {
  page += "<section class=\"session\" id=\"" + SessionAnchor(index) + "\">\n";
  page += "<h2>" + std::to_string(index + 1) + ". " + EscapeHtml(s.File) + ": " + EscapeHtml(s.Date) + " в " +
          EscapeHtml(s.Start) + ", урок " + EscapeHtml(s.Lesson) + "</h2>\n";
  page += "<p>Строка " + std::to_string(s.Line) + " протокола. Решено задач: " + std::to_string(s.TasksSolved) +
          ", попыток: " + std::to_string(s.Attempts.size()) + ", время работы: " + Duration(s.Seconds) +
          (s.Closed ? "." : "; протокол не закрыт (работа оборвалась).") + "</p>\n";
  if (s.Attempts.empty()) {
    page += "</section>\n";
    return;
  }
  page += "<table class=\"sortable attempts\">\n<thead><tr><th>Попытка</th><th>Задача</th><th>Итог</th>"
          "<th>Ходов</th><th>Выходов за поле</th><th>Участков маршрута</th><th>Баз</th><th>Время</th>"
          "<th>Конец пути</th></tr></thead>\n<tbody>\n";
  for (std::size_t k = 0; k < s.Attempts.size(); ++k) {
    const AttemptEntry& a = s.Attempts[k];
    page += std::string("<tr") + (a.Solved ? " class=\"solved\"" : "") + " data-order=\"" + std::to_string(k) +
            "\">";
    page += "<td class=\"n\" data-v=\"" + std::to_string(k + 1) + "\"><a href=\"#" + SessionAnchor(index) + "-" +
            std::to_string(k + 1) + "\">" + std::to_string(k + 1) + "</a></td>";
    page += NumberCell(a.Task) + "<td class=\"outcome\">" + EscapeHtml(a.Outcome) + "</td>";
    page += NumberCell(a.Moves) + NumberCell(a.Refused) + CountCell(a.LegsDone, a.LegCount) +
            CountCell(a.BasesDone, a.BaseCount) + TimeCell(a.Seconds);
    page += "<td class=\"end\">" + std::to_string(a.EndX) + "," + std::to_string(a.EndY) + "</td></tr>\n";
  }
  page += "</tbody></table>\n";
  for (std::size_t k = 0; k < s.Attempts.size(); ++k) {
    const AttemptEntry& a = s.Attempts[k];
    const std::string title = "Попытка " + std::to_string(k + 1) + ", задача " + std::to_string(a.Task) + ": " +
                              EscapeHtml(a.Outcome);
    page += "<div class=\"attempt\" id=\"" + SessionAnchor(index) + "-" + std::to_string(k + 1) + "\">\n<h3>" +
            title + "</h3>\n";
    for (const Picture& p : a.Pictures) {
      page += "<figure><img class=\"chart\" alt=\"" + title + "\" src=\"data:image/png;base64," + Base64(p.Png) +
              "\"><figcaption>Строка " + std::to_string(a.Line) + " протокола; положение карты " +
              std::to_string(p.Scroll) + "</figcaption></figure>\n";
    }
    page += "</div>\n";
  }
  page += "</section>\n";
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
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

std::string Base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = bytes[i] << 16;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string Duration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  auto two = [](int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0) return std::to_string(h) + ":" + two(m) + ":" + two(s);
  return std::to_string(m) + ":" + two(s);
}

std::string BuildPage(const std::string& lesson, const std::vector<SessionEntry>& sessions,
                      const std::vector<ProblemEntry>& problems) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Отчёт по уроку " +
      EscapeHtml(lesson) + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  page += "<h1>Отчёт по уроку " + EscapeHtml(lesson) + "</h1>\n";
  page += "<p>Сеансов: <span id=\"session-count\">" + std::to_string(sessions.size()) +
          "</span>. Щелчок по заголовку столбца сортирует таблицу.</p>\n";
  SummaryTable(page, sessions);
  if (!problems.empty()) {
    page += "<h2>Пропущенные строки</h2>\n<ul class=\"problems\">\n";
    for (const ProblemEntry& p : problems)
      page += "<li>" + EscapeHtml(p.File) + ", строка " + std::to_string(p.Line) + ": " + EscapeHtml(p.What) +
              "</li>\n";
    page += "</ul>\n";
  }
  for (std::size_t i = 0; i < sessions.size(); ++i) SessionSection(page, sessions[i], i);
  page += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace kvtool::report
