// The event request builders: the shared value routines and checks, and a walk over the catalogue in
// which every event, built from realistic values, validates against its official schema and, signed,
// verifies with xmlsec1 inside the official batch schema.
#include <gtest/gtest.h>

#include <functional>

#include "common/krvNFeException.h"
#include "events/EventosFixtures.h"
#include "events/krvNFeEventos.h"
#include "events/krvNFeEventosUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/DateTime.h"
#include "rtl/Strings.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

TEST(EventosRotinas, TimeZoneIsSignTwoDigitsColonTwoDigits) {
  // The check is on shape alone, so "+99:99" passes although no such offset exists. "-0300 " has
  // the right six characters but no colon at the fourth place, which shows that testing the length
  // is not enough, and "-03:00 " shows that blanks are not trimmed here.
  for (const auto& [fuso, valido] : std::initializer_list<std::pair<const char*, bool>>{
           {"", false}, {"-3:00", false}, {"+05:30", true}, {"-03:00", true}, {"+99:99", true},
           {"03:00", false}, {"-03:00 ", false}, {"-0300 ", false}, {"*03:00", false}, {"-03-00", false}})
    EXPECT_EQ(FusoHorarioValido(fuso), valido) << fuso;
}

TEST(EventosRotinas, StateCodesAreTheIbgeSetWithNinetyAndNinetyOne) {
  // The refused codes sit just outside the accepted runs, such as 18 after 17, 30 between 29 and
  // 31, and 54 after 53, so a check widened to a plain range fails here.
  for (const auto& [codigo, valido] : std::initializer_list<std::pair<int, bool>>{
           {10, false}, {11, true}, {17, true}, {18, false}, {21, true}, {29, true}, {30, false}, {31, true},
           {33, true}, {34, false}, {35, true}, {36, false}, {41, true}, {43, true}, {44, false}, {50, true},
           {53, true}, {54, false}, {90, true}, {91, true}, {92, false}})
    EXPECT_EQ(UFValida(codigo), valido) << codigo;
  // An empty text counts as numeric because it holds no character that is not a digit. A caller
  // that needs a value must therefore test for emptiness or length as well.
  EXPECT_TRUE(SomenteNumeros(""));
  EXPECT_TRUE(SomenteNumeros("0123456789"));
  EXPECT_FALSE(SomenteNumeros("12a4"));
}

TEST(EventosRotinas, DecimalsArePaddedOrCutNeverRounded) {
  // Blank text becomes zero, a decimal comma becomes a point, and surplus decimals are dropped:
  // "1,999" with 2 places gives "1.99", where rounding would give "2.00". The routine does not
  // test that the text is a number, so "abc" comes out as "abc.00".
  for (const auto& [valor, casas, esperado] : std::initializer_list<std::tuple<const char*, int, const char*>>{
           {"", 2, "0.00"}, {"  ", 4, "0.0000"}, {"3", 2, "3.00"}, {"10,5", 2, "10.50"}, {"10,5", 4, "10.5000"},
           {"1,999", 2, "1.99"}, {"1.23456", 2, "1.23"}, {".5", 2, "0.50"}, {"abc", 2, "abc.00"}})
    EXPECT_EQ(FormatarDecimal(valor, casas), esperado) << valor << " " << casas;
}

TEST(EventosRotinas, DateTimesAreTestedAndNormalised) {
  // The format settings are shared state that decides how "31/01/2026" is read. They are put back
  // to their defaults first, so that the result does not depend on what ran before.
  rtl::FormatSettings() = rtl::TFormatSettings{};  // pt-BR
  // Text already in the yyyy-mm-ddThh:mm:ss shape passes through unchanged with no range check,
  // which is why month 13 and hour 99 are accepted. The day-first forms are really converted, and
  // a missing time or missing seconds become zeros.
  for (const auto& [texto, valido, normal] : std::initializer_list<std::tuple<const char*, bool, const char*>>{
           {"2026-01-31T23:59:59", true, "2026-01-31T23:59:59"},
           {"2026-13-45T99:99:99", true, "2026-13-45T99:99:99"},
           {"31/01/2026 23:59", true, "2026-01-31T23:59:00"},
           {"31/01/2026", true, "2026-01-31T00:00:00"}})
    EXPECT_TRUE(DataHoraValida(texto) == valido && FormatarDataHoraEvento(texto) == normal) << texto;
  // Blank counts as valid because it stands for the present moment, as the formatting of "" below
  // shows.
  EXPECT_TRUE(DataHoraValida("   "));
  EXPECT_FALSE(DataHoraValida("xx"));
  // Formatting raises a conversion error on text it cannot read, so a builder has to call
  // DataHoraValida first if it wants to report its own message.
  EXPECT_THROW(FormatarDataHoraEvento("xx"), rtl::EConvertError);
  const std::string agora = FormatarDataHoraEvento("");
  EXPECT_TRUE(SeguePadraoDataHora(agora)) << agora;
  // The day alone is compared, since the clock can move on between the two calls.
  EXPECT_EQ(agora.substr(0, 10), rtl::FormatDateTime("yyyy-mm-dd", rtl::Now()));
}

