// The engine's event operations: each is a line of its event's catalogue row (telemetry action, failure
// handling and text, the component's mode and server, how the component is reached) and a call on the
// events component with the line's argument preparation. One frame runs every line.
#include <functional>
#include <string>
#include <string_view>

#include "common/krvNFeException.h"
#include "engine/krvNFe.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

// The generic batches belong to no one event.
const TEncaminhamentoEventos kEventosDataSet{"EnviarEventoGenericoDataSet", TFalhaEventos::ContarEmbrulhar,
                                             "Erro ao enviar evento genérico DataSet: ", kPassoReforma};
// Failures are counted under their own class and message, then leave wrapped: a message "X"
// reaches the caller as "Erro ao enviar evento genérico TX2: X".
const TEncaminhamentoEventos kEventosTX2{"EnviarEventoGenericoTX2", TFalhaEventos::ContarEmbrulhar,
                                         "Erro ao enviar evento genérico TX2: ", kPassoReforma};

// Hands back a reference into the event's catalogue entry, so no row is copied. This is the row
// for sends made from separate fields; the XML sends, the builds and the signatures take other
// rows of the same entry.
const TEncaminhamentoEventos& Campos(const char* aCodigo) { return Evento(aCodigo).Motor.Campos; }

}  // namespace

// The action is recorded before anything can fail, so a call that breaks during configuration
// still shows in telemetry. aChamada runs inside the try: whatever a caller does in its lambda,
// argument preparation included, gets the failure handling of aLinha, while work done before
// calling here does not. Only exceptions derived from std::exception are handled; another type
// passes through untouched.
std::string TkrvNFe::EncaminharEventos(const TEncaminhamentoEventos& aLinha,
                                       const std::function<std::string(TkrvNFeEventos&)>& aChamada) {
  RegistrarAcaoTelemetria(aLinha.Acao);
  // A row without a failure name of its own is reported under its action.
  const std::string_view nomeFalha = aLinha.NomeFalha ? aLinha.NomeFalha : aLinha.Acao;
  auto embrulhar = [&](const std::string& aMensagem) {
    // Built on demand and not up front, because constructing the exception already writes to the
    // error log. Rows that only count or pass never reach it.
    return EkrvNFeException(aLinha.Prefixo + aMensagem, DiretorioLogErro());
  };
  try {
    // The push sets UF, UFWS and the mode again: the row's steps last for this call only.
    ConfigurarEventos();
    // The row's steps go through this reference before ObterEventos() is considered below, so its
    // call finds the mode and the server already set.
    TkrvNFeEventos& eventos = EventosSemChecagem();
    // The steps are separate bits, so a row may combine several, and they run in this fixed order.
    // With both kPassoNacional and kPassoReforma set, the Reforma call is the later one.
    if (aLinha.Passos & kPassoSVCRS) eventos.SetModoOperacao(moSVCRS);
    if (aLinha.Passos & kPassoNacional) eventos.ConfigurarWsNacional();
    if (aLinha.Passos & kPassoReforma) eventos.ConfigurarWsEventosReforma();
    // kPassoSemChecagem hands over the reference already held. Without it ObterEventos() is
    // called, and whatever that throws is treated as a failure of this row.
    return aChamada((aLinha.Passos & kPassoSemChecagem) ? eventos : ObterEventos());
  } catch (const std::exception& e) {
    // An rtl exception gives its own message and class name for the report. Any other standard
    // exception is reported as plain "Exception" with its what() text.
    const rtl::Exception* rtlFalha = dynamic_cast<const rtl::Exception*>(&e);
    const std::string mensagem = rtlFalha ? rtlFalha->Message() : e.what();
    const char* classe = rtlFalha ? rtlFalha->ClassName() : "Exception";
    switch (aLinha.Falha) {
      // Telemetry sees what the caller will see: the wrapped class and the prefixed text. With
      // prefix "P: " and message "m", both carry "P: m".
      case TFalhaEventos::EmbrulharContar:
        RegistrarExcecaoTelemetria(nomeFalha, "EkrvNFeException", aLinha.Prefixo + mensagem);
        throw embrulhar(mensagem);
      // Wrapped for the caller, with no exception record made here.
      case TFalhaEventos::Embrulhar:
        throw embrulhar(mensagem);
      // The bare throw sends on the very exception that was caught, so a caller can still catch
      // its specific type. The row's prefix is not used.
      case TFalhaEventos::Contar:
        RegistrarExcecaoTelemetria(nomeFalha, classe, mensagem);
        throw;
      // Unlike EmbrulharContar, telemetry keeps the original class and the message without prefix;
      // only the caller gets the wrapped form.
      case TFalhaEventos::ContarEmbrulhar:
        RegistrarExcecaoTelemetria(nomeFalha, classe, mensagem);
        throw embrulhar(mensagem);
      case TFalhaEventos::Passar:
        throw;
    }
    // Reached only when Falha holds none of the values above. The failure still leaves, so the
    // function cannot end without a result.
    throw;
  }
}

