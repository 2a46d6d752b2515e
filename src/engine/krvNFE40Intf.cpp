/*
 * Holds the table of services and the access key that the 5.0, 5.0a and 6.0 classes inherit.
 * Servico here is the end of their fallback: a later class searches its own rows first and comes
 * here for the rest.
 */
#include "engine/krvNFE40Intf.h"

namespace krv {

namespace {

using enum TServicoNFe;

// Cancelamento is reached from 5.0a and 6.0 too, as their tables leave it out. Its flags come with
// it, so even there the envelope takes the state code and the reply goes back whole.
constexpr TServicoWS kServicos40[] = {
    {Status, "NfeStatusServico2", "pedido_status.soap", "/wsdl/NfeStatusServico2/nfeStatusServicoNF2", true, false},
    {Cancelamento, "NfeCancelamento2", "pedido_cancelarnf.soap", "/wsdl/NfeCancelamento2/nfeCancelamentoNF2", true, false},
    {Consulta, "NfeConsulta2", "pedido_consultanf.soap", "/wsdl/NfeConsulta2/nfeConsultaNF2", true, false},
    {Inutilizacao, "NfeInutilizacao2", "pedido_inutilizarnf.soap", "/wsdl/NfeInutilizacao2/nfeInutilizacaoNF2", true, false},
    {Envio, "NfeRecepcao2", "pedido_enviarnfe.soap", "/wsdl/NfeRecepcao2/nfeRecepcaoLote2", true, false},
    {Recibo, "NfeRetRecepcao2", "pedido_consultarecibo.soap", "/wsdl/NfeRetRecepcao2/nfeRetRecepcao2", true, false},
    {Cadastro, "CadConsulta2", "pedido_consultacadastro.soap", "/wsdl/CadConsultaCadastro2", true, false},
};

}  // namespace

std::string TkrvNFE40Intf::CalculaChaveNFe(const std::string& aDtEmissao, const std::string& aUF,
                                           const std::string& aCNPJCPF, const std::string& aModelo,
                                           const std::string& aSerie, const std::string& aNRNota,
                                           const std::string& aCodSistema, const std::string& aTpEmis) {
  return MontarChave(aDtEmissao, aUF, aCNPJCPF, aModelo, aSerie, aNRNota, aCodSistema, aTpEmis);
}

const TServicoWS* TkrvNFE40Intf::Servico(TServicoNFe aServico) const { return ProcurarServico(kServicos40, aServico); }

}  // namespace krv
