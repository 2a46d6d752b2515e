// The NF-e engine: TkrvCustomNFe holds every setting, folder, certificate datum, the configuration file,
// the state-code list, the outside library's objects, the DANFE and e-mail settings, the configuration
// record TNFeData and the web-service object of the manual version; TkrvNFe adds the service operations.
//
// Properties are Name()/SetName() pairs. Reads marked "read form" return the usable value (expanded,
// with defaults filled in), which may update the stored setting. Every public member is virtual: the
// contingency engines override single slots, and the automation layer reaches the engine only through
// these members, so a test can stand a recording engine in its place.
//
// Construction touches no file, folder, outside object or network; the owned objects come into being
// on first use. An engine serves one caller at a time and is built and destroyed on one thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/krvNFeData.h"
#include "common/krvNFeOperacao.h"
#include "common/krvNFeType.h"
#include "events/krvNFeEventosCampos.h"
#include "events/krvNFeEventosConfig.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/StringList.h"

namespace krv {

namespace rtl {
class TCustomIniFile;
}
class TkrvTarnX;
class TkrvTarnUtils;
class TkrvNFEInterface;
class TkrvNFeDanfe;
namespace table {
class TTable;
}
class TkrvNFeConverter;
class TkrvNFeDataSets;
class TkrvMarquellX;    // validator adapter, handed in by the automation object
class TkrvNFeEventos;   // events component
class TkrvNFeXmlUtils;  // NF-e XML utilities
class TkrvNFeXmlDestinatario;
class TkrvLeituraEnvio;
class TkrvLogsDoEnvio;
struct TEncaminhamentoEventos;  // an event operation handed to the events component (events/krvNFeEventosMontagem.h)
struct TEventoDef;              // an event's catalogue row
struct TArgumentosEvento;       // an event's arguments, as one record

// Delivery of the distribution file; stored only.
enum TEntregaXML : int { exEmail };  // any value is kept: the hosts store their own

// The accented characters removed before signing unless the host or the configuration names others.
inline constexpr const char* kCaracteresRemoverAcentos = "áéíóúàèìòùâêîôûäëïöüãõñçÁÉÍÓÚÀÈÌÒÙÂÊÎÔÛÄËÏÖÜÃÕÑÇºª";

// An owned object of a class this header only declares: freed by the function its creator hands in.
template <class T>
using TObjetoProprio = std::unique_ptr<T, void (*)(T*)>;

// The engine's plain settings, in one block so that a load that fails can put them back as they were.
struct TkrvCustomNFeCampos {
  bool FValidarEsquemaAntesEnvio = false;
  std::string FCNPJ;
  std::string FCnpjSoftwareHouse;
  std::string FTokenSoftwareHouse;
  TAmbienteKind FAmbiente = akHomologacao;
  std::string FArquivoServidoresHom;
  std::string FArquivoServidoresProd;
  std::string FUF;
  std::string FDiretorioLog;
  std::string FSectionINI;
  std::string fDirTemp;
  std::string FDiretorioLogErro;
  bool fAnexarDanfe = false;
  TVersaoManual fVersaoManual = vm60;
  bool FDanfeSimplificado = false;
  std::string FDiretorioTemplates;
  std::string FDiretorioEsquemas;
  std::string FCaracteresRemoverAcentos;
  TModoOperacao FModoOperacao = moNormal;
  std::string FPincode;
  std::string FProxy;
  TCertificadoKind FTipoCertificado = ckMemory;
  bool FTipoCertificadoDefinido = false;  // set by a write: the kind is then kept when the library starts
  bool FIgnoreInvalidCertificates = false;
  bool FConexaoSegura = false;
  std::int32_t FTimeout = 0;
  std::string FSenha;
  std::string FCaminhoCertificado;
  std::string FSenhaCertificado;
  std::string FUsuario;
  bool FSalvarLogsEmDisco = true;
  TEntregaXML FEntregaXML = exEmail;
  bool FAtualizarArquivoServidores = false;
  bool FDiagnosticMode = false;
  std::string FIdCSRT;
  std::string FCSRT;
  std::string FHttpLibs;
  // Settings of this implementation's transport and telemetry.
  std::string FArquivoCadeiaCertificados;  // PEM bundle trusted beside the system store
  std::string FUrlArquivoServidores;       // HTTPS base of the servers-file archives
  std::string FTelemetriaUrl;              // HTTPS endpoint of the usage telemetry; empty: nothing is sent
  std::string FTelemetriaInstalacao;       // installation identifier sent with the telemetry
  int FTamanhoMaximoResposta = 8 << 20;    // largest authority reply accepted, in bytes; 0: that default
};

class TkrvCustomNFe : protected TkrvCustomNFeCampos {
public:
  TkrvCustomNFe();
  virtual ~TkrvCustomNFe();
  TkrvCustomNFe(const TkrvCustomNFe&) = delete;
  TkrvCustomNFe& operator=(const TkrvCustomNFe&) = delete;

  // Class name as the error-log lines name the engine.
  virtual const char* ClassName() const { return "TkrvCustomNFe"; }

  // ---- Properties ----------------------------------------------------------------------------------

