// TX2 batches of realistic sales through the engine, from the batch text to the authority: converted
// for each layout to NF-e its package's schema accepts, signed by the engine, and (layout 4.00)
// authorised by the simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/krvNFeUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/SimuladorEnv.h"
#include "rules/LoteTX2.h"

namespace krv::test {
namespace {

struct TLeiaute {
  TVersaoManual Manual;
  TVersaoEsquema Pacote;
  const char* Versao;
  const char* Esquema;  // the NFe element's schema, below the shared schema folder
};

constexpr TLeiaute kLeiautes[] = {
    {vm50, pl_006u, "2.00", "PL_006u/nfe_v2.00.xsd"},
    {vm50a, pl_008i2, "3.10", "PL_008i2/nfe_v3.10.xsd"},
    {vm60, pl_009, "4.00", "PL_009_V4/nfe_v4.00.xsd"},
};

class LotesLeiautesTest : public SimuladorTest {
protected:
  // An engine of the manual with the converter's dictionary where a host installs it: below the
  // template folder of the manual version.
  void Preparar(TkrvNFe& aNFe, TVersaoManual aManual) {
    Configurar(aNFe);
    aNFe.SetVersaoManual(aManual);
    const std::string dicionario = "Conversor/NFeDataSets.xml";
    const std::string pasta = rtl::ResolvePath(aNFe.DiretorioTemplates());
    Escrever(pasta + dicionario, rtl::ReadBinaryFile(SourceDir() + "resources/Templates/" + dicionario));
    // The engine builds in the templates from manual 5.0a on; a host of the older manual installs its own.
    if (aManual < vm50a) {
      Escrever(pasta + "SP/pedido_enviarnota.xml",
               "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><idLote>%s</idLote>%s%s</enviNFe>");
      Escrever(pasta + "SP/assinar_nota.xml", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">%s%s</NFe>");
    }
  }
  // Sales of the normal regime (ICMS by CST) and of the simplified one (by CSOSN), of several items.
  static std::string Lote(const std::string& aVersao) {
    return NFeTX2(NovoNumero(), 5, false, aVersao) + NFeTX2(NovoNumero(), 4, true, aVersao) +
           NFeTX2(NovoNumero(), 10, false, aVersao);
  }
  // The elements aTag of the text, each from its start tag to its end tag.
  static std::vector<std::string> Elementos(const std::string& aTag, const std::string& aXml) {
    std::vector<std::string> partes;
    const std::string inicio = "<" + aTag, fim = "</" + aTag + ">";
    for (std::size_t at = aXml.find(inicio); at != std::string::npos; at = aXml.find(inicio, at + 1)) {
      const char depois = at + inicio.size() < aXml.size() ? aXml[at + inicio.size()] : '\0';
      if (depois != ' ' && depois != '>') continue;
      const std::size_t ate = aXml.find(fim, at);
      if (ate == std::string::npos) break;
      partes.push_back(aXml.substr(at, ate + fim.size() - at));
    }
    return partes;
  }
};

TEST_F(LotesLeiautesTest, ABatchOfEachLayoutBecomesSignedNFeItsSchemaAccepts) {
  for (const TLeiaute& l : kLeiautes) {
    SCOPED_TRACE(l.Versao);
    TkrvNFe nfe;
    Preparar(nfe, l.Manual);
    const std::string xml = nfe.ConverterLoteParaXml(Lote(l.Versao), lkTXTDataSet, l.Pacote, false);
    const std::vector<std::string> notas = Elementos("infNFe", xml);
    ASSERT_EQ(notas.size(), 3u) << xml;
    for (const std::string& nota : notas) {
      EXPECT_NE(nota.find("versao=\"" + std::string(l.Versao) + "\""), std::string::npos) << nota;
      const std::string assinada = nfe.AssinarNota(nota);
      std::string saida;
      EXPECT_TRUE(XmllintValidates(assinada, SchemasDir() + l.Esquema, &saida)) << saida << "\n" << assinada;
      EXPECT_TRUE(XmlsecVerifies(assinada, "infNFe", TestPki().CaCert, &saida)) << saida;
    }
    // Every ICMS variant of the batch is there.
    for (const char* grupo : {"<ICMS00>", "<ICMS10>", "<ICMS20>", "<ICMS40>", "<ICMS60>", "<ICMSSN101>",
                              "<ICMSSN102>", "<ICMSSN500>", "<ICMSSN900>"})
      EXPECT_NE(xml.find(grupo), std::string::npos) << grupo;
  }
}

TEST_F(LotesLeiautesTest, ABatchOfLayout400IsAuthorisedByTheAuthority) {
  TkrvNFe nfe;
  Preparar(nfe, vm60);
  const std::string assinadas = nfe.AssinarNota(nfe.ConverterLoteParaXml(Lote("4.00"), lkTXTDataSet, pl_009, false));
  ASSERT_EQ(Elementos("NFe", assinadas).size(), 3u) << assinadas;

  const std::string resposta = nfe.EnviarNF("31", assinadas, false);
  ASSERT_EQ(ObterValorTag("cStat", resposta), "103") << resposta;
  const std::string processado = nfe.ConsultarRecibo(ObterNumeroRecibo(resposta));
  EXPECT_EQ(ObterValorTag("cStat", processado), "104") << processado;
  const std::vector<std::string> protocolos = Elementos("infProt", processado);
  ASSERT_EQ(protocolos.size(), 3u) << processado;
  for (const std::string& p : protocolos) {
    EXPECT_EQ(ObterValorTag("cStat", p), "100") << p;
    EXPECT_TRUE(rtl::FileExists(Destinatario(ObterValorTag("chNFe", p) + "-nfe.xml"))) << p;
  }
}

// The README's example of a TX2 batch, as a reader copies it, is an NF-e the official schema accepts.
TEST_F(LotesLeiautesTest, TheReadmesExampleIsAnNFeItsSchemaAccepts) {
  const std::string leiame = rtl::ReadTextFile(SourceDir() + "README.md");
  const std::string abre = "```tx2\n";
  const std::size_t inicio = leiame.find(abre);
  ASSERT_NE(inicio, std::string::npos);
  const std::size_t fim = leiame.find("\n```", inicio + abre.size());
  ASSERT_NE(fim, std::string::npos);
  const std::string lote =
      rtl::StringReplace(leiame.substr(inicio + abre.size(), fim + 1 - inicio - abre.size()), "\n", "\r\n");
  TkrvNFe nfe;
  Preparar(nfe, vm60);
  const std::string assinada = nfe.AssinarNota(nfe.ConverterLoteParaXml(lote, lkTXTDataSet, pl_009, false));
  ASSERT_EQ(Elementos("infNFe", assinada).size(), 1u) << assinada;
  std::string saida;
  EXPECT_TRUE(XmllintValidates(assinada, SchemasDir() + "PL_009_V4/nfe_v4.00.xsd", &saida)) << saida << "\n" << assinada;
}

}  // namespace
}  // namespace krv::test
