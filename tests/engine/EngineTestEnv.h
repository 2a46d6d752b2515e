// What the engine tests share: a private program folder, a key file of their own for the protected
// settings, small readers of the files the engine writes, the message of an expected failure and the
// settings of an engine that talks to the local authority simulator.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace krv::test {

// The message of the failure of class E that f raises; a test failure when f raises nothing or another.
template <class E, class F>
std::string MensagemDe(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another failure was raised: " << e.what();
    return {};
  }
  ADD_FAILURE() << "nothing was raised";
  return {};
}

// An engine whose library object is a TTarn, a test's subclass that records or redirects what it does.
template <class TTarn>
class TNFeComTarn : public TkrvNFe {
 public:
  TTarn& Tarn() { return static_cast<TTarn&>(ObterTarn()); }

 protected:
  std::unique_ptr<TkrvTarnX> CriarTarn() override { return std::make_unique<TTarn>(); }
};

// Homologation in SP on the servers file aServidoresHom with the test company's certificate; no usage
// telemetry, no servers-file refresh.
inline void ConfigurarNoSimulador(TkrvNFe& aNFe, const std::string& aServidoresHom) {
  const TTestPki& pki = TestPki();
  aNFe.SetDiagnosticMode(false);
  aNFe.SetAtualizarArquivoServidores(false);
  aNFe.SetUF("SP");
  aNFe.SetArquivoServidoresHom(aServidoresHom);
  aNFe.SetCaminhoCertificado(pki.ClientP12);
  aNFe.SetSenhaCertificado(pki.Password);
  aNFe.SetArquivoCadeiaCertificados(pki.CaCert);
}

class EngineTest : public ::testing::Test {
protected:
  EngineTest() {
    const char* atual = std::getenv("QUELBIX_KEY_FILE");
    if (atual) FChaveAnterior = atual, FTinhaChave = true;
    setenv("QUELBIX_KEY_FILE", (FChaves.Path() + "settings.key").c_str(), 1);
  }
  ~EngineTest() override {
    if (FTinhaChave) setenv("QUELBIX_KEY_FILE", FChaveAnterior.c_str(), 1);
    else unsetenv("QUELBIX_KEY_FILE");
  }

  // The program folder of the test, ending in "/".
  const std::string& Modulo() const { return FModulo.Path(); }
  std::string Arquivo(const std::string& aNome) const { return FModulo.Path() + aNome; }
  static std::string Texto(const std::string& aArquivo) { return rtl::ReadTextFile(aArquivo); }
  // The DANFE templates the print settings fall back on, in the template folder of the manual version.
  void EscreverModelosDanfe() {
    for (const char* nome : {"Retrato.rtm", "Paisagem.rtm", "RetratoCanc.rtm", "resumo.rtm"})
      Escrever(Arquivo(std::string("Templates/vm60/Danfe/") + nome), "modelo");
  }
  static void Escrever(const std::string& aArquivo, const std::string& aTexto) {
    rtl::ForceDirectories(rtl::ExtractFilePath(aArquivo));
    rtl::WriteBinaryFile(aArquivo, aTexto);
  }

private:
  TempDir FChaves;  // made first: the program folder below is the last one set
  TempDir FModulo;
  std::string FChaveAnterior;
  bool FTinhaChave = false;
};

}  // namespace krv::test
