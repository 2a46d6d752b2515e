// The engine's settings copied, right before they are needed, into the configuration record TNFeData,
// the events component and the service object; and the web-service object chosen by manual version.
#include <typeindex>

#include "common/krvNFeUtils.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFE30Intf.h"
#include "engine/krvNFE40Intf.h"
#include "engine/krvNFE50Intf.h"
#include "engine/krvNFE50aIntf.h"
#include "engine/krvNFE60Intf.h"
#include "engine/krvNFe.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

// The web-service class of each manual version. An object counts for a version only when it is of
// exactly the version's class: an object of a subclass belongs to the subclass's own version.
struct TVersaoInterface {
  TVersaoManual Versao;
  // A std::type_index can be kept in a table and compared with ==, which lets a row be matched
  // against the runtime type of a live object.
  std::type_index Classe;
  std::unique_ptr<TkrvNFEInterface> (*Criar)(TNFeData&, TkrvTarnX*, TkrvTarnUtils*);
};

// One instantiation per class gives functions of identical signature, so their addresses fit the
// Criar column. Each class listed needs a constructor taking these three arguments.
template <class T>
std::unique_ptr<TkrvNFEInterface> Criar(TNFeData& aDados, TkrvTarnX* aTarn, TkrvTarnUtils* aUtils) {
  return std::make_unique<T>(aDados, aTarn, aUtils);
}

// vm202a and vm30 share a class, so going from one to the other finds the type already matching
// and keeps the current object; going from vm30 to vm40 replaces it.
const TVersaoInterface kVersoesInterface[] = {
    {vm202a, typeid(TkrvNFE30Intf), &Criar<TkrvNFE30Intf>},
    {vm30, typeid(TkrvNFE30Intf), &Criar<TkrvNFE30Intf>},
    {vm40, typeid(TkrvNFE40Intf), &Criar<TkrvNFE40Intf>},
    {vm50, typeid(TkrvNFE50Intf), &Criar<TkrvNFE50Intf>},
    {vm50a, typeid(TkrvNFE50aIntf), &Criar<TkrvNFE50aIntf>},
    {vm60, typeid(TkrvNFE60Intf), &Criar<TkrvNFE60Intf>},
};

// The result points into the constant table, so it stays valid and must not be freed. It is null
// for a version that has no row.
const TVersaoInterface* InterfaceDaVersao(TVersaoManual aVersao) {
  for (const auto& linha : kVersoesInterface)
    if (linha.Versao == aVersao) return &linha;
  return nullptr;
}

}  // namespace

// Keeps the current object when its class already fits fVersaoManual and otherwise replaces it, so
// repeated calls with an unchanged version are cheap. Pointers taken earlier from fNFe may dangle
// after a call.
void TkrvCustomNFe::SelecionarNFeInterface() {
  const TVersaoInterface* linha = InterfaceDaVersao(fVersaoManual);
  const TkrvNFEInterface* atual = fNFe.get();
  // The null test must come first, because typeid on a dereferenced null pointer throws
  // std::bad_typeid.
  if (atual && linha && std::type_index(typeid(*atual)) == linha->Classe) {
    // A kept object still gets the log folder again, since the setting may have changed after it
    // was created.
    fNFe->SetDiretorioLogErro(DiretorioLogErro());
    return;
  }
  // The old object is destroyed before its successor is built, so the two never coexist, and fNFe
  // stays empty if creation throws.
  fNFe.reset();
  // A version outside the table makes no object: the next operation stops at "Versão do Manual não definida".
  if (!linha) return;
  fNFe = linha->Criar(fNFeData, FTarn.get(), &ObterUtils());
  fNFe->SetDiretorioLogErro(DiretorioLogErro());
}

