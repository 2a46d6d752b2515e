// Web-service class of the manual versions 2.0.2a and 3.0: envelopes from the state's template files
// (the same files as the messages), replies returned as they came.
#pragma once

#include "engine/krvNFEInterface.h"

namespace krv {

class TkrvNFE30Intf : public TkrvNFEInterface {
 public:
  using TkrvNFEInterface::TkrvNFEInterface;

  std::string CalculaChaveNFe(const std::string& aDtEmissao, const std::string& aUF, const std::string& aCNPJCPF,
                              const std::string& aModelo, const std::string& aSerie, const std::string& aNRNota,
                              const std::string& aCodSistema, const std::string& aTpEmis) override;
  const TServicoWS* Servico(TServicoNFe aServico) const override;
};

}  // namespace krv
