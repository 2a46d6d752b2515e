// Event XML routines, log readers and the event distribution file.
#include "events/krvNFeEventosUtils.h"

#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlCancDestinatario.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

// Binds the prefix kvo for the queries below. XPath does not apply a document's default namespace
// to unprefixed names, so ".//kvo:evento" needs this text passed along with it.
const std::string kKvo(kNamespaceKvo);

// Every node of the query, or none when the text is not XML.
rtl::TStringList Nos(const std::string& aXml, const std::string& aXPath, const std::string& aNamespace = "") {
  TkrvTarnUtils utils;
  rtl::TStringList nos;
  if (utils.IsValidXml(aXml)) utils.XPathSelectNodes(aXml, aXPath, nos, aNamespace);
  return nos;
}

// The bounds test lives here so that callers can index straight into a query's result: a negative
// index, one past the end or an empty list all give the empty text instead of failing.
std::string No(int aIndex, const rtl::TStringList& aNos) {
  return aIndex >= 0 && aIndex < aNos.Count() ? aNos[aIndex] : std::string();
}

}  // namespace

// ---- TkrvEventosXMLUtils ----

rtl::TStringList TkrvEventosXMLUtils::ObterEventos(const std::string& aXml) {
  // Selects by local name, so infEvento is found whatever namespace or prefix the document gives
  // it. Text that is not XML gives an empty list.
  TkrvTarnUtils utils;
  rtl::TStringList eventos;
  if (utils.IsValidXml(aXml)) utils.SelectByLocalName(aXml, "infEvento", eventos);
  return eventos;
}

int TkrvEventosXMLUtils::ObterNumEventos(const std::string& aXml) { return ObterEventos(aXml).Count(); }

// Parses the whole document on each call, as the count does; a loop over many events does better
// with one ObterEventos. Indexes start at 0.
std::string TkrvEventosXMLUtils::ObterEvento(int aIndex, const std::string& aXml) {
  return No(aIndex, ObterEventos(aXml));
}

std::string TkrvEventosXMLUtils::getNotaXPath(int aIndex, const std::string& aElemento, const std::string& aXml) {
  return No(aIndex, Nos(aXml, ".//kvo:" + aElemento, kKvo));
}

// Plain text search, no parsing: the opening tag must have no attributes, and the first closing
// tag in the text is the one used. In "<a>12</a>" the opening is at 0 and is 3 long, the closing
// is at 5, so 2 characters are taken from 3: "12". A missing tag, or a closing one before the
// opening, gives the empty text.
std::string TkrvEventosXMLUtils::GetValueTag(std::string_view aTag, std::string_view aXml) {
  const std::string abre = "<" + std::string(aTag) + ">";
  const std::size_t inicio = aXml.find(abre);
  const std::size_t fim = aXml.find("</" + std::string(aTag) + ">");
  if (inicio == std::string::npos || fim == std::string::npos || fim < inicio + abre.size()) return {};
  return std::string(aXml.substr(inicio + abre.size(), fim - inicio - abre.size()));
}

// Narrows to the parent's content first, so a tag of the same name elsewhere is not picked up. A
// missing parent leaves nothing to search and gives the empty text.
std::string TkrvEventosXMLUtils::GetValueTagFilho(std::string_view aTagPai, std::string_view aTag,
                                                  std::string_view aXml) {
  return GetValueTag(aTag, GetValueTag(aTagPai, aXml));
}

std::string TkrvEventosXMLUtils::RemoveHeaderXml(const std::string& aXml) { return No(0, Nos(aXml, "*")); }

// The root's own namespace is bound to the soap prefix, so either SOAP version's envelope matches.
// Text that is not XML, has no namespace or is no envelope comes back unchanged, which lets an
// answer already unwrapped pass through.
std::string TkrvEventosXMLUtils::Eventos_DesenveloparSOAP(const std::string& aXml, const std::string& aNamespaceWsdl) {
  TkrvTarnUtils utils;
  if (!utils.IsValidXml(aXml)) return aXml;
  const std::string ns = utils.GetNodeNamespaceURI(aXml);
  if (ns.empty()) return aXml;
  std::string corpo;
  if (!utils.XPathSelectSingleNode(aXml, "./soap:Envelope/soap:Body/*", corpo,
                                   "xmlns:soap=\"" + TkrvTarnUtils::EscapeValue(ns) + "\""))
    return aXml;
  // The transport gives the whole body: the service's result element (nfeResultMsg, ...Result, in the
  // service's WSDL namespace) wraps the answer.
  // A state may name a namespace of its own for the service; the standard's are taken as well, so an
  // answer in either comes out the same.
  std::string resposta;
  const std::string namespaceCorpo = utils.GetNodeNamespaceURI(corpo);
  const bool doServico = namespaceCorpo.starts_with(std::string(kNamespaceNFe) + "/wsdl/") ||
                         (!aNamespaceWsdl.empty() && namespaceCorpo == aNamespaceWsdl);
  // Takes the first child element of the wrapper. A wrapper with no element inside falls through
  // and is returned whole.
  if (doServico && utils.XPathSelectSingleNode(corpo, "/*/*[1]", resposta))
    return resposta;
  return corpo;
}

