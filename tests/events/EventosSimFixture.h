// The events component configured as the engine leaves it, sending to the authority simulator over mutual
// TLS with the test client certificate, with its log, recipient and error-log folders in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/krvNFeUtils.h"
#include "events/EventosFixtures.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/DateTime.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"
#include "support/TestPki.h"
#include "support/TestEnv.h"

namespace krv::test {

class EventosSimTest : public ::testing::Test {
protected:
  // The sample NF-e's authority, which authorised it: the events of the company are of it or of NovaChave().
  static void SetUpTestSuite() {
    Sim = new TSefazSim(SampleAuthority());
    AuthoriseSampleNFe(*Sim);
  }
  static void TearDownTestSuite() {
    delete Sim;
    Sim = nullptr;
  }

  EventosSimTest() {
    UseClientCertificate(tarn, Empresa().P12);
    TkrvTarnUtils::SaveToFile(dir / "hom.ini", Sim->ServersIni("RS"));
    LinkSchemaFolder(dir / "esquemas");
    Configurar(eventos);
  }
  void Configurar(TkrvNFeEventos& aEventos) {
    aEventos.SetAmbiente(akHomologacao);
    aEventos.SetArquivoServidoresHom(dir / "hom.ini");
    aEventos.SetUF("RS");
    aEventos.SetUFWS("RS");
    aEventos.SetVersaoManual(vm60);
    aEventos.SetCNPJ("06929383000163");
    aEventos.SetDiretorioEsquemas(dir / "esquemas/");
    aEventos.SetDiretorioLog(dir / "log/");
    aEventos.SetDiretorioXmlDestinatario(dir / "dest/");
    aEventos.SetDiretorioLogErro(dir / "erros/");
  }
  ~EventosSimTest() override { Sim->SetFaults(""); }

  // The certificate of the company the events are of.
  static const TTestClient& Empresa() { return TestClient("06929383000163"); }  // the sample's issuer
  // The key of an NF-e of the company issued now and authorised by the simulator (an authority takes
  // events only on NF-e it authorised), unique to the run: the simulator remembers every event it registered.
  static std::string NovaChave() {
    static int numero = 100;  // above the sample's own number, which the authority already holds
    const std::string nfe = NFeExemplo(
        TNFeExemploOpcoes().ComNumero(++numero).ComItens(1).ComCUF("43").ComCNPJEmitente("06929383000163"));
    AuthoriseNFe(*Sim, "RS", Empresa().P12, nfe);
    return ExtrairChaveNFe(nfe);
  }

  // The company that sells to the company in the tests.
  static constexpr const char* kFornecedor = "12345678000195";
  // The key of an NF-e issued now by kFornecedor to aDestinatario (a CNPJ or a CPF) and authorised by the
  // simulator: an authority takes a recipient's manifestation only from the NF-e's recipient.
  static std::string ChaveRecebida(const std::string& aDestinatario) {
    static int numero = 0;
    const std::string nfe = NFeExemplo(TNFeExemploOpcoes().ComNumero(++numero).ComItens(1).ComCUF("43").ComCNPJEmitente(
        kFornecedor).ComDestinatario(aDestinatario));
    AuthoriseNFe(*Sim, "RS", TestClient(kFornecedor).P12, nfe);
    return ExtrairChaveNFe(nfe);
  }

  std::string Destinatario(const std::string& aNome) const { return dir / ("dest/" + aNome); }
  std::string LogErros() const {
    const std::string arquivo = dir / "erros/nfeeventos_exception.log";
    return rtl::FileExists(arquivo) ? rtl::ReadTextFile(arquivo) : std::string();
  }
  // The file's text validated against the official schema aXsd of the layout 4.00 package.
  void EsperarValido(const std::string& aArquivo, const std::string& aXsd) {
    ASSERT_TRUE(rtl::FileExists(aArquivo)) << aArquivo;
    EXPECT_NO_THROW(utils.ValidateSchema(rtl::ReadTextFile(aArquivo), kNFeNs, SchemasDir() + "PL_009_V4/" + aXsd))
        << rtl::ReadTextFile(aArquivo);
  }
  std::string Valor(const std::string& aTag, const std::string& aXml) { return utils.GetValueTag(aTag, aXml, "infEvento", 0); }

  static inline TSefazSim* Sim = nullptr;
  TempDir dir;
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TkrvNFeEventos eventos{&tarn, &utils, nullptr};
};

}  // namespace krv::test
