/*
 * Reads a job's DataJson, draws it with the template's layout into a PDF held in memory, or
 * renders it as HTML, and only then delivers the bytes. Export writes them to SaveAs, while Print
 * and Preview write them to a private temporary folder, because the print call and the viewer take
 * a file path. That folder is removed when its owner leaves scope, except after a successful
 * preview. No state is kept between calls.
 */
#include "interop/tarnwick/report/krvTarnReport.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/report/krvReportCups.h"
#include "interop/tarnwick/report/krvReportData.h"
#include "interop/tarnwick/report/krvReportHtml.h"
#include "interop/tarnwick/report/krvReportImagem.h"
#include "interop/tarnwick/report/krvReportLayouts.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"

extern char** environ;

namespace krv {

namespace {

using namespace report;

// The value of a key=value line of the job's parameters (the key without regard to case); "" when absent.
std::string Parametro(const std::string& aParams, const std::string& aChave) {
  // Carriage returns go first, so CRLF text splits cleanly on the line feed. The first matching
  // line wins, and only its first "=" separates: "Chave = a=b" gives "a=b" for "chave".
  for (const std::string& linha : rtl::Split(rtl::StringReplace(aParams, "\r", ""), '\n')) {
    const std::size_t igual = linha.find('=');
    if (igual != std::string::npos && rtl::SameText(rtl::Trim(linha.substr(0, igual)), aChave))
      return rtl::Trim(linha.substr(igual + 1));
  }
  // An absent key and a key with nothing after its "=" look the same to the caller.
  return "";
}

std::string Pdf(const TReportData& aDados, const TkrvPrintSettings& aSettings) {
  TModelo modelo = LerModelo(aSettings.Template, aDados.Kind);
  const std::string colunas = Parametro(aSettings.Params, "InfCplMaxCol");
  // Text that is not a number leaves the template's own column limit in place.
  if (!colunas.empty()) modelo.InfCplMaxCol = static_cast<int>(rtl::StrToIntDef(colunas, modelo.InfCplMaxCol));
  const std::string quebrar = rtl::LowerCase(Parametro(aSettings.Params, "InfCplQuebrarLinhaAut"));
  // Unlike the column limit, this flag comes from the parameters alone: without the parameter it
  // is false, whatever the template held.
  modelo.InfCplQuebrar = quebrar == "1" || quebrar == "-1" || quebrar == "true";
  const TSuperficie imagem = CarregarLogo(aSettings.Logo);
  const TPagina pagina = PaginaDoLayout(modelo.Layout);
  std::string pdf;
  TCanvas canvas(pdf, pagina.Largura, pagina.Altura);
  // Only a DANFE has its own drawing routine; every other kind is drawn as an event.
  if (aDados.Kind == TDocumentKind::Danfe) DesenharDanfe(canvas, aDados, modelo, imagem.get());
  else DesenharEvento(canvas, aDados, modelo, imagem.get());
  // The canvas was given pdf when it was built, so it has to be concluded before the string is
  // returned.
  canvas.Concluir();
  return pdf;
}

// A private folder that goes with everything in it: the document holds personal data.
class TPastaPrivada {
public:
  TPastaPrivada() : FCaminho(rtl::MakePrivateTempDir("krv-report")) {}
  ~TPastaPrivada() {
    // The path is empty once Manter has run, and then the folder stays on disk.
    if (!FCaminho.empty()) rtl::RemoveTree(FCaminho);
  }
  // Two owners of one path would remove the folder while the other still uses it, so copying is
  // ruled out.
  TPastaPrivada(const TPastaPrivada&) = delete;
  TPastaPrivada& operator=(const TPastaPrivada&) = delete;
  const std::string& Caminho() const { return FCaminho; }
  // Keeps the folder for a program that reads it after we return.
  void Manter() { FCaminho.clear(); }

private:
  std::string FCaminho;
};

// The desktop's opener for files, where a desktop session is running.
std::string Visualizador() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return "";
  const char* path = std::getenv("PATH");
  std::string pastas = path ? path : "";
  // With "/a:/b" the passes start at 0 and 3, and the next start, 6, is past the size of 5 and
  // ends the loop.
  for (std::size_t inicio = 0; inicio <= pastas.size();) {
    std::size_t fim = pastas.find(':', inicio);
    if (fim == std::string::npos) fim = pastas.size();
    const std::string candidato = pastas.substr(inicio, fim - inicio) + "/xdg-open";
    // An empty PATH entry is skipped; it would otherwise test "/xdg-open" in the root folder.
    if (fim > inicio && access(candidato.c_str(), X_OK) == 0) return candidato;
    inicio = fim + 1;
  }
  return "";
}

}  // namespace

void TkrvTarnReport::Export(const TkrvPrintSettings& aSettings) {
  const TReportData dados = LerDados(aSettings.DataJson);
  std::string conteudo;
  if (aSettings.ExportFormat == 1) conteudo = Pdf(dados, aSettings);
  else if (aSettings.ExportFormat == 2) conteudo = GerarHtml(dados);
  else throw ETarnwickException("Formato de exportação não suportado: " + std::to_string(aSettings.ExportFormat));
  // Reached only with complete content: bad data or an unsupported format throws earlier and
  // leaves an existing SaveAs untouched.
  rtl::WriteFileAtomic(aSettings.SaveAs, conteudo);
}

void TkrvTarnReport::Print(const TkrvPrintSettings& aSettings) {
  const TReportData dados = LerDados(aSettings.DataJson);
  const std::string pdf = Pdf(dados, aSettings);
  // Created after rendering, so a failed render leaves no folder behind. The file then lasts until
  // ImprimirPdf returns or throws.
  TPastaPrivada pasta;
  const std::string arquivo = pasta.Caminho() + "/documento.pdf";
  rtl::WriteFileAtomic(arquivo, pdf);
  ImprimirPdf(arquivo, aSettings.Printer, NamesOf(dados.Kind).Short, aSettings.Copies, aSettings.Duplex);
}

void TkrvTarnReport::Preview(const TkrvPrintSettings& aSettings) {
  // Looked up before any rendering, so a machine without a desktop session fails at once.
  const std::string visualizador = Visualizador();
  if (visualizador.empty())
    throw ETarnwickException("Visualização não disponível nesta plataforma: nenhum visualizador configurado.");
  const std::string pdf = Pdf(LerDados(aSettings.DataJson), aSettings);
  TPastaPrivada pasta;
  const std::string arquivo = pasta.Caminho() + "/documento.pdf";
  rtl::WriteFileAtomic(arquivo, pdf);
  // The casts only satisfy the signature of posix_spawn. Both strings must outlive the call, and
  // the null ends the list.
  char* argv[] = {const_cast<char*>(visualizador.c_str()), const_cast<char*>(arquivo.c_str()), nullptr};
  pid_t processo = 0;
  if (posix_spawn(&processo, visualizador.c_str(), nullptr, nullptr, argv, environ) != 0)
    throw ETarnwickException("Visualização não disponível: o visualizador não pôde ser iniciado.");
  // The opener hands the file to the desktop's viewer and ends; the file stays for the viewer to read.
  waitpid(processo, nullptr, 0);
  // Must come last: if the write or the spawn throws, the destructor still removes the folder.
  pasta.Manter();
}

void TkrvTarnReport::Edit(const TkrvPrintSettings& aSettings) {
  if (aSettings.Template.empty() || !rtl::FileExists(aSettings.Template))
    throw ETarnwickException("Modelo não encontrado: " + aSettings.Template);
  throw ETarnwickException("Edição de modelo não disponível nesta plataforma: " + aSettings.Template);
}

}  // namespace krv
