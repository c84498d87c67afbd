// kvtool report on protocols that kvtool play writes for a small lesson from
// known key scripts: the runs and the attempts with their counts, the tracks'
// ends, the pictures against kvtool preview, the skipped lines, the
// protocols of another lesson, and the page as headless Chromium shows it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fixtures.h"
#include "base/colours.h"
#include "base/cp866.h"
#include "base/png.h"
#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using namespace base::literals;

using kvtest::CommandRun;

CommandRun Shell(const std::string& command) {
  return kvtest::RunCommand((command + " 2>&1"));
}

const std::string kKvtool = "'" + std::string(KV_BINARY_DIR) + "/bin/kvtool'";
// The report for a Russian teacher: the page these tests read is in Russian.
const std::string kRussianKvtool = "LANGUAGE=ru " + kKvtool;

// The lesson: task 1 on engines with a route of two legs on a chart of 60
// pixels a unit (the field reaches x -4..4, y -8..8); task 2 two pupils
// stepping with a drift to a floating base, the right pupil in its own colour.
constexpr int kUnit = 60;
std::vector<lesson::TaskSource> Lesson() {
  lesson::TaskSource engines;
  engines.SetBasis(kUnit, 0, 0, -kUnit).SetSteps(1, 0, 0, 1).AddConditionLine("Маршрут"_cp);
  engines.SetByte(lesson::offset::kThrustRange, 3);
  engines.route = {{2, 0}, {0, 1}};
  lesson::TaskSource steps;
  steps.SetBasis(20, 0, 0, -20).SetSteps(1, 0, 0, 1, 1, 0).AddConditionLine("Шаги"_cp);
  steps.SetByte(lesson::offset::kModeFlags, lesson::flag::kPupilSteps);
  steps.SetByte(lesson::offset::kTrackFlags, lesson::flag::kRightPupilColour);
  steps.bases = {{3, 1, 0}};
  return {engines, steps};
}

// A run of the scripts: each is played with its start time into its protocol.
struct ScriptedRun {
  std::string protocol;
  std::string start;
  std::string keys;
};

// Session 1: task 1 with a refused launch, then solved; task 2 solved.
// Session 2: task 1 up the chart beyond the middle view and off its top.
// Session 3: task 1 reset with F10, then its first leg.
const std::vector<ScriptedRun> kRuns = {
    {"A.TXT", "2026-01-02 10:00:00",
     "Esc Esc  A A A Space  Space Esc  Z Z Z Z Z Z Space  A A A A A Space Esc  Z Z ' Space Esc\n"
     "Esc Esc  A ' Esc\n"},
    {"A.TXT", "2026-01-03 11:00:00", "Esc Esc  ' ' ' Space Space Space Esc"},
    {"B.TXT", "2026-01-02 09:30:00", "Esc Esc  A A A Space  F10  Esc Esc  A A Space Esc"},
};

// The lines of a protocol, UTF-8.
std::vector<std::string> ProtocolLines(const fs::path& file) {
  const std::string text = base::ToUtf8(kvtest::ReadText(file));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What the protocol's own lines say of each attempt, counted line by line.
struct Counted {
  int task = 0;
  int moves = 0, refused = 0, legs = 0, bases = 0;
};
std::vector<Counted> CountAttempts(const std::vector<std::string>& lines) {
  std::vector<Counted> attempts;
  for (const std::string& line : lines) {
    const std::size_t start = line.find("Начало задачи ");
    if (start != std::string::npos) {
      attempts.push_back({std::stoi(line.substr(start + std::string("Начало задачи ").size()))});
      continue;
    }
    if (attempts.empty()) continue;
    Counted& a = attempts.back();
    a.moves += Contains(line, "Уплыл в точку") || Contains(line, "ученика");
    a.refused += Contains(line, "Попытка плыть");
    a.legs += Contains(line, "Закончил участок") || Contains(line, "Закончил заданный");
    a.bases += Contains(line, "базу номер");
  }
  return attempts;
}

// The rows of a table of the page (its cells' texts, tags taken out).
std::vector<std::vector<std::string>> TableRows(const std::string& page, std::size_t table_at) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t body = page.find("<tbody>", table_at);
  const std::size_t end = page.find("</tbody>", body);
  const std::string html = page.substr(body, end - body);
  const std::regex row("<tr[^>]*>(.*?)</tr>"), cell("<td[^>]*>(.*?)</td>"), tag("<[^>]*>");
  for (auto r = std::sregex_iterator(html.begin(), html.end(), row); r != std::sregex_iterator(); ++r) {
    const std::string cells = (*r)[1];
    std::vector<std::string> texts;
    for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator(); ++c)
      texts.push_back(std::regex_replace((*c)[1].str(), tag, ""));
    rows.push_back(texts);
  }
  return rows;
}

std::vector<uint8_t> FromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t v = digits.find(c);
    if (v == std::string::npos) break;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// One picture of the page: its attempt, its task, its scroll position and its
