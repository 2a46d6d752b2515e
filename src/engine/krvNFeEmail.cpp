// The recipient's documents: the distribution files built on request from the logs, and their e-mail
// through the library's sender, with the engine's e-mail settings as they are at the moment of each send.
// Working copies live in a private folder of the call, removed when it ends; the distribution folder is
// only ever added to.
#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlCancDestinatario.h"
#include "common/krvNFeXmlDestinatario.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "common/krvNFeXmlUtils.h"
#include "engine/krvNFe.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

constexpr const char* kFalhaEnvio = "Erro ao enviar e-mail ao destinatário: ";
// The file of a cancellation by its own message; one by event is named by its catalogue row.
constexpr const char* kSufixoCancelamentoPorPedido = "-can.xml";

// aPasta + aNome, where aNome is made from the host's key: one that is not a plain file name would reach
// a file outside the folder.
std::string NaPasta(const std::string& aPasta, const std::string& aNome, const std::string& aPathLog) {
  // The check runs before the join, so a bad name throws here and no path is built from it. The
  // callers in this file form the name from the host's key plus a suffix, so a key carrying a
  // folder part stops at this point.
  if (!rtl::IsSafeFileName(aNome))
    throw EkrvCheckParams::CreateFmt("Nome de arquivo inválido: %s", {aNome}, aPathLog);
  return rtl::IncludeTrailingPathDelimiter(aPasta) + aNome;
}

// A private folder for the working copies of one call, removed with everything in it at the end.
class TPastaTrabalho {
public:
  // The folder exists as soon as the object does; aPathLog is only kept for the exception that
  // Arquivo may raise.
  explicit TPastaTrabalho(std::string aPathLog)
      : FPasta(rtl::MakePrivateTempDir("krv-email-")), FPathLog(std::move(aPathLog)) {}
  // Runs on a normal return and also while an exception unwinds, so a failed generation or send
  // leaves no working copies behind. The object must therefore outlive the send, because the
  // attachments are files inside this folder.
  ~TPastaTrabalho() { rtl::RemoveTree(FPasta); }
  // One object owns one folder: a copy would remove the same tree a second time, and the first
  // removal would take the files from under the other object.
  TPastaTrabalho(const TPastaTrabalho&) = delete;
  TPastaTrabalho& operator=(const TPastaTrabalho&) = delete;
  std::string Arquivo(const std::string& aNome) const { return NaPasta(FPasta, aNome, FPathLog); }

private:
  std::string FPasta;
  std::string FPathLog;
};

// Turns a given path into the one on disk, matching names whatever their case. Use it for the
// actual read or copy too, not just for the test, or a file found under another case could fail to
// open.
std::string Resolvido(const std::string& aArquivo) { return rtl::ResolveCaseInsensitive(rtl::ResolvePath(aArquivo)); }
// An empty name counts as a missing file and is rejected before any path is resolved. The
// cancellation send relies on this when only one of its two logs is given.
bool Existe(const std::string& aArquivo) { return !aArquivo.empty() && rtl::FileExists(Resolvido(aArquivo)); }

}  // namespace

// ---- Distribution files -------------------------------------------------------------------------------

std::string TkrvNFe::GerarXMLEnvioDestinatario(const std::string& aIdNFe, const std::string& aLogEnvLote,
                                               const std::string& aLogConsReciboOuChave,
                                               const std::string& aSalvarComo) {
  return ExecutarOperacao("GerarXMLEnvioDestinatario", [&] {
    TkrvNFeXmlDestinatario destinatario;
    AtualizarNFeData();
    // The reply log is mandatory, since it decides below which kind of query the file is built
    // from. EnviarNotaDestinatario depends on this check: given a send log but no receipt log, it
    // comes here and the call fails with this message.
    if (aLogConsReciboOuChave.empty())
      throw EkrvCheckParams("Log de consulta de Recibo não informado", DiretorioLogErro());
    destinatario.SetTemplate(LoadTemplate(kTemplateDestinatarioNFe));
    destinatario.SetChaveNFe(aIdNFe);
    destinatario.SetDiretorioXmlDestinatario(rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario()));
    const std::string pastaLog = ExpandirDiretorio(DiretorioLog());
    destinatario.SetDiretorioLog(pastaLog);
    destinatario.SetLogEnvio(TkrvNFeXMLLogs::LoadLog(aLogEnvLote, pastaLog, DiretorioLogErro()));
    // The reply is loaded and upper-cased only to recognise its kind whatever the case of its
    // tags; the text is then dropped, and the setters below receive the log argument as the caller
    // gave it.
    const std::string resposta =
        rtl::UpperCase(TkrvNFeXMLLogs::LoadLog(aLogConsReciboOuChave, pastaLog, DiretorioLogErro()));
    // A reply containing "retConsReciNFe" goes in as a receipt log. A query by key, or the reply
    // to the send itself, goes in as a key log. At most one of the two setters is called, and a
    // receipt reply wins if several names occur.
    if (resposta.find("RETCONSRECINFE") != std::string::npos) destinatario.SetLogConsRec(aLogConsReciboOuChave);
    else if (resposta.find("RETCONSSITNFE") != std::string::npos || resposta.find("RETENVINFE") != std::string::npos)
      destinatario.SetLogConsChave(aLogConsReciboOuChave);
    destinatario.SetSalvarLogsEmDisco(SalvarLogsEmDisco());
    destinatario.SetSalvarComo(aSalvarComo);
    return ObterUtils().RemoveBOM(destinatario.GerarXmlDestinatario());
  });
}