// A component as the engine configures it, with the test client certificate.
class EventosMontagemTest : public ::testing::Test {
protected:
  // The setup shows up in the built XML: the 14 digits become the CNPJ element and the
  // homologation environment becomes tpAmb 2. The certificate has to be in place before any test
  // signs.
  EventosMontagemTest() {
    test::UseClientCertificate(tarn);
    eventos.SetCNPJ("06929383000163");
    eventos.SetAmbiente(akHomologacao);
    eventos.SetVersaoManual(vm60);
    eventos.SetUF("RS");
    eventos.SetDiretorioLogErro(dir.Path());
  }

  // Values an authority accepts for every event of the catalogue.
  static TArgumentosEvento Validos(const std::string& aCodigo) { return test::ArgumentosValidos(aCodigo); }

  // Starts from values that pass and applies one change, so the returned message belongs to that
  // change. Only the parameter-check exception type is asked for; failures during writing have
  // another type and are tested separately.
  std::string Falha(const std::string& aCodigo, const std::function<void(TArgumentosEvento&)>& aMudar) {
    TArgumentosEvento a = Validos(aCodigo);
    aMudar(a);
    return test::MessageOf<EkrvEventoCheckParams>([&] { eventos.MontarEvento(aCodigo, a); });
  }

  // The order of these members matters. They are destroyed in reverse, so eventos goes before tarn
  // and utils, whose addresses it was given, and the temporary directory that receives the error
  // log goes last.
  test::TempDir dir;
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TkrvNFeEventos eventos{&tarn, &utils, nullptr};
};

// The batch schema each event's package validates it with.
const std::map<std::string, std::string> kEsquemaLote = {
    {"110110", "envCCe_v1.00.xsd"},
    {"110111", "envEventoCancNFe_v1.00.xsd"},
    {"110130", "envEventoEntregaNFe_v1.00.xsd"},
    {"110131", "envEventoCancEntregaNFe_v1.00.xsd"},
    {"110150", "envEventoAtorInteressado_v1.00.xsd"},
    {"110192", "envEventoInsucessoNFe_v1.00.xsd"},
    {"110193", "envEventoCancInsucessoNFe_v1.00.xsd"},
    {"110750", "envEventoEConf_v1.00.xsd"},
    {"110751", "envEventoCancEConf_v1.00.xsd"},
    {"111500", "envEvento_v1.00.xsd"},
    {"111501", "envEvento_v1.00.xsd"},
    {"411500", "envEvento_v1.00.xsd"},
    {"411501", "envEvento_v1.00.xsd"},
    {"411502", "envEvento_v1.00.xsd"},
    {"411503", "envEvento_v1.00.xsd"},
    {"210200", "envConfRecebto_v1.00.xsd"},
    {"210210", "envConfRecebto_v1.00.xsd"},
    {"210220", "envConfRecebto_v1.00.xsd"},
    {"210240", "envConfRecebto_v1.00.xsd"},
};
// The tax-reform events are in the newer package, whose generic batch schema holds them.
bool EventoReforma(const std::string& aCodigo) {
  // Chooses the schema package by code: "211128" matches the prefix 2111 and is a reform event,
  // while "111500" matches none of them and needs an entry in kEsquemaLote. A new reform event
  // outside these prefixes has to be added here.
  return aCodigo == "110001" || aCodigo.starts_with("1121") || aCodigo.starts_with("2111") || aCodigo.starts_with("2121");
}

