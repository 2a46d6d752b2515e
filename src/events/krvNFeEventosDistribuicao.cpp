// The documents addressed to the company: the distribution DF-e query, the older destined-NF-e query and
// the older download by key, with the files they save in the downloads folder.
//
// A saved file is named only from a key of 44 digits that the caller asked for, never from the reply's
// text, and always inside the downloads folder. Compressed documents come from the peer: they unpack under
// the utility object's cap, each and all of one reply together, and one that is corrupt, empty or too
// large fails the operation before any file of it is written. Files are replaced whole and are on disk
// when the operation returns.
#include <string>
#include <utility>
#include <vector>

#include "common/krvNFeDescompactacao.h"
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "events/krvNFeEventos.h"
#include "events/krvNFeEventosMontagem.h"
#include "events/krvNFeEventosOperacoes.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"

namespace krv {

namespace {

constexpr const char* kFalhaDFe = "Um problema foi encontrado durante a Consulta de Distribuição DF-e: \"%s\"";
constexpr const char* kFalhaDestinadas = "Um problema foi encontrado durante a Consulta de NF Destinadas: \"%s\"";
constexpr const char* kFalhaDownload = "Um problema foi encontrado durante o Download da NFe: \"%s\"";
constexpr const char* kFalhaDescompactacao = "Um problema foi encontrado durante da descompactação das NFe: \"%s\"";
constexpr std::size_t kMaxNotasDownload = 10;

bool ContemTexto(const std::string& aTexto, const std::string& aParte) {
  return rtl::UpperCase(aTexto).find(rtl::UpperCase(aParte)) != std::string::npos;
}

// The downloads folder, created with its parents; where it cannot be, the same path below the program
// folder (aSemDoisPontos: with its ":" removed first).
std::string PastaDownloads(const std::string& aDiretorio, bool aSemDoisPontos) {
  std::string pasta = TkrvTarnUtils::ExpandPath(aDiretorio);
  rtl::ForceDirectories(pasta);
  if (!rtl::DirectoryExists(pasta)) {
    const std::string resto = aSemDoisPontos ? rtl::StringReplace(pasta, ":", "") : pasta;
    pasta = rtl::JoinPath(rtl::ModuleDir(), resto);
    rtl::ForceDirectories(pasta);
  }
  return pasta;
}

// The text of a compressed document of the reply; its failure names the document (aQual).
std::string Descompactar(TkrvDescompactacaoResposta& aResposta, const std::string& aBase64, const std::string& aQual,
                         const std::string& aLogErro) {
  std::string texto;
  TResultadoDescompactacao resultado = aResposta.Descompactar(aBase64, texto);
  if (resultado == TResultadoDescompactacao::Ok) {
    if (!rtl::Trim(texto).empty()) return texto;
    resultado = TResultadoDescompactacao::Invalido;  // blank is as corrupt
  }
  throw EkrvNFeDescompactarXMLException(MotivoDescompactacao(resultado, aQual), aLogErro);
}

// The files, each replaced whole, all of them on disk together before any is announced; the first failure
// is raised.
void Gravar(std::vector<TkrvArquivoDestinatario> aArquivos) {
  for (const std::exception_ptr& falha : GravarArquivosDestinatario(std::move(aArquivos)))
    if (falha) std::rethrow_exception(falha);
}

// The Id of the NF-e a document is (an nfeProc or an NFe), else empty.
std::string IdDaNFe(const std::string& aDocumento, TkrvTarnUtils& aUtils) {
  std::string id;
  aUtils.XPathSelectSingleNode(aDocumento,
                               "/*[local-name()='nfeProc']/*[local-name()='NFe']/*[local-name()='infNFe']/@Id | "
                               "/*[local-name()='NFe']/*[local-name()='infNFe']/@Id",
                               id, "", true);
  return id;
}

// What a document of the peer is, for a message: its root and the key it names (only when it is one).
std::string OQueE(const std::string& aDocumento, TkrvTarnUtils& aUtils) {
  std::string raiz;
  aUtils.XPathSelectSingleNode(aDocumento, "local-name(/*)", raiz);
  if (raiz.size() > 40) raiz = raiz.substr(0, 40) + "...";
  std::string chave = rtl::Trim(ObterValorTag("chNFe", aDocumento));
  if (const std::string id = IdDaNFe(aDocumento, aUtils); chave.empty() && id.size() > 3) chave = id.substr(3);
  return (raiz.empty() ? std::string("um documento sem elemento") : raiz) +
         (ChaveAcesso(chave) ? " da chave " + chave : std::string(" sem chave de acesso válida"));
}

std::string SemDeclaracao(const std::string& aXml) {
  const std::size_t fim = aXml.find("?>");
  return fim == std::string::npos ? aXml : aXml.substr(fim + 2);
}

}  // namespace

// ---- Distribution DF-e ----

void TkrvNFeEventos::GravarNFeDaChave(const std::string& aResposta, const std::string& aChave) {
  const std::string& log = DiretorioLogErro();
  if (!ChaveAcesso(aChave) || !ContemTexto(aResposta, "docZip")) return;
  std::string docZip;
  if (!FUtils->XPathSelectSingleNode(aResposta, "//kvo:loteDistDFeInt/kvo:docZip", docZip, "", true)) return;
  TkrvDescompactacaoResposta descompactacao;
  const std::string documento = Descompactar(descompactacao, docZip, "(docZip)", log);
  // Saved under the asked key, it must be the NF-e of that key: a summary, an event or another key's NF-e
  // is refused.
  if (IdDaNFe(documento, *FUtils) != "NFe" + aChave)
    throw EkrvNFeDFeException::CreateFmt("A resposta traz %s, e não a NF-e da chave %s; nada foi gravado.",
                                         {OQueE(documento, *FUtils), aChave}, log);
  const std::string pasta = PastaDownloads(DiretorioDownloads(), true);
  Gravar({{rtl::ConfineToFolder(pasta, aChave + kSufixoNFeAutorizada), documento, TFormaDestinatario::ComoEsta}});
}

std::string TkrvNFeEventos::ConsultarDistribuicaoDFe(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                                     const std::string& aNSU, TNSUKind aTipoNSU,
                                                     const std::string& aChaveConsultada) {
  const std::string& log = DiretorioLogErro();
  if (rtl::Trim(aCodigoUF).size() != 2)
    throw EkrvNFeDFeUFInvalidaException("Código da UF deve ter dois digitos.", log);
  if (!SomenteNumeros(aCodigoUF))
    throw EkrvNFeDFeUFInvalidaException("Código da UF deve conter somente números.", log);
  if (aNSU != "0") {
    if (aNSU.size() != 15) throw EkrvNFeDFeNSUInvalidaException("NSU deve conter 15 dígitos.", log);
    if (!SomenteNumeros(aNSU)) throw EkrvNFeDFeNSUInvalidaException("NSU deve conter somente números.", log);
  }
  if (aCNPJCPF.size() != 11 && aCNPJCPF.size() != 14)
    throw EkrvNFeDFeCNPJInvalidoException("Para CNPJ utilize 14 dígitos, para CPF utilize 11 dígitos.", log);
  if (aCNPJCPF.size() == 11 && !TkrvTarnUtils::ValidateCPF(aCNPJCPF))
    throw EkrvNFeDFeCPFInvalidoException("CPF é inválido.", log);
  if (aCNPJCPF.size() == 14 && !TkrvTarnUtils::ValidateCNPJ(aCNPJCPF))
    throw EkrvNFeDFeCNPJInvalidoException("CNPJ é inválido.", log);
  // The key names the saved file: digits only, so that it cannot leave the folder.
  if (!aChaveConsultada.empty() && !ChaveAcesso(aChaveConsultada))
    throw EkrvNFeDFeChaveInvalidaException("Chave da consulta precisa ter 44 digitos", log);

  try {
    const std::string parte = aCNPJCPF.size() == 11 ? "<CPF>" + aCNPJCPF + "</CPF>" : "<CNPJ>" + aCNPJCPF + "</CNPJ>";
    // "0" (from the start) goes as the standard's 15 digits, which the schema check demands.
    const std::string nsu = aNSU == "0" ? std::string(15, '0') : aNSU;
    std::string consulta;
    switch (aTipoNSU) {
      case nkUltimo: consulta = "<distNSU><ultNSU>" + nsu + "</ultNSU></distNSU>"; break;
      case nkEspecifico: consulta = "<consNSU><NSU>" + nsu + "</NSU></consNSU>"; break;
      case nkConsChNFe: consulta = "<consChNFe><chNFe>" + aChaveConsultada + "</chNFe></consChNFe>"; break;
    }
    const std::string pedido = rtl::Trim(rtl::Format(CarregarTemplate("consulta_distribuicaodfe.xml"),
                                                     {AmbienteParaTexto(Ambiente()), aCodigoUF, parte, consulta}));
    TChamadaServico chamada{.Pedido = [&] { return pedido; }};
    if (aTipoNSU == nkConsChNFe)
      chamada.Tratar = [&](const TTrocaServico& aTroca) { GravarNFeDaChave(aTroca.Resposta, aChaveConsultada); };
    return EnviarConsulta(kOperacaoEventosDistribuicaoDFe, std::move(chamada));
  } catch (const std::exception& e) {
    throw EkrvNFeEventosException::CreateFmt(kFalhaDFe, {std::string(e.what())}, log);
  }
}

// ---- Destined NF-e and download ----

namespace {

void ValidarCNPJComponente(const std::string& aCNPJ, const std::string& aLogErro) {
  if (aCNPJ.size() == 11) {
    if (!TkrvTarnUtils::ValidateCPF(aCNPJ)) throw EkrvNFeEventosCNPJInvalidException("CPF é inválido.", aLogErro);
  } else if (!TkrvTarnUtils::ValidateCNPJ(aCNPJ)) {
    throw EkrvNFeEventosCNPJInvalidException("CNPJ é inválido.", aLogErro);
  }
}

}  // namespace

std::string TkrvNFeEventos::ConsultarNFeDestinadas(int aIndNFe, int aIndEmi, const std::string& aUltNSU) {
  const std::string& log = DiretorioLogErro();
  const std::string ultNSU = rtl::Trim(aUltNSU).empty() ? std::string("0") : aUltNSU;
  ValidarCNPJComponente(CNPJ(), log);
  if (aIndNFe < 0 || aIndNFe > 2)
    throw EkrvNFeEventosIndNFeInvalidException("Indicador de NF-e (indNFe) da Consulta é inválido.", log);
  if (aIndEmi < 0 || aIndEmi > 1)
    throw EkrvNFeEventosIndEmiInvalidException("Indicador do Emissor (indEmi) da NF-e é inválido.", log);
  if (!SomenteNumeros(ultNSU))
    throw EkrvNFeEventosUltNSUInvalidException("Último NSU (ultNSU) deve conter apenas números.", log);
  if (ultNSU.size() > 15)
    throw EkrvNFeEventosUltNSUInvalidException("Último NSU (ultNSU) deve conter apenas no máximo 15 dígitos.", log);
  try {
    const std::string pedido =
        rtl::Format(CarregarTemplate("consulta_nfdestinadas.xml"),
                    {AmbienteParaTexto(Ambiente()), TagCNPJCPF(VersaoManual() == vm60, CNPJ()), aIndNFe, aIndEmi, ultNSU});
    return EnviarConsulta(kOperacaoEventosNFeDestinadas, {.Pedido = [&] { return pedido; }});
  } catch (const std::exception& e) {
    throw EkrvNFeEventosException::CreateFmt(kFalhaDestinadas, {std::string(e.what())}, log);
  }
}

// The NF-e of a download answer (cStat 139) that the authority delivered (cStat 140), each saved under
// the asked key it names, all of them on disk before any is announced.
void TkrvNFeEventos::GravarNFeBaixadas(const std::string& aResposta, const rtl::TStringList& aChaves) {
  const std::string& log = DiretorioLogErro();
  if (ObterValorTag("cStat", aResposta) != "139") return;
  const std::string pasta = PastaDownloads(DiretorioDownloads(), false);
  const std::string modelo = CarregarTemplate("resposta_eventoDownloadNFe.xml");
  std::vector<TkrvArquivoDestinatario> arquivos;
  TkrvDescompactacaoResposta descompactacao;
  try {
    rtl::TStringList nos;
    FUtils->SelectByLocalName(aResposta, "retNFe", nos);
    for (int i = 0; i < nos.Count(); ++i) {
      const std::string& no = nos[i];
      if (ObterValorTag("cStat", no) != "140") continue;
      std::string nfe, protocolo;
      const std::string chave = ObterValorTag("chNFe", no);
      if (ContemTexto(no, "NFeZip")) {
        nfe = Descompactar(descompactacao, ObterValorTag("NFeZip", no), "NFeZip", log);
        protocolo = SemDeclaracao(Descompactar(descompactacao, ObterValorTag("protNFeZip", no), "protNFeZip", log));
      } else if (ContemTexto(no, "procNFe")) {
        FUtils->SelectFirstByLocalName(no, "NFe", nfe);
        FUtils->SelectFirstByLocalName(no, "protNFe", protocolo);
      } else {
        continue;
      }
      // The file is named by the caller's key that the reply's one matches, never by the reply's text.
      const int pedida = ChaveAcesso(chave) ? aChaves.IndexOf(chave) : -1;
      if (pedida < 0)
        throw EkrvNFeEventoDownloadNFeException::CreateFmt(
            "A resposta traz a chave \"%s\", que não foi solicitada; nada foi gravado.", {chave}, log);
      if (nfe.empty()) throw EkrvNFeEventoDownloadNFeException::CreateFmt("A resposta não traz a NF-e da chave %s.", {chave}, log);
      arquivos.emplace_back(rtl::ConfineToFolder(pasta, aChaves[pedida] + "-NFe.xml"), rtl::Format(modelo, {nfe, protocolo}),
                            TFormaDestinatario::ComoEsta,
                            [this](const std::string& aArquivo) { DispararOnDownloadNFe(aArquivo); });
    }
    Gravar(std::move(arquivos));
  } catch (const std::exception& e) {
    throw EkrvNFeEventoDownloadNFeException::CreateFmt(kFalhaDescompactacao, {std::string(e.what())}, log);
  }
}

std::string TkrvNFeEventos::DownloadNFe(const std::string& aChavesNFe) {
  const std::string& log = DiretorioLogErro();
  ValidarCNPJComponente(CNPJ(), log);
  if (rtl::Trim(aChavesNFe).empty()) throw EkrvNFeEventosChaveInvalidException("Nenhuma Chave de NF-e foi informada.", log);
  rtl::TStringList chaves;
  chaves.SetDelimitedText(aChavesNFe);
  if (chaves.Count() > static_cast<int>(kMaxNotasDownload))
    throw EkrvNFeEventoDownloadLimitNotasException("São permitidas no máximo 10 notas por solicitação de download.", log);
  std::string pedidas;
  for (int i = 0; i < chaves.Count(); ++i) {
    const std::string& chave = chaves[i];
    if (chave.size() != 44)
      throw EkrvNFeEventosChaveInvalidException("A Chave \"" + chave + "\" é inválida. Deve conter exatamente 44 dígitos", log);
    if (!SomenteNumeros(chave))
      throw EkrvNFeEventosChaveInvalidException("A Chave \"" + chave + "\" é inválida. Deve conter apenas números", log);
    pedidas += "<chNFe>" + chave + "</chNFe>";
  }

  try {
    const std::string pedido = rtl::Format(CarregarTemplate("evento_downloadNFe.xml"),
                                           {AmbienteParaTexto(Ambiente()), TagCNPJCPF(VersaoManual() == vm60, CNPJ()), pedidas});
    TChamadaServico chamada{.Pedido = [&] { return pedido; }};
    chamada.Tratar = [&](const TTrocaServico& aTroca) { GravarNFeBaixadas(aTroca.Resposta, chaves); };
    return EnviarConsulta(kOperacaoEventosDownloadNFe, std::move(chamada));
  } catch (const std::exception& e) {
    throw EkrvNFeEventoDownloadNFeException::CreateFmt(kFalhaDownload, {std::string(e.what())}, log);
  }
}

}  // namespace krv
