// The configuration file: the engine's section, "MAIL" and "DANFE", loaded and saved by file name or
// through an INI object, and the check of the settings before work.
//
// Secrets are written encrypted ("enc:" values of TkrvTarnUtils::Encrypt, under a key kept outside the
// file); a value without the prefix is read as plain text, so files written by hand still load.
#include <sys/stat.h>

#include <optional>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/rtl/IniFile.h"
#include "common/rtl/Paths.h"
#include "common/rtl/Strings.h"
#include "engine/krvNFe.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

constexpr const char* kArquivoConfigPadrao = "nfeConfig.ini";
constexpr const char* kSecaoMail = "MAIL";
constexpr const char* kSecaoDanfe = "DANFE";
constexpr const char* kCaracteresRemoverAcentos = "áéíóúàèìòùâêîôûäëïöüãõñçÁÉÍÓÚÀÈÌÒÙÂÊÎÔÛÄËÏÖÜÃÕÑÇºª";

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
  const std::string caminho = rtl::ExcludeTrailingPathDelimiter(rtl::ResolvePath(aPasta));
  return !caminho.empty() && ::mkdir(caminho.c_str(), 0755) == 0;
}

}  // namespace

// ---- Secrets -------------------------------------------------------------------------------------------

void TkrvCustomNFe::GravarSegredo(std::string_view aSecao, std::string_view aChave, const std::string& aValor) {
  ConfigINI().WriteString(aSecao, aChave, aValor.empty() ? std::string() : ObterUtils().Encrypt(aValor));
}

std::string TkrvCustomNFe::LerSegredo(std::string_view aSecao, std::string_view aChave, const std::string& aPadrao) {
  return ObterUtils().Decrypt(ConfigINI().ReadString(aSecao, aChave, aPadrao));
}

// ---- File name -------------------------------------------------------------------------------------------

std::string TkrvCustomNFe::ResolverArquivoConfig(const std::string& aName) {
  const std::string modulo = ObterDiretorioModulo();
  if (aName.empty()) return modulo + kArquivoConfigPadrao;
  const std::string caminho = rtl::ResolveCaseInsensitive(rtl::ResolvePath(aName));
  if (rtl::FileExists(caminho)) return ObterUtils().ExpandPath(caminho);
  if (rtl::DirectoryExists(caminho)) {
    // The folder part of the name as written: a folder named without its final separator gives the
    // file of its parent folder.
    const std::string escrito = rtl::FixSeparators(aName);
    const bool comSeparador = escrito.back() == '/' || escrito.back() == ':';
    return (comSeparador ? rtl::IncludeTrailingPathDelimiter(caminho)
                         : rtl::ExtractFilePath(rtl::ExcludeTrailingPathDelimiter(caminho))) +
           kArquivoConfigPadrao;
  }
  const std::string pasta = rtl::ExtractFilePath(caminho);
  const std::string nome = rtl::ExtractFileName(caminho);
  if (!nome.empty() && !pasta.empty() && rtl::DirectoryExists(pasta)) return pasta + nome;
  if (!nome.empty() && rtl::FileExists(modulo + nome)) return modulo + nome;
  if (!nome.empty() && rtl::FixSeparators(aName).find('/') == std::string::npos) return modulo + nome;
  return modulo + kArquivoConfigPadrao;
}

// ---- Load and save ------------------------------------------------------------------------------------------

void TkrvCustomNFe::ComIniEmprestado(rtl::TCustomIniFile& aIni, const std::function<void()>& fn) {
  FConfigINI.reset();
  FConfigINIEmprestado = &aIni;
  // The caller's object is never kept, whatever happens: it is the caller's to free.
  struct TDevolver {
    TkrvCustomNFe& engine;
    ~TDevolver() {
      engine.FConfigINIEmprestado = nullptr;
      engine.FConfigINI = std::make_unique<rtl::TMemIniFile>();
    }
  } devolver{*this};
  fn();
}