TEST_F(EventosMontagemTest, EveryCatalogueEventValidatesAndItsSignatureVerifies) {
  // The loop runs over the catalogue itself, so a new entry is tested as soon as it is added. It
  // then needs valid arguments in the fixtures and, unless it is a reform event, a row in
  // kEsquemaLote.
  for (const TEventoDef& def : CatalogoEventos()) {
    // Adds the event code to failure messages, which would otherwise not tell which pass of the
    // loop failed.
    SCOPED_TRACE(def.Codigo);
    const bool reforma = EventoReforma(def.Codigo);
    const std::string pacote = test::SchemasDir() + (reforma ? "PL_010_V1.30/" : "PL_009_V4/");
    const std::string inf = eventos.MontarEvento(def.Codigo, Validos(def.Codigo));
    EXPECT_EQ(eventos.TpEvento(), def.Codigo);
    // The event's own detail schema.
    const std::string det = test::Slice(inf, "<detEvento", "</detEvento>");
    // The detail is built without a namespace of its own, so it cannot be validated alone as it
    // stands. "<detEvento" is 10 characters long; the text after them is kept, with its
    // attributes, behind an inserted xmlns.
    const std::string detNs = "<detEvento xmlns=\"" + std::string(test::kNFeNs) + "\"" + det.substr(10);
    EXPECT_NO_THROW(utils.ValidateSchema(detNs, test::kNFeNs, pacote + "e" + def.Codigo + "_v1.00.xsd"))
        << utils.SchemaErrors() << "\n" << det;
    // Signed, in its package's batch schema, and verified by xmlsec1.
    const std::string assinado = eventos.AssinarEvento(inf);
    // An assertion that ends the test, because the batch and xmlsec1 steps below mean nothing
    // without exactly one signature.
    ASSERT_EQ(test::Count(assinado, "<Signature "), 1) << assinado;
    const std::string lote = test::EnvEventoDe(assinado);
    // The map is consulted only for events outside the reform. A code with no row makes at() throw
    // inside the expectation, so it is reported as a failure of that event and the loop goes on.
    EXPECT_NO_THROW(utils.ValidateSchema(lote, test::kNFeNs, pacote + (reforma ? "envEvento_v1.00.xsd" : kEsquemaLote.at(def.Codigo))))
        << utils.SchemaErrors() << "\n" << lote;
    std::string saida;
    // Verification by a separate tool shows that the signature holds for others, not just for the
    // code that made it. The element name tells it where the signed Id is, and its output is kept
    // for the failure message.
    EXPECT_TRUE(test::XmlsecVerifies(assinado, "infEvento", test::TestPki().CaCert, &saida)) << saida;
  }
}

TEST_F(EventosMontagemTest, RequestHeadCarriesIdAuthorityAndNormalisedDate) {
  // "04/05/2026" below must be read as 4 May, which depends on these shared settings being the
  // day-first defaults.
  rtl::FormatSettings() = rtl::TFormatSettings{};
  TArgumentosEvento a = Validos("110131");
  a.aDataHoraEvento = "04/05/2026 10:20";
  // A blank time zone is not refused here: the request comes out with -03:00.
  a.aFusoHorario = "  ";
  a.aSequenciaEvento = 7;
  const std::string inf = eventos.MontarEvento("110131", a);
  // The Id is "ID", the event code, the 44-digit key and the sequence padded to two digits, so
  // sequence 7 ends the Id as "07" while nSeqEvento keeps the plain "7". The missing seconds of
  // the date are filled with "00".
  EXPECT_TRUE(inf.starts_with("<infEvento Id=\"ID110131" + test::kChaveEvento + "07\"><cOrgao>43</cOrgao><tpAmb>2"
                              "</tpAmb><CNPJ>06929383000163</CNPJ><chNFe>" + test::kChaveEvento + "</chNFe><dhEvento>"
                              "2026-05-04T10:20:00-03:00</dhEvento><tpEvento>110131</tpEvento><nSeqEvento>7"
                              "</nSeqEvento><verEvento>1.00</verEvento>")) << inf;
  // An author of 11 digits is a CPF, and an element under every manual version.
  eventos.SetCNPJ("52998224725");
  eventos.SetVersaoManual(vm50a);
  EXPECT_NE(eventos.MontarEvento("110131", a).find("<CPF>52998224725</CPF><chNFe>"), std::string::npos);
  // FusoHorarioValido refuses a trailing blank, yet the builder accepts this value and writes it
  // without the blank.
  a.aFusoHorario = "+05:30 ";
  EXPECT_NE(eventos.MontarEvento("110131", a).find("10:20:00+05:30</dhEvento>"), std::string::npos);
}

TEST_F(EventosMontagemTest, ValuesAreEscapedOnceAndCanAddNoMarkup) {
  TArgumentosEvento a = Validos("110130");
  // The value mixes an entity that is already escaped with raw tags that try to close the name and
  // open a second document number.
  a.aNomeAssinanteComp = "Silva &amp; Filhos</xNome><nDoc>1";
  const std::string inf = eventos.MontarEvento("110130", a);
  // The existing "&amp;" stays as it is instead of becoming "&amp;amp;", while the raw angle
  // brackets are escaped.
  EXPECT_NE(inf.find("<xNome>Silva &amp; Filhos&lt;/xNome&gt;&lt;nDoc&gt;1</xNome>"), std::string::npos) << inf;
  // One nDoc element, the genuine one, shows that the tags in the name stayed text.
  EXPECT_EQ(test::Count(inf, "<nDoc>"), 1);
}

