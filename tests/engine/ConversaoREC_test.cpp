// A REC batch of the authority's TXT layout becomes, through the engine, NF-e that the authority
// simulator authorises once signed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SimuladorEnv.h"
#include "rules/LoteREC.h"
#include "rules/krvNFeConverterLotes.h"
#include "support/NFeExemplo.h"

namespace krv::test {
namespace {

class ConversaoRECTest : public SimuladorTest {
protected:
  // GoogleTest builds a new fixture object for each test, so the converter is in place before the
  // test body creates its engine.
  ConversaoRECTest() { InstalarConversorNFe(); }
};

TEST_F(ConversaoRECTest, TwoSalesOfARecBatchAreAuthorised) {
  TkrvNFe nfe;
  Configurar(nfe);
  // The dataset dictionary where the installed tree ships it.
  nfe.SetDiretorioTemplates(InstalledTree() + "Templates/");
  const std::string agora = AgoraEmBrasilia();
  const int numero = NovoNumero();
  // The batch starts at the number drawn above but carries two notes, so a second number is drawn
  // and dropped, keeping a later test from reusing it.
  NovoNumero();
  const std::string xml = nfe.ConverterLoteParaXml(LoteREC(numero, 2, 4, agora), lkTXTRec, pl_009, false);
  std::string lote;
  std::vector<std::string> chaves;
  // Each infNFe is cut out whole, the 9 being the length of its closing tag, and wrapped in a bare
  // NFe that declares the namespace, ready for signing.
  for (std::size_t at = xml.find("<infNFe "); at != std::string::npos; at = xml.find("<infNFe ", at + 1)) {
    const std::string inf = xml.substr(at, xml.find("</infNFe>", at) + 9 - at);
    chaves.push_back(ExtrairChaveNFe(inf));
    lote += "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + inf + "</NFe>";
  }
  ASSERT_EQ(chaves.size(), 2u) << xml;
  const std::string recebido = nfe.EnviarNF("31", nfe.AssinarNota(lote), false);
  ASSERT_EQ(ObterValorTag("cStat", recebido), "103") << recebido;
  const std::string processado = nfe.ConsultarRecibo(ObterNumeroRecibo(recebido));
  EXPECT_EQ(ObterValorTag("cStat", processado), "104") << processado;
  for (const std::string& chave : chaves) {
    // Reading from this key onwards yields the cStat of its own protocol, not the 104 of the whole
    // batch that stands earlier in the reply.
    const std::size_t prot = processado.find("<chNFe>" + chave + "</chNFe>");
    ASSERT_NE(prot, std::string::npos) << processado;
    EXPECT_EQ(ObterValorTag("cStat", processado.substr(prot)), "100") << processado;
  }
}

}  // namespace
}  // namespace krv::test
