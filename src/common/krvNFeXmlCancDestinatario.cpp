// The distribution files of cancellations, manifestations and voidings, assembled from their two logs.
#include "common/krvNFeXmlCancDestinatario.h"

#include <array>
#include <vector>

#include "common/krvNFeEventosCodigos.h"
#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvXmlWriter.h"

namespace krv {

namespace {

using TFalha = void (*)(std::string aMsg, std::string_view aPathLog);

// Instantiated once for each exception class, so that a row of rules can hold the raiser as a
// plain function pointer. TFalha does not carry the noreturn mark, but every function stored in it
// throws, and the code after a Falha call relies on that.
template <class E>
[[noreturn]] void Lancar(std::string aMsg, std::string_view aPathLog) {
  // aMsg is built from the const char* fields of a row. A null message must therefore belong to a
  // step which that row skips.
  throw E(std::move(aMsg), aPathLog);
}

}  // namespace

// What one builder checks and takes. A null text means the step does not apply to that builder.
struct TkrvDestinatarioLogs::TRegras {
  // Null switches off the whole request test, the tpEvento comparison included, because that
  // comparison is nested inside it.
  const char* PedidoContem;      // setter test of the request
  bool PedidoIgnoraCaixa;
  const char* TpEventoFixo;      // the request must carry this tpEvento (the manifestation's comes from TipoEvento)
  // Takes precedence over TpEventoFixo: the expected code is then read from fTipoEvento when the
  // setter runs.
  bool TpEventoDoCampo;
  const char* MsgPedido;
  const char* RetornoContem;     // setter test of the reply
  bool RetornoIgnoraCaixa;
  const char* MsgRetorno;
  // May select a whole element or just its Id attribute, since the Id is searched for inside
  // whatever the expression yields.
  const char* XPathId;           // where the request carries its Id
  const char* MsgIdDifere;
  // Null skips the comparison of the two chNFe values; a voiding covers a range of numbers and has
  // no access key to compare.
  const char* MsgChaveDifere;
  // Also decides where the cStat is read: below this element when it is set, otherwise from the
  // first cStat tag of the whole reply.
  const char* ElementoRetorno;   // the reply piece the file carries; null: the whole reply
  const char* MsgSemRetorno;
  const char* DocumentoPedido;   // the request piece the file carries, when the log holds a batch around it
  // A row with a single code leaves the second slot null, and ValidarLogs tests each slot for null
  // before comparing.
  std::array<const char*, 2> CStats;  // homologating codes
  const char* MsgNaoHomologado;
  TFalha Falha;
};

namespace {

using TRegras = TkrvDestinatarioLogs::TRegras;

// The initialisers of the four rows are positional. A field added to or moved within TRegras has
// to be placed at the same position in every row.
const TRegras kCancelamento{
    "infCanc", false, nullptr, false, "O conteúdo do Log de pedido de Cancelamento é inválido.",
    "retCancNFe", false, "O conteúdo do Log de Retorno de Cancelamento é inválido.",
    ".//kvo:infCanc", "ID informado não confere com a chave do log de pedido de cancelamento.",
    "A chave do log de pedido de cancelamento não confere com a chave do log de retorno de cancelamento.",
    nullptr, nullptr, nullptr, {"101", "151"}, "Não se trata de cancelamento de NF-e homologado.",
    &Lancar<EkrvNFeNotaCanceladaDestinatario>};

// Here the status must come from inside retEvento. "136" is not accepted for a cancellation,
// although CStatEventoRegistrado counts it as a registered event.
const TRegras kCancelamentoEvento{
    "infEvento", false, kEventoCancelamentoNFe, false, "O conteúdo do Log de pedido de Cancelamento é inválido.",
    "retEvento", false, "O conteúdo do Log de Retorno de Cancelamento é inválido.",
    ".//kvo:infEvento", "ID informado não confere com a chave do log de pedido de cancelamento.",
    "A chave do log de pedido de cancelamento não confere com a chave do log de retorno de cancelamento.",
    "retEvento", "Não foi possível encontrar a tag RetEvento do XML.", "evento", {"135", "155"},
    "Não se trata de cancelamento de NF-e homologado.", &Lancar<EkrvNFeNotaCanceladaDestinatario>};

// The only row whose setter tests ignore case and whose event code comes from the builder, which
// is why TipoEvento has to be set before the request.
const TRegras kManifestacao{
    "infEvento", true, nullptr, true, "O conteúdo do Log de pedido de Manifestação é inválido.",
    "retEvento", true, "O conteúdo do Log de Retorno de Manifestação é inválido.",
    ".//kvo:infEvento", "ID informado não confere com a chave do log de pedido de manifestação.",
    "A chave do log de pedido de manifestação não confere com a chave do log de retorno de manifestação.",
    "retEvento", "Não foi possível encontrar a tag RetEvento do XML.", "evento", {"135", "136"},
    "Não se trata de um manifesto de destinatário.", &Lancar<EkrvNFeEnviarManifestacaoDestinatario>};

// The setters of this builder accept any text. Its checks all happen in Gerar: the Id, the cStat
// "102" and the presence of retInutNFe.
const TRegras kInutilizacao{
    nullptr, false, nullptr, false, nullptr, nullptr, false, nullptr,
    ".//kvo:infInut/@Id", "ID informado não confere com a chave do log de pedido de Inutilização.", nullptr,
    "retInutNFe", "Não foi possível encontrar a tag RetInut do XML.", "inutNFe", {"102", nullptr},
    "Não se trata de uma inutilização de faixa homologada.", &Lancar<EkrvNFeNotaCanceladaDestinatario>};

bool Contem(std::string_view aTexto, std::string_view aParte, bool aIgnoraCaixa) {
  if (aIgnoraCaixa) return rtl::LowerCase(aTexto).find(rtl::LowerCase(aParte)) != std::string::npos;
  return aTexto.find(aParte) != std::string::npos;
}

}  // namespace

// Works in two passes: the parser says how many elements there really are, then a text search
// looks for their original spans. Copying the spans matters for signed content, because a
// reserialised element may differ in bytes from what was signed.
std::vector<std::string> ElementosComoEscritos(const std::string& aXml, std::string_view aNome) {
  TkrvTarnUtils utils;
  rtl::TStringList serializados;
  if (!utils.IsValidXml(aXml) || !utils.SelectByLocalName(aXml, aNome, serializados))
    return {};
  // The spans of the start and end tags written without prefix, when they are the same elements.
  std::vector<std::string> trechos;
  // Only an end tag spelled exactly this way is recognised. A prefixed one, or one with a blank
  // before ">", ends the search and leads to the parser's version.
  const std::string fecho = "</" + std::string(aNome) + ">";
  for (std::size_t inicio = AcharInicioTag(aXml, aNome); inicio != std::string::npos;) {
    const std::size_t fim = aXml.find(fecho, inicio);
    if (fim == std::string::npos) break;
    std::string trecho = aXml.substr(inicio, fim + fecho.size() - inicio);
    // Guards against a wrong pairing of tags. With an element nested in another of the same name,
    // the span runs from the outer start to the inner end, is not well-formed and stops the scan.
    if (!utils.IsValidXml(trecho)) break;
    trechos.push_back(std::move(trecho));
    // The search resumes after the end tag, so spans never overlap and stay in document order.
    inicio = AcharInicioTag(aXml, aNome, fim + fecho.size());
  }
  // The spans are used all together or not at all. If the parser finds two elements and only one
  // is written without a prefix, 1 differs from 2 and both come from the parser, so the list never
  // mixes the forms or loses an element.
  if (static_cast<int>(trechos.size()) == serializados.Count()) return trechos;
  std::vector<std::string> nos;
  for (int i = 0; i < serializados.Count(); ++i) nos.push_back(serializados[i]);
  return nos;
}

std::string PrimeiroElementoComoEscrito(const std::string& aXml, std::string_view aNome) {
  std::vector<std::string> elementos = ElementosComoEscritos(aXml, aNome);
  return elementos.empty() ? std::string() : std::move(elementos.front());
}

namespace {

// Compares by local name, so a prefix on the root does not matter. Text that is not XML gives an
// empty name, which equals no DocumentoPedido.
std::string NomeRaiz(const std::string& aXml) {
  TkrvTarnUtils utils;
  std::string nome;
  if (utils.IsValidXml(aXml)) utils.XPathSelectSingleNode(aXml, "local-name(/*)", nome);
  return nome;
}

// The cStat below the first element of that local name; empty when there is none.
std::string CStatAbaixoDe(const std::string& aXml, std::string_view aElemento) {
  TkrvTarnUtils utils;
  std::string cStat;
  if (utils.IsValidXml(aXml))
    utils.SelectFirstByLocalName(aXml, "cStat", cStat, true, TTarnLocalElement{aElemento, 0});
  return cStat;
}

}  // namespace

// The writer does the checking and raises on a bad piece. It is used for one piece only, so its
// content is exactly that piece.
std::string PecaDeDistribuicao(const std::string& aXml) {
  TkrvXmlWriter escritor;
  escritor.InsertSignedOrValidated(rtl::Trim(aXml));
  return escritor.Xml();
}

// ---- The skeleton ----

void TkrvDestinatarioLogs::DefinirPedido(std::string aValue, std::string_view aPathLog) {
  const TRegras& r = FRegras;
  if (r.PedidoContem) {
    bool ok = Contem(aValue, r.PedidoContem, r.PedidoIgnoraCaixa);
    // For a manifestation with no TipoEvento set, the text looked for becomes
    // "<tpevento></tpevento>", which a request carrying a real code does not contain.
    const std::string tpEvento = r.TpEventoDoCampo ? fTipoEvento : (r.TpEventoFixo ? r.TpEventoFixo : "");
    if (ok && (r.TpEventoFixo || r.TpEventoDoCampo))
      ok = Contem(rtl::LowerCase(aValue), "<tpevento>" + rtl::LowerCase(tpEvento) + "</tpevento>", false);
    if (!ok) r.Falha(r.MsgPedido, aPathLog);
  }
  // Reached only when the test passed, since Falha throws; this is what keeps the earlier value
  // after a refusal.
  fLogPedido = std::move(aValue);
}

void TkrvDestinatarioLogs::DefinirRetorno(std::string aValue, std::string_view aPathLog) {
  const TRegras& r = FRegras;
  if (r.RetornoContem && !Contem(aValue, r.RetornoContem, r.RetornoIgnoraCaixa)) r.Falha(r.MsgRetorno, aPathLog);
  fLogRetorno = std::move(aValue);
}

std::string TkrvDestinatarioLogs::ObterIdPedido() const {
  // An Id given as "NFe" plus the key is refused with an exception, unlike the other mismatches,
  // which return an empty text for ValidarLogs to report.
  if (fId.starts_with('N')) FRegras.Falha("A Chave deve ser composta apenas por Números", "");
  TkrvTarnUtils utils;
  std::string no;
  if (!utils.IsValidXml(fLogPedido) ||
      !utils.XPathSelectSingleNode(fLogPedido, FRegras.XPathId, no, std::string(kNamespaceKvo)))
    return {};
  // The prefix is added only when missing: a bare key K becomes "IDK", while an Id that already
  // holds "ID" is used as given.
  const std::string id = fId.find("ID") == std::string::npos ? "ID" + fId : fId;
  return Contem(no, id, true) ? id : std::string();
}

void TkrvDestinatarioLogs::ValidarLogs(std::string_view aPathLog) const {
  const TRegras& r = FRegras;
  // An empty Id stands for three cases with one message: a request that is not XML, a request
  // without the expected node, and a different Id.
  if (ObterIdPedido().empty()) r.Falha(r.MsgIdDifere, aPathLog);
  if (r.MsgChaveDifere && ObterValorTag("chNFe", fLogPedido) != ObterValorTag("chNFe", fLogRetorno))
    r.Falha(r.MsgChaveDifere, aPathLog);
  // A batch reply has a cStat of its own ahead of the event's, so a plain search would read the
  // status of the batch instead of that of the operation.
  const std::string cStat =
      r.ElementoRetorno ? CStatAbaixoDe(fLogRetorno, r.ElementoRetorno) : ObterValorTag("cStat", fLogRetorno);
  // A reply without a cStat gives an empty text, which matches no code and is refused.
  const bool homologado = (r.CStats[0] && cStat == r.CStats[0]) || (r.CStats[1] && cStat == r.CStats[1]);
  if (!homologado) r.Falha(r.MsgNaoHomologado, aPathLog);
}

std::string TkrvDestinatarioLogs::Gerar(std::string_view aPathLogConferencia, std::string_view aPathLogRetorno,
                                        std::string_view aPathLogSetters, std::string_view aPathLogTemplate) {
  const TRegras& r = FRegras;
  // Runs on the logs as they were set, before anything is cut out of them, so a refused operation
  // stops here with both fields unchanged.
  ValidarLogs(aPathLogConferencia);

  // A batch log contributes its signed document: the distribution schema holds that, not the batch.
  std::string pedido = RemoverDeclaracaoXml(fLogPedido);
  // A request that already has the wanted root is kept whole. For a batch, the first element of
  // that name replaces it; when none is found, the text goes on unchanged.
  if (r.DocumentoPedido && NomeRaiz(pedido) != r.DocumentoPedido) {
    std::string documento = PrimeiroElementoComoEscrito(pedido, r.DocumentoPedido);
    if (!documento.empty()) pedido = std::move(documento);
  }
  // Goes back through the setter so that the extracted document passes the same content test. This
  // overwrites fLogPedido, so the builder no longer holds the log it was given.
  DefinirPedido(std::move(pedido), aPathLogSetters);

  std::string retorno = fLogRetorno;
  if (r.ElementoRetorno) {
    retorno = PrimeiroElementoComoEscrito(retorno, r.ElementoRetorno);
    // This failure has its own exception class and does not go through Falha, so callers that
    // catch the row's class alone do not see it.
    if (retorno.empty()) throw EkrvEventoRetException(r.MsgSemRetorno, aPathLogRetorno);
  }
  DefinirRetorno(RemoverDeclaracaoXml(retorno), aPathLogSetters);

  if (fTemplate.empty()) r.Falha("O arquivo de template não foi configurado.", aPathLogTemplate);
  // The order of the arguments is fixed by the template: the first "%s" takes the request, the
  // second the reply.
  return rtl::Format(fTemplate, {PecaDeDistribuicao(fLogPedido), PecaDeDistribuicao(fLogRetorno)});
}

// The base class keeps a reference to the row, not a copy, so a row must outlive its builders; the
// constants above live as long as the program.
TkrvNFeXmlCancelamentoDestinatario::TkrvNFeXmlCancelamentoDestinatario() : TkrvCancelamentoDestinatario(kCancelamento) {}
TkrvNFeEventoXmlCancelamentoDestinatario::TkrvNFeEventoXmlCancelamentoDestinatario()
    : TkrvCancelamentoDestinatario(kCancelamentoEvento) {}
TkrvNFeEventoXmlManifestacaoDestinatario::TkrvNFeEventoXmlManifestacaoDestinatario()
    : TkrvDestinatarioLogs(kManifestacao) {}
TkrvNFeInutilizacaoDestinatario::TkrvNFeInutilizacaoDestinatario() : TkrvDestinatarioLogs(kInutilizacao) {}

// ---- Free routines ----

std::string_view SemDeclaracaoXml(std::string_view aXml) {
  // Any spelling of the declaration (case, quotes, standalone) goes: left inside a file it would make the
  // file not well-formed.
  const std::size_t inicio = aXml.find_first_not_of(" \t\r\n");
  if (inicio != std::string_view::npos && rtl::StartsText("<?xml", aXml.substr(inicio))) {
    const std::size_t fim = aXml.find("?>", inicio);
    // Blanks ahead of the declaration go with it. The result is a view into the caller's text,
    // which must stay alive while the view is used.
    if (fim != std::string_view::npos) aXml.remove_prefix(fim + 2);
  }
  return aXml;
}

std::string RemoverDeclaracaoXml(std::string_view aXml) {
  return rtl::StringReplace(std::string(SemDeclaracaoXml(aXml)), "\r\n", "");
}

std::string CarregarTemplateDestinatario(const std::string& aNomeTemplate, TVersaoManual aVersaoManual,
                                         const std::string& aUF, const std::string& aDiretorioTemplates,
                                         std::string_view aPathLog) {
  // Relies on the order of the TVersaoManual values. From this version on, aDiretorioTemplates is
  // not read at all.
  if (aVersaoManual >= vm50a) return TkrvNFeTemplates::LoadTemplate(aVersaoManual, aUF, aNomeTemplate, nullptr);
  // The state is appended directly, so aDiretorioTemplates must end in a separator: "tpl/" and
  // "SP" give "tpl/SP\", but "tpl" would give "tplSP\".
  const std::string arquivo =
      rtl::ResolveCaseInsensitive(TkrvTarnUtils::ExpandPath(aDiretorioTemplates + aUF + "\\") + aNomeTemplate);
  if (!rtl::FileExists(arquivo))
    throw EkrvTemplateNotFoundException::CreateFmt("Arquivo de template não encontrado: %s", {arquivo}, aPathLog);
  return TkrvTarnUtils::LoadFromFile(arquivo);
}

namespace {

constexpr const char* kTemplateInutilizacao = "inutxml_dest.xml";

// A log argument: the file of that name when one exists, else the text itself.
std::string LerLogArgumento(const std::string& aLog, const char* aMsgVazio, const char* aMsgInvalido,
                            std::string_view aPathLog) {
  // Any text with "<" is taken as XML and never looked up as a file name.
  const std::string arquivo = aLog.empty() || aLog.find('<') != std::string::npos ? std::string() : rtl::ResolvePath(aLog);
  // A name without a matching file is returned as the text itself. For a request, the XML test
  // below then refuses it; an empty file is reported as an empty log.
  std::string texto = !arquivo.empty() && rtl::FileExists(arquivo) ? TkrvTarnUtils::LoadFromFile(arquivo) : aLog;
  if (texto.empty()) throw EkrvNFeNotaCanceladaDestinatario(aMsgVazio, aPathLog);
  // A null aMsgInvalido skips this test; the reply logs are read that way.
  if (aMsgInvalido && !TkrvTarnUtils().IsValidXml(texto))
    throw EkrvNFeNotaCanceladaDestinatario(aMsgInvalido, aPathLog);
  return texto;
}

}  // namespace

void SalvarXmlDestinatario(const std::string& aSalvarComo, const std::string& aXml) {
  if (aSalvarComo.empty()) return;
  GravarArquivoDestinatario({aSalvarComo, aXml, TFormaDestinatario::ComoEsta});
}

void GerarArquivoCancelamentoDestinatario(const std::string& aChaveNFe, const std::string& aLogPedido,
                                          const std::string& aLogRetorno, std::string& aXmlDestinatario,
                                          std::string_view aPathLog, TVersaoManual aVersaoManual,
                                          const std::string& aSalvarComo, const std::string&,
                                          const std::string& aUF, const std::string& aDiretorioTemplates,
                                          const std::string& aDiretorioLog) {
  const std::string pedido = LerLogArgumento(aLogPedido, "O log de pedido de cancelamento não pode ser vazio.",
                                             "O log de pedido de cancelamento deve ser um Xml válido.", aPathLog);
  const std::string retorno =
      LerLogArgumento(aLogRetorno, "O log de retorno de cancelamento não pode ser vazio.", nullptr, aPathLog);
  const std::string pedidoLog = TkrvNFeXMLLogs::LoadLog(aLogPedido, aDiretorioLog, aPathLog);
  TkrvTarnUtils utils;
  std::string evento;
  // The request itself decides the route, not a parameter: one evento element anywhere in it
  // selects the event builder.
  const bool porEvento = utils.IsValidXml(pedidoLog) &&
                         utils.SelectFirstByLocalName(pedidoLog, "evento", evento);
  std::string xml;
  if (porEvento) {
    TkrvNFeEventoXmlCancelamentoDestinatario dest;
    // Set before the logs, because their setters already report failures with this folder.
    dest.SetPathLog(std::string(aPathLog));
    dest.SetLogPedCanc(pedido);
    dest.SetLogRetCanc(TkrvNFeXMLLogs::LoadLog(retorno, aDiretorioLog, aPathLog));
    dest.SetTemplate(CarregarTemplateDestinatario(kTemplateDestinatarioEvento, aVersaoManual, aUF, aDiretorioTemplates, aPathLog));
    // The event's Id is made of the event code, the key and the sequence number, here fixed at
    // "01". With code 110111 and a 44-digit key that is 52 characters, and ObterIdPedido puts "ID"
    // in front.
    dest.SetIdNFe(kEventoCancelamentoNFe + aChaveNFe + "01");
    xml = dest.GerarXmlCancelamentoDestinatario();
  } else {
    TkrvNFeXmlCancelamentoDestinatario dest;
    dest.SetPathLog(std::string(aPathLog));
    dest.SetLogPedCanc(pedidoLog);
    dest.SetLogRetCanc(TkrvNFeXMLLogs::LoadLog(aLogRetorno, aDiretorioLog, aPathLog));
    dest.SetTemplate(CarregarTemplateDestinatario("cancxml_dest.xml", aVersaoManual, aUF, aDiretorioTemplates, aPathLog));
    // The older message identifies itself by the key alone, so no event code or sequence number is
    // added.
    dest.SetIdNFe(aChaveNFe);
    xml = dest.GerarXmlCancelamentoDestinatario();
  }
  // Saving comes first: if it raises, aXmlDestinatario keeps the value the caller had.
  SalvarXmlDestinatario(aSalvarComo, xml);
  aXmlDestinatario = std::move(xml);
}

// Uses no builder, so neither Id nor cStat is compared. PecaDeDistribuicao still demands one
// well-formed element on each side, and the declarations are removed beforehand for that reason.
std::string MontarInutilizacaoDestinatario(const std::string& aPedido, const std::string& aRetorno,
                                           TVersaoManual aVersaoManual, const std::string& aUF,
                                           const std::string& aDiretorioTemplates, std::string_view aPathLog) {
  // Both are the documents themselves: inserted as they stand, without a declaration of their own.
  return rtl::Format(CarregarTemplateDestinatario(kTemplateInutilizacao, aVersaoManual, aUF, aDiretorioTemplates, aPathLog),
                     {PecaDeDistribuicao(RemoverDeclaracaoXml(aPedido)), PecaDeDistribuicao(RemoverDeclaracaoXml(aRetorno))});
}

void GerarArquivoInutilizacaoDestinatario(const std::string& aIdInut, const std::string& aLogPedido,
                                          const std::string& aLogRetorno, std::string& aXmlDestinatario,
                                          std::string_view aPathLog, TVersaoManual aVersaoManual,
                                          const std::string& aSalvarComo, const std::string&,
                                          const std::string& aUF, const std::string& aDiretorioTemplates,
                                          const std::string& aDiretorioLog) {
  // Called only for its exceptions; the text it returns is dropped and LoadLog reads the argument
  // again below.
  LerLogArgumento(aLogPedido, "O log de pedido de inutilização não pode ser vazio.",
                  "O log de pedido de inutilização deve ser um Xml válido.", aPathLog);
  LerLogArgumento(aLogRetorno, "O log de retorno de inutilização não pode ser vazio.", nullptr, aPathLog);
  TkrvNFeInutilizacaoDestinatario dest;
  dest.SetLogPedInut(TkrvNFeXMLLogs::LoadLog(aLogPedido, aDiretorioLog, aPathLog));
  dest.SetLogRetInut(TkrvNFeXMLLogs::LoadLog(aLogRetorno, aDiretorioLog, aPathLog));
  dest.SetTemplate(CarregarTemplateDestinatario(kTemplateInutilizacao, aVersaoManual, aUF, aDiretorioTemplates, aPathLog));
  // May be given with or without the leading "ID", which ObterIdPedido completes.
  dest.SetIdInut(aIdInut);
  // Failures raised inside the builder carry an empty folder, while those of the loading steps
  // above carry aPathLog.
  std::string xml = dest.GerarXmlInutilizacaoDestinatario("");
  SalvarXmlDestinatario(aSalvarComo, xml);
  aXmlDestinatario = std::move(xml);
}

}  // namespace krv
