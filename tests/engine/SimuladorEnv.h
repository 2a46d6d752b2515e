// The engine tests that talk to the authority: a simulator on loopback, a servers file and a schema
// folder for it in the test's program folder, and an engine set up as a host sets it up.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "common/krvNFeUtils.h"
#include "common/rtl/TextFile.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFe.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"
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

class SimuladorTest : public EngineTest {
protected:
  SimuladorTest() {
    Escrever(Arquivo("nfeServidoresHom.ini"), FSim.ServersIni("SP"));
    LinkSchemaFolder(Modulo() + "Esquemas/vm60");
  }

  // Homologation in SP with the test company's certificate; no usage telemetry, no servers-file refresh.
  void Configurar(TkrvNFe& aNFe) {
    const TTestPki& pki = TestPki();
    aNFe.SetDiagnosticMode(false);
    aNFe.SetAtualizarArquivoServidores(false);
    aNFe.SetUF("SP");
    aNFe.SetCNPJ("12345678000195");
    aNFe.SetArquivoServidoresHom("nfeServidoresHom.ini");
    aNFe.SetCaminhoCertificado(pki.ClientP12);
    aNFe.SetSenhaCertificado(pki.Password);
    aNFe.SetArquivoCadeiaCertificados(pki.CaCert);
  }

  // An NF-e number no other call of the test program has used (the simulator remembers every key).
  static int NovoNumero() {
    static std::atomic<int> numero{1000};
    return ++numero;
  }
  static std::string NovaNFe(TNFeExemploOpcoes aOpcoes = {}) {
    aOpcoes.Numero = NovoNumero();
    return NFeExemplo(aOpcoes);
  }

  std::string Log(const std::string& aNome) const { return Modulo() + "Log/" + aNome; }
  std::string Destinatario(const std::string& aNome) const { return Modulo() + "XmlDestinatario/" + aNome; }
  static std::string Chave(const std::string& aNFe) { return ExtrairChaveNFe(aNFe); }
  // The requests the simulator received for one of its services.
  std::vector<std::string> Pedidos(const std::string& aServico) const {
    std::vector<std::string> pedidos;
    for (const std::string& r : FSim.Requests())
      if (r.find("\"service\": \"" + aServico + "\"") != std::string::npos) pedidos.push_back(r);
    return pedidos;
  }

  TSefazSim FSim;
};

}  // namespace krv::test