// Takes the contents of the two logs, not their names: EnviarNotaCanceladaDestinatario loads both
// files before calling it.
std::string TkrvNFe::GerarXMLCancelamentoDestinatario(const std::string& aIDNFe, const std::string& aContentLogPedCanc,
                                                      const std::string& aContentLogRetCanc,
                                                      const std::string& aSalvarComo) {
  return ExecutarOperacao("GerarXMLCancelamentoDestinatario", [&] {
    std::string xml;
    // The helper hands the finished document back through xml, which is what the operation
    // returns; aSalvarComo names the file to write.
    GerarArquivoCancelamentoDestinatario(aIDNFe, aContentLogPedCanc, aContentLogRetCanc, xml, DiretorioLogErro(),
                                         VersaoManual(), aSalvarComo, ExpandirDiretorio(DiretorioXmlDestinatario()),
                                         UF(), DiretorioTemplates(), DiretorioLog());
    return xml;
  });
}

std::string TkrvNFe::GerarXMLInutilizacaoDestinatario(const std::string& aIdInut, const std::string& aEnvioInutilizacao,
                                                      const std::string& aRetornoInutilizacao,
                                                      const std::string& aSalvarComo) {
  return ExecutarOperacao("GerarXMLInutilizacaoDestinatario", [&] {
    std::string xml;
    GerarArquivoInutilizacaoDestinatario(aIdInut, aEnvioInutilizacao, aRetornoInutilizacao, xml, DiretorioLogErro(),
                                         VersaoManual(), aSalvarComo, ExpandirDiretorio(DiretorioXmlDestinatario()),
                                         UF(), DiretorioTemplates(), DiretorioLog());
    return xml;
  });
}

std::string TkrvNFe::MontarXmlInutilizacaoDestinatario(const std::string& aRetorno, const std::string& aPedido) {
  // The reply is the first parameter here, but the helper is handed the request first. All of them
  // are strings, so the compiler would not notice a swap.
  return MontarInutilizacaoDestinatario(aPedido, aRetorno, VersaoManual(), UF(), DiretorioTemplates(), DiretorioLogErro());
}

// ---- E-mail -------------------------------------------------------------------------------------------

void TkrvNFe::ValidarConfiguracaoEmail() {
  const TkrvEmailSettings& e = EmailSettings();
  // The table is filled from the current settings on each call, and its order decides which field
  // is reported: with port 0 and an empty subject, the message names "Porta" only. The recipient
  // is not among the fields checked.
  const struct {
    bool Vazio;
    const char* Nome;
  } campos[] = {
      {e.ServidorSmtp().empty(), "ServidorSmtp"},
      {e.Porta() == 0, "Porta"},
      {e.Usuario().empty(), "Usuário"},
      {e.Senha().empty() && !e.UseOAuth2(), "Senha"},
      {e.Assunto().empty(), "Assunto"},
      {e.Mensagem().empty(), "Mensagem"},
  };
  for (const auto& c : campos)
    if (c.Vazio)
      throw EkrvNFeException::CreateFmt("O campo %s da configuração de e-mail está vazio.", {c.Nome},
                                        DiretorioLogErro());
}

