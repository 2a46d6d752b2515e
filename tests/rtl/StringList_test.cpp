/*
 * Pins down how TStringList turns text into items and back by three routes: line-broken text,
 * delimited text and files. The cases either load a list and compare its items, or add items and
 * compare the text that comes out. Name=value pairs are ordinary lines looked up by the part
 * before '=', so they are tested on a list filled by SetText. Each test builds its own lists, so
 * the tests can run in any order.
 */
#include "rtl/StringList.h"

#include <gtest/gtest.h>

#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv::rtl {
namespace {

TEST(StringList, TextEndsEveryLineWithCrLf) {
  TStringList l;
  EXPECT_EQ(l.Text(), "");
  l.Add("um");
  l.Add("");
  l.Add("três");
  // The break ends a line rather than separating two, so an empty item still leaves a bare CRLF
  // while an empty list gives no text.
  EXPECT_EQ(l.Text(), "um\r\n\r\ntrês\r\n");
}

TEST(StringList, SetTextSplitsAtEveryLineBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A final break does not open another line: "a\r\n" is one item, and only a second break adds
  // the empty one. CR and LF pair up in that order alone, so "\n\r" counts as two breaks.
  const Case cases[] = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\n", {""}},
      {"", {}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(l.Items(), c.lines) << c.text;
  }
}

TEST(StringList, NameValuePairs) {
  TStringList l;
  l.SetText("Chave=1\r\nURL=http://x/?a=b\r\nsem igual\r\nVazio=\r\n");
  EXPECT_EQ(l.Values("chave"), "1");
  EXPECT_EQ(l.Values("url"), "http://x/?a=b");  // the name ends at the first '='
  // An empty result is ambiguous, as a line without '=' and an absent name both give it;
  // IndexOfName tells whether the name is there.
  EXPECT_EQ(l.Values("sem igual"), "");
  EXPECT_EQ(l.Values("ausente"), "");
  EXPECT_EQ(l.IndexOfName("VAZIO"), 3);
  EXPECT_EQ(l.Names(1), "URL");
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.ValueFromIndex(1), "http://x/?a=b");

  l.SetValue("CHAVE", "2");  // replaced in place
  EXPECT_EQ(l[0], "CHAVE=2");
  l.SetValue("Nova", "ção");
  EXPECT_EQ(l[l.Count() - 1], "Nova=ção");
  l.SetValue("url", "");  // an empty value removes the line
  EXPECT_EQ(l.IndexOfName("URL"), -1);
  EXPECT_EQ(l.Count(), 4);
  l.SetValue("ausente", "");
  EXPECT_EQ(l.Count(), 4);
}

TEST(StringList, IndexingAndSearch) {
  TStringList l;
  l.Add("Alfa");
  l.Insert(0, "Beta");
  EXPECT_EQ(l.IndexOf("ALFA"), 1);
  EXPECT_EQ(l.IndexOf("gama"), -1);
  l.Delete(0);
  EXPECT_EQ(l[0], "Alfa");
  EXPECT_THROW(l[1], Exception);
  EXPECT_THROW(l.Delete(-1), Exception);
  EXPECT_THROW(l.Insert(3, "x"), Exception);
}

TEST(StringList, DelimitedTextQuoting) {
  TStringList l;
  for (const char* s : {"a", "b c", "d\"e", "", "f,g", "ção"}) l.Add(s);
  // A quote inside an item is doubled, and an empty item among others is written as nothing
  // between two delimiters.
  EXPECT_EQ(l.DelimitedText(), R"(a,"b c","d""e",,"f,g",ção)");
  EXPECT_EQ(l.CommaText(), l.DelimitedText());

  TStringList back;
  back.SetDelimitedText(l.DelimitedText());
  EXPECT_EQ(back.Items(), l.Items());

  TStringList one;
  one.Add("");
  // Left bare, a single empty item would look the same as an empty list and be lost on reading
  // back.
  EXPECT_EQ(one.DelimitedText(), "\"\"");

  l.Delimiter = ';';
  l.StrictDelimiter = true;  // blanks no longer force quotes; delimiter and quote still do
  EXPECT_EQ(l.DelimitedText(), R"(a;b c;"d""e";;f,g;ção)");
}

TEST(StringList, SetDelimitedText) {
  struct Case {
    char delimiter;
    bool strict;
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {',', false, R"(a, "b c" ,d,)", {"a", "b c", "d", ""}},
      {',', false, "a b,c", {"a", "b", "c"}},
      {';', true, "a b;c", {"a b", "c"}},
      {';', true, " x ; y", {" x ", " y"}},
      {',', false, R"("a""b",c)", {"a\"b", "c"}},
      {',', false, R"("aberta)", {"aberta"}},
      {',', false, "", {}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.Delimiter = c.delimiter;
    l.StrictDelimiter = c.strict;
    l.SetDelimitedText(c.text);
    EXPECT_EQ(l.Items(), c.items) << c.text;
  }
  TStringList l;
  // With these settings "a b,c" would be a single item, so three items prove that SetCommaText
  // ignores them.
  l.Delimiter = ';';
  l.StrictDelimiter = true;
  l.SetCommaText("a b,c");  // CommaText always uses ',' and '"' with blanks separating
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(l.Delimiter, ';');
  EXPECT_TRUE(l.StrictDelimiter);
}

TEST(StringList, FilesUseCrLfAndReadWindows1252) {
  test::TempDir dir;
  TStringList l;
  l.Add("Emitente=São João");
  l.SaveToFile(dir / "a.txt");
  EXPECT_EQ(ReadBinaryFile(dir / "a.txt"), "Emitente=São João\r\n");

  // In UTF-8 the byte E3 opens a three-byte sequence, which 'o' cannot continue, so this text can
  // only be read as Windows-1252.
  WriteBinaryFile(dir / "b.txt", "Emitente=S\xE3o Jo\xE3o\nCidade=Bras\xEDlia");
  TStringList r;
  r.LoadFromFile(dir / "b.txt");
  EXPECT_EQ(r.Values("emitente"), "São João");
  EXPECT_EQ(r.Values("cidade"), "Brasília");
}

}  // namespace
}  // namespace krv::rtl
