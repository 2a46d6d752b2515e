// The cancellation, manifestation and voiding distribution files: built from signed requests and the
// authority's replies they validate against the official schemas and keep the reply byte for byte; logs
// that do not belong together, or a reply that did not homologate the operation, give no file.
#include <gtest/gtest.h>

#include <functional>

#include "common/krvNFeException.h"
#include "common/krvNFePedidoProrrogacao.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlCancDestinatario.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kChave = test::kSampleChave;
// The Id is "ID", the event type 110111, the 44-digit key and the two-digit sequence number. It
// must equal the Id that InfEvento writes, since Assinar uses it to find the element to sign.
const std::string kIdCanc = "ID110111" + kChave + "01";

// The type and the key each appear twice, in the Id and in their own elements, and the final "01"
// of the Id matches nSeqEvento 1. Change them together, or the event contradicts itself. The text
// holds no line breaks, so tests can search for parts of it literally.
std::string InfEvento(const std::string& aTpEvento, const std::string& aDetalhe) {
  return "<infEvento Id=\"ID" + aTpEvento + kChave + "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><CNPJ>06929383000163</CNPJ>"
         "<chNFe>" + kChave + "</chNFe><dhEvento>2018-09-25T16:30:00-03:00</dhEvento><tpEvento>" + aTpEvento +
         "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">" + aDetalhe +
         "</detEvento></infEvento>";
}

// aElemento names the element to be signed and aId picks it by its Id attribute, so the two must
// describe the same element. Each call uses a new signer, which leaves no settings behind for the
// next one.
std::string Assinar(const std::string& aXml, const std::string& aElemento, const std::string& aId) {
  TkrvTarnX tarn;
  test::UseClientCertificate(tarn);
  tarn.SignerSettings().ElementToSign = aElemento;
  return tarn.SignXmlById(aXml, aId);
}

// A cancellation event signed with the test certificate, as its evento element.
const std::string& EventoCancelamento() {
  // Signed once, on the first call, and then reused. Every caller gets the same signature bytes,
  // which the comparison of the batch form with the bare form relies on, and the signing happens
  // after the constants above are initialised.
  static const std::string evento = Assinar(
      std::string("<evento xmlns=\"") + kNs + "\" versao=\"1.00\">" +
          InfEvento("110111", "<descEvento>Cancelamento</descEvento><nProt>143180006932433</nProt>"
                              "<xJust>Pedido cancelado pelo cliente</xJust>") + "</evento>",
      "infEvento", kIdCanc);
  return evento;
}

// The batch the send log holds around it.
std::string EnvEvento(const std::string& aEvento) {
  // The wrapper declares the same default namespace as the evento inside it, so wrapping does not
  // alter what was signed. It also adds an XML declaration, which the builders have to drop when
  // they take the evento out.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><envEvento xmlns=\"") + kNs +
         "\" versao=\"1.00\"><idLote>1</idLote>" + aEvento + "</envEvento>";
}

// retEvento declares no namespace and inherits it from the retEnvEvento around it. aCStat is the
// status of this single event; the type and key can be varied so that a reply does not match its
// request.
std::string RetEvento(const std::string& aCStat, const std::string& aTpEvento = "110111",
                      const std::string& aChave = kChave) {
  return "<retEvento versao=\"1.00\"><infEvento Id=\"ID143180000000001\"><tpAmb>2</tpAmb><verAplic>SIM4.00</verAplic>"
         "<cOrgao>43</cOrgao><cStat>" + aCStat + "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
         "<chNFe>" + aChave + "</chNFe><tpEvento>" + aTpEvento + "</tpEvento><xEvento>Cancelamento registrado</xEvento>"
         "<nSeqEvento>1</nSeqEvento><dhRegEvento>2018-09-25T16:31:00-03:00</dhRegEvento>"
         "<nProt>143180000000001</nProt></infEvento></retEvento>";
}

