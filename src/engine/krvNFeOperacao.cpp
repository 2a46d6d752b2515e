// The pipeline of the operations on the authority's services: one order of steps for every row of
// krvNFeOperacao.h, and the handling of the replies that leave distribution or link files.
#include "engine/krvNFeOperacao.h"

#include <string>

#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

bool Recibo(std::string_view aTexto) { return aTexto.size() == 15 && rtl::IsDigits(aTexto); }

}  // namespace

std::string TkrvNFe::ExecutarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada) {
  RegistrarAcaoTelemetria(aOperacao.Acao);
  return ExecutarServicoGuardado(aOperacao, aChamada);
}

std::string TkrvNFe::ExecutarServicoGuardado(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada) {
  return ExecutarGuardado(aOperacao.NomeFalha, [&] {
    if (aChamada.Verificar) aChamada.Verificar();
    PassosIniciais(aOperacao);
    TTrocaServico troca = ChamarServico(aOperacao, aChamada);
    RegistrarTroca(aOperacao, aChamada, troca);
    return troca.Resposta;
  });
}

void TkrvNFe::PassosIniciais(const TOperacaoServico& aOperacao) {
  AtualizarNFeData();
  if (aOperacao.AtualizarServidores) UpdateIniServidores();
  if (aOperacao.VerificarCertificado) VerificarCertificado();
}

TTrocaServico TkrvNFe::ChamarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada) {
  TTrocaServico troca;
  troca.Pedido = aChamada.Pedido();
  if (!aOperacao.Comando.empty()) ValidarEsquemaXml(troca.Pedido, std::string(aOperacao.Comando));
  if (aOperacao.LogDoPedido == TLogDoPedido::AntesDaChamada) {
    troca.ArquivoPedido = ObterUtils().GetLogFileName(std::string(aOperacao.LogPedido), aChamada.Id);
    GravarLog(troca.Pedido, std::string(aOperacao.LogPedido), aChamada.Id, troca.ArquivoPedido);
    if (aOperacao.VincularChaves) GravarLinksLote(troca.Pedido, troca.ArquivoPedido);
  }
  if (aOperacao.ContarNaChamada) RegistrarAcaoTelemetria(aOperacao.Acao);
  // Fetched with its checks outside the wrap: a configuration failure stays what it is.
  TkrvNFEInterface& ws = ObterNFeInterface();
  try {
    troca.Resposta = ws.PostarPedido(aOperacao.Servico, troca.Pedido, aChamada.Compactado);
  } catch (const std::exception& e) {
    if (aChamada.Falha) aChamada.Falha(e);
    FalharWebService(aOperacao.PrefixoFalha, e);
  }
  return troca;
}

void TkrvNFe::RegistrarTroca(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                             const TTrocaServico& aTroca) {
  if (aOperacao.LogDoPedido == TLogDoPedido::ComAResposta)
    GravarLog(aTroca.Pedido, std::string(aOperacao.LogPedido), aChamada.Id, "");
  const std::string tipoResposta(aOperacao.LogResposta);
  const std::string arquivoResposta = ObterUtils().GetLogFileName(
      aOperacao.ArquivoResposta.empty() ? tipoResposta : std::string(aOperacao.ArquivoResposta), aChamada.Id);
  GravarLog(aTroca.Resposta, tipoResposta, aChamada.Id, arquivoResposta);

  // Link and distribution files are made from the logs on disk.
  if (aOperacao.Resposta == TTratamentoResposta::Nenhum || !SalvarLogsEmDisco()) return;
  const std::string& resposta = aTroca.Resposta;
  GerarXmlDestinatarioRegistrando(aOperacao.NomeFalha, [&] {
    switch (aOperacao.Resposta) {
      case TTratamentoResposta::ArquivoDaChave:
        if (RespostaComArquivoDestinatario(ObterValorTag("cStat", resposta)))
          GerarXmlDestinatarioConsulta(aChamada.Id, arquivoResposta);
        break;
      case TTratamentoResposta::ArquivoDoProtocolo:
        if (RespostaComArquivoDestinatario(ObterUtils().GetValueTag("cStat", resposta, "infProt", 0)))
          GerarXmlDestinatarioConsulta(aChamada.Id, arquivoResposta);
        break;
      case TTratamentoResposta::ArquivosDoLote:
        if (CStatLoteProcessado(ObterValorTag("cStat", resposta)))
          GerarXmlDestinatarioRecibo(aChamada.Id, arquivoResposta);
        break;
      case TTratamentoResposta::VinculoDoRecibo: {
        // The receipt comes from the peer: only a receipt number names a file.
        const std::string recibo = ObterNumeroRecibo(resposta);
        if (Recibo(recibo)) GravarLinkLote(recibo, aTroca.ArquivoPedido);
        break;
      }
      case TTratamentoResposta::Nenhum:
        break;
    }
  });
}

}  // namespace krv