// Brings the library's three token values back into the engine's settings. It must follow each
// library call that may change them, or a later send would start from the older tokens.
void TkrvNFe::AtualizarTokensOAuth2() {
  const TTarnEmailSettings& t = ObterTarn().EmailSettings();
  TkrvEmailSettings& e = EmailSettings();
  e.SetRefreshToken(t.RefreshToken);
  e.SetAccessToken(t.AccessToken);
  e.SetExpireIn(t.ExpireIn);
}

void TkrvNFe::EnviarEmail(const std::string& aEndereco, const rtl::TStringList& aAnexos) {
  // The accessor pushes the settings as they are now; the library may renew the tokens during the send.
  ObterTarn().SendEmail(aEndereco, aAnexos.Text());
  AtualizarTokensOAuth2();
}

void TkrvNFe::EnviarNotaDestinatario(const std::string& aIDNFe, const std::string& aLogEnvio,
                                     const std::string& aLogRecibo) {
  // Works in two stages: first the XML is put in the working folder, either built from the logs or
  // copied from the distribution folder, then it is mailed with an optional PDF. The settings are
  // checked first, so an incomplete configuration fails before any file is made.
  ExecutarOperacao("EnviarNotaDestinatario", [&] {
    AtualizarNFeData();
    ValidarConfiguracaoEmail();
    TPastaTrabalho trabalho(DiretorioLogErro());
    // The attachment gets the authorised suffix whichever source is used, so even a file found as
    // key + ".xml" reaches the recipient under this name.
    const std::string copia = trabalho.Arquivo(aIDNFe + kSufixoNFeAutorizada);
    if (!aLogEnvio.empty() || !aLogRecibo.empty()) {
      GerarXMLEnvioDestinatario(aIDNFe, aLogEnvio, aLogRecibo, copia);
    } else {
      const std::string pasta = rtl::IncludeTrailingPathDelimiter(DiretorioXmlDestinatario());
      std::string origem;
      // The plain ".xml" name is tried first and the search stops at the first hit, so it wins
      // when both files exist. Each name passes NaPasta before the folder and name are joined by
      // hand.
      for (const std::string& nome : {aIDNFe + ".xml", aIDNFe + kSufixoNFeAutorizada})
        if (Existe(NaPasta(pasta, nome, DiretorioLogErro()))) {
          origem = pasta + nome;
          break;
        }
      if (origem.empty())
        throw EkrvNFeException::CreateFmt("Xml da NFe: %s na pasta XMLDestinatário não encontrado.", {aIDNFe},
                                          DiretorioLogErro());
      rtl::CopyFile(Resolvido(origem), copia, true);
    }
    rtl::TStringList anexos;
    // Covers both branches above: whichever one ran, the file must be there before it is read and
    // attached.
    if (!rtl::FileExists(copia))
      throw EkrvFileNotFoundException::CreateFmt("Arquivo não Encontrado: %s ", {copia}, DiretorioLogErro());
    // The PDF is made from the text of the attached copy itself, so the two attachments describe
    // the same document.
    const std::string nota = ObterUtils().LoadFromFile(copia);
    anexos.Add(copia);
    if (AnexarDanfePDF()) {
      const std::string pdf = trabalho.Arquivo(aIDNFe + ".pdf");
      ExportarDanfe("0000", nota, "", 1, pdf, false);
      if (!rtl::FileExists(pdf))
        throw EkrvFileNotFoundException::CreateFmt("Arquivo não Encontrado: %s ", {pdf}, DiretorioLogErro());
      anexos.Add(pdf);
    }
    const std::string destinatario = EmailSettings().EmailDestinatario();
    try {
      // The library's failure is rethrown as this operation's own exception, with the address and
      // the original text in the message. Errors raised before this point keep their own types.
      EnviarEmail(destinatario, anexos);
    } catch (const std::exception& e) {
      throw EkrvNFeEnviarNotaDestinatarioException(kFalhaEnvio + destinatario + " - " + e.what(),
                                                   DiretorioLogErro());
    }
  });
}

