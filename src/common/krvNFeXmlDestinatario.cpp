// The recipient distribution file (nfeProc) of an authorised or denied NF-e.
#include "common/krvNFeXmlDestinatario.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeLeituraEnvio.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvXmlWriter.h"

namespace krv {

namespace {

constexpr const char* kNaoEncontrada = "NFe Id: %s não encontrada no Log : %s ";
constexpr const char* kDigValDifere = "O digVal encontrado no Xml de Envio %s difere do digVal de processamento %s ";
constexpr const char* kChaveDifere = "O chNFe do protocolo de processamento %s difere da chave da NFe %s ";
constexpr const char* kNaoAutorizado = "O xml não está autorizado, cstat de retorno: %s ";
constexpr const char* kChaveInvalida = "Chave inválida, a chave deve conter apenas números, e conter 44 caracteres";

// Some senders write the infNFe start tag with other text between Id and versao; the file takes the
// two attributes side by side. Only the standard forms Id="NFe" + 44 digits and versao="n.nn" are
// rewritten; anything else is left as it is.
std::string IdAntesDeVersao(std::string_view aNFe) {
  const std::size_t tag = aNFe.find("<infNFe ");
  if (tag == std::string::npos) return std::string(aNFe);
  const std::size_t fimTag = aNFe.find('>', tag);
  const std::size_t id = aNFe.find(" Id=\"", tag);
  const std::size_t versao = aNFe.find(" versao=\"", tag);
  if (fimTag == std::string::npos || id >= fimTag || versao >= fimTag || id > versao) return std::string(aNFe);
  const std::string_view atribId = aNFe.substr(id + 1, 52);
  const std::string_view atribVersao = aNFe.substr(versao + 1, 13);
  const bool idPadrao = atribId.size() == 52 && atribId.starts_with("Id=\"NFe") && atribId.back() == '"' &&
                        rtl::IsDigits(atribId.substr(7, 44));
  const bool versaoPadrao = atribVersao.size() == 13 && atribVersao.starts_with("versao=\"") && atribVersao.back() == '"';
  if (!idPadrao || !versaoPadrao || id + 1 + 52 > versao) return std::string(aNFe);
  std::string nfe;
  nfe.reserve(aNFe.size());
  nfe.append(aNFe.substr(0, id + 1)).append(atribId).append(" ").append(atribVersao).append(aNFe.substr(versao + 1 + 13));
  return nfe;
}

std::string SemNamespaceNFe(std::string aProtocolo) {
  const std::string decl = " xmlns=\"" + std::string(kNamespaceNFe) + "\"";
  const std::size_t pos = aProtocolo.find(decl);
  if (pos != std::string::npos) aProtocolo.erase(pos, decl.size());
  return aProtocolo;
}

}  // namespace

// One call. A receipt builds many files from the same two logs: each is read and parsed once, its NF-e
// indexed by key and its protocols by chNFe. The link files that served wait for the end of the call.
struct TkrvNFeXmlDestinatario::TChamada {
  std::vector<std::string> Vinculos;  // removed once the files are durable

  // Send log: read at the first key; a failure to read it is the failure of every key.
  bool EnvioLido = false;
  std::exception_ptr FalhaEnvio;
  std::unordered_map<std::string, TkrvNFeAssinada> Notas;  // key -> signed NFe

  bool ReciboLido = false;
  std::vector<TkrvProtocoloRecibo> Protocolos;         // in the order of the log
  std::unordered_map<std::string, std::size_t> Indice;  // chNFe -> its first protocol

  const std::vector<TkrvProtocoloRecibo>& LerRecibo(const std::string& aLog, const std::string& aLogDir,
                                                     std::string_view aPathLog) {
    if (!ReciboLido) {
      Protocolos = TkrvNFeXMLLogs::ProtocolosLogRecibo(aLog, aLogDir, aPathLog);
      for (std::size_t i = 0; i < Protocolos.size(); ++i) Indice.emplace(Protocolos[i].Chave, i);
      ReciboLido = true;
    }
    return Protocolos;
  }