  virtual TVersaoManual VersaoManual() const { return fVersaoManual; }
  // Stores, then the DANFE component and the web-service object follow the version.
  virtual void SetVersaoManual(TVersaoManual aValue);
  virtual bool AnexarDanfePDF() const { return fAnexarDanfe; }
  virtual void SetAnexarDanfePDF(bool aValue) { fAnexarDanfe = aValue; }
  virtual TDanfeSettings& DanfeSettings() { return *FDanfeSettings; }
  virtual void SetDanfeSettings(std::unique_ptr<TDanfeSettings> aValue);  // takes the object; nil ignored
  virtual TPruvorSettings* PruvorSettings() const { return FPruvorSettings; }
  virtual void SetPruvorSettings(TPruvorSettings* aValue) { FPruvorSettings = aValue; }
  virtual std::string UF() const { return FUF; }
  // A name of the state-code list (any case), stored in upper case; else EkrvCheckParams.
  virtual void SetUF(const std::string& aValue);
  virtual std::string Versao() const { return "14.1.6.47"; }
  virtual void SetVersao(const std::string&) {}  // read only; a write changes nothing
  virtual std::string CaracteresRemoverAcentos() const { return FCaracteresRemoverAcentos; }
  virtual void SetCaracteresRemoverAcentos(const std::string& aValue) { FCaracteresRemoverAcentos = aValue; }
  virtual TCertificadoKind TipoCertificado() const { return FTipoCertificado; }
  virtual void SetTipoCertificado(TCertificadoKind aValue);
  virtual std::string DiretorioTemplates();  // read form, with the manual-version folder
  virtual void SetDiretorioTemplates(const std::string& aValue);
  virtual bool IgnoreInvalidCertificates() const { return FIgnoreInvalidCertificates; }
  virtual void SetIgnoreInvalidCertificates(bool aValue) { FIgnoreInvalidCertificates = aValue; }
  virtual std::string CNPJ() const { return FCNPJ; }
  virtual void SetCNPJ(const std::string& aValue) { FCNPJ = aValue; }
  virtual std::string CnpjSoftwareHouse() const { return FCnpjSoftwareHouse; }
  virtual void SetCnpjSoftwareHouse(const std::string& aValue) { FCnpjSoftwareHouse = aValue; }
  virtual std::string TokenSoftwareHouse() const { return FTokenSoftwareHouse; }
  virtual void SetTokenSoftwareHouse(const std::string& aValue) { FTokenSoftwareHouse = aValue; }
  virtual std::string ArquivoServidoresHom() const;  // read form: a relative name is in the program folder
  virtual void SetArquivoServidoresHom(const std::string& aValue) { FArquivoServidoresHom = aValue; }
  virtual std::string ArquivoServidoresProd() const;
  virtual void SetArquivoServidoresProd(const std::string& aValue) { FArquivoServidoresProd = aValue; }
  virtual std::string DiretorioLog();  // read form
  virtual void SetDiretorioLog(const std::string& aValue) { FDiretorioLog = aValue; }
  virtual TAmbienteKind Ambiente() const { return FAmbiente; }
  virtual void SetAmbiente(TAmbienteKind aValue) { FAmbiente = aValue; }
  virtual bool ValidarEsquemaAntesEnvio() const { return FValidarEsquemaAntesEnvio; }
  virtual void SetValidarEsquemaAntesEnvio(bool aValue) { FValidarEsquemaAntesEnvio = aValue; }
  virtual TkrvEmailSettings& EmailSettings();  // created on first read
  virtual std::string DiretorioEsquemas();     // read form, with the manual-version folder
  virtual void SetDiretorioEsquemas(const std::string& aValue) { FDiretorioEsquemas = aValue; }
  virtual bool ConexaoSegura() const { return FConexaoSegura; }
  virtual void SetConexaoSegura(bool aValue) { FConexaoSegura = aValue; }
  // The list; an empty one is first filled from the certificate file when one is set.
  virtual TkrvCertStringNFe& NomeCertificado();
  virtual int TimeOut() const { return FTimeout; }
  virtual void SetTimeOut(int aValue) { FTimeout = aValue; }
  virtual rtl::TStringList& ErrosValidador() { return FErrosValidador; }
  virtual std::string SectionINI() const { return FSectionINI; }
  virtual void SetSectionINI(const std::string& aValue) { FSectionINI = aValue; }
  // The current INI object; on first read a file object over the default configuration file.
  virtual rtl::TCustomIniFile& ConfigINI();
  virtual void SetConfigINI(std::unique_ptr<rtl::TCustomIniFile> aValue);
  virtual std::string Proxy() const { return FProxy; }
  virtual void SetProxy(const std::string& aValue) { FProxy = aValue; }
  virtual std::string Usuario() const { return FUsuario; }
  virtual void SetUsuario(const std::string& aValue) { FUsuario = aValue; }
  virtual std::string Senha() const { return FSenha; }
  virtual void SetSenha(const std::string& aValue) { FSenha = aValue; }
  virtual std::string PinCode() const { return FPincode; }
  virtual void SetPinCode(const std::string& aValue) { FPincode = aValue; }
  virtual const TOnLogEventNFe& OnLog() const { return FOnLog; }
  virtual void SetOnLog(TOnLogEventNFe aValue) { FOnLog = std::move(aValue); }
  virtual const TOnLogContentEventNFe& OnLogContent() const { return FOnLogContent; }
  virtual void SetOnLogContent(TOnLogContentEventNFe aValue) { FOnLogContent = std::move(aValue); }
  virtual const TOnCheckCertificateEventNFe& OnCheckCertificate() const { return FOnCheckCertificate; }
  virtual void SetOnCheckCertificate(TOnCheckCertificateEventNFe aValue) { FOnCheckCertificate = std::move(aValue); }
  virtual std::string CaminhoCertificado() const { return FCaminhoCertificado; }
  virtual void SetCaminhoCertificado(const std::string& aValue) { FCaminhoCertificado = aValue; }
  virtual std::string SenhaCertificado() const { return FSenhaCertificado; }
  virtual void SetSenhaCertificado(const std::string& aValue) { FSenhaCertificado = aValue; }
  virtual std::string DiretorioLogErro();  // read form
  virtual void SetDiretorioLogErro(const std::string& aValue);
  virtual std::string DiretorioTemporario();  // read form; the folder is created when missing
  virtual void SetDiretorioTemporario(const std::string& aValue);
  virtual TModoOperacao ModoOperacao() const { return FModoOperacao; }
  virtual void SetModoOperacao(TModoOperacao aValue) { FModoOperacao = aValue; }
  virtual TEntregaXML EntregaXML() const { return FEntregaXML; }
  virtual void SetEntregaXML(TEntregaXML aValue) { FEntregaXML = aValue; }
  virtual TkrvMarquellX* ComponentePruvor() const { return FComponentePruvor; }
  virtual void SetComponentePruvor(TkrvMarquellX* aValue) { FComponentePruvor = aValue; }
  virtual bool AtualizarArquivoServidores() const { return FAtualizarArquivoServidores; }
  virtual void SetAtualizarArquivoServidores(bool aValue) { FAtualizarArquivoServidores = aValue; }
  virtual bool DiagnosticMode() const { return FDiagnosticMode; }
  virtual void SetDiagnosticMode(bool aValue) { FDiagnosticMode = aValue; }
  virtual std::string IdCSRT() const { return FIdCSRT; }
  virtual void SetIdCSRT(const std::string& aValue) { FIdCSRT = aValue; }
  virtual std::string CSRT() const { return FCSRT; }
  virtual void SetCSRT(const std::string& aValue) { FCSRT = aValue; }
  virtual std::string HttpLibs() const { return FHttpLibs; }
  virtual void SetHttpLibs(const std::string& aValue) { FHttpLibs = aValue; }
  virtual bool SalvarLogsEmDisco() const { return FSalvarLogsEmDisco; }
  virtual void SetSalvarLogsEmDisco(bool aValue) { FSalvarLogsEmDisco = aValue; }
  virtual std::string ArquivoCadeiaCertificados() const;  // read form: a relative name is in the program folder
  virtual void SetArquivoCadeiaCertificados(const std::string& aValue) { FArquivoCadeiaCertificados = aValue; }
  virtual std::string UrlArquivoServidores() const { return FUrlArquivoServidores; }
  virtual void SetUrlArquivoServidores(const std::string& aValue) { FUrlArquivoServidores = aValue; }
  virtual std::string TelemetriaUrl() const { return FTelemetriaUrl; }
  virtual void SetTelemetriaUrl(const std::string& aValue) { FTelemetriaUrl = aValue; }
  virtual std::string TelemetriaInstalacao() const { return FTelemetriaInstalacao; }
  virtual void SetTelemetriaInstalacao(const std::string& aValue) { FTelemetriaInstalacao = aValue; }
  virtual int TamanhoMaximoResposta() const { return FTamanhoMaximoResposta; }
  virtual void SetTamanhoMaximoResposta(int aValue) { FTamanhoMaximoResposta = aValue; }

  // ---- Small operations ----------------------------------------------------------------------------

  virtual std::string GetNamespaceNFe() const;
  // Cuts the manual-version folder off aPasta and appends the one of VersaoManual ("vm60/", ...).
  virtual void AdicionarPastaVersaoManual(std::string& aPasta);
  virtual std::string GetDiretorioTemplatesUF();  // template folder + UF + "/"
  // IBGE code of one of the 27 states; EkrvNFeException "UF %s não encontrada." otherwise.
  virtual int ObterCodigoUF(const std::string& aUF);
  // The state code of UF from the state-code list; empty for a state outside it.
  virtual std::string ObterCodigoLocal() const;
  virtual void ConfigurarSoftwareHouse(const std::string& aCNPJSoftwareHouse, const std::string& aKey);
  virtual std::string LoadTemplate(const std::string& aXMLFileName);
  virtual std::string EscaparTexto(const std::string& aTexto);

  // ---- Configuration file ----------------------------------------------------------------------------

  virtual void LoadConfig(const std::string& aConfigFile);
  virtual void LoadConfig(rtl::TCustomIniFile* aIniContent);  // the caller keeps and frees the object
  virtual void SaveConfig(const std::string& aConfigFile);
  virtual void SaveConfig(rtl::TCustomIniFile* aIniContent);
  virtual void LerConfiguracao();
  virtual void GravarConfiguracao();
  virtual void CheckConfig();
  virtual std::string ResolverArquivoConfig(const std::string& aName);

