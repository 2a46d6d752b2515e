// The engine tests that talk to the authority: a simulator on loopback, a servers file and a schema
// folder for it in the test's program folder, and an engine set up as a host sets it up.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "common/krvNFeUtils.h"
#include "rtl/TextFile.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFe.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"

namespace krv::test {

class SimuladorTest : public EngineTest {
protected:
  SimuladorTest() {
    Escrever(Arquivo("nfeServidoresHom.ini"), FSim.ServersIni("SP"));
    LinkSchemaFolder(Modulo() + "Esquemas/vm60");
  }

  // The simulator's servers file, for the test company.
  void Configurar(TkrvNFe& aNFe) {
    ConfigurarNoSimulador(aNFe, "nfeServidoresHom.ini");
    aNFe.SetCNPJ("12345678000195");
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
