// The correction letter's print, preview, report design and export through the DANFE component, its
// e-mail to the recipient, and the CC-e builder's template.
#include "common/krvNFeData.h"
#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatarioArquivos.h"
#include "danfe/krvNFeDanfe.h"
#include "events/krvNFeEventos.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

// The distribution file of the NF-e a letter corrects, in the recipient folder; empty when there is none.
// The letter names neither the issuer nor (mostly) the recipient: its print takes them from the note.
std::string ArquivoNFeDaCCe(const TkrvNFeEventos& aEventos, const std::string& aXmlCCe) {
  const std::string texto = rtl::FileExists(aXmlCCe) ? TkrvTarnUtils::LoadFromFile(aXmlCCe) : aXmlCCe;
  const std::string chave = ObterValorTag("chNFe", texto);
  if (chave.size() != 44 || !rtl::IsDigits(chave)) return {};
  const std::string pasta = ExpandirDiretorio(aEventos.DiretorioXmlDestinatario());
  const std::string arquivo = rtl::ConfineToFolder(pasta.empty() ? rtl::ModuleDir() : pasta, chave + kSufixoNFeAutorizada);
  return rtl::FileExists(arquivo) ? arquivo : std::string();
}

// Hands the document and the parameters to the DANFE component and runs one of its operations. Without a
// component the print subsystem's stand-in says that printing is not available.
void Operar(const TkrvNFeEventos& aEventos, const std::string& aXmlCCe, void (TkrvNFeDanfe::*aOperacao)()) {
  detail::TUnavailableNFeDanfe indisponivel;
  indisponivel.SetDiretorioLogErro(aEventos.DiretorioLogErro());
  TkrvNFeDanfe& danfe = aEventos.DanfeNFe() ? *aEventos.DanfeNFe() : indisponivel;
  danfe.SetXML(aXmlCCe);
  std::string parametros = aEventos.PrintSettings().Text();
  if (const std::string nfe = ArquivoNFeDaCCe(aEventos, aXmlCCe); !nfe.empty()) parametros += "XmlNFe=" + nfe + "\r\n";
  danfe.SetParams(parametros);
  (danfe.*aOperacao)();
}

// The folder of the templates without its manual version, ending in a separator.
std::string RaizTemplates(const std::string& aDiretorioTemplates) {
  return rtl::IncludeTrailingPathDelimiter(RemoverPastaVersaoManual(aDiretorioTemplates));
}

}  // namespace

void TkrvNFeEventos::PreencherParametrosCCe() {
  const TkrvImpressaoCCeSettings& s = *ImpressaoCCeSettings();
  FPrintSettings.Clear();
  FPrintSettings.Add("QtdeCopias=" + std::to_string(s.QtdeCopias()));
  FPrintSettings.Add("ArquivoRtm=" + (rtl::Trim(s.ModeloRTM()).empty()
                                          ? RaizTemplates(DiretorioTemplates()) + "cce\\Impressao\\ModeloCCe.rtm"
                                          : s.ModeloRTM()));
  FPrintSettings.Add("LogotipoEmitente=" + s.LogotipoEmitente());
  FPrintSettings.Add("LineDelimiter=" + s.LineDelimiter());
}

namespace {

void ChecarCCeAutorizada(const TkrvNFeEventos& aEventos, const std::string& aXmlCCe) {
  if (!aEventos.EventoAutorizado(aXmlCCe))
    throw EkrvEventoCheckParams("A CCe não está Autorizada.", aEventos.DiretorioLogErro());
}

}  // namespace

void TkrvNFeEventos::VisualizarCCe(const std::string& aXmlCCe) {
  ChecarCCeAutorizada(*this, aXmlCCe);
  PreencherParametrosCCe();
  Operar(*this, aXmlCCe, &TkrvNFeDanfe::Visualizar);
}

void TkrvNFeEventos::EditarModeloCCe(const std::string& aXmlCCe) {
  ChecarCCeAutorizada(*this, aXmlCCe);
  PreencherParametrosCCe();
  Operar(*this, aXmlCCe, &TkrvNFeDanfe::Editar);
}