  // ---- Certificate -----------------------------------------------------------------------------------

  // The library's check of the configured certificate; EkrvCertStoreException when it is unusable.
  virtual void VerificarCertificado();
  // The subject name of the certificate file aCaminho (empty arguments: the configured file).
  virtual std::string GetNomeCertificadoViaCaminho(const std::string& aCaminho, const std::string& aSenha);
  // Validity of the configured certificate, local time.
  virtual rtl::TDateTime GetVencimentoCertificado();
  virtual rtl::TDateTime GetValidadeInicialCertificado();
  // False when the library holds no certificate of that name.
  virtual bool RemoverCertificado(const std::string& CertificateName);
  // The library's certificate names replace the lines of aList (the caller's).
  virtual void ListarCertificados(rtl::TStringList* aList);

  // ---- Request and reply logs -------------------------------------------------------------------------

  // Writes aContent to the log folder when SalvarLogsEmDisco is set (named aFileName, or by the kind and
  // the identifier) and fires OnLog for the file; fires OnLogContent in every case.
  virtual void GravarLog(const std::string& aContent, const std::string& aKind, const std::string& aID,
                         const std::string& aFileName);
  // The full paths of the log folder's entries that match the filter; aList is the caller's.
  virtual void ListarLogs(rtl::TStringList* aList, TLogFilter aFilter, const std::string& aCustomFilter);

  // ---- Schema check -----------------------------------------------------------------------------------

  // Raises EkrvSchemaValidationException, with the validator's errors in ErrosValidador, when aXml does
  // not conform to the XSD that "Mapping.txt" gives for aComando.
  virtual void ValidarEsquemaXml(const std::string& aXml, const std::string& aComando);
  // The XSD of a command from the schema folder's "Mapping.txt".
  virtual std::string ObterXsdDoComando(const std::string& aComando);

  // ---- Servers files ----------------------------------------------------------------------------------

  // Refreshes both servers files when AtualizarArquivoServidores is set and one is 4 hours old; a
  // refresh that fails keeps the files as they were and never fails the caller.
  virtual void UpdateIniServidores();

  // ---- DANFE printing (krvNFeImpressao.cpp) ------------------------------------------------------------
  // aLoteNotas: the NF-e text (one or several), or the name of a file holding it; aNumLote is not used;
  // an empty aArquivoModelo means the templates of the DANFE settings. An empty export target counts as
  // a cancelled save dialog: nothing is exported and nothing fails.

  virtual void ImprimirDanfe(const std::string& aNumLote, const std::string& aLoteNotas,
                             const std::string& aArquivoModelo, const std::string& aImpressora);
  virtual void VisualizarDanfe(const std::string& aNumLote, const std::string& aLoteNotas,
                               const std::string& aArquivoModelo);
  virtual void EditarModeloDanfe(const std::string& aNumLote, const std::string& aLoteNotas,
                                 const std::string& aArquivoModelo);
  virtual void ExportarDanfe(const std::string& aNumLote, const std::string& aLoteNotas,
                             const std::string& aArquivoModelo, int aFormato, const std::string& aExportarParaArquivo,
                             bool aCnpjDeTerceiro);
  // NF-e not yet authorised, without the print component's business-rule check.
  virtual void PreverDanfe(const std::string& aLoteNotas, const std::string& aArquivoModelo);
  virtual void ExportarPreverDanfe(const std::string& aLoteNotas, const std::string& aArquivoModelo,
                                   const std::string& aLocalNomeArquivo);
  // Every "*.xml" of the folder tree printed, or exported as PDF into aExportarArquivoPara; a broken file
  // gets an error-log line and the next one follows.
  virtual void ImprimirDanfeXmlDiretorio(const std::string& aDiretorioXml, const std::string& aArquivoModelo,
                                         const std::string& aExportarArquivoPara, const std::string& aImpressora);
  // Retired: always raise EkrvNFeDeprecatedException.
  virtual void EmailDanfe(const std::string& aNumLote, const std::string& aLoteNotas, const std::string& aArquivoModelo);
  virtual void VisualizarDanfeLog(const std::string& aPathArquivoLog);
  // The print parameters of the DANFE settings, in their fixed order.
  virtual void MontarParametrosDanfe(bool aCnpjDeTerceiro);
  // aArquivo when empty or existing, else the one found in the template folder's "Danfe\" under its name or
  // aAlternativo; EkrvNFeException naming aDescricao and aArquivo otherwise.
  virtual std::string LocalizarArquivoModelo(const std::string& aDescricao, const std::string& aArquivo,
                                             const std::string& aAlternativo);
  const rtl::TStringList& PrintSettings() const { return FPrintSettings; }

  // ---- Owned objects, created on first use -----------------------------------------------------------

  virtual TkrvTarnUtils& ObterUtils();
  // The library object with the engine's current settings pushed into it.
  virtual TkrvTarnX& ObterTarn();
  // The web-service object, after the checks of the settings it needs.
  virtual TkrvNFEInterface& ObterNFeInterface();
  // The servers INI of the environment, opened or reopened when its file name changed.
  virtual rtl::TCustomIniFile& ObterServersIni();
  virtual TkrvNFeDanfe& ObterDanfe();
  // The events component after the web-service object's checks, and without them; either way it is made
  // on first use with the engine's library objects, e-mail settings and DANFE component, and takes
  // SalvarLogsEmDisco on every access.
  virtual TkrvNFeEventos& ObterEventos();
  virtual TkrvNFeEventos& EventosSemChecagem();
  virtual std::string ObterDirTemp();
  TNFeData& NFeData() { return fNFeData; }
  TkrvNFEInterface* NFeInterface() const { return fNFe.get(); }  // null before the library's first use

  // ---- Configuration push ----------------------------------------------------------------------------

  // Keeps the web-service object when it is of the version's class, else replaces it.
  virtual void SelecionarNFeInterface();
  virtual void ConfigurarTarn();
  virtual void ConfigurarEmailTarn();

  // ---- Usage telemetry -------------------------------------------------------------------------------

  virtual bool TelemetriaAtiva() const;
  // Counts the action; raises EkrvException when no software-house CNPJ is configured.
  virtual void RegistrarAcaoTelemetria(std::string_view aAcao);
  // Counts a failure; never raises.
  virtual void RegistrarExcecaoTelemetria(std::string_view aNome, std::string_view aClasse,
                                          std::string_view aMensagem) noexcept;

