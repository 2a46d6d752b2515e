// TkrvTarnX: the outside library's service object, built here on OpenSSL, xmlsec1 and libcurl.
// Signing by element Id, SOAP over mutual TLS, certificates, e-mail, OAuth2, downloads and the local
// updater. The engine fills the three settings objects before each use; every service that cannot do
// its work throws ETarnwickException with a Portuguese message. Secrets never reach a log.
//
// Members are virtual so that engine and event tests can put a loopback-free PostSOAP or SendEmail in
// place of the real ones.
//
// This header includes no third-party header: the library state lives behind TTarnXState.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "interop/tarnwick/krvTarnError.h"

namespace krv {

namespace tarn {

// Certificate kinds as the engine pushes them (the ordinals of TCertificadoKind).
enum TCertKind : int {
  tckMemory = 0,           // Windows store kinds: a store folder of PKCS#12 files, chosen by name
  tckLocalMachine = 1,
  tckFile = 2,             // a PKCS#12 file with its password
  tckActiveDirectory = 3,
  tckSmartCard = 4,        // PKCS#11: not available yet, fails clearly
};

// TLS modes of the e-mail sender (the ordinals of TUseTLS).
enum TTlsMode : int {
  ttNoTLSSupport = 0,
  ttUseImplicitTLS = 1,   // smtps
  ttUseRequireTLS = 2,    // STARTTLS, required
  ttUseExplicitTLS = 3,   // STARTTLS, required as well: a server that does not offer it is refused
};

// Default time-out of a web-service call when the setting is 0 (milliseconds).
constexpr int DefaultTimeOutMs = 60000;
// Default cap of a web-service reply (bytes): the largest replies, the DF-e distribution's 50 documents,
// stay well under it.
constexpr std::size_t DefaultMaxReplyBytes = std::size_t{8} << 20;

struct TTarnXState;  // libraries' handles and caches (glue/krvTarnXState.h)

}  // namespace tarn

// Signer settings (ISignerSettings).
struct TTarnSignerSettings {
  std::string PIN;                 // smart-card PIN (secret)
  int CertificateKind = tarn::tckFile;
  std::string AllowedElementsFile; // kept as given; its format is the original library's and unused here
  std::string CertificatePath;     // PKCS#12 file (kind file)
  std::string CertificateName;     // subject name (store kinds); a trailing line break is ignored
  std::string CertificatePassword; // secret
  int SignatureOptions = 0;        // the engine sets 3 at creation; no effect here
  std::string ElementToSign;       // the element SignXmlById requires ("" for any); the system's own
                                   // signing names its element per call and leaves this as it is
};

// HTTP settings (IHttpSettings).
struct TTarnHttpSettings {
  std::string PIN;                 // secret
  std::string Proxy;               // "host:port" or a proxy URL; empty for none
  int CertificateKind = tarn::tckFile;
  // Read, kept and reported; never turns peer or host verification off.
  bool IgnoreInvalidCertificates = false;
  bool ConexaoSegura = true;       // true: only https addresses are posted to
  int TimeOut = 0;                 // milliseconds; 0 takes tarn::DefaultTimeOutMs
  std::string ProxyPassword;       // secret
  std::string ProxyUser;
  std::string CertificatePath;
  std::string CertificateName;
  std::string CertificatePassword; // secret
  // PEM bundle trusted beside the system store (the ICP-Brasil chain of the authorities is not in it).
  std::string ArquivoCadeiaCertificados;
  // Largest SOAP reply accepted (bytes); a longer one fails the call. 0 takes tarn::DefaultMaxReplyBytes.
  std::size_t TamanhoMaximoResposta = tarn::DefaultMaxReplyBytes;
};

// E-mail settings (IEmailSettings): the values of the engine's e-mail settings, tokens read back after
// a send or an OAuth2 call.
struct TTarnEmailSettings {
  std::string EmailRemetente;      // sender address
  std::string NomeRemetente;       // sender display name; empty for none
  std::string ServidorSmtp;
  std::string Usuario;
  std::string Senha;               // secret
  std::string Assunto;
  std::string Mensagem;
  int Porta = 0;
  bool Autenticacao = false;
  std::string CCo;                 // blind copies: envelope only; addresses separated by ";" or ","
  std::string CC;
  int TimeOut = 0;                 // milliseconds; 0 takes the sender's default
  bool ConteudoHtml = false;
  bool UseSecureBlackBox = false;  // no alternative sender here; kept as given
  int QtdeTentativas = 0;          // attempts; 0 or less means one
  int UseTLS = tarn::ttNoTLSSupport;
  std::string ProvedorOAuth;       // OAuth2 provider name
  std::string RefreshToken;        // secret
  std::string AccessToken;         // secret
  std::string ExpireIn;            // expiry of the access token, as text
  bool UseOAuth2 = false;
  std::string ClientId;
  std::string ClientSecret;        // secret
  std::string TenantId;
};

class TkrvTarnX {
public:
  TkrvTarnX();
  virtual ~TkrvTarnX();
  TkrvTarnX(const TkrvTarnX&) = delete;
  TkrvTarnX& operator=(const TkrvTarnX&) = delete;

