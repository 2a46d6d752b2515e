// The one signing routine: the element to sign is the call's own, whatever the settings hold, and a
// failure is the signing's error with the caller's error-log folder.
#include <gtest/gtest.h>

#include <functional>

#include "common/krvNFeAssinatura.h"
#include "common/krvNFeException.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "rtl/Paths.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

const std::string kId = "ID110110" + std::string(test::kSampleChave) + "01";
const std::string kEvento = std::string("<evento xmlns=\"") + test::kNFeNs + "\" versao=\"1.00\"><infEvento Id=\"" +
                            kId + "\"><cOrgao>43</cOrgao></infEvento></evento>";

TEST(AssinarElemento, SignsTheElementItIsGivenAndLeavesTheSettingsAsTheyWere) {
  test::TempDir dir;
  const std::string erros = dir / erros;
  rtl::ForceDirectories(erros);
  TkrvTarnX tarn;
  test::UseClientCertificate(tarn);
  tarn.SignerSettings().ElementToSign = "infNFe";
  const std::string porId = AssinarElemento(tarn, kEvento, "infEvento", kId, erros);
  const std::string achado = AssinarElemento(tarn, kEvento, "infEvento", erros);
  EXPECT_EQ(porId, achado);
  std::string saida;
  EXPECT_TRUE(test::XmlsecVerifies(porId, "infEvento", test::TestPki().CaCert, &saida)) << saida;
  EXPECT_EQ(tarn.SignerSettings().ElementToSign, "infNFe");

  // Another element of that Id, an Id that is not there and a text without one: the signing's error.
  struct TCaso {
    std::function<void()> Chamada;
    std::string Mensagem;
  };
  const TCaso casos[] = {
      {[&] { AssinarElemento(tarn, kEvento, "infNFe", kId, erros); },
       "O elemento com Id \"" + kId + "\" é infEvento, não infNFe"},
      {[&] { AssinarElemento(tarn, kEvento, "infEvento", "ID1", erros); },
       "Elemento com Id \"ID1\" não encontrado no XML"},
  };
  for (const TCaso& c : casos) {
    try {
      c.Chamada();
      ADD_FAILURE() << c.Mensagem;
    } catch (const EkrvSignatureException& e) {
      EXPECT_EQ(std::string(e.what()), c.Mensagem);
    }
  }
  EXPECT_THROW(AssinarElemento(tarn, "<evento><infEvento/></evento>", "infEvento", erros), EkrvSignatureException);
  // Each failure went to the caller's error log.
  EXPECT_TRUE(rtl::FileExists(erros + "nfe_exception.log"));
}

}  // namespace
}  // namespace krv
