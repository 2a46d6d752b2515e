/*
 * Checks the string helpers on literal inputs, in two groups: those that work on characters and
 * encodings, and those that convert, compare, trim, replace and split. The encoding tests rest on
 * one rule: text that is valid UTF-8 is taken as it is, and other text is read byte by byte as
 * Windows-1252. Where two helpers undo each other, such as Split and Join or the two Windows-1252
 * conversions, a round trip is checked as well. The helpers are free functions, and no test
 * depends on another.
 */
#include "rtl/Strings.h"

#include <gtest/gtest.h>

#include "rtl/Exception.h"

namespace krv::rtl {
namespace {

TEST(Strings, Utf8CountsCharactersNotBytes) {
  const std::string s = "Ação São João";  // 13 characters, 17 bytes
  EXPECT_EQ(s.size(), 17u);
  EXPECT_EQ(Utf8Length(s), 13u);
  EXPECT_EQ(Utf8Copy(s, 1, 4), "Ação");
  EXPECT_EQ(Utf8Copy(s, 6, 3), "São");
  // A count past the end is cut to what is left, and a start past the end, as with 14 below, gives
  // an empty string instead of an error.
  EXPECT_EQ(Utf8Copy(s, 10, 100), "João");
  EXPECT_EQ(Utf8Copy(s, 0, 2), "Aç");  // a start before 1 counts from 1, as Copy does
  EXPECT_EQ(Utf8Copy(s, 14, 1), "");
  // The result is a character position: "ã" is the third character although it starts at the
  // fourth byte. Zero means not found.
  EXPECT_EQ(Utf8Pos("ã", s), 3u);
  EXPECT_EQ(Utf8Pos("João", s), 10u);
  EXPECT_EQ(Utf8Pos("x", s), 0u);
  EXPECT_EQ(Utf8LeftStr(s, 2), "Aç");
  EXPECT_EQ(Utf8RightStr(s, 4), "João");
  EXPECT_EQ(Utf8Length("€😀"), 2u);
}

TEST(Strings, Utf8Validity) {
  EXPECT_TRUE(IsValidUtf8("ação €😀"));
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_FALSE(IsValidUtf8("a\xE7\xE3o"));       // Windows-1252 "ação"
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));         // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
  EXPECT_FALSE(IsValidUtf8("\xC3"));             // cut sequence
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80")); // past U+10FFFF
}

// Text that is not UTF-8 is Windows-1252 wherever the system reads it: its length is that of the text read.
TEST(Strings, Utf8LengthOfTextThatIsNotUtf8CountsItAsItIsRead) {
  // One bad byte changes how the whole text is counted: "ação" plus E9 is 7 bytes and counts as 7,
  // not as 4 characters and a stray.
  for (const std::string& texto : {std::string("a\xE7\xE3o"), std::string("\x80\x80\x80"), std::string("\xC3"),
                                   std::string("ação\xE9"), std::string(20, 'x') + "\xE2\x82", std::string("\xC0\xAF")}) {
    EXPECT_EQ(Utf8Length(texto), texto.size()) << texto;
    EXPECT_EQ(Utf8Length(texto), Utf8Length(EnsureUtf8(texto))) << texto;
  }
}

// Long texts are scanned a word at a time: a character or a fault at every offset of a word is still seen.
TEST(Strings, Utf8ScansOfLongTextsSeeEveryOffset) {
  // Twenty offsets move the character through every position of an 8-byte word and across its
  // edge. With 3 letters before "€" the text has 23 bytes but 21 characters.
  for (std::size_t antes = 0; antes < 20; ++antes) {
    const std::string ascii(antes, 'x');
    for (const std::string& c : {std::string("ç"), std::string("€"), std::string("😀")}) {
      const std::string texto = ascii + c + std::string(17, 'y');
      EXPECT_EQ(Utf8Length(texto), antes + 1 + 17) << antes << c;
      EXPECT_TRUE(IsValidUtf8(texto)) << antes << c;
    }
    for (const std::string& falha : {std::string("\xE7"), std::string("\xC3"), std::string("\x80")})
      EXPECT_FALSE(IsValidUtf8(ascii + falha + std::string(17, 'y'))) << antes;
    EXPECT_FALSE(IsValidUtf8(ascii + "\xE2\x82")) << "cut at the end after " << antes;
  }
}

