// Class lists as spreadsheets and editors save them, and the faults a list
// may have, each told with its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_server/roster.h"

namespace {

using class_server::ReadRoster;

// Flattens each entry to "name|class|file name", so a whole roster compares as plain strings. A
// refused list gives an empty vector with the reason left in `error`, so callers must check
// `error` too.
std::vector<std::string> Read(const std::string& text, std::string& error) {
  std::vector<std::string> out;
  if (const auto roster = ReadRoster(text, error))
    for (const auto& e : *roster) out.push_back(e.name + "|" + e.class_name + "|" + e.file_name);
  return out;
}

TEST(Roster, ReadsWhatSpreadsheetsSave) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> pupils;
  };
  const std::vector<std::string> two = {"Иванов Петя|7Б|Иванов Петя 7Б", "Петрова Анна|7Б|Петрова Анна 7Б"};
  // Empty columns after the class, as in "7Б ;;", are dropped, while a filled third column is a
  // fault in the next test. In the last case the doubled quotes stay in the name as single ones
  // but are left out of the file name.
  const Case cases[] = {
      {"plain lines", "Иванов Петя;7Б\nПетрова Анна;7Б\n", two},
      {"a byte order mark and CR LF", "\xEF\xBB\xBFИванов Петя;7Б\r\nПетрова Анна;7Б\r\n", two},
      {"no line end at the end", "Иванов Петя;7Б\r\nПетрова Анна;7Б", two},
      {"blanks, empty lines and empty columns", "  Иванов Петя ; 7Б ;;\r\n\r\n;;\nПетрова Анна;7Б;\n\n", two},
      {"quoted fields", "\"Иванов Петя\";\"7Б\"\n\"Петрова Анна\";7Б\n", two},
      {"no class", "Иванов Петя\n", {"Иванов Петя||Иванов Петя"}},
      {"a quote within a name", "\"Д'Артаньян \"\"Шарль\"\"\";8А\n", {"Д'Артаньян \"Шарль\"|8А|Д'Артаньян Шарль 8А"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string error;
    EXPECT_EQ(Read(k.text, error), k.pupils);
    EXPECT_EQ(error, "");
  }
}

TEST(Roster, FaultsNameTheirLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"Иванов Петя;7Б\n\xC8\xE2\xE0\xED\xEE\xE2;7\n", "line 2: not UTF-8"},  // a line in another code page
      {"Иванов;7Б\n;7Б\n", "line 2: no name"},
      {"Иванов Петя;7Б\nПетрова;7Б\nИВАНОВ ПЕТЯ;7б\n", "line 3: the same pupil as on line 1"},
      {"Иванов Петя;7Б;лишнее\n", "line 1: more than a name and a class"},
      {"///;...\n", "line 1: the name has no letters"},
      {"\r\n;;\n", "the list names no pupil"},
  };
  for (const auto& [text, fault] : cases) {
    std::string error;
    EXPECT_FALSE(ReadRoster(text, error)) << text;
    // Only the start is compared, so a message may go on after the fault.
    EXPECT_TRUE(error.starts_with(fault)) << error;
  }
}

TEST(Roster, AJoinFindsItsEntryWhateverTheCase) {
  std::string error;
  const auto roster = ReadRoster("Иванов Петя;7Б\nЁлкина Ира;7Б\n", error);
  ASSERT_TRUE(roster);
  // Comparing addresses shows that the result points into the roster itself, so it must not
  // outlive it.
  EXPECT_EQ(class_server::FindInRoster(*roster, "иванов петя", "7б"), &(*roster)[0]);
  EXPECT_EQ(class_server::FindInRoster(*roster, "  Ёлкина   Ира ", "7Б"), &(*roster)[1]);
  // Name and class must both match in full: another class or the surname alone finds nothing.
  EXPECT_EQ(class_server::FindInRoster(*roster, "Иванов Петя", "7А"), nullptr);
  EXPECT_EQ(class_server::FindInRoster(*roster, "Иванов", "7Б"), nullptr);
}

}  // namespace
