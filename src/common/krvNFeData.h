// Settings objects of the engine: the DANFE printing settings (with the name=value dump the DANFE
// printing receives), the e-mail settings, the certificate-name list that announces a new text, the
// XML-audit display settings, and the reader of long INI values.
#pragma once

#include <string>
#include <string_view>

#include "common/krvNFeType.h"
#include "rtl/StringList.h"

namespace krv::rtl {
// The bare declaration is enough because LerStringIni takes the INI object by reference; code that
// creates one or calls its methods needs the class's full header.
class TCustomIniFile;
}

namespace krv {

// Holds the printing options as plain values that callers set one by one before GetParams turns
// them into text. GetParams is not const because it may write default template paths back, so a
// template setting read as empty before the call can hold a path after it.
class TDanfeSettings {
public:
  // The numbers, flags and the enum below have no initialiser in the class, so this constructor
  // must give each of them a value; a new field of such a type has to be added there too, or it
  // starts out indeterminate.
  TDanfeSettings();
  // Virtual so that a derived object can be deleted through a TDanfeSettings pointer. The getters
  // and setters are not virtual, so a derived class that redeclares one is not reached through a
  // base reference.
  virtual ~TDanfeSettings() = default;

  // The parameter list of the DANFE printing, one name=value line each, CR LF after every line.
  // Empty template settings are first filled, in the object, with their default paths.
  std::string GetParams();

