// An engine on the local authority simulator: SP in homologation, the test PKI's client certificate, a
// servers file in which every service name of every manual version reaches the simulator (the name
// rides along in the query, "?chave=<name>"), and a service object that keeps what each post was given
// before posting it for real.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtl/Paths.h"
#include "engine/EngineTestEnv.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "support/SefazSim.h"

namespace krv::test {

class TTarnGravador : public TkrvTarnX {
 public:
  struct TPost {
    std::string Url, Envelope, Acao;
  };
  std::vector<TPost> Posts;

  std::string PostSOAP(const std::string& aURL, const std::string& aContent, const std::string& aSoapAction) override {
    Posts.push_back({aURL, aContent, aSoapAction});
    return TkrvTarnX::PostSOAP(aURL, aContent, aSoapAction);
  }
};

using TNFeGravador = TNFeComTarn<TTarnGravador>;

class ServicosWebTest : public EngineTest {
 protected:
  static void SetUpTestSuite() { FSim = new TSefazSim(); }
  static void TearDownTestSuite() {
    delete FSim;
    FSim = nullptr;
  }
  static TSefazSim& Sim() { return *FSim; }

  // The simulator's service of each name the web-service classes read.
  static std::string Servidores() {
    struct TLinha {
      const char* Servico;
      std::vector<const char*> Chaves;
    };
    const TLinha linhas[] = {
        {"NFeStatusServico4", {"NfeStatusServico", "NfeStatusServico2", "NfeStatusServico3", "NfeStatusServico4"}},
        {"NFeConsultaProtocolo4", {"NfeConsulta", "NfeConsulta2", "NfeConsulta3", "NfeConsulta4"}},
        {"NFeInutilizacao4", {"NfeInutilizacao", "NfeInutilizacao2", "NfeInutilizacao3", "NfeInutilizacao4"}},
        {"NFeAutorizacao4", {"NfeRecepcao", "NfeRecepcao2", "NfeRecepcao3", "NfeRecepcao4"}},
        {"NFeRetAutorizacao4", {"NfeRetRecepcao", "NfeRetRecepcao2", "NfeRetRecepcao3", "NfeRetRecepcao4"}},
        {"CadConsultaCadastro4", {"CadConsulta", "CadConsulta2", "CadConsulta3", "CadConsulta4"}},
        {"ccgConsGTIN", {"GTINConsulta1"}},
    };
    std::string sp = "[SP]\r\n";
    for (const TLinha& l : linhas)
      for (const char* chave : l.Chaves)
        sp += std::string(chave) + "=" + Sim().Url(l.Servico, std::string("chave=") + chave) + "\r\n";
    return sp + "[SVCAN]\r\nNfeStatusServico4=" + Sim().Url("NFeStatusServico4", "chave=SVCAN") +
           "\r\n[RJ]\r\nNfeStatusServico4=" + Sim().Url("NFeStatusServico4", "fault=malformed") + "\r\n";
  }

  // The engine on the simulator with the web-service object of aVersao.
  void Configurar(TVersaoManual aVersao) {
    Escrever(Arquivo("servidores.ini"), Servidores());
    ConfigurarNoSimulador(Nfe, Arquivo("servidores.ini"));
    Nfe.SetDiretorioTemplates(Modulo() + "Templates/");
    Nfe.ObterTarn();
    Nfe.SetVersaoManual(aVersao);
    Nfe.AtualizarNFeData();
  }
  TkrvNFEInterface& WS() { return Nfe.ObterNFeInterface(); }
  const TTarnGravador::TPost& UltimoPost() { return Nfe.Tarn().Posts.back(); }

  // The NF-e of the real sample, and a batch of it.
  static std::string NFeAmostra() {
    TkrvTarnUtils utils;
    std::string nfe;
    utils.XPathSelectSingleNode(utils.LoadFromFile(SamplesDir() + "nfe_layout4_com_prot.xml"), "//kvo:NFe", nfe);
    return nfe;
  }
  static std::string Lote(const std::string& aIdLote, const std::string& aIndSinc = "0") {
    return "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>" + aIdLote +
           "</idLote><indSinc>" + aIndSinc + "</indSinc>" + NFeAmostra() + "</enviNFe>";
  }

  TNFeGravador Nfe;

 private:
  static inline TSefazSim* FSim = nullptr;
};

}  // namespace krv::test
