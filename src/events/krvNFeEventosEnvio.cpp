// Signing of events, the envelopes and posts of the event and query services, the batch sends with their
// logs, and the recipient file of a sent event.
#include <iterator>
#include <utility>

#include "common/krvNFeAssinatura.h"
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "events/krvNFeEventosBase.h"
#include "events/krvNFeEventosOperacoes.h"
#include "events/krvNFeEventosUtils.h"
#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// Where the state code goes in a service's envelope.
enum class TCodigoUF {
  Nenhum,           // the message alone
  AntesDa60,        // cUF and the message before 6.0; the message alone from 6.0 on
  ChaveAntesDa60,   // the key's first two digits and the message before 6.0
  ForaDaANNa60,     // cUF and the message, except in 6.0 outside the national environment
};

// One service the events post to.
struct TServicoRow {
  // The value Servico() searches by. The table holds one row for each service.
  TServicoNFe Servico;
  const char* Chave;     // servers-file key
  const char* Envelope;  // envelope template
  const char* Acao;      // SOAP action after the NF-e namespace
  TCodigoUF CodigoUF;
  bool Aparar = false;   // the message without the blanks and control characters at its ends
};

// The event reception has to stay the first row, because Servico() falls back on row zero for a
// service that is not listed.
constexpr TServicoRow kServicos[] = {
    {TServicoNFe::RecepcaoEvento, "nfeRecepcaoEvento4", "envio.soap", "/wsdl/NFeRecepcaoEvento4/NFeRecepcaoEvento4",
     TCodigoUF::AntesDa60},
    {TServicoNFe::Consulta, "NfeConsulta2", "pedido_consultanf.soap", "/wsdl/NfeConsulta2/nfeConsultaNF2",
     TCodigoUF::ChaveAntesDa60},
    {TServicoNFe::ConsultaNFeDestinadas, "nfeConsultaNFDest", "consulta_dest.soap",
     "/wsdl/NfeConsultaDest/nfeConsultaNFDest", TCodigoUF::ForaDaANNa60},
    {TServicoNFe::DistribuicaoDFe, "nfeConsultaDFe", "consulta_dfe.soap", "/wsdl/NFeDistribuicaoDFe", TCodigoUF::Nenhum},
    {TServicoNFe::DistribuicaoDFeInteresse, "nfeDistDFeInteresse", "consulta_dest.soap",
     "/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse", TCodigoUF::ForaDaANNa60},
    {TServicoNFe::DownloadNFe, "NFeDownloadNf", "evento_downloadNFe.soap", "/wsdl/NfeDownloadNF/nfeDownloadNF",
     TCodigoUF::ForaDaANNa60, true},
};
// Before 6.0 the event reception has another action and WSDL namespace.
constexpr const char* kAcaoRecepcaoEventoAntes60 = "/wsdl/RecepcaoEvento/nfeRecepcaoEvento";
// These are only the tails of the namespaces. NamespaceRecepcaoEvento puts ObterNamespace() before
// the one that the manual version calls for.
constexpr const char* kNamespaceRecepcaoEvento = "/wsdl/NFeRecepcaoEvento4";
constexpr const char* kNamespaceRecepcaoEventoAntes60 = "/wsdl/RecepcaoEvento";

// Linear search by service. It does not fail for a service without a row: that one gets the event
// reception's key, envelope and action, so a new service needs its own row in the table.
const TServicoRow& Servico(TServicoNFe aServico) {
  for (const TServicoRow& row : kServicos)
    if (row.Servico == aServico) return row;
  return kServicos[0];
}

// Sought inside the text of a failed post's exception. PostarEvento repeats the post only when it
// is found.
constexpr const char* kNaoEncontrado404 = "Not Found (404)";

std::string OuPadrao(const std::string& aValor, const char* aPadrao) { return aValor.empty() ? aPadrao : aValor; }

}  // namespace

// ---- Signing ----