  // The frame of a public operation: counts the action, runs the body and counts a failure (under
  // aNomeFalha, with its class name) before letting it go on unchanged.
  template <class F>
  decltype(auto) ExecutarOperacao(std::string_view aAcao, std::string_view aNomeFalha, F&& aCorpo) {
    RegistrarAcaoTelemetria(aAcao);
    return ExecutarGuardado(aNomeFalha, std::forward<F>(aCorpo));
  }
  template <class F>
  decltype(auto) ExecutarOperacao(std::string_view aAcao, F&& aCorpo) {
    return ExecutarOperacao(aAcao, aAcao, std::forward<F>(aCorpo));
  }
  // The guard alone.
  template <class F>
  decltype(auto) ExecutarGuardado(std::string_view aNomeFalha, F&& aCorpo) {
    try {
      return aCorpo();
    } catch (const rtl::Exception& e) {
      RegistrarExcecaoTelemetria(aNomeFalha, e.ClassName(), e.Message());
      throw;
    } catch (const std::exception& e) {
      RegistrarExcecaoTelemetria(aNomeFalha, "Exception", e.what());
      throw;
    }
  }
  // A retired operation: counts its use and its failure, then raises EkrvNFeDeprecatedException.
  [[noreturn]] void FalharObsoleto(std::string_view aMetodo, const std::string& aMensagem);
  // A failed call into the web-service object: EkrvNFeException whose message is the operation's failure
  // text (ending in ": ") and the failure's.
  [[noreturn]] void FalharWebService(std::string_view aPrefixoFalha, const std::exception& aFalha);

protected:
  // The library object made on first use; a test may put a subclass in its place.
  virtual std::unique_ptr<TkrvTarnX> CriarTarn();
  // The events component made on first use, over the engine's library objects, e-mail settings and DANFE
  // component; a test may put a subclass in its place.
  virtual TObjetoProprio<TkrvNFeEventos> CriarEventos();
  // Handler of the certificate-name list's OnSetText, installed when the library object is made.
  virtual void AoAlterarNomeCertificado(const std::string& aTexto);
  // Loads the file (or the caller's INI object), then runs aDepois as part of the load: a failure of
  // either puts every setting back, in the engine and in the library.
  void CarregarConfiguracao(const std::string& aConfigFile, const std::function<void()>& aDepois);
  void CarregarConfiguracao(rtl::TCustomIniFile* aIniContent, const std::function<void()>& aDepois);
  // A copy of the settings a load changes, and the function that puts them back.
  virtual std::function<void()> GuardarConfiguracao();
  // The DANFE component and the web-service object follow VersaoManual.
  void SeguirVersaoManual();
  // Error-log folder when the setting gives none.
  std::string DiretorioLogErroPadrao() const;
  // A secret written to the file: encrypted, or empty for an empty value; and read back.
  void GravarSegredo(std::string_view aSecao, std::string_view aChave, const std::string& aValor);
  std::string LerSegredo(std::string_view aSecao, std::string_view aChave, const std::string& aPadrao);
  // One row per configuration key, serving both the load and the save (defined with them).
  struct TChaveConfig;
  // The servers file of a setting in its read form as it is on disk: its folder expanded, its name's
  // case aside (hosts from Windows spell names freely); "" for an empty setting. Both the existence
  // checks and the opening of the servers INI take the file from here.
  static std::string CaminhoArquivoServidores(const std::string& aArquivo);
  // A servers file that exists at CaminhoArquivoServidores.
  static bool ArquivoExiste(const std::string& aArquivo);
  // Runs fn with aIni as the configuration object; afterwards a fresh in-memory object takes its place.
  void ComIniEmprestado(rtl::TCustomIniFile& aIni, const std::function<void()>& fn);
  // The DANFE component given the parameters and the document of a print operation (krvNFeImpressao.cpp).
  void PreparaImpressao(const std::string& aLoteNotas, const std::string& aArquivoModelo, bool aCnpjDeTerceiro);
  // The template argument of a print operation, or the simplified DANFE's, in the portrait and landscape
  // keys (the simplified DANFE only for the emission types 1 and 3 of aXml).
  void AplicarModeloDanfe(const std::string& aArquivoModelo, const std::string& aXml);
  // A document given as the name of an existing file rather than as its text.
  static bool NomeDeArquivo(const std::string& aTexto);
  std::string PrepararXmlImpressao(const std::string& aXml);
  void DefinirSalvarComo(const std::string& aArquivo);
  void PrepararPrevisao(const std::string& aLoteNotas, const std::string& aArquivoModelo);
  void DefinirParametro(std::string_view aNome, std::string_view aValor);
  void EntregarParametros();

  TOnCheckCertificateEventNFe FOnCheckCertificate;
  TkrvCertStringNFe FNomeCertificado;
  std::unique_ptr<TkrvEmailSettings> FEmailSettings;
  std::unique_ptr<rtl::TCustomIniFile> FConfigINI;
  rtl::TCustomIniFile* FConfigINIEmprestado = nullptr;  // the caller's object during an INI-object call
  std::unique_ptr<rtl::TCustomIniFile> FServersIni;
  std::unique_ptr<rtl::TCustomIniFile> FMapeamento;  // the schema folder's "Mapping.txt", reread when it changes
  rtl::TStringList FErrosValidador;
  rtl::TStringList FLocalList;
  std::unique_ptr<TkrvNFEInterface> fNFe;
  TOnLogEventNFe FOnLog;
  TOnLogContentEventNFe FOnLogContent;
  TPruvorSettings* FPruvorSettings = nullptr;  // not owned
  TkrvMarquellX* FComponentePruvor = nullptr;  // not owned
  std::unique_ptr<TkrvNFeDanfe> FDanfeNFe;
  rtl::TStringList FPrintSettings;
  std::unique_ptr<TkrvTarnX> FTarn;
  std::unique_ptr<TkrvTarnUtils> FUtils;
  TNFeData fNFeData;
  std::unique_ptr<TDanfeSettings> FDanfeSettings;
  TObjetoProprio<TkrvNFeEventos> FNFeEventos{nullptr, nullptr};
};

struct TkrvNFeCampos {
  std::string fDiretorioXmlDestinatario;
  std::string FDiretorioDownloads;
  std::int32_t fMaxSizeLoteEnvio = 500;
};

class TkrvNFe : public TkrvCustomNFe, protected TkrvNFeCampos, protected TkrvExecutorServico {
public:
  TkrvNFe();
  ~TkrvNFe() override;

  const char* ClassName() const override { return "TkrvNFe"; }

  void SetVersaoManual(TVersaoManual aValue) override;
  void SetDiretorioTemplates(const std::string& aValue) override;

  virtual std::string DiretorioXmlDestinatario();  // read form
  virtual void SetDiretorioXmlDestinatario(const std::string& aValue);
  virtual std::string DiretorioDownloads();  // read form
  virtual void SetDiretorioDownloads(const std::string& aValue);
  virtual int MaxSizeLoteEnvio() const { return fMaxSizeLoteEnvio; }
  virtual void SetMaxSizeLoteEnvio(int aValue) { fMaxSizeLoteEnvio = aValue; }
  virtual const TOnXmlDestinatarioEvent& OnXmlDestinatario() const { return fOnXmlDestinatario; }
  virtual void SetOnXmlDestinatario(TOnXmlDestinatarioEvent aValue) { fOnXmlDestinatario = std::move(aValue); }
  virtual const TOnXmlCanDestinatarioEvent& OnXmlCanDestinatario() const { return fOnXmlCanDestinatario; }
  virtual void SetOnXmlCanDestinatario(TOnXmlCanDestinatarioEvent aValue) { fOnXmlCanDestinatario = std::move(aValue); }
  virtual const TOnDownloadNFeEvent& OnDownloadNFe() const { return FOnDownloadNFe; }
  virtual void SetOnDownloadNFe(TOnDownloadNFeEvent aValue) { FOnDownloadNFe = std::move(aValue); }
  virtual bool DanfeSimplificado() const { return FDanfeSimplificado; }
  virtual void SetDanfeSimplificado(bool aValue) { FDanfeSimplificado = aValue; }

  void LoadConfig(const std::string& aConfigFile) override;
  void LoadConfig(rtl::TCustomIniFile* aIniContent) override;
  void SaveConfig(const std::string& aConfigFile) override;
  void SaveConfig(rtl::TCustomIniFile* aIniContent) override;
  void LerConfiguracao() override;
  void GravarConfiguracao() override;
  void CheckConfig() override;

  // Copies the settings into TNFeData.
  virtual void AtualizarNFeData();
  // The settings of the events component, and their push into it.
  virtual TkrvNFeEventosConfig ConfiguracaoEventos();
  virtual void ConfigurarEventos();

