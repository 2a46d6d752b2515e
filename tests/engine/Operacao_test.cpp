// What every operation on the authority's services shares, against the simulator: each request it
// posts passes the official schema of its message, a real NF-e is followed by its key wherever its
// attributes stand, and a batch's key links come from the batch that was sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/SimuladorEnv.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class OperacaoTest : public SimuladorTest {
protected:
  // The engine in aUF, on the simulator.
  void ConfigurarEm(TkrvNFe& aNFe, const std::string& aUF) {
    const std::string servidores = "servidores-" + aUF + ".ini";
    Escrever(Arquivo(servidores), FSim.ServersIni(aUF));
    ConfigurarNoSimulador(aNFe, servidores);
    aNFe.SetCNPJ("12345678000195");
    aNFe.SetUF(aUF);
  }
  static std::string ProcNFeXsd() { return SchemasDir() + "PL_009_V4/procNFe_v4.00.xsd"; }
};

// The simulator validates each message against the official layout 4.00 schemas as the authority does,
// and answers 215 to one outside them.
TEST_F(OperacaoTest, EveryRequestTheEnginePostsPassesTheOfficialSchema) {
  struct TCaso {
    const char* UF;
    const char* Nome;
    std::function<void(TkrvNFe&, const std::string& aAssinada)> Operacao;
  };
  std::string recibo;
  const TCaso casos[] = {
      {"SP", "status", [](TkrvNFe& n, const std::string&) { n.StatusDoServico(); }},
      {"SP", "envio", [&](TkrvNFe& n, const std::string& a) { recibo = ObterNumeroRecibo(n.EnviarNF("1", a, false)); }},
      {"SP", "recibo", [&](TkrvNFe& n, const std::string&) { n.ConsultarRecibo(recibo); }},
      {"SP", "consulta", [](TkrvNFe& n, const std::string& a) { n.ConsultarNF(ExtrairChaveNFe(a)); }},
      {"SP", "envio compactado", [](TkrvNFe& n, const std::string& a) { n.EnviarNF("2", a, true); }},
      {"SP", "envio síncrono", [](TkrvNFe& n, const std::string& a) { n.EnviarNFSincrono("3", a, false); }},
      {"SP", "envio síncrono compactado", [](TkrvNFe& n, const std::string& a) { n.EnviarNFSincrono("4", a, true); }},
      {"SP", "cadastro", [](TkrvNFe& n, const std::string&) { n.ConsultarCadastro("12345678000195", "CNPJ", ""); }},
      {"SP", "gtin", [](TkrvNFe& n, const std::string&) { n.ConsultarGTIN("7891000100103"); }},
      // The national environment sends the same batch message.
      {"AN", "envio", [](TkrvNFe& n, const std::string& a) { n.EnviarNF("5", a, false); }},
      {"AN", "envio síncrono", [](TkrvNFe& n, const std::string& a) { n.EnviarNFSincrono("6", a, false); }},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::string(c.UF) + " " + c.Nome);
    TkrvNFe nfe;
    ConfigurarEm(nfe, c.UF);
    const std::string assinada = nfe.AssinarNota(NovaNFe());
    const std::size_t antes = FSim.Requests().size();
    c.Operacao(nfe, assinada);
    const std::vector<std::string> pedidos = FSim.Requests();
    ASSERT_EQ(pedidos.size(), antes + 1);
    EXPECT_THAT(pedidos.back(), HasSubstr("\"cStat\": \""));
    EXPECT_THAT(pedidos.back(), Not(HasSubstr("\"cStat\": \"215\""))) << pedidos.back();
  }
}

// A host's log hook may move each log away as it is written: the key links of a batch are made from
// the batch that was sent, not read back from its log.
TEST_F(OperacaoTest, BatchLinksTheKeysItSentWhateverBecomesOfItsLog) {
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetOnLog([](const std::string& aTipo, const std::string&, const std::string& aArquivo) {
    if (aTipo == "env-lot") rtl::DeleteFile(aArquivo);
  });
  const std::string primeira = NovaNFe(), segunda = NovaNFe();
  const std::string resposta = nfe.EnviarNF("30", nfe.AssinarNota(primeira + segunda), false);
  EXPECT_EQ(ObterValorTag("cStat", resposta), "103") << resposta;
  EXPECT_FALSE(rtl::FileExists(Log("30-env-lot.xml")));
  for (const std::string& vinculo : {Chave(primeira), Chave(segunda), ObterNumeroRecibo(resposta)})
    EXPECT_EQ(Texto(Destinatario(vinculo)), "env-lot=30-env-lot.xml\r\n") << vinculo;
}

