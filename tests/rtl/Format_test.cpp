/*
 * Runs the formatting functions over tables of calls and compares the text, or the exception, that
 * each gives. Rows that call Format wrap it in a closure, so the loop after the table decides when
 * it runs and can label a failure with the row's name. Decimal and thousands marks come from the
 * process-wide FormatSettings() unless a call brings its own, and the tables expect a comma and a
 * dot there. A test that changes those settings must put them back before it ends.
 */
#include "rtl/Format.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "rtl/DateTime.h"
#include "rtl/Exception.h"

namespace krv::rtl {
namespace {

// Argument lists differ in length and type from row to row, so each call hides behind one closure
// signature.
struct FormatCase {
  const char* name;
  std::function<std::string()> run;
  const char* expected;
};

TEST(Format, ClassLibrarySemantics) {
  // An index also moves the position for the specifiers after it: in "%1:s %s %0:s" index 1 gives
  // b, the plain %s goes on to argument 2 and gives c, then index 0 gives a. Widths count
  // characters, not bytes: "ação" is 4 characters in 6 UTF-8 bytes, so %-10s adds 6 spaces. The
  // double nearest to 1.005 lies just below it, so rounding its exact binary value would give 1,00
  // where the row wants 1,01.
  const FormatCase cases[] = {
      {"plain string", [] { return Format("<%s>", {"abc"}); }, "<abc>"},
      {"indexed", [] { return Format("%1:s %0:s", {"a", "b"}); }, "b a"},
      {"plain after indexed takes the next", [] { return Format("%1:s %s %0:s", {"a", "b", "c"}); }, "b c a"},
      {"percent", [] { return Format("100%% de %d%%", {50}); }, "100% de 50%"},
      {"extra arguments ignored", [] { return Format("%s", {"a", "extra", 3}); }, "a"},
      {"no specifier", [] { return Format("texto fixo", {}); }, "texto fixo"},
      {"width and precision float", [] { return Format("[%5.2f]", {3.14159}); }, "[ 3,14]"},
      {"left justified counts characters", [] { return Format("[%-10s]", {"ação"}); }, "[ação      ]"},
      {"right justified", [] { return Format("[%6s]", {"São"}); }, "[   São]"},
      {"width shorter than text", [] { return Format("[%2s]", {"abcd"}); }, "[abcd]"},
      {"zero in width is a width, not a flag", [] { return Format("[%03d]", {5}); }, "[  5]"},
      {"precision pads integers with zeros", [] { return Format("%2.2d", {5}); }, "05"},
      {"precision does not cut integers", [] { return Format("%2.2d", {123}); }, "123"},
      {"five digits", [] { return Format("%5.5d", {42}); }, "00042"},
      {"negative with precision", [] { return Format("%.3d", {-5}); }, "-005"},
      {"star width", [] { return Format("[%*d]", {5, 42}); }, "[   42]"},
      {"unsigned", [] { return Format("%u", {42u}); }, "42"},
      {"hex is upper case", [] { return Format("%x", {255}); }, "FF"},
      {"hex precision", [] { return Format("%.4x", {255}); }, "00FF"},
      {"upper-case type letter", [] { return Format("%S-%D", {"x", 7}); }, "x-7"},
      {"string precision cuts characters", [] { return Format("%.2s", {"ção"}); }, "çã"},
      {"fixed default two decimals", [] { return Format("%f", {2.5}); }, "2,50"},
      {"fixed rounds half away from zero", [] { return Format("%.2f", {0.125}); }, "0,13"},
      {"fixed rounds 1.005 up", [] { return Format("%.2f", {1.005}); }, "1,01"},
      {"fixed negative", [] { return Format("%.1f", {-2.25}); }, "-2,3"},
      {"fixed no decimals", [] { return Format("%.0f", {2.5}); }, "3"},
      {"fixed carry into new digit", [] { return Format("%.2f", {9.999}); }, "10,00"},
      {"fixed small", [] { return Format("%.3f", {0.0004}); }, "0,000"},
      {"number groups thousands", [] { return Format("%n", {1234567.891}); }, "1.234.567,89"},
      {"money", [] { return Format("%m", {1234.5}); }, "R$ 1.234,50"},
      {"scientific", [] { return Format("%e", {1234.5}); }, "1,23450000000000E+003"},
      {"scientific precision", [] { return Format("%.3e", {-0.00012345}); }, "-1,23E-004"},
      {"general fraction", [] { return Format("%g", {0.5}); }, "0,5"},
      {"general integer", [] { return Format("%g", {100.0}); }, "100"},
      {"general large", [] { return Format("%g", {1e20}); }, "1E20"},
      {"general small", [] { return Format("%g", {0.000001}); }, "1E-6"},
      {"explicit settings",
       [] {
         // Settings passed to the call replace the process-wide ones for it, so this row gets a
         // dot while the rows above get a comma.
         TFormatSettings fs;
         fs.DecimalSeparator = '.';
         return Format(fs, "%.2f", {1.5});
       },
       "1.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

TEST(Format, FollowsTheProcessDecimalSeparator) {
  // This is a copy, while FormatSettings() gives access to the live object. The checks are EXPECT,
  // not ASSERT, so a mismatch still reaches the line that restores it.
  TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().ThousandSeparator = ',';
  EXPECT_EQ(Format("%.2f|%n", {1.5, 1234.0}), "1.50|1,234.00");
  FormatSettings() = saved;
  EXPECT_EQ(Format("%.2f", {1.5}), "1,50");
}

TEST(Format, DecimalTextKeepsEveryDigitAndGroupsTheIntegerPart) {
  TFormatSettings dotted;
  dotted.DecimalSeparator = '.';
  dotted.ThousandSeparator = ',';
  // The settings member is a reference. The TFormatSettings() temporaries in the rows stay alive
  // as long as the array, because brace initialisation of an aggregate extends them; a constructor
  // taking the reference would not.
  const struct {
    const char* number;
    // A minimum only: "50" with 4 is padded to 50,0000, while ten decimals with 4 are all kept.
    std::size_t minDecimals;
    const TFormatSettings& settings;
    // nullopt means the text was refused: no digit before the decimal mark, a second decimal mark,
    // or a foreign character such as a letter or space.
    std::optional<std::string> expected;
  } cases[] = {
      {"61728394,51", 2, TFormatSettings(), "61.728.394,51"},
      {"1.234.567,8", 4, TFormatSettings(), "1.234.567,8000"},
      {"50", 4, TFormatSettings(), "50,0000"},
      {"50", 0, TFormatSettings(), "50"},
      {"12345678901,1234567891", 4, TFormatSettings(), "12.345.678.901,1234567891"},  // past a double's digits
      {"0001,5", 2, TFormatSettings(), "1,50"},
      {"000", 2, TFormatSettings(), "0,00"},
      {"-1234,5", 2, TFormatSettings(), "-1.234,50"},
      {"1234.5", 2, dotted, "1,234.50"},
      {"", 2, TFormatSettings(), std::nullopt},
      {"-", 2, TFormatSettings(), std::nullopt},
      {",5", 2, TFormatSettings(), std::nullopt},
      {"1,2,3", 2, TFormatSettings(), std::nullopt},
      {"12a", 2, TFormatSettings(), std::nullopt},
      {"1234.5", 2, TFormatSettings(), "12.345,00"},  // a thousands separator is passed over wherever it stands
      {"1 234", 2, TFormatSettings(), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDecimalText(c.number, c.minDecimals, c.settings), c.expected) << c.number;
  // Groups are counted from the right: 1234567 splits into 1, 234 and 567, and three digits need
  // no separator.
  EXPECT_EQ(GroupThousands("1234567", '.'), "1.234.567");
  EXPECT_EQ(GroupThousands("123", '.'), "123");
}

TEST(Format, BadArgumentsRaiseConvertError) {
  struct Bad {
    const char* name;
    std::function<std::string()> run;
    const char* message;
  };
  // Messages quote the whole format string, not just the specifier that failed. Indexes start at
  // 0, so with two arguments "%2:s" is already one past the end. A star takes its width from the
  // argument list, which is why "x" fails there before 1 is reached.
  const Bad cases[] = {
      {"too few", [] { return Format("%s %s", {"a"}); }, "No argument for format '%s %s'"},
      {"index past the end", [] { return Format("%2:s", {"a", "b"}); }, "No argument for format '%2:s'"},
      {"none at all", [] { return Format("%d", {}); }, "No argument for format '%d'"},
      {"string for %d", [] { return Format("%d", {"12"}); }, "Format '%d' invalid or incompatible with argument"},
      {"integer for %s", [] { return Format("%s", {12}); }, "Format '%s' invalid or incompatible with argument"},
      {"integer for %f", [] { return Format("%f", {1}); }, "Format '%f' invalid or incompatible with argument"},
      {"float for %d", [] { return Format("%d", {1.5}); }, "Format '%d' invalid or incompatible with argument"},
      {"unknown type", [] { return Format("%k", {1}); }, "Format '%k' invalid or incompatible with argument"},
      {"lone percent at the end", [] { return Format("50%", {1}); }, "Format '50%' invalid or incompatible with argument"},
      {"string for star", [] { return Format("%*d", {"x", 1}); }, "Format '%*d' invalid or incompatible with argument"},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EConvertError& e) {
      // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(e.what(), c.message) << c.name;
      EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
  }
}

}  // namespace
}  // namespace krv::rtl
