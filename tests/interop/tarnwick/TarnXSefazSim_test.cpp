// The local authority simulator through PostSOAP: every service answers as the authority does, with
// replies that the official schemas accept (the simulator checks each one it sends), 215 for a message
// outside its schema and 297 for a signature that does not verify.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rtl/Strings.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"
#include "TarnXFixtures.h"

namespace krv::test {
namespace {

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kKvo = "xmlns:kvo=\"http://www.portalfiscal.inf.br/nfe\"";

// The simulator as the authority of the real samples; the requests signed with a certificate of their issuer.
class TarnXSefazSim : public TSefazSimSuite {
protected:
  static void SetUpTestSuite() { Sim = new TSefazSim(SampleAuthority()); }
  void SetUp() override { UseClientCertificate(tarn, SampleIssuerP12()); }
  // The sample CC-e as an event of the sample NF-e by its issuer, with the Id that names them.
  static std::string SampleNFeEvent(const std::string& id) {
    std::string e = rtl::StringReplace(SampleEnvEvento(), kSampleEventoId, id);
    e = rtl::StringReplace(e, "35150300822602000124550010009923461099234656", kSampleChave);
    e = rtl::StringReplace(e, "<CNPJ>58716523000119</CNPJ>", "<CNPJ>06929383000163</CNPJ>");
    return rtl::StringReplace(e, "<cOrgao>35</cOrgao>", "<cOrgao>43</cOrgao>");
  }
  static std::string SampleNFeEventId(const char* seq) { return std::string("ID110110") + kSampleChave + seq; }

  // The answer element of a service's reply (the SOAP body's content, as the engine takes it).
  std::string Call(const std::string& service, const std::string& message, const std::string& query = "") {
    const std::string reply =
        tarn.PostSOAP(Sim->Url(service, query), SoapEnvelope(service, message), SoapAction(service));
    EXPECT_NE(reply.find("<soap:Body>"), std::string::npos) << reply;
    return reply;
  }
  std::string Value(const std::string& xml, const std::string& xpath) {
    std::string v;
    utils.XPathSelectSingleNode(xml, xpath, v, kKvo, true);
    return v;
  }
  std::string SignedNFe() {
    tarn.SignerSettings().ElementToSign = "infNFe";
    return tarn.SignXmlById(SampleNFe(), kSampleNFeId);
  }
  std::string Batch(const std::string& nfe, bool sync) {
    return "<enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>" + (sync ? "1" : "0") +
           "</indSinc>" + nfe + "</enviNFe>";
  }