std::string TkrvEventos::CompactarAssinatura(const std::string& aXml) {
  std::string xml = aXml;
  for (const char* tag : {"KeyInfo", "SignatureValue"}) {
    // Read from xml, not from aXml, so the second tag is sought in the text the first one has
    // already changed.
    const std::string antigo = TkrvEventosXMLUtils::GetValueTag(tag, xml);
    std::string novo = antigo;
    // Pairs of blanks are deleted, not collapsed: three leave one, four leave none.
    for (std::size_t p = novo.find("  "); p != std::string::npos; p = novo.find("  ")) novo.erase(p, 2);
    // An empty text gives nothing to search for, and an unchanged one needs no replacement.
    if (!antigo.empty() && novo != antigo)
      xml = rtl::StringReplace(xml, antigo, novo, rtl::TReplaceFlags::rfReplaceAllIgnoreCase);
  }
  return xml;
}

// Returns the signed events one after another with nothing between them, the form MontarLote puts
// into the batch template. The certificate is checked before the text is looked at, and an error
// in one event abandons the whole batch.
std::string TkrvEventos::AssinarEvento(const std::string& aXml) {
  VerificarCertificado();
  if (aXml.empty())
    throw EkrvEventoCheckParams("Não foi possível Assinar o evento, o arquivo informado está vazio", DiretorioLogErro());
  if (!FUtils->IsValidXml(aXml))
    throw EkrvEventoCheckParams("Não foi possível Assinar o evento, o arquivo ou seu conteúdo está inválido.", "");
  std::string assinados;
  std::string modelo;  // the signing envelope, read once for the batch
  // The batch is read once for all its events.
  const rtl::TStringList eventos = TkrvEventosXMLUtils::ObterEventos(aXml);
  // Taken by value because the list is const and the text is rewritten below.
  for (std::string evento : eventos.Items()) {
    if (evento.empty()) continue;
    // Line breaks go before the digest is taken: removed after it, they would break the signature.
    evento = rtl::StringReplace(TkrvTarnUtils::Escape(evento), "\r\n", "");
    // Also done before signing, so that the digest covers the text that is really sent.
    evento = rtl::StringReplace(evento, "º", "o");
    // Loaded at the first event that is not empty. A batch without one never reads the template
    // and gives an empty result.
    if (modelo.empty()) modelo = CarregarTemplate("assinarEvento.xml");
    const std::string envelope = rtl::Format(modelo, {evento, ""});
    // The signature covers infEvento only. Compacting afterwards touches just KeyInfo and
    // SignatureValue, which XML signatures keep outside SignedInfo, and blanks do not count in
    // their base64 contents.
    std::string assinado = CompactarAssinatura(AssinarElemento(*FTarn, envelope, "infEvento", DiretorioLogErro()));
    // Signed events are joined and placed inside a batch, and an XML declaration may stand only at
    // the very start of a document. Just this exact spelling is looked for, and only its first
    // occurrence is erased.
    if (const std::size_t p = assinado.find("<?xml version=\"1.0\"?>"); p != std::string::npos)
      assinado.erase(p, std::string_view("<?xml version=\"1.0\"?>").size());
    // The event lost its own line breaks before signing. The ones removed here came with the
    // envelope or the signature.
    assinados += rtl::StringReplace(assinado, "\r\n", "");
  }
  return assinados;
}

// ---- Envelopes and posts ----