  virtual TkrvNFeConverter& ObterConversor();

  // The content of a log file (a relative name is taken in the program folder).
  virtual std::string LerLog(const std::string& aPathArquivoLog);
  // Raises EkrvNFeVersaoEsquemaException when the schema package does not belong to VersaoManual.
  virtual void ValidarVersaoEsquema(const std::string& aVersaoEsquema);
  // Retired: always raises EkrvNFeDeprecatedException.
  virtual void ValidarLoteItem(const std::string& aNumLote, const std::string& aLoteNotas);

  // ---- Status, queries, signing, batch authorisation and receipt ----------------------------------
  // Each returns the authority's reply XML (its cStat and xMotivo) as it came. A reply without cStat is a
  // failure (the outcome is unknown). Once the authority has decided, a distribution file or link that
  // cannot be written is a failure naming the NF-e, its protocol and the reply's log.

  virtual std::string StatusDoServico();
  // aNotaID: the 44-digit access key.
  virtual std::string ConsultarNF(const std::string& aNotaID);
  // aTpDocumento "CNPJ", "CPF" or "IE" (exact case); an empty aUF means UF.
  virtual std::string ConsultarCadastro(const std::string& aDocumento, const std::string& aTpDocumento,
                                        const std::string& aUF);
  virtual std::string ConsultarGTIN(const std::string& aGTIN);
  // One NF-e or a batch of up to 50 in, the signed NFe elements out, concatenated.
  virtual std::string AssinarNota(const std::string& aXML);
  // "º" written as "o", then the NF-e placed in its NFe element.
  virtual void PrepararNotaParaAssinatura(std::string& aNota);
  // Base64 of SHA-1 over the CSRT (exactly 36 characters) followed by the key.
  virtual std::string GerarHashCSRT(const std::string& aChave, const std::string& aCSRT);
  // aLoteNotas: signed NFe elements as AssinarNota returns them.
  virtual std::string EnviarNF(const std::string& aNumLote, const std::string& aLoteNotas, bool aCompactado);
  virtual std::string EnviarNFSincrono(const std::string& aNumLote, const std::string& aLoteNota, bool aCompactado);
  // aNumRecibo: the 15-digit receipt number.
  virtual std::string ConsultarRecibo(const std::string& aNumRecibo);
  // The batch message of the signed NF-e, after the lot, size, signature and (optional) schema checks.
  virtual std::string ValidarLoteParaEnvio(const std::string& aNumLote, const std::string& aLoteNotas);
  // EkrvNFeMaxSizeException when the text is empty or larger than MaxSizeLoteEnvio thousand characters.
  virtual void ValidarTamanhoArquivoEnvio(const std::string& aLoteNotas);
  // True when a distribution file is signed, valid by the schema and its protocol certifies that
  // signature; the reasons otherwise replace the lines of aErrorList (when given).
  virtual bool ValidarArquivoXmlDestinatario(const std::string& aXml, rtl::TStringList* aErrorList);
  // The distribution files of every NF-e of a processed batch, from the receipt query log aLogConsRec
  // (a file name in the log folder).
  virtual void GerarXmlDestinatarioRecibo(const std::string& aNumRecibo, const std::string& aLogConsRec);
  // Fires OnXmlDestinatario; handed to the distribution-file builders.
  virtual void NotificarXmlDestinatario(const std::string& aFileName);
  // The voiding distribution file (ProcInutNFe) from the signed request and the authority's reply, as
  // they were posted and answered.
  virtual std::string MontarXmlInutilizacaoDestinatario(const std::string& aRetorno, const std::string& aPedido);

  // ---- Keys and barcodes -------------------------------------------------------------------------------
  // The 44-digit access key; aUF is the numeric state code, aCodSistema the NF-e's numeric code.
  virtual std::string CalculaChaveNFe(const std::string& aDtEmissao, const std::string& aUF,
                                      const std::string& aCNPJCPF, const std::string& aModelo,
                                      const std::string& aSerie, const std::string& aNRNota,
                                      const std::string& aCodSistema, const std::string& aTpEmis);
  // The contingency barcode data of the DANFE of aXmlEnvio.
  virtual std::string CalcularCodigoBarrasNFeOffline(const std::string& aXmlEnvio);

  // Retired: always raise EkrvNFeDeprecatedException.
  virtual std::string CancelarNF(const std::string& aNotaID, const std::string& aNumProtocolo,
                                 const std::string& aJustificativa);
  virtual std::string GerarNotasAleatorias(int aQtde, const std::string& aCNPJ);
  // An item and its quantity for the next ICMS suspension-extension request of the events component.
  virtual void AdicionarItens(const std::string& aNumItens, const std::string& aQtdeItens);

  // ---- Number-range voiding ---------------------------------------------------------------------------
  // The voiding's Id without its "ID": state code [+ year from 4.0 on] + CNPJ/CPF + model + series (3) +
  // first and last number (9 each); a CPF takes "000" before it.
  virtual std::string CalculaChaveInutilizacao(const std::string& aAno, const std::string& aCNPJCPF,
                                               const std::string& aModelo, const std::string& aSerie,
                                               const std::string& aNFIni, const std::string& aNFFin);
  // The authority's reply. aNotaID receives the voiding's Id. On cStat 102 with logs on disk the
  // distribution file <Id>-inut.xml is written; a failure there leaves the reply as it is.
  virtual std::string InutilizarNF(std::string& aNotaID, const std::string& aAno, const std::string& aCNPJCPF,
                                   const std::string& aModelo, const std::string& aSerie, const std::string& aNFIni,
                                   const std::string& aNFFin, const std::string& aJustificativa);

  // ---- Recipient files and e-mail (krvNFeEmail.cpp) -----------------------------------------------
  // The nfeProc of one NF-e from its batch send log and its receipt, query or synchronous-send reply log
  // (file names in the log folder, or the texts); written to aSalvarComo when logs are saved to disk.
  virtual std::string GerarXMLEnvioDestinatario(const std::string& aIdNFe, const std::string& aLogEnvLote,
                                                const std::string& aLogConsReciboOuChave,
                                                const std::string& aSalvarComo);
  virtual std::string GerarXMLCancelamentoDestinatario(const std::string& aIDNFe,
                                                       const std::string& aContentLogPedCanc,
                                                       const std::string& aContentLogRetCanc,
                                                       const std::string& aSalvarComo);
  virtual std::string GerarXMLInutilizacaoDestinatario(const std::string& aIdInut,
                                                       const std::string& aEnvioInutilizacao,
                                                       const std::string& aRetornoInutilizacao,
                                                       const std::string& aSalvarComo);
  // The distribution file of an NF-e (and its DANFE as PDF when AnexarDanfePDF) to the configured
  // recipient; with both logs empty the file is taken from the distribution folder.
  virtual void EnviarNotaDestinatario(const std::string& aIDNFe, const std::string& aLogEnvio,
                                      const std::string& aLogRecibo);
  // aOutros: further file names separated by ",".
  virtual void EnviarNotaDestinatarioAnexos(const std::string& aArquivoPDF, const std::string& aArquivoXML,
                                            const std::string& aOutros);
  // An empty aEmailDestinatario means the configured recipient.
  virtual void EnviarNotaCanceladaDestinatario(const std::string& aIDNFe, const std::string& aLogPedCanc,
                                               const std::string& aLogRetCanc, const std::string& aEmailDestinatario);
  // Empty on success, the failure's text otherwise; never raises after the configuration push.
  virtual std::string TestarEmailConfig();
  virtual std::string OAuth2AuthorizationRequest(const std::string& aRedirectionEndpoint);
  virtual void OAuth2AuthCodeToTokens(const std::string& aAuthCode);
  // The e-mail settings a send needs; EkrvNFeException naming the first empty one.
  virtual void ValidarConfiguracaoEmail();

