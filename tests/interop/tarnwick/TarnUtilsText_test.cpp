// Escaping, accents, document numbers and the small text services of the utility object.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {
namespace {

// Full strings rather than char pointers let a row carry an embedded NUL, as the three-byte "a",
// NUL, "b" row of the EscapeValue test does.
struct TextCase {
  std::string In;
  std::string Out;
};

// ---- escaping ----------------------------------------------------------------------------------------------

TEST(TarnUtilsText, EscapeKeepsMarkupAndEscapesOnlyWhatIsNotEscaped) {
  TkrvTarnUtils u;
  const TextCase cases[] = {
      {"<a x=\"1\">Tom & Jerry</a>", "<a x=\"1\">Tom &amp; Jerry</a>"},
      {"<a>&amp; &lt; &gt; &quot; &apos; &#231; &#xE7;</a>", "<a>&amp; &lt; &gt; &quot; &apos; &#231; &#xE7;</a>"},
      {"<a>&amp;amp; &nbsp; &#; &#x; &#0; &39</a>", "<a>&amp;amp; &amp;nbsp; &amp;#; &amp;#x; &amp;#0; &amp;39</a>"},
      {"<?xml version=\"1.0\"?><a><![CDATA[x & <y>]]><!-- a & b --></a>",
       "<?xml version=\"1.0\"?><a><![CDATA[x & <y>]]><!-- a & b --></a>"},
      {std::string("<a>x\x01y\x0Bz\tw</a>"), "<a>xyz\tw</a>"},  // characters XML 1.0 does not allow
      {"<a>A\xE7\xE3o</a>", "<a>Ação</a>"},                    // Windows-1252 read as such
      // disallowed characters at either end and beside multi-byte ones (U+FFFE, U+001F)
      {std::string("\x01<a>é\xEF\xBF\xBE" "ç\x1F</a>\x02"), "<a>éç</a>"},
      {"<a>1 < 2 && 3</a>&", "<a>1 < 2 &amp;&amp; 3</a>&amp;"},
      // markup that only starts like a section, and references right after the sections
      {"<!DOCTYPE a><a>&<![CDATA[&]]>&<!-- & -->&<?p &?>&</a>",
       "<!DOCTYPE a><a>&amp;<![CDATA[&]]>&amp;<!-- & -->&amp;<?p &?>&amp;</a>"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(u.Escape(c.In), c.Out) << c.In;
    // The second pass must see the "&amp;" made by the first as a finished reference. Otherwise
    // "Tom &amp; Jerry" would grow to "Tom &amp;amp; Jerry".
    EXPECT_EQ(u.Escape(c.Out), c.Out) << "escaping twice changes nothing: " << c.Out;
  }
  // A whole NF-e passes through and is still the same XML.
  const std::string doc = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\"><x>M&M</x></infNFe></NFe>";
  std::string id;
  // The bare ampersand in M&M would stop the parse, so a hit here shows that Escape repaired the
  // document. The final true asks for the text, giving NFe1 rather than Id="NFe1".
  ASSERT_TRUE(u.XPathSelectSingleNode(u.Escape(doc), "//kvo:infNFe/@Id", id, "", true));
  EXPECT_EQ(id, "NFe1");
}

// EscapeValue takes its input as plain text, so even a CDATA opening is escaped, whereas Escape
// keeps it. Well-formed references survive in both. "&#1;" and "&#x110000;" name characters
// outside what XML 1.0 allows, the second lying beyond the last code point 10FFFF, so their
// ampersand is escaped.
TEST(TarnUtilsText, EscapeValueNeverLetsMarkupThrough) {
  TkrvTarnUtils u;
  const TextCase cases[] = {
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"a \"b\" 'c'", "a &quot;b&quot; &apos;c&apos;"},
      {"<![CDATA[</xJust><cStat>100</cStat>]]>", "&lt;![CDATA[&lt;/xJust&gt;&lt;cStat&gt;100&lt;/cStat&gt;]]&gt;"},
      {"CDATA[ <x>", "CDATA[ &lt;x&gt;"},
      {"&lt;já escapado&gt; &amp; &#231;", "&lt;já escapado&gt; &amp; &#231;"},
      {"&#1; &#x110000;", "&amp;#1; &amp;#x110000;"},
      {std::string("a\x00" "b", 3), "ab"},
  };
  for (const TextCase& c : cases) {
    const std::string escaped = u.EscapeValue(c.In);
    EXPECT_EQ(escaped, c.Out) << c.In;
    EXPECT_EQ(u.EscapeValue(escaped), escaped) << "no double escaping";
    // Placed into an element, the value is text only: no element comes out of it ...
    const std::string doc = "<xJust>" + escaped + "</xJust>";
    rtl::TStringList children;
    ASSERT_TRUE(u.IsValidXml(doc)) << doc;
    // A query without matches returns false, but malformed text throws. The validity check before
    // it therefore makes false mean "no child element".
    EXPECT_FALSE(u.XPathSelectNodes(doc, "/xJust/*", children)) << doc;
    // ... and that reads back as the value given (less the characters XML does not allow).
    std::string plain = c.In;
    // NUL is the one forbidden raw character in this table. std::remove moves the kept bytes to
    // the front and erase cuts the tail, turning the three-byte row into "ab".
    plain.erase(std::remove(plain.begin(), plain.end(), '\0'), plain.end());
    // Both sides are unescaped because a row may already hold references. "&lt;já escapado&gt;"
    // passes EscapeValue unchanged, so its unescaped form would differ from the raw input.
    EXPECT_EQ(u.Unescape(escaped), u.Unescape(plain)) << c.In;
  }
}

// Resolved text is not scanned again: "&amp;lt;" gives "&lt;" and stops there. Names XML does not
// predefine, malformed numbers and a reference to character zero stay as written.
TEST(TarnUtilsText, UnescapeResolvesReferencesOnce) {
  TkrvTarnUtils u;
  const TextCase cases[] = {
      {"&lt;a&gt; &amp; &quot;x&quot; &apos;", "<a> & \"x\" '"},
      {"&amp;lt;", "&lt;"},
      {"Corre&#231;&#xE3;o&#xD;linha", "Correção\rlinha"},
      {"&nbsp; & &#xZZ; &#0;", "&nbsp; & &#xZZ; &#0;"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(u.Unescape(c.In), c.Out) << c.In;
}

// A reference counts only with its closing semicolon, so in "&#39 &amp" both ampersands are bare
// and become "&amp;".
TEST(TarnUtilsText, ReplaceAmpersandToEntityTouchesOnlyBareAmpersands) {
  TkrvTarnUtils u;
  const TextCase cases[] = {
      {"A & B", "A &amp; B"},
      {"&amp; &lt; &gt; &quot; &apos; &#39; &#x27;", "&amp; &lt; &gt; &quot; &apos; &#39; &#x27;"},
      {"&#39 &amp", "&amp;#39 &amp;amp"},
      {"<a>&</a>", "<a>&amp;</a>"},
      {"&&", "&amp;&amp;"},
      {"<![CDATA[&]]>&", "<![CDATA[&]]>&amp;"},  // the document pass of Escape: a CDATA section is kept
  };
  for (const TextCase& c : cases) EXPECT_EQ(TkrvTarnUtils::ReplaceAmpersandToEntity(c.In), c.Out) << c.In;
  EXPECT_EQ(u.RemoveBOM("\xEF\xBB\xBF<a/>"), "<a/>");
  // The three bytes are dropped only at the very start. Anywhere else they are part of the content
  // and must stay.
  EXPECT_EQ(u.RemoveBOM("<a/>\xEF\xBB\xBF"), "<a/>\xEF\xBB\xBF");
}

// ---- accents -----------------------------------------------------------------------------------------------

TEST(TarnUtilsText, RemoveAccents) {
  TkrvTarnUtils u;
  const TextCase cases[] = {
      {"Ação", "Acao"},
      {"ÁÉÍÓÚàèìòùâêîôûäëïöüãõñçÇ", "AEIOUaeiouaeiouaeiouaoncC"},
      {"Nº 1, 1ª via", "No 1, 1a via"},
      {"Łódź Œuvre straße Ærø", "Lodz OEuvre strasse AEro"},
      {"Sa\xCC\x83o", "Sao"},  // combining tilde
      {"€ 10 × 2 ÷ ½ – 日本", "€ 10 × 2 ÷ ½ – 日本"},
      {"Hello", "Hello"},
  };
  // One character may become two, as Œ gives OE and ß gives ss, so the result can differ in length
  // from the input. Symbols with no letter behind them, such as € or ½, pass through.
  for (const TextCase& c : cases) EXPECT_EQ(u.RemoveAccents(c.In), c.Out) << c.In;
  // Callers read a changed result as accented input.
  EXPECT_NE(u.RemoveAccents("351000109901280ç"), "351000109901280ç");
}

// The second argument is the set of characters to leave alone. With the Portuguese set, "Łódź"
// becomes "Lódz": ó is listed and stays, while Ł and ź are not and lose their marks. An empty set
// works like RemoveAccents.
TEST(TarnUtilsText, DynamicRemoveAccentsKeepsTheListedCharacters) {
  TkrvTarnUtils u;
  const std::string portuguese = "áéíóúàèìòùâêîôûäëïöüãõñçÁÉÍÓÚÀÈÌÒÙÂÊÎÔÛÄËÏÖÜÃÕÑÇºª";
  EXPECT_EQ(u.DynamicRemoveAccents("Ação nº 1 – Łódź ø", portuguese), "Ação nº 1 – Lódz o");
  EXPECT_EQ(u.DynamicRemoveAccents("Ação", "ç"), "Açao");
  EXPECT_EQ(u.DynamicRemoveAccents("Ação", ""), "Acao");
}

// ---- numbers and small texts -------------------------------------------------------------------------------

TEST(TarnUtilsText, CpfAndCnpjCheckDigits) {
  // Only bare digits of the right length pass, so a punctuated CPF is refused. The wrong numbers
  // change one check digit at a time: from ...25, ...26 breaks the last one and ...15 the one
  // before it, so skipping either check would show.
  struct Case { const char* Number; bool Cpf; bool Cnpj; };
  const Case cases[] = {
      {"52998224725", true, false},    {"52998224726", false, false}, {"52998224715", false, false},
      {"12345678909", true, false},    {"529.982.247-25", false, false},
      {"12345678000195", false, true}, {"12345678000196", false, false}, {"12345678000185", false, false},
      {"58716523000119", false, true}, {"06929383000163", false, true},  {"1234567800019", false, false},
      {"", false, false},              {"5299822472a", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TkrvTarnUtils::ValidateCPF(c.Number), c.Cpf) << c.Number;  // no object needed
    EXPECT_EQ(TkrvTarnUtils::ValidateCNPJ(c.Number), c.Cnpj) << c.Number;
  }
}

// Czro fills with zeros on the left up to the width: "26" at width 9 gets seven of them. Text
// already longer than the width comes back whole.
TEST(TarnUtilsText, CzroParseStringAndParams) {
  TkrvTarnUtils u;
  EXPECT_EQ(u.Czro("26", 9), "000000026");
  EXPECT_EQ(u.Czro("1234567890", 9), "1234567890");  // never cut
  EXPECT_EQ(u.Czro("", 3), "000");
  // é takes two bytes in UTF-8, so padding by byte length would add one zero instead of two.
  EXPECT_EQ(u.Czro("é", 3), "00é");                   // characters, not bytes

  struct Case { const char* Text; const char* Delimiter; std::vector<std::string> Pieces; };
  // The delimiter is matched as a whole string and the pieces are not trimmed. A text with n
  // delimiters gives n + 1 pieces, so "a," ends with an empty one, but an empty text gives no
  // pieces at all.
  const Case cases[] = {{"a,,b", ",", {"a", "", "b"}},
                        {" a , b ", ",", {" a ", " b "}},
                        {"a,", ",", {"a", ""}},
                        {"", ",", {}},
                        {"x||y", "||", {"x", "y"}},
                        {"solo", ",", {"solo"}}};
  for (const Case& c : cases) EXPECT_EQ(u.ParseString(c.Text, c.Delimiter).Items(), c.Pieces) << c.Text;

  // The name is compared without regard to case and the value runs from the first equals sign to
  // the line end, so "C:\x=y" keeps its own. An empty value and an absent name both give "", and a
  // caller cannot tell them apart.
  const std::string params = "ArquivoRtm=cce.rtm\r\nLogo=\r\nCaminho=C:\\x=y\r\n";
  EXPECT_EQ(u.GetValueParam(params, "ArquivoRtm"), "cce.rtm");
  EXPECT_EQ(u.GetValueParam(params, "arquivortm"), "cce.rtm");
  EXPECT_EQ(u.GetValueParam(params, "Caminho"), "C:\\x=y");
  EXPECT_EQ(u.GetValueParam(params, "Logo"), "");
  EXPECT_EQ(u.GetValueParam(params, "Ausente"), "");
}

TEST(TarnUtilsText, Sha1InBase64) {
  TkrvTarnUtils u;
  EXPECT_EQ(TkrvTarnUtils::HashSha1Base64("abc"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(u.HashSha1Base64("ação"), "ZEWSzwePwkuKQ5qdWdKGUYtKrcs=");  // the UTF-8 bytes
  // The CSRT hash: the code followed by the access key.
  EXPECT_EQ(u.HashSha1Base64(std::string(36, 'a') + "43180906929383000163550010000000261000010301"),
            "Rl29P2F/NeINq/tNRV9pZJLffs4=");
}

TEST(TarnUtilsText, XsdDateTimeKeepsTheWrittenDateAndTime) {
  TkrvTarnUtils u;
  struct Case { const char* Text; const char* Formatted; };
  // The zone is accepted but not applied: 15:14 at -03:00 stays 15:14. The fraction is read as a
  // decimal, so ".25" means 250 milliseconds, and a date alone means midnight.
  const Case cases[] = {{"2018-09-25T15:14:00-03:00", "25/09/2018 15:14:00.000"},
                        {"2022-01-06T17:07:34Z", "06/01/2022 17:07:34.000"},
                        {"2022-01-06T17:07:34.25+01:00", "06/01/2022 17:07:34.250"},
                        {"2024-02-29", "29/02/2024 00:00:00.000"}};
  for (const Case& c : cases)
    EXPECT_EQ(rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", u.XsdDateTimeToDateTime(c.Text)), c.Formatted) << c.Text;
  // In turn: empty, day first, 29 February outside a leap year, hour 25, and a time without
  // seconds.
  for (const char* bad : {"", "25/09/2018", "2023-02-29", "2018-09-25T25:00:00", "2018-09-25T10:00"})
    EXPECT_THROW(u.XsdDateTimeToDateTime(bad), ETarnwickException) << bad;
}

TEST(TarnUtilsText, RegexFirstMatchIgnoringCaseAtEveryLine) {
  TkrvTarnUtils u;
  std::string m;
  // The anchors must hold at line breaks for this to match, since the plate is on the second of
  // three lines.
  EXPECT_TRUE(u.RegexMatchInsensitiveMultiline("^placa:\\s*([a-z]{3}-?\\d[a-z0-9]\\d{2})$",
                                               "Obs.\r\nPLACA: abc1d23\nfim", m));
  // The result is the whole match, not the captured group "abc1d23".
  EXPECT_EQ(m, "PLACA: abc1d23");
  // A failed search also clears the earlier match from m.
  EXPECT_FALSE(u.RegexMatchInsensitiveMultiline("^placa", "sem nada", m));
  EXPECT_EQ(m, "");
  // A pattern that does not compile throws, so false can only mean "not found".
  EXPECT_THROW(u.RegexMatchInsensitiveMultiline("([a-", "x", m), ETarnwickException);
}

// Long input never exhausts the stack: a wrong text fails clearly, a right one is read.
TEST(TarnUtilsText, LongInputGivesAnAnswerOrAClearFailure) {
  TkrvTarnUtils u;
  const std::string blanks(12000, ' ');
  EXPECT_THROW(u.XsdDateTimeToDateTime(blanks), ETarnwickException);
  // Blanks around a valid text are ignored, however many there are.
  EXPECT_EQ(rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss", u.XsdDateTimeToDateTime(blanks + "2018-09-25T15:14:00Z" + blanks)),
            "25/09/2018 15:14:00");
  // The trailing x makes the match fail only after 50,000 fraction digits have been read, the
  // point where a recursive matcher would be deepest.
  EXPECT_THROW(u.XsdDateTimeToDateTime("2018-09-25T15:14:00." + std::string(50000, '1') + "x"), ETarnwickException);

  std::string m;
  std::string ab;
  // Builds 50,000 characters, and "(a|b)*" repeats its group once for each of them.
  for (int i = 0; i < 25000; ++i) ab += "ab";
  EXPECT_TRUE(u.RegexMatchInsensitiveMultiline("(a|b)*", ab + "\nc", m));
  EXPECT_EQ(m, ab);
  // Exponential backtracking stops at the match limit, with the reason.
  try {
    // The final b keeps $ from matching, and 40 letters can be split among the nested repeats in
    // 2^39 ways, so trying them all is not feasible.
    u.RegexMatchInsensitiveMultiline("^(a+)+$", std::string(40, 'a') + "b", m);
    // Reached whenever the call returns normally, so a quiet false fails the test as well as a
    // match.
    ADD_FAILURE() << "matched";
  } catch (const ETarnwickException& e) {
    EXPECT_NE(std::string(e.what()).find("não pôde ser avaliada"), std::string::npos) << e.what();
  }
  // m still held the 50,000 characters found above, so this shows that it is emptied even when the
  // call throws.
  EXPECT_EQ(m, "");
}

}  // namespace
}  // namespace krv