// The ampersand must go first: replaced later, it would also hit the entities just written,
// turning "<" into "&amp;lt;".
std::string TkrvEventosXMLUtils::EscapeXml(std::string_view aTexto) {
  std::string s = rtl::StringReplace(aTexto, "&", "&amp;");
  s = rtl::StringReplace(s, "<", "&lt;");
  s = rtl::StringReplace(s, ">", "&gt;");
  s = rtl::StringReplace(s, "\"", "&quot;");
  return rtl::StringReplace(s, "'", "&apos;");
}

// The reverse order of EscapeXml, ampersand last, so that one level only is undone: "&amp;lt;"
// gives "&lt;", not "<".
std::string TkrvEventosXMLUtils::UnEscapeXml(std::string_view aTexto) {
  std::string s = rtl::StringReplace(aTexto, "&apos;", "'");
  s = rtl::StringReplace(s, "&quot;", "\"");
  s = rtl::StringReplace(s, "&gt;", ">");
  s = rtl::StringReplace(s, "&lt;", "<");
  return rtl::StringReplace(s, "&amp;", "&");
}

std::string TkrvEventosXMLUtils::ExtractEscapedContent(std::string_view aTexto) {
  constexpr std::string_view kCData = "<![CDATA[";
  // CDATA content is literal and is returned without unescaping. With no "]]>" the rest of the
  // text is taken.
  if (const std::size_t p = aTexto.find(kCData); p != std::string::npos) {
    std::string_view resto = aTexto.substr(p + kCData.size());
    return std::string(resto.substr(0, resto.find("]]>")));
  }
  // Escaped XML runs from its first "&lt;" to the next real "<", which belongs to the enclosing
  // element: "<r>&lt;a&gt;1&lt;/a&gt;</r>" gives "<a>1</a>".
  if (const std::size_t p = aTexto.find("&lt;"); p != std::string::npos) {
    std::string_view resto = aTexto.substr(p);
    return UnEscapeXml(resto.substr(0, resto.find('<')));
  }
  return std::string(aTexto);
}

// Tests only that a Signature element has content; the signature itself is not verified here.
bool TkrvEventosXMLUtils::IsSignedXml(const std::string& aXml) {
  return !TkrvTarnUtils().GetValueTag("Signature", aXml).empty();
}

std::string TkrvEventosXMLUtils::LoadTemplate(const std::string& aArquivo) {
  const std::string arquivo = rtl::ResolveCaseInsensitive(TkrvTarnUtils::ExpandPath(aArquivo));
  if (!rtl::FileExists(arquivo))
    throw EkrvTemplateNotFoundException::CreateFmt("Arquivo de template não encontrado: %s", {arquivo}, "");
  return TkrvTarnUtils::RemoveAccents(TkrvTarnUtils::LoadFromFile(arquivo));
}

// In the mask "#" stands for a digit, "&" for a lowercase and "@" for an uppercase ASCII letter;
// any other character must match itself. So "12a4" fails "####" at its third character.
bool TkrvEventosXMLUtils::SeguePadrao(std::string_view aTexto, std::string_view aMascara) {
  // Lengths are compared in characters, not bytes. This keeps j inside the mask, since the loop
  // tests only i.
  if (rtl::Utf8Length(aTexto) != rtl::Utf8Length(aMascara)) return false;
  std::size_t i = 0, j = 0;
  while (i < aTexto.size()) {
    char32_t c = 0, m = 0;
    i += rtl::Utf8CharAt(aTexto, i, c);
    j += rtl::Utf8CharAt(aMascara, j, m);
    const bool ok = m == U'#' ? (c >= U'0' && c <= U'9')
                    : m == U'&' ? (c >= U'a' && c <= U'z')
                    : m == U'@' ? (c >= U'A' && c <= U'Z')
                                : c == m;
    if (!ok) return false;
  }
  return true;
}

// ---- TkrvEventosXMLLogs ----

std::string TkrvEventosXMLLogs::LoadLog(const std::string& aLog, const std::string& aDiretorioLog) {
  // The events' own class for a missing path; every other case reads as the NF-e logs do.
  if (rtl::ClassifyPath(aLog) != rtl::TPathKind::pkRelative &&
      !rtl::FileExists(rtl::ResolveCaseInsensitive(rtl::FixSeparators(aLog))))
    throw EkrvEventoLogNotFoundException::CreateFmt("Arquivo de Log %s não existe.", {aLog}, "");
  return TkrvNFeXMLLogs::LoadLog(aLog, aDiretorioLog);
}

std::string TkrvEventosXMLLogs::ObterEventoLogEnvio(const std::string& aLogEnvio, const std::string& aDiretorioLog) {
  // Tells log text from a file name by its content. Id must directly follow the element name, or
  // the argument is taken as a file to load.
  const bool texto = rtl::LowerCase(aLogEnvio).find("<infevento id=") != std::string::npos;
  return No(0, Nos(texto ? aLogEnvio : LoadLog(aLogEnvio, aDiretorioLog), ".//kvo:evento", kKvo));
}

