// The configuration file: the engine's section, "MAIL" and "DANFE", loaded and saved by file name or
// through an INI object, and the check of the settings before work.
//
// Secrets are written encrypted ("enc:" values of TkrvTarnUtils::Encrypt, under a key kept outside the
// file); a value without the prefix is read as plain text, so files written by hand still load.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFEInterface.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// Moves the engine's settings between its fields and an INI object through one table of keys, read
// in row order and written in the order of a number held by the row. A load takes a snapshot
// first, reads the sections, runs an optional follow-up, and puts the snapshot back if either
// throws. The INI object is shared state: loading or saving by name replaces it and keeps the new
// one, while a caller's object is lent for a single call. CheckConfig is a separate step that
// neither loading nor saving runs.
constexpr const char* kArquivoConfigPadrao = "nfeConfig.ini";
constexpr const char* kSecaoMail = "MAIL";
constexpr const char* kSecaoDanfe = "DANFE";

// A file certificate shares CURRENT_USER_STORE with the final return, which covers a value outside
// the enumeration.
std::string NomeRepositorio(TCertificadoKind aKind) {
  switch (aKind) {
    case ckMemory: return "MEMORY_STORE";
    case ckLocalMachine: return "LOCAL_MACHINE_STORE";
    case ckFile: return "CURRENT_USER_STORE";
    case ckActiveDiretory: return "ACTIVE_DIRECTORY_USER_STORE";
    case ckSmartCard: return "SMART_CARD_USER_STORE";
  }
  return "CURRENT_USER_STORE";
}

// A folder that exists or could be made as one new folder in an existing parent.
bool PastaUtilizavel(const std::string& aPasta) {
  if (DiretorioExiste(aPasta)) return true;
  // The check has an effect: when it succeeds for a missing folder, that folder now exists on
  // disk.
  return rtl::CreateDir(rtl::ResolvePath(aPasta));
}

}  // namespace

// ---- Secrets -------------------------------------------------------------------------------------------

void TkrvCustomNFe::GravarSegredo(std::string_view aSecao, std::string_view aChave, const std::string& aValor) {
  // An empty secret is written as an empty value, not as encrypted nothing, so a reader of the
  // file can see that it is not set.
  ConfigINI().WriteString(aSecao, aChave, aValor.empty() ? std::string() : ObterUtils().Encrypt(aValor));
}

std::string TkrvCustomNFe::LerSegredo(std::string_view aSecao, std::string_view aChave, const std::string& aPadrao) {
  // The default goes through Decrypt as well, so a plain default comes back unchanged under the
  // rule for values without the prefix.
  return ObterUtils().Decrypt(ConfigINI().ReadString(aSecao, aChave, aPadrao));
}

// ---- File name -------------------------------------------------------------------------------------------

std::string TkrvCustomNFe::ResolverArquivoConfig(const std::string& aName) {
  const std::string modulo = ObterDiretorioModulo();
  // The folder and the name are simply joined, here and below, so the module folder has to end
  // with its separator.
  if (aName.empty()) return modulo + kArquivoConfigPadrao;
  const std::string caminho = rtl::ResolveCaseInsensitive(rtl::ResolvePath(aName));
  // An existing file wins over the rules that follow, which deal with folders and with files still
  // to be created.
  if (rtl::FileExists(caminho)) return ObterUtils().ExpandPath(caminho);
  if (rtl::DirectoryExists(caminho)) {
    // The folder part of the name as written: a folder named without its final separator gives the
    // file of its parent folder.
    const std::string escrito = rtl::FixSeparators(aName);
    // With both folders present, "/dados/nfe/" gives "/dados/nfe/nfeConfig.ini" while "/dados/nfe"
    // gives "/dados/nfeConfig.ini". Reading the last character is valid because an empty name has
    // already returned.
    const bool comSeparador = escrito.back() == '/' || escrito.back() == ':';
    return (comSeparador ? rtl::IncludeTrailingPathDelimiter(caminho)
                         : rtl::ExtractFilePath(rtl::ExcludeTrailingPathDelimiter(caminho))) +
           kArquivoConfigPadrao;
  }
  const std::string pasta = rtl::ExtractFilePath(caminho);
  const std::string nome = rtl::ExtractFileName(caminho);
  // The file need not exist, which lets SaveConfig create it; a load tests for existence
  // afterwards.
  if (!nome.empty() && !pasta.empty() && rtl::DirectoryExists(pasta)) return pasta + nome;
  // The folder written does not exist, but a file of the same name beside the module does: that
  // one is taken and the folder part is dropped.
  if (!nome.empty() && rtl::FileExists(modulo + nome)) return modulo + nome;
  // A bare name stands for a file beside the module, present or not. A name with a missing folder
  // and no such file falls through to the default file.
  if (!nome.empty() && rtl::FixSeparators(aName).find('/') == std::string::npos) return modulo + nome;
  return modulo + kArquivoConfigPadrao;
}

// ---- Load and save ------------------------------------------------------------------------------------------

void TkrvCustomNFe::ComIniEmprestado(rtl::TCustomIniFile& aIni, const std::function<void()>& fn) {
  // The engine's own INI object is given up here, not set aside; afterwards the engine has an
  // empty one in memory.
  FConfigINI.reset();
  FConfigINIEmprestado = &aIni;
  // The caller's object is never kept, whatever happens: it is the caller's to free.
  struct TDevolver {
    // Declared before fn runs, so its destructor acts on a normal return and on an exception
    // alike.
    TkrvCustomNFe& engine;
    ~TDevolver() {
      engine.FConfigINIEmprestado = nullptr;
      // Later calls still find an INI object, but an empty one: nothing of the caller's content
      // stays behind in it.
      engine.FConfigINI = std::make_unique<rtl::TMemIniFile>();
    }
  } devolver{*this};
  fn();
}

// The empty function means no follow-up step; CarregarConfiguracao tests for it before calling.
void TkrvCustomNFe::LoadConfig(const std::string& aConfigFile) { CarregarConfiguracao(aConfigFile, {}); }

