/*
 * Supplies the table of services and the access key for its manual version, while the base class
 * does the work. For an operation the base asks Servico for a row, finds the address under the
 * row's key, fills the row's envelope and posts it. No row covers the synchronous send or the GTIN
 * query, so those end in EAbstractError, and a compressed Envio falls back to the plain row.
 */
#include "engine/krvNFE30Intf.h"

namespace krv {

namespace {

using enum TServicoNFe;

// Key, envelope, SOAP action, result element, WSDL namespace; the envelope takes the state code first.
constexpr TServicoWS kServicos30[] = {
    {Status, "NfeStatusServico", "pedido_status.xml", "/wsdl/NfeStatusServico2/nfeStatusServicoNF2", true, false},
    {Cancelamento, "NfeCancelamento", "pedido_cancelarnf.xml", "/wsdl/NfeCancelamento2/nfeCancelamentoNF2", true, false},
    {Consulta, "NfeConsulta", "pedido_consultanf.xml", "/wsdl/NfeConsulta2/nfeConsultaNF2", true, false},
    {Inutilizacao, "NfeInutilizacao", "pedido_inutilizarnf.xml", "/wsdl/NfeInutilizacao2/nfeInutilizacaoNF2", true, false},
    {Envio, "NfeRecepcao", "pedido_enviarnfe.xml", "/wsdl/NfeRecepcao2/nfeRecepcaoLote2", true, false},
    {Recibo, "NfeRetRecepcao", "pedido_consultarecibo.xml", "/wsdl/NfeRetRecepcao2/nfeRetRecepcao2", true, false},
    {Cadastro, "CadConsulta", "pedido_consultacadastro.xml", "/wsdl/CadConsultaCadastro2", true, false},
};

}  // namespace

std::string TkrvNFE30Intf::CalculaChaveNFe(const std::string& aDtEmissao, const std::string& aUF,
                                           const std::string& aCNPJCPF, const std::string& aModelo,
                                           const std::string& aSerie, const std::string& aNRNota,
                                           const std::string& aCodSistema, const std::string& aTpEmis) {
  return MontarChave(aDtEmissao, aUF, aCNPJCPF, aModelo, aSerie, aNRNota, aCodSistema, aTpEmis);
}

// The pointer leads into a constexpr table and stays valid for the whole run; null means the
// service is not offered.
const TServicoWS* TkrvNFE30Intf::Servico(TServicoNFe aServico) const { return ProcurarServico(kServicos30, aServico); }

}  // namespace krv