// A real NF-e as real senders write it, versao before Id, sent synchronously and in a batch.
class NFeRealTest : public OperacaoTest, public ::testing::WithParamInterface<bool> {
protected:
  // The sample NF-e to be signed, without the indentation it was stored with and with its infNFe
  // attributes in the other order.
  static std::string NFeReal() {
    const std::string amostra = SampleText("signNFe_modelo_55.xml");
    std::string nfe;
    for (std::size_t i = 0; i < amostra.size(); ++i) {
      if (amostra[i] == '>') {
        std::size_t j = i + 1;
        while (j < amostra.size() && std::string_view(" \t\r\n").find(amostra[j]) != std::string_view::npos) ++j;
        if (j < amostra.size() && amostra[j] == '<') {
          nfe += '>';
          i = j - 1;
          continue;
        }
      }
      nfe += amostra[i];
    }
    const std::string chave = ExtrairChaveNFe(nfe);
    const std::string comIdPrimeiro = "<infNFe Id=\"NFe" + chave + "\" versao=\"4.00\">";
    EXPECT_THAT(nfe, HasSubstr(comIdPrimeiro));
    return rtl::StringReplace(nfe, comIdPrimeiro, "<infNFe versao=\"4.00\" Id=\"NFe" + chave + "\">");
  }
};

TEST_P(NFeRealTest, IsFollowedByItsKeyToItsDistributionFile) {
  const bool sincrono = GetParam();
  TkrvNFe nfe;
  // Sent to its own state's authority, signed by its issuer; it was issued in 2018, so the simulator's
  // emission-date rules (228, 703) are off for it, and nothing else.
  ConfigurarEm(nfe, "RS");
  nfe.SetCNPJ("06929383000163");
  nfe.SetCaminhoCertificado(SampleIssuerP12());
  FSim.SetFaults(R"({"*": {"off": "228,703"}})");
  std::vector<std::string> avisos;
  nfe.SetOnXmlDestinatario([&](const std::string& aArquivo) { avisos.push_back(aArquivo); });
  const std::string nota = NFeReal();
  const std::string chave = "43180906929383000163550010000000261000010301";
  ASSERT_EQ(Chave(nota), chave);
  const std::string assinada = nfe.AssinarNota(nota);
  ASSERT_THAT(assinada, HasSubstr("<infNFe versao=\"4.00\" Id=\"NFe" + chave + "\">"));

  std::string resposta;
  if (sincrono) {
    resposta = nfe.EnviarNFSincrono("40", assinada, false);
    EXPECT_TRUE(rtl::FileExists(Log(chave + "-env-sinc-lot.xml")));
    EXPECT_TRUE(rtl::FileExists(Log(chave + "-env-sinc-ret.xml")));
  } else {
    const std::string recebido = nfe.EnviarNF("40", assinada, false);
    EXPECT_EQ(Texto(Destinatario(chave)), "env-lot=40-env-lot.xml\r\n");
    resposta = nfe.ConsultarRecibo(ObterNumeroRecibo(recebido));
  }
  EXPECT_EQ(ObterValorTagFilho("infProt", "cStat", resposta), "100") << resposta;
  EXPECT_EQ(avisos, std::vector<std::string>{Destinatario(chave + "-nfe.xml")});
  const std::string proc = Texto(Destinatario(chave + "-nfe.xml"));
  EXPECT_THAT(proc, HasSubstr("<nfeProc"));
  std::string saida;
  EXPECT_TRUE(XmllintValidates(proc, ProcNFeXsd(), &saida)) << saida;
  EXPECT_TRUE(XmlsecVerifies(proc, "infNFe", TestPki().CaCert, &saida)) << saida;
  // The key's link has served.
  EXPECT_FALSE(rtl::FileExists(Destinatario(chave)));
}

INSTANTIATE_TEST_SUITE_P(Envio, NFeRealTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& aInfo) {
                           return aInfo.param ? "Sincrono" : "Assincrono";
                         });

}  // namespace
}  // namespace krv::test