void TkrvCustomNFe::LoadConfig(rtl::TCustomIniFile* aIniContent) { CarregarConfiguracao(aIniContent, {}); }

void TkrvCustomNFe::CarregarConfiguracao(const std::string& aConfigFile, const std::function<void()>& aDepois) {
  // Resolved and tested before anything is touched, so a missing file needs no restoring.
  const std::string arquivo = ResolverArquivoConfig(aConfigFile);
  if (!rtl::FileExists(arquivo))
    throw EkrvConfigINIException::CreateFmt("Arquivo %s não foi encontrado", {arquivo}, DiretorioLogErro());
  // A load that fails, at whatever step, leaves the settings as they were, the configuration object too.
  const auto restaurar = GuardarConfiguracao();
  // Moved, not copied: until the load ends this local is the sole owner of the earlier object. On
  // success it is destroyed and the new file object stays, so a later SaveConfig with an empty
  // name writes to the file just loaded.
  std::unique_ptr<rtl::TCustomIniFile> anterior = std::move(FConfigINI);
  FConfigINI = std::make_unique<rtl::TIniFile>(arquivo);
  try {
    LerConfiguracao();
    // Inside the try on purpose of the rollback: an exception from the follow-up undoes the load
    // just as a reading error does.
    if (aDepois) aDepois();
  } catch (...) {
    // The INI object goes back before the settings, and the exception then continues to the caller
    // unchanged.
    FConfigINI = std::move(anterior);
    restaurar();
    throw;
  }
}

void TkrvCustomNFe::CarregarConfiguracao(rtl::TCustomIniFile* aIniContent, const std::function<void()>& aDepois) {
  if (!aIniContent) {
    const std::string msg = "O parâmetro não pode ser nil para realizar o LoadConfig";
    // Reported here because this failure happens before LerConfiguracao, which reports its own
    // errors.
    RegistrarExcecaoTelemetria("LoadConfig", "EkrvConfigINIException", msg);
    throw EkrvConfigINIException(msg, DiretorioLogErro());
  }
  const auto restaurar = GuardarConfiguracao();
  try {
    // The loan ends with this statement, so the follow-up runs with the engine's INI object
    // already replaced by the empty one. The catch brings back the settings; unlike the load by
    // name, it does not bring back the earlier INI object.
    ComIniEmprestado(*aIniContent, [&] { LerConfiguracao(); });
    if (aDepois) aDepois();
  } catch (...) {
    restaurar();
    throw;
  }
}

void TkrvCustomNFe::SaveConfig(const std::string& aConfigFile) {
  // A name makes that file the current INI object, also for later saves. An empty name keeps the
  // one in use, which is the last file loaded or saved, or an object in memory after a loan.
  if (!aConfigFile.empty()) FConfigINI = std::make_unique<rtl::TIniFile>(ResolverArquivoConfig(aConfigFile));
  GravarConfiguracao();
}

void TkrvCustomNFe::SaveConfig(rtl::TCustomIniFile* aIniContent) {
  if (!aIniContent) {
    const std::string msg = "O parâmetro não pode ser nil para realizar o SaveConfig";
    RegistrarExcecaoTelemetria("SaveConfig", "EkrvConfigINIException", msg);
    throw EkrvConfigINIException(msg, DiretorioLogErro());
  }
  // When the call returns, the content is in the caller's object; writing it to a disk or
  // elsewhere is left to the caller.
  ComIniEmprestado(*aIniContent, [&] { GravarConfiguracao(); });
}

void TkrvNFe::LoadConfig(const std::string& aConfigFile) {
  // Needed before the read, because Secao uses this name for the engine's keys and for those of
  // TkrvNFe. A section chosen earlier is respected.
  if (FSectionINI.empty()) FSectionINI = "NFE";
  ExecutarGuardado("LoadConfig", [&] {
    // After the load and part of it: the telemetry settings just read decide whether it counts, and a
    // count refused for want of a software house undoes the load.
    CarregarConfiguracao(aConfigFile, [&] { RegistrarAcaoTelemetria("LoadConfig"); });
  });
}

void TkrvNFe::LoadConfig(rtl::TCustomIniFile* aIniContent) {
  if (FSectionINI.empty()) FSectionINI = "NFE";
  // The count is passed as the follow-up, so it sees the settings just read, and a refusal of it
  // restores the earlier ones.
  ExecutarGuardado("LoadConfigContent",
                   [&] { CarregarConfiguracao(aIniContent, [&] { RegistrarAcaoTelemetria("LoadConfigContent"); }); });
}

void TkrvNFe::SaveConfig(const std::string& aConfigFile) {
  // Counted before the write, unlike a load: the settings that decide about the count are already
  // in force, and a count that throws leaves the file untouched.
  RegistrarAcaoTelemetria("SaveConfig");
  if (FSectionINI.empty()) FSectionINI = "NFE";
  ExecutarGuardado("SaveConfig", [&] { TkrvCustomNFe::SaveConfig(aConfigFile); });
}

void TkrvNFe::SaveConfig(rtl::TCustomIniFile* aIniContent) {
  // Counted under its own name, so saves to a file and saves to a caller's object stay apart.
  RegistrarAcaoTelemetria("SaveConfigContent");
  if (FSectionINI.empty()) FSectionINI = "NFE";
  ExecutarGuardado("SaveConfigContent", [&] { TkrvCustomNFe::SaveConfig(aIniContent); });
}