std::string TkrvNFe::EncaminharXmlDestinatario(const TEventoDef& aEvento, const std::string& aIDEvento,
                                               const std::string& aLogEvento, const std::string& aLogRetEvento,
                                               const std::string& aSalvarComo) {
  return EncaminharEventos(aEvento.Motor.Destinatario, [&](TkrvNFeEventos& e) {
    const std::string xml = e.GerarXMLDestinatarioDe(aEvento, aIDEvento, aLogEvento, aLogRetEvento, aSalvarComo);
    // The string_view makes this a comparison of text, not of addresses. Only the EPEC document
    // loses its byte order mark; the others are returned as the component gave them.
    return std::string_view(aEvento.Codigo) == kEventoEPEC ? TkrvTarnUtils::RemoveBOM(xml) : xml;
  });
}

// Nome becomes the engine method and Codigo picks the catalogue entry. Behaviour common to these
// methods belongs in EncaminharXmlDestinatario, so that the macro stays a plain hand-over.
#define KRV_XML_DESTINATARIO_EVENTO(Nome, Codigo)                                                         \
  std::string TkrvNFe::Nome(const std::string& aIDEvento, const std::string& aLogEvento,                  \
                            const std::string& aLogRetEvento, const std::string& aSalvarComo) {           \
    return EncaminharXmlDestinatario(Evento(Codigo), aIDEvento, aLogEvento, aLogRetEvento, aSalvarComo);  \
  }
// One definition per name in the list. Each name must also be declared in TkrvNFe with these four
// parameters, or the build fails.
KRV_XML_DESTINATARIO_EVENTOS(KRV_XML_DESTINATARIO_EVENTO)
#undef KRV_XML_DESTINATARIO_EVENTO

// The signed-XML sends: one line each, from the list the component shares.
#define KRV_ENVIO_XML_EVENTO(Nome, Codigo)                                                             \
  std::string TkrvNFe::Nome(const std::string& aIdLote, const std::string& aXml) {                     \
    return EncaminharEventos(Evento(Codigo).Motor.XmlOuCampos(),                                       \
                             [&](TkrvNFeEventos& e) { return e.Nome(aIdLote, aXml); });                \
  }
KRV_EVENTOS_ENVIO_XML(KRV_ENVIO_XML_EVENTO)
#undef KRV_ENVIO_XML_EVENTO

// ---- Sends and cancellations ----

std::string TkrvNFe::EncaminharCampos(const char* aCodigo, const std::string& aIdLote,
                                      const TArgumentosEvento& aArgumentos) {
  // The one code selects both the row that governs the frame and the definition the component
  // sends by, so the two cannot drift apart. Capturing by reference is enough, since the frame
  // runs the lambda before it returns.
  return EncaminharEventos(Campos(aCodigo),
                           [&](TkrvNFeEventos& e) { return e.EnviarCampos(Evento(aCodigo), aIdLote, aArgumentos); });
}

