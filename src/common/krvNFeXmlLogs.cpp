// NF-e XML utilities and the lookups on the request and reply logs.
#include <algorithm>
#include <array>
#include <cctype>

#include "common/krvNFeEventosCodigos.h"
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

const std::string kKvo(kNamespaceKvo);

// The log's entries selected by aXpath (element XML), in document order.
rtl::TStringList Selecionar(const std::string& aXml, const std::string& aXpath) {
  TkrvTarnUtils utils;
  rtl::TStringList nodes;
  utils.XPathSelectNodes(aXml, aXpath, nodes, kKvo, false);
  return nodes;
}

bool ContemSemCaixa(std::string_view aTexto, std::string_view aParte) {
  return rtl::UpperCase(aTexto).find(rtl::UpperCase(aParte)) != std::string::npos;
}

// The keys handed to the send-log lookups are plain digits; the "NFe"-prefixed Id is refused.
bool ChaveComPrefixo(std::string_view aIdNFe) { return !aIdNFe.empty() && aIdNFe.front() == 'N'; }
constexpr const char* kChaveSoNumeros = "A Chave deve ser composta apenas por Números";

// The NFe elements of a send log that carry an infNFe (the others have no key to be found by), reached
// from the infNFe upwards: the name test is cheap, and local-name() is asked only of their ancestors.
const std::string kXPathNFeComId = "//kvo:infNFe/ancestor::*[local-name()=\"NFe\"]";

// A tag is looked for by its name and an attribute name goes into an XPath: only a plain XML name (a letter
// or "_" first) may be either.
bool NomeXml(std::string_view aNome) {
  if (aNome.empty() || !(std::isalpha(static_cast<unsigned char>(aNome.front())) || aNome.front() == '_')) return false;
  return std::all_of(aNome.begin(), aNome.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
  });
}

void ConferirListagem(int cStat, const rtl::TStringList* aListOut, std::string_view aPathLog) {
  if (cStat <= 0) throw EkrvNFeCheckParams("O cStat deve ser informado.", aPathLog);
  if (!aListOut) throw EkrvNFeCheckParams("Lista não foi instanciada.", aPathLog);
}

}  // namespace

// ======== TkrvNFeXmlUtils ========

std::string TkrvNFeXmlUtils::getIDNotaXPath(const std::string& aXmlNota, bool aLiteralNFE) {
  TkrvTarnUtils utils;
  std::string id;
  utils.XPathSelectSingleNode(aXmlNota, ".//kvo:infNFe/@Id", id, kKvo, true);
  return aLiteralNFE ? id : rtl::Utf8Copy(id, 4, 48);
}

std::string TkrvNFeXmlUtils::GetXMLAttribute(const std::string& aXml, const std::string& aTag,
                                             const std::string& aAttribute, std::string_view aPathLog) {
  for (const std::string* nome : {&aTag, &aAttribute})
    if (!NomeXml(*nome))
      throw EkrvNFeException::CreateFmt("Nome de tag ou de atributo inválido: %s", {*nome}, aPathLog);
  TkrvTarnUtils utils;
  std::string valor;
  try {
    utils.XPathSelectSingleNodeFrom(aXml, {aTag, 0}, "@" + aAttribute, valor, "", true);
  } catch (const std::exception&) {
    throw EkrvNFeException::CreateFmt("Problema ao localizar o atributo : %s  na tag: %s do Xml", {aAttribute, aTag},
                                      aPathLog);
  }
  return valor;
}

bool TkrvNFeXmlUtils::NFeIsCancelado(std::string_view aChaveNFe, std::string_view aXML) {
  constexpr std::string_view kInicio = "<infEvento";
  constexpr std::string_view kFim = "</infEvento>";
  for (std::size_t pos = aXML.find(kInicio); pos != std::string_view::npos; pos = aXML.find(kInicio, pos + 1)) {
    const std::string evento = LerValorTagSimples("infEvento", aXML.substr(pos));
    if (ObterValorTag("chNFe", evento) == aChaveNFe && ObterValorTag("tpEvento", evento) == kEventoCancelamentoNFe) return true;
    const std::size_t fim = aXML.find(kFim, pos);
    if (fim == std::string_view::npos) break;
    pos = fim;
  }
  return false;
}