// Copies the present state and returns a function that puts it back. The copies live inside that
// function, but it also holds the engine's pointer, so it must not outlive the engine. Calling it
// is the caller's choice; a load that succeeds just drops it.
std::function<void()> TkrvCustomNFe::GuardarConfiguracao() {
  // Takes the TkrvCustomNFeCampos part of the engine and nothing else. A setting declared outside
  // that base is not restored unless it is saved separately, as the certificate name, the e-mail
  // and the DANFE settings are below.
  TkrvCustomNFeCampos campos = *this;
  std::string nome = FNomeCertificado.Text();
  // The e-mail settings may not exist yet. The empty optional records that, and the restore then
  // resets any object made in the meantime to its defaults.
  std::optional<TkrvEmailSettings> email;
  if (FEmailSettings) email = *FEmailSettings;
  // Read without a test: the DANFE settings object has to exist whenever a snapshot is taken.
  TDanfeSettings danfe = *FDanfeSettings;
  // What the library holds: a load pushes into it, and an empty engine value is never pushed again.
  struct TBiblioteca {
    TTarnSignerSettings Signer;
    TTarnHttpSettings Http;
    TTarnEmailSettings Email;
    bool InteractiveSelection;
  };
  // Left empty when there is no library object yet, which later tells the restore that the object
  // it finds was made during the load.
  std::optional<TBiblioteca> biblioteca;
  if (FTarn)
    biblioteca = TBiblioteca{FTarn->SignerSettings(), FTarn->HttpSettings(), FTarn->EmailSettings(),
                             FTarn->InteractiveSelection};
  return [this, campos = std::move(campos), nome = std::move(nome), email = std::move(email),
          danfe = std::move(danfe), biblioteca = std::move(biblioteca)] {
    // Taken before the fields are overwritten, as it is the version the failed load left behind;
    // the last step compares it with the restored one.
    const TVersaoManual versao = fVersaoManual;
    // The cast limits the assignment to the copied fields; pointers and other members of the
    // engine keep their values.
    static_cast<TkrvCustomNFeCampos&>(*this) = campos;
    // Back without announcing it: the name is the library's again below.
    FNomeCertificado.TStringList::SetText(nome);
    if (email) EmailSettings() = *email;
    else if (FEmailSettings) *FEmailSettings = TkrvEmailSettings();
    *FDanfeSettings = danfe;
    // The library was there before the load, so it is kept and gets back its signer, HTTP and
    // e-mail settings and the interactive choice. These come from the library's own copies, not
    // from the engine's fields.
    if (biblioteca) {
      FTarn->SignerSettings() = biblioteca->Signer;
      FTarn->HttpSettings() = biblioteca->Http;
      FTarn->EmailSettings() = biblioteca->Email;
      FTarn->InteractiveSelection = biblioteca->InteractiveSelection;
    } else if (FTarn && !FNFeEventos) {
      // Made by the load: gone with it, with the web-service object that holds it.
      fNFe.reset();
      // Released after the web-service object, which holds it. If FNFeEventos exists, neither of
      // the two is released.
      FTarn.reset();
    }
    // Follows the version just when the load had changed it; with the same version before and
    // after, there is nothing to redo.
    if (versao != fVersaoManual) SeguirVersaoManual();
  };
}

// Adds the fields of TkrvNFe to the snapshot of the base, so one call of the returned function
// restores both levels.
std::function<void()> TkrvNFe::GuardarConfiguracao() {
  auto restaurarBase = TkrvCustomNFe::GuardarConfiguracao();
  TkrvNFeCampos campos = *this;
  return [this, restaurarBase = std::move(restaurarBase), campos = std::move(campos)] {
    // The base goes first: the steps below work on settings that are already the earlier ones.
    restaurarBase();
    static_cast<TkrvNFeCampos&>(*this) = campos;
    // What the setters handed on, back with the settings.
    TkrvNFe::SetDiretorioTemplates(FDiretorioTemplates);
    // Runs last, once the fields of both levels are back.
    AtualizarNFeData();
  };
}

// ---- The keys ---------------------------------------------------------------------------------------------

// One row per key, serving both directions: the rows stand in the order of reading (each value goes to its
// setter at once, so the order decides which setter sees which settings); `gravada` is the key's place in
// its section as written. Rules that do not fit a row are the small steps that follow, hung on the row they
// follow.
struct TkrvCustomNFe::TChaveConfig {
  enum TGrupo { gMotor, gMail, gDanfe, gNFe };  // gNFe: TkrvNFe's own keys, in the engine section
  // The type selects the INI call and also the member of TValor a row must deliver: text for
  // tTexto and both secret types, int for tInteiro, bool for tBooleano. A mismatch makes std::get
  // throw. The two secret types differ in reading; they are written the same way.
  enum TTipo { tTexto, tInteiro, tBooleano, tSegredo, tSegredoLongo };  // tSegredoLongo: long-value reader
  using TValor = std::variant<std::string, int, bool>;

  TGrupo grupo;
  const char* nome;
  TTipo tipo;
  // Counts within the group, so each section starts again from 1. Rows with 0 have no value of
  // their own to write.
  int gravada;
  // Called when its row is read, not when the table is built, so it can return the engine's value
  // of that moment.
  TValor (*padrao)(TkrvCustomNFe&);                // read default
  TValor (*obter)(TkrvCustomNFe&);                 // value written; none: written by a step
  // Plain function pointers: a row can hold no state, and the engine it works on is passed in with
  // each call.
  void (*definir)(TkrvCustomNFe&, const TValor&);  // where the value read goes
  // Runs right after the row's value has gone to its setter, and so before the next row is read.
  void (*depoisDeLer)(TkrvCustomNFe&) = nullptr;
  // Runs at the row's place in the written order, also for a row without a value to write.
  void (*depoisDeGravar)(TkrvCustomNFe&) = nullptr;

  static const std::vector<TChaveConfig>& Tabela();
  static void Ler(TkrvCustomNFe& e, TGrupo aGrupo);
  static void Gravar(TkrvCustomNFe& e, TGrupo aGrupo);
  // The engine's keys and those of gNFe share the section named by FSectionINI, so a key name must
  // not be used in both groups.
  static std::string Secao(const TkrvCustomNFe& e, TGrupo aGrupo) {
    return aGrupo == gMail ? kSecaoMail : aGrupo == gDanfe ? kSecaoDanfe : e.FSectionINI;
  }

