// Web-service class of the manual version 5.0a (NF-e layout 3.10): built-in envelopes, the synchronous
// and compressed batch sends, replies reduced to their result element. Cancellation and the access key
// are those of version 4.0.
#pragma once

#include "engine/krvNFE50Intf.h"

namespace krv {

class TkrvNFE50aIntf : public TkrvNFE50Intf {
 public:
  using TkrvNFE50Intf::TkrvNFE50Intf;

  const TServicoWS* Servico(TServicoNFe aServico) const override;

 protected:
  std::span<const TRetornoWS> Retornos() const override;
  // gzip, then Base64.
  std::string CompactarLote(const std::string& aLoteEscapado) override;
};

}  // namespace krv