  TTarnSignerSettings& SignerSettings() { return FSignerSettings; }
  TTarnHttpSettings& HttpSettings() { return FHttpSettings; }
  TTarnEmailSettings& EmailSettings() { return FEmailSettings; }

  // The object's Boolean option; the engine sets it to false. It has no effect here.
  bool InteractiveSelection = false;

  // Fired by CheckCertificate with the name of the certificate in use.
  std::function<void(const std::string& aCertificateName)> OnCheckCertificate;

  // Options of the original library's transport ("HttpLibs"): accepted and ignored; returns "".
  virtual std::string Configure(const std::string& aPropertyName, const std::string& aValue);

  // Throws when the configured certificate cannot be used: missing or unreadable file, wrong password,
  // no private key, outside its validity, not found in the store, smart card.
  virtual void CheckCertificate();

  // aXml with an enveloped XML-DSig signature of the element whose Id is aId, placed as that element's
  // next sibling (C14N 1.0, RSA-SHA1, SHA-1, the leaf certificate). Nothing else of the text changes;
  // the result carries no XML declaration.
  virtual std::string SignXmlById(const std::string& aXml, const std::string& aId);
  // The same, the element of Id aId required to be an aElementToSign ("" for any) for this call only: the
  // settings' ElementToSign is neither read nor changed.
  std::string SignElementById(const std::string& aXml, const std::string& aElementToSign, const std::string& aId);

  // HTTPS POST of a SOAP envelope with the client certificate, proxy and time-out of HttpSettings.
  // SOAP 1.2 or 1.1 is taken from the envelope; the action goes in the content type (1.2) or the
  // SOAPAction header (1.1). Returns the reply body whole (the caller takes out the element it wants);
  // throws on a transport failure, an HTTP failure ("Not Found (404)" for that status) or a SOAP Fault.
  virtual std::string PostSOAP(const std::string& aURL, const std::string& aContent,
                               const std::string& aSoapAction);

  // HTTPS POST of aBody as it is (no content type) to aURL: the server verified against the system store
  // plus the PEM bundle aCABundle names (read as ArquivoCadeiaCertificados; "" for none); no client
  // certificate, no proxy. The reply's status and body (at most aMaxReply bytes); throws
  // ETarnwickException on a transport failure or a longer reply.
  struct TReply {
    long Status = 0;
    std::string Body;
  };
  virtual TReply PostHttps(const std::string& aURL, const std::string& aBody, const std::string& aCABundle,
                           int aConnectTimeOutMs, int aTimeOutMs, std::size_t aMaxReply);

  // One message with EmailSettings to aEmailAddress; aAttachments holds one full file name per line.
  virtual void SendEmail(const std::string& aEmailAddress, const std::string& aAttachments);

  // The subject names of the certificates of the store folder (the file kind's store is the user's).
  virtual std::vector<std::string> ListCertificates();
  // Removes the store's certificate of that name; false when there is none.
  virtual bool RemoveCertificate(const std::string& aName);
  // Validity of the configured certificate, local time.
  virtual rtl::TDateTime CertificateExpiration();
  virtual rtl::TDateTime CertificateValidFrom();
  // The subject name (CN) of the PKCS#12 file aPath; empty arguments take the configured file.
  virtual std::string CertificateNameByPath(const std::string& aPath, const std::string& aPassword);

  // Fetches the zip archive at aUrlResource and leaves its content in aResourceFilename.
  virtual void UpdateResource(const std::string& aUrlResource, const std::string& aResourceFilename);
  // Asks the update service on the local machine; the reply, empty when there is no update.
  virtual std::string RequestAutoUpdaterLocal(const std::string& aVersao, const std::string& aDocumento,
                                              const std::string& aContent, const std::string& aMethod,
                                              const std::string& aURL, int aTimeout, int aPid);

  // The provider's authorisation address for the user's browser step.
  virtual std::string OAuth2AuthorizationRequest(const std::string& aRedirectionEndpoint);
  // Exchanges the authorisation code; the tokens are left in EmailSettings.
  virtual void OAuth2AuthCodeToTokens(const std::string& aAuthCode);

  // The store folder of the store kinds. Default: $QUELBIX_CERT_STORE, else the user's configuration
  // folder + "quelbix/certificados/".
  std::string CertificateStoreDir() const;
  void SetCertificateStoreDir(const std::string& aFolder);

protected:
  tarn::TTarnXState& State();

private:
  TTarnSignerSettings FSignerSettings;
  TTarnHttpSettings FHttpSettings;
  TTarnEmailSettings FEmailSettings;
  std::string FCertificateStoreDir;
  std::unique_ptr<tarn::TTarnXState> FState;

  // mail, OAuth2 and downloads
  // Renews the e-mail access token through the refresh token when it is missing or about to expire.
  void OAuth2RefreshIfExpired();
  // Posts one grant to the provider's token endpoint and leaves the reply's tokens in EmailSettings.
  void OAuth2TokenRequest(const std::string& aGrantForm);
  std::string FOAuth2RedirectUri;  // of the last authorisation request: the code exchange repeats it
  // A loopback stand-in for the provider's endpoints ("<base>/authorize", "<base>/token"); tests only.
  std::string FOAuth2EndpointOverride;
  friend struct TkrvTarnXOAuth2TestAccess;
};

}  // namespace krv