  void LerEnvio(const std::string& aLog, const std::string& aLogDir, std::string_view aPathLog,
                TkrvLeituraEnvio* aLeitura) {
    if (EnvioLido) return;
    EnvioLido = true;
    try {
      std::optional<std::vector<TkrvNFeAssinada>> notas;
      if (aLeitura) notas = aLeitura->Tomar(TkrvNFeXMLLogs::ArquivoDoLog(aLog, aLogDir));
      if (!notas) notas = TkrvNFeXMLLogs::NFeAssinadasLogEnvio(aLog, aLogDir, aPathLog);
      // The first NF-e of a key wins, as in a search of the log.
      for (TkrvNFeAssinada& nota : *notas) Notas.emplace(nota.Chave, std::move(nota));
    } catch (...) {
      FalhaEnvio = std::current_exception();
    }
  }
};

namespace {

// The logs of a call live for that call only: a later call reads them again.
template <class T>
class TEscopoDaChamada {
public:
  explicit TEscopoDaChamada(std::unique_ptr<T>& aLogs) : fLogs(aLogs) { fLogs = std::make_unique<T>(); }
  ~TEscopoDaChamada() { fLogs.reset(); }
  TEscopoDaChamada(const TEscopoDaChamada&) = delete;
  TEscopoDaChamada& operator=(const TEscopoDaChamada&) = delete;

private:
  std::unique_ptr<T>& fLogs;
};

}  // namespace

TkrvNFeXmlDestinatario::TkrvNFeXmlDestinatario() : fXmlLog(std::make_unique<TkrvNFeXMLLogs>()) {}

TkrvNFeXmlDestinatario::~TkrvNFeXmlDestinatario() = default;

// ---- Entry points ----

std::string TkrvNFeXmlDestinatario::GerarXmlDestinatario(const std::string& aNumDoc, std::string_view aPathLog) {
  fPathLog = std::string(aPathLog);
  const TEscopoDaChamada escopo(fLogs);
  const std::size_t tamanho = rtl::Utf8Length(aNumDoc);
  // The number names files in the recipient folder: digits only, of the standard's lengths.
  if ((tamanho != 15 && tamanho != 44) || !rtl::IsDigits(aNumDoc))
    throw EkrvNFeXmlDestinatario::CreateFmt(
        "O Número informado: %s não se refere nem a um Recibo e nem a uma Chave de NFe", {aNumDoc}, fPathLog);
  try {
    if (tamanho == 15)
      PorRecibo(aNumDoc);
    else
      PorChave(aNumDoc);
  } catch (...) {
    ConcluirApesarDaFalha();
    throw;
  }
  Concluir();
  return {};
}

std::string TkrvNFeXmlDestinatario::GerarXmlDestinatario() {
  const TEscopoDaChamada escopo(fLogs);
  std::string xml;
  try {
    xml = Gerar();
  } catch (...) {
    ConcluirApesarDaFalha();
    throw;
  }
  Concluir();
  return xml;
}

// The files written are durable already: the link files that served go.
void TkrvNFeXmlDestinatario::Concluir() { rtl::DeleteFiles(fLogs->Vinculos); }

// The files that were built still count; the failure of the call is what the caller gets.
void TkrvNFeXmlDestinatario::ConcluirApesarDaFalha() {
  try {
    Concluir();
  } catch (const std::exception&) {
    // the links stay: the files are built again on the next call
  }
}

std::string TkrvNFeXmlDestinatario::Gerar() {
  const std::string xml = Montado();
  if (!xml.empty() && FSalvarLogsEmDisco && !fSalvarComo.empty()) {
    Salvar(fSalvarComo, xml);
    Salvo(fSalvarComo);
  }
  return xml;
}

std::string TkrvNFeXmlDestinatario::Montado() {
  ConferirChave(fChaveNFe);
  std::string motivo;
  std::string xml = Montar(motivo);
  // Trimmed in place: the file is not copied again.
  const std::string_view aparado = rtl::TrimView(xml);
  xml.erase(static_cast<std::size_t>(aparado.data() - xml.data()) + aparado.size());
  xml.erase(0, static_cast<std::size_t>(aparado.data() - xml.data()));
  if (!motivo.empty()) {
    // The "Erro-" file tells hosts that watch the folder why there is no distribution file; the link
    // file stays, and the caller gets the failure.
    if (FSalvarLogsEmDisco) {
      try {
        Salvar(rtl::ConfineToFolder(PastaDestinatario(), "Erro-" + fChaveNFe), motivo);
      } catch (const std::exception&) {
        // the failure below is what matters
      }
    }
    throw EkrvNFeXmlDestinatario(motivo, fPathLog);
  }
  return xml;
}

void TkrvNFeXmlDestinatario::Salvo(const std::string& aArquivo) {
  if (fOnXmlDestinatario) fOnXmlDestinatario(aArquivo);
  fLogs->Vinculos.push_back(rtl::ConfineToFolder(PastaDestinatario(), fChaveNFe));
  // The reason of an earlier failed build no longer holds.
  rtl::DeleteFile(rtl::ConfineToFolder(PastaDestinatario(), "Erro-" + fChaveNFe));
}

// ---- By receipt and by key ----

void TkrvNFeXmlDestinatario::PorRecibo(const std::string& aRecibo) {
  const std::string pasta = PastaDestinatario();
  const std::string vinculo = rtl::ConfineToFolder(pasta, aRecibo);
  if (!rtl::FileExists(vinculo)) return;
  fLogEnvio = LogDoVinculo(vinculo);

  // Every key in its order, with the failure of its file or the file to write; the files are written
  // together, then each is announced.
  struct TNota {
    std::string Chave;
    std::string Arquivo;
    std::size_t Texto = std::string::npos;  // in textos, when there is a file to write
    std::exception_ptr Falha;
    std::string Mensagem;  // of the failure
    void Falhou(const std::exception& e) {
      Falha = std::current_exception();
      Mensagem = e.what();
    }
  };
  std::vector<TNota> notas;
  std::vector<rtl::TFileText> textos;
  bool algumaChave = false;
  rtl::TStringList chaves;
  auto montar = [&](const char* aSufixo) {
    algumaChave = algumaChave || chaves.Count() > 0;
    for (const std::string& chave : chaves.Items()) {
      TNota& nota = notas.emplace_back();
      nota.Chave = chave;
      try {
        ConferirChave(chave);
        fChaveNFe = chave;
        fSalvarComo = nota.Arquivo = rtl::ConfineToFolder(pasta, chave + aSufixo);
        std::string xml = Montado();
        if (xml.empty() || !FSalvarLogsEmDisco) continue;
        nota.Texto = textos.size();
        textos.push_back({nota.Arquivo, std::move(xml)});
      } catch (const std::exception& e) {
        nota.Falhou(e);
      }
    }
  };

  // Authorised keys (100, then 150) first, then denied ones (110, 301, 302), each group in log order.
  const std::vector<TkrvProtocoloRecibo>& protocolos = fLogs->LerRecibo(fLogConsRec, fDiretorioLog, fPathLog);
  auto listar = [&](std::initializer_list<int> aCStats) {
    chaves.Clear();
    for (int cStat : aCStats) TkrvNFeXMLLogs::ListaChavesLogRecibo(protocolos, cStat, &chaves, fPathLog);
  };
  listar({100, 150});
  montar(kSufixoNFeAutorizada);
  listar({110, 301, 302});
  montar(kSufixoNFeDenegada);

  const std::vector<std::exception_ptr> gravacao = Salvar(textos);
  std::vector<const TNota*> falhas;
  for (TNota& nota : notas) {
    if (!nota.Falha && nota.Texto != std::string::npos) {
      try {
        if (gravacao[nota.Texto]) std::rethrow_exception(gravacao[nota.Texto]);
        fChaveNFe = nota.Chave;
        Salvo(nota.Arquivo);
      } catch (const std::exception& e) {
        nota.Falhou(e);
      }
    }
    if (nota.Falha) falhas.push_back(&nota);
  }

  if (falhas.size() == 1) std::rethrow_exception(falhas.front()->Falha);
  if (!falhas.empty()) {
    std::string detalhes;
    for (const TNota* f : falhas) detalhes += (detalhes.empty() ? "" : " | ") + ("NFe " + f->Chave + ": " + f->Mensagem);
    throw EkrvNFeXmlDestinatario::CreateFmt("Falha ao gerar os XML de destinatário do recibo %s: %s",
                                            {aRecibo, detalhes}, fPathLog);
  }
  if (algumaChave) fLogs->Vinculos.push_back(vinculo);
}

void TkrvNFeXmlDestinatario::PorChave(const std::string& aChave) {
  const std::string pasta = PastaDestinatario();
  const std::string vinculo = rtl::ConfineToFolder(pasta, aChave);
  if (!rtl::FileExists(vinculo)) return;
  fLogEnvio = LogDoVinculo(vinculo);
  fChaveNFe = aChave;
  const std::string protocolo = fXmlLog->AchaInfProtLogConsNF(aChave, fLogConsChave, fDiretorioLog, fPathLog);
  const bool autorizado = CStatAutorizado(protocolo);
  fSalvarComo = rtl::ConfineToFolder(pasta, aChave + (autorizado ? kSufixoNFeAutorizada : kSufixoNFeDenegada));
  Gerar();
}

// ---- Assembly ----

std::string TkrvNFeXmlDestinatario::Montar(std::string& aMotivoFalha) {
  if (fTemplate.empty()) throw EkrvNFeXmlDestinatario("Template do XML de destinatário não informado.", fPathLog);

  const TkrvNFeAssinada* assinada = NFeAssinada();
  if (!assinada || assinada->Xml.empty())
    throw EkrvNFeXmlDestinatario::CreateFmt(kNaoEncontrada, {fChaveNFe, fLogEnvio}, fPathLog);
  std::string nfe = IdAntesDeVersao(assinada->Xml);

  std::string protocolo;
  if (!fLogConsRec.empty()) {
    protocolo = ProtocoloRecibo();
    // The log may be the reply's text itself: quoted as an excerpt.
    if (protocolo.empty())
      throw EkrvNFeXmlDestinatario::CreateFmt(kNaoEncontrada, {fChaveNFe, rtl::Excerpt(fLogConsRec)}, fPathLog);
  } else {
    protocolo = ProtocoloConsulta();
    if (protocolo.empty())
      throw EkrvNFeXmlDestinatario::CreateFmt(kNaoEncontrada, {fChaveNFe, rtl::Excerpt(fLogConsChave)}, fPathLog);
  }
  protocolo = SemNamespaceNFe(rtl::Trim(protocolo));

  // A protocol is joined only to the NF-e it certifies: same key, and the digest of this very signature
  // (an NF-e signed again after sending has another one).
  const std::string chaveProtocolo = ObterValorTag("chNFe", protocolo);
  const std::string cStat = ObterValorTag("cStat", protocolo);
  if (chaveProtocolo != fChaveNFe)
    aMotivoFalha = rtl::Format(kChaveDifere, {chaveProtocolo, fChaveNFe});
  // The attributes' order in the infNFe tag leaves the signature's digest as it was read.
  else if (!(assinada->DigestValue ? ConferirDigValLido(*assinada->DigestValue, protocolo)
                                   : ConferirDigVal(nfe, protocolo)))
    aMotivoFalha = rtl::Format(kDigValDifere, {ObterValorTag("DigestValue", nfe), ObterValorTag("digVal", protocolo)});
  else if (CStatAutorizacao(cStat) || CStatDenegacao(cStat))
    return rtl::Format(fTemplate, {std::move(nfe), std::move(protocolo)});
  else
    aMotivoFalha = rtl::Format(kNaoAutorizado, {cStat});
  return {};
}

// The signed NF-e of ChaveNFe in LogEnvio, as the call keeps it; null when the log has none.
const TkrvNFeAssinada* TkrvNFeXmlDestinatario::NFeAssinada() {
  fLogs->LerEnvio(fLogEnvio, fDiretorioLog, fPathLog, fLeituraEnvio);
  if (fLogs->FalhaEnvio) std::rethrow_exception(fLogs->FalhaEnvio);
  const auto nota = fLogs->Notas.find(fChaveNFe);
  return nota == fLogs->Notas.end() ? nullptr : &nota->second;
}

// The protocol of ChaveNFe in LogConsRec: the first whose chNFe is the key; empty when there is none.
std::string TkrvNFeXmlDestinatario::ProtocoloRecibo() {
  const std::vector<TkrvProtocoloRecibo>& protocolos = fLogs->LerRecibo(fLogConsRec, fDiretorioLog, fPathLog);
  const auto p = fLogs->Indice.find(fChaveNFe);
  return p == fLogs->Indice.end() ? std::string() : protocolos[p->second].InfProt;
}

std::string TkrvNFeXmlDestinatario::ProtocoloConsulta() {
  if (fLogConsChave.empty()) return {};
  const std::string origem = fXmlLog->AchaInfProtLogConsNF(fChaveNFe, fLogConsChave, fDiretorioLog, fPathLog);
  const std::string cStat = ObterValorTag("cStat", origem);
  if (!CStatAutorizacao(cStat) && !CStatDenegacao(cStat)) return {};
  // The values are the reply's texts as written there: the references in them are kept (nothing is
  // escaped twice) and none of them can add markup to the file.
  TkrvXmlWriter prot;
  prot.StartElement("infProt").Attribute("Id", "ID" + ObterValorTag("nProt", origem));
  for (const char* tag : {"tpAmb", "verAplic", "chNFe", "dhRecbto", "nProt", "digVal", "cStat", "xMotivo"})
    prot.Element(tag, ObterValorTag(tag, origem));
  const std::string cMsg = ObterValorTag("cMsg", origem);
  if (!cMsg.empty()) prot.Element("cMsg", cMsg).Element("xMsg", ObterValorTag("xMsg", origem));
  prot.EndElement();
  if (fSalvarComo.empty())
    fSalvarComo = rtl::ConfineToFolder(PastaDestinatario(), fChaveNFe + (CStatAutorizacao(cStat) ? kSufixoNFeAutorizada : kSufixoNFeDenegada));
  return prot.Xml();
}

// ---- Helpers ----

void TkrvNFeXmlDestinatario::ConferirChave(const std::string& aChave) const {
  if (!ChaveAcesso(aChave)) throw EkrvNFeXmlDestinatario(kChaveInvalida, fPathLog);
}

std::string TkrvNFeXmlDestinatario::PastaDestinatario() const {
  const std::string pasta = ExpandirDiretorio(fDiretorioXmlDestinatario);
  return pasta.empty() ? rtl::ModuleDir() : rtl::IncludeTrailingPathDelimiter(pasta);
}

// The send log named by the link file, in the log folder: only its file-name part is taken.
std::string TkrvNFeXmlDestinatario::LogDoVinculo(const std::string& aArquivoVinculo) const {
  const std::string nome = TkrvNFeXMLLogs::LogDoVinculo(aArquivoVinculo);
  return fDiretorioLog.empty() ? nome : rtl::JoinPath(fDiretorioLog, nome);
}

// CR LF lines in UTF-8 without BOM, through the one writer of distribution files: each file replaced all
// at once, those of one call durable together before it returns.
std::vector<std::exception_ptr> TkrvNFeXmlDestinatario::Salvar(std::vector<rtl::TFileText> aArquivos) {
  std::vector<TkrvArquivoDestinatario> arquivos;
  arquivos.reserve(aArquivos.size());
  for (rtl::TFileText& arquivo : aArquivos)
    arquivos.push_back({std::move(arquivo.FileName), std::move(arquivo.Text)});
  return GravarArquivosDestinatario(std::move(arquivos));
}

void TkrvNFeXmlDestinatario::Salvar(const std::string& aNome, const std::string& aTexto) {
  const std::vector<std::exception_ptr> falha = Salvar(std::vector<rtl::TFileText>{{aNome, aTexto}});
  if (falha.front()) std::rethrow_exception(falha.front());
}

}  // namespace krv