// The batch has a status of its own, 128, placed before that of the event. Code that read the
// first cStat of the text would find 128 instead of, say, 135.
std::string RetEnvEvento(const std::string& aRetEvento) {
  return std::string("<retEnvEvento xmlns=\"") + kNs + "\" versao=\"1.00\"><idLote>1</idLote><tpAmb>2</tpAmb>"
         "<verAplic>SIM4.00</verAplic><cOrgao>43</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>" +
         aRetEvento + "</retEnvEvento>";
}

// A voiding that the real reply of the samples homologates.
const std::string kIdInut = "ID52250000000000000055003000000053000000053";
// The Id repeats the fields of the body: 52 for cUF, 25 for ano, the fourteen digits of the CNPJ,
// 55 for mod, 003 for serie, and 000000053 twice for nNFIni and nNFFin. Changing a field means
// changing kIdInut as well, and the sample reply has to go on matching both.
const std::string& InutNFe() {
  static const std::string inut = Assinar(
      std::string("<inutNFe xmlns=\"") + kNs + "\" versao=\"4.00\"><infInut Id=\"" + kIdInut + "\"><tpAmb>2</tpAmb>"
          "<xServ>INUTILIZAR</xServ><cUF>52</cUF><ano>25</ano><CNPJ>00000000000000</CNPJ><mod>55</mod><serie>3</serie>"
          "<nNFIni>53</nNFIni><nNFFin>53</nNFFin><xJust>Numero pulado por falha no sistema</xJust></infInut></inutNFe>",
      "infInut", kIdInut);
  return inut;
}
std::string RetornoInutilizacao() { return test::SampleText("response_inut_cnpj.xml"); }

std::string Template(const char* aNome) { return TkrvNFeTemplates::LoadTemplate(vm60, "RS", aNome, nullptr); }

// The streamed SchemaErrors is evaluated only when the check fails, after ValidateSchema has run,
// so it shows the errors of this very call. The failure is not fatal and the calling test goes on.
void ValidarEsquema(const std::string& aXml, const std::string& aXsd) {
  TkrvTarnUtils utils;
  EXPECT_NO_THROW(utils.ValidateSchema(aXml, kNs, test::SchemasDir() + "PL_009_V4/" + aXsd)) << utils.SchemaErrors();
}

// The setters check their input too, so an exception may come from any step here, not just from
// the final call. Tests that expect a refusal therefore wrap the whole function.
std::string CancelamentoEvento(const std::string& aPedido, const std::string& aRetorno,
                               const std::string& aId = kIdCanc) {
  TkrvNFeEventoXmlCancelamentoDestinatario dest;
  dest.SetLogPedCanc(aPedido);
  dest.SetLogRetCanc(aRetorno);
  dest.SetTemplate(Template("eventoxml_dest.xml"));
  dest.SetIdNFe(aId);
  return dest.GerarXmlCancelamentoDestinatario();
}

TEST(XmlCancDestinatario, CancellationEventFileValidatesAndKeepsTheReplyByteForByte) {
  const std::string ret = RetEvento("135");
  // The send log holds the batch; the file carries its signed evento, which still verifies.
  const std::string xml = CancelamentoEvento(EnvEvento(EventoCancelamento()), RetEnvEvento(ret));
  ValidarEsquema(xml, "procEventoCancNFe_v1.00.xsd");
  // The search is on raw text, so a reply that was parsed and written out again, with other
  // spacing or an added namespace, would fail even if it meant the same.
  EXPECT_NE(xml.find(ret), std::string::npos);
  // The search respects case: it finds the request's envEvento, but would not find retEnvEvento,
  // which is spelt with a capital E.
  EXPECT_EQ(xml.find("envEvento"), std::string::npos);
  EXPECT_EQ(test::Count(xml, "<?xml"), 1);
  // A bare evento and the same evento inside its batch must give identical files, so callers may
  // pass either form of the request.
  EXPECT_EQ(xml, CancelamentoEvento(EventoCancelamento(), RetEnvEvento(ret)));
  std::string saida;
  EXPECT_TRUE(test::XmlsecVerifies(xml, "infEvento", test::TestPki().CaCert, &saida)) << saida;
}

