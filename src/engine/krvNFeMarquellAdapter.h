// TkrvMarquellX: the settings of the validator control and the control itself, made on first use and
// given every setting before each of its operations. The control comes from a factory: by default this
// platform's local control, auditing against the schemas and the business rules of the rule subsystem;
// a test installs its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interop/marquell/krvMarquellX.h"

namespace krv {

enum TEstagio { esProducao, esTeste };
enum TResposta : int { trTexto, trJSON };
enum TLinguagem : int { tlHtml, tlJavaScript };
namespace marquell {
enum TModoOperacao : int { moLocal, moCliente };
}

using TMarquellFactory = std::function<std::unique_ptr<IkrvMarquellX>()>;
// Installs the factory of the controls made from now on and returns the one it replaces; an empty one
// restores the default.
TMarquellFactory SetMarquellFactory(TMarquellFactory aFactory);

class TkrvMarquellX {
public:
  TkrvMarquellX();
  virtual ~TkrvMarquellX();
  TkrvMarquellX(const TkrvMarquellX&) = delete;
  TkrvMarquellX& operator=(const TkrvMarquellX&) = delete;

  // The maker's validation service, stored by the first read of an empty Servidor.
  static constexpr const char* kServidorPadrao = "http://localhost:8181/validadorgui/validar";

  const std::string& Senha() const { return fSenha; }
  void SetSenha(const std::string& aValue) { fSenha = aValue; }
  const std::string& Login() const { return fLogin; }
  void SetLogin(const std::string& aValue) { fLogin = aValue; }
  const std::string& Servidor();
  void SetServidor(const std::string& aValue) { fServidor = aValue; }
  std::int16_t ExibirRegrasValidacao() const { return fExibirRegrasValidacao ? -1 : 0; }
  void SetExibirRegrasValidacao(bool aValue) { fExibirRegrasValidacao = aValue; }
  int CodigoProduto() const { return fCodigoProduto; }
  void SetCodigoProduto(int aValue) { fCodigoProduto = aValue; }
  TEstagio Estagio() const { return fEstagio; }
  void SetEstagio(TEstagio aValue) { fEstagio = aValue; }
  const std::string& TemplateHtml() const { return fTemplateHtml; }
  void SetTemplateHtml(const std::string& aValue) { fTemplateHtml = aValue; }
  int HeigthHtml() const { return fHeigthHtml; }
  void SetHeigthHtml(int aValue) { fHeigthHtml = aValue; }
  int WidthHtml() const { return fWidthHtml; }
  void SetWidthHtml(int aValue) { fWidthHtml = aValue; }
  const std::string& HtmlBaseUrl() const { return fHtmlBaseUrl; }
  void SetHtmlBaseUrl(const std::string& aValue) { fHtmlBaseUrl = aValue; }
  TResposta TipoResposta() const { return fTipoResposta; }
  void SetTipoResposta(TResposta aValue) { fTipoResposta = aValue; }
  const std::string& TotalRejeicao() const { return fTotalRejeicao; }
  void SetTotalRejeicao(const std::string& aValue) { fTotalRejeicao = aValue; }
  TLinguagem LinguagemResposta() const { return fLinguagemResposta; }
  void SetLinguagemResposta(TLinguagem aValue) { fLinguagemResposta = aValue; }
  marquell::TModoOperacao ModoOperacao() const { return fModoOperacao; }
  void SetModoOperacao(marquell::TModoOperacao aValue) { fModoOperacao = aValue; }
  const std::string& DiretorioEsquemas() const { return fDiretorioEsquemas; }
  void SetDiretorioEsquemas(const std::string& aValue) { fDiretorioEsquemas = aValue; }
  const std::string& DiretorioTemplates() const { return fDiretorioTemplates; }
  void SetDiretorioTemplates(const std::string& aValue) { fDiretorioTemplates = aValue; }
  const std::string& DiretorioRegras() const { return fDiretorioRegras; }
  void SetDiretorioRegras(const std::string& aValue) { fDiretorioRegras = aValue; }
  const std::string& DiretorioLogErro() const { return fDiretorioLogErro; }
  void SetDiretorioLogErro(const std::string& aValue) { fDiretorioLogErro = aValue; }
  // Stored only: the control takes no proxy.
  const std::string& UsuarioProxy() const { return fUsuarioProxy; }
  void SetUsuarioProxy(const std::string& aValue) { fUsuarioProxy = aValue; }
  const std::string& SenhaProxy() const { return fSenhaProxy; }
  void SetSenhaProxy(const std::string& aValue) { fSenhaProxy = aValue; }
  const std::string& ServidorProxy() const { return fServidorProxy; }
  void SetServidorProxy(const std::string& aValue) { fServidorProxy = aValue; }
  int PortaProxy() const { return fPortaProxy; }
  void SetPortaProxy(int aValue) { fPortaProxy = aValue; }
  bool AtualizarRegrasAutomaticamente() const { return FAtualizarRegrasAutomaticamente; }
  void SetAtualizarRegrasAutomaticamente(bool aValue) { FAtualizarRegrasAutomaticamente = aValue; }
  int Timeout() const { return FTimeout; }
  void SetTimeout(int aValue) { FTimeout = aValue; }

  virtual std::string ValidarXml(const std::string& aXml, const std::string& aDelimitador);
  virtual void ShowHtml(const std::string& aJSON);
  virtual void DownloadRegras();
  virtual void LoadConfig(const std::string& aConfiINI);
  virtual void SaveConfig(const std::string& aConfiINI);

private:
  // The control, made when missing, with every setting pushed.
  IkrvMarquellX& GetMarquell();

  struct TEnvio;
  static const TEnvio kEnvioAntes[], kEnvioDepois[];

  std::unique_ptr<IkrvMarquellX> FMarquell;
  std::string fSenha;
  std::string fLogin;
  std::string fServidor;
  bool fExibirRegrasValidacao = false;
  int fCodigoProduto = 0;
  TEstagio fEstagio = esProducao;
  std::string fTemplateHtml;
  int fHeigthHtml = 0;
  int fWidthHtml = 0;
  std::string fHtmlBaseUrl;
  TResposta fTipoResposta = trTexto;
  std::string fTotalRejeicao;
  TLinguagem fLinguagemResposta = tlHtml;
  marquell::TModoOperacao fModoOperacao = marquell::moLocal;
  std::string fDiretorioEsquemas;
  std::string fDiretorioTemplates;
  std::string fDiretorioRegras;
  std::string fDiretorioLogErro;
  std::string fUsuarioProxy;
  std::string fSenhaProxy;
  std::string fServidorProxy;
  int fPortaProxy = 0;
  bool FAtualizarRegrasAutomaticamente = true;
  int FTimeout = 120000;
};

}  // namespace krv