  // ---- EPEC and CC-e printing (krvNFeImpressao.cpp) ---------------------------------------------------
  // The DANFE of an NF-e registered by EPEC, with its registration number and date-time.
  virtual void ImprimirEPEC(const std::string& aLoteNotas, const std::string& aProtEPEC,
                            const std::string& aDataHoraEPEC, const std::string& aArquivoModelo,
                            const std::string& aImpressora);
  virtual void VisualizarEPEC(const std::string& aLoteNotas, const std::string& aProtEPEC,
                              const std::string& aDataHoraEPEC, const std::string& aArquivoModelo);
  virtual void ExportarEPEC(const std::string& aLoteNotas, const std::string& aProtEPEC,
                            const std::string& aDataHoraEPEC, const std::string& aArquivoModelo, int aFormato,
                            const std::string& aExportarParaArquivo);

  // The CC-e print document through the events component (its parameters and checks).
  virtual void ImprimirCCe(const std::string& aXmlCCe, const std::string& aImpressora);
  virtual void VisualizarCCe(const std::string& aXmlCCe);
  virtual void EditarModeloCCe(const std::string& aXmlCCe);
  virtual void ExportarCCe(const std::string& aXmlCCe, const std::string& aSalvarComo);
  // The CC-e distribution file (a file name, or the key of a "-cce.xml" file of the distribution folder)
  // e-mailed through the events component.
  virtual void EnviarCCeDestinatario(const std::string& aCCe);

  // The EPEC print checks: registration number, date-time, and an NF-e in the text.
  virtual void ValidarParametrosEPEC(const std::string& aProtEPEC, const std::string& aDataHoraEPEC,
                                     const std::string& aXml);
  // ---- Batch conversions, DF-e returns, the local updater and the validator -----------------------------
  // The NF-e XML of a batch (a file name or the batch text) in the layout kind aLayoutConv.
  virtual std::string ConverterLoteParaXml(const std::string& ArquivoLoteTxt, TLayoutConvKind aLayoutConv,
                                           TVersaoEsquema aVersaoEsquema, bool aExportacao);
  // A new dataset model from an NF-e XML (text or file name), owned by the caller; pl_006s detects the
  // package from the NF-e's version.
  virtual std::unique_ptr<TkrvNFeDataSets> ConverteXmlParaDataSet(const std::string& aXml,
                                                                  TVersaoEsquema aVersaoEsquema);
  // The text of a Base64 gzip document (a docZip).
  virtual std::string DescompactarXMLZip(const std::string& aXML);
  // Saves every document of a distribution DF-e reply with documents (cStat 138) into aDiretorio, or the
  // "DFe" folder of DiretorioXmlDestinatario.
  virtual void TratarXMLRetornoDFe(const std::string& aXML, const std::string& aDiretorio);
  // The distribution DF-e queries through the events component: by NSU, and of one access key.
  virtual std::string ConsultarDistribuicaoDFe(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                               const std::string& aNSU, TNSUKind aTipoNSU);
  virtual std::string ConsultarDistribuicaoDFeChave(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                                    const std::string& aChave);
  // Asks the update service of this machine for version aVersao; true when it answered something.
  virtual bool AtualizarVersao(const std::string& aVersao, TAutoUpdaterNFeOptions aOpcoes);
  virtual std::string RequisitarAtualizacaoLocal(const std::string& aVersao, const std::string& aDocumento,
                                                 const std::string& aContent, const std::string& aMethod,
                                                 const std::string& aURL, int aTimeout, int aPid);
  // The validator's answer on aXml, through ComponentePruvor; its TotalRejeicao counts the rejections.
  virtual std::string AuditarXml(const std::string& aXml, const std::string& aDelimitador,
                                 const std::string& aServidor, bool aExibirRegra, bool aExibirHtml,
                                 const std::string& aParams);

  // ---- Event operations, handed to the events component (krvNFeEventosEncaminhamento.cpp) ---------
  // Each counts its use, pushes the settings into the component, prepares a few arguments and returns the
  // component's answer; a failure is counted and wrapped as the operation's row says. The *_Xml forms
  // take the event already built and signed.
  virtual std::string EnviarCCe(const std::string& aNotaID, const std::string& aTextoCorrecao,
                                const std::string& aDataHoraEvento, const std::string& aOrgao,
                                const std::string& aIdLote, int aSequenciaEvento, const std::string& aFusoHorario);
  virtual std::string EnviarCCe(const std::string& aIdLote, const std::string& aXmlCCe);
  virtual std::string EnviarEPEC(const std::string& aXMLEpecAssinado);
  // aTpEvento 1 to 4; aCOrgao is not used.
  virtual std::string EnviarManifestacaoDestinatario(int aTpEvento, const std::string& aNotaID,
                                                     const std::string& aCNPJCPF, const std::string& aJustificativa,
                                                     const std::string& aDataHoraEvento, int aSequenciaEvento,
                                                     const std::string& aFusoHorario, const std::string& aCOrgao);
  virtual std::string CancelarNFeEvento(const std::string& aNotaID, const std::string& aNumProtocolo,
                                        const std::string& aJustificativa, const std::string& aDataHoraEvento,
                                        int aSequenciaEvento, const std::string& aFusoHorario,
                                        const std::string& aIdLote);
  // The items come from the component's pending list, emptied once the request went out.
  virtual std::string EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                              const std::string& aNumProtocolo, const std::string& aDataHoraEvento,
                                              const std::string& aOrgao, TTipoPedidoProrrogacao aTpEvento,
                                              int aSequenciaEvento, const std::string& aFusoHorario);
  virtual std::string EnviarPedidoProrrogacao(const std::string& aIdLote, const std::string& aXmlPedProrrogacao);
  virtual std::string CancelarPedidoProrrogacao(const std::string& aIdLote, const std::string& aChaveNFe,
                                                const std::string& aNumProtocolo, const std::string& aDataHoraEvento,
                                                TTipoCancelamentoPedidoProrrogacao aTpEvento, int aSequenciaEvento,
                                                const std::string& aFusoHorario);
  // The enumerations of the automation layer arrive as their numbers.
  virtual std::string EnviarAtorInteressado(const std::string& aChaveNFe, const std::string& aOrgao,
                                            const std::string& aDataHoraEvento, const std::string& aIdLote,
                                            const std::string& aOrgaoAutor, const std::string& aCnpjCpfAutorizado,
                                            const std::string& aVersaoAplicativo, int aSequenciaEvento,
                                            int aTpAutor, int aTpAutorizacao, const std::string& aFusoHorario);
  virtual std::string EnviarAtorInteressado(const std::string& aIdLote, const std::string& aXmlAtorInteressado);
  virtual std::string EnviarComprovanteEntrega(
      const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
      const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aDataHoraEntrega,
      const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aNumDocIdent,
      const std::string& aNomeAssinanteComp, const std::string& aLatitude, const std::string& aLongitude,
      const std::string& aPathImagemEntrega, int aSequenciaEvento, int aTpAutor);
  virtual std::string EnviarComprovanteEntrega(const std::string& aIdLote, const std::string& aXmlComprovanteEntrega);
  virtual std::string CancelarComprovanteEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                                 const std::string& aNumProtocoloEvento, const std::string& aOrgao,
                                                 const std::string& aOrgaoAutor, const std::string& aVersaoAplicativo,
                                                 const std::string& aDataHoraEvento, const std::string& aFusoHorario,
                                                 int aSequenciaEvento, int aTpAutor);
  virtual std::string CancelarComprovanteEntrega(const std::string& aIdLote,
                                                 const std::string& aXmlCancelamentoComprovanteEntrega);
  virtual std::string EnviarInsucessoEntrega(
      const std::string& aChaveNFe, const std::string& aOrgao, const std::string& aDataHoraEvento,
      const std::string& aIdLote, const std::string& aOrgaoAutor, const std::string& aDataHoraTentativaEntrega,
      const std::string& aVersaoAplicativo, const std::string& aFusoHorario, const std::string& aNumTentativa,
      const std::string& aLatitude, const std::string& aLongitude, const std::string& aPathImagemTentativaEntrega,
      const std::string& aJustMotivo, int aSequenciaEvento, int aTpMotivo);
  virtual std::string EnviarInsucessoEntrega(const std::string& aIdLote, const std::string& aXmlInsucessoEntrega);
  virtual std::string CancelarInsucessoEntrega(const std::string& aIdLote, const std::string& aChaveNFe,
                                               const std::string& aNumProtocoloEvento, const std::string& aOrgao,
                                               const std::string& aOrgaoAutor, const std::string& aVersaoAplicativo,
                                               const std::string& aDataHoraEvento, const std::string& aFusoHorario,
                                               int aSequenciaEvento);
  virtual std::string CancelarInsucessoEntrega(const std::string& aIdLote,
                                               const std::string& aXmlCancelamentoInsucessoEntrega);
  virtual std::string EnviarConciliacaoFinanceira(const std::string& aIdLote,
                                                  const std::string& aXmlConciliacaoFinanceira);
  virtual std::string CancelarConciliacaoFinanceira(const std::string& aIdLote,
                                                    const std::string& aXmlConciliacaoFinanceira);
  virtual std::string EnviarAtualizacaoDataEntrega(const std::string& aIdLote, const std::string& aXml);
  virtual std::string EnviarAceiteDebito(const std::string& aIdLote, const std::string& aXml);
  virtual std::string EnviarApropriacaoCredito(const std::string& aIdLote, const std::string& aXmlApropriacaoCredito);
  virtual std::string EnviarApropriacaoCreditoCombustivel(const std::string& aIdLote, const std::string& aXml);
  virtual std::string EnviarApropriacaoCreditoPresumido(const std::string& aIdLote, const std::string& aXml);
  virtual std::string EnviarConsumoPessoal(const std::string& aIdLote, const std::string& aXmlConsumo);
  virtual std::string EnviarEfetivoPagamento(const std::string& aIdLote, const std::string& aXmlPagamento);
  virtual std::string EnviarImobilizacaoItem(const std::string& aIdLote, const std::string& aXmlImobilizacaoItem);
  virtual std::string EnviarFornecimentoNaoRealizado(const std::string& aIdLote, const std::string& aXml);
  virtual std::string EnviarPerecimentoTransporte(const std::string& aIdLote, const std::string& aXml);
  virtual std::string EnviarOcorrenciaPercaTransporteFornecedor(const std::string& aIdLote,
                                                                const std::string& aXmlPerecimentoPerca);
  virtual std::string EnviarCancelamentoDeEvento(const std::string& aIdLote, const std::string& aXmlCancelamento);
  virtual std::string EnviarManifestacaoTransferenciaIBS(const std::string& aIdLote,
                                                         const std::string& aXmlManifestacao);
  virtual std::string EnviarManifestacaoTransferenciaCBS(const std::string& aIdLote,
                                                         const std::string& aXmlManifestacao);
  // The field forms of the list the events component shares (events/krvNFeEventosCampos.h): each builds its
  // event's record once and hands it down.
