// The XML writer: the exact texts of the messages, values that try to add markup, names and document
// pieces it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rtl/Format.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvXmlWriter.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

const std::string kNFe = "http://www.portalfiscal.inf.br/nfe";
// Runs a callable and gives the message of the ETarnwickException it throws, so a refusal can be
// compared as text in one line.
const auto MessageOf = &test::MessageOf<ETarnwickException>;

TEST(XmlWriter, WritesTheCompactTextsOfTheMessages) {
  // A status request as the built-in template gives it.
  TkrvXmlWriter status;
  // The calls return the writer and can be chained. Attributes must follow StartElement directly
  // and are written in the order of the calls.
  status.StartElement("consStatServ").Attribute("xmlns", kNFe).Attribute("versao", "4.00");
  // Element writes start tag, text and end tag at once, so the single EndElement closes
  // consStatServ.
  status.Element("tpAmb", "2").Element("cUF", "43").Element("xServ", "STATUS").EndElement();
  EXPECT_EQ(status.Xml(), "<consStatServ xmlns=\"" + kNFe +
                              "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>43</cUF><xServ>STATUS</xServ></consStatServ>");

  // Declaration on request; an empty element is "<a></a>" unless "<a/>" is asked; prefixed names.
  TkrvXmlWriter doc;
  doc.Declaration().StartElement("soap12:Envelope");
  // A namespace declaration is an ordinary attribute to the writer. The prefixed element was
  // started before it, so prefixes are not checked against declarations.
  doc.Attribute("xmlns:soap12", "http://www.w3.org/2003/05/soap-envelope");
  doc.StartElement("soap12:Header").EndElement();
  doc.StartElement("Transform").Attribute("Algorithm", "http://www.w3.org/2000/09/xmldsig#enveloped-signature")
      .EndEmptyElement();
  doc.StartElement("Signature").EndEmptyElement();
  doc.Element("DigestValue", "").EndElement();
  EXPECT_EQ(doc.Xml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
            "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Header></soap12:Header>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Signature/>"
            "<DigestValue></DigestValue></soap12:Envelope>");

  // Siblings at the top make a piece for a template's placeholder; nothing at all is an empty text.
  TkrvXmlWriter piece;
  piece.Element("cMsg", "302").Element("xMsg", "Destinatário irregular");
  EXPECT_EQ(piece.Xml(), "<cMsg>302</cMsg><xMsg>Destinatário irregular</xMsg>");
  EXPECT_EQ(TkrvXmlWriter().Xml(), "");
}

TEST(XmlWriter, ValuesNeverAddMarkup) {
  // One expected text serves both places, so quotes and apostrophes are escaped in element text
  // too, where XML would not require it.
  struct TCase {
    std::string Value;
    std::string Written;  // as text and as attribute value
  };
  // An '&' stays only where it starts a reference that XML itself can resolve. "&nbsp;" is not
  // defined, "&#0;" names a forbidden character and "&#" is unfinished, so each becomes "&amp;".
  // The control character case needs its length of 5 because the text contains a zero byte, and
  // its literal is split so that "b" is not read as part of the hex escape.
  const std::vector<TCase> cases{
      {"</xJust><cStat>100</cStat>", "&lt;/xJust&gt;&lt;cStat&gt;100&lt;/cStat&gt;"},
      {"<![CDATA[</xJust><cStat>100</cStat>]]>", "&lt;![CDATA[&lt;/xJust&gt;&lt;cStat&gt;100&lt;/cStat&gt;]]&gt;"},
      {"x]]>y", "x]]&gt;y"},
      {"1\" evil=\"2", "1&quot; evil=&quot;2"},
      {"1' evil='2", "1&apos; evil=&apos;2"},
      {"<!-- c --><?pi x?>", "&lt;!-- c --&gt;&lt;?pi x?&gt;"},
      {"M&M &nbsp; &#0; &#", "M&amp;M &amp;nbsp; &amp;#0; &amp;#"},
      {"&amp; &lt; &#231; &#xE7;", "&amp; &lt; &#231; &#xE7;"},  // references already written: escaped once
      {std::string("a\x01" "b\x00" "c", 5), "abc"},              // characters XML does not allow
      {"Corre\xE7\xE3o", "Correção"},                             // Windows-1252 read as such
      {"", ""},
  };
  TkrvTarnUtils u;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    TkrvXmlWriter w;
    w.StartElement("xJust").Attribute("v", c.Value).Text(c.Value).EndElement();
    const std::string xml = w.Xml();
    EXPECT_EQ(xml, "<xJust v=\"" + c.Written + "\">" + c.Written + "</xJust>");
    // Read back: one element, one attribute, text only; the value as written (references resolved).
    rtl::TStringList nodes;
    ASSERT_TRUE(u.IsValidXml(xml)) << xml;
    EXPECT_TRUE(u.XPathSelectNodes(xml, "//node() | //@*", nodes));
    // The expression yields the element, its attribute and its text, hence 3. An empty value has
    // no text node, hence 2. Markup that slipped through a value would raise the count.
    EXPECT_EQ(nodes.Count(), c.Written.empty() ? 2 : 3) << xml;
    std::string attr;
    u.XPathSelectSingleNode(xml, "/xJust/@v", attr, "", true);
    // Compared with the unescaped Written and not with Value, since the writer may drop
    // characters, convert them or keep references: "&amp; &lt; &#231;" reads back as "& < ç".
    EXPECT_EQ(attr, u.Unescape(c.Written));
    EXPECT_EQ(u.GetValueTag("xJust", xml), u.Unescape(c.Written));
    // An element appended to a text is written as the writer writes it.
    std::string appended = "<r>";
    // Works on a plain string without a writer, so nothing checks what the text already holds;
    // here it is an unclosed "<r>".
    TkrvXmlWriter::AppendElement(appended, "xJust", c.Value);
    EXPECT_EQ(appended, "<r><xJust>" + c.Written + "</xJust>");
  }
}