namespace {

// The NF-e whose infNFe start tag is at aInicio: up to the end of the next aFimTag; empty without one.
std::string NotaEm(std::string_view aLote, std::size_t aInicio, std::string_view aFimTag) {
  const std::size_t fim = aLote.find(aFimTag, aInicio);
  if (fim == std::string_view::npos) return {};
  return std::string(aLote.substr(aInicio, fim + aFimTag.size() - aInicio));
}

std::string_view FimNota(bool bolAprovada) { return bolAprovada ? "</protNFe>" : "</infNFe>"; }

}  // namespace

std::string TkrvNFeXmlUtils::GetNota(int Index, std::string_view aLote, bool bolAprovada) {
  if (Index < 0) return {};
  std::size_t pos = AcharInicioTag(aLote, "infNFe", 0);
  for (int i = 0; i < Index && pos != std::string_view::npos; ++i) pos = AcharInicioTag(aLote, "infNFe", pos + 1);
  if (pos == std::string_view::npos) return {};
  return NotaEm(aLote, pos, FimNota(bolAprovada));
}

std::vector<std::string> TkrvNFeXmlUtils::GetNotas(std::string_view aLote, bool bolAprovada) {
  std::vector<std::string> notas;
  for (std::size_t pos = AcharInicioTag(aLote, "infNFe", 0); pos != std::string_view::npos;
       pos = AcharInicioTag(aLote, "infNFe", pos + 1))
    notas.push_back(NotaEm(aLote, pos, FimNota(bolAprovada)));
  return notas;
}

std::string TkrvNFeXmlUtils::getNotaXPath(int Index, const std::string& aLote, bool bolAprovada) {
  if (Index < 0) return {};
  // Only the note asked for is written out, not every note of the lot.
  TkrvTarnUtils utils;
  std::string nota;
  utils.XPathSelectSingleNodeFrom(aLote, {bolAprovada ? "nfeProc" : "infNFe", static_cast<std::size_t>(Index)}, ".",
                                  nota);
  return nota;
}

int TkrvNFeXmlUtils::GetNumNotas(std::string_view aLote) {
  int n = 0;
  for (std::size_t pos = AcharInicioTag(aLote, "infNFe", 0); pos != std::string_view::npos;
       pos = AcharInicioTag(aLote, "infNFe", pos + 1))
    ++n;
  return n;
}

int TkrvNFeXmlUtils::GetNumNotasXPath(const std::string& aLote) {
  TkrvTarnUtils utils;
  rtl::TStringList notas;
  utils.SelectByLocalName(aLote, "infNFe", notas);
  return notas.Count();
}

// ======== TkrvNFeXMLLogs ========

std::string TkrvNFeXMLLogs::LoadLog(const std::string& aLog, const std::string& aLogDir) {
  return LoadLog(aLog, aLogDir, "");
}

std::string TkrvNFeXMLLogs::LoadLog(const std::string& aLog, const std::string& aLogDir, std::string_view aPathLog) {
  const std::string arquivo = ArquivoDoLog(aLog, aLogDir);
  if (!arquivo.empty()) return LerArquivoDeLog(arquivo);
  if (rtl::ClassifyPath(aLog) != rtl::TPathKind::pkRelative)
    throw EkrvNFeLogNotFoundException::CreateFmt("Arquivo de Log %s não existe.", {aLog}, aPathLog);
  return TkrvTarnUtils().RemoveBOM(aLog);
}