// image (the page holds each picture once, in its style, and the attempts
// that share it name it).
struct PagePicture {
  int session = 0, attempt = 0, task = 0, scroll = 0;
  int32_t end_x = 0, end_y = 0;
  base::IndexedImage image;
};
std::vector<PagePicture> Pictures(const std::string& page) {
  std::map<std::string, std::vector<uint8_t>> images;
  const std::regex style("\\.(pv\\d+-\\d+) \\{ background-image: url\\(\"data:image/png;base64,([^\"]*)\"\\); \\}");
  for (auto m = std::sregex_iterator(page.begin(), page.end(), style); m != std::sregex_iterator(); ++m)
    images[(*m)[1]] = FromBase64((*m)[2]);
  std::vector<PagePicture> pictures;
  const std::regex attempt("<figure class=\"attempt[^\"]*\" id=\"session-(\\d+)-(\\d+)\" data-task=\"(\\d+)\"");
  const std::regex view("<div class=\"chart (pv\\d+-\\d+)\" data-scroll=\"(-?\\d+)\"");
  const std::regex end("Корабль остановился в точке \\((-?\\d+); (-?\\d+)\\)");
  for (auto a = std::sregex_iterator(page.begin(), page.end(), attempt); a != std::sregex_iterator(); ++a) {
    const std::size_t from = static_cast<std::size_t>(a->position(0));
    const std::size_t to = page.find("</figure>", from);
    const std::string part = page.substr(from, to - from);
    std::smatch where;
    const bool moved = std::regex_search(part, where, end);
    for (auto f = std::sregex_iterator(part.begin(), part.end(), view); f != std::sregex_iterator(); ++f) {
      PagePicture p;
      p.session = std::stoi((*a)[1]);
      p.attempt = std::stoi((*a)[2]);
      p.task = std::stoi((*a)[3]);
      p.scroll = std::stoi((*f)[2]);
      if (moved) {
        p.end_x = std::stoi(where[1]);
        p.end_y = std::stoi(where[2]);
      }
      std::string error;
      EXPECT_TRUE(images.count((*f)[1])) << (*f)[1];
      EXPECT_TRUE(base::DecodeIndexedPng(images[(*f)[1]], p.image, &error)) << error;
      // Compressed beside the drawing, each view exactly as one encode of
      // its pixels makes it.
      std::vector<uint8_t> again;
      EXPECT_TRUE(base::EncodeIndexedPng(p.image, again, &error)) << error;
      EXPECT_TRUE(again == images[(*f)[1]]) << (*f)[1];
      pictures.push_back(std::move(p));
    }
  }
  return pictures;
}

// A task's chart: the screen pixels of a world unit along x and along y.
struct Basis {
  int xx, xy, yx, yy;
};
constexpr Basis Square(int unit) { return {unit, 0, 0, -unit}; }

// Where a world point of the task is on the screen at the picture's scroll.
struct ScreenPoint {
  int x, y;
};
ScreenPoint OnScreen(const PagePicture& p, Basis b, int x, int y) {
  return {x * b.xx + y * b.yx + 272 + 48, x * b.xy + y * b.yy - (80 * p.scroll - 160) + 80};
}

// The pixels of the picture that differ from kvtool preview of its task at
// its scroll position, counted by colour; each must be a colour the report
// draws the track in, but near the ship's start and its end (the ship is
// drawn where the attempt ended). The preview's picture is left in *preview.
std::map<uint8_t, int> DrawnOverPreview(const std::string& lesson, const PagePicture& p, Basis unit,
                                        base::IndexedImage& preview) {
  const std::set<uint8_t> track_colours = {base::colour::kRed, base::colour::kOrange, base::colour::kYellow};
  std::map<uint8_t, int> colours;
  const std::string name = "preview" + std::to_string(p.task) + "_" + std::to_string(p.scroll) + ".png";
  const CommandRun run = Shell(kKvtool + " preview " + lesson + " --task " + std::to_string(p.task) + " " + name +
                               " --scroll " + std::to_string(p.scroll));
  EXPECT_EQ(run.code, 0) << run.output;
  std::string error;
  EXPECT_TRUE(platform::files::ReadIndexedPng(name, preview, &error)) << error;
  EXPECT_EQ(p.image.width, preview.width);
  EXPECT_EQ(p.image.height, preview.height);
  EXPECT_EQ(p.image.palette, preview.palette);
  if (p.image.pixels.size() != preview.pixels.size()) return colours;
  const ScreenPoint start = OnScreen(p, unit, 0, 0), end = OnScreen(p, unit, p.end_x, p.end_y);
  // The ship's sprite stands over its point.
  auto near = [](int x, int y, ScreenPoint at) { return std::abs(x - at.x) <= 24 && y - at.y >= -32 && y - at.y <= 16; };
  for (std::size_t i = 0; i < preview.pixels.size(); ++i) {
    if (p.image.pixels[i] == preview.pixels[i]) continue;
    const int x = static_cast<int>(i % 640), y = static_cast<int>(i / 640);
    if (near(x, y, start) || near(x, y, end)) continue;
    ++colours[p.image.pixels[i]];
    EXPECT_TRUE(track_colours.count(p.image.pixels[i])) << "pixel " << x << "," << y << " has colour "
                                                        << int(p.image.pixels[i]);
  }
  return colours;
}

// Pixels near the point that differ from the preview in colours that are no
// track's: the ship drawn there.
int ShipPixels(const PagePicture& p, const base::IndexedImage& preview, ScreenPoint at) {
  const std::set<uint8_t> track_colours = {base::colour::kRed, base::colour::kOrange, base::colour::kYellow};
  int n = 0;
  for (int y = std::max(80, at.y - 12); y <= std::min(399, at.y + 12); ++y) {
    for (int x = std::max(0, at.x - 12); x <= std::min(639, at.x + 12); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
      n += p.image.pixels[i] != preview.pixels[i] && !track_colours.count(p.image.pixels[i]);
    }
  }
  return n;
}

// Headless Chromium with a profile of its own in the current folder.
CommandRun Chromium(const std::string& arguments) {
  std::string command = "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                        "--disable-component-update --disable-sync --user-data-dir='" +
                        (fs::current_path() / "chromium-profile").string() + "' ";
  if (::geteuid() == 0) command += "--no-sandbox ";
  return kvtest::RunCommand(command + arguments + " 2>/dev/null");
}

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD");
    ASSERT_TRUE(lesson::WriteLessonFile("LESSON.KVE", Lesson()));
    for (const ScriptedRun& r : kRuns) {
      kvtest::WriteBytes("keys.txt", std::vector<uint8_t>(r.keys.begin(), r.keys.end()));
      const CommandRun played =
          Shell(kKvtool + " play --start '" + r.start + "' --keys keys.txt LESSON " + r.protocol);
      ASSERT_EQ(played.code, 1) << played.output;
    }
  }

  kvtest::ScratchFolder folder_;
};