std::string TkrvEventosXMLLogs::AchaInfChaveLogConsRec(const std::string& aIdEvento, const std::string& aLogConsRec,
                                                      const std::string& aDiretorioLog) {
  const rtl::TStringList nos = Nos(LoadLog(aLogConsRec, aDiretorioLog), ".//kvo:retEnvEvento", kKvo);
  const std::string id = rtl::LowerCase(aIdEvento);
  // The first answer containing the Id anywhere wins, compared without regard to case. An empty Id
  // matches the first answer.
  for (int i = 0; i < nos.Count(); ++i)
    if (rtl::LowerCase(nos[i]).find(id) != std::string::npos) return nos[i];
  return {};
}

std::string TkrvEventosXMLLogs::getIDNotaXPath(const std::string& aXml, bool aLiteral) {
  return TkrvNFeXmlUtils::getIDNotaXPath(aXml, aLiteral);
}

void TkrvEventosXMLLogs::ListaChavesLogEnv(const std::string& aLogEnvio, rtl::TStringList* aListaOut,
                                           const std::string& aDiretorioLog) {
  // Unlike ObterEventoLogEnvio, this takes a file only, never the log's text.
  if (!rtl::FileExists(rtl::ResolvePath(aLogEnvio)))
    throw EkrvEventoFileNotFoundException::CreateFmt("Arquivo de Log:  %s não encontrado.", {aLogEnvio}, "");
  if (!aListaOut) throw EkrvEventoCheckParams("Lista não foi instanciada.", "");
  const rtl::TStringList nos =
      Nos(LoadLog(rtl::ResolvePath(aLogEnvio), aDiretorioLog), ".//infEvento", "xmlns=\"" + std::string(kNamespaceNFe) + "\"");
  std::string anterior;
  for (int i = 0; i < nos.Count(); ++i) {
    // One entry is added per event, after whatever the list already holds. An event without a key
    // repeats the one before it, so keys A, none, B are listed as A, A, B.
    const std::string chave = getIDNotaXPath(nos[i], false);
    if (!chave.empty()) anterior = chave;
    aListaOut->Add(anterior);
  }
}

// ---- TkrvEventosXmlDestinatario ----

namespace {

// The event's identity in its answer: the key, the type and the sequence.
std::string Identidade(const std::string& aXml) {
  // The sequence is compared as a number, so "01" and "1" are the same event; a missing one counts
  // as 0.
  return ObterValorTag("chNFe", aXml) + "|" + ObterValorTag("tpEvento", aXml) + "|" +
         rtl::IntToStr(rtl::StrToIntDef(ObterValorTag("nSeqEvento", aXml), 0));
}

}  // namespace

std::string TkrvEventosXmlDestinatario::GerarXmlDestinatario() {
  // The batch may hold several events: the one of IdEvento goes into the file, with its own answer.
  const bool texto = rtl::LowerCase(fLogEnvio).find("<infevento id=") != std::string::npos;
  const rtl::TStringList eventos =
      Nos(texto ? fLogEnvio : TkrvEventosXMLLogs::LoadLog(fLogEnvio, fDiretorioLog), ".//kvo:evento", kKvo);
  if (eventos.Count() == 0)
    throw EkrvEventoXmlDestinatario::CreateFmt("Evento Id: %s não encontrada no Log : %s ",
                                               {rtl::Excerpt(fIdEvento), rtl::Excerpt(fLogEnvio)}, "");
  // The first event stands when fIdEvento is empty or matches none. The Id is accepted with or
  // without its "ID" prefix.
  std::string evento = eventos[0];
  const std::string id = fIdEvento.starts_with("ID") ? fIdEvento : "ID" + fIdEvento;
  for (int i = 0; i < eventos.Count(); ++i)
    if (!fIdEvento.empty() && AtributoInicioTag(eventos[i], "infEvento", "Id") == id) evento = eventos[i];

  // fLogConsRec is read as the answer's text, not as a log path. Its first answer is used when no
  // identity matches.
  const std::vector<std::string> rets = ElementosComoEscritos(fLogConsRec, "retEvento");
  std::string resposta = rets.empty() ? std::string() : rets[0];
  for (const std::string& ret : rets)
    if (Identidade(ret) == Identidade(evento)) {
      resposta = ret;
      break;
    }

  // The template takes the event first, then the answer, which is left blank when there is none.
  const std::string xml = rtl::Format(fTemplate, {PecaDeDistribuicao(evento), resposta.empty() ? "" : PecaDeDistribuicao(resposta)});
  if (!fSalvarComo.empty()) {
    TkrvArquivoDestinatario arquivo{fSalvarComo, xml};
    if (fOnGenerateXMLDestinatario)
      arquivo.Anunciar = [&](const std::string& aArquivo) { fOnGenerateXMLDestinatario(aArquivo, xml); };
    // The callback holds xml by reference, so it must run before this method returns.
    GravarArquivoDestinatario(std::move(arquivo));
  }
  return xml;
}

}  // namespace krv