std::string TkrvNFeXMLLogs::ArquivoDoLog(const std::string& aLog, const std::string& aLogDir) {
  if (rtl::ClassifyPath(aLog) != rtl::TPathKind::pkRelative) {
    const std::string arquivo = rtl::ResolveCaseInsensitive(rtl::FixSeparators(aLog));
    return rtl::FileExists(arquivo) ? arquivo : std::string();
  }
  // A plain name is only ever looked up in the log folder, by its file-name part.
  const std::string nome = rtl::ExtractFileName(rtl::FixSeparators(aLog));
  // A log's text ends in markup: its tail ("retConsReciNFe>") names no file a Windows program can make, so
  // the folder is not searched for it, a search that reads the whole folder when no file has that name.
  if (nome.empty() || !rtl::IsSafeFileName(nome) || nome.find_first_of("<>") != std::string::npos) return {};
  std::string pasta = TkrvTarnUtils().ExpandPath(aLogDir);
  if (pasta.empty()) pasta = rtl::ModuleDir();
  const std::string arquivo = rtl::ResolveCaseInsensitive(rtl::JoinPath(pasta, nome));
  return rtl::FileExists(arquivo) ? arquivo : std::string();
}

std::string TkrvNFeXMLLogs::LerArquivoDeLog(const std::string& aArquivo) {
  TkrvTarnUtils utils;
  return utils.RemoveBOM(utils.LoadFromFile(aArquivo));
}

std::vector<TkrvNFeAssinada> TkrvNFeXMLLogs::NFeAssinadasLogEnvio(const std::string& aLogEnvLote,
                                                                  const std::string& aLogDir,
                                                                  std::string_view aPathLog) {
  const std::string log = LoadLog(aLogEnvLote, aLogDir, aPathLog);
  if (rtl::Trim(log).empty()) throw EkrvNFeCheckParams("Arquivo de Log Vazio", aPathLog);
  try {
    return NFeAssinadasDoTexto(log);
  } catch (const std::exception&) {
    throw EkrvNFeCheckParams("Arquivo Log não contém Chave de NFe ou é inválido.", aPathLog);
  }
}

std::vector<TkrvNFeAssinada> TkrvNFeXMLLogs::NFeAssinadasDoTexto(const std::string& aLog) {
  // The log is parsed once; each NF-e's Id is read from that tree, not from a re-parse of the NF-e.
  TkrvTarnUtils utils;
  std::vector<TkrvNFeAssinada> notas;
  utils.PreAddXPathCache(aLog);
  rtl::TStringList elementos;
  utils.XPathSelectNodes(aLog, kXPathNFeComId, elementos, kKvo, false);
  // One query gives the Id of every NF-e that has an infNFe (an NF-e without one has no key). Only
  // when NF-e are nested can two share an infNFe; then each is asked for its own, one by one.
  rtl::TStringList ids;
  utils.XPathSelectNodes(aLog, kXPathNFeComId + "/descendant::kvo:infNFe[1]/@Id", ids, kKvo, true);
  if (ids.Count() == elementos.Count()) {
    for (int i = 0; i < elementos.Count(); ++i) notas.push_back({rtl::Utf8Copy(ids[i], 4, 48), elementos[i], {}});
  } else {
    for (int i = 0; i < elementos.Count(); ++i) {
      std::string id;
      utils.XPathSelectSingleNode(aLog, rtl::Format("(%s)[%d]/descendant::kvo:infNFe[1]/@Id", {kXPathNFeComId, i + 1}),
                                  id, kKvo, true);
      notas.push_back({rtl::Utf8Copy(id, 4, 48), elementos[i], {}});
    }
  }
  return notas;
}