TEST_F(Report, EveryRunAndAttemptWithTheCountsOfItsProtocol) {
  const CommandRun run = Shell(kRussianKvtool + " report LESSON A.TXT B.TXT -o report.html --png pictures");
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output, "");
  const std::string page = kvtest::ReadText("report.html");

  // One table of the three runs, in the order of the files and their lines.
  const std::vector<std::vector<std::string>> summary = TableRows(page, page.find("id=\"summary\""));
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(summary[0][1], "A");
  EXPECT_EQ(summary[0][2], "02.01.2026");
  EXPECT_EQ(summary[0][3], "10:00:00");
  EXPECT_EQ(summary[0][4], "LESSON");
  EXPECT_EQ(summary[0][5], "2");  // both tasks solved
  EXPECT_EQ(summary[1][1], "A");
  EXPECT_EQ(summary[1][2], "03.01.2026");
  EXPECT_EQ(summary[1][5], "0");
  EXPECT_EQ(summary[2][1], "B");
  EXPECT_EQ(summary[2][5], "0");

  // Each run's attempts against the protocol's own lines.
  const std::vector<std::string> a = ProtocolLines("A.TXT"), b = ProtocolLines("B.TXT");
  std::vector<std::vector<std::string>> runs(1);
  for (const std::string& line : a) {
    if (Contains(line, "Сеанс работы начался") && !runs.back().empty()) runs.emplace_back();
    runs.back().push_back(line);
  }
  runs.push_back(b);
  ASSERT_EQ(runs.size(), 3u);
  // Where the scripts leave the ship in each attempt.
  const std::vector<std::vector<std::string>> ends = {{"2,1", "3,1"}, {"0,6"}, {"3,0", "2,0"}};
  std::size_t table_at = page.find("id=\"summary\"");
  for (std::size_t s = 0; s < runs.size(); ++s) {
    SCOPED_TRACE("run " + std::to_string(s + 1));
    table_at = page.find("<table class=\"sortable attempts\">", table_at + 1);
    ASSERT_NE(table_at, std::string::npos);
    const std::vector<std::vector<std::string>> rows = TableRows(page, table_at);
    const std::vector<Counted> counted = CountAttempts(runs[s]);
    ASSERT_EQ(rows.size(), counted.size());
    ASSERT_EQ(rows.size(), ends[s].size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE("attempt " + std::to_string(k + 1));
      EXPECT_EQ(rows[k][1], std::to_string(counted[k].task));
      EXPECT_EQ(rows[k][3], std::to_string(counted[k].moves));
      EXPECT_EQ(rows[k][4], std::to_string(counted[k].refused));
      const std::string legs = rows[k][5], bases = rows[k][6];
      EXPECT_EQ(legs == "—" ? 0 : std::stoi(legs), counted[k].legs) << legs;
      EXPECT_EQ(bases == "—" ? 0 : std::stoi(bases), counted[k].bases) << bases;
      EXPECT_EQ(rows[k][8], ends[s][k]);
    }
  }
  // The first run's attempts: task 1 solved with one refusal, task 2 solved.
  const std::vector<std::vector<std::string>> first = TableRows(page, page.find("class=\"sortable attempts\""));
  EXPECT_EQ(first[0][2], "Задача решена");
  EXPECT_EQ(first[0][5], "2 из 2");
  EXPECT_EQ(first[1][6], "1 из 1");
  EXPECT_EQ(first[1][2], "Задача решена");

  // The pictures written beside the page are the page's own.
  EXPECT_TRUE(fs::exists("pictures/session1-attempt1.png"));
  EXPECT_TRUE(fs::exists("pictures/session2-attempt1-view2.png"));
}

// The pupils come as a class list has them, whatever the order of the
// files; an empty protocol (a pupil who joined twice leaves one) is named
// apart and counted as no pupil.
TEST_F(Report, PupilsInTheOrderOfAClassListAndEmptyProtocolsApart) {
  const std::vector<std::string> names = {"O'Brien Sean", "Ёлкина Оля", "Беляев Антон", "Ежов Илья"};
  std::string files;
  for (const std::string& name : names) {
    fs::copy_file("A.TXT", name + ".TXT");
    files += " \"" + name + ".TXT\"";
  }
  kvtest::WriteBytes("Ежов Илья (2).TXT", {});
  const CommandRun run = Shell(kRussianKvtool + " report LESSON" + files + " \"Ежов Илья (2).TXT\" -o report.html --csv c.csv");
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "Ежов Илья (2).TXT: в нём нет ни одного сеанса урока")) << run.output;
  const std::string page = kvtest::ReadText("report.html");

  EXPECT_TRUE(Contains(page, "Отчёт по уроку LESSON: 4 ученика, 8 сеансов,")) << page.substr(0, 2000);
  EXPECT_TRUE(Contains(page, "Протокол без сеансов работы (учеником не считается): <span class=\"file\" "
                             "title=\"Ежов Илья (2).TXT\">Ежов Илья (2).TXT</span>."));
  EXPECT_FALSE(Contains(page, "<h2>Ежов Илья (2)</h2>"));
  for (const std::vector<std::string>& task : TableRows(page, page.find("id=\"tasks\""))) {
    ASSERT_GE(task.size(), 3u);
    EXPECT_TRUE(task[2].ends_with(" из 4")) << task[2];
  }

  std::vector<std::string> order;
  for (const std::vector<std::string>& row : TableRows(page, page.find("id=\"summary\"")))
    if (order.empty() || order.back() != row.at(1)) order.push_back(row.at(1));
  EXPECT_EQ(order, (std::vector<std::string>{"Беляев Антон", "Ежов Илья", "Ёлкина Оля", "O&#39;Brien Sean"}));
  std::vector<std::size_t> parts;
  for (const char* name : {"Беляев Антон", "Ежов Илья", "Ёлкина Оля", "O&#39;Brien Sean"})
    parts.push_back(page.find(std::string("<h2>") + name + "</h2>"));
  EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
  EXPECT_NE(parts.back(), std::string::npos);
  const std::string csv = kvtest::ReadText("c.csv");
  EXPECT_LT(csv.find("\r\nЁлкина Оля;"), csv.find("\r\nO'Brien Sean;"));
  EXPECT_EQ(csv.find("Ежов Илья (2)"), std::string::npos);
}