std::string TkrvNFe::EnviarCCe(const std::string& aNotaID, const std::string& aTextoCorrecao,
                               const std::string& aDataHoraEvento, const std::string& aOrgao,
                               const std::string& aIdLote, int aSequenciaEvento, const std::string& aFusoHorario) {
  // The arguments as one record, built here once and handed down.
  return EncaminharEventos(Campos(kEventoCCe), [&](TkrvNFeEventos& e) {
    // Accents are removed inside the lambda, so a failure here gets the CC-e row's handling like a
    // failure of the send itself.
    const std::string texto = ObterUtils().DynamicRemoveAccents(aTextoCorrecao, CaracteresRemoverAcentos());
    return e.EnviarCampos(Evento(kEventoCCe), aIdLote,
                          ArgumentosCCe(aNotaID, texto, aDataHoraEvento, aOrgao, aSequenciaEvento, aFusoHorario));
  });
}

std::string TkrvNFe::EnviarEPEC(const std::string& aXMLEpecAssinado) {
  // Takes the Xml row directly, where the generated signed-XML sends ask XmlOuCampos() for theirs.
  // There is no separate batch id: the signed text is the whole input.
  return EncaminharEventos(Evento(kEventoEPEC).Motor.Xml, [&](TkrvNFeEventos& e) { return e.EnviarEPEC(aXMLEpecAssinado); });
}

std::string TkrvNFe::EnviarManifestacaoDestinatario(int aTpEvento, const std::string& aNotaID,
                                                    const std::string& aCNPJCPF, const std::string& aJustificativa,
                                                    const std::string& aDataHoraEvento, int aSequenciaEvento,
                                                    const std::string& aFusoHorario, const std::string&) {
  // The row is that of kEventoConfirmacaoOperacao whatever aTpEvento says, so all types given here
  // share one telemetry action and one failure text. The type itself only travels on to the
  // component. The last parameter is accepted and not used.
  return EncaminharEventos(Campos(kEventoConfirmacaoOperacao), [&](TkrvNFeEventos& e) {
    // Accents go first and Escape runs last, so that what Escape produces enters the arguments
    // unaltered.
    const std::string justificativa =
        TkrvTarnUtils::Escape(ObterUtils().DynamicRemoveAccents(aJustificativa, CaracteresRemoverAcentos()));
    return e.ManifestacaoDestinatario(aTpEvento, ArgumentosManifestacao(aNotaID, aCNPJCPF, justificativa,
                                                                        aDataHoraEvento, aFusoHorario,
                                                                        aSequenciaEvento));
  });
}

std::string TkrvNFe::CancelarNFeEvento(const std::string& aNotaID, const std::string& aNumProtocolo,
                                       const std::string& aJustificativa, const std::string& aDataHoraEvento,
                                       int aSequenciaEvento, const std::string& aFusoHorario,
                                       const std::string& aIdLote) {
  return EncaminharEventos(Campos(kEventoCancelamentoNFe), [&](TkrvNFeEventos& e) {
    // The same order as in the manifestation: remove accents, then escape. The component's own
    // cancellation method is called here, not EnviarCampos.
    const std::string justificativa =
        TkrvTarnUtils::Escape(ObterUtils().DynamicRemoveAccents(aJustificativa, CaracteresRemoverAcentos()));
    return e.CancelarNFeEvento(aIdLote, ArgumentosCancelamentoNFe(aNotaID, aNumProtocolo, justificativa,
                                                                  aDataHoraEvento, aSequenciaEvento, aFusoHorario));
  });
}