std::string TkrvEventos::MontarEnvelope(TServicoNFe aServico, const std::string& aMensagem) {
  // The row decides whether the template is filled with one value, the message, or with two, the
  // state code first and the message second. The template loaded for the manual version has to
  // have the matching places in that order.
  const TServicoRow& row = Servico(aServico);
  const bool v60 = VersaoManual() == vm60;
  const std::string modelo = CarregarTemplate(row.Envelope);
  switch (row.CodigoUF) {
    case TCodigoUF::Nenhum: return rtl::Format(modelo, {aMensagem});
    case TCodigoUF::AntesDa60: return v60 ? rtl::Format(modelo, {aMensagem}) : rtl::Format(modelo, {CodigoUF(), aMensagem});
    case TCodigoUF::ChaveAntesDa60:
      // The state comes from the key being asked about, not from the settings: a key that begins
      // with 3524 gives 35, even where the company is in another state. The key is read back from
      // the message, so the message must carry a chNFe.
      return v60 ? rtl::Format(modelo, {aMensagem})
                 : rtl::Format(modelo, {rtl::Utf8LeftStr(ObterValorTag("chNFe", aMensagem), 2), aMensagem});
    case TCodigoUF::ForaDaANNa60:
      // With version 6.0 and UF "SP" the message goes alone. With 6.0 and UF "AN", or with any
      // earlier version, CodigoUF() goes before it.
      return v60 && UF() != "AN" ? rtl::Format(modelo, {aMensagem}) : rtl::Format(modelo, {CodigoUF(), aMensagem});
  }
  // Every listed case returns above, so this is reached only with a value outside the enumeration.
  return {};
}

// Posts an event batch, trying a second time only when the first attempt fails with a 404. Key,
// action and envelope all depend on the manual version, and have to be chosen together.
std::string TkrvEventos::PostarEvento(const std::string& aLote, const std::string& aServico) {
  const bool v60 = VersaoManual() == vm60;
  // In 6.0 aServico is ignored and the table's key is used. Before 6.0 an nfeRecepcaoEvento3 entry
  // in the servers file wins over aServico, which is used only when that entry is not defined.
  const std::string chave =
      v60 ? Servico(TServicoNFe::RecepcaoEvento).Chave
          : (ServidorDefinido("nfeRecepcaoEvento3") ? std::string("nfeRecepcaoEvento3") : aServico);
  const std::string acao = ObterNamespace() + (v60 ? Servico(TServicoNFe::RecepcaoEvento).Acao : kAcaoRecepcaoEventoAntes60);
  // Address and envelope are made outside the try: a failure in either goes straight to the
  // caller, and both attempts send exactly the same text to the same place.
  const std::string endereco = ObterEnderecoServidor(chave);
  const std::string envelope = MontarEnvelope(TServicoNFe::RecepcaoEvento, aLote);
  try {
    return FTarn->PostSOAP(endereco, envelope, acao);
  } catch (const std::exception& e) {
    // Any other failure leaves here with its original type and text.
    if (std::string_view(e.what()).find(kNaoEncontrado404) == std::string_view::npos) throw;
  }
  // The second and last attempt. Its failure is not caught, so a repeated 404 reaches the caller.
  return FTarn->PostSOAP(endereco, envelope, acao);
}

std::string TkrvEventos::PostarRecepcaoEvento(const std::string& aLote) { return PostarEvento(aLote, "nfeRecepcaoEvento"); }

std::string TkrvEventos::NamespaceRecepcaoEvento() {
  const std::string padrao =
      ObterNamespace() + (VersaoManual() == vm60 ? kNamespaceRecepcaoEvento : kNamespaceRecepcaoEventoAntes60);
  std::string lido;
  // The post has read the servers file by now; a post handed in without one has the standard's namespace.
  try {
    // The section is the web service's state, UFWS(), not UF(). A missing or blank entry leaves
    // lido empty, and so does a servers file that cannot be read. The standard's namespace is then
    // returned.
    lido = rtl::Trim(ObterServersIni().ReadString(UFWS(), "TargetNamespaceCCe", ""));
  } catch (const std::exception&) {
  }
  return lido.empty() ? padrao : lido;
}

// ---- The service pipeline's steps ----

// The events count no usage: the engine's forwarders do.
void TkrvEventos::ContarAcaoServico(std::string_view) {}