// The report for an English teacher: every text of the page and of the
// table in English (the Cyrillic left is the pupils' names and the tasks'
// conditions), the protocol's outcomes in English too, the class list in the
// English order, dates and decimals as English writes them.
TEST_F(Report, InEnglishTheWholePageAndTheClassListOrder) {
  const std::vector<std::string> names = {"Ёлкина Оля", "O'Brien Sean", "Беляев Антон", "Abel Tom"};
  std::string files;
  for (const std::string& name : names) {
    fs::copy_file("A.TXT", name + ".TXT");
    files += " \"" + name + ".TXT\"";
  }
  const CommandRun run = Shell("LANGUAGE=en " + kKvtool + " report LESSON" + files + " -o en.html --csv en.csv");
  ASSERT_EQ(run.code, 0) << run.output;
  std::string page = kvtest::ReadText("en.html");
  EXPECT_TRUE(Contains(page, "<html lang=\"en\">"));
  EXPECT_TRUE(Contains(page, "Report on the lesson LESSON: 4 pupils, 8 sessions,")) << page.substr(0, 3000);
  EXPECT_TRUE(Contains(page, "Task solved")) << "the protocol's outcome in English";
  EXPECT_TRUE(Contains(page, "2026-01-02")) << "the date as English writes it";
  std::vector<std::string> order;
  for (const std::vector<std::string>& row : TableRows(page, page.find("id=\"summary\"")))
    if (order.empty() || order.back() != row.at(1)) order.push_back(row.at(1));
  EXPECT_EQ(order, (std::vector<std::string>{"Abel Tom", "O&#39;Brien Sean", "Беляев Антон", "Ёлкина Оля"}));
  // No Cyrillic but in the names and the conditions (the lesson's own texts).
  for (const std::string name : {"Ёлкина Оля", "Беляев Антон"}) {
    for (std::size_t at = page.find(name); at != std::string::npos; at = page.find(name)) page.erase(at, name.size());
  }
  for (const char* own : {"Маршрут", "Шаги"}) {
    const std::string text = base::ToUtf8(base::FromUtf8(own));
    for (std::size_t at = page.find(text); at != std::string::npos; at = page.find(text)) page.erase(at, text.size());
  }
  const std::size_t cyrillic = page.find_first_of("\xD0\xD1");
  EXPECT_EQ(cyrillic, std::string::npos) << page.substr(cyrillic == std::string::npos ? 0 : cyrillic - 200, 400);
  const std::string csv = kvtest::ReadText("en.csv");
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFTask;Conditions;Pupils;")) << csv.substr(0, 100);
}

TEST_F(Report, PicturesArePreviewsWithTheTrackDrawnOverThem) {
  const CommandRun run = Shell(kRussianKvtool + " report LESSON A.TXT B.TXT -o report.html");
  ASSERT_EQ(run.code, 0) << run.output;
  const std::vector<PagePicture> pictures = Pictures(kvtest::ReadText("report.html"));
  // Five attempts; the one that goes up beyond the middle view has two views.
  ASSERT_EQ(pictures.size(), 6u);

  // Where each attempt's track ends (session, attempt) in world units; the
  // ship is drawn there.
  const std::map<std::pair<int, int>, std::pair<int, int>> ends = {
      {{1, 1}, {2, 1}}, {{1, 2}, {3, 1}}, {{2, 1}, {0, 6}}, {{3, 1}, {3, 0}}, {{3, 2}, {2, 0}}};
  int end_points_seen = 0;
  for (const PagePicture& p : pictures) {
    SCOPED_TRACE("session " + std::to_string(p.session) + " attempt " + std::to_string(p.attempt) + " scroll " +
                 std::to_string(p.scroll));
    const Basis unit = Square(p.task == 1 ? kUnit : 20);
    base::IndexedImage expected;
    const std::map<uint8_t, int> colours = DrawnOverPreview("LESSON", p, unit, expected);
    ASSERT_FALSE(colours.empty()) << "no track drawn";
    if (p.session == 1 && p.attempt == 2) {
      EXPECT_GT(colours.count(base::colour::kOrange), 0u) << "the right pupil's steps";
    }
    if (p.session == 1 && p.attempt == 1) {
      EXPECT_GT(colours.count(base::colour::kYellow), 0u) << "the refused launch";
    }
    ASSERT_TRUE(ends.count({p.session, p.attempt}));
    EXPECT_EQ(std::make_pair(p.end_x, p.end_y), ends.at({p.session, p.attempt}));
    // The ship where the track ends, when this view shows it, and no longer
    // at the start.
    const ScreenPoint end = OnScreen(p, unit, p.end_x, p.end_y), start = OnScreen(p, unit, 0, 0);
    if (end.y < 80 || end.y >= 400) continue;
    ++end_points_seen;
    EXPECT_GT(ShipPixels(p, expected, end), 20) << "at " << end.x << "," << end.y;
    if (start.y >= 80 && start.y < 400) {
      EXPECT_GT(ShipPixels(p, expected, start), 0);
    }
  }
  EXPECT_EQ(end_points_seen, 5);
}