// Takes a snapshot: a setting changed afterwards reaches fNFeData only at the next call.
void TkrvNFe::AtualizarNFeData() {
  TNFeData& d = fNFeData;
  d.ArquivoServidoresHom = ArquivoServidoresHom();
  d.ArquivoServidoresProd = ArquivoServidoresProd();
  // Reads the paths just stored in the record, so it must follow them. Any environment other than
  // akHomologacao selects the production file.
  const std::string atual = Ambiente() == akHomologacao ? d.ArquivoServidoresHom : d.ArquivoServidoresProd;
  // Without the environment's file no service has an address: the other environment's file is not kept.
  d.ServersIni = ArquivoExiste(atual) ? &ObterServersIni() : nullptr;
  d.Ambiente = Ambiente();
  d.AmbienteStr = AmbienteParaTexto(d.Ambiente);
  d.DiretorioLog = DiretorioLog();
  d.ValidarEsquemaAntesEnvio = ValidarEsquemaAntesEnvio();
  d.IgnoreInvalidCertificates = IgnoreInvalidCertificates();
  d.TimeOut = TimeOut();
  d.DiretorioEsquemas = DiretorioEsquemas();
  d.DiretorioTemplates = DiretorioTemplates();
  // An empty name is copied too and clears the record's value, whereas ConfigurarTarn skips empty
  // names.
  d.NomeCeritificado = NomeCertificado().Text();
  d.VersaoManual = VersaoManual();
  d.LocalCode = ObterCodigoLocal();
  d.UF = UF();
  d.CNPJ = CNPJ();
  d.ModoOperacao = ModoOperacao();
}

// Builds a fresh record on each call, so nothing lingers from an earlier configuration. Event
// handlers are copied as well: one assigned later takes effect only when the configuration is
// delivered again.
TkrvNFeEventosConfig TkrvNFe::ConfiguracaoEventos() {
  TkrvNFeEventosConfig c;
  c.CNPJ = CNPJ();
  c.UF = UF();
  c.UFWS = UF();
  c.VersaoProduto = Versao();
  c.Key = TokenSoftwareHouse();
  c.CNPJSH = CnpjSoftwareHouse();
  c.ArquivoServidoresHom = ArquivoServidoresHom();
  c.ArquivoServidoresProd = ArquivoServidoresProd();
  c.DiretorioEsquemas = DiretorioEsquemas();
  c.DiretorioTemplates = DiretorioTemplates();
  c.DiretorioLog = DiretorioLog();
  c.VersaoManual = VersaoManual();
  c.Ambiente = Ambiente();
  c.ValidarEsquemaAntesEnvio = ValidarEsquemaAntesEnvio();
  c.DiretorioXmlDestinatario = DiretorioXmlDestinatario();
  c.DiretorioDownloads = FDiretorioDownloads;
  c.OnXmlCanDestinatario = OnXmlCanDestinatario();
  const TDanfeSettings& danfe = DanfeSettings();
  // The CCe print settings come from the DANFE settings, except that the model is ModeloRTMCCe.
  c.ImpressaoCCeSettings.QtdeCopias = danfe.QtdeCopias();
  c.ImpressaoCCeSettings.LogotipoEmitente = danfe.LogotipoEmitente();
  c.ImpressaoCCeSettings.ModeloRTM = danfe.ModeloRTMCCe();
  c.ImpressaoCCeSettings.LineDelimiter = danfe.LineDelimiter();
  c.AnexarDanfePDF = AnexarDanfePDF();
  c.DiretorioLogErro = FDiretorioLogErro;
  c.DiretorioTemporario = ObterDirTemp();
  c.OnDownloadNFe = OnDownloadNFe();
  c.OnLog = OnLog();
  c.ModoOperacao = ModoOperacao();
  return c;
}

void TkrvNFe::ConfigurarEventos() { EntregarConfiguracaoEventos(ConfiguracaoEventos()); }

// ConfigurarEventos passes a temporary that dies when the call ends, so the receiver must copy
// what it needs and not keep the reference.
void TkrvNFe::EntregarConfiguracaoEventos(const TkrvNFeEventosConfig& aConfig) {
  EventosSemChecagem().Configurar(aConfig);
}

