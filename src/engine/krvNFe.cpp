// The engine component: construction, properties and their folder rules, the owned objects and the
// checks before an operation reaches the web-service object.
#include "engine/krvNFe.h"

#include "common/krvNFeException.h"
#include "common/krvNFeLeituraEnvio.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "danfe/krvNFeDanfe.h"
#include "danfe/krvNFeDanfeImpressao.h"
#include "engine/krvNFEInterface.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rules/krvNFeConverter.h"
#include "rules/krvNFeConverterLotes.h"

namespace krv {

namespace {

// From the moment the engine is loaded it prints through the DANFE component and its PDF engine.
[[maybe_unused]] const bool kDanfeInstalado = (InstalarDanfe(), true);
// Likewise it converts batches through the real converter; a factory installed later takes over.
[[maybe_unused]] const bool kConversorInstalado = (InstalarConversorNFe(), true);

// An empty text gives false, so a caller that appends a separator on false must test for empty
// itself, or an empty folder would turn into the root.
bool TerminaEmSeparador(std::string_view s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

// The folder part of a path: up to and including its last separator or colon.
std::string CortarAposUltimoSeparador(std::string_view s) {
  // "C:\App\Esquemas\" stays whole, "C:\App\servidores.ini" gives "C:\App\", and
  // "C:servidores.ini" gives "C:". A bare name has no folder part and gives an empty text.
  const auto pos = s.find_last_of("\\/:");
  return pos == std::string_view::npos ? std::string() : std::string(s.substr(0, pos + 1));
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------------

TkrvCustomNFe::TkrvCustomNFe()
    : FServersIni(std::make_unique<rtl::TIniFile>("")), FDanfeSettings(std::make_unique<TDanfeSettings>()) {
  // The fields are written directly: a virtual setter called from a constructor would run this
  // class's version, not the derived engine's.
  fVersaoManual = vm60;
  FCaracteresRemoverAcentos = kCaracteresRemoverAcentos;
  FAmbiente = akHomologacao;
  // Each line is a name=code pair: SetUF looks the state up by name and ObterCodigoLocal reads the
  // code beside it.
  for (const std::string& linha : LinhasCodigoUF()) FLocalList.Add(linha);
  FModoOperacao = moNormal;
  FSalvarLogsEmDisco = true;
}

TkrvCustomNFe::~TkrvCustomNFe() {
  // The events component borrows the library objects, the e-mail settings and the DANFE component:
  // it goes first. The process-wide telemetry object is shared by every engine and is not freed here.
  FNFeEventos.reset();
  // Left to the language, members die in reverse order of declaration, which would free FUtils and
  // FTarn before FDanfeNFe and fNFe. These resets put the library objects last.
  FDanfeNFe.reset();
  fNFe.reset();
  FTarn.reset();
  FUtils.reset();
}

TkrvNFe::TkrvNFe() : FLeituraEnvio(std::make_unique<TkrvLeituraEnvio>()) {
  // The base settings start with the three flags below off; this engine turns them on. The batch
  // limit counts thousands of characters, so 500 allows 500 thousand.
  fMaxSizeLoteEnvio = 500;
  fAnexarDanfe = true;
  FAtualizarArquivoServidores = true;
  FDiagnosticMode = true;
}

TkrvNFe::~TkrvNFe() {
  // A derived destructor runs before its base's, so these objects go while the library objects of
  // TkrvCustomNFe still exist.
  FLeituraEnvio.reset();
  FXmlUtil.reset();
  FConversor.reset();
}

// ---- Properties --------------------------------------------------------------------------------------

void TkrvCustomNFe::SetVersaoManual(TVersaoManual aValue) {
  // Stored first, because SeguirVersaoManual reads the field and not the argument.
  fVersaoManual = aValue;
  SeguirVersaoManual();
}

void TkrvCustomNFe::SeguirVersaoManual() {
  // A DANFE component made later takes the version when it is made (ObterDanfe).
  if (FDanfeNFe) FDanfeNFe->SetVersao(fVersaoManual);
  // Before the library's first use there is no web-service object to follow; ObterTarn makes it.
  if (FTarn) SelecionarNFeInterface();
}

// The copy in TNFeData is renewed after the base has stored the version; LoadTemplate hands that
// record to the template source from vm50a on.
void TkrvNFe::SetVersaoManual(TVersaoManual aValue) {
  TkrvCustomNFe::SetVersaoManual(aValue);
  AtualizarNFeData();
}

void TkrvCustomNFe::SetDanfeSettings(std::unique_ptr<TDanfeSettings> aValue) {
  // A null argument keeps the present object, since DanfeSettings() dereferences the pointer
  // without a test.
  if (aValue) FDanfeSettings = std::move(aValue);
}

void TkrvCustomNFe::SetUF(const std::string& aValue) {
  // The check comes before the write, so a refused value leaves the earlier UF in force. The
  // upper-case form matters beyond looks: "sp" is stored as "SP" and then names the state's
  // template folder in GetDiretorioTemplatesUF.
  if (aValue.empty() || FLocalList.IndexOfName(aValue) < 0)
    throw EkrvCheckParams::CreateFmt("a sigla da UF %s, é inválida.", {aValue}, DiretorioLogErro());
  FUF = rtl::UpperCase(aValue);
}

void TkrvCustomNFe::SetTipoCertificado(TCertificadoKind aValue) {
  // The flag tells a host's choice from the default. Without it, ObterTarn would replace the
  // chosen kind with ckFile when it makes the library object.
  FTipoCertificado = aValue;
  FTipoCertificadoDefinido = true;
}

std::string TkrvCustomNFe::DiretorioTemplates() {
  // Only the default is written back to the setting. Expansion and the version folder go into a
  // copy, so a later change of VersaoManual yields the new folder from the same setting:
  // "Templates\" ends in "vm50/" under vm50 and in "vm60/" under vm60.
  if (FDiretorioTemplates.empty()) FDiretorioTemplates = "Templates\\";
  std::string pasta = CortarAposUltimoSeparador(ExpandirDiretorio(FDiretorioTemplates));
  AdicionarPastaVersaoManual(pasta);
  return pasta;
}

void TkrvCustomNFe::SetDiretorioTemplates(const std::string& aValue) { FDiretorioTemplates = aValue; }

// The converter gets the read form, expanded and with the manual-version folder, not aValue as
// written.
void TkrvNFe::SetDiretorioTemplates(const std::string& aValue) {
  TkrvCustomNFe::SetDiretorioTemplates(aValue);
  // A converter made later takes the folder when it is made (ObterConversor).
  if (FConversor) FConversor->SetDiretorioTemplates(DiretorioTemplates());
}

// Built the same way as DiretorioTemplates, so it too raises EkrvNFeVersaoManualException when the
// manual version has no folder.
std::string TkrvCustomNFe::DiretorioEsquemas() {
  if (FDiretorioEsquemas.empty()) FDiretorioEsquemas = "Esquemas\\";
  std::string pasta = CortarAposUltimoSeparador(ExpandirDiretorio(FDiretorioEsquemas));
  AdicionarPastaVersaoManual(pasta);
  return pasta;
}

std::string TkrvCustomNFe::CaminhoArquivoServidores(const std::string& aArquivo) {
  if (aArquivo.empty()) return {};
  // Only the folder part is expanded; the name is put back behind it unchanged.
  // "cfg\Servidores.ini" splits into "cfg\" and "Servidores.ini", and the case-insensitive search
  // then runs on the joined path.
  const std::string pasta = CortarAposUltimoSeparador(aArquivo);
  return rtl::ResolveCaseInsensitive(rtl::ResolvePath(ExpandirDiretorio(pasta) + aArquivo.substr(pasta.size())));
}

bool TkrvCustomNFe::ArquivoExiste(const std::string& aArquivo) {
  return rtl::FileExists(CaminhoArquivoServidores(aArquivo));
}

std::string TkrvCustomNFe::ArquivoServidoresHom() const { return ExpandirDiretorio(FArquivoServidoresHom); }
std::string TkrvCustomNFe::ArquivoServidoresProd() const { return ExpandirDiretorio(FArquivoServidoresProd); }
std::string TkrvCustomNFe::ArquivoCadeiaCertificados() const {
  return ExpandirDiretorio(FArquivoCadeiaCertificados);
}

std::string TkrvCustomNFe::DiretorioLog() {
  // The default and the closing separator are stored, but the expanded path is only returned, so a
  // relative setting stays relative. DiretorioLogErro differs: it stores the expanded path.
  if (FDiretorioLog.empty()) FDiretorioLog = ObterDiretorioModulo() + "Log\\";
  if (!TerminaEmSeparador(FDiretorioLog)) FDiretorioLog += '\\';
  return rtl::IncludeTrailingPathDelimiter(ExpandirDiretorio(FDiretorioLog));
}

std::string TkrvCustomNFe::DiretorioLogErroPadrao() const { return ObterDiretorioModulo() + "LogErro/"; }

std::string TkrvCustomNFe::DiretorioLogErro() {
  // This runs while exceptions are being built, so it reports no problem of its own: a missing
  // folder is replaced by the default, in the setting as well, and nothing is created here.
  if (FDiretorioLogErro.empty()) FDiretorioLogErro = DiretorioLogErroPadrao();
  FDiretorioLogErro = ExpandirDiretorio(FDiretorioLogErro);
  if (!DiretorioExiste(FDiretorioLogErro)) FDiretorioLogErro = DiretorioLogErroPadrao();
  return FDiretorioLogErro;
}

void TkrvCustomNFe::SetDiretorioLogErro(const std::string& aValue) {
  FDiretorioLogErro = aValue.empty() ? DiretorioLogErroPadrao() : aValue;
  FDiretorioLogErro = ExpandirDiretorio(FDiretorioLogErro);
  // Unlike the read form, the setter tries to create a missing folder. Success is judged by
  // looking for the folder again, and the default takes over when it is still absent.
  if (!DiretorioExiste(FDiretorioLogErro)) {
    rtl::ForceDirectories(rtl::ResolvePath(FDiretorioLogErro));
    if (!DiretorioExiste(FDiretorioLogErro)) FDiretorioLogErro = DiretorioLogErroPadrao();
  }
  FDiretorioLogErro = IncluirBarraFinal(FDiretorioLogErro);
  if (FDanfeNFe) FDanfeNFe->SetDiretorioLogErro(DiretorioLogErro());
}

std::string TkrvCustomNFe::ObterDirTemp() {
  // The library is asked only while no folder is set; its answer is then kept as the setting.
  if (fDirTemp.empty()) fDirTemp = ExpandirDiretorio(ObterUtils().GetSpecialDirectories(1));
  return fDirTemp;
}

std::string TkrvCustomNFe::DiretorioTemporario() {
  // ObterDirTemp fills fDirTemp before the return below reads it. The folder is ensured on every
  // read, so one deleted in the meantime comes back.
  rtl::ForceDirectories(rtl::ResolvePath(ObterDirTemp()));
  return fDirTemp;
}

void TkrvCustomNFe::SetDiretorioTemporario(const std::string& aValue) {
  // An empty value does not clear the setting: the folder already in force stays, or the library's
  // is taken when there is none.
  if (!aValue.empty()) fDirTemp = ExpandirDiretorio(aValue);
  const std::string pasta = ObterDirTemp();
  if (!DiretorioExiste(pasta)) rtl::ForceDirectories(rtl::ResolvePath(pasta));
  fDirTemp = IncluirBarraFinal(fDirTemp);
}

TkrvEmailSettings& TkrvCustomNFe::EmailSettings() {
  if (!FEmailSettings) FEmailSettings = std::make_unique<TkrvEmailSettings>();
  return *FEmailSettings;
}

rtl::TCustomIniFile& TkrvCustomNFe::ConfigINI() {
  // A borrowed object wins over the owned one, so during an INI-object call every read and write
  // of the configuration reaches the caller's object while FConfigINI stays untouched.
  if (FConfigINIEmprestado) return *FConfigINIEmprestado;
  if (!FConfigINI) FConfigINI = std::make_unique<rtl::TIniFile>(ResolverArquivoConfig(""));
  return *FConfigINI;
}

void TkrvCustomNFe::SetConfigINI(std::unique_ptr<rtl::TCustomIniFile> aValue) { FConfigINI = std::move(aValue); }

// Reading creates no folder; SetDiretorioXmlDestinatario does, and an empty value there restores
// the default. The downloads folder follows the same pattern.
std::string TkrvNFe::DiretorioXmlDestinatario() {
  if (fDiretorioXmlDestinatario.empty()) fDiretorioXmlDestinatario = ObterDiretorioModulo() + "XmlDestinatario\\";
  return ExpandirDiretorio(fDiretorioXmlDestinatario);
}

void TkrvNFe::SetDiretorioXmlDestinatario(const std::string& aValue) {
  fDiretorioXmlDestinatario =
      aValue.empty() ? ObterDiretorioModulo() + "XmlDestinatario\\" : ExpandirDiretorio(aValue);
  if (!DiretorioExiste(fDiretorioXmlDestinatario)) rtl::ForceDirectories(rtl::ResolvePath(fDiretorioXmlDestinatario));
}

std::string TkrvNFe::DiretorioDownloads() {
  if (FDiretorioDownloads.empty()) FDiretorioDownloads = ObterDiretorioModulo() + "Downloads\\";
  return ExpandirDiretorio(FDiretorioDownloads);
}

void TkrvNFe::SetDiretorioDownloads(const std::string& aValue) {
  FDiretorioDownloads = aValue.empty() ? ObterDiretorioModulo() + "Downloads\\" : ExpandirDiretorio(aValue);
  if (!DiretorioExiste(FDiretorioDownloads)) rtl::ForceDirectories(rtl::ResolvePath(FDiretorioDownloads));
}

// ---- Certificate name ----------------------------------------------------------------------------------

TkrvCertStringNFe& TkrvCustomNFe::NomeCertificado() {
  // ObterTarn pushes the path and password and, on first use, installs the OnSetText handler.
  // Setting the name below therefore reaches AoAlterarNomeCertificado, which checks the
  // certificate, so this read can raise EkrvCertStoreException.
  if (FNomeCertificado.Text().empty() && !FCaminhoCertificado.empty()) {
    // Empty arguments: the library takes the file and password just pushed into its settings.
    const std::string nome = ObterTarn().CertificateNameByPath("", "");
    FNomeCertificado.SetText(nome);
  }
  return FNomeCertificado;
}

void TkrvCustomNFe::AoAlterarNomeCertificado(const std::string& aTexto) {
  // The name goes to both the signer and the HTTP settings, so signing and the connection use the
  // same certificate. An empty name clears both and skips the check.
  if (!FTarn) return;
  FTarn->SignerSettings().CertificateName = aTexto;
  FTarn->HttpSettings().CertificateName = aTexto;
  if (!aTexto.empty()) VerificarCertificado();
}

void TkrvCustomNFe::VerificarCertificado() {
  try {
    ObterTarn().CheckCertificate();
  } catch (const std::exception& e) {
    // The telemetry call is noexcept, so it cannot take the place of the certificate failure
    // raised next.
    RegistrarExcecaoTelemetria("CheckCertificate", "EkrvCertStoreException", e.what());
    throw EkrvCertStoreException(e.what(), DiretorioLogErro());
  }
}

// ---- Small operations ------------------------------------------------------------------------------------

std::string TkrvCustomNFe::GetNamespaceNFe() const { return std::string(kNamespaceNFe); }

void TkrvCustomNFe::AdicionarPastaVersaoManual(std::string& aPasta) {
  // Stays null for a value outside the cases, which is then refused before aPasta is touched.
  // vm202a shares the folder of vm30.
  const char* sub = nullptr;
  switch (fVersaoManual) {
    case vm202a:
    case vm30: sub = "vm30/"; break;
    case vm40: sub = "vm40/"; break;
    case vm50: sub = "vm50/"; break;
    case vm50a: sub = "vm50a/"; break;
    case vm60: sub = "vm60/"; break;
  }
  if (!sub)
    throw EkrvNFeVersaoManualException("Não foi possível completar o processo. A versão do manual não é válida.",
                                       DiretorioLogErro());
  // Cutting first makes repeated calls harmless: under vm60 both "Templates/vm50/" and
  // "Templates/vm60/" end as "Templates/vm60/".
  aPasta = RemoverPastaVersaoManual(aPasta);
  // The cut folder keeps its separator only when it exists; the subfolder must never run into its name.
  if (!aPasta.empty() && !TerminaEmSeparador(aPasta)) aPasta += '/';
  aPasta += sub;
}

std::string TkrvCustomNFe::GetDiretorioTemplatesUF() { return DiretorioTemplates() + FUF + "/"; }

int TkrvCustomNFe::ObterCodigoUF(const std::string& aUF) {
  return ExecutarOperacao("ObterCodigoUF", [&] {
    // "AN" is turned away before the table is asked, in any case of letters. Unlike
    // ObterCodigoLocal, which looks up the configured UF and may return an empty text, this takes
    // any state and raises; "SP" gives 35.
    const std::string codigo = rtl::SameText(aUF, "AN") ? std::string() : CodigoIBGEUF(aUF);
    if (codigo.empty()) throw EkrvNFeException::CreateFmt("UF %s não encontrada.", {aUF}, DiretorioLogErro());
    return static_cast<int>(rtl::StrToInt(codigo));
  });
}

std::string TkrvCustomNFe::ObterCodigoLocal() const { return FLocalList.Values(FUF); }

// Nothing is stored unless the document passes as a CPF or a CNPJ; the key is not checked. The
// CNPJ must be configured before any operation framed by ExecutarOperacao, because
// RegistrarAcaoTelemetria raises without it.
void TkrvCustomNFe::ConfigurarSoftwareHouse(const std::string& aCNPJSoftwareHouse, const std::string& aKey) {
  if (aCNPJSoftwareHouse.empty() ||
      !(ObterUtils().ValidateCPF(aCNPJSoftwareHouse) || ObterUtils().ValidateCNPJ(aCNPJSoftwareHouse)))
    throw EkrvCheckParams("CNPJ ou CPF da SoftwareHouse inválido.", DiretorioLogErro());
  SetCnpjSoftwareHouse(aCNPJSoftwareHouse);
  SetTokenSoftwareHouse(aKey);
}

std::string TkrvCustomNFe::LoadTemplate(const std::string& aXMLFileName) {
  // The comparison relies on the order of TVersaoManual. Earlier versions read a file from the
  // state's folder, for example "vm40/SP/" plus the name.
  if (fVersaoManual >= vm50a) return TkrvNFeTemplates::LoadTemplate(fVersaoManual, FUF, aXMLFileName, &fNFeData);
  const std::string arquivo =
      rtl::ResolveCaseInsensitive(rtl::ResolvePath(ExpandirDiretorio(GetDiretorioTemplatesUF()) + aXMLFileName));
  if (!rtl::FileExists(arquivo))
    throw EkrvTemplateNotFoundException::CreateFmt("Arquivo de template não encontrado: %s", {arquivo},
                                                   DiretorioLogErro());
  return ObterUtils().LoadFromFile(arquivo);
}

std::string TkrvCustomNFe::EscaparTexto(const std::string& aTexto) { return ObterUtils().Escape(aTexto); }

// ---- Owned objects ---------------------------------------------------------------------------------------

TkrvTarnUtils& TkrvCustomNFe::ObterUtils() {
  if (!FUtils) {
    FUtils = std::make_unique<TkrvTarnUtils>();
    // The handlers read FOnLog and FOnLogContent when they fire, so a callback the host sets or
    // replaces later takes effect without remaking the object.
    FUtils->SetOnLog([this](const std::string& aNome, const std::string& aID, const std::string& aFileName) {
      if (FOnLog) FOnLog(aNome, aID, aFileName);
    });
    FUtils->SetOnLogContent([this](const std::string& aNome, const std::string& aID, const std::string& aFileName,
                                   const std::string& aContent) {
      if (FOnLogContent) FOnLogContent(aNome, aID, aFileName, aContent);
    });
  }
  // Passed on every access, because SetSalvarLogsEmDisco changes only the engine's field.
  FUtils->SetSalvarLogs(FSalvarLogsEmDisco);
  return *FUtils;
}

std::unique_ptr<TkrvTarnX> TkrvCustomNFe::CriarTarn() { return std::make_unique<TkrvTarnX>(); }

TkrvTarnX& TkrvCustomNFe::ObterTarn() {
  // The object is made and wired once, but the settings are pushed on each call. Code that changes
  // a setting must call ObterTarn again before the library sees it.
  if (!FTarn) {
    FTarn = CriarTarn();
    FTarn->OnCheckCertificate = [this](const std::string& aCertificateName) {
      // The handler may change the name; the library does not take the change back.
      std::string nome = aCertificateName;
      if (FOnCheckCertificate) FOnCheckCertificate(nome);
    };
    FTarn->SignerSettings().SignatureOptions = 3;
    // The file kind replaces the constructor's default only: a kind the host chose is kept.
    if (!FTipoCertificadoDefinido) FTipoCertificado = ckFile;
    FNomeCertificado.SetOnSetText([this](const std::string& aTexto) { AoAlterarNomeCertificado(aTexto); });
  }
  ConfigurarEmailTarn();
  ConfigurarTarn();
  return *FTarn;
}

TkrvNFEInterface& TkrvCustomNFe::ObterNFeInterface() {
  // The web-service object appears with the library's first use, and this method does not start
  // the library: ObterTarn must have run before.
  if (!fNFe) throw EkrvNFeConfigException("Versão do Manual não definida", DiretorioLogErro());
  const bool homologacao = FAmbiente == akHomologacao;
  const std::string arquivo = homologacao ? ArquivoServidoresHom() : ArquivoServidoresProd();
  const char* ambiente = homologacao ? "homologação" : "produção";
  // The empty setting is tested first, so the message tells a file never configured from one that
  // is missing on disk.
  if (arquivo.empty())
    throw EkrvNFeConfigException(rtl::Format("Arquivo de servidores de %s não informado", {ambiente}),
                                 DiretorioLogErro());
  if (!ArquivoExiste(arquivo))
    throw EkrvNFeConfigException(
        rtl::Format("Arquivo \"%s\" de servidores de %s não encontrado", {arquivo, ambiente}), DiretorioLogErro());
  return *fNFe;
}

rtl::TCustomIniFile& TkrvCustomNFe::ObterServersIni() {
  const std::string arquivo = FAmbiente == akProducao ? ArquivoServidoresProd() : ArquivoServidoresHom();
  const std::string caminho = CaminhoArquivoServidores(arquivo);
  if (!rtl::FileExists(caminho))
    throw EkrvFileNotFoundException::CreateFmt("O arquivo de servidores informado não existe: %s", {caminho},
                                               DiretorioLogErro());
  // The resolved path is the key: switching Ambiente or the file setting reopens the INI, and a
  // reference returned earlier then dangles.
  if (!FServersIni || FServersIni->FileName() != caminho) FServersIni = std::make_unique<rtl::TIniFile>(caminho);
  return *FServersIni;
}

TkrvNFeEventos& TkrvCustomNFe::ObterEventos() {
  // Called only for its checks; the result is dropped.
  ObterNFeInterface();
  return EventosSemChecagem();
}

TkrvNFeEventos& TkrvCustomNFe::EventosSemChecagem() {
  if (!FNFeEventos) FNFeEventos = CriarEventos();
  FNFeEventos->SetSalvarLogsEmDisco(FSalvarLogsEmDisco);
  return *FNFeEventos;
}

// The component receives plain pointers to objects the engine owns, and the error-log folder as it
// is at this moment. The deleter is written here because the header only declares the class and
// could not destroy it.
TObjetoProprio<TkrvNFeEventos> TkrvCustomNFe::CriarEventos() {
  TkrvTarnX& tarn = ObterTarn();
  TkrvTarnUtils& utils = ObterUtils();
  return TObjetoProprio<TkrvNFeEventos>(
      new TkrvNFeEventos(&tarn, &utils, &EmailSettings(), &ObterDanfe(), DiretorioLogErro()),
      [](TkrvNFeEventos* aEventos) { delete aEventos; });
}

TkrvNFeDanfe& TkrvCustomNFe::ObterDanfe() {
  if (!FDanfeNFe) {
    // Set up in a local and moved in last: if a step raises, FDanfeNFe stays null and the next
    // call starts afresh.
    auto danfe = TkrvNFeDanfe::Create();
    danfe->SetVersao(fVersaoManual);
    danfe->SetDiretorioLogErro(DiretorioLogErro());
    FDanfeNFe = std::move(danfe);
  }
  return *FDanfeNFe;
}

// Each use hands the converter the folders as they are now: the host may have changed them since.
TkrvNFeConverter& TkrvNFe::ObterConversor() {
  if (!FConversor) FConversor = TkrvNFeConverter::Create();
  FConversor->SetDiretorioTemplates(DiretorioTemplates());
  FConversor->SetDiretorioLogErro(DiretorioLogErro());
  return *FConversor;
}

}  // namespace krv