TEST_F(Report, DamagedLinesAreNamedAndSkipped) {
  std::string text = kvtest::ReadText("B.TXT");
  // A line cut in the middle, and a line of garbage, after the first move.
  const std::size_t second_line = text.find("\r\n", text.find("\r\n") + 2) + 2;
  const std::size_t third_line = text.find("\r\n", second_line) + 2;
  text.insert(third_line, "10:0\r\n\x01\x02\xff\r\n");
  kvtest::WriteBytes("B.TXT", std::vector<uint8_t>(text.begin(), text.end()));
  const CommandRun run = Shell(kRussianKvtool + " report LESSON B.TXT -o report.html");
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "B.TXT:4: испорченная строка, пропущена")) << run.output;
  EXPECT_TRUE(Contains(run.output, "B.TXT:5: испорченная строка, пропущена")) << run.output;
  const std::string page = kvtest::ReadText("report.html");
  EXPECT_TRUE(Contains(page, "B.TXT, строка 4:")) << page.substr(0, 2000);
  // The run is still whole.
  const std::vector<std::vector<std::string>> summary = TableRows(page, page.find("id=\"summary\""));
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0][6], "2");
}

// A run of 300 attempts without a move, a damaged line with a terminal's
// escapes after every tenth: the page lists the run's first 100 attempts and
// counts the rest, the attempts share one picture, and the terminal tells the
// first 20 skipped lines and how many more; no control character reaches
// either.
TEST_F(Report, ManyAttemptsGiveABoundedPage) {
  std::string text = "Сеанс работы начался 02.01.2026 в 10:00:00 с уроком LESSON\r\n"_cp.str();
  for (int i = 0; i < 300; ++i) {
    text += "10:00:01 - Начало задачи 1\r\n10:00:02 - Задача приведена в исходное состояние\r\n"_cp.str();
    if (i % 10 == 0) text += "10:0\x1b[31m\x07\r\n";
  }
  kvtest::WriteBytes("MANY.TXT", std::vector<uint8_t>(text.begin(), text.end()));
  const CommandRun run = Shell(kRussianKvtool + " report LESSON MANY.TXT -o report.html");
  ASSERT_EQ(run.code, 0) << run.output;
  const std::string page = kvtest::ReadText("report.html");

  const std::vector<std::vector<std::string>> rows = TableRows(page, page.find("class=\"sortable attempts\""));
  EXPECT_EQ(rows.size(), 100u);
  EXPECT_TRUE(Contains(page, "…и ещё 200 попыток без ходов.")) << page.substr(page.find("class=\"more\""), 200);
  const std::vector<PagePicture> pictures = Pictures(page);
  EXPECT_EQ(pictures.size(), 100u);
  EXPECT_EQ(std::regex_search(page, std::regex("\\.pv2-1 ")), false) << "one picture for every attempt";
  const std::vector<std::vector<std::string>> summary = TableRows(page, page.find("id=\"summary\""));
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0][6], "300");

  // The skipped lines: all 30 on the page, 20 on the terminal, escaped.
  EXPECT_TRUE(Contains(page, "MANY.TXT, строка 4: испорченная строка, пропущена: &quot;10:0\\x1B[31m\\x07&quot;"));
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 21) << run.output;
  EXPECT_TRUE(Contains(run.output, "MANY.TXT:4: испорченная строка, пропущена: \"10:0\\x1B[31m\\x07\"")) << run.output;
  EXPECT_TRUE(Contains(run.output, "ещё 10 пропущенных строк")) << run.output;
  for (const std::string* shown : {&page, &run.output}) {
    EXPECT_FALSE(std::any_of(shown->begin(), shown->end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r';
    }));
  }
}

TEST_F(Report, AProtocolOfAnotherLessonStopsTheToolAtItsLine) {
  struct Case {
    std::string lines;  // the run after its first line
    std::string said;
  };
  const std::vector<Case> cases = {
      {"10:00:01 - Начало задачи 3\r\n", "OTHER.TXT:2: task 3 is not in the lesson"},
      {"10:00:01 - Начало задачи 1\r\n10:00:02 - Шаг левого ученика вверх\r\n", "OTHER.TXT:3: a pupil's step"},
      {"10:00:01 - Начало задачи 2\r\n10:00:02 - Уплыл в точку 1,0\r\n", "OTHER.TXT:3: a launch of the engines"},
  };
  for (const Case& c : cases) {
    const std::string text = "Сеанс работы начался 02.01.2026 в 10:00:00 с уроком OTHER\r\n"_cp.str() +
                             base::FromUtf8(c.lines);
    kvtest::WriteBytes("OTHER.TXT", std::vector<uint8_t>(text.begin(), text.end()));
    const CommandRun run = Shell(kKvtool + " report LESSON A.TXT OTHER.TXT -o report.html");
    EXPECT_EQ(run.code, 1) << c.said;
    EXPECT_TRUE(Contains(run.output, c.said)) << run.output;
    EXPECT_FALSE(fs::exists("report.html"));
  }
  const CommandRun missing = Shell(kKvtool + " report LESSON NONE.TXT -o report.html");
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(Contains(missing.output, "NONE.TXT: cannot be read")) << missing.output;
  const CommandRun no_out = Shell(kKvtool + " report LESSON A.TXT");
  EXPECT_EQ(no_out.code, 1);
  EXPECT_TRUE(Contains(no_out.output, "usage")) << no_out.output;
}