TEST_F(EventosMontagemTest, CorrectionTextTurnsDashAndLineBreakAndCountsCharacters) {
  // The en dash U+2013 becomes the hyphen U+2010, and the CR LF pair becomes one space, not two.
  // The two empty arguments are the event date and the time zone, which the builder fills in.
  const std::string inf = eventos.MontarXmlCCe(test::kChaveEvento, "Rua A \u2013 n\u00ba 5\r\ncasa 2", "", "43", 1, "");
  EXPECT_NE(inf.find("<xCorrecao>Rua A \u2010 n\u00ba 5 casa 2</xCorrecao>"), std::string::npos) << inf;
  // 15 characters in 17 bytes pass; 14 fail.
  EXPECT_NO_THROW(eventos.MontarXmlCCe(test::kChaveEvento, "Correção ok 123", "", "43", 1, ""));
  // This text has 14 characters but 16 bytes, because ç and ã take two bytes each in UTF-8. A
  // check that counted bytes would let it pass.
  EXPECT_EQ(Falha("110110", [](auto& a) { a.aTextoCorrecao = "Correção ok 12"; }),
            "O Texto de Correção deve ter no mínimo 15 Caracteres");
  // An empty text gets its own message and not the one about the minimum length, so emptiness has
  // to be tested first.
  EXPECT_EQ(Falha("110110", [](auto& a) { a.aTextoCorrecao = ""; }), "Favor preencher o Texto de Correção");
}

TEST_F(EventosMontagemTest, CorrectionGivenAsOneCDATASectionIsItsText) {
  const auto correcao = [&](const std::string& aTexto) {
    const std::string inf = eventos.MontarXmlCCe(test::kChaveEvento, aTexto, "", "43", 1, "");
    const std::string elemento = test::Slice(inf, "<xCorrecao>", "</xCorrecao>");
    // Strips the tags by length: "<xCorrecao>" has 11 characters and "</xCorrecao>" has 12, which
    // makes 23 together.
    return elemento.substr(11, elemento.size() - 23);
  };
  // The CDATA wrapper is removed and its content escaped like ordinary text, so the brackets and
  // the ampersand inside reach the XML as entities.
  EXPECT_EQ(correcao("<![CDATA[Corrige o endereco <Rua A> & o numero]]>"),
            "Corrige o endereco &lt;Rua A&gt; &amp; o numero");
  // White space around the section, here a leading blank and a trailing line break, does not stop
  // it from being recognised and does not reach the element.
  EXPECT_EQ(correcao(" <![CDATA[Corrige o endereco do destinatario]]>\r\n"),
            "Corrige o endereco do destinatario");
  // A section among other text, or two of them, is text like any other.
  EXPECT_EQ(correcao("Corrige <![CDATA[o endereco]]>"), "Corrige &lt;![CDATA[o endereco]]&gt;");
  // This text starts with a CDATA opening and ends with a closing, so a test of the two ends alone
  // would take it for a single section and leave the inner markers in the text.
  EXPECT_EQ(correcao("<![CDATA[Corrige]]><![CDATA[ o endereco]]>"),
            "&lt;![CDATA[Corrige]]&gt;&lt;![CDATA[ o endereco]]&gt;");
}

TEST_F(EventosMontagemTest, CorrectionLetterIdAlwaysCarriesItsOwnCode) {
  // Leaves another event's code in the component, as an earlier call could. The builder has to
  // replace it, or the Id would carry 211128.
  eventos.SetTpEvento("211128");
  const std::string inf = eventos.MontarXmlCCe(test::kChaveEvento, "Corrige o endereco do destinatario", "", "43", 1, "");
  EXPECT_TRUE(inf.starts_with("<infEvento Id=\"ID110110" + test::kChaveEvento + "01\"")) << inf;
  EXPECT_EQ(eventos.TpEvento(), "110110");
}