std::vector<TkrvProtocoloRecibo> TkrvNFeXMLLogs::ProtocolosLogRecibo(const std::string& aLogConsRecibo,
                                                                    const std::string& aLogDir,
                                                                    std::string_view aPathLog) {
  const rtl::TStringList protocolos =
      Selecionar(LoadLog(aLogConsRecibo, aLogDir, aPathLog), ".//kvo:protNFe/kvo:infProt");
  std::vector<TkrvProtocoloRecibo> lista;
  lista.reserve(static_cast<std::size_t>(protocolos.Count()));
  for (const std::string& prot : protocolos.Items())
    lista.push_back({ObterValorTag("chNFe", prot), ObterValorTag("cStat", prot), prot});
  return lista;
}

std::string TkrvNFeXMLLogs::AchaNFeAssinadaLogEnvio(const std::string& aIdNFe, const std::string& aLogEnvLote,
                                                    const std::string& aLogDir, std::string_view aPathLog) {
  if (ChaveComPrefixo(aIdNFe)) throw rtl::Exception(kChaveSoNumeros);
  // Matched by the infNFe Id: a key that another NF-e of the batch merely references (refNFe) must not
  // pick that NF-e.
  for (const TkrvNFeAssinada& nota : NFeAssinadasLogEnvio(aLogEnvLote, aLogDir, aPathLog))
    if (rtl::SameText(nota.Chave, aIdNFe)) return nota.Xml;
  return {};
}

std::string TkrvNFeXMLLogs::AchaInfProtLogConsRec(const std::string& aIdNFe, const std::string& aLogConsRecibo,
                                                  const std::string& aLogDir, std::string_view aPathLog) {
  if (ChaveComPrefixo(aIdNFe)) throw EkrvChaveNFeException(kChaveSoNumeros, aPathLog);
  const rtl::TStringList protocolos = Selecionar(LoadLog(aLogConsRecibo, aLogDir, aPathLog), ".//kvo:infProt");
  for (const std::string& prot : protocolos.Items())
    if (ContemSemCaixa(prot, aIdNFe)) return prot;
  return {};
}

std::string TkrvNFeXMLLogs::AchaInfProtLogConsNF(const std::string& aIdNFe, const std::string& aLogConsNF,
                                                 const std::string& aLogDir) {
  return AchaInfProtLogConsNF(aIdNFe, aLogConsNF, aLogDir, "");
}

std::string TkrvNFeXMLLogs::AchaInfProtLogConsNF(const std::string& aIdNFe, const std::string& aLogConsNF,
                                                 const std::string& aLogDir, std::string_view aPathLog) {
  if (ChaveComPrefixo(aIdNFe)) throw rtl::Exception(kChaveSoNumeros);
  const std::string log = LoadLog(aLogConsNF, aLogDir, aPathLog);
  TkrvTarnUtils utils;
  std::string prot;
  if (utils.XPathSelectSingleNode(log, ".//kvo:infProt", prot, kKvo, false)) return prot;
  std::string ret;
  if (utils.XPathSelectSingleNode(log, ".//kvo:retEnviNFe", ret, kKvo, false)) {
    const std::string cStat = ObterValorTag("cStat", ret);
    if (CStatDenegacao(cStat)) return ret;
  }
  return {};
}

void TkrvNFeXMLLogs::ListaChavesLogRecibo(const std::string& aLogConsRecibo, int cStat, rtl::TStringList* aListOut,
                                          const std::string& aLogDir, std::string_view aPathLog) {
  ConferirListagem(cStat, aListOut, aPathLog);
  ListaChavesLogRecibo(ProtocolosLogRecibo(aLogConsRecibo, aLogDir, aPathLog), cStat, aListOut, aPathLog);
}

void TkrvNFeXMLLogs::ListaChavesLogRecibo(const std::vector<TkrvProtocoloRecibo>& aProtocolos, int cStat,
                                          rtl::TStringList* aListOut, std::string_view aPathLog) {
  ConferirListagem(cStat, aListOut, aPathLog);
  for (const TkrvProtocoloRecibo& prot : aProtocolos) {
    std::int64_t valor = 0;
    if (rtl::TryStrToInt(prot.CStat, valor) && valor == cStat) aListOut->Add(prot.Chave);
  }
}