#define KRV_CAMPOS_EVENTO(Nome, Codigo, Parametros, Proprios) virtual std::string Nome Parametros;
  KRV_EVENTOS_CAMPOS(KRV_CAMPOS_EVENTO)
#undef KRV_CAMPOS_EVENTO
  // Built and signed by the component, not sent.
  virtual std::string MontarXmlCCe(const std::string& aChaveNFe, const std::string& aTextoCorrecao,
                                   const std::string& aDataHoraEvento, const std::string& aOrgao,
                                   int aSequenciaEvento, const std::string& aFusoHorario);
  virtual std::string MontarEPEC(const std::string& aIdLote, const std::string& aXmlEnvio,
                                 const std::string& aDHEvento, const std::string& aFusoHorario);
  virtual std::string AssinarCCe(const std::string& aXmlCCe);
  virtual std::string AssinarEPEC(const std::string& aXMLEpec);
  // The generic event batches (datasets or TX2) of the tax-reform events.
  virtual std::string EnviarEventosDataSet(table::TTable* aDataSet);
  virtual std::string EnviarEventosTX2(const std::string& aEventoTX2);
  // The Id of a CC-e event: "ID110110", the 44-character key and the sequence with at least two digits.
  virtual std::string GerarIdCCe(const std::string& aChaveNFe, int aSeqEvento);
  // Retired: always raise EkrvNFeDeprecatedException.
  virtual std::string ConsultarNFeDestinadas(int aIndNFe, int aIndEmi, const std::string& aUltNSU);
  virtual std::string DownloadNFe(const std::string& aChaves, const std::string& aCOrgao);
  // The recipient file of a sent event from its send and answer logs, as the component builds it.
#define KRV_XML_DESTINATARIO_EVENTO(Nome, Codigo)                                                          \
  virtual std::string Nome(const std::string& aIDEvento, const std::string& aLogEvento,                    \
                           const std::string& aLogRetEvento, const std::string& aSalvarComo);
// The engine's member and its event (a code of events/krvNFeEventosMontagem.h).
#define KRV_XML_DESTINATARIO_EVENTOS(X)                                                                   \
  X(GerarXMLCCeDestinatario, kEventoCCe) X(GerarXMLEPECDestinatario, kEventoEPEC)                          \
  X(GerarXMLManifestoDestinatario, kEventoConfirmacaoOperacao)                                            \
  X(GerarXMLAtorInteressadoDestinatario, kEventoAtorInteressado)                                          \
  X(GerarXMLComprovanteEntregaDestinatario, kEventoComprovanteEntrega)                                    \
  X(GerarXMLCancelamentoComprovanteEntregaDestinatario, kEventoCancelamentoComprovanteEntrega)            \
  X(GerarXMLInsucessoEntregaDestinatario, kEventoInsucessoEntrega)                                        \
  X(GerarXMLCancelamentoInsucessoEntregaDestinatario, kEventoCancelamentoInsucessoEntrega)                \
  X(GerarXMLConciliacaoFinanceiraDestinatario, kEventoConciliacaoFinanceira)                              \
  X(GerarXMLCancelamentoConciliacaoFinanceiraDestinatario, kEventoCancelamentoConciliacaoFinanceira)      \
  X(GerarXMLApropriacaoCreditoDestinatario, kEventoApropriacaoCredito)                                    \
  X(GerarXMLDestinatarioAceiteDebito, kEventoAceiteDebito)                                                \
  X(GerarXMLDestinatarioApropriacaoCreditoCombustivel, kEventoCreditoCombustivel)                         \
  X(GerarXMLDestinatarioApropriacaoCreditoPresumido, kEventoCreditoPresumido)                             \
  X(GerarXMLDestinatarioAtualizacaoDataEntrega, kEventoAtualizacaoDataEntrega)                            \
  X(GerarXMLDestinatarioCancelamentoDeEvento, kEventoCancelamentoDeEvento)                                \
  X(GerarXMLDestinatarioConsumoPessoal, kEventoConsumoPessoal)                                            \
  X(GerarXMLDestinatarioEfetivoPagamento, kEventoEfetivoPagamento)                                        \
  X(GerarXMLDestinatarioFornecimentoNaoRealizado, kEventoFornecimentoNaoRealizado)                        \
  X(GerarXMLDestinatarioImobilizacaoItem, kEventoImobilizacaoItem)                                        \
  X(GerarXMLDestinatarioManifestacaoTransfCBS, kEventoTransferenciaCBS)                                   \
  X(GerarXMLDestinatarioPerecimentoPerca, kEventoPerecimentoFornecedor)                                   \
  X(GerarXMLDestinatarioPerecimentoTransporte, kEventoPerecimentoTransporte)
  KRV_XML_DESTINATARIO_EVENTOS(KRV_XML_DESTINATARIO_EVENTO)