TEST_F(EventosMontagemTest, ChecksFailWithTheirOwnMessageBeforeAnythingIsBuilt) {
  using M = std::function<void(TArgumentosEvento&)>;
  // Messages are compared in full, so the rows also fix which check answers first. A key cut to 43
  // digits gets the length message, while one with a letter in the last place keeps 44 characters
  // and gets the digits message. Limits differ by event: sequence 21 fails for 110110, whereas
  // 110750 allows up to 99; code 91 is in the general state set but is refused for 110192.
  const std::vector<std::tuple<std::string, M, std::string>> casos = {
      {"110110", [](auto& a) { a.aChaveNFe = "  "; }, "Chave da NF-e está vazia."},
      {"110110", [](auto& a) { a.aChaveNFe.pop_back(); }, "Chave da NF-e deve conter exatamente 44 dígitos."},
      {"110110", [](auto& a) { a.aChaveNFe.back() = 'X'; }, "Chave da NF-e deve conter apenas números."},
      {"110110", [](auto& a) { a.aOrgao = ""; }, "Favor Preencher Órgão."},
      {"110110", [](auto& a) { a.aOrgao = "430"; }, "Código do Órgão deve conter exatamente 2 dígitos"},
      {"110110", [](auto& a) { a.aOrgao = "34"; }, "Código do Órgão incorreto."},
      {"110192", [](auto& a) { a.aOrgao = "91"; }, "Código do Órgão incorreto."},
      {"110130", [](auto& a) { a.aOrgaoAutor = "99"; }, "Código do Órgão Autor incorreto."},
      {"110110", [](auto& a) { a.aFusoHorario = "+3:00"; },
       "Fuso Horario do evento inválido, o valor deve ser no formato -HH:MM"},
      {"110110", [](auto& a) { a.aSequenciaEvento = 21; }, "Sequência mínima de 1 e máxima de 20."},
      {"110750", [](auto& a) { a.aSequenciaEvento = 100; }, "Sequência mínima de 1 e máxima de 99."},
      {"110750", [](auto& a) { a.aSequenciaEvento = 0; }, "Sequência mínima de 1 e máxima de 99."},
      {"110110", [](auto& a) { a.aDataHoraEvento = "ontem"; }, "Data/Hora do evento inválida"},
      {"110130", [](auto& a) { a.aDataHoraEntrega = "ontem"; }, "Data/Hora da entrega inválida"},
      {"110130", [](auto& a) { a.aNumDocIdent = "1"; },
       "O Tamanho do campo Documento de Identificação do assinante deve ser de 2 a 20."},
      {"110130", [](auto& a) { a.aVersaoAplicativo = std::string(21, 'v'); },
       "O Tamanho do campo Versão Aplicativo deve ser de 1 a 20."},
      {"110131", [](auto& a) { a.aNumProtocoloEvento = "1234"; },
       "O Tamanho do campo Protocolo de autorização do evento de entrega deve conter exatamente 15 dígitos."},
      {"110150", [](auto& a) { a.aCnpjCpfAutorizado = "123"; },
       "CNPJ do Autorizado deve conter 14 dígitos ou 11 dígitos quando for CPF."},
      {"111500", [](auto& a) { a.aItens = {"1", ""}; },
       "Item não pode ser vazio, favor adicione utilizando o método: AdicionarItens."},
      {"111500", [](auto& a) { a.aTpEvento = "11150A"; }, "tpEvento deve conter apenas números."},
      {"411500", [](auto& a) { a.aIdPedido.pop_back(); }, "idPedido deve conter \"ID\" seguido de 52 dígitos."},
      {"411503", [](auto& a) { a.aIdPedido[0] = 'X'; }, "idPedido deve conter \"ID\" seguido de 52 dígitos."},
      {"411501", [](auto& a) { a.aNumItens.clear(); }, "Nenhum item informado para o evento."},
      {"411500", [](auto& a) { a.aNumItens[1] = ""; }, "Número do item não pode ser vazio."},
      {"411500", [](auto& a) { a.aJustStatus.pop_back(); }, "Cada item deve ter statPedido e justStatus."},
  };
  for (const auto& [codigo, mudar, mensagem] : casos) EXPECT_EQ(Falha(codigo, mudar), mensagem) << codigo;
  // Twelve digits fit neither a CNPJ nor a CPF. The component keeps this value, so the case comes
  // after the table, whose rows need a valid author.
  eventos.SetCNPJ("069293830001");
  EXPECT_EQ(Falha("110110", [](auto&) {}), "CNPJ deve conter 14 dígitos ou 11 dígitos quando for CPF.");
  // An authority code that is no number fails with the conversion error, not a message.
  TArgumentosEvento a = Validos("110110");
  // Two letters satisfy the two-character length check, so the value gets as far as the conversion
  // to a number.
  a.aOrgao = "AB";
  EXPECT_THROW(eventos.MontarEvento("110110", a), rtl::EConvertError);
}

TEST_F(EventosMontagemTest, FailuresWhileWritingCarryTheBuildersMessage) {
  TArgumentosEvento a = Validos("111500");
  a.aQuantidades = {"1.0000"};  // fewer quantities than items
  // The counts are not compared by the parameter checks, so the shortage comes to light while the
  // XML is being written and is raised as another exception type. Only the start of the message is
  // compared; after the opening quote comes the cause.
  const std::string msg = test::MessageOf<EkrvEventosException>([&] { eventos.MontarEvento("111500", a); });
  EXPECT_TRUE(msg.starts_with("Um problema foi encontrado durante a geração do XML de envio: \"")) << msg;
}

TEST_F(EventosMontagemTest, OptionalElementsFollowTheirValues) {
  TArgumentosEvento a = Validos("110150");
  // With author type 3 both the authorisation type and the terms of use are left out, although the
  // arguments still come from the valid set.
  a.aTpAutor = "3";
  std::string inf = eventos.MontarEvento("110150", a);
  EXPECT_EQ(inf.find("tpAutorizacao"), std::string::npos);
  EXPECT_EQ(inf.find("xCondUso"), std::string::npos);
  // The 11-digit authorised party is written as a CPF, by the same length rule as the event's
  // author.
  EXPECT_NE(inf.find("<autXML><CPF>52998224725</CPF></autXML>"), std::string::npos) << inf;

  a = Validos("110750");
  // A blank payment indicator removes its element, so detPag starts directly with tPag.
  a.aIndicadorPagamento = "";
  inf = eventos.MontarEvento("110750", a);
  EXPECT_NE(inf.find("<detPag><tPag>01</tPag><vPag>150.00</vPag><dPag>2026-05-03</dPag></detPag>"), std::string::npos)
      << inf;
  // These three fields behave differently from the indicator: when blank they stay in the group as
  // empty elements.
  a.aTipoPagamento = a.aValorPagamento = a.aDataPagamento = "";
  inf = eventos.MontarEvento("110750", a);
  EXPECT_NE(inf.find("<detPag><tPag></tPag><vPag></vPag><dPag></dPag></detPag>"), std::string::npos) << inf;

  a = Validos("111501");
  // The number of itemPedido elements follows the items. The third quantity has no item and is
  // ignored, whereas too few quantities raise an error.
  a.aQuantidades = {"1.0000", "2.0000", "3.0000"};
  inf = eventos.MontarEvento("111501", a);
  EXPECT_EQ(test::Count(inf, "<itemPedido "), 2);
  EXPECT_NE(inf.find("<tpEvento>111501</tpEvento>"), std::string::npos);
}

