// kvtool report's command line: the lesson, the protocols and the outputs,
// and the files a report is made from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvtool::report {

inline constexpr const char* kName = "report";
// The browser build's files that a page with replays holds.
inline constexpr const char* kReplayFiles[] = {"kverti.js", "kverti.wasm", "kverti-keys.js", "kverti-bytes.js",
                                               "kverti-report.js"};

struct ReportOptions {
  std::string lesson;
  std::vector<std::string> protocols;
  std::string out;
  std::string csv;
  std::string json;
  std::string png_folder;
  std::string pcd_folder;  // empty: the current directory, then beside kvtool
  std::string web_folder;  // the browser build, for the replays in the page
  bool replay = true;
  // --tracks: one chart of the task with every protocol's latest attempt at
  // it, in place of the page.
  std::string tracks;
  int tracks_task = 0;
};

struct Page;

// Reads the options; none when they are good, else the exit code (the help
// or the fault printed).
std::optional<int> ParseOptions(const std::vector<std::string>& args, ReportOptions& o);
// The files a report is made from, which none of its outputs may replace.
std::vector<std::string> Inputs(const ReportOptions& o);

// The report's page of the lesson's protocols, as kvtool report makes it
// (the recordings replayed, the class summed up), for a command that shows
// the same results otherwise; its faults are printed as that command's.
// 0, or the exit code.
int BuildReportPage(const ReportOptions& o, Page& page, const std::string& command);

}  // namespace kvtool::report
