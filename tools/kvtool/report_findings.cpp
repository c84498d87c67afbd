// The teacher's words for the findings and the patterns, and the report's
// data as JSON. The findings themselves come from the task model's unit;
// nothing here decides one.
#include "report_findings.h"

#include <cstdio>

#include "translate.h"

namespace kvtool::report {

namespace {

using simulation::Finding;

// The left level comes first, then the right. The joining word goes through Tr as well, so the
// pair reads properly in each language before Instead puts it into its own sentence.
std::string Pair(int a, int b) { return Tr("{0} and {1}", {std::to_string(a), std::to_string(b)}); }

// "{what}: a and b instead of c and d", or only what when the right levels are unknown.
std::string Instead(const std::string& what, int a, int b, const std::optional<simulation::Levels>& right) {
  // Without the right levels there is nothing to compare with, so the launch's own levels are left
  // out too.
  if (!right) return what;
  return Tr("{0}: {1} instead of {2}", {what, Pair(a, b), Pair(right->a, right->b)});
}

std::string OneFinding(Finding f, const simulation::LaunchFindings& all, int a, int b) {
  switch (f) {
    case Finding::kExact: return Tr("hit");
    case Finding::kEnginesSwapped: return Instead(Tr("engines swapped"), a, b, simulation::Levels{b, a});
    case Finding::kSignLeft:
      // Only the engine at fault is named: a = -2 gives "-2 instead of 2", and b is not mentioned.
      return Tr("{0}: {1} instead of {2}",
                {Tr("sign of the left engine wrong"), std::to_string(a), std::to_string(-a)});
    case Finding::kSignRight:
      return Tr("{0}: {1} instead of {2}",
                {Tr("sign of the right engine wrong"), std::to_string(b), std::to_string(-b)});
    case Finding::kDriftIgnored: return Instead(Tr("drift ignored"), a, b, all.right);
    case Finding::kRectangularReading: return Instead(Tr("chart read as square paper"), a, b, all.right);
    case Finding::kOffByOne: return Instead(Tr("one level off"), a, b, all.right);
    case Finding::kOther: return Tr("a miss that no common misreading explains");
    case Finding::kNotApplicable: return Tr("no finding applies here");
  }
  // The switch has no default, so a compiler that checks switches over enums can point at a
  // Finding added without words. Only a value outside the listed ones gets here.
  return {};
}

// N_ only marks the literal for translation; PatternName passes it through Tr when it is asked
// for, so the language is chosen at that moment.
const char* PatternNameText(Finding f) {
  switch (f) {
    case Finding::kEnginesSwapped: return N_("confuses the engines");
    case Finding::kSignLeft: return N_("confuses the left engine's sign");
    case Finding::kSignRight: return N_("confuses the right engine's sign");
    case Finding::kDriftIgnored: return N_("ignores the drift");
    case Finding::kRectangularReading: return N_("reads the chart as square paper");
    case Finding::kOffByOne: return N_("misses by one level");
    case Finding::kOther: return N_("misses for no common reason");
    // Neither of these is a kind of miss, so they share the empty name below.
    case Finding::kExact:
    case Finding::kNotApplicable: break;
  }
  return "";
}

// Text as a JSON string: bytes that are not UTF-8 shown as \xNN (as the
// terminal is told them), then quotes, backslashes and control characters
// escaped.
std::string JsonString(const std::string& raw) {
  // This must come before the escaping: the backslash of a \xNN it writes is then doubled by the
  // loop, and a JSON reader gets \xNN back as plain text.
  const std::string text = Printable(raw);
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xD0 is negative and would pass for a control
    // character in the test below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonPoint(int x, int y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + "]"; }

void JsonLaunch(std::string& out, const RecordedLaunch& l) {
  out += "{\"levels\": ";
  // A pupil's step has no engine levels, so the key stays and its value is null. A missing target
  // is written the same way, while "refused" and "right" are left out altogether when they do not
  // apply.
  out += l.Step ? "null" : JsonPoint(l.Left, l.Right);
  out += ", \"from\": " + JsonPoint(l.FromX, l.FromY) + ", \"to\": " + JsonPoint(l.ToX, l.ToY) + ", \"target\": ";
  out += l.Findings.target ? JsonPoint(l.Findings.target->at.X, l.Findings.target->at.Y) : "null";
  out += ", \"findings\": [";
  // The ids go out untranslated, unlike the words of FindingWords, so a program reading them does
  // not depend on the user's language.
  for (std::size_t i = 0; i < l.Findings.findings.size(); ++i)
    out += (i > 0 ? ", " : "") + JsonString(std::string(simulation::FindingId(l.Findings.findings[i])));
  out += "]";
  if (l.Refused) out += ", \"refused\": \"prediction\"";
  if (l.Findings.right) out += ", \"right\": " + JsonPoint(l.Findings.right->a, l.Findings.right->b);
  out += "}";
}

}  // namespace

// The findings keep their order, and the separator is added only once there is text before it.
std::string FindingWords(const simulation::LaunchFindings& findings, int a, int b) {
  std::string out;
  for (const Finding f : findings.findings) out += (out.empty() ? "" : "; ") + OneFinding(f, findings, a, b);
  return out;
}

std::string PatternName(simulation::Finding finding) { return Tr(PatternNameText(finding)); }

std::string PatternWords(const simulation::Pattern& pattern) {
  return Tr("{0}, {1} of {2}",
            {PatternName(pattern.finding), std::to_string(pattern.launches), std::to_string(pattern.missed)});
}

// The JSON is put together by hand, nested as pupils, sessions, attempts and launches. Each
// element writes its comma before itself, so an empty list comes out as [] and no comma is left at
// the end.
std::string BuildJson(const Page& page) {
  std::string out = "{\"lesson\": " + JsonString(page.Title) + ",\n \"pupils\": [";
  for (std::size_t p = 0; p < page.Pupils.size(); ++p) {
    const PupilEntry& pupil = page.Pupils[p];
    out += std::string(p > 0 ? "," : "") + "\n  {\"name\": " + JsonString(pupil.Name) + ",\n   \"patterns\": [";
    // The patterns of all the pupil's tasks go into one flat list, so neither loop index can tell
    // whether a comma is due. If task 1 has no pattern and task 2 has one, that one is still the
    // first written.
    bool first = true;
    for (std::size_t t = 0; t < pupil.Tasks.size(); ++t) {
      for (const simulation::Pattern& pattern : pupil.Tasks[t].Patterns) {
        // Tasks are numbered from 1 and the vector from 0, so index 2 is written as task 3.
        out += std::string(first ? "" : ", ") + "{\"task\": " + std::to_string(t + 1) + ", \"finding\": " +
               JsonString(std::string(simulation::FindingId(pattern.finding))) +
               ", \"launches\": " + std::to_string(pattern.launches) + ", \"missed\": " +
               std::to_string(pattern.missed) + "}";
        first = false;
      }
    }
    out += "],\n   \"sessions\": [";
    for (std::size_t s = 0; s < pupil.Sessions.size(); ++s) {
      const SessionEntry& session = pupil.Sessions[s];
      out += std::string(s > 0 ? "," : "") + "\n    {\"date\": " + JsonString(session.Date) +
             ", \"start\": " + JsonString(session.Start) + ", \"attempts\": [";
      for (std::size_t k = 0; k < session.Attempts.size(); ++k) {
        const AttemptEntry& a = session.Attempts[k];
        out += std::string(k > 0 ? "," : "") + "\n     {\"task\": " + std::to_string(a.Task) +
               ", \"number\": " + std::to_string(a.Number) + ", \"solved\": " + (a.Solved ? "true" : "false") +
               ", \"launches\": ";
        // Null says that the launches are unknown, for want of a recording; [] says that the
        // recording has none. This branch closes the attempt's object itself, because continue
        // skips the closing below.
        if (!a.Recorded) {
          out += "null}";
          continue;
        }
        out += "[";
        for (std::size_t i = 0; i < a.Recorded->Launches.size(); ++i) {
          out += std::string(i > 0 ? "," : "") + "\n      ";
          JsonLaunch(out, a.Recorded->Launches[i]);
        }
        out += "]}";
      }
      out += "]}";
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

}  // namespace kvtool::report
