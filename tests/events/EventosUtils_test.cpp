// Event XML routines, the log readers and the event's distribution file: the file joins the event of its
// Id with that event's own answer, validates against the official schema and keeps the answer as the
// authority wrote it.
#include <gtest/gtest.h>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "events/EventosFixtures.h"
#include "events/krvNFeEventosUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

using U = TkrvEventosXMLUtils;

TEST(EventosXMLUtils, TextRoutines) {
  EXPECT_EQ(U::GetValueTag("a", "<r><a>1</a></r>"), "1");
  EXPECT_EQ(U::GetValueTag("b", "<r><a>1</a></r>"), "");
  // Only the bare opening tag is matched, so an element with an attribute counts as not found.
  EXPECT_EQ(U::GetValueTag("a", "<r><a x=\"1\">1</a></r>"), "");
  // The "a" outside "p" comes first and holds 0; getting 1 shows that the search is confined to
  // the parent.
  EXPECT_EQ(U::GetValueTagFilho("p", "a", "<a>0</a><p><a>1</a></p>"), "1");

  struct TMascara {
    const char* Texto;
    bool Segue;
  };
  // The mask has 19 places, "#" standing for a digit and the rest for themselves. The second text
  // has 18 characters and the third 20, so a match must cover the whole text; the last has a
  // letter where a digit is due.
  for (const TMascara& c : {TMascara{"2018-09-25T16:30:00", true}, TMascara{"2018-09-25T16:30:0", false},
                            TMascara{"2018-09-25T16:30:000", false}, TMascara{"2018-09-2aT16:30:00", false}})
    EXPECT_EQ(U::SeguePadrao(c.Texto, "####-##-##T##:##:##"), c.Segue) << c.Texto;
  EXPECT_TRUE(U::SeguePadrao("", ""));
  EXPECT_TRUE(U::SeguePadrao("aZ", "&@"));

  EXPECT_EQ(U::ExtractEscapedContent("<x><![CDATA[<a>1</a>]]></x>"), "<a>1</a>");
  EXPECT_EQ(U::ExtractEscapedContent("<x>&lt;a&gt;1&lt;/a&gt;</x>"), "<a>1</a>");
  // Text with no element around it comes back as it is.
  EXPECT_EQ(U::ExtractEscapedContent("texto"), "texto");
  EXPECT_EQ(U::EscapeXml("<a b=\"c\">'&'</a>"), "&lt;a b=&quot;c&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
  // "&amp;" is escaped to "&amp;amp;" and must come back as "&amp;". Undoing more than one level
  // would give a bare "&" and break the XML.
  EXPECT_EQ(U::UnEscapeXml(U::EscapeXml("<a b=\"c\">'&amp;'</a>")), "<a b=\"c\">'&amp;'</a>");
}

TEST(EventosXMLUtils, XmlQueries) {
  const std::string lote = test::EnvEventoDe(test::SignedEvento("110110", 1) + test::SignedEvento("110110", 2));
  EXPECT_EQ(U::ObterNumEventos(lote), 2);
  // Text that cannot be parsed counts as no events and does not throw.
  EXPECT_EQ(U::ObterNumEventos("não é xml"), 0);
  // Positions start at 0, so 1 is the event with sequence 02, and 2 is past the end and gives an
  // empty text.
  EXPECT_NE(U::ObterEvento(1, lote).find("Id=\"ID110110" + test::kChaveEvento + "02\""), std::string::npos);
  EXPECT_EQ(U::ObterEvento(2, lote), "");
  EXPECT_TRUE(U::IsSignedXml(lote));
  EXPECT_FALSE(U::IsSignedXml(test::InfEventoDe("110110", 1)));
  EXPECT_TRUE(U::RemoveHeaderXml("<?xml version=\"1.0\"?><a><b/></a>").starts_with("<a>"));
  EXPECT_EQ(U::RemoveHeaderXml("<a>"), "");

  const std::string ret = test::RetEnvEventoDe(test::RetEventoDe("135", "110110", 1));
  // The envelope namespaces of SOAP 1.2 and 1.1; the body must be found under either.
  for (const char* soap : {"http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/"}) {
    const std::string env = std::string("<s:Envelope xmlns:s=\"") + soap + "\"><s:Body>" + ret + "</s:Body></s:Envelope>";
    const std::string corpo = U::Eventos_DesenveloparSOAP(env);
    EXPECT_TRUE(corpo.starts_with("<retEnvEvento")) << corpo;
    // The piece carries its namespace, so it is queried again with kvo.
    EXPECT_EQ(U::getNotaXPath(0, "retEvento", corpo).empty(), false);
  }
  EXPECT_EQ(U::Eventos_DesenveloparSOAP(ret), ret);
  // Here a result element with a namespace of its own stands between the body and the answer, and
  // it has to be taken off too.
  const std::string comResultado = std::string("<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
      "<soap:Body><nfeResultMsg xmlns=\"") + test::kNFeNs + "/wsdl/NFeRecepcaoEvento4\">" + ret +
      "</nfeResultMsg></soap:Body></soap:Envelope>";
  EXPECT_TRUE(U::Eventos_DesenveloparSOAP(comResultado).starts_with("<retEnvEvento")) << U::Eventos_DesenveloparSOAP(comResultado);
}

TEST(EventosXMLLogs, LoadLogTakesNamesPathsOrText) {
  test::TempDir dir;
  EXPECT_EQ(TkrvEventosXMLLogs::LoadLog("<a/>", ""), "<a/>");
  // A bare name that is not found is handed back as if it were the content, while a full path that
  // is not found throws.
  EXPECT_EQ(TkrvEventosXMLLogs::LoadLog("faltando.xml", dir.Path()), "faltando.xml");
  EXPECT_EQ(test::MessageOf<EkrvEventoLogNotFoundException>([&] { TkrvEventosXMLLogs::LoadLog(dir / "x.xml", ""); }),
            "Arquivo de Log " + dir / "x.xml" + " não existe.");
  // The three leading bytes are the UTF-8 byte order mark, which must not reach the caller.
  TkrvTarnUtils::SaveToFile(dir / "1-env-lot.xml", "\xEF\xBB\xBF<a/>");
  EXPECT_EQ(TkrvEventosXMLLogs::LoadLog("1-env-lot.xml", dir.Path()), "<a/>");
  EXPECT_EQ(TkrvEventosXMLLogs::LoadLog(dir / "1-env-lot.xml", ""), "<a/>");
}

class EventosXmlDestinatarioTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Lote = new std::string(test::EnvEventoDe(test::SignedEvento("110110", 1) + test::SignedEvento("110110", 2)));
  }
  static void TearDownTestSuite() { delete Lote; }

  // A new generator for each call, so nothing is left over from the one before. The batch is the
  // same two events each time; only the Id, the answer and the path vary.
  std::string Gerar(const std::string& aId, const std::string& aResposta, const std::string& aSalvarComo = "") {
    TkrvEventosXmlDestinatario dest;
    dest.SetTemplate(TkrvNFeTemplates::LoadTemplate(vm60, "RS", "eventoxml_dest.xml", nullptr));
    dest.SetIdEvento(aId);
    dest.SetLogEnvio(*Lote);
    dest.SetLogConsRec(aResposta);
    dest.SetSalvarComo(aSalvarComo);
    dest.SetOnGenerateXMLDestinatario([this](const std::string& aNome, const std::string& aXml) {
      Avisos.push_back(aNome + "|" + aXml);
    });
    return dest.GerarXmlDestinatario();
  }

  static inline std::string* Lote = nullptr;
  std::vector<std::string> Avisos;
};