// The page as a browser shows it: headless Chromium loads it from the disk,
// runs its script and gives back the document, sorted as the address asks.
TEST_F(Report, ChromiumShowsTheRunsAndSortsThemByAColumn) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not on PATH";
  const CommandRun run = Shell(kRussianKvtool + " report LESSON A.TXT B.TXT -o report.html");
  ASSERT_EQ(run.code, 0) << run.output;
  const std::string page = kvtest::ReadText("report.html");
  // Nothing comes from outside the page.
  EXPECT_FALSE(std::regex_search(page, std::regex("(src|href)=\"(?!data:|#)")));

  auto dump = [](const std::string& address) { return Chromium("--dump-dom '" + address + "'"); };
  const std::string address = "file://" + (fs::current_path() / "report.html").string();
  // Column 7 is the number of moves: 6, 2 and 2 moves, the equal ones kept in order.
  struct Case {
    std::string hash;
    std::vector<std::string> order;  // the runs' numbers, top to bottom
  };
  const std::vector<Case> cases = {
      {"", {"1", "2", "3"}},
      {"#sort=7-desc", {"1", "2", "3"}},
      {"#sort=7", {"2", "3", "1"}},
      {"#sort=2-desc", {"2", "1", "3"}},  // the dates: the third run is the earliest
      {"#sort=3", {"3", "1", "2"}},       // the start times
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash);
    const CommandRun shown = dump(address + c.hash);
    ASSERT_EQ(shown.code, 0) << shown.output;
    const std::string& dom = shown.output;
    ASSERT_TRUE(Contains(dom, "id=\"summary\"")) << dom.substr(0, 500);
    const std::vector<std::vector<std::string>> rows = TableRows(dom, dom.find("id=\"summary\""));
    std::vector<std::string> order;
    for (const auto& row : rows) order.push_back(row.at(0));
    EXPECT_EQ(order, c.order);
    if (!c.hash.empty()) {
      const std::string sorted = Contains(c.hash, "desc") ? "descending" : "ascending";
      EXPECT_TRUE(Contains(dom, "aria-sort=\"" + sorted + "\""));
    }
  }
  const CommandRun shown = dump(address);
  std::size_t runs = 0;
  for (std::size_t at = 0; (at = shown.output.find("<div class=\"session\"", at)) != std::string::npos; ++at) ++runs;
  EXPECT_EQ(runs, 3u);
}


// Sorted by the pupil's column, the names come as a Russian class list has
// them, whatever the browser's own language: Cyrillic first, the apostrophe
// weighing nothing against the letters.
TEST_F(Report, ChromiumSortsThePupilsAsAClassList) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not on PATH";
  std::string files;
  for (const char* name : {"O'Brien Sean", "Беляев Антон", "Obama Ann"}) {
    fs::copy_file("B.TXT", std::string(name) + ".TXT");
    files += " \"" + std::string(name) + ".TXT\"";
  }
  const CommandRun run = Shell(kRussianKvtool + " report LESSON" + files + " -o report.html");
  ASSERT_EQ(run.code, 0) << run.output;
  const std::string address = "file://" + (fs::current_path() / "report.html").string();
  for (const char* hash : {"#sort=1", "#sort=1-desc"}) {
    SCOPED_TRACE(hash);
    const CommandRun shown = Chromium("--lang=en-US --dump-dom '" + address + hash + "'");
    ASSERT_EQ(shown.code, 0) << shown.output;
    std::vector<std::string> names;
    for (const auto& row : TableRows(shown.output, shown.output.find("id=\"summary\""))) names.push_back(row.at(1));
    std::vector<std::string> expected = {"Беляев Антон", "Obama Ann", "O'Brien Sean"};
    if (Contains(hash, "desc")) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

// The demo lesson that comes with the program, played through with the
// script of its end-to-end run: an oblique chart among its tasks.
TEST(ReportOfTheDemo, TracksEndWhereTheLaunchesEndAndPicturesArePreviews) {
  kvtest::ScratchFolder folder;
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD");
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/lessons/demo.kve", "DEMO.KVE");
  const std::string keys =
      "Space Esc  A A A ' Space Esc  Z Z Z Z ' Space Esc  Z / / / / / Space Esc\n"
      "Esc  A A A ' ' Space Esc  Z Z Z Z Z Z Z / Space  A A A Space Esc  A A A A A / / / / / Space  Z Z ' Space Esc\n"
      "Esc  A ' Esc  / / Esc  ' ' Esc ' Esc\n"
      "Esc Enter Alt+Q  Down Down Enter\n";
  kvtest::WriteBytes("keys.txt", std::vector<uint8_t>(keys.begin(), keys.end()));
  const CommandRun played = Shell(kKvtool + " play --start '2026-01-02 10:00:00' --keys keys.txt DEMO P.TXT");
  ASSERT_EQ(played.code, 1) << played.output;
  const CommandRun run = Shell(kRussianKvtool + " report DEMO P.TXT -o report.html");
  ASSERT_EQ(run.code, 0) << run.output;
  const std::string page = kvtest::ReadText("report.html");

  const std::vector<std::string> lines = ProtocolLines("P.TXT");
  const std::vector<Counted> counted = CountAttempts(lines);
  // The point of each attempt's last launch, as the protocol writes it.
  std::vector<std::string> last_launch(counted.size());
  int attempt = -1;
  for (const std::string& line : lines) {
    if (Contains(line, "Начало задачи")) ++attempt;
    const std::size_t at = line.find("Уплыл в точку ");
    if (at != std::string::npos && attempt >= 0)
      last_launch[static_cast<std::size_t>(attempt)] = line.substr(at + std::string("Уплыл в точку ").size());
  }
  const std::vector<std::vector<std::string>> rows = TableRows(page, page.find("class=\"sortable attempts\""));
  ASSERT_EQ(rows.size(), counted.size());
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("attempt " + std::to_string(k + 1));
    EXPECT_EQ(rows[k][2], "Задача решена");
    EXPECT_EQ(rows[k][3], std::to_string(counted[k].moves));
    EXPECT_EQ(rows[k][4], std::to_string(counted[k].refused));
    if (!last_launch[k].empty()) {
      EXPECT_EQ(rows[k][8], last_launch[k]);
    }
  }
  const std::vector<std::vector<std::string>> summary = TableRows(page, page.find("id=\"summary\""));
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0][5], "3");

  const std::vector<PagePicture> pictures = Pictures(page);
  ASSERT_GE(pictures.size(), 3u);
  for (const PagePicture& p : pictures) {
    SCOPED_TRACE("task " + std::to_string(p.task) + " scroll " + std::to_string(p.scroll));
    base::IndexedImage preview;
    // The demo's charts: square, oblique, and the paper of 20 pixels a unit.
    const Basis basis = p.task == 2 ? Basis{20, 0, 10, -17} : Square(20);
    EXPECT_FALSE(DrawnOverPreview("DEMO", p, basis, preview).empty());
    const ScreenPoint end = OnScreen(p, basis, p.end_x, p.end_y);
    if (end.y >= 80 && end.y < 400 && (p.end_x != 0 || p.end_y != 0)) {
      EXPECT_GT(ShipPixels(p, preview, end), 20);
    }
  }
}