std::string TkrvNFe::EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                             const std::string& aNumProtocolo, const std::string& aDataHoraEvento,
                                             const std::string& aOrgao, TTipoPedidoProrrogacao aTpEvento,
                                             int aSequenciaEvento, const std::string& aFusoHorario) {
  return EncaminharEventos(Campos(kEventoPedidoProrrogacaoICMS), [&](TkrvNFeEventos& e) {
    // The items the host added to the component's list go with this request, and leave the list once sent.
    TkrvAdicionaPedidoProrrogacao& itens = *e.ItensQuantidade();
    // The answer is held in a local because the list has to be emptied between the send and the
    // return. If EnviarCampos throws, LimparLista is not reached: two items whose send failed are
    // still two for the next attempt.
    std::string resposta = e.EnviarCampos(
        Evento(kEventoPedidoProrrogacaoICMS), aIdLote,
        ArgumentosPedidoProrrogacao(aChaveNFe, aNumProtocolo, aDataHoraEvento, aOrgao,
                                    TipoPedidoProrrogacaoParaTexto(aTpEvento), aSequenciaEvento, aFusoHorario, itens));
    itens.LimparLista();
    return resposta;
  });
}

std::string TkrvNFe::CancelarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                               const std::string& aNumProtocolo, const std::string& aDataHoraEvento,
                                               TTipoCancelamentoPedidoProrrogacao aTpEvento, int aSequenciaEvento,
                                               const std::string& aFusoHorario) {
  return EncaminharEventos(Campos(kEventoCancelamentoPedidoProrrogacaoICMS), [&](TkrvNFeEventos& e) {
    // The enum becomes text inside the lambda, so a failed conversion is handled by this event's
    // row. No item list takes part in the cancellation.
    return e.CancelarPedidoProrrogacao(
        aIdLote, ArgumentosCancelamentoPedidoProrrogacao(aChaveNFe, aNumProtocolo, aDataHoraEvento,
                                                         TipoCancelamentoPedidoProrrogacaoParaTexto(aTpEvento),
                                                         aSequenciaEvento, aFusoHorario));
  });
}