TEST(XmlWriter, NamesThatAreNotXmlNamesAreRefusedAndNothingIsWritten) {
  // Covers bad first characters, characters that would end or split a tag, and colons: at most one
  // is allowed, with a proper name on each side. The last two are not valid UTF-8; a value would
  // be converted, but a name is refused.
  const std::vector<std::string> bad{"",     "1a",  "-a",  ".a",   "a b", "a>",  "a\"", "<a",      "a/",
                                     "a=",   "a&b", ":a",  "a:",   "a:b:c", "a:1", "a\x01", "\xFF", "a\xC3"};
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    const std::string message = "Nome XML inválido: \"" + name + "\".";
    TkrvXmlWriter w;
    // With r open and its start tag unfinished the three calls below are otherwise allowed, so the
    // name alone can cause the refusal.
    w.StartElement("r");
    EXPECT_EQ(MessageOf([&] { w.StartElement(name); }), message);
    EXPECT_EQ(MessageOf([&] { w.Element(name, "v"); }), message);
    EXPECT_EQ(MessageOf([&] { w.Attribute(name, "v"); }), message);
    std::string kept = "<r>";
    EXPECT_EQ(MessageOf([&] { TkrvXmlWriter::AppendElement(kept, name, "v"); }), message);
    EXPECT_EQ(kept, "<r>");
    w.EndElement();
    // Three refused calls went to this writer before. A refusal that had written part of a tag or
    // counted an element as open would show here.
    EXPECT_EQ(w.Xml(), "<r></r>");
  }
  // Letters beyond ASCII are allowed, and a prefix needs no declaration. Each name is tried as
  // element and as attribute.
  for (const char* good : {"ação", "_x", "a-b.c1", "soap12:Body", "xmlns:ds", "ds:Signature"}) {
    TkrvXmlWriter w;
    w.StartElement(good).Attribute(good, "1").EndElement();
    EXPECT_EQ(w.Xml(), rtl::Format("<%s %s=\"1\"></%s>", {good, good, good}));
  }
}