std::string TkrvEventos::GuardarServico(std::string_view, const std::function<std::string()>& aCorpo) {
  // Runs the body directly: no lock is taken and no exception is translated at this step.
  return aCorpo();
}

void TkrvEventos::PassosIniciais(const TOperacaoServico& aOperacao) {
  // Operations that do not ask for it run without a certificate check here.
  if (aOperacao.VerificarCertificado) VerificarCertificado();
}

void TkrvEventos::ValidarPedidoServico(const std::string& aPedido, const std::string& aComando) {
  ValidarEsquema(aPedido, aComando);
}

// Chooses a log's file name. FLogsEmCurso is set only while EnviarLote runs. Outside it, as in the
// queries, the name comes from type and id alone and nothing is reserved.
std::string TkrvEventos::NomeLogServico(const std::string& aTipo, const std::string& aId) {
  if (!FLogsEmCurso) return TkrvTarnUtils::GetLogFileName(aTipo, aId);
  // A batch send's names are chosen with its first log and held to its end.
  if (!FLogsEmCurso->Nomes) FLogsEmCurso->Nomes = ReservarLogs(aId, FLogsEmCurso->Tipos);
  // Uses the reserved id instead of aId, so the request and answer logs of one send share the same
  // id. After the first log of the send, aId no longer has any effect on the names.
  return TkrvTarnUtils::GetLogFileName(aTipo, FLogsEmCurso->Nomes->Id());
}

void TkrvEventos::GravarLogServico(const std::string& aTexto, const std::string& aTipo, const std::string& aId,
                                   const std::string& aArquivo) {
  FUtils->Log(aTexto, aTipo, aId, aArquivo, DiretorioLog());
}

std::string TkrvEventos::GravarLogVinculado(const std::string& aPedido, const std::string& aTipo,
                                            const std::string& aId) {
  // The name is chosen once and handed both to the writer and to the caller, so that the path
  // returned is that of the file written.
  const std::string arquivo = NomeLogServico(aTipo, aId);
  GravarLogServico(aPedido, aTipo, aId, arquivo);
  return arquivo;
}

// The address of a query's service, for its post; the event reception's post looks its own up (its key
// depends on the manual version and the servers file).
void TkrvEventos::ConferirServidores(const TOperacaoServico& aOperacao) {
  // Kept in the object until PostarServico takes it, so this step has to run before the post of a
  // query.
  FEnderecoServico = ObterEnderecoServidor(Servico(aOperacao.Servico).Chave);
}

std::string TkrvEventos::PostarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                                       const std::string& aPedido) {
  // Queries go through the table's row and return the post's answer as it came. Event batches
  // continue below, with their own choice of key, the 404 repeat and the opening of the envelope.
  if (aOperacao.Servico != TServicoNFe::RecepcaoEvento) {
    const TServicoRow& row = Servico(aOperacao.Servico);
    // Takes the address and clears the field, so that a later post cannot go to the address of an
    // earlier service.
    const std::string endereco = std::exchange(FEnderecoServico, std::string());
    return FTarn->PostSOAP(endereco, MontarEnvelope(row.Servico, row.Aparar ? rtl::Trim(aPedido) : aPedido),
                           ObterNamespace() + row.Acao);
  }
  // The batch is escaped here, once, just before the envelope is built. The query branch above
  // sends its request without this step.
  const std::string resposta = PostarRecepcaoEvento(TkrvTarnUtils::Escape(aPedido));
  // The caller asked for the whole SOAP answer, so the namespace is not looked up and nothing is
  // taken out of it.
  if (aChamada.RespostaComEnvelope) return resposta;
  return TkrvEventosXMLUtils::Eventos_DesenveloparSOAP(resposta, NamespaceRecepcaoEvento());
}

