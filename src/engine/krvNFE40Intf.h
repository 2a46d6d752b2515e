// Web-service class of the manual version 4.0: the actions of 3.0 with their own service keys and
// ".soap" envelope files; replies returned as they came.
#pragma once

#include "engine/krvNFEInterface.h"

namespace krv {

class TkrvNFE40Intf : public TkrvNFEInterface {
 public:
  using TkrvNFEInterface::TkrvNFEInterface;

  std::string CalculaChaveNFe(const std::string& aDtEmissao, const std::string& aUF, const std::string& aCNPJCPF,
                              const std::string& aModelo, const std::string& aSerie, const std::string& aNRNota,
                              const std::string& aCodSistema, const std::string& aTpEmis) override;
  const TServicoWS* Servico(TServicoNFe aServico) const override;
};

}  // namespace krv
