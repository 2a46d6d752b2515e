// The engine's side of the service pipeline (common/krvNFeOperacao.h): its pre-steps, logs and post, and
// the handling of the replies that leave distribution or link files.
#include "engine/krvNFeOperacoes.h"

#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

// Guards the link file name: 15 digits pass, while 14 digits or an empty string do not, and
// TratarResposta then skips the link without raising.
bool Recibo(std::string_view aTexto) { return aTexto.size() == 15 && rtl::IsDigits(aTexto); }

}  // namespace

void TkrvNFe::ContarAcaoServico(std::string_view aAcao) { RegistrarAcaoTelemetria(aAcao); }

// Runs the whole body under the engine's guard, with failures recorded under the given name, and
// passes its reply back unchanged.
std::string TkrvNFe::GuardarServico(std::string_view aNomeFalha, const std::function<std::string()>& aCorpo) {
  return ExecutarGuardado(aNomeFalha, aCorpo);
}

// The configuration push precedes the checks that depend on it. The last check is skipped when
// logs stay off disk, because TratarResposta then produces no files that would need it.
void TkrvNFe::PassosIniciais(const TOperacaoServico& aOperacao) {
  AtualizarNFeData();
  if (aOperacao.AtualizarServidores) UpdateIniServidores();
  if (aOperacao.VerificarCertificado) VerificarCertificado();
  if (aOperacao.ConferirDestinatario && SalvarLogsEmDisco()) ConferirConfiguracao();
}

void TkrvNFe::ValidarPedidoServico(const std::string& aPedido, const std::string& aComando) {
  ValidarEsquemaXml(aPedido, aComando);
}

std::string TkrvNFe::NomeLogServico(const std::string& aTipo, const std::string& aId) {
  return NomeLogEnvio(aTipo, aId);
}

void TkrvNFe::GravarLogServico(const std::string& aTexto, const std::string& aTipo, const std::string& aId,
                               const std::string& aArquivo) {
  GravarLog(aTexto, aTipo, aId, aArquivo);
}

// Returns the file name chosen by GravarLogEnvio. It has to reach TTrocaServico::ArquivoPedido,
// since TratarResposta links the receipt to that name.
std::string TkrvNFe::GravarLogVinculado(const std::string& aPedido, const std::string& aTipo, const std::string& aId) {
  return GravarLogEnvio(aPedido, aTipo, aId);
}

// Called only for the checks made while obtaining the interface; the result is dropped and
// PostarServico obtains it again. The row is not consulted here.
void TkrvNFe::ConferirServidores(const TOperacaoServico&) { ObterNFeInterface(); }

// Obtains the interface within the post itself, so a configuration failure can also surface from
// here and not only from ConferirServidores.
std::string TkrvNFe::PostarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                                   const std::string& aPedido) {
  return ObterNFeInterface().PostarPedido(aOperacao.Servico, aPedido, aChamada.Compactado);
}

void TkrvNFe::FalharPostagem(std::string_view aPrefixoFalha, const std::exception& aFalha) {
  FalharWebService(aPrefixoFalha, aFalha);
}

std::string TkrvNFe::PastaLogErroServico() { return DiretorioLogErro(); }

// Works from the reply text in hand. The log name in aArquivoResposta serves only to tell the user
// where the answer is if the handling fails.
void TkrvNFe::TratarResposta(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                             const TTrocaServico& aTroca, const std::string& aArquivoResposta) {
  // Distribution files join the answer in hand with the send log on disk that a link names.
  if (!SalvarLogsEmDisco()) return;
  const std::string& resposta = aTroca.Resposta;
  try {
    switch (aOperacao.Resposta) {
      case TTratamentoResposta::ArquivoDaChave:
        // The first cStat of the reply decides here, whereas the next case reads the one inside
        // infProt. Swapping them would test a batch status, such as 104, where the note's own,
        // such as 100, is wanted.
        if (RespostaComArquivoDestinatario(ObterValorTag("cStat", resposta)))
          GerarXmlDestinatarioConsulta(aChamada.Id, resposta);
        break;
      case TTratamentoResposta::ArquivoDoProtocolo:
        if (RespostaComArquivoDestinatario(ObterUtils().GetValueTag("cStat", resposta, "infProt", 0)))
          GerarXmlDestinatarioConsulta(aChamada.Id, resposta);
        break;
      case TTratamentoResposta::ArquivosDoLote:
        // A batch still in processing makes no files and raises nothing; the caller gets the reply
        // and can query the receipt again.
        if (CStatLoteProcessado(ObterValorTag("cStat", resposta)))
          GerarArquivosDoRecibo(aChamada.Id, resposta);
        break;
      case TTratamentoResposta::VinculoDoRecibo: {
        // The receipt comes from the peer: only a receipt number names a file.
        const std::string recibo = ObterNumeroRecibo(resposta);
        // ArquivoPedido must already hold the send log's name, so the request has to be logged
        // before this step.
        if (Recibo(recibo)) GravarLinkLote({recibo}, aTroca.ArquivoPedido);
        break;
      }
      case TTratamentoResposta::DaChamada:
        // A row may choose DaChamada while the call sets no handler; the reply then passes without
        // further work.
        if (aChamada.Tratar) aChamada.Tratar(aTroca);
        break;
      case TTratamentoResposta::Nenhum:
        break;
    }
  } catch (const std::exception& e) {
    // Failures of the handling, the call's own Tratar included, are replaced by one that states
    // the authority's decision, so a local file error is not read as a rejected request.
    FalharArquivosDaResposta(aOperacao, aChamada, resposta, aArquivoResposta, e);
  }
}

