// The pipeline of the operations on the authority's services: one order of steps for every row of
// krvNFeOperacao.h, and the handling of the replies that leave distribution or link files.
#include "engine/krvNFeOperacao.h"

#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

// Tests form only: exactly 15 characters, all digits. An empty string, or a receipt with a space
// inside it, fails, and RegistrarTroca then writes no link and raises nothing.
bool Recibo(std::string_view aTexto) { return aTexto.size() == 15 && rtl::IsDigits(aTexto); }

constexpr const char* kRespostaSemCStat =
    "a SEFAZ respondeu sem cStat e o resultado é desconhecido: a NF-e pode ter sido recebida ou autorizada. "
    "Consulte a NF-e (ConsultarNF) ou o recibo (ConsultarRecibo) antes de enviá-la novamente.";

}  // namespace

// Counts the action before any step runs, so a call that fails its first check is still counted.
// ExecutarServicoGuardado does the same work without this count.
std::string TkrvNFe::ExecutarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada) {
  RegistrarAcaoTelemetria(aOperacao.Acao);
  return ExecutarServicoGuardado(aOperacao, aChamada);
}

// The order in the body matters: the argument checks fail before configuration is pushed, and the
// exchange is logged before its reply is handed back. A failure in RegistrarTroca therefore
// reaches the caller in place of a reply that did arrive.
std::string TkrvNFe::ExecutarServicoGuardado(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada) {
  auto corpo = [&] {
    if (aChamada.Verificar) aChamada.Verificar();
    PassosIniciais(aOperacao);
    TTrocaServico troca = ChamarServico(aOperacao, aChamada);
    RegistrarTroca(aOperacao, aChamada, troca);
    return troca.Resposta;
  };
  // Without the outer guard here, failures of the checks, the request and the logs leave
  // uncounted. ChamarServico puts its own guard around the failed post for these rows.
  if (aOperacao.ContarSoFalhaDaChamada) return corpo();
  return ExecutarGuardado(aOperacao.NomeFalha, corpo);
}

// Configuration goes first because the later checks work on it. ConferirConfiguracao runs only
// when logs go to disk, the same condition under which RegistrarTroca makes files from the reply.
void TkrvNFe::PassosIniciais(const TOperacaoServico& aOperacao) {
  AtualizarNFeData();
  if (aOperacao.AtualizarServidores) UpdateIniServidores();
  if (aOperacao.VerificarCertificado) VerificarCertificado();
  if (aOperacao.ConferirDestinatario && SalvarLogsEmDisco()) ConferirConfiguracao();
}

// Builds, checks, logs and posts the request. Pedido must be set on every call, while Falha may be
// left empty.
TTrocaServico TkrvNFe::ChamarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada) {
  TTrocaServico troca;
  troca.Pedido = aChamada.Pedido();
  if (!aOperacao.Comando.empty()) ValidarEsquemaXml(troca.Pedido, std::string(aOperacao.Comando));
  // A row that logs with the reply leaves ArquivoPedido empty. A row using VinculoDoRecibo must
  // therefore log before the call, since the link is made to that file name.
  if (aOperacao.LogDoPedido == TLogDoPedido::AntesDaChamada) {
    const std::string tipo(aOperacao.LogPedido);
    if (aOperacao.VincularChaves) {
      // GravarLogEnvio picks the file name itself and returns it; the other branch asks for the
      // name first and passes it to GravarLog.
      troca.ArquivoPedido = GravarLogEnvio(troca.Pedido, tipo, aChamada.Id);
    } else {
      troca.ArquivoPedido = ObterUtils().GetLogFileName(tipo, aChamada.Id);
      GravarLog(troca.Pedido, tipo, aChamada.Id, troca.ArquivoPedido);
    }
  }
  if (aOperacao.ContarNaChamada) RegistrarAcaoTelemetria(aOperacao.Acao);
  // Fetched with its checks outside the wrap unless the row says otherwise: a configuration failure
  // stays what it is.
  TkrvNFEInterface* ws = aOperacao.ServidoresNaChamada ? nullptr : &ObterNFeInterface();
  try {
    // Runs only for rows with ServidoresNaChamada. Being inside the try, a failure to get the
    // interface is reported with the operation's prefix, like a failed post.
    if (!ws) ws = &ObterNFeInterface();
    troca.Resposta = ws->PostarPedido(aOperacao.Servico, troca.Pedido, aChamada.Compactado);
  } catch (const std::exception& e) {
    auto falhar = [&] {
      // The call's handler goes first and may throw its own exception. If it returns,
      // FalharWebService reports the failure with the row's prefix.
      if (aChamada.Falha) aChamada.Falha(e);
      FalharWebService(aOperacao.PrefixoFalha, e);
    };
    // These rows skipped the guard in ExecutarServicoGuardado, so the failure is guarded here. For
    // the others the outer guard is still active, and a second one would count the failure twice.
    if (aOperacao.ContarSoFalhaDaChamada)
      ExecutarGuardado(aOperacao.NomeFalha, falhar);
    else
      falhar();
  }
  return troca;
}