void TkrvCustomNFe::LoadConfig(const std::string& aConfigFile) {
  const std::string arquivo = ResolverArquivoConfig(aConfigFile);
  if (!rtl::FileExists(arquivo))
    throw EkrvConfigINIException::CreateFmt("Arquivo %s não foi encontrado", {arquivo}, DiretorioLogErro());
  FConfigINI = std::make_unique<rtl::TIniFile>(arquivo);
  // A load that fails leaves the settings as they were.
  const auto restaurar = GuardarConfiguracao();
  try {
    LerConfiguracao();
  } catch (...) {
    restaurar();
    throw;
  }
}

void TkrvCustomNFe::LoadConfig(rtl::TCustomIniFile* aIniContent) {
  if (!aIniContent) {
    const std::string msg = "O parâmetro não pode ser nil para realizar o LoadConfig";
    RegistrarExcecaoTelemetria("LoadConfig", "EkrvConfigINIException", msg);
    throw EkrvConfigINIException(msg, DiretorioLogErro());
  }
  const auto restaurar = GuardarConfiguracao();
  ComIniEmprestado(*aIniContent, [&] {
    try {
      LerConfiguracao();
    } catch (...) {
      restaurar();
      throw;
    }
  });
}

void TkrvCustomNFe::SaveConfig(const std::string& aConfigFile) {
  if (!aConfigFile.empty()) FConfigINI = std::make_unique<rtl::TIniFile>(ResolverArquivoConfig(aConfigFile));
  GravarConfiguracao();
}

void TkrvCustomNFe::SaveConfig(rtl::TCustomIniFile* aIniContent) {
  if (!aIniContent) {
    const std::string msg = "O parâmetro não pode ser nil para realizar o SaveConfig";
    RegistrarExcecaoTelemetria("SaveConfig", "EkrvConfigINIException", msg);
    throw EkrvConfigINIException(msg, DiretorioLogErro());
  }
  ComIniEmprestado(*aIniContent, [&] { GravarConfiguracao(); });
}

void TkrvNFe::LoadConfig(const std::string& aConfigFile) {
  if (FSectionINI.empty()) FSectionINI = "NFE";
  ExecutarGuardado("LoadConfig", [&] {
    TkrvCustomNFe::LoadConfig(aConfigFile);
    // After the load: the telemetry settings just read decide whether it counts.
    RegistrarAcaoTelemetria("LoadConfig");
  });
}

void TkrvNFe::LoadConfig(rtl::TCustomIniFile* aIniContent) {
  if (FSectionINI.empty()) FSectionINI = "NFE";
  ExecutarGuardado("LoadConfigContent", [&] {
    TkrvCustomNFe::LoadConfig(aIniContent);
    RegistrarAcaoTelemetria("LoadConfigContent");
  });
}

void TkrvNFe::SaveConfig(const std::string& aConfigFile) {
  RegistrarAcaoTelemetria("SaveConfig");
  if (FSectionINI.empty()) FSectionINI = "NFE";
  ExecutarGuardado("SaveConfig", [&] { TkrvCustomNFe::SaveConfig(aConfigFile); });
}

void TkrvNFe::SaveConfig(rtl::TCustomIniFile* aIniContent) {
  RegistrarAcaoTelemetria("SaveConfigContent");
  if (FSectionINI.empty()) FSectionINI = "NFE";
  ExecutarGuardado("SaveConfigContent", [&] { TkrvCustomNFe::SaveConfig(aIniContent); });
}