// A failed post reaches the caller as raised.
void TkrvEventos::FalharPostagem(std::string_view aPrefixoFalha, const std::exception& aFalha) {
  // With a prefix the failure becomes an EkrvNFeException, and its original type is lost to the
  // caller.
  if (!aPrefixoFalha.empty()) throw EkrvNFeException(std::string(aPrefixoFalha) + aFalha.what(), DiretorioLogErro());
  // Rethrows the exception being handled, so this method may be called only from inside a catch
  // block. Anywhere else a bare throw ends the program.
  throw;
}

std::string TkrvEventos::PastaLogErroServico() { return DiretorioLogErro(); }

std::string TkrvEventos::OndeEstaResposta(const std::string&) { return {}; }

void TkrvEventos::TratarResposta(const TOperacaoServico&, const TChamadaServico& aChamada,
                                 const TTrocaServico& aTroca, const std::string& aArquivoResposta) {
  if (!aChamada.Tratar) return;
  // The exchange arrives const, so a copy takes the answer's log name before the handler sees it.
  // EnviarLote's handler reads its return log path from this field.
  TTrocaServico troca = aTroca;
  troca.ArquivoResposta = aArquivoResposta;
  aChamada.Tratar(troca);
}

// ---- Sends ----

void TkrvEventos::VerificarAssinaturaLote(const std::string& aLote) {
  VerificarCertificado();
  if (!XmlAssinado(aLote)) throw EkrvEventoInvalidSigner("A nota não possui assinatura", DiretorioLogErro());
}

void TkrvEventos::ValidarLoteAssinado(const std::string& aLote, const std::string& aComando) {
  // The certificate and signature checks come first: an unsigned batch is refused for its missing
  // signature before its schema is looked at.
  VerificarAssinaturaLote(aLote);
  ValidarEsquema(aLote, aComando);
}

std::string TkrvEventos::MontarLote(const std::string& aNumLote, const std::string& aTemplateLote,
                                    const std::string& aEventosAssinados, TPastaTemplate aPasta) {
  // The digits check below would refuse an accented number too. Testing accents first gives that
  // case its own message.
  if (aNumLote != TkrvTarnUtils::RemoveAccents(aNumLote))
    throw EkrvEventoCheckParams::CreateFmt("Numero do Lote não pode conter acento: %s", {aNumLote}, DiretorioLogErro());
  // The batch number names the log files: the standard's idLote, up to 15 digits.
  if (!rtl::IsDigits(aNumLote) || aNumLote.size() > 15)
    throw EkrvEventoCheckParams::CreateFmt("Numero do Lote deve ter apenas dígitos, até 15: %s", {aNumLote},
                                           DiretorioLogErro());
  return TkrvEventosXMLUtils::RemoveHeaderXml(
      rtl::Format(CarregarTemplate(aTemplateLote, aPasta), {aNumLote, aEventosAssinados}));
}

