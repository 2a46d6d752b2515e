// The pipeline of the operations on the authority's services: one order of steps for every row of
// krvNFeOperacao.h; what each step does is the running component's.
#include "common/krvNFeOperacao.h"

#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// OndeEstaResposta's sentence is appended straight after this text and starts with its own space,
// so none is left at the end here.
constexpr const char* kRespostaSemCStat =
    "a SEFAZ respondeu sem cStat e o resultado é desconhecido: a NF-e pode ter sido recebida ou autorizada. "
    "Consulte a NF-e (ConsultarNF) ou o recibo (ConsultarRecibo) antes de enviá-la novamente.";

}  // namespace

std::string TkrvExecutorServico::ExecutarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada) {
  // The count stands outside the guard, so a failure of the count itself is not recorded under
  // NomeFalha.
  ContarAcaoServico(aOperacao.Acao);
  return ExecutarServicoGuardado(aOperacao, aChamada);
}

std::string TkrvExecutorServico::ExecutarServicoGuardado(const TOperacaoServico& aOperacao,
                                                         const TChamadaServico& aChamada) {
  auto corpo = [&] {
    // Verificar may be left empty, but Pedido is called untested in ChamarServico: a call without
    // it throws std::bad_function_call.
    if (aChamada.Verificar) aChamada.Verificar();
    PassosIniciais(aOperacao);
    TTrocaServico troca = ChamarServico(aOperacao, aChamada);
    RegistrarTroca(aOperacao, aChamada, troca);
    return troca.Resposta;
  };
  // Here the body runs unguarded because ChamarServico puts the guard around the failed post
  // alone; guarding both would count one failure twice.
  if (aOperacao.ContarSoFalhaDaChamada) return corpo();
  return GuardarServico(aOperacao.NomeFalha, corpo);
}

TTrocaServico TkrvExecutorServico::ChamarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada) {
  TTrocaServico troca;
  troca.Pedido = aChamada.Pedido();
  if (!aOperacao.Comando.empty()) ValidarPedidoServico(troca.Pedido, std::string(aOperacao.Comando));
  if (aOperacao.LogDoPedido == TLogDoPedido::AntesDaChamada) {
    const std::string tipo(aOperacao.LogPedido);
    // GravarLogVinculado chooses the file name itself and returns it. The plain log returns
    // nothing, so its name is worked out first and passed in.
    if (aOperacao.VincularChaves) {
      troca.ArquivoPedido = GravarLogVinculado(troca.Pedido, tipo, aChamada.Id);
    } else {
      troca.ArquivoPedido = NomeLogServico(tipo, aChamada.Id);
      GravarLogServico(troca.Pedido, tipo, aChamada.Id, troca.ArquivoPedido);
    }
  }
  // Through ExecutarServico such a row counts its action twice: once at the start, and again here
  // once the request has passed its schema and been logged.
  if (aOperacao.ContarNaChamada) ContarAcaoServico(aOperacao.Acao);
  // Looked up outside the wrap unless the row says otherwise: a configuration failure stays what it is.
  if (!aOperacao.ServidoresNaChamada) ConferirServidores(aOperacao);
  try {
    troca.Resposta = PostarServico(aOperacao, aChamada, troca.Pedido);
  } catch (const std::exception& e) {
    // The call's Falha goes first and may throw a failure of its own; if it returns,
    // FalharPostagem throws, so no path leaves this lambda normally.
    auto falhar = [&] {
      if (aChamada.Falha) aChamada.Falha(e);
      FalharPostagem(aOperacao.PrefixoFalha, e);
    };
    if (aOperacao.ContarSoFalhaDaChamada)
      GuardarServico(aOperacao.NomeFalha, [&] {
        // The return after it is not reached; it only gives the lambda the std::string result that
        // GuardarServico takes.
        falhar();
        return std::string();
      });
    else
      falhar();
  }
  return troca;
}

void TkrvExecutorServico::RegistrarTroca(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                                         const TTrocaServico& aTroca) {
  if (aOperacao.LogDoPedido == TLogDoPedido::ComAResposta)
    GravarLogServico(aTroca.Pedido, std::string(aOperacao.LogPedido), aChamada.Id, "");
  const std::string tipoResposta(aOperacao.LogResposta);
  const std::string idResposta = aOperacao.RespostaSemId ? std::string() : aChamada.Id;
  // ArquivoResposta changes only the file's name; the log is still written under the LogResposta
  // kind.
  const std::string arquivoResposta = NomeLogServico(
      aOperacao.ArquivoResposta.empty() ? tipoResposta : std::string(aOperacao.ArquivoResposta), idResposta);
  GravarLogServico(aTroca.Resposta, tipoResposta, idResposta, arquivoResposta);
  // Tested after the reply is logged, so that the message can name a log that holds it. A cStat of
  // blanks alone counts as missing.
  if (aOperacao.ExigirCStat && rtl::Trim(ObterValorTag("cStat", aTroca.Resposta)).empty())
    throw EkrvNFeException(
        std::string(aOperacao.PrefixoFalha) + kRespostaSemCStat + OndeEstaResposta(arquivoResposta),
        PastaLogErroServico());
  if (aOperacao.Resposta != TTratamentoResposta::Nenhum)
    TratarResposta(aOperacao, aChamada, aTroca, arquivoResposta);
}

}  // namespace krv