std::function<void()> TkrvCustomNFe::GuardarConfiguracao() {
  TkrvCustomNFeCampos campos = *this;
  std::string nome = FNomeCertificado.Text();
  std::optional<TkrvEmailSettings> email;
  if (FEmailSettings) email = *FEmailSettings;
  TDanfeSettings danfe = *FDanfeSettings;
  return [this, campos = std::move(campos), nome = std::move(nome), email = std::move(email),
          danfe = std::move(danfe)] {
    const TVersaoManual versao = fVersaoManual;
    static_cast<TkrvCustomNFeCampos&>(*this) = campos;
    // Back without announcing it: the library takes the name with its next push.
    FNomeCertificado.TStringList::SetText(nome);
    if (email) EmailSettings() = *email;
    else if (FEmailSettings) *FEmailSettings = TkrvEmailSettings();
    *FDanfeSettings = danfe;
    if (versao != fVersaoManual) SeguirVersaoManual();
  };
}

std::function<void()> TkrvNFe::GuardarConfiguracao() {
  auto restaurarBase = TkrvCustomNFe::GuardarConfiguracao();
  TkrvNFeCampos campos = *this;
  return [this, restaurarBase = std::move(restaurarBase), campos = std::move(campos)] {
    restaurarBase();
    static_cast<TkrvNFeCampos&>(*this) = campos;
  };
}

// ---- Reading -----------------------------------------------------------------------------------------------