std::string TkrvEventos::EnviarLote(const TEnvioLoteEvento& aEnvio, const std::string& aEventosAssinados,
                                    std::string* aArquivoLogEnvio, std::string* aArquivoLogRetorno) {
  // A copy of the shared constant, completed with this send's schema command and log types.
  TOperacaoServico operacao = kOperacaoEventosLote;
  operacao.Comando = aEnvio.Comando;
  operacao.LogPedido = aEnvio.TipoEnvio;
  operacao.LogResposta = aEnvio.TipoRetorno;
  // The batch number is the log id unless the caller gives another. A cancellation gives the key,
  // and the EPEC gives the idLote read from its own text.
  TChamadaServico chamada{.Id = aEnvio.Id.empty() ? aEnvio.NumLote : aEnvio.Id, .Verificar = aEnvio.Verificar};
  chamada.RespostaComEnvelope = aEnvio.RespostaComEnvelope;
  chamada.Pedido = [&] {
    // A caller that brings its batch ready made, as the EPEC does, skips the building and the
    // signature check below. aEventosAssinados and ChecarAssinatura then have no effect.
    if (aEnvio.Lote) return aEnvio.Lote();
    std::string lote = MontarLote(aEnvio.NumLote, aEnvio.TemplateLote, aEventosAssinados, aEnvio.PastaTemplate);
    if (aEnvio.ChecarAssinatura) VerificarAssinaturaLote(lote);
    return lote;
  };
  // The two log paths are written only when the answer is handled. If the send fails earlier, the
  // caller's strings keep what they held.
  chamada.Tratar = [&](const TTrocaServico& aTroca) {
    if (aArquivoLogEnvio) *aArquivoLogEnvio = aTroca.ArquivoPedido;
    if (aArquivoLogRetorno) *aArquivoLogRetorno = aTroca.ArquivoResposta;
  };
  // No other send of any engine that shares the folders takes this send's log names while it runs, nor one
  // that a waiting batch's link holds.
  TLogsEmCurso logs{.Tipos = {aEnvio.TipoEnvio, aEnvio.TipoRetorno}, .Nomes = nullptr};
  // Points to a local variable, so it must not outlive this call. From here on NomeLogServico
  // reserves names instead of composing them freely.
  FLogsEmCurso = &logs;
  // Clears the pointer on every way out, exceptions included. Being declared after logs, it is
  // destroyed first, so the pointer is gone before the record and its reserved names are.
  struct TFimDoEnvio {
    TLogsEmCurso*& Logs;
    ~TFimDoEnvio() { Logs = nullptr; }
  } fim{FLogsEmCurso};
  // Without a prefix, exceptions keep their own type, such as EkrvEventoInvalidSigner. With one
  // they all come out as EkrvNFeException, with the prefix before the text.
  if (aEnvio.PrefixoFalha.empty()) return ExecutarServico(operacao, chamada);
  try {
    return ExecutarServico(operacao, chamada);
  } catch (const std::exception& e) {
    throw EkrvNFeException(aEnvio.PrefixoFalha + e.what(), DiretorioLogErro());
  }
}

// Empty log types fall back on the general batch and receipt types. Both log paths are handed
// back, so that the caller can pass them on to the recipient file.
std::string TkrvEventos::EnviarLoteEventos(const std::string& aNumLote, const std::string& aTemplateLote,
                                           const std::string& aComandoEsquema, const std::string& aEventosAssinados,
                                           const std::string& aTipoLogEnvio, const std::string& aTipoLogRetorno,
                                           std::string& aArquivoLogEnvio, std::string& aArquivoLogRetorno) {
  return EnviarLote({.NumLote = aNumLote,
                     .TemplateLote = aTemplateLote,
                     .Comando = aComandoEsquema,
                     .TipoEnvio = OuPadrao(aTipoLogEnvio, kLogEnvioLote),
                     .TipoRetorno = OuPadrao(aTipoLogRetorno, kLogRecibo)},
                    aEventosAssinados, &aArquivoLogEnvio, &aArquivoLogRetorno);
}

std::string TkrvEventos::EnviarLoteEventos(const std::string& aNumLote, const std::string& aTemplateLote,
                                           const std::string& aComandoEsquema, const std::string& aEventosAssinados,
                                           const std::string& aTipoLogEnvio, const std::string& aTipoLogRetorno) {
  std::string envio, retorno;
  // Same send for callers that do not need the log paths, which are dropped here.
  return EnviarLoteEventos(aNumLote, aTemplateLote, aComandoEsquema, aEventosAssinados, aTipoLogEnvio,
                           aTipoLogRetorno, envio, retorno);
}