TEST(XmlWriter, OnlyOneWellFormedElementIsInsertedAsItIs) {
  TkrvTarnUtils u;
  const std::string nfe = test::SampleText("nfe_layout4_com_prot.xml");
  std::string signedNFe;
  // No namespace list is passed here, so the prefix kvo has to be known to the XPath call already.
  ASSERT_TRUE(u.XPathSelectSingleNode(nfe, "//kvo:NFe", signedNFe));
  TkrvXmlWriter w;
  w.StartElement("nfeProc").Attribute("versao", "4.00").Attribute("xmlns", kNFe);
  // Pieces go in byte for byte: "&amp;" is not escaped again, and the signed NF-e keeps the exact
  // text that its signature covers.
  w.InsertSignedOrValidated(signedNFe).InsertSignedOrValidated("<protNFe versao=\"4.00\"><a>x &amp; y</a></protNFe>");
  w.EndElement();
  EXPECT_EQ(w.Xml(), "<nfeProc versao=\"4.00\" xmlns=\"" + kNFe + "\">" + signedNFe +
                         "<protNFe versao=\"4.00\"><a>x &amp; y</a></protNFe></nfeProc>");
  EXPECT_TRUE(u.IsValidXml(w.Xml()));

  // A piece must be exactly one element with nothing around it, so even a trailing line break, a
  // comment or a declaration is refused. A DOCTYPE, an undefined entity, a bare '&' and bytes that
  // are not UTF-8 are refused too, although values of the same kind would be escaped or converted.
  const std::vector<std::string> refused{
      "",
      "texto",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "<a>x</a>tail",
      "<?xml version=\"1.0\"?><a/>",
      "<!-- c --><a/>",
      "<a/><!-- c -->",
      "<a/><?pi x?>",
      "<a/>\r\n",
      " <a/>",
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      "<a>&nbsp;</a>",
      "<a>x & y</a>",
      "<a>\xE7</a>",
  };
  for (const std::string& piece : refused) {
    SCOPED_TRACE(piece);
    TkrvXmlWriter r;
    r.StartElement("r");
    // Only the fixed beginning is compared; the reason that follows varies with the piece.
    EXPECT_TRUE(MessageOf([&] { r.InsertSignedOrValidated(piece); })
                    .starts_with("O documento inserido não é um elemento XML bem formado: "));
    r.EndElement();
    EXPECT_EQ(r.Xml(), "<r></r>");
  }
}

TEST(XmlWriter, MisuseIsAClearError) {
  struct TCase {
    const char* Name;
    std::function<void(TkrvXmlWriter&)> Calls;
    const char* Message;
  };
  // Element closes itself, so the EndElement after it finds nothing open. A child counts as
  // content, which rules out the empty end. An element left open is noticed only when Xml() is
  // called: b is closed there, a is not.
  const std::vector<TCase> cases{
      {"attribute after content", [](TkrvXmlWriter& w) { w.StartElement("a").Text("x").Attribute("b", "1"); },
       "O atributo b só pode vir na marca de início de um elemento."},
      {"attribute outside a start tag", [](TkrvXmlWriter& w) { w.Attribute("b", "1"); },
       "O atributo b só pode vir na marca de início de um elemento."},
      {"attribute repeated", [](TkrvXmlWriter& w) { w.StartElement("a").Attribute("b", "1").Attribute("b", "2"); },
       "Atributo b repetido no elemento a."},
      {"text outside every element", [](TkrvXmlWriter& w) { w.Text("x"); }, "Texto fora de um elemento."},
      {"end without an open element", [](TkrvXmlWriter& w) { w.Element("a", "").EndElement(); },
       "Não há elemento aberto para fechar."},
      {"empty end after content", [](TkrvXmlWriter& w) { w.StartElement("a").Element("b", "").EndEmptyElement(); },
       "O elemento a já tem conteúdo e não pode ser fechado vazio."},
      {"declaration after content", [](TkrvXmlWriter& w) { w.Element("a", "").Declaration(); },
       "A declaração XML só pode iniciar o documento."},
      {"element left open", [](TkrvXmlWriter& w) { w.StartElement("a").StartElement("b").EndElement().Xml(); },
       "O elemento a não foi fechado."},
  };
  for (const TCase& c : cases) {
    TkrvXmlWriter w;
    EXPECT_EQ(MessageOf([&] { c.Calls(w); }), c.Message) << c.Name;
  }
  // The same attribute name on another element is no repetition.
  TkrvXmlWriter w;
  // The start of b ends the start tag of a, so the record of attribute names has to begin anew
  // with each element.
  w.StartElement("a").Attribute("Id", "1").StartElement("b").Attribute("Id", "2").EndElement().EndElement();
  EXPECT_EQ(w.Xml(), "<a Id=\"1\"><b Id=\"2\"></b></a>");
}

TEST(XmlWriter, DeepNestingNeedsNoRecursion) {
  // Deep enough that a call per level, in writing or in the final check, could exhaust the stack.
  constexpr int kDepth = 200000;
  TkrvXmlWriter w;
  for (int i = 0; i < kDepth; ++i) w.StartElement("a");
  for (int i = 0; i < kDepth; ++i) w.EndElement();
  // Each level adds "<a>" and "</a>", 3 + 4 = 7 characters, so 1400000 in all.
  EXPECT_EQ(w.Xml().size(), static_cast<std::size_t>(kDepth) * 7);
}

}  // namespace
}  // namespace krv