void TkrvCustomNFe::LerConfiguracao() {
  try {
    rtl::TCustomIniFile& ini = ConfigINI();
    const std::string s = FSectionINI;
    auto texto = [&](std::string_view k, const std::string& padrao) { return ini.ReadString(s, k, padrao); };
    auto booleano = [&](std::string_view k, bool padrao) { return ini.ReadBool(s, k, padrao); };
    auto inteiro = [&](std::string_view k, int padrao) { return static_cast<int>(ini.ReadInteger(s, k, padrao)); };

    SetDiretorioLogErro(texto("DiretorioLogErro", DiretorioLogErro()));
    SetDiretorioLog(texto("DiretorioLog", DiretorioLog()));
    SetDiagnosticMode(booleano("DiagnosticMode", DiagnosticMode()));
    SetCNPJ(texto("CNPJ", ""));
    SetCnpjSoftwareHouse(texto("CnpjSoftwareHouse", CnpjSoftwareHouse()));
    SetTokenSoftwareHouse(LerSegredo(s, "TokenSoftwareHouse", TokenSoftwareHouse()));
    SetCaminhoCertificado(texto("CaminhoCertificado", ""));
    SetSenhaCertificado(LerSegredo(s, "SenhaCertificado", ""));
    FNomeCertificado.SetText(texto("NomeCertificado", ""));
    SetTipoCertificado(TextoParaCertificadoKind(texto("TipoCertificado", "")));
    if (TipoCertificado() == ckFile) ini.WriteString(s, "PinCode", "");
    SetVersaoManual(
        TextoParaVersaoManual(texto("VersaoManual", VersaoManualParaTexto(VersaoManual())), DiretorioLogErro()));
    SetDiretorioTemplates(texto("DiretorioTemplates", "\\Templates"));
    SetDiretorioEsquemas(texto("DiretorioEsquemas", "\\Esquemas"));
    SetArquivoServidoresHom(texto("ArquivoServidoresHom", "nfeServidoresHom.ini"));
    SetArquivoServidoresProd(texto("ArquivoServidoresProd", "nfeServidoresProd.ini"));
    // Only 1 is production: any other number stays on the safe side, homologation.
    SetAmbiente(inteiro("Ambiente", 2) == 1 ? akProducao : akHomologacao);
    SetValidarEsquemaAntesEnvio(booleano("ValidarEsquema", false));
    SetIgnoreInvalidCertificates(booleano("IgnoreInvalidCertificates", false));
    SetPinCode(LerSegredo(s, "PinCode", ""));
    SetConexaoSegura(booleano("ConexaoSegura", true));
    SetProxy(texto("Proxy", ""));
    SetSenha(LerSegredo(s, "Senha", ""));
    SetUsuario(texto("Usuario", ""));
    SetTimeOut(inteiro("TimeOut", 0));
    SetCaracteresRemoverAcentos(texto("CaracteresRemoverAcentos", kCaracteresRemoverAcentos));
    SetUF(texto("UF", "SP"));
    SetDiretorioTemporario(texto("DiretorioTemporario", ExpandirDiretorio(ObterUtils().GetSpecialDirectories(1))));
    SetModoOperacao(TextoParaModoOperacao(texto("ModoOperacao", "Normal"), DiretorioLogErro()));
    SetSalvarLogsEmDisco(booleano("SalvarLogsEmDisco", true));
    SetAnexarDanfePDF(booleano("AnexarDanfePDF", true));
    SetAtualizarArquivoServidores(booleano("AtualizarArquivoServidores", true));
    SetIdCSRT(texto("IdCSRT", ""));
    SetCSRT(LerSegredo(s, "CSRT", ""));
    SetHttpLibs(texto("HttpLibs", ""));
    SetArquivoCadeiaCertificados(texto("ArquivoCadeiaCertificados", FArquivoCadeiaCertificados));
    SetUrlArquivoServidores(texto("UrlArquivoServidores", UrlArquivoServidores()));
    SetTelemetriaUrl(texto("TelemetriaUrl", TelemetriaUrl()));
    SetTelemetriaInstalacao(texto("TelemetriaInstalacao", TelemetriaInstalacao()));

    TkrvEmailSettings& mail = EmailSettings();
    auto mtexto = [&](std::string_view k) { return ini.ReadString(kSecaoMail, k, ""); };
    auto msegredo = [&](std::string_view k) { return ObterUtils().Decrypt(ini.ReadString(kSecaoMail, k, "")); };
    mail.SetServidorSmtp(mtexto("Servidor"));
    mail.SetEmailRemetente(mtexto("EmailRemetente"));
    mail.SetEmailDestinatario(mtexto("EmailDestinatario"));
    mail.SetAssunto(mtexto("Assunto"));
    mail.SetMensagem(mtexto("Mensagem"));
    mail.SetUsuario(mtexto("Usuario"));
    mail.SetSenha(msegredo("Senha"));
    mail.SetPorta(static_cast<int>(ini.ReadInteger(kSecaoMail, "Porta", 0)));
    mail.SetAutenticacao(ini.ReadBool(kSecaoMail, "Autenticacao", false));
    mail.SetTimeOut(static_cast<int>(ini.ReadInteger(kSecaoMail, "TimeOut", 30000)));
    mail.SetCCo(mtexto("CCo"));
    mail.SetCC(mtexto("CC"));
    mail.SetConteudoHtml(ini.ReadBool(kSecaoMail, "ConteudoHtml", false));
    mail.SetUseSecureBlackBox(ini.ReadBool(kSecaoMail, "UseSecureBlackBox", false));
    mail.SetQtdeTentativas(static_cast<int>(ini.ReadInteger(kSecaoMail, "QtdeTentativas", 3)));
    mail.SetUseTLS(TextoParaUseTLS(ini.ReadString(kSecaoMail, "UseTLS", "UseRequireTLS"), DiretorioLogErro()));
    mail.SetProvedorOAuth(mtexto("ProvedorOAuth"));
    mail.SetRefreshToken(ObterUtils().Decrypt(LerStringIni(ini, kSecaoMail, "RefreshToken", "")));
    mail.SetAccessToken(ObterUtils().Decrypt(LerStringIni(ini, kSecaoMail, "AccessToken", "")));
    mail.SetExpireIn(mtexto("ExpireIn"));
    mail.SetUseOAuth2(ini.ReadBool(kSecaoMail, "UseOAuth2", false));
    mail.SetClientId(mtexto("ClientId"));
    mail.SetClientSecret(msegredo("ClientSecret"));
    mail.SetTenantId(mtexto("TenantId"));

    TDanfeSettings& danfe = DanfeSettings();
    auto dtexto = [&](std::string_view k, const std::string& padrao) { return ini.ReadString(kSecaoDanfe, k, padrao); };
    auto dbool = [&](std::string_view k, bool padrao) { return ini.ReadBool(kSecaoDanfe, k, padrao); };
    auto dint = [&](std::string_view k, int padrao) {
      return static_cast<int>(ini.ReadInteger(kSecaoDanfe, k, padrao));
    };
    danfe.SetFraseHomologacao(dtexto("FraseHomologacao", danfe.FraseHomologacao()));
    danfe.SetLogotipoEmitente(dtexto("LogotipoEmitente", ""));
    danfe.SetFraseContingencia(dtexto("FraseContingencia", danfe.FraseContingencia()));
    danfe.SetModeloRetrato(dtexto("ModeloRetrato", danfe.ModeloRetrato()));
    danfe.SetModeloPaisagem(dtexto("ModeloPaisagem", danfe.ModeloPaisagem()));
    danfe.SetModeloDanfeSimplificado(dtexto("ModeloDanfeSimplificado", danfe.ModeloDanfeSimplificado()));
    danfe.SetLineDelimiter(dtexto("LineDelimiter", danfe.LineDelimiter()));
    danfe.SetQtdeCopias(dint("QtdeCopias", 1));
    danfe.SetInfCplMaxCol(dint("InfCplMaxCol", 68));
    danfe.SetInfCplMaxRow(dint("InfCplMaxRow", 7));
    danfe.SetInfCplQuebrarLinhaAut(dbool("InfCplQuebrarLinhaAut", false));
    danfe.SetImprimirVolume(dbool("ImprimirVolume", false));
    danfe.SetImprimirDuplicata(dbool("ImprimirDuplicata", true));
    danfe.SetMensagemPartilhaAutomatica(dbool("MensagemPartilhaAutomatica", true));
    danfe.SetMensagemFCP(dbool("MensagemFCP", false));
    danfe.SetImprimirUnidadeTributada(dbool("ImprimirUnidadeTributada", false));
    FDanfeSimplificado = dbool("DanfeSimplificado", false);
    danfe.SetModeloRTMCCe(dtexto("ModeloRTMCCe", danfe.ModeloRTMCCe()));
    danfe.SetImprimirObsCont(dbool("ImprimirObsCont", true));
    danfe.SetModeloRetratoCancelamento(dtexto("ModeloRetratoCancelamento", danfe.ModeloRetratoCancelamento()));
    danfe.SetImprimirFrenteVerso(TextoParaImprimirFrenteVerso(dtexto("ImprimirFrenteVerso", "Desabilitado")));
    danfe.SetImprimirLocalRetiradaEntrega(dbool("ImprimirLocalRetiradaEntrega", false));
    danfe.SetMensagemIcmsDesonerado(dbool("MensagemIcmsDesonerado", true));
    danfe.SetModeloDanfeXmlResumo(dtexto("ModeloDanfeXmlResumo", danfe.ModeloDanfeXmlResumo()));
    danfe.SetEmailEmitente(dtexto("EmailEmitente", danfe.EmailEmitente()));
    danfe.SetImprimirVlrTotalDanfeSimplificado(dbool("ImprimirVlrTotalDanfeSimplificado", true));
    danfe.SetMensagemIcmsMonofasico(dbool("MensagemIcmsMonofasico", true));
    danfe.SetExibirAcrescimoEDesconto(dbool("ExibirAcrescimoEDesconto", danfe.ExibirAcrescimoEDesconto()));
  } catch (const std::exception& e) {
    const std::string msg = std::string("Erro ao carregar configurações: ") + e.what();
    RegistrarExcecaoTelemetria("CarregarConfiguracoes", "EkrvNFeConfigException", msg);
    throw EkrvNFeConfigException(msg, DiretorioLogErro());
  }
}