#undef KRV_XML_DESTINATARIO_EVENTO

protected:
  // The frame every event operation runs: count, settings push, the row's steps, aChamada on the
  // component (reached as the row says), and the row's handling of a failure.
  std::string EncaminharEventos(const TEncaminhamentoEventos& aLinha,
                                const std::function<std::string(TkrvNFeEventos&)>& aChamada);
  // A field-form event of code aCodigo with its arguments as one record, built by the forwarder and handed
  // down as it is.
  std::string EncaminharCampos(const char* aCodigo, const std::string& aIdLote, const TArgumentosEvento& aArgumentos);
  // The recipient file of an event, as its row says.
  std::string EncaminharXmlDestinatario(const TEventoDef& aEvento, const std::string& aIDEvento,
                                        const std::string& aLogEvento, const std::string& aLogRetEvento,
                                        const std::string& aSalvarComo);

protected:
  // The events component's distribution DF-e query (aChave empty unless aTipoNSU is nkConsChNFe).
  virtual std::string ConsultarDistribuicaoDFeEventos(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                                      const std::string& aNSU, TNSUKind aTipoNSU,
                                                      const std::string& aChave);

protected:
  // ---- The operations on the authority's services: the pipeline's steps on the engine (krvNFeOperacoes.cpp)
  void ContarAcaoServico(std::string_view aAcao) override;
  std::string GuardarServico(std::string_view aNomeFalha, const std::function<std::string()>& aCorpo) override;
  void PassosIniciais(const TOperacaoServico& aOperacao) override;
  void ValidarPedidoServico(const std::string& aPedido, const std::string& aComando) override;
  std::string NomeLogServico(const std::string& aTipo, const std::string& aId) override;
  void GravarLogServico(const std::string& aTexto, const std::string& aTipo, const std::string& aId,
                        const std::string& aArquivo) override;
  std::string GravarLogVinculado(const std::string& aPedido, const std::string& aTipo,
                                 const std::string& aId) override;
  void ConferirServidores(const TOperacaoServico& aOperacao) override;
  std::string PostarServico(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                            const std::string& aPedido) override;
  [[noreturn]] void FalharPostagem(std::string_view aPrefixoFalha, const std::exception& aFalha) override;
  std::string PastaLogErroServico() override;
  // The distribution or link files of the reply, when logs go to disk; a failure there is raised by
  // FalharArquivosDaResposta.
  void TratarResposta(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                      const TTrocaServico& aTroca, const std::string& aArquivoResposta) override;

  // An answer whose NF-e gets a distribution file: authorised ("-nfe.xml") or denied ("-den.xml").
  static bool RespostaComArquivoDestinatario(std::string_view aCStat);
  // The distribution file of one key from its query or synchronous-send reply (the text the call received);
  // nothing without the link file that the send left for the key.
  virtual void GerarXmlDestinatarioConsulta(const std::string& aChave, const std::string& aResposta);
  // The distribution files of every NF-e of a processed batch from its receipt query reply, a log name of
  // the log folder or the reply's text.
  void GerarArquivosDoRecibo(const std::string& aNumRecibo, const std::string& aLogOuResposta);
  // A failed distribution-file or link step after the authority decided, raised as
  // EkrvNFeXmlDestinatario naming the NF-e without their files, their protocols and the reply's log.
  [[noreturn]] void FalharArquivosDaResposta(const TOperacaoServico& aOperacao, const TChamadaServico& aChamada,
                                             const std::string& aResposta, const std::string& aArquivoResposta,
                                             const std::exception& aFalha);
  // " A resposta da SEFAZ está no log <file>." when logs go to disk; empty otherwise.
  std::string OndeEstaResposta(const std::string& aArquivoResposta) override;
  // The log names of the batch send under way (EnviarNF, EnviarNFSincrono): the kinds of its request's and
  // its reply's logs, whose names are chosen with the request's log and held until the send ends.
  struct TLogsEmCurso {
    std::vector<std::string> Tipos;
    std::unique_ptr<TkrvLogsDoEnvio> Nomes;
  };
  // aEnvio (the send of aOperacao's row) with its log names held to its end.
  std::string EnviarComLogsReservados(const TOperacaoServico& aOperacao, const std::function<std::string()>& aEnvio);
  // The file name of a log of aTipo for aId: during a batch send, the name it holds (TkrvLogsDoEnvio: that of
  // aId, or of aId + "_2", "_3"... when another send holds it or a link file still names it); otherwise
  // GetLogFileName's.
  std::string NomeLogEnvio(const std::string& aTipo, const std::string& aId);
  // The checks of CheckConfig without its frame: what the distribution files need.
  void ConferirConfiguracao();
  // Link files "env-lot=<send log>" for every key of the batch message logged as aLogEnvio, and for the
  // names given (a receipt, keys); the first failure is raised once all were tried.
  void GravarLinksLote(const std::string& aMensagem, const std::string& aLogEnvio);
  // The send log of a batch under a name no link holds, and its links; returns the name.
  std::string GravarLogEnvio(const std::string& aMensagem, const std::string& aTipo, const std::string& aId);
  void GravarLinkLote(const std::vector<std::string>& aNomes, const std::string& aLogEnvio);
  // A distribution-file builder with the engine's template, folders and OnXmlDestinatario.
  void PrepararXmlDestinatario(TkrvNFeXmlDestinatario& aDestinatario);
  // One message to aEndereco with the files of aAnexos; the tokens the library renewed are kept.
  void EnviarEmail(const std::string& aEndereco, const rtl::TStringList& aAnexos);
  void AtualizarTokensOAuth2();
  // The EPEC preview and export parameters, and the hand-over of the parameters and the document.
  void PrepararParametrosEPEC(const std::string& aLoteNotas, const std::string& aProtEPEC,
                              const std::string& aDataHoraEPEC, const std::string& aArquivoModelo);
  void EntregarDocumentoEPEC(const std::string& aLoteNotas);
  // The contingency fields against the emission type and the operation mode.
  virtual void ValidarContingencia(const std::string& aNota);
  // The signed text without runs of blank pairs in KeyInfo and SignatureValue, its XML declaration and
  // its line ends.
  std::string LimparNotaAssinada(const std::string& aNotaAssinada);

protected:
  // Receives the settings of ConfigurarEventos; the events component takes them here once it is linked.
  virtual void EntregarConfiguracaoEventos(const TkrvNFeEventosConfig& aConfig);
  std::function<void()> GuardarConfiguracao() override;

  std::unique_ptr<TkrvNFeConverter> FConversor;
  TObjetoProprio<TkrvNFeXmlUtils> FXmlUtil{nullptr, nullptr};
  // The batches' send logs read while they are in flight, for the distribution files of their receipts.
  std::unique_ptr<TkrvLeituraEnvio> FLeituraEnvio;
  TLogsEmCurso* FLogsEmCurso = nullptr;
  TOnXmlDestinatarioEvent fOnXmlDestinatario;
  TOnXmlCanDestinatarioEvent fOnXmlCanDestinatario;
  TOnDownloadNFeEvent FOnDownloadNFe;
};

}  // namespace krv
