// The text functions: decimal numbers, picture masks, padding and alignment,
// and the default extension of file names.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "base/text.h"

namespace {

using base::FormatByMask;

struct MaskCase {
  const char* mask;
  long double value;
  const char* expected;
};

TEST(FormatByMask, FillsTheFieldAsTheMaskAsks) {
  const MaskCase cases[] = {
      // Blank fill, the point of the number under the mask's point.
      {"####.##", 12.5L, "  12.50"},
      {"####.", 12.3L, "  12."},
      // A floating minus takes one of the leading blanks.
      {"####.##", -3.25L, "  -3.25"},
      {"##", -12, "**"},
      // Too many digits: the whole field in stars, separators kept.
      {"####.##", 12345, "****.**"},
      // A lone comma is the decimal point: 1234 needs three decimals there.
      {"#,###", 1234, "*,***"},
      {"@@@@", 42, "0042"},
      // Zero and star fill drop the sign of a negative number.
      {"@@@@", -42, "0042"},
      {"****", -42, "**42"},
      // The later of '*' and '@' decides the fill.
      {"@*##", 5, "***5"},
      // Currency sign just left of the first digit; a group separator in the
      // fill is filled over, one among the digits stays.
      {"$#,###.##", 1234.5L, "$1,234.50"},
      {"$#,###.##", 12.5L, "   $12.50"},
      {"*,***.##", 12.5L, "***12.50"},
      {"*,***.##", 1234.5L, "1,234.50"},
      // '@' switches the currency sign off.
      {"$@@@", 7, "0007"},
      // The floating minus stands left of the currency sign.
      {"$$$$.##", -1.5L, " -$1.50"},
      // Sign places.
      {"+###", -7, "-  7"},
      {"+###", 7, "+  7"},
      {"-###", 7, "   7"},
      {"###-", -7, "  7-"},
      {"+##", -123, "-**"},
      // Text around the field, and mask characters after it, are literal.
      {"Total: ###", 5, "Total:   5"},
      {"## kg", 5, " 5 kg"},
      {"## - ##", 5, " 5 - ##"},
      {"", 5, ""},
      {"abc", 5, "abc"},
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(FormatByMask(c.mask, c.value), c.expected) << c.mask << " with " << static_cast<double>(c.value);
}

TEST(FormatByMask, ValuesWithoutDigitsOverflow) {
  // Letters of "inf" or "nan" in the digit places would be nonsense on an
  // instrument: such values show the starred field.
  EXPECT_EQ(FormatByMask("+###.#", std::numeric_limits<long double>::infinity()), "+***.*");
  EXPECT_EQ(FormatByMask("+###.#", -std::numeric_limits<long double>::infinity()), "-***.*");
  EXPECT_EQ(FormatByMask("###", std::nanl("")), "***");
  EXPECT_EQ(FormatByMask("###", 1e300L), "***");
}

TEST(FormatByMask, ResultsAreCutTo255) {
  EXPECT_EQ(FormatByMask(std::string(300, 'x'), 1), std::string(255, 'x'));
  // The fixed-point text of a long field stays within its places.
  const std::string mask = std::string(200, '#') + "." + std::string(99, '#');
  const std::string result = FormatByMask(mask, 1.5L);
  ASSERT_EQ(result.size(), 255u);
  EXPECT_EQ(result.substr(198, 6), " 1.500");
}

TEST(IntToText, DecimalWithoutBlanks) {
  EXPECT_EQ(base::IntToText(0), "0");
  EXPECT_EQ(base::IntToText(-1), "-1");
  EXPECT_EQ(base::IntToText(INT32_MAX), "2147483647");
  EXPECT_EQ(base::IntToText(INT32_MIN), "-2147483648");
}

TEST(Padding, FillsToTheWidthAndNeverShortens) {
  EXPECT_EQ(base::PadRight("####.", '#', 7), "####.##");
  EXPECT_EQ(base::PadLeft("7", '0', 3), "007");
  EXPECT_EQ(base::AlignRight("12", 5), "   12");
  EXPECT_EQ(base::PadCenter("ab", '-', 5), "-ab--");
  EXPECT_EQ(base::AlignCenter("ab", 6), "  ab  ");
  for (int width : {-1, 0, 2, 3}) {
    EXPECT_EQ(base::PadRight("abc", 'x', width), "abc") << width;
    EXPECT_EQ(base::PadLeft("abc", 'x', width), "abc") << width;
    EXPECT_EQ(base::PadCenter("abc", 'x', width), "abc") << width;
  }
  EXPECT_EQ(base::PadRight("a", ' ', 1000).size(), 255u);
  EXPECT_EQ(base::PadLeft("a", ' ', 1000).size(), 255u);
  EXPECT_EQ(base::PadCenter("a", ' ', 1000).size(), 255u);
}

TEST(FileNames, DefaultExtensionOnlyWithoutOne) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"LESSON1", "LESSON1.KVE"},
      {"LESSON1.TXT", "LESSON1.TXT"},
      {"LESSON.", "LESSON."},
      {"..\\LESSON", "..\\LESSON.KVE"},
      {"../LESSON", "../LESSON.KVE"},
      {"A.B\\LESSON1", "A.B\\LESSON1.KVE"},
      {"a.b/lessons/one", "a.b/lessons/one.KVE"},
      {"", ".KVE"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::DefaultExtension(c.name, "KVE"), c.expected) << c.name;

  // A dotted folder far up a long path is no extension, and the long name
  // comes back whole.
  const std::string long_name = "old.d/" + std::string(300, 'x');
  EXPECT_EQ(base::DefaultExtension(long_name, "KVE"), long_name + ".KVE");
}

TEST(FileNames, HasExtensionGivesTheLastDot) {
  std::size_t dot = 0;
  EXPECT_TRUE(base::HasExtension("a.b.c", &dot));
  EXPECT_EQ(dot, 3u);
  EXPECT_FALSE(base::HasExtension("a.b/c", &dot));
  EXPECT_EQ(dot, 1u);
  EXPECT_FALSE(base::HasExtension("abc", &dot));
  EXPECT_EQ(dot, std::string_view::npos);
}

}  // namespace