  // "Repositorio" is written only, after "DiretorioLogErro".
  static void GravarRepositorio(TkrvCustomNFe& e) {
    e.ConfigINI().WriteString(e.FSectionINI, "Repositorio", NomeRepositorio(e.TipoCertificado()));
  }
  // A file certificate has no PIN: loading the kind FILE empties the key in the file.
  static void EsvaziarPinCertificadoArquivo(TkrvCustomNFe& e) {
    // This changes the INI object during a load. The row that calls it stands before "PinCode", so
    // for a file certificate the key is already empty when its turn to be read comes.
    if (e.TipoCertificado() == ckFile) e.ConfigINI().WriteString(e.FSectionINI, "PinCode", "");
  }
  // After "TipoCertificado": what the library holds (the settings just pushed), not the engine's fields;
  // without a certificate file the path is not written, and the password only when there is one (the
  // store's files open with it).
  static void GravarCertificadoDaBiblioteca(TkrvCustomNFe& e) {
    // Reads the library's settings by reference, so the path and the password belong to the same
    // state.
    const TTarnHttpSettings& http = e.ObterTarn().HttpSettings();
    if (!http.CertificatePath.empty())
      e.ConfigINI().WriteString(e.FSectionINI, "CaminhoCertificado", http.CertificatePath);
    if (!http.CertificatePath.empty() || !http.CertificatePassword.empty())
      e.GravarSegredo(e.FSectionINI, "SenhaCertificado", http.CertificatePassword);
  }
};