void TkrvNFeEventos::ImprimirCCe(const std::string& aXmlCCe, const std::string& aImpressora) {
  ChecarCCeAutorizada(*this, aXmlCCe);
  PreencherParametrosCCe();
  FPrintSettings.Add("Impressora=" + aImpressora);
  Operar(*this, aXmlCCe, &TkrvNFeDanfe::Imprimir);
}

void TkrvNFeEventos::ExportarCCe(const std::string& aXmlCCe, const std::string& aSalvarComo) {
  ChecarCCeAutorizada(*this, aXmlCCe);
  PreencherParametrosCCe();
  ImpressaoCCeSettings()->SetSalvarComo(aSalvarComo);
  // No process here can show a save dialog: an empty target ends as a cancelled dialog does.
  if (aSalvarComo.empty()) return;
  const std::string extensao = rtl::ExtractFileExt(aSalvarComo);
  if (extensao == ".htm" || extensao == ".html") FPrintSettings.SetValue("FormatoExportacao", "2");
  FPrintSettings.Add("SalvarComo=" + aSalvarComo);
  Operar(*this, aXmlCCe, &TkrvNFeDanfe::Exportar);
}

// ---- E-mail ----

namespace {

// What the CC-e's e-mail takes of the engine's e-mail settings; the recipient travels with the send, and
// the OAuth2 settings the engine pushes itself.
void CopiarConfiguracoesEmail(const TkrvEmailSettings& e, TTarnEmailSettings& t) {
  t.ServidorSmtp = e.ServidorSmtp();
  t.Autenticacao = e.Autenticacao();
  t.EmailRemetente = e.EmailRemetente();
  t.Assunto = e.Assunto();
  t.Mensagem = e.Mensagem();
  t.Usuario = e.Usuario();
  t.Senha = e.Senha();
  t.Porta = e.Porta();
  t.TimeOut = e.TimeOut();
  t.ConteudoHtml = e.ConteudoHtml();
  t.CC = e.CC();
  t.CCo = e.CCo();
  t.UseSecureBlackBox = e.UseSecureBlackBox();
  t.QtdeTentativas = e.QtdeTentativas();
  t.UseTLS = static_cast<int>(e.UseTLS());
}

}  // namespace

void TkrvNFeEventos::EnviarCCeDestinatario(const std::string& aFileName) {
  try {
    if (aFileName.empty())
      throw EkrvEventoCheckParams("É necessário informar o arquivo XML para Anexar no Email.", DiretorioLogErro());
    const std::string arquivo = rtl::ResolvePath(aFileName);
    if (!rtl::FileExists(arquivo))
      throw EkrvEventoFileNotFoundException::CreateFmt("Arquivo: [%s] XML da CCe não foi encontrado", {aFileName},
                                                       DiretorioLogErro());
    std::string anexos = aFileName;
    if (AnexarDanfePDF()) {
      const std::string nome = rtl::ExtractFileName(aFileName);
      const std::string pdf = DiretorioTemporario() + rtl::StringReplace(nome, rtl::ExtractFileExt(nome), "") + ".pdf";
      // A PDF left by an earlier send must not pass for this one's.
      rtl::DeleteFile(rtl::ResolvePath(pdf));
      ExportarCCe(TkrvTarnUtils::LoadFromFile(arquivo), pdf);
      if (!rtl::FileExists(rtl::ResolvePath(pdf)))
        throw EkrvFileNotFoundException::CreateFmt("Arquivo não Encontrado: %s ", {pdf}, DiretorioLogErro());
      anexos += "\r\n" + pdf;
    }
    if (!EmailSettings()) throw EkrvNFeException("Configurações de e-mail não informadas.", DiretorioLogErro());
    CopiarConfiguracoesEmail(*EmailSettings(), FTarn->EmailSettings());
    FTarn->SendEmail(EmailSettings()->EmailDestinatario(), anexos);
  } catch (const std::exception& e) {
    throw EkrvNFeException(std::string("Erro ao enviar CCe ao destinatario: ") + e.what(), DiretorioLogErro());
  }
}

// ---- Template ----

std::string TkrvNFeEventos::CarregarTemplateCCe(const std::string& aNomeTemplate) {
  return CarregarTemplate(aNomeTemplate, TPastaTemplate::CCe);
}

}  // namespace krv