void TkrvNFe::LerConfiguracao() {
  TkrvCustomNFe::LerConfiguracao();
  rtl::TCustomIniFile& ini = ConfigINI();
  SetMaxSizeLoteEnvio(static_cast<int>(ini.ReadInteger(FSectionINI, "MaxSizeLoteEnvio", 500)));
  SetDiretorioXmlDestinatario(ini.ReadString(FSectionINI, "DiretorioXmlDestinatario", DiretorioXmlDestinatario()));
  SetDiretorioDownloads(ini.ReadString(FSectionINI, "DiretorioDownloads", DiretorioDownloads()));
}

// ---- Writing --------------------------------------------------------------------------------------------

void TkrvCustomNFe::GravarConfiguracao() {
  try {
    rtl::TCustomIniFile& ini = ConfigINI();
    const std::string s = FSectionINI;
    auto texto = [&](std::string_view k, const std::string& v) { ini.WriteString(s, k, v); };
    auto booleano = [&](std::string_view k, bool v) { ini.WriteBool(s, k, v); };

    texto("DiretorioLogErro", DiretorioLogErro());
    texto("Repositorio", NomeRepositorio(TipoCertificado()));
    texto("CnpjSoftwareHouse", CnpjSoftwareHouse());
    GravarSegredo(s, "TokenSoftwareHouse", TokenSoftwareHouse());
    booleano("DiagnosticMode", DiagnosticMode());
    booleano("IgnoreInvalidCertificates", IgnoreInvalidCertificates());
    texto("CNPJ", CNPJ());
    texto("ArquivoServidoresHom", FArquivoServidoresHom);
    texto("ArquivoServidoresProd", FArquivoServidoresProd);
    ini.WriteInteger(s, "Ambiente", Ambiente() == akProducao ? 1 : 2);
    texto("DiretorioLog", FDiretorioLog);
    booleano("ValidarEsquema", ValidarEsquemaAntesEnvio());
    texto("DiretorioTemplates", FDiretorioTemplates);
    texto("DiretorioEsquemas", FDiretorioEsquemas);
    texto("NomeCertificado", rtl::StringReplace(FNomeCertificado.Text(), "\r\n", "", rtl::TReplaceFlags{}));
    if (TipoCertificado() == ckFile) texto("PinCode", "");
    else GravarSegredo(s, "PinCode", PinCode());
    texto("DiretorioTemporario", DiretorioTemporario());
    texto("ModoOperacao", ModoOperacaoParaTexto(ModoOperacao()));
    booleano("SalvarLogsEmDisco", SalvarLogsEmDisco());
    texto("TipoCertificado", CertificadoKindParaTexto(TipoCertificado()));
    // What the library holds (the settings just pushed), not the engine's fields.
    const TTarnHttpSettings& http = ObterTarn().HttpSettings();
    if (!http.CertificatePath.empty()) {
      texto("CaminhoCertificado", http.CertificatePath);
      GravarSegredo(s, "SenhaCertificado", http.CertificatePassword);
    }
    booleano("ConexaoSegura", ConexaoSegura());
    texto("Proxy", Proxy());
    GravarSegredo(s, "Senha", Senha());
    texto("Usuario", Usuario());
    ini.WriteInteger(s, "TimeOut", TimeOut());
    texto("CaracteresRemoverAcentos", CaracteresRemoverAcentos());
    texto("VersaoManual", VersaoManualParaTexto(VersaoManual()));
    texto("UF", UF());
    booleano("AnexarDanfePDF", AnexarDanfePDF());
    booleano("AtualizarArquivoServidores", AtualizarArquivoServidores());
    texto("IdCSRT", IdCSRT());
    GravarSegredo(s, "CSRT", CSRT());
    texto("HttpLibs", HttpLibs());
    texto("ArquivoCadeiaCertificados", FArquivoCadeiaCertificados);
    texto("UrlArquivoServidores", UrlArquivoServidores());
    texto("TelemetriaUrl", TelemetriaUrl());
    texto("TelemetriaInstalacao", TelemetriaInstalacao());

    const TDanfeSettings& danfe = DanfeSettings();
    auto dtexto = [&](std::string_view k, const std::string& v) { ini.WriteString(kSecaoDanfe, k, v); };
    auto dbool = [&](std::string_view k, bool v) { ini.WriteBool(kSecaoDanfe, k, v); };
    dtexto("LogotipoEmitente", danfe.LogotipoEmitente());
    dtexto("FraseContingencia", danfe.FraseContingencia());
    dtexto("FraseHomologacao", danfe.FraseHomologacao());
    dtexto("ModeloRetrato", danfe.ModeloRetrato());
    dtexto("ModeloPaisagem", danfe.ModeloPaisagem());
    dtexto("ModeloDanfeSimplificado", danfe.ModeloDanfeSimplificado());
    dtexto("ModeloRetratoCancelamento", danfe.ModeloRetratoCancelamento());
    dtexto("ModeloDanfeXmlResumo", danfe.ModeloDanfeXmlResumo());
    dtexto("LineDelimiter", danfe.LineDelimiter());
    ini.WriteInteger(kSecaoDanfe, "QtdeCopias", danfe.QtdeCopias());
    ini.WriteInteger(kSecaoDanfe, "InfCplMaxCol", danfe.InfCplMaxCol());
    ini.WriteInteger(kSecaoDanfe, "InfCplMaxRow", danfe.InfCplMaxRow());
    dbool("InfCplQuebrarLinhaAut", danfe.InfCplQuebrarLinhaAut());
    dbool("ImprimirVolume", danfe.ImprimirVolume());
    dbool("ImprimirDuplicata", danfe.ImprimirDuplicata());
    dbool("MensagemPartilhaAutomatica", danfe.MensagemPartilhaAutomatica());
    dbool("MensagemFCP", danfe.MensagemFCP());
    dbool("ImprimirUnidadeTributada", danfe.ImprimirUnidadeTributada());
    dbool("DanfeSimplificado", FDanfeSimplificado);
    dtexto("ModeloRTMCCe", danfe.ModeloRTMCCe());
    dbool("ImprimirObsCont", danfe.ImprimirObsCont());
    dtexto("ImprimirFrenteVerso", ImprimirFrenteVersoParaTexto(danfe.ImprimirFrenteVerso()));
    dbool("ImprimirLocalRetiradaEntrega", danfe.ImprimirLocalRetiradaEntrega());
    dbool("MensagemIcmsDesonerado", danfe.MensagemIcmsDesonerado());
    dtexto("EmailEmitente", danfe.EmailEmitente());
    dbool("ImprimirVlrTotalDanfeSimplificado", danfe.ImprimirVlrTotalDanfeSimplificado());
    dbool("MensagemIcmsMonofasico", danfe.MensagemIcmsMonofasico());
    dbool("ExibirAcrescimoEDesconto", danfe.ExibirAcrescimoEDesconto());

    const TkrvEmailSettings& mail = EmailSettings();
    auto mtexto = [&](std::string_view k, const std::string& v) { ini.WriteString(kSecaoMail, k, v); };
    auto mbool = [&](std::string_view k, bool v) { ini.WriteBool(kSecaoMail, k, v); };
    mtexto("Servidor", mail.ServidorSmtp());
    mtexto("EmailRemetente", mail.EmailRemetente());
    mtexto("Assunto", mail.Assunto());
    mtexto("Mensagem", mail.Mensagem());
    mtexto("Usuario", mail.Usuario());
    GravarSegredo(kSecaoMail, "Senha", mail.Senha());
    ini.WriteInteger(kSecaoMail, "TimeOut", mail.TimeOut());
    mtexto("EmailDestinatario", mail.EmailDestinatario());
    mtexto("CCo", mail.CCo());
    mtexto("CC", mail.CC());
    mbool("Autenticacao", mail.Autenticacao());
    ini.WriteInteger(kSecaoMail, "Porta", mail.Porta());
    mbool("ConteudoHtml", mail.ConteudoHtml());
    mbool("UseSecureBlackBox", mail.UseSecureBlackBox());
    ini.WriteInteger(kSecaoMail, "QtdeTentativas", mail.QtdeTentativas());
    mtexto("UseTLS", UseTLSParaTexto(mail.UseTLS()));
    mtexto("ProvedorOAuth", mail.ProvedorOAuth());
    GravarSegredo(kSecaoMail, "RefreshToken", mail.RefreshToken());
    GravarSegredo(kSecaoMail, "AccessToken", mail.AccessToken());
    mtexto("ExpireIn", mail.ExpireIn());
    mbool("UseOAuth2", mail.UseOAuth2());
    mtexto("ClientId", mail.ClientId());
    GravarSegredo(kSecaoMail, "ClientSecret", mail.ClientSecret());
    mtexto("TenantId", mail.TenantId());
  } catch (const std::exception& e) {
    const std::string msg = std::string("Erro ao salvar configurações: ") + e.what();
    RegistrarExcecaoTelemetria("SalvarConfiguracoes", "EkrvNFeConfigException", msg);
    throw EkrvNFeConfigException(msg, DiretorioLogErro());
  }
}

