// XPath, tag reading and the safe parser of the utility object, over the real authority replies.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <string>

#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/glue/krvXmlDoc.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

const std::string kNFe = "http://www.portalfiscal.inf.br/nfe";
// Rows of the NodeValues table keep a pointer into this string, so it has to live as long as the
// tests do, which a namespace-scope constant ensures.
const std::string kKvo = "xmlns:kvo=\"http://www.portalfiscal.inf.br/nfe\"";

const auto Sample = &test::SampleText;

// ---- replies: the elements the services take out, as self-contained XML ------------------------------------

struct ReplyCase {
  const char* File;
  const char* XPath;     // as the callers write it
  const char* Element;   // local name of the result
  const char* Tag;       // a value inside it
  const char* Expected;
};

// Test names: the text with everything but letters and digits left out.
std::string Plain(const std::string& s) {
  std::string out;
  // A plain char may be negative for bytes of UTF-8 text, which isalnum does not accept, hence the
  // cast. "retEnviNFe.xml" comes out as "retEnviNFexml".
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out;
}
// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as ReplyCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << Plain(c.Element) << "_of_" << Plain(c.File); }

// The fixture holds no state: each row arrives through GetParam and each run makes its own utility
// object.
class ReplyExtraction : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyExtraction, ReturnsTheElementAsXmlThatStandsAlone) {
  const ReplyCase& c = GetParam();
  TkrvTarnUtils u;
  const std::string reply = Sample(c.File);
  // The reply extraction binds "soap" to the root's namespace, whatever the reply's own prefix.
  const std::string soap = "xmlns:soap=\"" + u.GetXMLNamespace(reply) + "\"";
  std::string node;
  // The final false asks for the element as markup rather than its text. The checks below are
  // about that markup, so a miss has to stop the test here.
  ASSERT_TRUE(u.XPathSelectSingleNode(reply, c.XPath, node, soap, false)) << c.File;

  // It re-parses on its own and keeps its namespace, declared on itself.
  ASSERT_TRUE(u.IsValidXml(node)) << node;
  EXPECT_EQ(u.GetXMLNamespace(node), kNFe);
  // rfind limited to position 0 is a starts-with test: nothing may stand before the start tag, and
  // the element name must carry no prefix.
  EXPECT_EQ(node.rfind("<" + std::string(c.Element), 0), 0u) << node;
  // In the reply the declaration may sit on an ancestor. The cut-out element would lose its
  // namespace unless the declaration is copied onto it.
  EXPECT_NE(node.find("xmlns=\"" + kNFe + "\""), std::string::npos) << node;
  EXPECT_EQ(u.GetValueTag(c.Tag, node), c.Expected);
  // Nothing of the envelope comes along.
  EXPECT_EQ(node.find("Envelope"), std::string::npos);
  EXPECT_EQ(node.find("<?xml"), std::string::npos);
}

// The queries with kvo pass only a soap binding, so these rows also rely on kvo being bound
// without the caller declaring it. Some replies appear more than once, with different elements
// taken out of the same text.
INSTANTIATE_TEST_SUITE_P(
    TarnUtilsRealReplies, ReplyExtraction,
    ::testing::Values(
        ReplyCase{"retConsStatServ.xml", "//*[local-name()=\"retConsStatServ\"]", "retConsStatServ", "cStat", "107"},
        ReplyCase{"2017reconsrec.xml", "//*[local-name()=\"retConsReciNFe\"]", "retConsReciNFe", "nRec",
                  "351000109901280"},
        ReplyCase{"2017reconsrec.xml", ".//kvo:protNFe", "protNFe", "chNFe",
                  "35170358716523000119550010000000301000000300"},
        ReplyCase{"response_inut_cnpj.xml", "//*[local-name()=\"retInutNFe\"]", "retInutNFe", "nProt",
                  "152250025831513"},
        ReplyCase{"retEnviNFe.xml", ".//kvo:protNFe", "protNFe", "nProt", "143220000009921"},
        ReplyCase{"retEnviNFe.xml", "//*[local-name()=\"retEnviNFe\"]", "retEnviNFe", "cStat", "104"},
        ReplyCase{"nfe_layout4_com_prot.xml", "//kvo:nfeProc/kvo:protNFe", "protNFe", "cStat", "100"},
        ReplyCase{"nfe_layout4_com_prot.xml", ".//kvo:infNFe", "infNFe", "nNF", "26"}));

