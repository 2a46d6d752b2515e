// The operations that check their request themselves and write it through the catalogue's writer: the NF-e
// cancellation by event, the cancellation of an extension request and the recipient's manifestation.
// The NF-e cancellation and the manifestation write their recipient file themselves (UTF-8 with BOM, CR LF
// lines) once the authority has registered the event; a file that cannot be made never hides the
// authority's answer.
#include <string_view>
#include <utility>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeTiposLog.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlCancDestinatario.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "events/krvNFeEventos.h"
#include "events/krvNFeEventosUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvXmlWriter.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// Stands in for a time zone the caller leaves empty, in the -HH:MM form that
// ChecarDadosCancelamento asks for.
constexpr const char* kFusoPadrao = "-03:00";

// Only an empty text takes the default; one made of blanks is kept as given and goes on to the
// checks that follow.
std::string ComPadrao(const std::string& aValor, const char* aPadrao) { return aValor.empty() ? aPadrao : aValor; }
// Pads to at least two digits and never cuts: 1 gives "01", 12 gives "12" and 100 gives "100". The
// Ids built below for the recipient files end with this text, in the form GerarIdEvento is
// declared to use.
std::string Sequencia(int aSeq) { return rtl::Format("%2.2d", {aSeq}); }

// Checks the time zone, the moment and then the key, and throws at the first one that fails, so a
// request with several errors reports only the earliest. Callers fill in the default zone before
// calling, since the zone is judged as it arrives. Each exception carries aPathLog.
void ChecarDadosCancelamento(const std::string& aDataHora, const std::string& aFuso, const std::string& aChave,
                             const std::string& aPathLog) {
  if (!FusoHorarioValido(aFuso))
    throw EkrvNFeEventosFusoHorarioInvalidException(
        "Fuso Horario do evento inválido, o valor deve ser no formato -HH:MM", aPathLog);
  if (!DataHoraValida(aDataHora)) throw EkrvNFeEventosDataHoraInvalidException("Data/Hora do evento inválida", aPathLog);
  // Tested apart from the length so that a key of blanks is reported as empty and not as one of
  // the wrong size.
  if (rtl::Trim(aChave).empty()) throw EkrvNFeEventosChaveInvalidException("Chave da NF-e está vazia", aPathLog);
  // The key is measured untrimmed: 44 digits followed by one space count as 45 and are refused.
  if (rtl::Utf8Length(aChave) != 44)
    throw EkrvNFeEventosChaveInvalidException("Chave da NF-e deve conter exatamente 44 dígitos", aPathLog);
  if (!SomenteNumeros(aChave))
    throw EkrvNFeEventosChaveInvalidException("Chave da NF-e deve conter apenas números", aPathLog);
}

// Refuses only the empty text. The form of the number is not examined here.
void ChecarProtocolo(const std::string& aNumProtocolo, const std::string& aPathLog) {
  if (aNumProtocolo.empty())
    throw EkrvNFeEventosNumeroProtException("Código do Protocolo não pode ser vazio.", aPathLog);
}

// Leaves an existing folder alone and otherwise tries to create it, throwing when that fails or
// when no folder is configured. Callers run it before they sign or send, so a bad folder stops the
// operation while the authority has still received nothing. The failure is a plain EInOutError,
// without the log folder that the other failures here carry.
void CriarPastaLogErro(const std::string& aPasta) {
  if (aPasta.empty() || (!rtl::DirectoryExists(aPasta) && !rtl::ForceDirectories(aPasta)))
    throw rtl::EInOutError("Não foi possível criar a pasta de log de erros: " + aPasta);
}

// The cStat of the first retEvento of the answer, in any namespace; empty when there is none.
std::string CStatRetEvento(TkrvTarnUtils& aUtils, const std::string& aResposta) {
  // Stays empty when the answer is not XML or holds no such node. Callers compare it with the
  // codes they accept, so an empty status counts as not registered and the answer goes back
  // without a recipient file.
  std::string cStat;
  // The path goes through retEvento because the answer to a batch also has a cStat of its own,
  // which speaks for the batch and not for the event. With an event answered 135 inside it, the
  // result is "135" whatever the batch's status says.
  if (aUtils.IsValidXml(aResposta))
    aUtils.XPathSelectSingleNode(aResposta, "//*[local-name()='retEvento']//*[local-name()='cStat']", cStat, "", true);
  return cStat;
}

}  // namespace

// Packs the loose arguments into the record and hands them on; the defaults and the checks belong
// to the overload that takes the record.
std::string TkrvNFeEventos::CancelarNFeEvento(const std::string& aIdLote, const std::string& aNotaID,
                                              const std::string& aNumProtocolo, const std::string& aJustificativa,
                                              const std::string& aDataHoraEvento, int aSequenciaEvento,
                                              const std::string& aFusoHorario) {
  return CancelarNFeEvento(aIdLote, ArgumentosCancelamentoNFe(aNotaID, aNumProtocolo, aJustificativa,
                                                              aDataHoraEvento, aSequenciaEvento, aFusoHorario));
}