// A row whose value is the property Prop of o (the engine e, its e-mail or its DANFE settings).
#define KRV_CHAVE(g, chave, tipo, T, pos, o, Prop, pad)                                          \
  TChaveConfig {                                                                                 \
    g, chave, tipo, pos, []([[maybe_unused]] TkrvCustomNFe& e) -> TValor { return T(pad); },     \
        [](TkrvCustomNFe& e) -> TValor { return T(o.Prop()); },                                  \
        [](TkrvCustomNFe& e, const TValor& v) { o.Set##Prop(std::get<T>(v)); }                   \
  }
// These short forms tie the key type to the matching C++ type, so a row written with them cannot
// put the wrong member into the variant.
#define KRV_TEXTO(g, chave, pos, o, Prop, pad) KRV_CHAVE(g, chave, tTexto, std::string, pos, o, Prop, pad)
#define KRV_SEGREDO(g, chave, pos, o, Prop, pad) KRV_CHAVE(g, chave, tSegredo, std::string, pos, o, Prop, pad)
#define KRV_INTEIRO(g, chave, pos, o, Prop, pad) KRV_CHAVE(g, chave, tInteiro, int, pos, o, Prop, pad)
#define KRV_BOOL(g, chave, pos, o, Prop, pad) KRV_CHAVE(g, chave, tBooleano, bool, pos, o, Prop, pad)
// The expression may use e, the engine being read or written; without captures the lambda converts
// to the function pointer a row needs.
#define KRV_VALOR(expr) []([[maybe_unused]] TkrvCustomNFe& e) -> TValor { return expr; }
// The statement sees the engine as e and the value read as v.
#define KRV_DEFINIR(stmt) [](TkrvCustomNFe& e, const TValor& v) { stmt; }
#define KRV_MAIL e.EmailSettings()
#define KRV_DANFE e.DanfeSettings()
// Valid because the gNFe rows are run from the methods of TkrvNFe alone; running that group on
// another kind of engine would make this cast wrong.
#define KRV_NFE static_cast<TkrvNFe&>(e)

// The row order is the reading order: "DiretorioLog" is read second but written tenth. A default
// taken from the engine keeps the present setting when the key is absent, while a fixed default
// replaces it: without "CnpjSoftwareHouse" the value stays, without "CNPJ" it becomes empty.
// "CaminhoCertificado" and "SenhaCertificado" have no value to write; the step after
// "TipoCertificado" writes them.
const std::vector<TkrvCustomNFe::TChaveConfig>& TkrvCustomNFe::TChaveConfig::Tabela() {
  using TTexto = std::string;
  // Built once, on the first call, and shared by all engines. Defaults may be expressions: 8 << 20
  // for "TamanhoMaximoResposta" is 8388608. A new key needs a place in the row order for its
  // setter and a number for its place in the file.
  static const std::vector<TChaveConfig> tabela = {
      {gMotor, "DiretorioLogErro", tTexto, 1, KRV_VALOR(e.DiretorioLogErro()), KRV_VALOR(e.DiretorioLogErro()),
       KRV_DEFINIR(e.SetDiretorioLogErro(std::get<TTexto>(v))), nullptr, GravarRepositorio},
      {gMotor, "DiretorioLog", tTexto, 10, KRV_VALOR(e.DiretorioLog()), KRV_VALOR(e.FDiretorioLog),
       KRV_DEFINIR(e.SetDiretorioLog(std::get<TTexto>(v)))},
      KRV_BOOL(gMotor, "DiagnosticMode", 4, e, DiagnosticMode, e.DiagnosticMode()),
      KRV_TEXTO(gMotor, "CNPJ", 6, e, CNPJ, ""),
      KRV_TEXTO(gMotor, "CnpjSoftwareHouse", 2, e, CnpjSoftwareHouse, e.CnpjSoftwareHouse()),
      KRV_SEGREDO(gMotor, "TokenSoftwareHouse", 3, e, TokenSoftwareHouse, e.TokenSoftwareHouse()),
      {gMotor, "CaminhoCertificado", tTexto, 0, KRV_VALOR(TTexto()), nullptr,
       KRV_DEFINIR(e.SetCaminhoCertificado(std::get<TTexto>(v)))},
      {gMotor, "SenhaCertificado", tSegredo, 0, KRV_VALOR(TTexto()), nullptr,
       KRV_DEFINIR(e.SetSenhaCertificado(std::get<TTexto>(v)))},
      // Written without its first line break.
      {gMotor, "NomeCertificado", tTexto, 14, KRV_VALOR(TTexto()),
       KRV_VALOR(rtl::StringReplace(e.FNomeCertificado.Text(), "\r\n", "", rtl::TReplaceFlags{})),
       KRV_DEFINIR(e.FNomeCertificado.SetText(std::get<TTexto>(v)))},
      {gMotor, "TipoCertificado", tTexto, 19, KRV_VALOR(TTexto()),
       KRV_VALOR(CertificadoKindParaTexto(e.TipoCertificado())),
       KRV_DEFINIR(e.SetTipoCertificado(TextoParaCertificadoKind(std::get<TTexto>(v)))), EsvaziarPinCertificadoArquivo,
       GravarCertificadoDaBiblioteca},
      {gMotor, "VersaoManual", tTexto, 26, KRV_VALOR(VersaoManualParaTexto(e.VersaoManual())),
       KRV_VALOR(VersaoManualParaTexto(e.VersaoManual())),
       KRV_DEFINIR(e.SetVersaoManual(TextoParaVersaoManual(std::get<TTexto>(v), e.DiretorioLogErro())))},
      {gMotor, "DiretorioTemplates", tTexto, 12, KRV_VALOR(TTexto("\\Templates")), KRV_VALOR(e.FDiretorioTemplates),
       KRV_DEFINIR(e.SetDiretorioTemplates(std::get<TTexto>(v)))},
      {gMotor, "DiretorioEsquemas", tTexto, 13, KRV_VALOR(TTexto("\\Esquemas")), KRV_VALOR(e.FDiretorioEsquemas),
       KRV_DEFINIR(e.SetDiretorioEsquemas(std::get<TTexto>(v)))},
      {gMotor, "ArquivoServidoresHom", tTexto, 7, KRV_VALOR(TTexto("nfeServidoresHom.ini")),
       KRV_VALOR(e.FArquivoServidoresHom), KRV_DEFINIR(e.SetArquivoServidoresHom(std::get<TTexto>(v)))},
      {gMotor, "ArquivoServidoresProd", tTexto, 8, KRV_VALOR(TTexto("nfeServidoresProd.ini")),
       KRV_VALOR(e.FArquivoServidoresProd), KRV_DEFINIR(e.SetArquivoServidoresProd(std::get<TTexto>(v)))},
      // Only 1 is production: any other number stays on the safe side, homologation.
      {gMotor, "Ambiente", tInteiro, 9, KRV_VALOR(2), KRV_VALOR(e.Ambiente() == akProducao ? 1 : 2),
       KRV_DEFINIR(e.SetAmbiente(std::get<int>(v) == 1 ? akProducao : akHomologacao))},
      KRV_BOOL(gMotor, "ValidarEsquema", 11, e, ValidarEsquemaAntesEnvio, false),
      KRV_BOOL(gMotor, "IgnoreInvalidCertificates", 5, e, IgnoreInvalidCertificates, false),
      {gMotor, "PinCode", tSegredo, 15, KRV_VALOR(TTexto()),
       KRV_VALOR(e.TipoCertificado() == ckFile ? TTexto() : e.PinCode()),
       KRV_DEFINIR(e.SetPinCode(std::get<TTexto>(v)))},
      KRV_BOOL(gMotor, "ConexaoSegura", 20, e, ConexaoSegura, true),
      KRV_TEXTO(gMotor, "Proxy", 21, e, Proxy, ""),
      KRV_SEGREDO(gMotor, "Senha", 22, e, Senha, ""),
      KRV_TEXTO(gMotor, "Usuario", 23, e, Usuario, ""),
      KRV_INTEIRO(gMotor, "TimeOut", 24, e, TimeOut, 0),
      KRV_TEXTO(gMotor, "CaracteresRemoverAcentos", 25, e, CaracteresRemoverAcentos, kCaracteresRemoverAcentos),
      KRV_TEXTO(gMotor, "UF", 27, e, UF, "SP"),
      KRV_TEXTO(gMotor, "DiretorioTemporario", 16, e, DiretorioTemporario,
                ExpandirDiretorio(e.ObterUtils().GetSpecialDirectories(1))),
      {gMotor, "ModoOperacao", tTexto, 17, KRV_VALOR(TTexto("Normal")),
       KRV_VALOR(ModoOperacaoParaTexto(e.ModoOperacao())),
       KRV_DEFINIR(e.SetModoOperacao(TextoParaModoOperacao(std::get<TTexto>(v), e.DiretorioLogErro())))},
      KRV_BOOL(gMotor, "SalvarLogsEmDisco", 18, e, SalvarLogsEmDisco, true),
      KRV_BOOL(gMotor, "AnexarDanfePDF", 28, e, AnexarDanfePDF, true),
      KRV_BOOL(gMotor, "AtualizarArquivoServidores", 29, e, AtualizarArquivoServidores, true),
      KRV_TEXTO(gMotor, "IdCSRT", 30, e, IdCSRT, ""),
      KRV_SEGREDO(gMotor, "CSRT", 31, e, CSRT, ""),
      KRV_TEXTO(gMotor, "HttpLibs", 32, e, HttpLibs, ""),
      {gMotor, "ArquivoCadeiaCertificados", tTexto, 33, KRV_VALOR(e.FArquivoCadeiaCertificados),
       KRV_VALOR(e.FArquivoCadeiaCertificados), KRV_DEFINIR(e.SetArquivoCadeiaCertificados(std::get<TTexto>(v)))},
      KRV_TEXTO(gMotor, "UrlArquivoServidores", 34, e, UrlArquivoServidores, e.UrlArquivoServidores()),
      KRV_TEXTO(gMotor, "TelemetriaUrl", 35, e, TelemetriaUrl, e.TelemetriaUrl()),
      KRV_TEXTO(gMotor, "TelemetriaInstalacao", 36, e, TelemetriaInstalacao, e.TelemetriaInstalacao()),
      KRV_INTEIRO(gMotor, "TamanhoMaximoResposta", 37, e, TamanhoMaximoResposta, 8 << 20),

      KRV_TEXTO(gMail, "Servidor", 1, KRV_MAIL, ServidorSmtp, ""),
      KRV_TEXTO(gMail, "EmailRemetente", 2, KRV_MAIL, EmailRemetente, ""),
      KRV_TEXTO(gMail, "EmailDestinatario", 8, KRV_MAIL, EmailDestinatario, ""),
      KRV_TEXTO(gMail, "Assunto", 3, KRV_MAIL, Assunto, ""),
      KRV_TEXTO(gMail, "Mensagem", 4, KRV_MAIL, Mensagem, ""),
      KRV_TEXTO(gMail, "Usuario", 5, KRV_MAIL, Usuario, ""),
      KRV_SEGREDO(gMail, "Senha", 6, KRV_MAIL, Senha, ""),
      KRV_INTEIRO(gMail, "Porta", 12, KRV_MAIL, Porta, 0),
      KRV_BOOL(gMail, "Autenticacao", 11, KRV_MAIL, Autenticacao, false),
      KRV_INTEIRO(gMail, "TimeOut", 7, KRV_MAIL, TimeOut, 30000),
      KRV_TEXTO(gMail, "CCo", 9, KRV_MAIL, CCo, ""),
      KRV_TEXTO(gMail, "CC", 10, KRV_MAIL, CC, ""),
      KRV_BOOL(gMail, "ConteudoHtml", 13, KRV_MAIL, ConteudoHtml, false),
      KRV_BOOL(gMail, "UseSecureBlackBox", 14, KRV_MAIL, UseSecureBlackBox, false),
      KRV_INTEIRO(gMail, "QtdeTentativas", 15, KRV_MAIL, QtdeTentativas, 3),
      {gMail, "UseTLS", tTexto, 16, KRV_VALOR(TTexto("UseRequireTLS")), KRV_VALOR(UseTLSParaTexto(KRV_MAIL.UseTLS())),
       KRV_DEFINIR(KRV_MAIL.SetUseTLS(TextoParaUseTLS(std::get<TTexto>(v), e.DiretorioLogErro())))},
      KRV_TEXTO(gMail, "ProvedorOAuth", 17, KRV_MAIL, ProvedorOAuth, ""),
      KRV_CHAVE(gMail, "RefreshToken", tSegredoLongo, TTexto, 18, KRV_MAIL, RefreshToken, ""),
      KRV_CHAVE(gMail, "AccessToken", tSegredoLongo, TTexto, 19, KRV_MAIL, AccessToken, ""),
      KRV_TEXTO(gMail, "ExpireIn", 20, KRV_MAIL, ExpireIn, ""),
      KRV_BOOL(gMail, "UseOAuth2", 21, KRV_MAIL, UseOAuth2, false),
      KRV_TEXTO(gMail, "ClientId", 22, KRV_MAIL, ClientId, ""),
      KRV_SEGREDO(gMail, "ClientSecret", 23, KRV_MAIL, ClientSecret, ""),
      KRV_TEXTO(gMail, "TenantId", 24, KRV_MAIL, TenantId, ""),

      KRV_TEXTO(gDanfe, "FraseHomologacao", 3, KRV_DANFE, FraseHomologacao, KRV_DANFE.FraseHomologacao()),
      KRV_TEXTO(gDanfe, "LogotipoEmitente", 1, KRV_DANFE, LogotipoEmitente, ""),
      KRV_TEXTO(gDanfe, "FraseContingencia", 2, KRV_DANFE, FraseContingencia, KRV_DANFE.FraseContingencia()),
      KRV_TEXTO(gDanfe, "ModeloRetrato", 4, KRV_DANFE, ModeloRetrato, KRV_DANFE.ModeloRetrato()),
      KRV_TEXTO(gDanfe, "ModeloPaisagem", 5, KRV_DANFE, ModeloPaisagem, KRV_DANFE.ModeloPaisagem()),
      KRV_TEXTO(gDanfe, "ModeloDanfeSimplificado", 6, KRV_DANFE, ModeloDanfeSimplificado,
                KRV_DANFE.ModeloDanfeSimplificado()),
      KRV_TEXTO(gDanfe, "LineDelimiter", 9, KRV_DANFE, LineDelimiter, KRV_DANFE.LineDelimiter()),
      KRV_INTEIRO(gDanfe, "QtdeCopias", 10, KRV_DANFE, QtdeCopias, 1),
      KRV_INTEIRO(gDanfe, "InfCplMaxCol", 11, KRV_DANFE, InfCplMaxCol, 68),
      KRV_INTEIRO(gDanfe, "InfCplMaxRow", 12, KRV_DANFE, InfCplMaxRow, 7),
      KRV_BOOL(gDanfe, "InfCplQuebrarLinhaAut", 13, KRV_DANFE, InfCplQuebrarLinhaAut, false),
      KRV_BOOL(gDanfe, "ImprimirVolume", 14, KRV_DANFE, ImprimirVolume, false),
      KRV_BOOL(gDanfe, "ImprimirDuplicata", 15, KRV_DANFE, ImprimirDuplicata, true),
      KRV_BOOL(gDanfe, "MensagemPartilhaAutomatica", 16, KRV_DANFE, MensagemPartilhaAutomatica, true),
      KRV_BOOL(gDanfe, "MensagemFCP", 17, KRV_DANFE, MensagemFCP, false),
      KRV_BOOL(gDanfe, "ImprimirUnidadeTributada", 18, KRV_DANFE, ImprimirUnidadeTributada, false),
      // The engine's own setting, kept in the DANFE section.
      {gDanfe, "DanfeSimplificado", tBooleano, 19, KRV_VALOR(false), KRV_VALOR(e.FDanfeSimplificado),
       KRV_DEFINIR(e.FDanfeSimplificado = std::get<bool>(v))},
      KRV_TEXTO(gDanfe, "ModeloRTMCCe", 20, KRV_DANFE, ModeloRTMCCe, KRV_DANFE.ModeloRTMCCe()),
      KRV_BOOL(gDanfe, "ImprimirObsCont", 21, KRV_DANFE, ImprimirObsCont, true),
      KRV_TEXTO(gDanfe, "ModeloRetratoCancelamento", 7, KRV_DANFE, ModeloRetratoCancelamento,
                KRV_DANFE.ModeloRetratoCancelamento()),
      {gDanfe, "ImprimirFrenteVerso", tTexto, 22, KRV_VALOR(TTexto("Desabilitado")),
       KRV_VALOR(ImprimirFrenteVersoParaTexto(KRV_DANFE.ImprimirFrenteVerso())),
       KRV_DEFINIR(KRV_DANFE.SetImprimirFrenteVerso(TextoParaImprimirFrenteVerso(std::get<TTexto>(v))))},
      KRV_BOOL(gDanfe, "ImprimirLocalRetiradaEntrega", 23, KRV_DANFE, ImprimirLocalRetiradaEntrega, false),
      KRV_BOOL(gDanfe, "MensagemIcmsDesonerado", 24, KRV_DANFE, MensagemIcmsDesonerado, true),
      KRV_TEXTO(gDanfe, "ModeloDanfeXmlResumo", 8, KRV_DANFE, ModeloDanfeXmlResumo, KRV_DANFE.ModeloDanfeXmlResumo()),
      KRV_TEXTO(gDanfe, "EmailEmitente", 25, KRV_DANFE, EmailEmitente, KRV_DANFE.EmailEmitente()),
      KRV_BOOL(gDanfe, "ImprimirVlrTotalDanfeSimplificado", 26, KRV_DANFE, ImprimirVlrTotalDanfeSimplificado, true),
      KRV_BOOL(gDanfe, "MensagemIcmsMonofasico", 27, KRV_DANFE, MensagemIcmsMonofasico, true),
      KRV_BOOL(gDanfe, "ExibirAcrescimoEDesconto", 28, KRV_DANFE, ExibirAcrescimoEDesconto,
               KRV_DANFE.ExibirAcrescimoEDesconto()),

      KRV_INTEIRO(gNFe, "MaxSizeLoteEnvio", 1, KRV_NFE, MaxSizeLoteEnvio, 500),
      KRV_TEXTO(gNFe, "DiretorioXmlDestinatario", 2, KRV_NFE, DiretorioXmlDestinatario,
                KRV_NFE.DiretorioXmlDestinatario()),
      KRV_TEXTO(gNFe, "DiretorioDownloads", 3, KRV_NFE, DiretorioDownloads, KRV_NFE.DiretorioDownloads()),
  };
  return tabela;
}

#undef KRV_CHAVE
#undef KRV_TEXTO
#undef KRV_SEGREDO
#undef KRV_INTEIRO
#undef KRV_BOOL
#undef KRV_VALOR
#undef KRV_DEFINIR
#undef KRV_MAIL
#undef KRV_DANFE
#undef KRV_NFE

// Takes the rows of one group in table order: default, read, setter, follow-up step. If a row
// throws, the rows before it have already changed the engine, which is why loading works under a
// snapshot.
void TkrvCustomNFe::TChaveConfig::Ler(TkrvCustomNFe& e, TGrupo aGrupo) {
  rtl::TCustomIniFile& ini = e.ConfigINI();
  const std::string s = Secao(e, aGrupo);
  for (const TChaveConfig& c : Tabela()) {
    if (c.grupo != aGrupo) continue;
    // Evaluated after the earlier rows took effect. The default of "DiretorioLog", for example, is
    // asked for when the folder for error logs has already been set.
    const TValor padrao = c.padrao(e);
    TValor valor;
    switch (c.tipo) {
      case tTexto: valor = ini.ReadString(s, c.nome, std::get<std::string>(padrao)); break;
      // The INI object may return a wider integer; it is narrowed because the variant holds an
      // int.
      case tInteiro: valor = static_cast<int>(ini.ReadInteger(s, c.nome, std::get<int>(padrao))); break;
      case tBooleano: valor = ini.ReadBool(s, c.nome, std::get<bool>(padrao)); break;
      // LerSegredo reads and decrypts in one step; the long type below needs its own reader and so
      // decrypts by itself.
      case tSegredo: valor = e.LerSegredo(s, c.nome, std::get<std::string>(padrao)); break;
      case tSegredoLongo:
        // Past what the INI object returns: tokens of many thousand characters come back whole.
        valor = e.ObterUtils().Decrypt(LerStringIni(ini, s, c.nome, std::get<std::string>(padrao)));
        break;
    }
    // Goes to the setter at once instead of being collected, so later defaults and setters work
    // with it.
    c.definir(e, valor);
    if (c.depoisDeLer) c.depoisDeLer(e);
  }
}

void TkrvCustomNFe::TChaveConfig::Gravar(TkrvCustomNFe& e, TGrupo aGrupo) {
  rtl::TCustomIniFile& ini = e.ConfigINI();
  const std::string s = Secao(e, aGrupo);
  // Holds pointers into the static table, which outlives this call; the table itself keeps its
  // reading order.
  std::vector<const TChaveConfig*> ordem;
  for (const TChaveConfig& c : Tabela())
    if (c.grupo == aGrupo) ordem.push_back(&c);
  // Rows with an equal number keep their table order, thanks to the stable sort. The two
  // certificate rows with 0 come first and write nothing.
  std::stable_sort(ordem.begin(), ordem.end(),
                   [](const TChaveConfig* a, const TChaveConfig* b) { return a->gravada < b->gravada; });
  for (const TChaveConfig* c : ordem) {
    // The test is on the getter, not on the value: an empty text is still written, and so clears
    // what the key held before.
    if (c->obter) {
      const TValor valor = c->obter(e);
      switch (c->tipo) {
        case tTexto: ini.WriteString(s, c->nome, std::get<std::string>(valor)); break;
        case tInteiro: ini.WriteInteger(s, c->nome, std::get<int>(valor)); break;
        case tBooleano: ini.WriteBool(s, c->nome, std::get<bool>(valor)); break;
        case tSegredo:
        // Both secret types are encrypted by GravarSegredo, whatever their length.
        case tSegredoLongo: e.GravarSegredo(s, c->nome, std::get<std::string>(valor)); break;
      }
    }
    // Outside the test above, so a step does not depend on the row having a getter. After
    // "TipoCertificado", number 19, this writes the certificate path and password, ahead of
    // "ConexaoSegura" with 20.
    if (c->depoisDeGravar) c->depoisDeGravar(e);
  }
}

// ---- Reading -----------------------------------------------------------------------------------------------

void TkrvCustomNFe::LerConfiguracao() {
  // One try around the three groups: the first failing key ends the reading and the remaining ones
  // are not looked at.
  try {
    TChaveConfig::Ler(*this, TChaveConfig::gMotor);
    TChaveConfig::Ler(*this, TChaveConfig::gMail);
    TChaveConfig::Ler(*this, TChaveConfig::gDanfe);
  } catch (const std::exception& e) {
    // The original text is kept behind a fixed prefix, so the setter's or the decryption's own
    // message still reaches the user.
    const std::string msg = std::string("Erro ao carregar configurações: ") + e.what();
    RegistrarExcecaoTelemetria("CarregarConfiguracoes", "EkrvNFeConfigException", msg);
    // The folder may already be the one the file names, since "DiretorioLogErro" is the first row
    // read and the restore happens later, in CarregarConfiguracao.
    throw EkrvNFeConfigException(msg, DiretorioLogErro());
  }
}

// Its own keys come last, when the settings of the base are in force. An error in them keeps its
// own type, as the conversion in the base has ended by then, but the load is still undone.
void TkrvNFe::LerConfiguracao() {
  TkrvCustomNFe::LerConfiguracao();
  TChaveConfig::Ler(*this, TChaveConfig::gNFe);
}

// ---- Writing --------------------------------------------------------------------------------------------

void TkrvCustomNFe::GravarConfiguracao() {
  try {
    // The library settles the kind of a certificate the host left to it: the file holds the kind in use,
    // which a load gives back.
    ObterTarn();
    // DANFE goes before MAIL here, the reverse of the reading order. The groups do not depend on
    // each other when written, because the values come from the engine and not from the file.
    TChaveConfig::Gravar(*this, TChaveConfig::gMotor);
    TChaveConfig::Gravar(*this, TChaveConfig::gDanfe);
    TChaveConfig::Gravar(*this, TChaveConfig::gMail);
  } catch (const std::exception& e) {
    // Groups written before the failure stay in the INI object; saving has no snapshot to go back
    // to.
    const std::string msg = std::string("Erro ao salvar configurações: ") + e.what();
    RegistrarExcecaoTelemetria("SalvarConfiguracoes", "EkrvNFeConfigException", msg);
    throw EkrvNFeConfigException(msg, DiretorioLogErro());
  }
}

// These three keys go to the engine's section although MAIL was written just before. Their numbers
// start again at 1 because sorting is done within a group.
void TkrvNFe::GravarConfiguracao() {
  TkrvCustomNFe::GravarConfiguracao();
  TChaveConfig::Gravar(*this, TChaveConfig::gNFe);
}

// ---- Check ------------------------------------------------------------------------------------------------

void TkrvCustomNFe::CheckConfig() {
  // The checks stop at the first failure, so a configuration with several problems reports one per
  // call.
  if (FUF.empty()) throw EkrvNFeException("O campo UF está vazio.", DiretorioLogErro());
  if (FCNPJ.empty()) throw EkrvNFeException("O campo CNPJ está vazio.", DiretorioLogErro());
  const std::size_t tamanho = rtl::Utf8Length(FCNPJ);
  // Counts characters and does not look at what they are. A CPF has 11 and a CNPJ 14; a CNPJ
  // written with its punctuation, as in 12.345.678/0001-90, has 18 and is refused.
  if (tamanho != 11 && tamanho != 14)
    throw EkrvNFeException::CreateFmt("CNPJ deve conter 14 dígitos ou 11 dígitos quando for CPF. %s", {FCNPJ},
                                      DiretorioLogErro());
  const std::string log = DiretorioLog();
  // A missing log folder is created when its parent exists, so the check fails just for a path
  // that cannot be made in one step.
  if (!PastaUtilizavel(log))
    throw EkrvNFeException::CreateFmt("O diretório para salvar os Logs, é inválido. %s", {log}, DiretorioLogErro());
  const std::string hom = ArquivoServidoresHom();
  // Required in both environments, production included.
  if (!ArquivoExiste(hom))
    throw EkrvNFeException::CreateFmt("Caminho dos servidores de Homologação inválido. %s", {hom}, DiretorioLogErro());
  // The production file is looked at in production alone, so tests in homologation can run without
  // it.
  if (FAmbiente == akProducao) {
    const std::string prod = ArquivoServidoresProd();
    if (!ArquivoExiste(prod))
      throw EkrvNFeException::CreateFmt("Caminho dos servidores de Produção inválido. %s", {prod},
                                        DiretorioLogErro());
  }
}

void TkrvNFe::CheckConfig() {
  ExecutarOperacao("CheckConfig", [&] { ConferirConfiguracao(); });
}

// Runs the checks of the base first, then the two settings that TkrvNFe adds. It throws on the
// first problem and returns nothing when the settings pass.
void TkrvNFe::ConferirConfiguracao() {
  TkrvCustomNFe::CheckConfig();
  const std::string destinatario = DiretorioXmlDestinatario();
  // Like the log folder, this one may be created by the check itself.
  if (!PastaUtilizavel(destinatario))
    throw EkrvNFeCheckParams::CreateFmt("O caminho configurado para salvar o XMLDestinatario é inválido. %s",
                                        {destinatario}, DiretorioLogErro());
  // Zero and negative limits are refused, 1 is accepted, and a file without the key loads 500.
  if (fMaxSizeLoteEnvio < 1)
    throw EkrvNFeCheckParams("O tamanho máximo para o lote está com valor menor que um.", DiretorioLogErro());
}

}  // namespace krv