TEST_F(EventosMontagemTest, DeliveryHashCoversTheKeyAndTheImage) {
  TArgumentosEvento a = Validos("110130");
  std::string inf = eventos.MontarEvento("110130", a);
  // The value in the valid arguments is used as the image text itself: the hash is the SHA-1, in
  // Base64, of the key followed directly by that text.
  EXPECT_NE(inf.find("<hashComprovante>" + TkrvTarnUtils::HashSha1Base64(a.aChaveNFe + a.aPathImagemEntrega) + "<"),
            std::string::npos);
  // A file of 57 bytes is one full Base64 line of 76 characters, ended by CR LF.
  const std::string imagem = dir.Path() + "/imagem.bin";
  TkrvTarnUtils::SaveToFile(imagem, std::string(57, 'x'));
  // When the argument names an existing file, its content is read and encoded, and that Base64
  // text takes the place of the path in the hash.
  a.aPathImagemEntrega = imagem;
  inf = eventos.MontarEvento("110130", a);
  const std::string b64 = TkrvTarnUtils::EncodeBase64(std::string(57, 'x'));
  // 57 bytes are 19 groups of three and give 19 times 4, or 76 characters. EncodeBase64 adds no
  // line break, so the expected value appends CR LF by hand; the line ending is part of what is
  // hashed, and dropping it would change hashComprovante.
  ASSERT_EQ(b64.size(), 76u);
  EXPECT_NE(inf.find("<hashComprovante>" + TkrvTarnUtils::HashSha1Base64(a.aChaveNFe + b64 + "\r\n") + "<"),
            std::string::npos);
}

// A batch of two NF-e: one to a company of SP whose IE is "isento", one abroad with a date-only emission.
std::string LoteNFeEPEC() {
  const std::string nfe = test::Slice(test::SampleNFe(), "<NFe", "</NFe>");
  std::string isento = rtl::StringReplace(nfe, "<IE>112006603110</IE>", "<IE>isento</IE>");
  // The second note needs a key of its own, or both events would get the same Id. The number goes
  // from 26 to 27 and the last digit from 1 to 9.
  std::string exterior = rtl::StringReplace(nfe, "NFe43180906929383000163550010000000261000010301",
                                            "NFe43180906929383000163550010000000271000010309");
  exterior = rtl::StringReplace(exterior, "<dhEmi>2018-09-25T00:00:00-03:00</dhEmi>", "<dEmi>2018-09-25</dEmi>");
  exterior = rtl::StringReplace(exterior, "<CNPJ>58716523000119</CNPJ>", "<idEstrangeiro>AB123</idEstrangeiro>");
  exterior = rtl::StringReplace(exterior, "<UF>SP</UF>", "<UF>EX</UF>");
  // The "isento" note comes first, and the test relies on that order when it compares the
  // positions of the two events.
  return std::string("<enviNFe xmlns=\"") + test::kNFeNs + "\" versao=\"4.00\"><idLote>7</idLote><indSinc>0"
         "</indSinc>" + isento + exterior + "</enviNFe>";
}