// Checks the request, writes and signs the event, sends it, and builds the recipient file only
// from an accepted answer. The record is taken by value, so the default zone and the event code
// set here do not reach the caller's copy.
std::string TkrvNFeEventos::CancelarNFeEvento(const std::string& aIdLote, TArgumentosEvento aArgs) {
  const std::string lote = ComPadrao(aIdLote, "1");
  aArgs.aFusoHorario = ComPadrao(aArgs.aFusoHorario, kFusoPadrao);
  // A reference into the local record, not a copy, so aArgs must keep its key unchanged until the
  // method ends.
  const std::string& notaID = aArgs.aChaveNFe;
  // Comes after the default zone is filled in, so an omitted zone is judged as -03:00.
  ChecarDadosCancelamento(aArgs.aDataHoraEvento, aArgs.aFusoHorario, notaID, DiretorioLogErro());
  ChecarProtocolo(aArgs.aNumProtocolo, DiretorioLogErro());
  CriarPastaLogErro(DiretorioLogErro());
  // Emptied before the send, so that a failure text left by an earlier call cannot be taken for
  // one of this call.
  FUltimaFalhaXmlDestinatario.clear();
  const TEventoDef& evento = Evento(kEventoCancelamentoNFe);
  // The code goes to both the object and the record before the event is written and signed, so
  // neither still holds the code of an earlier event during those steps.
  FTpEvento = evento.Codigo;
  aArgs.aTpEvento = evento.Codigo;
  // The configured CNPJ is the author of a cancellation, whereas the manifestation passes the
  // document its caller gives.
  const std::string pedido = EscreverEvento(evento, aArgs, CNPJ());
  const std::string assinado = AssinarEvento(pedido);
  std::string logRetorno;
  // The two empty log kinds ask for the defaults. logRetorno receives the name of the answer's
  // log, which the recipient step needs further down.
  const std::string resposta = EnviarLoteCancelamento(lote, notaID, assinado, "", "", &logRetorno);
  const std::string cStat = CStatRetEvento(*FUtils, resposta);
  // Any status but 135 or 155, an empty one included, returns the answer as it came. So does
  // switching the logs off: the recipient file is then not even built.
  if ((cStat != "135" && cStat != "155") || !FUtils->SalvarLogs()) return resposta;
  // Event code, key and sequence without the "ID" prefix. The recipient writer takes this bare
  // form, while PassoDestinatario gets it with the prefix added.
  const std::string id = evento.Codigo + notaID + Sequencia(aArgs.aSequenciaEvento);
  // The lambda works from the signed event and the answer still in memory. It captures locals by
  // reference, so it has to run before this method returns and must not be stored for later.
  PassoDestinatario(resposta, logRetorno, "ID" + id, [&] {
    TkrvNFeEventoXmlCancelamentoDestinatario dest;
    dest.SetPathLog(DiretorioLogErro());
    dest.SetLogPedCanc(assinado);
    dest.SetLogRetCanc(resposta);
    dest.SetTemplate(CarregarTemplate(evento.Destinatario.Template));
    dest.SetIdNFe(id);
    const std::string texto = dest.GerarXmlCancelamentoDestinatario();
    // An empty result means there is nothing to deliver: no file is written and the event is not
    // fired.
    if (rtl::Trim(texto).empty()) return;
    // The file name is the key plus the suffix of the event's row. The sequence is not part of it,
    // so sequences 1 and 2 of the same key lead to the same name.
    GravarArquivoDestinatario(
        {rtl::JoinPath(FUtils->ExpandPath(DiretorioXmlDestinatario()), notaID + evento.Destinatario.Sufixo),
         texto,
         TFormaDestinatario::LinhasComBOM,
         [&](const std::string& aArquivo) { DispararOnXmlCanDestinatario(aArquivo); }});
  });
  return resposta;
}

// Only gathers the arguments; the event code comes from the caller here, because more than one
// code can be cancelled this way.
std::string TkrvNFeEventos::CancelarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                                      const std::string& aNumProtocolo,
                                                      const std::string& aDataHoraEvento,
                                                      const std::string& aTpEvento, int aSequenciaEvento,
                                                      const std::string& aFusoHorario) {
  return CancelarPedidoProrrogacao(aIdLote, ArgumentosCancelamentoPedidoProrrogacao(aChaveNFe, aNumProtocolo,
                                                                                  aDataHoraEvento, aTpEvento,
                                                                                  aSequenciaEvento, aFusoHorario));
}