std::string TkrvEventos::EnviarLoteCancelamento(const std::string& aNumLote, const std::string& aChaveNFe,
                                                const std::string& aEventosAssinados, const std::string& aTipoLogEnvio,
                                                const std::string& aTipoLogRetorno, std::string* aArquivoLogRetorno) {
  // MontarLote makes this same check, but inside the send, where the failure would be wrapped.
  // Made here, it reaches the caller as EkrvEventoCheckParams and without the cancellation prefix.
  if (aNumLote != TkrvTarnUtils::RemoveAccents(aNumLote))
    throw EkrvEventoCheckParams::CreateFmt("Numero do Lote não pode conter acento: %s", {aNumLote}, DiretorioLogErro());
  return EnviarLote(
      {.NumLote = aNumLote,
       .Id = aChaveNFe,  // the key names the log files
       .TemplateLote = "evento_enviocancelar.xml",
       .Comando = "ENVIOCANCEVENTO",
       .TipoEnvio = OuPadrao(aTipoLogEnvio, kLogEnvioCancelamentoEvento),
       .TipoRetorno = OuPadrao(aTipoLogRetorno, kLogRetornoCancelamentoEvento),
       .Verificar =
           [&] {
             // The key becomes part of the log names, so it must be a valid access key. As this
             // runs within the send, its message does get the cancellation prefix.
             if (!ChaveAcesso(aChaveNFe))
               throw EkrvEventoCheckParams::CreateFmt("Chave de acesso inválida: %s", {aChaveNFe}, DiretorioLogErro());
           },
       .PrefixoFalha = "Erro ao cancelar NF-e por evento: "},
      aEventosAssinados, nullptr, aArquivoLogRetorno);
}

std::string TkrvEventos::ConsultarNF(const std::string& aChaveNFe) {
  TChamadaServico chamada{.Id = aChaveNFe};
  // The last check alone would refuse all three cases. The first two exist to tell the user of an
  // accent or of a blank key in particular.
  chamada.Verificar = [&] {
    if (aChaveNFe != TkrvTarnUtils::RemoveAccents(aChaveNFe))
      throw EkrvEventoCheckParams::CreateFmt("ID da Nota não pode conter acentos: %s", {aChaveNFe}, DiretorioLogErro());
    if (rtl::Trim(aChaveNFe).empty()) throw EkrvEventoCheckParams("Favor Informar Chave da NFe.", DiretorioLogErro());
    if (!ChaveAcesso(aChaveNFe))
      throw EkrvEventoCheckParams::CreateFmt("Chave de acesso inválida: %s", {aChaveNFe}, DiretorioLogErro());
  };
  chamada.Pedido = [&] {
    return TkrvEventosXMLUtils::RemoveHeaderXml(
        rtl::Format(CarregarTemplate("pedido_consultanf.xml"), {AmbienteParaTexto(Ambiente()), aChaveNFe}));
  };
  return ExecutarServico(kOperacaoEventosConsultaNF, chamada);
}

std::string TkrvEventos::EnviarConsulta(const TOperacaoServico& aOperacao, TChamadaServico aChamada,
                                        const std::string& aTipoLogEnvio, const std::string& aTipoLogRetorno) {
  // A copy, so that log types given for one query do not change the shared operation. An empty
  // type keeps the operation's own.
  TOperacaoServico operacao = aOperacao;
  if (!aTipoLogEnvio.empty()) operacao.LogPedido = aTipoLogEnvio;
  if (!aTipoLogRetorno.empty()) operacao.LogResposta = aTipoLogRetorno;
  // Replaces any id the caller had set: every query is logged under the same fixed id.
  aChamada.Id = std::string(kIdLogConsulta);
  return ExecutarServico(operacao, aChamada);
}

// Sends a request that is already complete. Unlike ConsultarDistribuicaoDFe, it checks none of the
// fields and sets no handler, so no NF-e is saved from the answer.
std::string TkrvEventos::EnviarConsultaDFe(const std::string& aPedido, const std::string& aTipoLogEnvio,
                                           const std::string& aTipoLogRetorno) {
  return EnviarConsulta(kOperacaoEventosDistribuicaoDFe, {.Pedido = [&] { return aPedido; }}, aTipoLogEnvio,
                        aTipoLogRetorno);
}