void TkrvNFeXMLLogs::ListaChavesLogEnv(const std::string& aLogEnv, rtl::TStringList* aListOut,
                                       const std::string& aLogDir, std::string_view aPathLog) {
  if (!aListOut) throw EkrvNFeCheckParams("Lista não foi instanciada.", aPathLog);
  const rtl::TStringList notas = Selecionar(LoadLog(aLogEnv, aLogDir, aPathLog), ".//kvo:infNFe");
  for (const std::string& nota : notas.Items()) aListOut->Add(TkrvNFeXmlUtils::getIDNotaXPath(nota, false));
}

std::string TkrvNFeXMLLogs::LogDoVinculo(const std::string& aArquivoVinculo) {
  rtl::TStringList vinculo;
  vinculo.LoadFromFile(aArquivoVinculo);
  return rtl::ExtractFileName(rtl::FixSeparators(rtl::Trim(vinculo.Values("env-lot"))));
}

TkrvNFeXMLLogs::TLogsVinculados TkrvNFeXMLLogs::LogsVinculados(const std::string& aPasta) {
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(aPasta);
  TLogsVinculados logs;
  rtl::ForEachEntry(pasta, [&](const std::string& aNome) {
    if ((aNome.size() != 15 && aNome.size() != 44) || !rtl::IsDigits(aNome)) return;
    try {
      std::string log = LogDoVinculo(pasta + aNome);
      if (!log.empty()) logs.insert(std::move(log));
    } catch (const std::exception&) {
      // a link file removed or unreadable meanwhile needs nothing
    }
  });
  return logs;
}

bool TkrvNFeXMLLogs::LogLivre(const std::string& aPastaLog, const TLogsVinculados& aVinculados,
                              const std::string& aNome) {
  return !aVinculados.contains(aNome) && !rtl::THeldName::Held(aPastaLog, aNome);
}

// ---- TkrvLogsDoEnvio ----

TkrvLogsDoEnvio::TkrvLogsDoEnvio(const std::string& aPastaLog, const std::string& aPastaDestinatario, std::string aId,
                                 std::vector<std::string> aTipos, bool aSalvar)
    : FId(std::move(aId)) {
  const std::string pasta = rtl::Trim(aPastaLog).empty() ? std::string() : rtl::ResolvePath(aPastaLog);
  if (!aSalvar || pasta.empty() || aTipos.empty()) return;
  if (!rtl::DirectoryExists(pasta)) rtl::ForceDirectories(pasta);
  const std::string base = FId;
  // The links are read under the lock, as names are taken: a batch links its log while it holds its names.
  const rtl::TFolderLock trava(pasta);
  const TkrvNFeXMLLogs::TLogsVinculados vinculados =
      aPastaDestinatario.empty()
          ? TkrvNFeXMLLogs::TLogsVinculados()
          : TkrvNFeXMLLogs::LogsVinculados(rtl::ResolvePath(rtl::IncludeTrailingPathDelimiter(aPastaDestinatario)));
  for (int n = 2;; ++n) {
    bool livres = true;
    for (const std::string& tipo : aTipos) livres = livres && TkrvNFeXMLLogs::LogLivre(pasta, vinculados, Nome(tipo));
    if (livres) break;
    FId = base + "_" + rtl::IntToStr(n);
  }
  for (const std::string& tipo : aTipos) {
    std::unique_ptr<rtl::THeldName> nome = rtl::THeldName::Take(pasta, Nome(tipo));
    if (nome) FNomes.push_back(std::move(nome));
  }
}

// The names are freed in the members' destruction, after the folder's lock of the constructor is gone.
TkrvLogsDoEnvio::~TkrvLogsDoEnvio() = default;

std::string TkrvLogsDoEnvio::Nome(const std::string& aTipo) const { return TkrvTarnUtils::GetLogFileName(aTipo, FId); }

}  // namespace krv