TEST_F(EventosXmlDestinatarioTest, TheEventOfTheIdWithItsOwnAnswer) {
  const std::string ret1 = test::RetEventoDe("573", "110110", 1);
  const std::string ret2 = test::RetEventoDe("135", "110110", 2);
  const std::string id2 = "ID110110" + test::kChaveEvento + "02";
  // The answers disagree on purpose, 573 for sequence 1 and 135 for sequence 2, so pairing the
  // event with the wrong one would show.
  const std::string xml = Gerar(id2, test::RetEnvEventoDe(ret1 + ret2));
  TkrvTarnUtils utils;
  EXPECT_NO_THROW(utils.ValidateSchema(xml, test::kNFeNs, test::SchemasDir() + "PL_009_V4/procCCeNFe_v1.00.xsd"))
      << utils.SchemaErrors();
  EXPECT_NE(xml.find(id2), std::string::npos);
  // The whole answer is searched for as text, so any rewriting of it, even of its spacing, would
  // fail.
  EXPECT_NE(xml.find(ret2), std::string::npos);
  EXPECT_EQ(xml.find(ret1), std::string::npos);
  std::string saida;
  // The signature covers infEvento, so it verifies only if the event was carried over without a
  // change to its signed content.
  EXPECT_TRUE(test::XmlsecVerifies(xml, "infEvento", test::TestPki().CaCert, &saida)) << saida;
  // No path was given, so the handler must not be called.
  EXPECT_TRUE(Avisos.empty());

  // Without an Id that names an event: the first event and the first answer.
  const std::string primeiro = Gerar("", test::RetEnvEventoDe(ret1 + ret2));
  EXPECT_NE(primeiro.find("ID110110" + test::kChaveEvento + "01"), std::string::npos);
  // This answer is the 573 one: the generator joins the texts without judging the status, which is
  // left to its callers.
  EXPECT_NE(primeiro.find(ret1), std::string::npos);
}

TEST_F(EventosXmlDestinatarioTest, SavedFileAndHandler) {
  test::TempDir dir;
  const std::string xml = Gerar("", test::RetEnvEventoDe(test::RetEventoDe("135", "110110", 1)), dir / "x-cce.xml");
  ASSERT_EQ(Avisos.size(), 1u);
  EXPECT_EQ(Avisos[0], dir / "x-cce.xml" + "|" + xml);
  // The file ends with a line break that the returned text does not have.
  EXPECT_EQ(TkrvTarnUtils::LoadFromFile(dir / "x-cce.xml"), xml + "\r\n");
  EXPECT_EQ(test::MessageOf<EkrvEventoXmlDestinatario>([&] {
              TkrvEventosXmlDestinatario dest;
              // Neither a template nor an answer is set, and the error is still about the event
              // that was not found.
              dest.SetIdEvento("ID1");
              dest.SetLogEnvio("<envEvento/>");
              dest.GerarXmlDestinatario();
            }),
            "Evento Id: ID1 não encontrada no Log : <envEvento/> ");
}

}  // namespace
}  // namespace krv
