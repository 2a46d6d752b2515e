// Web-service class of the manual version 6.0 (NF-e layout 4.00): envelopes that take the content
// alone, the GTIN query, replies reduced to their result element. Cancellation and the access key are
// those of version 4.0.
#pragma once

#include "engine/krvNFE50aIntf.h"

namespace krv {

class TkrvNFE60Intf : public TkrvNFE50aIntf {
 public:
  using TkrvNFE50aIntf::TkrvNFE50aIntf;

  const TServicoWS* Servico(TServicoNFe aServico) const override;

 protected:
  std::span<const TRetornoWS> Retornos() const override;
};

}  // namespace krv
