// The events base: configuration, servers file, templates, event Id, schema and size checks.
#include "events/krvNFeEventosBase.h"

#include <cstdio>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "events/krvNFeEventosUtils.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// The shortest text of the value, with the decimal separator of the settings.
std::string FloatCurto(double aValor) {
  char texto[64];
  // Seventeen significant digits reproduce every double, so the loop ends on a text that reads
  // back exactly. For 500.001, precisions up to five read back as 500 and six gives "500.001".
  for (int precisao = 1; precisao <= 17; ++precisao) {
    std::snprintf(texto, sizeof texto, "%.*g", precisao, aValor);
    if (std::stod(texto) == aValor) break;
  }
  return rtl::StringReplace(texto, ".", std::string(1, rtl::FormatSettings().DecimalSeparator));
}

}  // namespace

// The library objects and e-mail settings are kept as plain pointers and must outlive this object.
// The list holds the lines that CodigoUF later searches by state.
TkrvEventos::TkrvEventos(TkrvTarnX* aTarn, TkrvTarnUtils* aUtils, TkrvEmailSettings* aEmailSettings)
    : FUtils(aUtils), FTarn(aTarn), FEmailSettings(aEmailSettings) {
  for (const std::string& linha : LinhasCodigoUF()) FLocalList.Add(linha);
}

TkrvEventos::~TkrvEventos() = default;

void TkrvEventos::Configurar(const TkrvEventosConfig& aConfig) {
  // The whole record is replaced, so a redirection made by ConfigurarWsNacional or
  // ConfigurarWsEventosReforma lasts only until the next call.
  FConfig = aConfig;
  // Through the accessor a component may extend.
  SetUF(aConfig.UF);
}

// Both values have to change: UFWS picks the section of the servers file, while UF picks the
// template folder and the code returned by CodigoUF.
void TkrvEventos::ConfigurarWsNacional() {
  SetUF("AN");
  FConfig.UFWS = "AN";
}

void TkrvEventos::ConfigurarWsEventosReforma() {
  SetUF("RS");
  FConfig.UFWS = "RS";
}

// The event code comes from the derived component, so it must be set before this call. The
// sequence takes at least two digits: code 110111 and sequence 1 give "ID110111", the key and
// "01", 54 characters with a 44-digit key.
std::string TkrvEventos::GerarIdEvento(const std::string& aChaveNFe, int aSeqEvento) {
  return rtl::Format("ID%s%s%2.2d", {ObterTpEvento(), aChaveNFe, aSeqEvento});
}

std::string TkrvEventos::CodigoUF() const { return FLocalList.Values(UF()); }

// ---- Servers file ----

rtl::TIniFile& TkrvEventos::ObterServersIni() {
  const std::string& arquivo = FConfig.Ambiente == akProducao ? FConfig.ArquivoServidoresProd : FConfig.ArquivoServidoresHom;
  // Folder and name are resolved apart and then matched without regard to case, so a path written
  // for Windows is also found on a case-sensitive file system.
  const std::string caminho = rtl::ResolveCaseInsensitive(
      FUtils->ExpandPath(rtl::ExtractFilePath(rtl::FixSeparators(arquivo))) + rtl::ExtractFileName(rtl::FixSeparators(arquivo)));
  if (!rtl::FileExists(caminho))
    throw EkrvFileNotFoundException::CreateFmt("O arquivo de servidores informado não existe: %s", {caminho},
                                               FConfig.DiretorioLogErro);
  // The open file is reused until the path changes, for instance when the environment switches.
  // The replacement destroys the old object, so a reference from an earlier call must not be kept.
  if (!FServersIni || FServersIniArquivo != caminho) {
    FServersIni = std::make_unique<rtl::TIniFile>(caminho);
    FServersIniArquivo = caminho;
  }
  return *FServersIni;
}