// Empty values are written as well, so clearing a mail setting clears it in the library.
// ConfigurarTarn does not call this; mail settings need their own call.
void TkrvCustomNFe::ConfigurarEmailTarn() {
  TTarnEmailSettings& t = FTarn->EmailSettings();
  const TkrvEmailSettings& e = EmailSettings();
  t.EmailRemetente = e.EmailRemetente();
  t.ServidorSmtp = e.ServidorSmtp();
  t.Usuario = e.Usuario();
  t.Senha = e.Senha();
  t.Assunto = e.Assunto();
  t.Mensagem = e.Mensagem();
  t.Porta = e.Porta();
  t.Autenticacao = e.Autenticacao();
  t.CCo = e.CCo();
  t.CC = e.CC();
  t.TimeOut = e.TimeOut();
  t.ConteudoHtml = e.ConteudoHtml();
  t.UseSecureBlackBox = e.UseSecureBlackBox();
  t.QtdeTentativas = e.QtdeTentativas();
  // The enum crosses as its bare number, so reordering its members would change what the library
  // receives.
  t.UseTLS = static_cast<int>(e.UseTLS());
  t.ProvedorOAuth = e.ProvedorOAuth();
  t.RefreshToken = e.RefreshToken();
  t.AccessToken = e.AccessToken();
  t.ExpireIn = e.ExpireIn();
  t.UseOAuth2 = e.UseOAuth2();
  t.ClientId = e.ClientId();
  t.ClientSecret = e.ClientSecret();
  t.TenantId = e.TenantId();
}

// Requires FTarn to exist. Signing and HTTP have separate settings, so the PIN, certificate kind
// and certificate values are written to both and must be kept in step.
void TkrvCustomNFe::ConfigurarTarn() {
  TTarnSignerSettings& signer = FTarn->SignerSettings();
  TTarnHttpSettings& http = FTarn->HttpSettings();
  const std::string raiz = RemoverPastaVersaoManual(DiretorioTemplates());
  http.PIN = PinCode();
  signer.PIN = PinCode();
  http.Proxy = Proxy();
  signer.CertificateKind = static_cast<int>(TipoCertificado());
  http.CertificateKind = static_cast<int>(TipoCertificado());
  // The delimiter is added only if absent, so raiz gives the same file path with or without a
  // trailing one.
  signer.AllowedElementsFile = rtl::IncludeTrailingPathDelimiter(raiz) + "elementospermitidos.bin";
  http.IgnoreInvalidCertificates = IgnoreInvalidCertificates();
  http.ConexaoSegura = ConexaoSegura();
  http.TimeOut = TimeOut();
  // Zero or a negative limit means the library default. The test precedes the cast because -1 as
  // std::size_t would become an enormous limit.
  http.TamanhoMaximoResposta = TamanhoMaximoResposta() > 0 ? static_cast<std::size_t>(TamanhoMaximoResposta())
                                                          : tarn::DefaultMaxReplyBytes;
  // Senha and Usuario are the proxy credentials here; the certificate password is
  // FSenhaCertificado.
  http.ProxyPassword = Senha();
  http.ProxyUser = Usuario();
  http.ArquivoCadeiaCertificados = ArquivoCadeiaCertificados();
  ObterUtils();  // the utility object follows SalvarLogsEmDisco and relays the engine's log events
  // Empty certificate values are not pushed: the library keeps the last one it was given.
  if (!FCaminhoCertificado.empty()) {
    http.CertificatePath = FCaminhoCertificado;
    signer.CertificatePath = FCaminhoCertificado;
  }
  const std::string nome = FNomeCertificado.Text();
  if (!nome.empty()) {
    http.CertificateName = nome;
    signer.CertificateName = nome;
  }
  if (!FSenhaCertificado.empty()) {
    http.CertificatePassword = FSenhaCertificado;
    signer.CertificatePassword = FSenhaCertificado;
  }
  FTarn->InteractiveSelection = false;
  // A blank list, spaces included, is replaced in the field itself, so later reads see the default
  // too. Other text is passed on untrimmed.
  if (rtl::Trim(FHttpLibs).empty()) FHttpLibs = "wininet,sbb";
  FTarn->Configure("HttpLibs", FHttpLibs);
  // Runs last, so a newly created service object receives a library that is already configured.
  SelecionarNFeInterface();
}

}  // namespace krv
