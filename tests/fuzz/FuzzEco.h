// An engine whose transport answers every request with one given text, for the targets that feed the
// authority's replies to the engine: a private folder as the program folder, the servers file given, the
// official layout 4.00 schemas linked in place.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "support/SchemaFolder.h"

namespace krv {

class TTarnEco : public TkrvTarnX {
public:
  std::string Resposta;
  std::string PostSOAP(const std::string&, const std::string&, const std::string&) override { return Resposta; }
  void CheckCertificate() override {}
};

class TNFeEco : public TkrvNFe {
public:
  TTarnEco& Tarn() { return static_cast<TTarnEco&>(ObterTarn()); }

protected:
  std::unique_ptr<TkrvTarnX> CriarTarn() override { return std::make_unique<TTarnEco>(); }
};

// A private folder, made the program folder.
inline std::string PastaDoEco() {
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(rtl::MakePrivateTempDir("quelbix-fuzz"));
  rtl::SetModuleDir(pasta);
  setenv("QUELBIX_KEY_FILE", (pasta + "settings.key").c_str(), 1);
  return pasta;
}

// The engine of the company 12345678000195 of São Paulo, on the servers file aServidores, in aPasta.
inline std::unique_ptr<TNFeEco> NFeEco(const std::string& aPasta, const std::string& aServidores) {
  rtl::WriteBinaryFile(aPasta + "servidores.ini", aServidores);
  // The schema folder the engine checks its requests against, as installed.
  test::LaySchemaFolder(aPasta + "Esquemas/vm60/", "PL_009_V4", "", KRV_SOURCE_DIR, KRV_SHARED_DIR "/schemas");
  auto nfe = std::make_unique<TNFeEco>();
  nfe->SetDiagnosticMode(false);
  nfe->SetAtualizarArquivoServidores(false);
  nfe->SetSalvarLogsEmDisco(false);
  nfe->SetUF("SP");
  nfe->SetCNPJ("12345678000195");
  nfe->SetArquivoServidoresHom(aPasta + "servidores.ini");
  return nfe;
}

// An engine of NFeEco in a private folder of its own, removed with it.
struct TAmbienteEco {
  explicit TAmbienteEco(const std::string& aServidores) : Pasta(PastaDoEco()), NFe(NFeEco(Pasta, aServidores)) {}
  ~TAmbienteEco() { rtl::RemoveTree(Pasta); }
  std::string Pasta;
  std::unique_ptr<TNFeEco> NFe;
};

// Runs a call whose failures, the engine's exceptions, are expected (printed with KRV_FUZZ_DEBUG set).
template <class F>
void Tentar(F&& aChamada) {
  try {
    aChamada();
  } catch (const std::exception& e) {
    if (std::getenv("KRV_FUZZ_DEBUG")) std::fprintf(stderr, "%s\n", e.what());
  }
}

}  // namespace krv
