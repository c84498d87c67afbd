// The report's subcommand: its command line read, the report made (report.h).
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "report.h"

namespace kvtool {
namespace {

int RunReportCommand(const std::vector<std::string>& args) {
  report::ReportOptions o;
  if (const std::optional<int> end = report::ParseOptions(args, o)) return *end;
  return MakeReport(o);
}

}  // namespace

KVTOOL_COMMAND("report", N_("a lesson's protocols as one page for the teacher, tracks drawn on the charts"),
               RunReportCommand);

}  // namespace kvtool