// Applies the same defaults and checks as the NF-e cancellation, then signs the request and passes
// it to the overload that takes the finished XML. No recipient file is made on this path.
std::string TkrvNFeEventos::CancelarPedidoProrrogacao(const std::string& aIdLote, TArgumentosEvento aArgs) {
  const std::string lote = ComPadrao(aIdLote, "1");
  aArgs.aFusoHorario = ComPadrao(aArgs.aFusoHorario, kFusoPadrao);
  ChecarDadosCancelamento(aArgs.aDataHoraEvento, aArgs.aFusoHorario, aArgs.aChaveNFe, DiretorioLogErro());
  ChecarProtocolo(aArgs.aNumProtocolo, DiretorioLogErro());
  CriarPastaLogErro(DiretorioLogErro());
  // Keeps the caller's code even when the row chosen below is the fallback one; the record keeps
  // it too.
  FTpEvento = aArgs.aTpEvento;
  // The second period's row serves any other code, as the request's Id always did.
  const TEventoDef* evento = AcharEvento(aArgs.aTpEvento);
  // A row is used only when it has a Corpo and no Regras; otherwise the fallback replaces it. The
  // null test must stay first, since the other two read through the pointer.
  if (!evento || evento->Corpo == nullptr || evento->Regras != nullptr)
    evento = &Evento(kEventoCancelamentoPedidoProrrogacaoSegundoPrazo);
  const std::string pedido = EscreverEvento(*evento, aArgs, CNPJ());
  return CancelarPedidoProrrogacao(lote, AssinarEvento(pedido));
}

// Takes an event that is already signed, so it can also be called directly with a stored request.
// None of the checks on key, protocol or moment run here.
std::string TkrvNFeEventos::CancelarPedidoProrrogacao(const std::string& aIdLote,
                                                      const std::string& aXmlCancelamentoPedProrrogacao) {
  // A number is refused when removing its accents changes it: "15" stays equal and passes, "15é"
  // does not. This is thrown before EnviarLote, so its message lacks the prefix given below.
  if (aIdLote != TkrvTarnUtils::RemoveAccents(aIdLote))
    throw EkrvEventoCheckParams::CreateFmt("Numero do Lote não pode conter acento: %s", {aIdLote}, DiretorioLogErro());
  // Neither checked nor taken out of its envelope: the answer goes back as the service gave it.
  return EnviarLote({.NumLote = aIdLote,
                     .TemplateLote = kTemplateLoteCancelamento,
                     .ChecarAssinatura = false,
                     .TipoEnvio = "canepp-env",
                     .TipoRetorno = "canepp-ret",
                     .RespostaComEnvelope = true,
                     .PrefixoFalha = "Erro ao cancelar Pedido de prorrogação: "},
                    aXmlCancelamentoPedProrrogacao);
}

// Only gathers the arguments; aTpEvento is the short manifestation number, not an event code.
std::string TkrvNFeEventos::ManifestacaoDestinatario(int aTpEvento, const std::string& aChaveNFe,
                                                     const std::string& aCNPJCPF, const std::string& aJustificativa,
                                                     const std::string& aDHEvento, const std::string& aFusoHorario,
                                                     int aSequenciaEvento) {
  return ManifestacaoDestinatario(
      aTpEvento, ArgumentosManifestacao(aChaveNFe, aCNPJCPF, aJustificativa, aDHEvento, aFusoHorario, aSequenciaEvento));
}