// A class of three pupils at the demo lesson, given as its lesson text: one
// solves every task, one is moved on from task 2 by the teacher, one resets
// task 1 and is stopped by the teacher in task 2. The page as Chromium shows
// it names the lesson by its title and the pupils by their protocols, sums the
// class up per task as the scripts played it, and prints a page per pupil
// after the summary's; the table for a spreadsheet has the same numbers.
TEST(ClassReport, ChromiumShowsTheClassAndPrintsAPagePerPupil) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not on PATH";
  kvtest::ScratchFolder folder;
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD");
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "lessons/demo.toml", "demo.toml");
  const std::string task1 = "Space Esc  A A A ' Space Esc  Z Z Z Z ' Space Esc  Z / / / / / Space Esc\n";
  const std::string task2 =
      "Esc  A A A ' ' Space Esc  Z Z Z Z Z Z Z / Space  A A A Space Esc  A A A A A / / / / / Space  Z Z ' Space Esc\n";
  const std::string task3 = "Esc  A ' Esc  / / Esc  ' ' Esc ' Esc\n";
  const std::string end = "Esc Enter Alt+Q  Down Down Enter\n";
  struct Pupil {
    std::string name, keys;
  };
  const std::vector<Pupil> pupils = {
      {"Иванов Петя 7Б", task1 + task2 + task3 + end},
      {"Петрова Аня 7Б", task1 + "Esc  A A A Space  Alt+Q Enter\n" + task3 + end},
      {"Сидоров Коля 7Б", "Space Esc  A A A Space F10 " + task1.substr(6) + "Esc  A A A Space  Alt+Q Down Down Down Enter\n"},
  };
  std::string protocols;
  for (const Pupil& p : pupils) {
    kvtest::WriteBytes("keys.txt", std::vector<uint8_t>(p.keys.begin(), p.keys.end()));
    const CommandRun played =
        Shell(kKvtool + " play --start '2026-01-02 10:00:00' --keys keys.txt demo.toml '" + p.name + ".TXT'");
    ASSERT_EQ(played.code, 1) << played.output;
    protocols += " '" + p.name + ".TXT'";
  }
  const CommandRun run = Shell(kRussianKvtool + " report demo.toml" + protocols + " -o report.html --csv summary.csv");
  ASSERT_EQ(run.code, 0) << run.output;

  const CommandRun shown = Chromium("--dump-dom 'file://" + (fs::current_path() / "report.html").string() + "'");
  ASSERT_EQ(shown.code, 0) << shown.output;
  const std::string& dom = shown.output;
  EXPECT_TRUE(Contains(dom, "<title>Демонстрационный урок</title>")) << dom.substr(0, 300);
  EXPECT_TRUE(Contains(dom, "<h1>Демонстрационный урок</h1>"));
  for (const Pupil& p : pupils) EXPECT_TRUE(Contains(dom, "<h2>" + p.name + "</h2>")) << p.name;

  // Per task: pupils who solved it, who tried it, attempts, the medians, fuel
  // run out, stopped by the teacher.
  const std::vector<std::vector<std::string>> tasks = TableRows(dom, dom.find("id=\"tasks\""));
  ASSERT_EQ(tasks.size(), 3u);
  const std::vector<std::vector<std::string>> expected = {
      {"1", "Задача 1. Маршрут.", "3 из 3", "3", "4", "", "3", "0", "0"},
      {"2", "Задача 2. Базы на косой карте.", "1 из 3", "3", "3", "", "5", "0", "2"},
      {"3", "Задача 3. Два ученика.", "2 из 3", "2", "2", "", "7", "0", "0"},
  };
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    SCOPED_TRACE("task " + std::to_string(t + 1));
    ASSERT_EQ(tasks[t].size(), expected[t].size());
    for (std::size_t c = 0; c < expected[t].size(); ++c) {
      if (c == 5) continue;  // the time, below
      EXPECT_EQ(tasks[t][c], expected[t][c]) << "column " << c;
    }
    EXPECT_TRUE(std::regex_match(tasks[t][5], std::regex("\\d+:\\d\\d"))) << tasks[t][5];
  }

  // The same numbers for a spreadsheet, after the byte order mark.
  const std::string csv = kvtest::ReadText("summary.csv");
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF")) << csv.substr(0, 10);
  std::vector<std::vector<std::string>> rows;
  std::stringstream lines(csv.substr(3));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string field; std::getline(cells, field, ';');) fields.push_back(field);
    rows.push_back(fields);
  }
  ASSERT_GE(rows.size(), 4u);
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    SCOPED_TRACE("csv task " + std::to_string(t + 1));
    const std::vector<std::string>& r = rows[t + 1];
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0], tasks[t][0]);
    EXPECT_EQ(r[1], tasks[t][1]);
    EXPECT_EQ(r[2], "3");
    EXPECT_EQ(r[3] + " из " + r[2], tasks[t][2]);
    EXPECT_EQ(r[4], tasks[t][3]);
    EXPECT_EQ(r[5], tasks[t][4]);
    const std::string& shown_time = tasks[t][5];
    const std::size_t colon = shown_time.find(':');
    EXPECT_EQ(std::stoi(r[6]), std::stoi(shown_time.substr(0, colon)) * 60 + std::stoi(shown_time.substr(colon + 1)));
    EXPECT_EQ(r[7], tasks[t][6]);
    EXPECT_EQ(r[8], tasks[t][7]);
    EXPECT_EQ(r[9], tasks[t][8]);
  }
  // A row per pupil: the tasks solved.
  const std::vector<std::vector<std::string>> by_pupil = {
      {"Иванов Петя 7Б", "3"}, {"Петрова Аня 7Б", "2"}, {"Сидоров Коля 7Б", "1"}};
  for (std::size_t p = 0; p < by_pupil.size(); ++p) {
    const std::vector<std::string>& r = rows.at(rows.size() - by_pupil.size() + p);
    EXPECT_EQ(r.at(0), by_pupil[p][0]);
    EXPECT_EQ(r.at(1), by_pupil[p][1]);
  }

  // Printed: the summary's page, then one page per pupil.
  const CommandRun printed = Chromium("--no-pdf-header-footer --print-to-pdf='" +
                                      (fs::current_path() / "report.pdf").string() + "' 'file://" +
                                      (fs::current_path() / "report.html").string() + "'");
  ASSERT_EQ(printed.code, 0) << printed.output;
  const std::string pdf = kvtest::ReadText("report.pdf");
  const std::regex page("/Type\\s*/Page[^s]");
  const auto pages = std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator());
  EXPECT_EQ(pages, 1 + static_cast<long>(pupils.size()));
}

