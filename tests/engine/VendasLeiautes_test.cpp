// A realistic sale of each later package of layout 4.00, filled into the datasets and written by the
// package's writer, goes the host's whole road: signed by the engine, sent to the authority that runs the
// package's schemas, authorised, and its distribution file is one that the package's procNFe accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "common/krvNFeUtils.h"
#include "datasets/VendaDataSets.h"
#include "datasets/krvLayoutWriters.h"
#include "datasets/krvNFeDataSets.h"
#include "engine/SimuladorEnv.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"

namespace krv::test {
namespace {

// Now, in Brasília's time.
std::string AgoraEmBrasilia() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(3));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char texto[32];
  std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
  return texto;
}

class VendasLeiautesTest : public SimuladorTest {};

TEST_F(VendasLeiautesTest, ASaleOfEachLaterPackageIsAuthorisedWithADistributionFileOfItsPackage) {
  struct TPacote {
    TVersaoEsquema Versao;
    const char* Esquemas;  // the package of the shared schemas
  };
  const TPacote pacotes[] = {{pl_009p, "PL_009_V4"}, {pl_010a, "PL_010_V1"}, {pl_010b, "PL_010_V1.30"}};
  for (const TPacote& p : pacotes) {
    SCOPED_TRACE(NomeClasseEscritorNFe(p.Versao));
    const std::string esquemas = SchemasDir() + p.Esquemas + "/";
    // The authority of the package's time, and an engine with that package in its schema folder.
    TSefazSimOptions opcoes;
    opcoes.ReformSchemasDir = esquemas;
    TSefazSim sim(opcoes);
    const std::string servidores = Arquivo(std::string("servidores-") + p.Esquemas + ".ini");
    Escrever(servidores, sim.ServersIni("SP"));
    const std::string pasta = Modulo() + "Esquemas-" + p.Esquemas + "/";
    LinkSchemaFolder(pasta + "vm60", p.Esquemas, "vm60");
    TkrvNFe nfe;
    ConfigurarNoSimulador(nfe, servidores);
    nfe.SetCNPJ("12345678000195");
    nfe.SetDiretorioEsquemas(pasta);

    TkrvNFeDataSets dados;
    dados.SetVersaoEsquema(p.Versao);
    dados.SetXMLDicionario(SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml");
    PreencherVenda(dados, p.Versao, "4.00", {.Numero = NovoNumero(), .Emissao = AgoraEmBrasilia()});
    dados.Salvar();
    const std::string assinada = nfe.AssinarNota(dados.LoteNFe()[0]);
    std::string saida;
    EXPECT_TRUE(XmllintValidates(assinada, esquemas + "nfe_v4.00.xsd", &saida)) << saida << "\n" << assinada;
    EXPECT_TRUE(XmlsecVerifies(assinada, "infNFe", TestPki().CaCert, &saida)) << saida;
    EXPECT_EQ(assinada.find("<IBSCBS>") != std::string::npos, p.Versao >= pl_010a);

    const std::string resposta = nfe.EnviarNF("31", assinada, false);
    ASSERT_EQ(ObterValorTag("cStat", resposta), "103") << resposta;
    const std::string processado = nfe.ConsultarRecibo(ObterNumeroRecibo(resposta));
    const std::size_t protocolo = processado.find("<infProt");
    ASSERT_NE(protocolo, std::string::npos) << processado;
    ASSERT_EQ(ObterValorTag("cStat", processado.substr(protocolo)), "100") << processado;
    const std::string distribuicao = Destinatario(Chave(assinada) + "-nfe.xml");
    ASSERT_TRUE(rtl::FileExists(distribuicao)) << processado;
    EXPECT_TRUE(XmllintValidates(rtl::ReadBinaryFile(distribuicao), esquemas + "procNFe_v4.00.xsd", &saida)) << saida;

    // The authority of today checks an NF-e of the reform against the latest package, which wants the
    // IBS value that pl_010a does not write.
    if (p.Versao == pl_010a) {
      TkrvNFe atual;
      ConfigurarNoSimulador(atual, "nfeServidoresHom.ini");
      atual.SetCNPJ("12345678000195");
      atual.SetDiretorioEsquemas(pasta);
      const std::string recusa = atual.EnviarNF("32", assinada, false);
      EXPECT_EQ(ObterValorTag("cStat", recusa), "225") << recusa;
      std::string motivo;
      EXPECT_FALSE(XmllintValidates(assinada, SchemasDir() + "PL_010_V1.30/nfe_v4.00.xsd", &motivo));
      EXPECT_NE(motivo.find("vIBS"), std::string::npos) << motivo;
    }
  }
}

}  // namespace
}  // namespace krv::test