// Turns the manifestation number into a catalogue row, checks the request, sends it in a batch of
// its own and, once it is accepted, builds the recipient file. Failures of the first checks keep
// their own exception types; those raised from the document check to the send are wrapped in one.
std::string TkrvNFeEventos::ManifestacaoDestinatario(int aTpEvento, TArgumentosEvento aArgs) {
  const TEventoDef* tipo = nullptr;
  // Rows with TipoManifestacao 0 are not manifestations. Without the first test, an aTpEvento of 0
  // would match one of them instead of being refused. The loop does not stop at a match, so the
  // numbers must stay unique in the table: of two equal ones the later row would win.
  for (const TEventoDef& e : Eventos())
    if (e.TipoManifestacao != 0 && e.TipoManifestacao == aTpEvento) tipo = &e;
  if (!tipo)
    throw EkrvNFeEventosTipoEventoException("Tipo do evento inválido.Apenas 1,2,3 e 4 são aceitos", DiretorioLogErro());
  const std::string codigo = tipo->Codigo;
  // Just this one of the manifestations has its justification checked for length.
  const bool comJustificativa = codigo == kEventoOperacaoNaoRealizada;
  aArgs.aFusoHorario = ComPadrao(aArgs.aFusoHorario, kFusoPadrao);
  const std::string& chave = aArgs.aChaveNFe;
  const std::string& cnpjCpf = aArgs.aCNPJCPF;
  ChecarDadosCancelamento(aArgs.aDataHoraEvento, aArgs.aFusoHorario, chave, DiretorioLogErro());
  // Counts characters after trimming, so blanks at the ends do not help: ten letters between two
  // runs of five spaces count as 10 and are refused.
  if (comJustificativa && rtl::Utf8Length(rtl::Trim(aArgs.aJustificativa)) < 15)
    throw EkrvNFeEventosJustificativaInvalidException("Justificativa deve possuir no mínimo 15 caracteres.",
                                                      DiretorioLogErro());
  FUltimaFalhaXmlDestinatario.clear();
  // Declared outside the try block because the status check and the recipient step use them after
  // it.
  std::string assinado, resposta, logRetorno;
  try {
    FTpEvento = codigo;
    // The length picks the kind and the digits test confirms it: 14 digits are checked as a CNPJ,
    // 11 as a CPF. A CPF written with dots and a dash also has 14 characters, but it fails the
    // digits test, then the length of 11, and ends in the last branch.
    if (cnpjCpf.size() == 14 && rtl::IsDigits(cnpjCpf)) {
      if (!TkrvTarnUtils::ValidateCNPJ(cnpjCpf))
        throw EkrvNFeEventosCNPJInvalidException("CNPJ é inválido.", DiretorioLogErro());
    } else if (cnpjCpf.size() == 11 && rtl::IsDigits(cnpjCpf)) {
      if (!TkrvTarnUtils::ValidateCPF(cnpjCpf))
        throw EkrvNFeEventosCPFInvalidException("CPF é inválido.", DiretorioLogErro());
    } else {
      throw EkrvNFeEventosCNPJCPFInvalidException("Campo CNPJ/CPF é inválido.", DiretorioLogErro());
    }
    aArgs.aTpEvento = codigo;
    // The document just checked is written as the author, not the configured CNPJ.
    const std::string pedido = EscreverEvento(*tipo, aArgs, cnpjCpf);
    assinado = AssinarEvento(pedido);
    std::string logEnvio;
    // The batch number is fixed at "1", as this operation takes none from its caller. The batch is
    // checked against the schema command given here, and logRetorno is filled for the recipient
    // step.
    resposta = EnviarLoteEventos("1", "envio_manifestacaodestinatario.xml", "ENVIOMANDEST", assinado,
                                 kLogEnvioManifestacao, kLogRetornoManifestacao, logEnvio, logRetorno);
  } catch (const std::exception& e) {
    // A refused CNPJ or CPF also leaves through here, so callers see this type with the first
    // message quoted inside it, not the specific exception thrown above.
    throw EkrvNFeEventosException::CreateFmt(
        "Um problema foi encontrado durante o Envio de Manifestação do Destinatário: \"%s\"", {std::string(e.what())},
        DiretorioLogErro());
  }
  const std::string cStat = CStatRetEvento(*FUtils, resposta);
  // The accepted codes differ from those of the cancellation: 136 counts here and 155 does not.
  if (cStat != "135" && cStat != "136") return resposta;
  const std::string id = codigo + chave + Sequencia(aArgs.aSequenciaEvento);
  PassoDestinatario(resposta, logRetorno, "ID" + id, [&] {
    TkrvNFeEventoXmlManifestacaoDestinatario dest;
    dest.SetPathLog(DiretorioLogErro());
    dest.SetTipoEvento(codigo);
    dest.SetLogPedMan(assinado);
    dest.SetLogRetMan(resposta);
    // The template comes from the confirmation's row whichever manifestation was sent, while the
    // file suffix below comes from the row of the one sent.
    dest.SetTemplate(CarregarTemplate(Evento(kEventoConfirmacaoOperacao).Destinatario.Template));
    dest.SetIdNFe(id);
    const std::string texto = dest.GerarXmlManifestacaoDestinatario(DiretorioLogErro());
    // Here the log setting is read after the text is built, unlike in the cancellation: with logs
    // off the text is still generated, and its failures can still occur, but nothing is written.
    if (rtl::Trim(texto).empty() || !FUtils->SalvarLogs()) return;
    // Named by key and suffix alone, so a repeated manifestation of the same kind for one key aims
    // at the same file.
    GravarArquivoDestinatario(
        {rtl::JoinPath(FUtils->ExpandPath(DiretorioXmlDestinatario()), chave + tipo->Destinatario.Sufixo),
         texto,
         TFormaDestinatario::LinhasComBOM,
         [&](const std::string& aArquivo) { DispararOnXmlManDestinatario(aArquivo); }});
  });
  return resposta;
}

}  // namespace krv