// Both logs are written before the reply is judged, so that any failure raised below can point to
// a log that already holds the answer.
void TkrvNFe::RegistrarTroca(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                             const TTrocaServico& aTroca) {
  if (aOperacao.LogDoPedido == TLogDoPedido::ComAResposta)
    GravarLog(aTroca.Pedido, std::string(aOperacao.LogPedido), aChamada.Id, "");
  const std::string tipoResposta(aOperacao.LogResposta);
  // ArquivoResposta changes only the file name; the log kind given to GravarLog stays LogResposta.
  // In this document only the synchronous send sets it.
  const std::string arquivoResposta = ObterUtils().GetLogFileName(
      aOperacao.ArquivoResposta.empty() ? tipoResposta : std::string(aOperacao.ArquivoResposta), aChamada.Id);
  GravarLog(aTroca.Resposta, tipoResposta, aChamada.Id, arquivoResposta);
  const std::string& resposta = aTroca.Resposta;
  // A cStat of blanks counts as missing. The throw stands outside the try below, so an unknown
  // outcome is never reworded as a processed NF-e that lacks its file.
  if (aOperacao.ExigirCStat && rtl::Trim(ObterValorTag("cStat", resposta)).empty())
    throw EkrvNFeException(std::string(aOperacao.PrefixoFalha) + kRespostaSemCStat + OndeEstaResposta(arquivoResposta),
                           DiretorioLogErro());

  // Link and distribution files are made from the logs on disk.
  if (aOperacao.Resposta == TTratamentoResposta::Nenhum || !SalvarLogsEmDisco()) return;
  try {
    switch (aOperacao.Resposta) {
      case TTratamentoResposta::ArquivoDaChave:
        if (RespostaComArquivoDestinatario(ObterValorTag("cStat", resposta)))
          GerarXmlDestinatarioConsulta(aChamada.Id, arquivoResposta);
        break;
      case TTratamentoResposta::ArquivoDoProtocolo:
        // Reads the cStat inside infProt, because the first one in a synchronous reply belongs to
        // the batch. With 104 outside and 100 inside, it is 100 that decides.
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
        if (Recibo(recibo)) GravarLinkLote({recibo}, aTroca.ArquivoPedido);
        break;
      }
      case TTratamentoResposta::DaChamada:
        if (aChamada.Tratar) aChamada.Tratar(aTroca);
        break;
      case TTratamentoResposta::Nenhum:
        break;
    }
  } catch (const std::exception& e) {
    // By now the authority has answered, so the failure is rewritten to say what it decided; the
    // bare local error could lead the caller to send again.
    FalharArquivosDaResposta(aOperacao, aChamada, resposta, arquivoResposta, e);
  }
}

// Returns an empty string when no log is on disk, so the message never names a file that was not
// written. The leading space lets callers append it straight after a full stop.
std::string TkrvNFe::OndeEstaResposta(const std::string& aArquivoResposta) {
  if (!SalvarLogsEmDisco()) return {};
  return rtl::Format(" A resposta da SEFAZ está no log %s.", {DiretorioLog() + aArquivoResposta});
}

void TkrvNFe::FalharArquivosDaResposta(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                                       const std::string& aResposta, const std::string& aArquivoResposta,
                                       const std::exception& aFalha) {
  const std::string onde = OndeEstaResposta(aArquivoResposta);
  // Trailing full stops go because the formats below add their own: "disk full. " becomes "disk
  // full" and is printed as "disk full.".
  std::string motivo = rtl::Trim(aFalha.what());
  while (!motivo.empty() && motivo.back() == '.') motivo.pop_back();
  if (aOperacao.Resposta == TTratamentoResposta::VinculoDoRecibo)
    throw EkrvNFeXmlDestinatario::CreateFmt(
        "O lote %s foi recebido pela SEFAZ com o recibo %s, mas o vínculo do recibo com o log de envio não foi "
        "gravado: %s.%s",
        {aChamada.Id, ObterNumeroRecibo(aResposta), motivo, onde}, DiretorioLogErro());
  // The NF-e that the answer decided and that have no distribution file.
  std::string notas;
  // Adds a key to the list unless its file already exists, so in a batch that failed halfway only
  // the notes still without a file are named.
  auto nomear = [&](const std::string& aChave, const std::string& aProtocolo) {
    const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario());
    const std::string cStat = ObterValorTag("cStat", aProtocolo);
    // The name check comes first and short-circuits, so a key unfit as a file name never takes
    // part in a path and is listed as lacking its file.
    if (rtl::IsSafeFileName(aChave) &&
        rtl::FileExists(rtl::ResolvePath(rtl::ConfineToFolder(
            pasta, aChave + (CStatAutorizacao(cStat) ? "-nfe.xml" : "-den.xml")))))
      return;
    notas += (notas.empty() ? "" : ", ") + rtl::Format("%s (protocolo %s, cStat %s)",
                                                       {aChave, ObterValorTag("nProt", aProtocolo), cStat});
  };
  // A batch may hold several notes, so each protocol is examined. Names gathered before an
  // exception are kept; with none, the receipt number stands in.
  if (aOperacao.Resposta == TTratamentoResposta::ArquivosDoLote) {
    try {
      for (const TkrvProtocoloRecibo& prot : TkrvNFeXMLLogs::ProtocolosLogRecibo(aArquivoResposta, DiretorioLog(), DiretorioLogErro()))
        if (RespostaComArquivoDestinatario(prot.CStat)) nomear(prot.Chave, prot.InfProt);
    } catch (const std::exception&) {
      // the receipt and its log name them below
    }
    if (notas.empty()) notas = rtl::Format("do recibo %s", {aChamada.Id});
  } else {
    const std::size_t prot = AcharInicioTag(aResposta, "infProt");
    // Cutting at infProt makes the first cStat and nProt found those of the protocol. A reply
    // without infProt is searched whole.
    nomear(aChamada.Id, prot == std::string::npos ? aResposta : aResposta.substr(prot));
    // The list is empty when the file exists although the handling failed; the key alone is then
    // named.
    if (notas.empty()) notas = aChamada.Id;
  }
  throw EkrvNFeXmlDestinatario::CreateFmt(
      "A SEFAZ processou a NF-e %s, mas o XML de destinatário não foi gerado: %s.%s", {notas, motivo, onde},
      DiretorioLogErro());
}

}  // namespace krv