  // The text getters of this class return a reference into the object, not a copy. It ends with
  // the object, and the text behind it changes with the next call of the matching setter, so copy
  // it if the old value is needed later.
  const std::string& LogotipoEmitente() const { return fLogotipoEmitente; }
  // The text setters take their argument by value and move it into the field: a temporary is
  // passed on without a copy, while a named string of the caller is copied once and stays
  // unchanged.
  void SetLogotipoEmitente(std::string v) { fLogotipoEmitente = std::move(v); }
  const std::string& ModeloRetrato() const { return fModeloRetrato; }
  void SetModeloRetrato(std::string v) { fModeloRetrato = std::move(v); }
  const std::string& FraseContingencia() const { return fFraseContingencia; }
  void SetFraseContingencia(std::string v) { fFraseContingencia = std::move(v); }
  const std::string& ModeloPaisagem() const { return fModeloPaisagem; }
  void SetModeloPaisagem(std::string v) { fModeloPaisagem = std::move(v); }
  const std::string& FraseHomologacao() const { return fFraseHomologacao; }
  void SetFraseHomologacao(std::string v) { fFraseHomologacao = std::move(v); }
  int QtdeCopias() const { return fQtdeCopias; }
  // Stored as given, with no range check: zero and negative counts are kept, unlike in the two
  // InfCpl setters below, which replace them.
  void SetQtdeCopias(int v) { fQtdeCopias = v; }
  const std::string& LineDelimiter() const { return fLineDelimiter; }
  void SetLineDelimiter(std::string v) { fLineDelimiter = std::move(v); }
  int InfCplMaxRow() const { return fInfCplMaxRow; }
  // Zero or a negative number selects the default of 7 rows, so 0 and -3 both store 7 while 1
  // stays 1. There is no upper limit.
  void SetInfCplMaxRow(int v) { fInfCplMaxRow = v > 0 ? v : 7; }
  int InfCplMaxCol() const { return fInfCplMaxCol; }
  // Works like the row limit with a default of 68 columns: 0 stores 68, 40 stores 40. A caller can
  // thus pass 0 for a value that was not configured.
  void SetInfCplMaxCol(int v) { fInfCplMaxCol = v > 0 ? v : 68; }
  bool ImprimirVolume() const { return fImprimirVolume; }
  void SetImprimirVolume(bool v) { fImprimirVolume = v; }
  bool ImprimirDuplicata() const { return fImprimirDuplicata; }
  void SetImprimirDuplicata(bool v) { fImprimirDuplicata = v; }
  bool ImprimirUnidadeTributada() const { return fImprimirUnidadeTributada; }
  void SetImprimirUnidadeTributada(bool v) { fImprimirUnidadeTributada = v; }
  const std::string& ModeloDanfeSimplificado() const { return fModeloDanfeSimplificado; }
  void SetModeloDanfeSimplificado(std::string v) { fModeloDanfeSimplificado = std::move(v); }
  const std::string& ModeloRTMCCe() const { return fModeloRTMCCe; }
  void SetModeloRTMCCe(std::string v) { fModeloRTMCCe = std::move(v); }
  bool MensagemPartilhaAutomatica() const { return fMensagemPartilhaAutomatica; }
  void SetMensagemPartilhaAutomatica(bool v) { fMensagemPartilhaAutomatica = v; }
  bool MensagemFCP() const { return fMensagemFCP; }
  void SetMensagemFCP(bool v) { fMensagemFCP = v; }
  bool ImprimirObsCont() const { return fImprimirObsCont; }
  void SetImprimirObsCont(bool v) { fImprimirObsCont = v; }
  const std::string& ModeloRetratoCancelamento() const { return fModeloRetratoCancelamento; }
  void SetModeloRetratoCancelamento(std::string v) { fModeloRetratoCancelamento = std::move(v); }
  TImprimirFrenteVersoKind ImprimirFrenteVerso() const { return fImprimirFrenteVerso; }
  void SetImprimirFrenteVerso(TImprimirFrenteVersoKind v) { fImprimirFrenteVerso = v; }
  bool ImprimirLocalRetiradaEntrega() const { return fImprimirLocalRetiradaEntrega; }
  void SetImprimirLocalRetiradaEntrega(bool v) { fImprimirLocalRetiradaEntrega = v; }
  bool InfCplQuebrarLinhaAut() const { return fInfCplQuebrarLinhaAut; }
  void SetInfCplQuebrarLinhaAut(bool v) { fInfCplQuebrarLinhaAut = v; }
  const std::string& ConfigTextoRodapeDir() const { return fConfigTextoRodapeDir; }
  void SetConfigTextoRodapeDir(std::string v) { fConfigTextoRodapeDir = std::move(v); }
  const std::string& ConfigTextoRodapeEsq() const { return fConfigTextoRodapeEsq; }
  void SetConfigTextoRodapeEsq(std::string v) { fConfigTextoRodapeEsq = std::move(v); }
  bool MensagemIcmsDesonerado() const { return fMensagemIcmsDesonerado; }
  void SetMensagemIcmsDesonerado(bool v) { fMensagemIcmsDesonerado = v; }
  const std::string& ModeloDanfeXmlResumo() const { return FModeloDanfeXmlResumo; }
  void SetModeloDanfeXmlResumo(std::string v) { FModeloDanfeXmlResumo = std::move(v); }
  const std::string& EmailEmitente() const { return FEmailEmitente; }
  void SetEmailEmitente(std::string v) { FEmailEmitente = std::move(v); }
  bool ImprimirVlrTotalDanfeSimplificado() const { return fImprimirVlrTotalDanfeSimplificado; }
  void SetImprimirVlrTotalDanfeSimplificado(bool v) { fImprimirVlrTotalDanfeSimplificado = v; }
  bool MensagemIcmsMonofasico() const { return fMensagemIcmsMonofasico; }
  void SetMensagemIcmsMonofasico(bool v) { fMensagemIcmsMonofasico = v; }
  bool ExibirAcrescimoEDesconto() const { return FExibirAcrescimoEDesconto; }
  void SetExibirAcrescimoEDesconto(bool v) { FExibirAcrescimoEDesconto = v; }

private:
  std::string fLogotipoEmitente;
  std::string fModeloRetrato;
  std::string fFraseContingencia;
  std::string fModeloPaisagem;
  std::string fFraseHomologacao;
  int fQtdeCopias;
  std::string fLineDelimiter;
  // Only the setter keeps this number and the next above zero; class code that assigns the fields
  // directly has to keep that rule itself.
  int fInfCplMaxRow;
  int fInfCplMaxCol;
  bool fImprimirVolume;
  bool fImprimirDuplicata;
  bool fImprimirUnidadeTributada;
  std::string fModeloDanfeSimplificado;
  std::string fModeloRTMCCe;
  bool fMensagemPartilhaAutomatica;
  bool fMensagemFCP;
  bool fImprimirObsCont;
  std::string fModeloRetratoCancelamento;
  TImprimirFrenteVersoKind fImprimirFrenteVerso;
  bool fImprimirLocalRetiradaEntrega;
  bool fInfCplQuebrarLinhaAut;
  std::string fConfigTextoRodapeDir;
  std::string fConfigTextoRodapeEsq;
  bool fMensagemIcmsDesonerado;
  // This field, the next one and FExibirAcrescimoEDesconto start with a capital F, the others with
  // a small f; C++ tells the two apart, so the spelling must match exactly.
  std::string FModeloDanfeXmlResumo;
  std::string FEmailEmitente;
  bool fImprimirVlrTotalDanfeSimplificado;
  bool fMensagemIcmsMonofasico;
  bool FExibirAcrescimoEDesconto;
};

// E-mail settings; everything empty, zero or off until set, UseTLS utNoTLSSupport.
class TkrvEmailSettings {
public:
  // The class has two groups of accessors. Those declared virtual can be overridden, for example
  // to take a value from elsewhere; the others go straight to the fields, whatever the derived
  // class does.
  virtual ~TkrvEmailSettings() = default;