TEST(Strings, Utf8CharactersOneByOne) {
  struct TCase {
    const char* Text;
    char32_t Cp;
    std::size_t Len;
  };
  for (const TCase& c : std::vector<TCase>{{"a", U'a', 1},
                                           {"ção", U'ç', 2},
                                           {"€", U'€', 3},
                                           {"😀!", U'😀', 4},
                                           {"\xE7\xE3o", 0xFFFD, 1},  // a stray byte is one character of its own
                                           {"\xC3", 0xFFFD, 1}}) {
    char32_t cp = 0;
    // The return value is the number of bytes taken. It is 1 even for a malformed byte, so a loop
    // that steps by it still moves forward.
    EXPECT_EQ(Utf8CharAt(c.Text, 0, cp), c.Len) << c.Text;
    EXPECT_EQ(cp, c.Cp) << c.Text;
    std::string back;
    AppendUtf8(back, cp);
    // U+FFFD encodes to three bytes of its own, so the stray byte it stands for cannot come back.
    if (c.Cp != 0xFFFD) {
      EXPECT_EQ(back, std::string(c.Text, c.Len));
    }
  }
  // CR and LF are replaced one by one, which is why "\r\n" leaves two spaces.
  EXPECT_EQ(OneLine("a\r\nb\nc\rd"), "a  b c d");
}

TEST(Strings, Windows1252) {
  EXPECT_EQ(Cp1252ToUtf8("a\xE7\xE3o \x80 \x93x\x94"), "ação € “x”");
  EXPECT_EQ(Utf8ToCp1252("ação € “x”"), "a\xE7\xE3o \x80 \x93x\x94");
  // The loss is counted in characters: two characters of three bytes each become two question
  // marks.
  EXPECT_EQ(Utf8ToCp1252("日本"), "??");
  EXPECT_EQ(Utf8ToCp1252("a\xFFz"), "a?z");
  EXPECT_EQ(EnsureUtf8("já é UTF-8"), "já é UTF-8");
  EXPECT_EQ(EnsureUtf8("S\xE3o Paulo"), "São Paulo");
  // Every byte converts and comes back.
  std::string all;
  // The range includes the few bytes to which Windows-1252 assigns no character; they must survive
  // the round trip too.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Strings, IntegerConversion) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  };
  // The whole text must be a decimal number with at most one sign: blanks, hex prefixes and
  // trailing letters are refused. One past the largest 64-bit value fails rather than wrapping
  // round.
  const Case cases[] = {
      {"12", true, 12},       {"+7", true, 7},         {"-0", true, 0},      {"007", true, 7},
      {"-45", true, -45},     {" 1", false, 0},        {"1 ", false, 0},     {"0x10", false, 0},
      {"$10", false, 0},      {"", false, 0},          {"+", false, 0},      {"-", false, 0},
      {"1.0", false, 0},      {"12a", false, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
  };
  for (const auto& c : cases) {
    // Neither -1 nor the default -99 is an expected value in the table, so a result that was never
    // set cannot pass for a right one.
    std::int64_t v = -1;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
  }
  try {
    StrToInt("12x");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
  }
  EXPECT_TRUE(IsDigits("0123"));
  EXPECT_FALSE(IsDigits(""));
  EXPECT_FALSE(IsDigits("-1"));
}

TEST(Strings, FoldsTrimAndReplace) {
  EXPECT_EQ(UpperCase("ação abc"), "AçãO ABC");  // ASCII folds only
  EXPECT_TRUE(SameText("NFe", "nfE"));
  EXPECT_FALSE(SameText("ação", "AÇÃO"));
  EXPECT_TRUE(StartsText("<?XML", "<?xml version"));
  EXPECT_TRUE(EndsText(".XML", "nota.xml"));
  // The ending comes first and the text second; swapped, as here, the test is false.
  EXPECT_FALSE(EndsText("nota.xml", ".xml"));
  EXPECT_EQ(Trim("\t x y \r\n"), "x y");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-"), "aXb-c");
  // Replacing all matches with exact case is the default, so "X" stayed above. The flag
  // rfIgnoreCase used alone stops after the first match.
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", TReplaceFlags::rfReplaceAllIgnoreCase), "a-b-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", TReplaceFlags::rfIgnoreCase), "a-bxc");
  // Inserted text is not searched again: each of the three letters is doubled once, giving six.
  EXPECT_EQ(StringReplace("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ToCrLf("a\nb\rc\r\nd\n\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
  // Read from the left this is CR, CRLF, LF, CR, then x and a last CR: four breaks before the x
  // and one after.
  EXPECT_EQ(ToCrLf("\r\r\n\n\rx\r"), "\r\n\r\n\r\n\r\nx\r\n");  // LF then CR is two breaks
  EXPECT_EQ(ToCrLf("sem quebra"), "sem quebra");
  EXPECT_EQ(ToCrLf(""), "");
  EXPECT_EQ(ReplaceLineBreaks("<a>\r\n<b>\r\r\n\n\rc\n", ""), "<a><b>c");
  EXPECT_EQ(Split("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
  // An empty text has no items at all, though an empty piece beside a separator does count as one.
  EXPECT_TRUE(Split("", ';').empty());
  EXPECT_EQ(Join(";", Split("a;;b;", ';')), "a;;b;");  // empty items keep their separators
  EXPECT_EQ(Join("\r\n", {"x"}), "x");
  EXPECT_EQ(Join(",", std::vector<std::string>{}), "");
}

}  // namespace
}  // namespace krv::rtl
