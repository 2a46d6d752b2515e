// The engine's small operations that post nothing: the access key of an NF-e and the contingency
// barcode data of its DANFE.
#include <string>

#include "common/krvNFeUtils.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "engine/krvNFe.h"

namespace krv {

std::string TkrvNFe::CalculaChaveNFe(const std::string& aDtEmissao, const std::string& aUF,
                                     const std::string& aCNPJCPF, const std::string& aModelo,
                                     const std::string& aSerie, const std::string& aNRNota,
                                     const std::string& aCodSistema, const std::string& aTpEmis) {
  return ExecutarOperacao("CalculaChaveNFe", "CalculaChaveNFE", [&] {
    AtualizarNFeData();
    return MontarChaveNFe(aDtEmissao, aUF, aCNPJCPF, aModelo, aSerie, aNRNota, aTpEmis, aCodSistema, "");
  });
}

std::string TkrvNFe::CalcularCodigoBarrasNFeOffline(const std::string& aXmlEnvio) {
  TkrvNFeDanfeDados30 dados;
  dados.SetXml(aXmlEnvio);
  return dados.ObterCodBarraDadosNFe();
}

}  // namespace krv