  // The virtual getters return strings by value, so an override can build its result on the spot
  // instead of having to own a string that a reference could point to. Each call costs a copy.
  virtual std::string Assunto() const { return FAssunto; }
  virtual bool Autenticacao() const { return FAutenticacao; }
  virtual std::string CC() const { return FCC; }
  virtual std::string CCo() const { return FCCo; }
  virtual std::string EmailDestinatario() const { return FEmailDestinatario; }
  virtual std::string EmailRemetente() const { return FEmailRemetente; }
  virtual std::string Mensagem() const { return FMensagem; }
  virtual int Porta() const { return FPorta; }
  virtual std::string Senha() const { return FSenha; }
  virtual std::string ServidorSmtp() const { return FServidorSmtp; }
  virtual std::string Usuario() const { return FUsuario; }
  virtual int TimeOut() const { return FTimeOut; }
  virtual void SetAssunto(std::string v) { FAssunto = std::move(v); }
  virtual void SetAutenticacao(bool v) { FAutenticacao = v; }
  virtual void SetCC(std::string v) { FCC = std::move(v); }
  virtual void SetCCo(std::string v) { FCCo = std::move(v); }
  virtual void SetEmailDestinatario(std::string v) { FEmailDestinatario = std::move(v); }
  virtual void SetEmailRemetente(std::string v) { FEmailRemetente = std::move(v); }
  virtual void SetMensagem(std::string v) { FMensagem = std::move(v); }
  // No range check is made, so the number is kept even outside 1 to 65535; 0 is also the value
  // before the first call and cannot be told apart from an unset port.
  virtual void SetPorta(int v) { FPorta = v; }
  virtual void SetSenha(std::string v) { FSenha = std::move(v); }
  virtual void SetServidorSmtp(std::string v) { FServidorSmtp = std::move(v); }
  virtual void SetUsuario(std::string v) { FUsuario = std::move(v); }
  virtual void SetTimeOut(int v) { FTimeOut = v; }
  // The four OAuth setters from here on are virtual, but their getters are not. An override that
  // keeps the token somewhere else must still call this version, or AccessToken() goes on
  // returning the previous text.
  virtual void SetAccessToken(std::string v) { FAccessToken = std::move(v); }
  // The expiry is kept as the text received, neither parsed nor compared with a clock; code that
  // needs to know whether the token is still valid has to interpret it first.
  virtual void SetExpireIn(std::string v) { FExpireIn = std::move(v); }
  virtual void SetRefreshToken(std::string v) { FRefreshToken = std::move(v); }
  virtual void SetProvedorOAuth(std::string v) { FProvedorOAuth = std::move(v); }