TEST(TarnUtilsXml, SoapBodyChildKeepsItsOwnNamespaceAndAccents) {
  TkrvTarnUtils u;
  const std::string reply = Sample("response_inut_cnpj.xml");
  const std::string soap = "xmlns:soap=\"" + u.GetNodeNamespaceURI(reply) + "\"";
  EXPECT_EQ(u.GetNodeNamespaceURI(reply), "http://www.w3.org/2003/05/soap-envelope");
  std::string body;
  // Leaving out the last argument gives markup, as the start tag checked next shows.
  ASSERT_TRUE(u.XPathSelectSingleNode(reply, "./soap:Envelope/soap:Body/*", body, soap));
  EXPECT_EQ(body.rfind("<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4\">", 0), 0u)
      << body;
  // UTF-8 stays UTF-8 (no character references).
  EXPECT_NE(body.find("Inutilização de número homologado"), std::string::npos) << body;

  // A bare reply has no envelope: the same query finds nothing and leaves the value empty.
  const std::string bare = Sample("retEnviNFe.xml");
  // A value put in beforehand shows that a miss clears the output instead of leaving it untouched.
  std::string none = "stale";
  // Here soap is bound to the namespace of the bare reply's own root, so the query looks for an
  // Envelope in that namespace and finds none.
  EXPECT_FALSE(u.XPathSelectSingleNode(bare, "./soap:Envelope/soap:Body/*", none,
                                       "xmlns:soap=\"" + u.GetXMLNamespace(bare) + "\""));
  EXPECT_EQ(none, "");
  // A root without namespace gives an empty binding, which matches nothing rather than failing.
  EXPECT_FALSE(u.XPathSelectSingleNode("<root><a/></root>", "./soap:Envelope/soap:Body/*", none, "xmlns:soap=\"\""));
}

TEST(TarnUtilsXml, ExtractedElementCarriesPrefixedNamespacesItUses) {
  TkrvTarnUtils u;
  const std::string xml =
      "<a:root xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" xmlns:unused=\"urn:u\">"
      "<a:item b:attr=\"1\"><b:inner>x</b:inner></a:item></a:root>";
  std::string node;
  // The query says p where the document says a. Matching goes by the namespace URI, so the prefix
  // is the caller's choice.
  ASSERT_TRUE(u.XPathSelectSingleNode(xml, "//p:item", node, "xmlns:p=\"urn:a\""));
  EXPECT_TRUE(u.IsValidXml(node));
  // Both declarations stand on the root and must be carried down: a is used by the element's own
  // name, b by its attribute and its child. The third one is used by nothing inside the element
  // and is left behind.
  EXPECT_NE(node.find("xmlns:a=\"urn:a\""), std::string::npos) << node;
  EXPECT_NE(node.find("xmlns:b=\"urn:b\""), std::string::npos) << node;
  EXPECT_EQ(node.find("urn:u"), std::string::npos) << node;
  std::string inner;
  // Querying the extracted text again shows that the copied declarations really bind, and are not
  // merely present as characters.
  ASSERT_TRUE(u.XPathSelectSingleNode(node, "//q:inner", inner, "xmlns:q=\"urn:b\"", true));
  EXPECT_EQ(inner, "x");
}

// TextContent chooses between the text of the match and its markup. Rows with Found false expect
// an empty value, because the output is cleared on a miss.
struct ValueCase {
  const char* XPath;
  const char* Namespace;
  bool TextContent;
  bool Found;
  const char* Expected;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << Plain(c.XPath) << (c.TextContent ? "_text" : "_xml"); }

class NodeValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(NodeValues, OnTheAuthorisedNFe) {
  const ValueCase& c = GetParam();
  TkrvTarnUtils u;
  // Without this starting value, a miss that never wrote to the output would look the same as one
  // that cleared it.
  std::string value = "stale";
  EXPECT_EQ(u.XPathSelectSingleNode(Sample("nfe_layout4_com_prot.xml"), c.XPath, value, c.Namespace, c.TextContent),
            c.Found)
      << c.XPath;
  EXPECT_EQ(value, c.Expected) << c.XPath;
}

// The same node reads differently by mode: the attribute gives its bare value as text but Id="..."
// as markup, and the element gains its namespace declaration. A text node is the same either way,
// and count() yields a number, returned as the string "1".
INSTANTIATE_TEST_SUITE_P(
    TarnUtilsXPath, NodeValues,
    ::testing::Values(
        // kvo is bound in every query, declared or not.
        ValueCase{".//kvo:infNFe/@Id", "", true, true, "NFe43180906929383000163550010000000261000010301"},
        ValueCase{".//kvo:infNFe/@Id", kKvo.c_str(), false, true,
                  "Id=\"NFe43180906929383000163550010000000261000010301\""},
        ValueCase{"//@Id", "", true, true, "NFe43180906929383000163550010000000261000010301"},
        ValueCase{".//*[local-name()=\"infNFe\"]/@Id", "", true, true,
                  "NFe43180906929383000163550010000000261000010301"},
        ValueCase{"//kvo:emit/kvo:xNome", "", true, true, "UMA RAZAO SOCIAL DE TESTE QUALQUER"},
        ValueCase{"//kvo:emit/kvo:xNome", "", false, true,
                  "<xNome xmlns=\"http://www.portalfiscal.inf.br/nfe\">UMA RAZAO SOCIAL DE TESTE QUALQUER</xNome>"},
        ValueCase{"//kvo:emit/kvo:xNome/text()", "", false, true, "UMA RAZAO SOCIAL DE TESTE QUALQUER"},
        ValueCase{"count(//kvo:det)", "", true, true, "1"},
        // The default-namespace form: names without prefix are NF-e names, attributes are not.
        ValueCase{".//infProt/cStat", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", true, true, "100"},
        ValueCase{"//det[@nItem = 1]/prod/cProd", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", true, true,
                  "11007"},
        ValueCase{".//infProt/cStat", "", true, false, ""},  // without it, no prefix means no namespace
        ValueCase{"//kvo:nothing", kKvo.c_str(), false, false, ""}));

TEST(TarnUtilsXml, SelectNodesGivesEveryMatchInDocumentOrder) {
  TkrvTarnUtils u;
  const std::string xml =
      "<lote xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"A\"/></NFe><x/>"
      "<NFe><infNFe Id=\"B\"/></NFe><NFe><infNFe Id=\"C\"/></NFe></lote>";
  rtl::TStringList list;
  // This entry must be gone afterwards: the matches replace the list rather than being added to
  // it, so the count is 3 and not 4.
  list.Add("left over");
  ASSERT_TRUE(u.XPathSelectNodes(xml, ".//kvo:infNFe/@Id", list, kKvo, true));
  // A fatal check, because the lines below index into the list.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "A");
  EXPECT_EQ(list[2], "C");

  ASSERT_TRUE(u.XPathSelectNodes(xml, "//*[local-name()=\"NFe\"]", list));
  ASSERT_EQ(list.Count(), 3);
  // The namespace is declared once, on the root, yet each match taken as markup carries it itself.
  EXPECT_EQ(list[1], "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"B\"/></NFe>");

  // The list still holds three matches from the previous query, so a count of zero shows that a
  // miss empties it.
  EXPECT_FALSE(u.XPathSelectNodes(xml, "//kvo:protNFe", list));
  EXPECT_EQ(list.Count(), 0);
}

// The elements by local name, found by walking the tree, are what the query engine answers to the query each
// call stands for.
TEST(TarnUtilsXml, QueriesByLocalNameAnswerAsTheQueryEngine) {
  TkrvTarnUtils u;
  // Six elements have the local name dup: one sits inside another, and one is in a foreign
  // namespace outside any infNFe. The first infNFe holds four of them, counting outer and nested
  // separately, and the second holds one. A walk that stops at a match, or leaves its starting
  // element, gives a different list.
  const std::string lote =
      "<lote xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"A\"><det nItem=\"1\"><dup>1</dup></det>"
      "<cobr><dup>2</dup><dup><dup>3</dup></dup></cobr></infNFe></NFe><x:dup xmlns:x=\"urn:x\">4</x:dup>"
      "<NFe><infNFe Id=\"B\"><det nItem=\"1\"/><det nItem=\"2\"/><!-- c --><dup>5</dup></infNFe></NFe></lote>";
  const std::string nota = Sample("nfe_layout4_com_prot.xml");
  // These indexes start at 0 while XPath positions start at 1, so segunda pairs with [2]. The lote
  // text has two infNFe elements, so terceira names one that is absent and both routes must report
  // nothing.
  const TTarnLocalElement primeira{"infNFe", 0}, segunda{"infNFe", 1}, terceira{"infNFe", 2};
  const struct {
    // A reference, so the two long texts are not copied per row. Both are declared before the
    // table and outlive it.
    const std::string& Xml;
    const char* XPath;  // the query the call stands for
    // A null Nome sends the row through the path in De, which also needs Em to be set, because the
    // loop dereferences it without testing.
    const char* Nome;   // the elements of this local name below Em, or
    std::optional<TTarnLocalElement> Em;
    const char* De;  // this path asked from Em
  } casos[] = {
      {lote, "//*[local-name()='dup']", "dup", {}, nullptr},
      {lote, "//*[local-name()='NFe']", "NFe", {}, nullptr},
      {lote, "//*[local-name()='lote']", "lote", {}, nullptr},
      {lote, "//*[local-name()='nada']", "nada", {}, nullptr},
      {lote, "(//*[local-name()='infNFe'])[2]", nullptr, segunda, "."},
      {lote, "(//*[local-name()='infNFe'])[3]", nullptr, terceira, "."},
      {lote, "(//*[local-name()='infNFe'])[1]//*[local-name()='dup']", "dup", primeira, nullptr},
      {lote, "(//*[local-name()='infNFe'])[2]//*[local-name()='dup']", "dup", segunda, nullptr},
      {lote, "(//*[local-name()='infNFe'])[3]//*[local-name()='dup']", "dup", terceira, nullptr},
      {lote, "(//*[local-name()='infNFe'])[2]/self::kvo:infNFe/kvo:det", nullptr, segunda, "self::kvo:infNFe/kvo:det"},
      {lote, "(//*[local-name()='infNFe'])[1]/@Id", nullptr, primeira, "@Id"},
      {nota, "//*[local-name()='nfeProc']", "nfeProc", {}, nullptr},
      {nota, "(//*[local-name()='infNFe'])[1]/self::kvo:infNFe/kvo:det", nullptr, primeira, "self::kvo:infNFe/kvo:det"},
      {nota, "(//*[local-name()='infNFe'])[1]//*[local-name()='detPag']", "detPag", primeira, nullptr},
  };
  for (const auto& c : casos) {
    // Each row runs as markup and as text, since the two forms are built differently from the same
    // nodes.
    for (const bool texto : {false, true}) {
      SCOPED_TRACE(std::string(c.XPath) + (texto ? " (text)" : ""));
      rtl::TStringList direto, motor;
      std::string um, outro;
      // Return values are compared as well as contents, so both routes must also agree on whether
      // anything was found.
      const bool todos = c.Nome ? u.SelectByLocalName(c.Xml, c.Nome, direto, texto, c.Em)
                                : u.XPathSelectNodesFrom(c.Xml, *c.Em, c.De, direto, kKvo, texto);
      EXPECT_EQ(todos, u.XPathSelectNodes(c.Xml, c.XPath, motor, kKvo, texto));
      EXPECT_EQ(direto.Items(), motor.Items());
      // The single-result call has to stop at the same node the engine puts first. For dup in the
      // first infNFe that is the one holding 1.
      const bool primeiro = c.Nome ? u.SelectFirstByLocalName(c.Xml, c.Nome, um, texto, c.Em)
                                   : u.XPathSelectSingleNodeFrom(c.Xml, *c.Em, c.De, um, kKvo, texto);
      EXPECT_EQ(primeiro, u.XPathSelectSingleNode(c.Xml, c.XPath, outro, kKvo, texto));
      EXPECT_EQ(um, outro);
    }
  }
  // Text that is not XML, or a path that is not XPath, fails as the queries do.
  rtl::TStringList lista;
  std::string valor;
  EXPECT_THROW(u.SelectByLocalName("<a><b></a>", "b", lista), ETarnwickException);
  EXPECT_THROW(u.SelectFirstByLocalName("não é XML", "b", valor), ETarnwickException);
  EXPECT_THROW(u.XPathSelectNodesFrom(lote, primeira, "det[", lista, kKvo), ETarnwickException);
}

TEST(TarnUtilsXml, BadInputFailsClearly) {
  TkrvTarnUtils u;
  std::string v;
  rtl::TStringList list;
  // Each call fails for a different reason: crossed tags, text that is no XML, an unclosed
  // predicate, a prefix bound to nothing, and a binding that is not an xmlns declaration. All
  // raise the same exception type, so callers need a single handler.
  EXPECT_THROW(u.XPathSelectSingleNode("<a><b></a>", "//b", v), ETarnwickException);
  EXPECT_THROW(u.XPathSelectSingleNode("não é XML", "//b", v), ETarnwickException);
  EXPECT_THROW(u.XPathSelectSingleNode("<a/>", "//b[", v), ETarnwickException);
  EXPECT_THROW(u.XPathSelectSingleNode("<a/>", "//undeclared:b", v), ETarnwickException);
  EXPECT_THROW(u.XPathSelectNodes("<a/>", "//b", list, "kvo=\"x\""), ETarnwickException);
  // No failure is recorded for a normal return here, since the same call is already required to
  // throw above. This block only checks that the message gives the line.
  try {
    u.XPathSelectSingleNode("<a><b></a>", "//b", v);
  } catch (const ETarnwickException& e) {
    EXPECT_NE(std::string(e.what()).find("XML inválido: Linha 1"), std::string::npos) << e.what();
  }
  // IsValidXml answers false where the queries throw, so it can be asked about arbitrary text
  // without a handler.
  EXPECT_FALSE(u.IsValidXml(""));
  EXPECT_FALSE(u.IsValidXml("<a><b></a>"));
  EXPECT_TRUE(u.IsValidXml("<?xml version=\"1.0\"?><a>&amp;&#231;</a>"));
}

// ---- XPath rewriting for the default-namespace form ---------------------------------------------------------

TEST(TarnUtilsXml, DefaultNamespacePrefixesOnlyElementNameTests) {
  struct Case { const char* In; const char* Out; };
  // A name's role depends on what surrounds it. In "prod/qCom div 2", div follows an operand and
  // is an operator, so it gets no prefix. Names before a bracket or a double colon, after @ or $,
  // inside quotes or already prefixed are left alone as well. Hyphen and dot belong to a name, so
  // "a-b.c" is prefixed once.
  const Case cases[] = {
      {".//infEvento", ".//d:infEvento"},
      {"/a/b[@versao='4.00']/c", "/d:a/d:b[@versao='4.00']/d:c"},
      {"//det[@nItem = 1 and prod/qCom div 2 > 1]", "//d:det[@nItem = 1 and d:prod/d:qCom div 2 > 1]"},
      {"count(//a | //kvo:b) * 2", "count(//d:a | //kvo:b) * 2"},
      {"//*[local-name()=\"x\"]/text()", "//*[local-name()=\"x\"]/text()"},
      {"attribute::Id | child::a/@b", "attribute::Id | child::d:a/@b"},
      {"//a[contains(., 'b/c')]", "//d:a[contains(., 'b/c')]"},
      {"ancestor-or-self::node()/a-b.c", "ancestor-or-self::node()/d:a-b.c"},
      {"$var/a", "$var/d:a"},
      {"p:*", "p:*"}};
  for (const Case& c : cases) EXPECT_EQ(tarnxml::PrefixUnqualifiedNames(c.In, "d"), c.Out) << c.In;
}

// ---- tag reading, root attributes, the XPath cache ---------------------------------------------------------

TEST(TarnUtilsXml, GetValueTagReadsInsideTheIndexedParent) {
  TkrvTarnUtils u;
  const std::string xml =
      "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><cStat>128</cStat>"
      "<retEvento><infEvento Id=\"ID1\"><cStat>135</cStat></infEvento></retEvento>"
      "<retEvento><infEvento><cStat>573</cStat></infEvento></retEvento></retEnvEvento>";
  struct Case { const char* Tag; const char* Parent; int Index; const char* Expected; };
  // Without a parent the index counts the tag itself through the document: the cStat values are
  // 128, 135 and 573, so index 2 gives 573. With a parent it counts the parents instead, so index
  // 1 of retEvento also gives 573. An index past the end or below zero gives "", and a tag holding
  // only elements gives the text within them.
  const Case cases[] = {{"cStat", "", 0, "128"},         {"cStat", "", 2, "573"},
                        {"cStat", "infEvento", 0, "135"}, {"cStat", "retEvento", 1, "573"},
                        {"cStat", "infEvento", 2, ""},    {"xMotivo", "", 0, ""},
                        {"infEvento", "", 0, "135"},      {"cStat", "", -1, ""}};
  for (const Case& c : cases) EXPECT_EQ(u.GetValueTag(c.Tag, xml, c.Parent, c.Index), c.Expected) << c.Tag << c.Parent << c.Index;
  // The signature of a signed NF-e is found although its start tag declares a namespace.
  EXPECT_FALSE(u.GetValueTag("Signature", Sample("nfe_layout4_com_prot.xml")).empty());
  // Malformed text yields "" here instead of an exception, so an empty answer can mean an absent
  // tag, an empty one or broken XML.
  EXPECT_EQ(u.GetValueTag("cStat", "<a><cStat>1</a>"), "");
}

TEST(TarnUtilsXml, AttributeByIndexOfTheRoot) {
  TkrvTarnUtils u;
  std::string v;
  const std::string det = "<det nItem=\"3\" xmlns=\"http://www.portalfiscal.inf.br/nfe\" x=\"y\"><prod/></det>";
  ASSERT_TRUE(u.GetXMLAttributeByIndex(det, "", 0, v));
  EXPECT_EQ(v, "3");
  // By position in the start tag x would be index 2. Skipping the declaration makes it index 1.
  ASSERT_TRUE(u.GetXMLAttributeByIndex(det, "", 1, v));  // a namespace declaration is not an attribute
  EXPECT_EQ(v, "y");
  // Past the last attribute the call returns false and clears v, which still held "y".
  EXPECT_FALSE(u.GetXMLAttributeByIndex(det, "", 2, v));
  EXPECT_EQ(v, "");
}

TEST(TarnUtilsXml, CachedTextAnswersLikeAFreshOne) {
  TkrvTarnUtils u;
  const std::string nfe = Sample("nfe_layout4_com_prot.xml");
  std::string fresh, cached;
  ASSERT_TRUE(u.XPathSelectSingleNode(nfe, "//kvo:protNFe", fresh));
  // The text is added twice and removed three times, with questions in between. Registering a text
  // must not alter an answer, so each result is the same before, during and after.
  u.PreAddXPathCache(nfe);
  u.PreAddXPathCache(nfe);
  ASSERT_TRUE(u.XPathSelectSingleNode(nfe, "//kvo:protNFe", cached));
  EXPECT_EQ(cached, fresh);
  u.RemovePreAddedXPathCache(nfe);
  EXPECT_EQ(u.GetValueTag("nNF", nfe), "26");
  u.RemovePreAddedXPathCache(nfe);
  u.RemovePreAddedXPathCache(nfe);  // one removal too many is harmless
  EXPECT_TRUE(u.XPathSelectSingleNode(nfe, "//kvo:protNFe", cached));
  // Text that does not parse is refused when it is added, not at the first query.
  EXPECT_THROW(u.PreAddXPathCache("<a>"), ETarnwickException);
}

// ---- the safe parser ---------------------------------------------------------------------------------------

// Counts the times a file is opened while it is watched.
class OpenWatch {
public:
  // inotify reports only what happens after the watch is set, so the file has to be written before
  // this object is made. Non-blocking mode is needed because Touched would otherwise wait forever
  // when nothing had happened.
  explicit OpenWatch(const std::string& path) : FFd(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(FFd, path.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() { close(FFd); }
  // Reading takes the events off the queue, so a second call reports only later ones. With no
  // event pending, read returns -1, which counts as untouched.
  bool Touched() const {
    // The buffer must hold at least one whole event, because read fails on a smaller one and that
    // would look like "untouched".
    char buf[4096];
    return read(FFd, buf, sizeof buf) > 0;
  }

private:
  int FFd;
};

// A loopback listener that only records whether anyone connected.
class Listener {
public:
  Listener() : FFd(socket(AF_INET, SOCK_STREAM, 0)) {
    // The port stays zero from this initialisation, which lets the system pick a free one, so
    // parallel runs do not collide. getsockname then reads back the number chosen.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Once listening, the system completes connections by itself and queues them. No accept call
    // or thread is needed for an attempt to be noticed.
    listen(FFd, 4);
    socklen_t len = sizeof a;
    getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
  }
  ~Listener() { close(FFd); }
  int Port() const { return FPort; }
  bool Connected() const {
    // A queued connection makes the listening socket readable, and the zero timeout makes poll
    // answer at once.
    pollfd p{FFd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

private:
  int FFd;
  int FPort = 0;
};

TEST(TarnUtilsXml, EntitiesAreRefusedWithoutReadingOrFetchingAnything) {
  test::TempDir tmp;
  const std::string secret = tmp / "secret.txt";
  rtl::WriteTextFile(secret, "SEGREDO");
  // The listener comes before the documents because its port goes into one of them. The watch
  // follows the writing of the file, which would otherwise count as a touch.
  Listener server;
  OpenWatch watch(secret);

  const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret +
                               "\">]><r><cStat>&x;</cStat></r>";
  const std::string network = "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:" +
                              std::to_string(server.Port()) + "/x\">]><r>&x;</r>";
  // A parameter entity is expanded inside the DOCTYPE itself, so this document would load the file
  // although its body refers to nothing.
  const std::string parameter = "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><r/>";
  // Each level repeats the previous one ten times, so lol9 stands for 10^9 copies of "lol", about
  // 3 GB of text from a document of under 1 KB.
  std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = i == 1 ? "lol" : "lol" + std::to_string(i - 1);
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + prev + ";";
    laughs += "\">";
  }
  laughs += "]><lolz>&lol9;</lolz>";

  TkrvTarnUtils u;
  for (const std::string& doc : {external, network, parameter, laughs}) {
    EXPECT_FALSE(u.IsValidXml(doc));
    EXPECT_EQ(u.GetValueTag("cStat", doc), "");
    std::string v;
    try {
      // The root is asked for as text, so an expanded entity would end up in v, where the check
      // after the handler looks for the file's content.
      u.XPathSelectSingleNode(doc, "//*", v, "", true);
      ADD_FAILURE() << "accepted: " << doc.substr(0, 60);
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find("declaração de entidades"), std::string::npos) << e.what();
    }
    EXPECT_EQ(v.find("SEGREDO"), std::string::npos);
  }
  // Asked only after every document has been through all three calls, so one late answer covers
  // them all.
  EXPECT_FALSE(watch.Touched());
  EXPECT_FALSE(server.Connected());
  // A DOCTYPE that declares nothing is harmless and accepted.
  EXPECT_TRUE(u.IsValidXml("<!DOCTYPE r><r/>"));
}

TEST(TarnUtilsXml, DocumentsBeyondTheSizeLimitAreRefused) {
  TkrvTarnUtils u;
  std::string big = "<a>";
  // The filler alone reaches the limit and the tags add seven more characters. The text is
  // otherwise well formed, which leaves its size as the only ground for refusal.
  big.append(TkrvTarnUtils::MaxXmlSize, 'x');
  big += "</a>";
  EXPECT_FALSE(u.IsValidXml(big));
  std::string v;
  EXPECT_THROW(u.XPathSelectSingleNode(big, "/a", v), ETarnwickException);
}

// An element with count attributes a0="v"..., one line.
std::string WithAttributes(std::size_t count) {
  std::string xml = "<r";
  // Numbering keeps the names distinct. Repeated attribute names are an XML error of their own and
  // would hide which rule refused the text.
  for (std::size_t i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"v\"";
  return xml + "/>";
}

TEST(TarnUtilsXml, ElementsWithAbsurdAttributeCountsAreRefusedBeforeParsing) {
  TkrvTarnUtils u;
  // About 1 MB: the parser's duplicate check alone would take seconds.
  const std::string hostile = "<?xml version=\"1.0\"?>\n<!-- a=1 a=2 -->\n<e>" + WithAttributes(100000) + "</e>";
  EXPECT_FALSE(u.IsValidXml(hostile));
  std::string v;
  try {
    u.XPathSelectSingleNode(hostile, "//*", v);
    ADD_FAILURE() << "accepted";
  } catch (const ETarnwickException& e) {
    EXPECT_NE(std::string(e.what()).find("Linha 3: elemento com mais de 256 atributos não é aceito."),
              std::string::npos) << e.what();
  }
  // What is not an attribute does not count: values, comments, CDATA, processing instructions.
  std::string equals(2000, '=');
  EXPECT_TRUE(u.IsValidXml(WithAttributes(256)));
  EXPECT_TRUE(u.IsValidXml("<r a=\"" + equals + "\" b='" + equals + "'><!-- " + equals + " --><![CDATA[" + equals +
                           "]]><?pi " + equals + "?>" + equals + "</r>"));
  // With 256 accepted above, this pins the limit exactly: 257 is the first count refused.
  EXPECT_FALSE(u.IsValidXml(WithAttributes(257)));
}

TEST(TarnUtilsXml, QuestionsInARowAboutOneTextParseItOnce) {
  TkrvTarnUtils u;
  const std::string reply = Sample("2017reconsrec.xml");
  const std::string other = "<a><b>1</b></a>";
  std::string v;
  // The counter is shared and keeps running, so only differences from this starting value are
  // meaningful.
  const std::size_t before = tarnxml::ParseCount();
  // What the services ask of a reply: its namespace, then their queries in turn.
  EXPECT_FALSE(u.GetXMLNamespace(reply).empty());
  EXPECT_FALSE(u.XPathSelectSingleNode(reply, "//kvo:naoExiste", v));
  EXPECT_TRUE(u.XPathSelectSingleNode(reply, "//kvo:cStat", v, "", true));
  // The namespace question parses the text, and both queries reuse that result, including the one
  // that finds nothing.
  EXPECT_EQ(tarnxml::ParseCount() - before, 1u);
  EXPECT_EQ(u.GetValueTag("b", other), "1");
  EXPECT_EQ(u.GetValueTag("cStat", reply), v);  // another text came between: parsed again, same answer
  // One parse for the first three questions, one for the other text and one for the reply again:
  // the other text had displaced it, so only the latest text is kept.
  EXPECT_EQ(tarnxml::ParseCount() - before, 3u);
  // A text that does not parse fails every time from its one parse.
  const std::string bad = "<a><b></a>";
  EXPECT_FALSE(u.IsValidXml(bad));
  EXPECT_THROW(u.XPathSelectSingleNode(bad, "/a", v), ETarnwickException);
  // The failed parse is remembered as well: the validity check costs one and the query throws from
  // the stored result, giving 3 + 1 = 4.
  EXPECT_EQ(tarnxml::ParseCount() - before, 4u);
}

}  // namespace
}  // namespace krv