// Empty when logs are not kept on disk; otherwise a sentence with a leading space, ready to follow
// the full stop of the messages below.
std::string TkrvNFe::OndeEstaResposta(const std::string& aArquivoResposta) {
  if (!SalvarLogsEmDisco()) return {};
  return rtl::Format(" A resposta da SEFAZ está no log %s.", {DiretorioLog() + aArquivoResposta});
}

// Ends in a throw on every path. The receipt case is separate because at that point the batch was
// only received and no note has been decided.
void TkrvNFe::FalharArquivosDaResposta(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                                       const std::string& aResposta, const std::string& aArquivoResposta,
                                       const std::exception& aFalha) {
  const std::string onde = OndeEstaResposta(aArquivoResposta);
  // "no access.." is cut to "no access", since the message format supplies the closing full stop.
  std::string motivo = rtl::Trim(aFalha.what());
  while (!motivo.empty() && motivo.back() == '.') motivo.pop_back();
  if (aOperacao.Resposta == TTratamentoResposta::VinculoDoRecibo)
    throw EkrvNFeXmlDestinatario::CreateFmt(
        "O lote %s foi recebido pela SEFAZ com o recibo %s, mas o vínculo do recibo com o log de envio não foi "
        "gravado: %s.%s",
        {aChamada.Id, ObterNumeroRecibo(aResposta), motivo, onde}, DiretorioLogErro());
  // The NF-e that the answer decided and that have no distribution file.
  std::string notas;
  // The protocol's cStat picks the suffix: an authorised note is looked for under one, any other
  // status under the denied one. If the file is there, the note is left out.
  auto nomear = [&](const std::string& aChave, const std::string& aProtocolo) {
    const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario());
    const std::string cStat = ObterValorTag("cStat", aProtocolo);
    // Order matters: the key is tested as a file name before it is joined to the folder. One that
    // fails is still reported.
    if (rtl::IsSafeFileName(aChave) &&
        rtl::FileExists(rtl::ResolvePath(rtl::ConfineToFolder(
            pasta, aChave + (CStatAutorizacao(cStat) ? kSufixoNFeAutorizada : kSufixoNFeDenegada)))))
      return;
    // The separator is added only from the second note on, giving "K1 (protocolo P1, cStat 100),
    // K2 (protocolo P2, cStat 100)".
    notas += (notas.empty() ? "" : ", ") + rtl::Format("%s (protocolo %s, cStat %s)",
                                                       {aChave, ObterValorTag("nProt", aProtocolo), cStat});
  };
  if (aOperacao.Resposta == TTratamentoResposta::ArquivosDoLote) {
    try {
      // Takes the protocols from the reply text and names only those whose status calls for a
      // file, so rejected notes in the batch do not appear.
      for (const TkrvProtocoloRecibo& prot : TkrvNFeXMLLogs::ProtocolosLogRecibo(aResposta, DiretorioLog(), DiretorioLogErro()))
        if (RespostaComArquivoDestinatario(prot.CStat)) nomear(prot.Chave, prot.InfProt);
    } catch (const std::exception&) {
      // the receipt and its log name them below
    }
    if (notas.empty()) notas = rtl::Format("do recibo %s", {aChamada.Id});
  } else {
    const std::size_t prot = AcharInicioTag(aResposta, "infProt");
    // Starting at infProt keeps the outer cStat from being taken for the protocol's; without that
    // tag the whole reply is used.
    nomear(aChamada.Id, prot == std::string::npos ? aResposta : aResposta.substr(prot));
    // Reached with an empty list when the file is already on disk, so the message still identifies
    // the note.
    if (notas.empty()) notas = aChamada.Id;
  }
  throw EkrvNFeXmlDestinatario::CreateFmt(
      "A SEFAZ processou a NF-e %s, mas o XML de destinatário não foi gerado: %s.%s", {notas, motivo, onde},
      DiretorioLogErro());
}

}  // namespace krv