// The two SVC modes read their own sections whatever UFWS says. The servers file is opened before
// the mode is looked at, so a missing file raises even in EPEC mode with aEPECLeSecao false, where
// the result is empty without a read.
std::string TkrvEventos::LerServidor(const std::string& aServico, bool aEPECLeSecao) {
  rtl::TIniFile& ini = ObterServersIni();
  switch (FConfig.ModoOperacao) {
    case moSVCAN: return ini.ReadString("SVCAN", aServico, "");
    case moSVCRS: return ini.ReadString("SVCRS", aServico, "");
    case moEPEC: return aEPECLeSecao ? ini.ReadString(FConfig.UFWS, aServico, "") : std::string();
    case moNormal: break;
  }
  return ini.ReadString(FConfig.UFWS, aServico, "");
}

// Passing true makes EPEC mode read the UFWS section, so an address can come back here for a
// service that ServidorDefinido reports as undefined.
std::string TkrvEventos::ObterEnderecoServidor(const std::string& aServico) {
  const std::string endereco = LerServidor(aServico, true);
  if (endereco.empty())
    throw EkrvEventosAddressException::CreateFmt("Servidor para %s não definido no arquivo: %s",
                                                 {aServico, rtl::ExtractFileName(FServersIniArquivo)}, FConfig.DiretorioLogErro);
  return endereco;
}

// In EPEC mode no section is read, so that an EPEC post before 6.0 uses the service its caller names.
bool TkrvEventos::ServidorDefinido(const std::string& aServico) { return !LerServidor(aServico, false).empty(); }

// ---- Templates and schemas ----

std::string TkrvEventos::ObterDiretorioTemplatesUF() const { return FConfig.DiretorioTemplates + UF() + "\\"; }

std::string TkrvEventos::CarregarTemplate(const std::string& aNomeTemplate, TPastaTemplate aPasta) {
  // From 5.0a on the built-in text is used and aPasta has no effect; the folders below matter only
  // to earlier manual versions.
  if (FConfig.VersaoManual >= vm50a) return TkrvNFeTemplates::LoadTemplate(FConfig.VersaoManual, UF(), aNomeTemplate, nullptr);
  // The configured folder may include the manual version's own subfolder, which is dropped because
  // the CC-e and root templates sit above it.
  const std::string raiz = rtl::IncludeTrailingPathDelimiter(RemoverPastaVersaoManual(FConfig.DiretorioTemplates));
  switch (aPasta) {
    case TPastaTemplate::CCe: {
      const std::string arquivo = rtl::ResolveCaseInsensitive(
          TkrvTarnUtils::ExpandPath(raiz + "cce\\" + UF() + "\\" + aNomeTemplate));
      if (!rtl::FileExists(arquivo))
        throw EkrvEventoFileNotFoundException::CreateFmt("Arquivo de template não encontrado: %s", {arquivo},
                                                         FConfig.DiretorioLogErro);
      return TkrvTarnUtils::RemoveAccents(TkrvTarnUtils::LoadFromFile(arquivo));
    }
    case TPastaTemplate::Raiz:
      return TkrvEventosXMLUtils::LoadTemplate(raiz + aNomeTemplate);
    case TPastaTemplate::UF:
      break;
  }
  // A name that already leads to an existing file wins over the state's folder, so callers can
  // pass a full path.
  if (rtl::FileExists(rtl::ResolvePath(aNomeTemplate))) return TkrvEventosXMLUtils::LoadTemplate(aNomeTemplate);
  return TkrvEventosXMLUtils::LoadTemplate(FUtils->ExpandPath(ObterDiretorioTemplatesUF()) + aNomeTemplate);
}

std::string TkrvEventos::ObterNamespace() const { return std::string(kNamespaceNFe); }