TEST_F(EventosMontagemTest, EpecBatchHasOneSignedEventPerNFe) {
  eventos.SetDiretorioLog(dir.Path() + "/log/");
  const std::string pacote = test::SchemasDir() + "PL_009_V4/";
  const std::string lote = eventos.MontarXmlEPEC("7", LoteNFeEPEC(), "2026-05-04T10:20:30", "-03:00");
  EXPECT_EQ(eventos.TpEvento(), "110140");
  // Ends the test on a wrong count, because the loop below fetches the events by index 0 and 1.
  ASSERT_EQ(test::Count(lote, "<evento "), 2) << lote;
  // The events keep the order of the notes in the batch.
  EXPECT_LT(lote.find("ID110140431809069293830001635500100000002610000103010"),
            lote.find("ID110140431809069293830001635500100000002710000103090"));
  // The tax number is followed directly by the total, so the "isento" registration is left out
  // instead of being written as an IE element.
  EXPECT_NE(lote.find("<UF>SP</UF><CNPJ>58716523000119</CNPJ><vNF>500.00</vNF>"), std::string::npos) << lote;
  EXPECT_NE(lote.find("<UF>EX</UF><idEstrangeiro>AB123</idEstrangeiro><vNF>"), std::string::npos) << lote;
  // The emission date had no time, so it is completed with the time and zone of the event:
  // 2018-09-25 with 10:20:30 and -03:00.
  EXPECT_NE(lote.find("<dhEmi>2018-09-25T10:20:30-03:00</dhEmi>"), std::string::npos) << lote;
  for (int i = 0; i < 2; ++i) {
    const std::string det = test::Slice(TkrvEventosXMLUtils::ObterEvento(i, lote), "<detEvento", "</detEvento>");
    EXPECT_NO_THROW(utils.ValidateSchema("<detEvento xmlns=\"" + std::string(test::kNFeNs) + "\"" + det.substr(10),
                                         test::kNFeNs, pacote + "e110140_v1.00.xsd"))
        << utils.SchemaErrors() << det;
  }
  // Takes the whole batch and signs the events inside it, keeping the batch number, so the result
  // can be validated as it is.
  const std::string assinado = eventos.AssinarEPEC(lote);
  EXPECT_NE(assinado.find("<idLote>7</idLote>"), std::string::npos);
  EXPECT_EQ(test::Count(assinado, "<Signature "), 2);
  EXPECT_NO_THROW(utils.ValidateSchema(assinado, test::kNFeNs, pacote + "envEPEC_v1.00.xsd")) << utils.SchemaErrors();
  std::string saida;
  EXPECT_TRUE(test::XmlsecVerifies(assinado, "infEvento", test::TestPki().CaCert, &saida)) << saida;

  // A blank event date-time is now, normalised, never a bare time zone.
  const std::string agora = eventos.MontarXmlEPEC("", LoteNFeEPEC(), "", "-03:00");
  const std::string dh = TkrvTarnUtils().GetValueTag("dhEvento", agora);
  // The first 19 characters are the date and time, from the year to the seconds, and the rest must
  // be exactly the zone that was passed.
  EXPECT_TRUE(SeguePadraoDataHora(dh.substr(0, 19)) && dh.substr(19) == "-03:00") << dh;
  // The batch was built with a blank number, and the signed batch carries 1.
  EXPECT_NE(eventos.AssinarEPEC(agora).find("<idLote>1</idLote>"), std::string::npos);
  // No NF-e: the batch alone.
  EXPECT_EQ(eventos.MontarXmlEPEC("3", "<enviNFe/>", "2026-05-04T10:20:30", "-03:00"),
            std::string("<envEvento xmlns=\"") + test::kNFeNs + "\" versao=\"1.00\"><idLote>3</idLote></envEvento>");
}

TEST_F(EventosMontagemTest, EpecChecksAndInvalidNFe) {
  // The event date is fixed to a valid one, so a failure comes from the batch number, the XML or
  // the time zone.
  auto falha = [&](const std::string& aLote, const std::string& aXml, const std::string& aFuso) {
    return test::MessageOf<EkrvEventoCheckParams>(
        [&] { eventos.MontarXmlEPEC(aLote, aXml, "2026-05-04T10:20:30", aFuso); });
  };
  EXPECT_EQ(falha("7a", LoteNFeEPEC(), "-03:00"), "idLote deve conter apenas números.");
  // An empty time zone is an error here, unlike in MontarEvento, which accepts a blank one.
  EXPECT_EQ(falha("7", LoteNFeEPEC(), ""), "Fuso Horario do evento inválido, o valor deve ser no formato -HH:MM");
  EXPECT_EQ(falha("7", " ", "-03:00"), "Favor preencher XmlEnvio.");
  // Three digits are neither a CNPJ nor a CPF. Only the first note has this element, since the
  // second carries idEstrangeiro, yet the one bad note makes the whole call fail.
  const std::string semDest = rtl::StringReplace(LoteNFeEPEC(), "<CNPJ>58716523000119</CNPJ>", "<CNPJ>123</CNPJ>");
  EXPECT_EQ(falha("7", semDest, "-03:00"),
            "Não foi possível montar o EPEC da nota porque o xml de entrada é inválido. Erro: CNPJ/CPF do "
            "destinatário é inválido");
}