// Printed on A4 portrait, the summary and the table of runs keep within the
// page's width (12 mm margins) even where a lesson's path and a pupil's name
// hold no blank to break at: every word of the first page, as the PDF
// places it, ends inside the margin.
TEST(ClassReport, PrintedTablesFitTheWidthOfAnA4Page) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not on PATH";
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not on PATH";
  kvtest::ScratchFolder folder;
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD");
  const std::string lesson =
      "Классы_2026-2027_седьмой_Б_вторая_смена_кабинет_информатики/уроки_по_сложению_векторов/demo.toml";
  fs::create_directories(fs::path(lesson).parent_path());
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "lessons/demo.toml", lesson);
  for (const char* pupil : {"Иванов Петя 7Б", "Константинопольская-Оглы_Александра_Вячеславовна_7Б"}) {
    const CommandRun played = Shell(kKvtool + " play --start '2026-01-02 10:00:00' --keys-text \"Space Esc A A A ' Space Esc\" " +
                                    lesson + " '" + std::string(pupil) + ".TXT'");
    ASSERT_EQ(played.code, 1) << played.output;
  }
  const CommandRun run = Shell(kRussianKvtool + " report " + lesson + " *.TXT -o report.html");
  ASSERT_EQ(run.code, 0) << run.output;
  const CommandRun printed = Chromium("--no-pdf-header-footer --print-to-pdf='" +
                                      (fs::current_path() / "report.pdf").string() + "' 'file://" +
                                      (fs::current_path() / "report.html").string() + "'");
  ASSERT_EQ(printed.code, 0) << printed.output;
  const CommandRun words = kvtest::RunCommand("pdftotext -bbox -f 1 -l 1 report.pdf - 2>&1");
  ASSERT_EQ(words.code, 0) << words.output;
  std::smatch page;
  ASSERT_TRUE(std::regex_search(words.output, page, std::regex("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"")));
  const double width = std::stod(page[1]), height = std::stod(page[2]);
  EXPECT_NEAR(width, 595.3, 1) << "A4 portrait";
  EXPECT_NEAR(height, 841.9, 1);
  // Printed at its own size: Chromium shrinks a page whose content is wider
  // than the paper (and cuts what is wider still). The title is set in 15 pt.
  std::smatch title;
  ASSERT_TRUE(std::regex_search(words.output, title,
                                std::regex("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">"
                                           "Демонстрационный</word>")));
  EXPECT_GT(std::stod(title[2]) - std::stod(title[1]), 15.5) << "the page is printed smaller than its size";
  const double right = width - 12 / 25.4 * 72;
  const std::regex word("<word xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
  int count = 0;
  for (auto w = std::sregex_iterator(words.output.begin(), words.output.end(), word); w != std::sregex_iterator(); ++w, ++count)
    EXPECT_LE(std::stod((*w)[1]), right + 0.5) << (*w)[2];
  EXPECT_GT(count, 100);
  EXPECT_TRUE(Contains(words.output, ">Остановил</word>")) << "the summary's last column is on the page";
}

}  // namespace