TEST(XmlCancDestinatario, VoidingFileValidatesAndKeepsTheAuthoritysReply) {
  TkrvNFeInutilizacaoDestinatario dest;
  // The log declares UTF-8 in lower case, as SOAP forms do: that declaration must not stay inside the file.
  dest.SetLogPedInut("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + InutNFe());
  dest.SetLogRetInut(RetornoInutilizacao());
  dest.SetTemplate(Template("inutxml_dest.xml"));
  // The Id is passed here without its "ID" prefix and in the table test below with it; the builder
  // takes both.
  dest.SetIdInut(kIdInut.substr(2));
  const std::string xml = dest.GerarXmlInutilizacaoDestinatario("");
  ValidarEsquema(xml, "procInutNFe_v4.00.xsd");
  EXPECT_NE(xml.find("<ProcInutNFe "), std::string::npos);
  // Only the retInutNFe part of the sample is expected in the file, again as raw text and not as
  // an equivalent rewrite.
  EXPECT_NE(xml.find(test::Slice(RetornoInutilizacao(), "<retInutNFe", "</retInutNFe>")), std::string::npos);
  EXPECT_EQ(test::Count(xml, "<?xml"), 1);
}

TEST(XmlCancDestinatario, OnlyAHomologatingReplyGivesAFile) {
  struct TCaso {
    const char* Builder;
    const char* CStat;
    bool Aceito;
  };
  // A status counts only for its own kind of operation: 101 homologates the cancellation message
  // but not the event, 135 does the reverse, and 155 passes for a cancellation event but not for a
  // manifestation. The lists must not be merged into one.
  const TCaso casos[] = {
      {"mensagem", "101", true}, {"mensagem", "151", true}, {"mensagem", "135", false},
      {"evento", "135", true},   {"evento", "155", true},   {"evento", "101", false}, {"evento", "573", false},
      {"manifestacao", "135", true}, {"manifestacao", "136", true}, {"manifestacao", "155", false},
      {"inutilizacao", "102", true}, {"inutilizacao", "999", false},
  };
  for (const TCaso& c : casos) {
    const std::string cStat = c.CStat;
    // The builders are unrelated in name and method, so each branch wraps its own in a function of
    // the same shape. The lambdas capture locals of this iteration by reference and must be called
    // before it ends.
    std::function<std::string()> gerar;
    const std::string builder = c.Builder;
    if (builder == "mensagem") {
      gerar = [&] {
        TkrvNFeXmlCancelamentoDestinatario d;
        d.SetLogPedCanc(std::string("<cancNFe xmlns=\"") + kNs + "\" versao=\"2.00\"><infCanc Id=\"ID" + kChave +
                        "\"><chNFe>" + kChave + "</chNFe></infCanc></cancNFe>");
        d.SetLogRetCanc(std::string("<retCancNFe xmlns=\"") + kNs + "\"><infCanc><cStat>" + cStat + "</cStat><chNFe>" +
                        kChave + "</chNFe></infCanc></retCancNFe>");
        d.SetTemplate(Template("cancxml_dest.xml"));
        // This form is identified by the key alone, whereas the event forms expect the type, the
        // key and the sequence number.
        d.SetIdNFe(kChave);
        return d.GerarXmlCancelamentoDestinatario();
      };
    } else if (builder == "evento") {
      gerar = [&] { return CancelamentoEvento(EventoCancelamento(), RetEnvEvento(RetEvento(cStat))); };
    } else if (builder == "manifestacao") {
      gerar = [&] {
        TkrvNFeEventoXmlManifestacaoDestinatario d;
        // The type is set before the log here and in the setters test, where a builder set to
        // 210200 refuses a request for 110111.
        d.SetTipoEvento("210200");
        d.SetLogPedMan(std::string("<evento xmlns=\"") + kNs + "\" versao=\"1.00\">" +
                       InfEvento("210200", "<descEvento>Confirmacao da Operacao</descEvento>") + "</evento>");
        // The reply has to name the manifestation type explicitly, because RetEvento assumes the
        // cancellation type 110111.
        d.SetLogRetMan(RetEnvEvento(RetEvento(cStat, "210200")));
        d.SetTemplate(Template("manxmlevento_dest.xml"));
        d.SetIdNFe("210200" + kChave + "01");
        return d.GerarXmlManifestacaoDestinatario("");
      };
    } else {
      gerar = [&] {
        TkrvNFeInutilizacaoDestinatario d;
        d.SetLogPedInut(InutNFe());
        // Only the status of the real reply is exchanged, so for 999 nothing else can cause the
        // refusal. For 102 the replacement leaves the text as it was.
        d.SetLogRetInut(rtl::StringReplace(RetornoInutilizacao(), "<cStat>102<", "<cStat>" + cStat + "<"));
        d.SetTemplate(Template("inutxml_dest.xml"));
        d.SetIdInut(kIdInut);
        return d.GerarXmlInutilizacaoDestinatario("");
      };
    }
    SCOPED_TRACE(builder + " " + cStat);
    if (c.Aceito) {
      EXPECT_FALSE(gerar().empty());
    } else {
      // MessageOf gives "<nothing raised>" when no exception comes, so a builder that wrongly
      // produces a file fails the prefix check below and says why.
      const std::string msg = test::MessageOf<EkrvNFeException>([&] { gerar(); });
      EXPECT_TRUE(msg.starts_with("Não se trata de")) << msg;
    }
  }
}

TEST(XmlCancDestinatario, LogsThatDoNotBelongTogetherAreRefused) {
  const std::string pedido = EventoCancelamento();
  const std::string ret = RetEnvEvento(RetEvento("135"));
  auto msg = [&](const std::string& aPedido, const std::string& aRet, const std::string& aId) {
    return test::MessageOf<EkrvNFeNotaCanceladaDestinatario>([&] { CancelamentoEvento(aPedido, aRet, aId); });
  };
  // With or without its "ID", the request's own Id passes.
  EXPECT_EQ(msg(pedido, ret, kIdCanc), "<nothing raised>");
  EXPECT_EQ(msg(pedido, ret, kIdCanc.substr(2)), "<nothing raised>");
  // This Id has the right type, length and sequence number and differs only in the key, so it
  // passes the check for digits and fails on the comparison with the request.
  EXPECT_EQ(msg(pedido, ret, "110111" + std::string(44, '9') + "01"),
            "ID informado não confere com a chave do log de pedido de cancelamento.");
  // Only the "ID" prefix is tolerated. "NFe" counts as part of the value, and its letters break
  // the rule that the key consists of digits.
  EXPECT_EQ(msg(pedido, ret, "NFe" + kChave), "A Chave deve ser composta apenas por Números");
  // Here the Id agrees with the request, so the check can go on to compare the request's key with
  // the reply's, which is 44 ones.
  EXPECT_EQ(msg(pedido, RetEnvEvento(RetEvento("135", "110111", std::string(44, '1'))), kIdCanc),
            "A chave do log de pedido de cancelamento não confere com a chave do log de retorno de cancelamento.");
}

TEST(XmlCancDestinatario, AnEventCancellationWithoutItsTemplateLogsToItsErrorLogFolder) {
  test::TempDir dir;
  rtl::ForceDirectories(dir / "erros");
  TkrvNFeEventoXmlCancelamentoDestinatario dest;
  dest.SetPathLog(dir / "erros/");
  dest.SetLogPedCanc(EventoCancelamento());
  dest.SetLogRetCanc(RetEnvEvento(RetEvento("135")));
  dest.SetIdNFe(kIdCanc);
  // Both logs and the Id are valid, so the template that was never set is the only cause left. The
  // error must reach the caller and also be written to the log file.
  EXPECT_EQ(test::MessageOf<EkrvNFeNotaCanceladaDestinatario>([&] { dest.GerarXmlCancelamentoDestinatario(); }),
            "O arquivo de template não foi configurado.");
  ASSERT_TRUE(rtl::FileExists(dir / "erros/nfe_exception.log"));
  EXPECT_NE(rtl::ReadTextFile(dir / "erros/nfe_exception.log").find("O arquivo de template não foi configurado."),
            std::string::npos);
}

TEST(XmlCancDestinatario, SettersRefuseTextOfTheWrongKindAndKeepTheirValue) {
  TkrvNFeEventoXmlCancelamentoDestinatario dest;
  dest.SetLogPedCanc(EventoCancelamento());
  // A CC-e is no cancellation; the cancellation stays.
  EXPECT_EQ(test::MessageOf<EkrvNFeNotaCanceladaDestinatario>([&] {
              dest.SetLogPedCanc(rtl::StringReplace(EventoCancelamento(), "110111", "110110"));
            }),
            "O conteúdo do Log de pedido de Cancelamento é inválido.");
  // retCancNFe is the reply of the older cancellation message. The event builder refuses it in the
  // setter, before any file is attempted.
  EXPECT_EQ(test::MessageOf<EkrvNFeNotaCanceladaDestinatario>([&] { dest.SetLogRetCanc("<retCancNFe/>"); }),
            "O conteúdo do Log de Retorno de Cancelamento é inválido.");
  dest.SetLogRetCanc(RetEnvEvento(RetEvento("135")));
  dest.SetIdNFe(kIdCanc);
  EXPECT_EQ(test::MessageOf<EkrvNFeNotaCanceladaDestinatario>([&] { dest.GerarXmlCancelamentoDestinatario(); }),
            "O arquivo de template não foi configurado.");
  dest.SetTemplate(Template("eventoxml_dest.xml"));
  // Finding the original Id in the file proves that the refused CC-e did not replace or clear the
  // request stored before it.
  EXPECT_NE(dest.GerarXmlCancelamentoDestinatario().find(kIdCanc), std::string::npos);

  TkrvNFeEventoXmlManifestacaoDestinatario man;
  man.SetTipoEvento("210200");
  EXPECT_EQ(test::MessageOf<EkrvNFeEnviarManifestacaoDestinatario>([&] { man.SetLogPedMan(EventoCancelamento()); }),
            "O conteúdo do Log de pedido de Manifestação é inválido.");
}

TEST(XmlCancDestinatario, DeclarationRemoval) {
  // Besides the declaration, the "\r\n" pair after <a> disappears, while the lone "\n" after <b/>
  // stays.
  EXPECT_EQ(RemoverDeclaracaoXml("<?xml version=\"1.0\"?><a>\r\n<b/>\n</a>"), "<a><b/>\n</a>");
  EXPECT_EQ(RemoverDeclaracaoXml("<?xml version='1.0' encoding='utf-8' standalone='yes'?>\r\n<a/>"), "<a/>");
  // Inside CDATA the same characters are content, so removing them would change the document.
  EXPECT_EQ(RemoverDeclaracaoXml("<a><![CDATA[<?xml version=\"1.0\"?>]]></a>"), "<a><![CDATA[<?xml version=\"1.0\"?>]]></a>");
}

TEST(XmlCancDestinatario, FreeRoutinesReadLogsAndSave) {
  test::TempDir dir;
  rtl::ForceDirectories(dir / "log");
  TkrvTarnUtils::SaveToFile(dir / "log/1-caneve-env.xml", EnvEvento(EventoCancelamento()));
  TkrvTarnUtils::SaveToFile(dir / "log/1-caneve-ret.xml", RetEnvEvento(RetEvento("135")));
  std::string xml;
  // The event form is chosen by the request log; the file goes into a folder created for it.
  GerarArquivoCancelamentoDestinatario(kChave, dir / "log/1-caneve-env.xml", dir / "log/1-caneve-ret.xml", xml, "",
                                       vm60, dir / "dest/" + kChave + "-can.xml", "", "RS", "", dir / "log");
  ValidarEsquema(xml, "procEventoCancNFe_v1.00.xsd");
  // The routine hands back in xml the same text it saves, so a caller need not read the file
  // again.
  EXPECT_EQ(TkrvTarnUtils::LoadFromFile(dir / "dest/" + kChave + "-can.xml"), xml);

  // A bare name is not looked up in the log folder at first: taken as text, it is not XML.
  EXPECT_EQ(test::MessageOf<EkrvNFeNotaCanceladaDestinatario>([&] {
              GerarArquivoCancelamentoDestinatario(kChave, "1-caneve-env.xml", "1-caneve-ret.xml", xml, "", vm60, "",
                                                   "", "RS", "", dir / "log");
            }),
            "O log de pedido de cancelamento deve ser um Xml válido.");
  EXPECT_EQ(test::MessageOf<EkrvNFeNotaCanceladaDestinatario>([&] {
              GerarArquivoInutilizacaoDestinatario(kIdInut, InutNFe(), "", xml, "", vm60, "", "", "RS", "", "");
            }),
            "O log de retorno de inutilização não pode ser vazio.");

  // Without a save name nothing is written.
  GerarArquivoInutilizacaoDestinatario(kIdInut, InutNFe(), RetornoInutilizacao(), xml, "", vm60, "", "", "RS", "", "");
  ValidarEsquema(xml, "procInutNFe_v4.00.xsd");
  // The list covers only the top level of dir: the files saved earlier lie in log and dest and are
  // not counted.
  EXPECT_EQ(rtl::ListFiles(dir.Path(), "*.xml").size(), 0u);

  // Before 5.0a the template comes from the state's folder.
  EXPECT_EQ(test::MessageOf<EkrvTemplateNotFoundException>([&] {
              GerarArquivoInutilizacaoDestinatario(kIdInut, InutNFe(), RetornoInutilizacao(), xml, "", vm30, "", "",
                                                   "RS", dir / "tpl/", "");
            }),
            "Arquivo de template não encontrado: " + dir / "tpl/RS/inutxml_dest.xml");
  rtl::ForceDirectories(dir / "tpl/RS");
  // The two %s are filled in order, request first and reply second. The odd <x> root shows that
  // the template on disk was used, as the result then begins with "<x><inutNFe".
  TkrvTarnUtils::SaveToFile(dir / "tpl/RS/inutxml_dest.xml", "<x>%s%s</x>");
  GerarArquivoInutilizacaoDestinatario(kIdInut, InutNFe(), RetornoInutilizacao(), xml, "", vm30, "", "", "RS",
                                       dir / "tpl/", "");
  EXPECT_TRUE(xml.starts_with("<x><inutNFe")) << xml;
}

TEST(XmlCancDestinatario, ExtensionRequestItemsStayPaired) {
  TkrvAdicionaPedidoProrrogacao itens;
  itens.LimparLista();
  itens.AdicionarItens("1", "10.0000");
  itens.AdicionarItens("2", "5.5000");
  ASSERT_EQ(itens.Itens().Count(), 2);
  // Items and quantities are two parallel lists joined only by position: index 1 in both belongs
  // to the second call.
  EXPECT_EQ(itens.Quantidade()[1], "5.5000");
  itens.LimparLista();
  // Counts cannot be negative, so a sum of 0 proves both lists were emptied. Clearing just one
  // would pair later items with old quantities.
  EXPECT_EQ(itens.Itens().Count() + itens.Quantidade().Count(), 0);
}

}  // namespace
}  // namespace krv