TEST_F(EventosMontagemTest, SignersSetTheirCodeOnlyAsTheirRowSays) {
  const std::string inf = eventos.MontarXmlCCe(test::kChaveEvento, "Corrige o endereco do destinatario", "", "43", 1, "");
  // With no code set, the correction letter's signer fills in its own. With 211128 set, further
  // down, it leaves the code alone.
  eventos.SetTpEvento("");
  EXPECT_EQ(test::Count(eventos.AssinarCCe(inf), "<Signature "), 1);
  EXPECT_EQ(eventos.TpEvento(), "110110");
  eventos.SetTpEvento("211128");
  eventos.AssinarCCe(inf);
  EXPECT_EQ(eventos.TpEvento(), "211128");
  // This signer replaces a code that is already set, and it goes by the code passed in, not by the
  // event inside the XML, which is still a correction letter.
  eventos.AssinarPorEvento("212120", inf);
  EXPECT_EQ(eventos.TpEvento(), "212120");
  eventos.SetTpEvento("");
  eventos.AssinarPorEvento("112130", inf);  // the delivery failure's signer
  EXPECT_EQ(eventos.TpEvento(), "110192");
  eventos.SetTpEvento("111501");
  // The code set beforehand survives the signing.
  eventos.AssinarPorEvento("111501", inf);
  EXPECT_EQ(eventos.TpEvento(), "111501");
  // Three events signed in order.
  const std::string tres = eventos.AssinarCCe("<lote>" + inf + inf + inf + "</lote>");
  EXPECT_EQ(test::Count(tres, "<evento "), 3);
  // The size of the signer table is fixed here, so adding or removing a row means changing this
  // number too.
  EXPECT_EQ(Assinantes().size(), 23u);
}

TEST_F(EventosMontagemTest, TaxReformItemGroupsFollowTheirFields) {
  TArgumentosEvento a = Validos("211150");
  std::string inf = eventos.MontarEvento("211150", a);
  // Amounts are written with two decimals, and the second item keeps its vCredIBS element at 0.00
  // instead of losing it.
  EXPECT_NE(inf.find("<gCredito nItem=\"1\"><vCredIBS>10.50</vCredIBS><vCredCBS>3.00</vCredCBS></gCredito>"
                     "<gCredito nItem=\"2\"><vCredIBS>0.00</vCredIBS><vCredCBS>1.23</vCredCBS></gCredito>"),
            std::string::npos) << inf;
  inf = eventos.MontarEvento("211110", Validos("211110"));
  // The tax groups follow the item's own fields: the first item has gIBS, and the second goes
  // straight from vBC to gCBS. The rate has four decimals, the amounts two.
  EXPECT_NE(inf.find("<gCredPres nItem=\"1\"><vBC>100.00</vBC><gIBS><cCredPres>01</cCredPres><pCredPres>1.5000"
                     "</pCredPres><vCredPres>1.50</vCredPres></gIBS></gCredPres><gCredPres nItem=\"2\"><vBC>200.00"
                     "</vBC><gCBS>"), std::string::npos) << inf;
  a = Validos("211120");
  // The last two fields are a blank and an empty text. Both count as missing, so gConsumo closes
  // right after the stock group.
  a.aConsumoItens = {{"1", "1", "2", "3", "UN", " ", ""}};
  inf = eventos.MontarEvento("211120", a);
  EXPECT_NE(inf.find("<uConsumo>UN</uConsumo></gControleEstoque></gConsumo>"), std::string::npos) << inf;
  EXPECT_EQ(Falha("211120", [](auto& x) { x.aTpAutor = "3"; }), "O Tipo de Autor (aTpAutor) deve ser \"1\" ou \"2\".");
  EXPECT_EQ(Falha("211130", [](auto& x) { x.aImobilizacaoItens.clear(); }), "Nenhum item informado para imobilização.");
  // "08" fails on its length, while "1" has the right length and fails on its value, so the two
  // rows reach different checks.
  EXPECT_EQ(Falha("212110", [](auto& x) { x.aTpAutor = "08"; }), "Tipo Autor deve conter exatamente 1 dígito.");
  EXPECT_EQ(Falha("212110", [](auto& x) { x.aTpAutor = "1"; }), "Código do Autor incorreto.");
  // The message for this event spells "Horário" with an accent, unlike the one for the older
  // events; both spellings are compared exactly.
  EXPECT_EQ(Falha("212120", [](auto& x) { x.aFusoHorario = "-3:00"; }),
            "Fuso Horário do evento inválido, o valor deve ser no formato -HH:MM");
  // The state of the component names the authority; events without a sequence check take any number.
  eventos.SetUF("SP");
  a = Validos("211128");
  // Two digits are the minimum width of the sequence in the Id, not a limit: 150 is written whole
  // and makes the Id one character longer.
  a.aSequenciaEvento = 150;
  inf = eventos.MontarEvento("211128", a);
  EXPECT_TRUE(inf.starts_with("<infEvento Id=\"ID211128" + test::kChaveEvento + "150\"><cOrgao>35</cOrgao>")) << inf;
  // Switching to the national service changes the authority from the state's 35 to 91 with the
  // same arguments, so the code comes from the component's configuration.
  eventos.ConfigurarWsNacional();
  EXPECT_NE(eventos.MontarEvento("211128", a).find("<cOrgao>91</cOrgao>"), std::string::npos);
}

}  // namespace
}  // namespace krv
