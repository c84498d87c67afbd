// The findings of launches and the pupils' patterns in a teacher's words,
// and the report's data for other programs: every pupil's runs, attempts and
// launches with their levels, points and findings, as JSON.
#pragma once

#include <string>

#include "report_page.h"
#include "simulation/launch_findings.h"

namespace kvtool::report {

// What the findings of a launch with levels (a, b) say, in the user's
// language: "engines swapped: 1 and 3 instead of 3 and 1"; several are
// joined with "; ". Empty for a pupil's step.
std::string FindingWords(const simulation::LaunchFindings& findings, int a, int b);
// A pattern's name: "confuses the engines".
std::string PatternName(simulation::Finding finding);
// A pattern: "confuses the engines, 3 of 4".
std::string PatternWords(const simulation::Pattern& pattern);
// The report's data as JSON (UTF-8), as README.md describes it.
std::string BuildJson(const Page& page);

}  // namespace kvtool::report