void TkrvNFe::GravarConfiguracao() {
  TkrvCustomNFe::GravarConfiguracao();
  rtl::TCustomIniFile& ini = ConfigINI();
  ini.WriteInteger(FSectionINI, "MaxSizeLoteEnvio", MaxSizeLoteEnvio());
  ini.WriteString(FSectionINI, "DiretorioXmlDestinatario", DiretorioXmlDestinatario());
  ini.WriteString(FSectionINI, "DiretorioDownloads", DiretorioDownloads());
}

// ---- Check ------------------------------------------------------------------------------------------------

void TkrvCustomNFe::CheckConfig() {
  if (FUF.empty()) throw EkrvNFeException("O campo UF está vazio.", DiretorioLogErro());
  if (FCNPJ.empty()) throw EkrvNFeException("O campo CNPJ está vazio.", DiretorioLogErro());
  const std::size_t tamanho = rtl::Utf8Length(FCNPJ);
  if (tamanho != 11 && tamanho != 14)
    throw EkrvNFeException::CreateFmt("CNPJ deve conter 14 dígitos ou 11 dígitos quando for CPF. %s", {FCNPJ},
                                      DiretorioLogErro());
  const std::string log = DiretorioLog();
  if (!PastaUtilizavel(log))
    throw EkrvNFeException::CreateFmt("O diretório para salvar os Logs, é inválido. %s", {log}, DiretorioLogErro());
  const std::string hom = ArquivoServidoresHom();
  if (!ArquivoExiste(hom))
    throw EkrvNFeException::CreateFmt("Caminho dos servidores de Homologação inválido. %s", {hom}, DiretorioLogErro());
  if (FAmbiente == akProducao) {
    const std::string prod = ArquivoServidoresProd();
    if (!ArquivoExiste(prod))
      throw EkrvNFeException::CreateFmt("Caminho dos servidores de Produção inválido. %s", {prod},
                                        DiretorioLogErro());
  }
}

void TkrvNFe::CheckConfig() {
  ExecutarOperacao("CheckConfig", [&] {
    TkrvCustomNFe::CheckConfig();
    const std::string destinatario = DiretorioXmlDestinatario();
    if (!PastaUtilizavel(destinatario))
      throw EkrvNFeCheckParams::CreateFmt("O caminho configurado para salvar o XMLDestinatario é inválido. %s",
                                          {destinatario}, DiretorioLogErro());
    if (fMaxSizeLoteEnvio < 1)
      throw EkrvNFeCheckParams("O tamanho máximo para o lote está com valor menor que um.", DiretorioLogErro());
  });
}

}  // namespace krv