std::string TkrvEventos::EnviarConsultaNFeDestinadas(const std::string& aPedido, const std::string& aTipoLogEnvio,
                                                     const std::string& aTipoLogRetorno) {
  return EnviarConsulta(kOperacaoEventosNFeDestinadas, {.Pedido = [&] { return aPedido; }}, aTipoLogEnvio,
                        aTipoLogRetorno);
}

std::string TkrvEventos::EnviarDownloadNFe(const std::string& aPedido, const std::string& aTipoLogEnvio,
                                           const std::string& aTipoLogRetorno) {
  // The answer is only returned. Saving the delivered NF-e belongs to DownloadNFe, which sets a
  // handler for it.
  return EnviarConsulta(kOperacaoEventosDownloadNFe, {.Pedido = [&] { return aPedido; }}, aTipoLogEnvio,
                        aTipoLogRetorno);
}

// ---- Recipient file ----

std::unique_ptr<TkrvLogsDoEnvio> TkrvEventos::ReservarLogs(const std::string& aId, std::vector<std::string> aTipos) {
  // A folder setting made only of blanks counts as not set and is passed on empty, without being
  // expanded. The recipient folder below follows the same rule.
  const std::string pastaLog = rtl::Trim(DiretorioLog()).empty() ? std::string() : FUtils->ExpandPath(DiretorioLog());
  const std::string pastaDestinatario =
      rtl::Trim(DiretorioXmlDestinatario()).empty() ? std::string() : FUtils->ExpandPath(DiretorioXmlDestinatario());
  // The caller owns the reservation through this pointer. In a batch send it lives in the
  // TLogsEmCurso record and ends with it.
  return std::make_unique<TkrvLogsDoEnvio>(pastaLog, pastaDestinatario, aId, std::move(aTipos), FUtils->SalvarLogs());
}

// Works on the texts themselves, not on log files, so a sender can use it with what it has just
// sent and received. GerarXmlDestinatario is the form that starts from log names.
std::string TkrvEventos::MontarXmlDestinatario(const std::string& aIdEvento, const std::string& aEnvio,
                                               const std::string& aRetorno, const std::string& aTemplate) {
  TkrvEventosXmlDestinatario dest;
  // An event's file is a procEventoNFe: without a template named, its skeleton.
  dest.SetTemplate(CarregarTemplate(aTemplate.empty() ? "eventoxml_dest.xml" : aTemplate));
  dest.SetIdEvento(aIdEvento);
  dest.SetLogEnvio(aEnvio);
  dest.SetLogConsRec(aRetorno);
  return dest.GerarXmlDestinatario();
}

std::string TkrvEventos::GerarXmlDestinatario(const std::string& aIdEvento, const std::string& aLogEnvio,
                                              const std::string& aLogRetorno, const std::string& aSalvarComo,
                                              const std::string& aTemplate) {
  // Both names are checked before either log is read, the return log first, so that one is
  // reported when both are missing.
  if (aLogRetorno.empty()) throw EkrvEventoCheckParams("Log de consulta não informado", DiretorioLogErro());
  if (aLogEnvio.empty()) throw EkrvEventoCheckParams("Log de envio do evento não informado", DiretorioLogErro());
  // The host names the logs: they are read here, as they stand on disk.
  const std::string envio = TkrvEventosXMLLogs::LoadLog(aLogEnvio, DiretorioLog());
  const std::string retorno = TkrvEventosXMLLogs::LoadLog(aLogRetorno, DiretorioLog());
  // Only the send log is tested as XML here. The same message serves for a log that was not found
  // and for one with bad content.
  if (!FUtils->IsValidXml(envio))
    throw EkrvEventoRetException("O log de envio do evento está inválido ou não foi possível encontrá-lo", "");
  const std::string xml = MontarXmlDestinatario(aIdEvento, envio, retorno, aTemplate);
  if (!aSalvarComo.empty()) GravarArquivoDestinatario({aSalvarComo, xml});
  return xml;
}

}  // namespace krv