void TkrvNFe::EnviarNotaDestinatarioAnexos(const std::string& aArquivoPDF, const std::string& aArquivoXML,
                                           const std::string& aOutros) {
  ExecutarOperacao("EnviarNotaDestinatarioAnexos", [&] {
    AtualizarNFeData();
    // The list is gathered before the two main files are checked, but nothing is sent until every
    // check below has passed. Order matters to the caller: a missing extra file is reported before
    // a missing PDF or XML.
    rtl::TStringList anexos;
    if (!aArquivoPDF.empty()) anexos.Add(aArquivoPDF);
    if (!aArquivoXML.empty()) anexos.Add(aArquivoXML);
    // Extra files come as one comma-separated string, so "a.pdf,b.xml" gives two attachments.
    const rtl::TStringList outros = aOutros.empty() ? rtl::TStringList() : ObterUtils().ParseString(aOutros, ",");
    for (const std::string& outro : outros.Items()) {
        if (!Existe(outro))
        throw EkrvNFeCheckParams::CreateFmt("Arquivo %s não encontrado para anexar ao email.", {outro},
                                            DiretorioLogErro());
      anexos.Add(outro);
    }
    // Extra files alone are not enough; at least the PDF or the XML must be given.
    if (aArquivoPDF.empty() && aArquivoXML.empty())
      throw EkrvCheckParams("É necessário informar pelo menos um arquivo para Anexar no Email", DiretorioLogErro());
    if (!aArquivoPDF.empty() && !Existe(aArquivoPDF))
      throw EkrvFileNotFoundException::CreateFmt("Arquivo: [%s] PDF da danfe não foi encontrado", {aArquivoPDF},
                                                 DiretorioLogErro());
    if (!aArquivoXML.empty() && !Existe(aArquivoXML))
      throw EkrvFileNotFoundException::CreateFmt("Arquivo: [%s] XML da NFe não foi encontrado", {aArquivoXML},
                                                 DiretorioLogErro());
    // The library reads the files: it gets the names as they are on disk.
    for (int i = 0; i < anexos.Count(); ++i) anexos[i] = Resolvido(anexos[i]);
    try {
      EnviarEmail(EmailSettings().EmailDestinatario(), anexos);
    } catch (const std::exception& e) {
      throw EkrvNFeEnviarNotaDestinatarioException(kFalhaEnvio + std::string(e.what()), DiretorioLogErro());
    }
  });
}

void TkrvNFe::EnviarNotaCanceladaDestinatario(const std::string& aIDNFe, const std::string& aLogPedCanc,
                                              const std::string& aLogRetCanc, const std::string& aEmailDestinatario) {
  ExecutarOperacao("EnviarNotaCanceladaDestinatario", [&] {
    TPastaTrabalho trabalho(DiretorioLogErro());
    const std::string pasta = ExpandirDiretorio(DiretorioXmlDestinatario());
    std::string copia;
    // The folder is searched only when both logs are empty. With just one of them the other branch
    // runs, where the empty name counts as missing and the call throws.
    if (aLogPedCanc.empty() && aLogRetCanc.empty()) {
      // A cancellation by its own message is looked for before one by event, and the first found
      // is used. An empty copia after the loop means that neither exists.
      for (const char* sufixo : {kSufixoCancelamentoPorPedido, Evento(kEventoCancelamentoNFe).Destinatario.Sufixo}) {
        const std::string nome = aIDNFe + sufixo;
        if (Existe(NaPasta(pasta, nome, DiretorioLogErro()))) {
          copia = trabalho.Arquivo(nome);
          rtl::CopyFile(Resolvido(pasta + nome), copia, true);
          break;
        }
      }
      if (copia.empty())
        throw EkrvNFeException::CreateFmt("Xml de Cancelamento da NFe: %s não foi encontrado na pasta XMLDestinatário.",
                                          {aIDNFe}, DiretorioLogErro());
    } else {
      if (!Existe(aLogPedCanc) || !Existe(aLogRetCanc))
        throw EkrvNFeEnviarNotaCanceladaDestinatario("O Log informado está errado ou inválido.", DiretorioLogErro());
      // Stays empty when the request log holds no "evento" element, and that alone picks the
      // suffix. These are the same two suffixes the search above tries, so a later call without
      // logs can find the file stored here.
      std::string evento;
      ObterUtils().SelectFirstByLocalName(TkrvNFeXMLLogs::LoadLog(aLogPedCanc, DiretorioLog(), DiretorioLogErro()),
                                          "evento", evento);
      const std::string nome =
          aIDNFe + (evento.empty() ? kSufixoCancelamentoPorPedido : Evento(kEventoCancelamentoNFe).Destinatario.Sufixo);
      // Called for its check alone, the returned path being dropped: the copy into the
      // distribution folder joins folder and name directly.
      NaPasta(pasta, nome, DiretorioLogErro());
      copia = trabalho.Arquivo(nome);
      GerarXMLCancelamentoDestinatario(aIDNFe, ObterUtils().LoadFromFile(aLogPedCanc),
                                       ObterUtils().LoadFromFile(aLogRetCanc), copia);
      // The distribution folder keeps the file it already has.
      rtl::ForceDirectories(rtl::ResolvePath(pasta));
      rtl::CopyFile(copia, Resolvido(pasta) + nome, true);
    }
    // The address passed by the caller takes precedence; the one in the settings is only the
    // fallback.
    std::string destinatario = aEmailDestinatario;
    if (destinatario.empty()) destinatario = EmailSettings().EmailDestinatario();
    if (destinatario.empty())
      throw EkrvNFeEnviarNotaCanceladaDestinatario(
          "O endereço de email do destinatário deve ser preenchido antes de executar o envio.", DiretorioLogErro());
    rtl::TStringList anexos;
    anexos.Add(copia);
    try {
      EnviarEmail(destinatario, anexos);
    } catch (const std::exception& e) {
      throw EkrvNFeEnviarNotaCanceladaDestinatario(kFalhaEnvio + destinatario + " - " + e.what(),
                                                   DiretorioLogErro());
    }
  });
}