  const std::string& AccessToken() const { return FAccessToken; }
  const std::string& ExpireIn() const { return FExpireIn; }
  const std::string& RefreshToken() const { return FRefreshToken; }
  const std::string& ProvedorOAuth() const { return FProvedorOAuth; }
  bool ConteudoHtml() const { return FConteudoHtml; }
  void SetConteudoHtml(bool v) { FConteudoHtml = v; }
  bool UseSecureBlackBox() const { return FUseSecureBlackBox; }
  void SetUseSecureBlackBox(bool v) { FUseSecureBlackBox = v; }
  int QtdeTentativas() const { return FQtdeTentativas; }
  void SetQtdeTentativas(int v) { FQtdeTentativas = v; }
  TUseTLS UseTLS() const { return FUseTLS; }
  void SetUseTLS(TUseTLS v) { FUseTLS = v; }
  bool UseOAuth2() const { return FUseOAuth2; }
  // The flag stands alone: storing tokens or a client id does not switch it on, and switching it
  // off does not clear them.
  void SetUseOAuth2(bool v) { FUseOAuth2 = v; }
  const std::string& ClientId() const { return FClientId; }
  void SetClientId(std::string v) { FClientId = std::move(v); }
  const std::string& ClientSecret() const { return FClientSecret; }
  void SetClientSecret(std::string v) { FClientSecret = std::move(v); }
  const std::string& TenantId() const { return FTenantId; }
  void SetTenantId(std::string v) { FTenantId = std::move(v); }

private:
  std::string FEmailDestinatario;
  std::string FEmailRemetente;
  std::string FServidorSmtp;
  std::string FUsuario;
  std::string FSenha;
  std::string FAssunto;
  std::string FMensagem;
  // The class declares no constructor, so the initialisers on the numbers, flags and the enum are
  // what give a new object its defined state. A field of such a type added without one would start
  // out indeterminate.
  int FPorta = 0;
  bool FAutenticacao = false;
  std::string FCCo;
  std::string FCC;
  int FTimeOut = 0;
  bool FConteudoHtml = false;
  bool FUseSecureBlackBox = false;
  int FQtdeTentativas = 0;
  TUseTLS FUseTLS = utNoTLSSupport;
  std::string FRefreshToken;
  std::string FAccessToken;
  std::string FExpireIn;
  std::string FProvedorOAuth;
  bool FUseOAuth2 = false;
  std::string FClientId;
  std::string FClientSecret;
  std::string FTenantId;
};

// A string list that announces the assignment of its whole text (the certificate name); single lines
// added, inserted or deleted announce nothing.
class TkrvCertStringNFe : public rtl::TStringList {
public:
  // Overrides the base list's method, so a whole-text assignment made through a TStringList
  // reference arrives here as well.
  void SetText(std::string_view aText) override;
  virtual TOnSetTextEvent OnSetText() const { return FOnSetText; }
  // There is one handler slot: a new handler replaces the earlier one, so code that wants both
  // must fetch the old handler with OnSetText first and call it from its own.
  virtual void SetOnSetText(TOnSetTextEvent aEvent) { FOnSetText = std::move(aEvent); }

protected:
  // Protected and virtual: a derived class can replace or extend this step, while outside code
  // cannot call it directly.
  virtual void DoSetText(const std::string& aText);

private:
  TOnSetTextEvent FOnSetText;
};

// Display settings of the XML audit; the engine only keeps a reference to them.
class TPruvorSettings {
public:
  virtual ~TPruvorSettings() = default;
  // Height and width are kept as text without conversion or checks, so a unit written with the
  // number survives. Both are empty until set. As the engine holds only a reference, the object
  // must outlive that use.
  const std::string& HeightHtml() const { return FHeightHtml; }
  void SetHeightHtml(std::string v) { FHeightHtml = std::move(v); }
  const std::string& WidthHtml() const { return FWidthHtml; }
  void SetWidthHtml(std::string v) { FWidthHtml = std::move(v); }

private:
  std::string FHeightHtml;
  std::string FWidthHtml;
};

// Longest value LerStringIni returns, in characters; longer values are cut.
inline constexpr std::size_t kLerStringIniMaxChars = 200001;

// A value of any length (the OAuth2 tokens) read from the INI object; a missing key gives aDefault.
std::string LerStringIni(const rtl::TCustomIniFile& aIni, std::string_view aSecao, std::string_view aChave,
                         std::string_view aDefault);

}  // namespace krv