  TkrvTarnUtils utils;
};

struct TPlainCase {
  const char* Service;
  std::string Message;
  const char* Answer;  // root of the answer
  const char* CStat;
};

TEST_F(TarnXSefazSim, QueriesAnswerAsTheAuthority) {
  const TPlainCase cases[] = {
      {"NFeStatusServico4",
       "<consStatServ xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>43</cUF><xServ>STATUS</xServ>"
       "</consStatServ>", "retConsStatServ", "107"},
      {"CadConsultaCadastro4",
       "<ConsCad xmlns=\"" + kNs + "\" versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF>"
       "<CNPJ>12345678000195</CNPJ></infCons></ConsCad>", "retConsCad", "111"},
      {"ccgConsGTIN", "<consGTIN xmlns=\"" + kNs + "\" versao=\"1.00\"><GTIN>7891000315507</GTIN></consGTIN>",
       "retConsGTIN", "9490"},
      {"NFeConsultaProtocolo4",
       "<consSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ>"
       "<chNFe>35240112345678000195550010000009991000009991</chNFe></consSitNFe>", "retConsSitNFe", "217"},
      {"NFeRetAutorizacao4",
       "<consReciNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000000000999</nRec></consReciNFe>",
       "retConsReciNFe", "106"},
      {"NFeDistribuicaoDFe",
       Slice(SampleText("req_dfe.xml"), "<distDFeInt", "</distDFeInt>"), "retDistDFeInt",
       nullptr},
      // Outside the schema (no xServ): 215, in the service's own answer.
      {"NFeStatusServico4", "<consStatServ xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>43</cUF>"
       "</consStatServ>", "retConsStatServ", "215"},
      {"CadConsultaCadastro4", "<ConsCad xmlns=\"" + kNs + "\" versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ>"
       "</infCons></ConsCad>", "retConsCad", "215"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Service) + " " + (c.CStat ? c.CStat : ""));
    const std::string reply = Call(c.Service, c.Message);
    const std::string root = std::string("//kvo:") + c.Answer;
    std::string answer;
    ASSERT_TRUE(utils.XPathSelectSingleNode(reply, root, answer, kKvo)) << reply;
    if (c.CStat) {
      EXPECT_EQ(Value(answer, "//kvo:cStat"), c.CStat) << answer;
    }
    EXPECT_FALSE(Value(answer, "//kvo:xMotivo").empty());
  }
}

// As the authority's servers do, each service answers only its own SOAP actions, in SOAP 1.2's content
// type: anything else is refused with a SOAP Fault before the message is read.
TEST_F(TarnXSefazSim, AWrongActionOrContentTypeIsRefused) {
  const std::string status = "<consStatServ xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>43</cUF>"
                             "<xServ>STATUS</xServ></consStatServ>";
  const std::string envelope = SoapEnvelope("NFeStatusServico4", status);
  struct TCase {
    const char* Case;
    std::string Action;
    const char* Shown;
  } cases[] = {
      {"another service's action", SoapAction("NFeConsultaProtocolo4"), "wsdl/NFeConsultaProtocolo4/nfeConsultaNF"},
      {"no action", "", "nenhuma"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string message = Failure([&] { tarn.PostSOAP(Sim->Url("NFeStatusServico4"), envelope, c.Action); });
    EXPECT_NE(message.find("(HTTP 500): Ação SOAP não reconhecida pelo serviço NFeStatusServico4: "),
              std::string::npos) << message;
    EXPECT_NE(message.find(c.Shown), std::string::npos) << message;
    EXPECT_NE(message.find("[soap:Sender]"), std::string::npos) << message;
  }
  // The same envelope with no content type at all (a plain POST).
  TSefazSimOptions open;
  open.RequireClientCert = false;
  TSefazSim sim(open);
  const TkrvTarnX::TReply reply =
      tarn.PostHttps(sim.Url("NFeStatusServico4"), envelope, TestPki().CaCert, 0, 0, 1 << 16);
  EXPECT_EQ(reply.Status, 415);
  EXPECT_NE(reply.Body.find("Tipo de conteúdo não suportado: nenhum"), std::string::npos) << reply.Body;
  // With its own action and content type the same envelope is answered.
  EXPECT_NE(tarn.PostSOAP(Sim->Url("NFeStatusServico4"), envelope, SoapAction("NFeStatusServico4"))
                .find("<cStat>107</cStat>"),
            std::string::npos);
}

TEST_F(TarnXSefazSim, RepliesValidateAgainstTheOfficialSchemas) {
  // The simulator checks every reply itself; this one is checked here as well, independently.
  const std::string reply = Call("NFeStatusServico4",
                                 "<consStatServ xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>43</cUF>"
                                 "<xServ>STATUS</xServ></consStatServ>");
  std::string answer, out;
  ASSERT_TRUE(utils.XPathSelectSingleNode(reply, "//kvo:retConsStatServ", answer, kKvo));
  EXPECT_TRUE(XmllintValidates(answer, SchemasDir() + "PL_009_V4/retConsStatServ_v4.00.xsd", &out)) << out;
}

TEST_F(TarnXSefazSim, SynchronousAuthorisationGivesTheProtocolWithTheDigest) {
  const std::string nfe = SignedNFe();
  const std::string reply = Call("NFeAutorizacao4", Batch(nfe, true));
  EXPECT_EQ(Value(reply, "//kvo:retEnviNFe/kvo:cStat"), "104") << reply;
  EXPECT_EQ(Value(reply, "//kvo:protNFe/kvo:infProt/kvo:cStat"), "100") << reply;
  EXPECT_EQ(Value(reply, "//kvo:infProt/kvo:chNFe"), kSampleChave);
  EXPECT_EQ(Value(reply, "//kvo:infProt/kvo:digVal"), Slice(nfe, "<DigestValue>", "</DigestValue>").substr(13).erase(28));
  EXPECT_EQ(Value(reply, "//kvo:infProt/kvo:nProt").size(), 15u);

  // The key now exists: querying it answers 100 with the protocol; sending it again is a duplicate.
  const std::string sit = Call("NFeConsultaProtocolo4", "<consSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2"
                                                        "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
                                                            std::string(kSampleChave) + "</chNFe></consSitNFe>");
  EXPECT_EQ(Value(sit, "//kvo:retConsSitNFe/kvo:cStat"), "100");
  EXPECT_EQ(Value(sit, "//kvo:protNFe//kvo:nProt"), Value(reply, "//kvo:infProt/kvo:nProt"));
  EXPECT_EQ(Value(Call("NFeAutorizacao4", Batch(nfe, true)), "//kvo:infProt/kvo:cStat"), "204");

  // And the distribution offers it to the recipient.
  const std::string dfe = Call("NFeDistribuicaoDFe",
                               Slice(SampleText("req_dfe.xml"), "<distDFeInt", "</distDFeInt>"));
  EXPECT_EQ(Value(dfe, "//kvo:retDistDFeInt/kvo:cStat"), "138") << dfe;
  EXPECT_FALSE(Value(dfe, "//kvo:docZip[@schema='procNFe_v4.00.xsd']").empty());
}

TEST_F(TarnXSefazSim, AsynchronousReceiptsResolveOnALaterQuery) {
  // Its own simulator: the key of the sample is authorised once per run.
  TSefazSim sim(SampleAuthority());
  const std::string nfe = SignedNFe();
  auto call = [&](const std::string& service, const std::string& message, const std::string& query = "") {
    return tarn.PostSOAP(sim.Url(service, query), SoapEnvelope(service, message), SoapAction(service));
  };
  const std::string sent = call("NFeAutorizacao4", Batch(nfe, false), "pending=1");
  EXPECT_EQ(Value(sent, "//kvo:retEnviNFe/kvo:cStat"), "103") << sent;
  const std::string nRec = Value(sent, "//kvo:infRec/kvo:nRec");
  ASSERT_EQ(nRec.size(), 15u);
  const std::string query =
      "<consReciNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" + nRec + "</nRec></consReciNFe>";
  EXPECT_EQ(Value(call("NFeRetAutorizacao4", query), "//kvo:retConsReciNFe/kvo:cStat"), "105");
  const std::string done = call("NFeRetAutorizacao4", query);
  EXPECT_EQ(Value(done, "//kvo:retConsReciNFe/kvo:cStat"), "104") << done;
  EXPECT_EQ(Value(done, "//kvo:protNFe/kvo:infProt/kvo:cStat"), "100");
}

TEST_F(TarnXSefazSim, SignaturesThatDoNotVerifyAre297) {
  // The real sample was re-indented after signing; and a signed NF-e changed after signing.
  const std::string reindented =
      Slice(SampleText("nfe_layout4_com_prot.xml"), "<NFe>", "</NFe>");
  std::string tampered = SignedNFe();
  tampered.replace(tampered.find("<nNF>26</nNF>"), 13, "<nNF>27</nNF>");
  for (const std::string& nfe : {reindented, tampered}) {
    const std::string reply = Call("NFeAutorizacao4", Batch(nfe, true));
    EXPECT_EQ(Value(reply, "//kvo:infProt/kvo:cStat"), "297") << reply;
    EXPECT_EQ(Value(reply, "//kvo:infProt/kvo:xMotivo"), "Rejeição: Assinatura difere do calculado");
  }
}

TEST_F(TarnXSefazSim, SignedEventsAndVoidingsAreRegistered) {
  AuthoriseSampleNFe(*Sim);
  tarn.SignerSettings().ElementToSign = "infEvento";
  const std::string event = tarn.SignXmlById(SampleNFeEvent(SampleNFeEventId("01")), SampleNFeEventId("01"));
  const std::string ret = Call("NFeRecepcaoEvento4", event);
  EXPECT_EQ(Value(ret, "//kvo:retEnvEvento/kvo:cStat"), "128") << ret;
  EXPECT_EQ(Value(ret, "//kvo:retEvento/kvo:infEvento/kvo:cStat"), "135") << ret;
  EXPECT_EQ(Value(ret, "//kvo:retEvento/kvo:infEvento/kvo:tpEvento"), "110110");

  tarn.SignerSettings().ElementToSign = "infInut";
  const std::string inut = tarn.SignXmlById(
      "<inutNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><infInut Id=\"ID43240692938300016355001000000001000000001\">"
      "<tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>43</cUF><ano>24</ano><CNPJ>06929383000163</CNPJ><mod>55</mod>"
      "<serie>1</serie><nNFIni>1</nNFIni><nNFFin>1</nNFFin><xJust>Numeração pulada por falha do sistema</xJust>"
      "</infInut></inutNFe>",
      "ID43240692938300016355001000000001000000001");
  const std::string retInut = Call("NFeInutilizacao4", inut);
  EXPECT_EQ(Value(retInut, "//kvo:retInutNFe/kvo:infInut/kvo:cStat"), "102") << retInut;
  EXPECT_EQ(Value(retInut, "//kvo:retInutNFe/kvo:infInut/kvo:nNFFin"), "1");

  // The same event with its justification changed after signing.
  std::string bad = event;
  bad.replace(bad.find("Apenas um teste"), 15, "Apenas outro te");
  EXPECT_EQ(Value(Call("NFeRecepcaoEvento4", bad), "//kvo:retEvento/kvo:infEvento/kvo:cStat"), "297");
}

// Two copies of one event that arrive together are one event: one is registered, the other is its
// duplicate.
TEST_F(TarnXSefazSim, TwoCopiesOfAnEventAtOnceAreOneEventAndADuplicate) {
  AuthoriseSampleNFe(*Sim);
  const std::string id = SampleNFeEventId("07");
  std::string pedido = SampleNFeEvent(id);
  pedido.replace(pedido.find("<nSeqEvento>1</nSeqEvento>"), 26, "<nSeqEvento>7</nSeqEvento>");
  tarn.SignerSettings().ElementToSign = "infEvento";
  const std::string event = tarn.SignXmlById(pedido, id);
  std::string respostas[2];
  std::vector<std::thread> envios;
  for (std::string& resposta : respostas)
    envios.emplace_back([&] {
      TkrvTarnX outro;
      UseClientCertificate(outro, SampleIssuerP12());
      resposta = outro.PostSOAP(Sim->Url("NFeRecepcaoEvento4"), SoapEnvelope("NFeRecepcaoEvento4", event),
                                SoapAction("NFeRecepcaoEvento4"));
    });
  for (std::thread& t : envios) t.join();
  std::string cStats[2];
  for (int i = 0; i < 2; ++i) cStats[i] = Value(respostas[i], "//kvo:retEvento/kvo:infEvento/kvo:cStat");
  std::sort(std::begin(cStats), std::end(cStats));
  EXPECT_EQ(cStats[0], "135");
  EXPECT_EQ(cStats[1], "573");
}

}  // namespace
}  // namespace krv::test