std::string TkrvEventos::ObterArquivoEsquema(const std::string& aComando) {
  const std::string mapeamento = rtl::ResolveCaseInsensitive(rtl::ResolvePath(FConfig.DiretorioEsquemas + "Mapping.txt"));
  if (!rtl::FileExists(mapeamento))
    throw EkrvEventoFileNotFoundException::CreateFmt("Arquivo %s utilizado na validação de esquema, não foi encontrado",
                                                     {FConfig.DiretorioEsquemas + "Mapping.txt"}, FConfig.DiretorioLogErro);
  // The command is the key and the schema's file name the value. The folder is joined to it
  // without adding a separator, so DiretorioEsquemas must already end in one.
  const std::string xsd = rtl::TIniFile(mapeamento).ReadString("ValidarXML", aComando, "");
  if (xsd.empty())
    throw EkrvEventoCheckParams::CreateFmt("Não foi encontrado mapeamento de XSD para o comando %s ", {aComando},
                                           FConfig.DiretorioLogErro);
  return FConfig.DiretorioEsquemas + xsd;
}

void TkrvEventos::ValidarEsquema(const std::string& aXml, const std::string& aComando) {
  // The mapping lookup is inside the try, so a missing mapping file or entry reaches the caller as
  // a schema validation failure too, with its message kept.
  try {
    const std::string xsd = rtl::ResolveCaseInsensitive(rtl::ResolvePath(ObterArquivoEsquema(aComando)));
    FUtils->ValidateSchema(aXml, ObterNamespace(), xsd);
  } catch (const std::exception& e) {
    throw EkrvSchemaValidationException(e.what(), FConfig.DiretorioLogErro);
  }
}

// ---- Events in a text ----

std::string TkrvEventos::ObterReferenciaIdEvento(const std::string& aXml) {
  // The match is literal: Id must be the first attribute, after one space and in double quotes.
  // Only the first event of the text is found.
  constexpr std::string_view kInicio = "<infEvento Id=\"";
  const std::size_t inicio = aXml.find(kInicio);
  // A missing start is carried over as npos, so the single test below covers both an absent
  // element and an unclosed quote. The "#" put before the Id makes it a same-document reference,
  // as XML signatures use.
  const std::size_t fim = inicio == std::string::npos ? inicio : aXml.find('"', inicio + kInicio.size());
  if (fim == std::string::npos)
    throw EkrvEventosException("Campo \"Id\" não encontrado para nota fiscal", FConfig.DiretorioLogErro);
  // The Id runs to its closing quote: from sequence 100 on it is 55 characters.
  return "#" + aXml.substr(inicio + kInicio.size(), fim - inicio - kInicio.size());
}

int TkrvEventos::ObterNumEventos(const std::string& aXml) { return TkrvEventosXMLUtils::ObterNumEventos(aXml); }

std::string TkrvEventos::ObterEvento(int aIndex, const std::string& aXml) {
  return TkrvEventosXMLUtils::ObterEvento(aIndex, aXml);
}

bool TkrvEventos::ValidarTamanhoLote(const std::string& aXml, int aLimiteKB) {
  // A KB is 1000 here, not 1024, and the limit itself is allowed: with a limit of 500, a length of
  // 500000 passes and 500001 raises with 500.001 in the message. The result is never false; an
  // oversized batch is reported by the exception alone.
  const double tamanho = static_cast<double>(rtl::Utf8Length(aXml)) / 1000.0;
  if (tamanho <= aLimiteKB) return true;
  throw EkrvEventoMaxSizeException::CreateFmt("O Lote do Evento possui %s KB ultrapassando o limite de %s KB.",
                                              {FloatCurto(tamanho), rtl::IntToStr(aLimiteKB)}, FConfig.DiretorioLogErro);
}

void TkrvEventos::VerificarCertificado() {
  // Success is silent; a failure of the library keeps its message but changes type, so callers can
  // tell a certificate problem from a failed send.
  try {
    FTarn->CheckCertificate();
  } catch (const std::exception& e) {
    throw EkrvCertStoreException(e.what(), FConfig.DiretorioLogErro);
  }
}

}  // namespace krv