void TkrvNFe::EnviarCCeDestinatario(const std::string& aCCe) {
  ExecutarOperacao("EnviarCCeDestinatario", [&] {
    // The events object must be configured before its folder is read and before it is asked to
    // send.
    ConfigurarEventos();
    // The argument may be an existing file, used as it is, or the first part of a name, completed
    // with the catalogue suffix and looked for in the events' own distribution folder.
    const std::string arquivo =
        Existe(aCCe) ? aCCe
                     : NaPasta(ExpandirDiretorio(EventosSemChecagem().DiretorioXmlDestinatario()), aCCe + Evento(kEventoCCe).Destinatario.Sufixo,
                               DiretorioLogErro());
    ObterEventos().EnviarCCeDestinatario(arquivo);
  });
}

std::string TkrvNFe::TestarEmailConfig() {
  // Outside the try, so a failure here reaches the caller as an exception, while one in the
  // validation or the send comes back as text. An empty result means success.
  AtualizarNFeData();
  TkrvEmailSettings& e = EmailSettings();
  // Held as copies because the setters below overwrite both values; they are put back on success
  // and on failure, so the test texts do not stay in the host's settings.
  const std::string assunto = e.Assunto();
  const std::string mensagem = e.Mensagem();
  try {
    // Must come before the test texts are set: afterwards an empty subject or message would no
    // longer be noticed.
    ValidarConfiguracaoEmail();
    e.SetAssunto("Teste de configuração de e-mail do Componente NFe");
    e.SetMensagem("Se você recebeu este email é porque suas configurações estão corretas!");
    EnviarEmail(e.EmailDestinatario(), rtl::TStringList());
    e.SetAssunto(assunto);
    e.SetMensagem(mensagem);
    return {};
  } catch (const std::exception& falha) {
    e.SetAssunto(assunto);
    e.SetMensagem(mensagem);
    const std::string texto = std::string("Erro ao testar configurações de email: ") + falha.what();
    // Only the library's own exceptions know their class name; others are recorded as "Exception".
    const auto* nossa = dynamic_cast<const rtl::Exception*>(&falha);
    RegistrarExcecaoTelemetria("TestarEmailConfig", nossa ? nossa->ClassName() : "Exception", texto);
    return texto;
  }
}

std::string TkrvNFe::OAuth2AuthorizationRequest(const std::string& aRedirectionEndpoint) {
  // The result is kept until the tokens have been copied back, since this call may change them
  // too.
  const std::string resultado = ObterTarn().OAuth2AuthorizationRequest(aRedirectionEndpoint);
  AtualizarTokensOAuth2();
  return resultado;
}

void TkrvNFe::OAuth2AuthCodeToTokens(const std::string& aAuthCode) {
  // The exchange leaves the new tokens in the library's settings; without the copy that follows,
  // the engine would not have them for its next send.
  ObterTarn().OAuth2AuthCodeToTokens(aAuthCode);
  AtualizarTokensOAuth2();
}

}  // namespace krv