std::string TkrvNFe::EnviarAtorInteressado(const std::string& aChaveNFe, const std::string& aOrgao,
                                           const std::string& aDataHoraEvento, const std::string& aIdLote,
                                           const std::string& aOrgaoAutor, const std::string& aCnpjCpfAutorizado,
                                           const std::string& aVersaoAplicativo, int aSequenciaEvento, int aTpAutor,
                                           int aTpAutorizacao, const std::string& aFusoHorario) {
  // The record is filled before the frame starts. An exception from these conversions therefore
  // goes straight to the caller, without the event's telemetry or prefix; the same holds for the
  // methods below that fill a record first.
  TArgumentosEvento a =
      ArgumentosComAplicativo(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aOrgaoAutor = aOrgaoAutor;
  a.aCnpjCpfAutorizado = aCnpjCpfAutorizado;
  // Converted by this event's own function; the delivery events fill the same field through a
  // different one, so the two must not be swapped.
  a.aTpAutor = TipoAtorInteressadoParaTexto(aTpAutor);
  a.aTpAutorizacao = TipoAutorizacaoAtorInteressadoParaTexto(aTpAutorizacao);
  return EncaminharCampos(kEventoAtorInteressado, aIdLote, a);
}

std::string TkrvNFe::EnviarComprovanteEntrega(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
    const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aDataHoraEntrega,
    const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aNumDocIdent,
    const std::string& aNomeAssinanteComp, const std::string& aLatitude, const std::string& aLongitude,
    const std::string& aPathImagemEntrega, int aSequenciaEvento, int aTpAutor) {
  TArgumentosEvento a =
      ArgumentosComAplicativo(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aOrgaoAutor = aOrgaoAutor;
  // The send and its cancellation share this converter, so one aTpAutor number gives the same text
  // in both.
  a.aTpAutor = TipoAtorComprovanteEntregaParaTexto(aTpAutor);
  a.aDataHoraEntrega = aDataHoraEntrega;
  a.aNumDocIdent = aNumDocIdent;
  a.aNomeAssinanteComp = aNomeAssinanteComp;
  a.aLatitude = aLatitude;
  a.aLongitude = aLongitude;
  // Only the path is passed on; the image is not opened here.
  a.aPathImagemEntrega = aPathImagemEntrega;
  return EncaminharCampos(kEventoComprovanteEntrega, aIdLote, a);
}

std::string TkrvNFe::CancelarComprovanteEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                                const std::string& aNumProtocoloEvento, const std::string& aOrgao,
                                                const std::string& aOrgaoAutor, const std::string& aVersaoAplicativo,
                                                const std::string& aDataHoraEvento, const std::string& aFusoHorario,
                                                int aSequenciaEvento, int aTpAutor) {
  TArgumentosEvento a =
      ArgumentosComAplicativo(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aOrgaoAutor = aOrgaoAutor;
  a.aTpAutor = TipoAtorComprovanteEntregaParaTexto(aTpAutor);
  // The cancellation carries the event's protocol number in place of the delivery details, which
  // are not set again.
  a.aNumProtocoloEvento = aNumProtocoloEvento;
  return EncaminharCampos(kEventoCancelamentoComprovanteEntrega, aIdLote, a);
}

std::string TkrvNFe::EnviarInsucessoEntrega(
    const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
    const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aDataHoraTentativaEntrega,
    const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aNumTentativa,
    const std::string& aLatitude, const std::string& aLongitude, const std::string& aPathImagemTentativaEntrega,
    const std::string& aJustMotivo, int aSequenciaEvento, int aTpMotivo) {
  TArgumentosEvento a =
      ArgumentosComAplicativo(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  a.aOrgaoAutor = aOrgaoAutor;
  // The attempt has its own date and image fields, apart from aDataHoraEntrega and
  // aPathImagemEntrega of a completed delivery. Filling those instead would leave this event's
  // fields unset.
  a.aDataHoraTentativaEntrega = aDataHoraTentativaEntrega;
  a.aNumTentativa = aNumTentativa;
  a.aLatitude = aLatitude;
  a.aLongitude = aLongitude;
  a.aPathImagemTentativaEntrega = aPathImagemTentativaEntrega;
  // The reason is a number turned into text by its converter, while aJustMotivo goes into the
  // record as it was given.
  a.aTpMotivo = TipoInsucessoEntregaParaTexto(aTpMotivo);
  a.aJustMotivo = aJustMotivo;
  return EncaminharCampos(kEventoInsucessoEntrega, aIdLote, a);
}

std::string TkrvNFe::CancelarInsucessoEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                              const std::string& aNumProtocoloEvento, const std::string& aOrgao,
                                              const std::string& aOrgaoAutor, const std::string& aVersaoAplicativo,
                                              const std::string& aDataHoraEvento, const std::string& aFusoHorario,
                                              int aSequenciaEvento) {
  TArgumentosEvento a =
      ArgumentosComAplicativo(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo, aFusoHorario, aSequenciaEvento);
  // Neither an author type nor a reason is set: those fields stay as ArgumentosComAplicativo left
  // them.
  a.aOrgaoAutor = aOrgaoAutor;
  a.aNumProtocoloEvento = aNumProtocoloEvento;
  return EncaminharCampos(kEventoCancelamentoInsucessoEntrega, aIdLote, a);
}

// The field forms of the shared list: one line each.
#define KRV_CAMPOS_EVENTO(Nome, Codigo, Parametros, Proprios)                                                  \
  std::string TkrvNFe::Nome Parametros {                                                                       \
    TArgumentosEvento a = ArgumentosComAplicativo(aChaveNFe, aOrgao, aDataHoraEvento, aVersaoAplicativo,       \
                                                  aFusoHorario, aSequenciaEvento);                             \
    Proprios;                                                                                                  \
    return EncaminharCampos(Codigo, aIdLote, a);                                                               \
  }
// Parametros is a whole parenthesised parameter list and must use the names the macro body reads,
// such as aChaveNFe, aIdLote and aSequenciaEvento. Proprios is the code that sets the event's own
// fields on the record a, and runs before the send.
KRV_EVENTOS_CAMPOS(KRV_CAMPOS_EVENTO)
#undef KRV_CAMPOS_EVENTO

// ---- Generic event batches ----

std::string TkrvNFe::EnviarEventosDataSet(table::TTable* aDataSet) {
  // The pointer is passed on as given and is not released here.
  return EncaminharEventos(kEventosDataSet, [&](TkrvNFeEventos& e) { return e.EnviarEventosDataSet(aDataSet); });
}

std::string TkrvNFe::EnviarEventosTX2(const std::string& aEventoTX2) {
  return EncaminharEventos(kEventosTX2, [&](TkrvNFeEventos& e) { return e.EnviarEventosTX2(aEventoTX2); });
}

// ---- The CC-e Id, and the retired queries ----

std::string TkrvNFe::GerarIdCCe(const std::string& aChaveNFe, int aSeqEvento) {
  // Runs outside the events frame, since the Id is put together from text alone and no component
  // has to be configured.
  return ExecutarOperacao("GerarIdCCe", [&] {
    // Only the length is tested: 44 characters, the size of an NF-e access key.
    if (aChaveNFe.size() != 44)
      throw EkrvNFeGerarIdCCeException("Chave inválida para Gerar ID da CCe.", DiretorioLogErro());
    if (aSeqEvento <= 0)
      throw EkrvNFeGerarIdCCeException("Sequência Evento inválida para Gerar ID da CCe.", DiretorioLogErro());
    const std::string sequencia = std::to_string(aSeqEvento);
    // The sequence is padded to two digits: 3 gives "03" and 12 stays "12". From 100 on it takes
    // three digits, since nothing cuts it.
    return "ID" + std::string(kEventoCCe) + aChaveNFe + (aSeqEvento < 10 ? "0" : "") + sequencia;
  });
}

std::string TkrvNFe::ConsultarNFeDestinadas(int, int, const std::string&) {
  // There is no return statement: the body relies on FalharObsoleto leaving by an exception.
  FalharObsoleto("ConsultarNFeDestinadas", "O método ConsultarNFeDestinadas está obsoleto. Utilize: ConsultarDistribuicaoDFe");
}

std::string TkrvNFe::DownloadNFe(const std::string&, const std::string&) {
  FalharObsoleto("DownloadNFe", "O método DownloadNFe está obsoleto. Utilize: ConsultarDistribuicaoDFeChave");
}

// ---- Building and signing ----

std::string TkrvNFe::MontarXmlCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                                  const std::string& aDataHoraEvento, const std::string& aOrgao, int aSequenciaEvento,
                                  const std::string& aFusoHorario) {
  // Building has its own row, so its telemetry and failure text can differ from those of the send.
  // The correction text is handed over as received.
  return EncaminharEventos(Evento(kEventoCCe).Motor.Montar, [&](TkrvNFeEventos& e) {
    return e.MontarEvento(kEventoCCe,
                          ArgumentosCCe(aChaveNFe, aTextoCorrecao, aDataHoraEvento, aOrgao, aSequenciaEvento,
                                        aFusoHorario));
  });
}

std::string TkrvNFe::MontarEPEC(const std::string& aIdLote, const std::string& aXmlEnvio, const std::string& aDHEvento,
                                const std::string& aFusoHorario) {
  // The component builds the event from the XML in aXmlEnvio, so no argument record is prepared
  // here.
  return EncaminharEventos(Evento(kEventoEPEC).Motor.Montar, [&](TkrvNFeEventos& e) {
    return e.MontarXmlEPEC(aIdLote, aXmlEnvio, aDHEvento, aFusoHorario);
  });
}

std::string TkrvNFe::AssinarCCe(const std::string& aXmlCCe) {
  // The result is the component's answer, unchanged; sending is a separate call.
  return EncaminharEventos(Evento(kEventoCCe).Motor.Assinar, [&](TkrvNFeEventos& e) { return e.AssinarCCe(aXmlCCe); });
}

std::string TkrvNFe::AssinarEPEC(const std::string& aXMLEpec) {
  return EncaminharEventos(Evento(kEventoEPEC).Motor.Assinar, [&](TkrvNFeEventos& e) { return e.AssinarEPEC(aXMLEpec); });
}

}  // namespace krv
