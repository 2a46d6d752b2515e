/*
 * Audits an NF-e in gates, each reached only if the one before passed: well-formed XML, a known
 * root element, a schema file for its layout version, the schema itself, then the business rules.
 * What is wrong with the document is gathered as findings, while a missing or unloadable schema
 * leaves as an exception, so no verdict is given. One map of properties, keyed by DISPID, holds
 * the settings that steer the audit and also receives its rejection count. Settings must therefore
 * be written or loaded before ValidarXml runs, and the answer it returns is what ShowHtml takes to
 * build a page.
 */
#include "interop/marquell/krvMarquellLocal.h"

#include <nlohmann/json.hpp>

#include <string_view>

#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

namespace {

// Goes to ValidateSchema together with the XSD path.
constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kRejeicao = "Rejeição";
constexpr std::string_view kSecao = "MARQUELL";

// The documents audited: root element, schema file stem and where the layout version is.
struct TDocumentoNFe {
  // Versao is an XPath expression, not a version. Its result is put between Esquema and ".xsd", so
  // an NFe of layout 4.00 asks for "nfe_v4.00.xsd".
  std::string_view Raiz, Esquema, Versao;
};
constexpr TDocumentoNFe kDocumentos[] = {
    {"NFe", "nfe_v", "string(/*/*[local-name()='infNFe']/@versao)"},
    {"nfeProc", "procNFe_v", "string(/*/@versao)"},
    {"enviNFe", "enviNFe_v", "string(/*/@versao)"},
};

// The manual-version folder holding the schemas of a layout version.
struct TPastaLeiaute {
  std::string_view Versao, Pasta;
};
// Versions match as exact text, so "4.0" finds nothing. Each folder ends in a slash because it is
// joined directly between the schema root and the file name.
constexpr TPastaLeiaute kPastas[] = {{"4.00", "vm60/"}, {"3.10", "vm50a/"}, {"2.00", "vm50/"}, {"1.10", "vm30/"}};

// The settings LoadConfig and SaveConfig carry, by name; the password never goes to a file.
struct TChaveConfig {
  int DispId;
  std::string_view Nome;
  bool Inteiro;
};
// TotalRejeicao is left out as well: it is a result of the audit, not a setting.
constexpr TChaveConfig kChaves[] = {
    {marquell::kLogin, "Login", false},
    {marquell::kServidor, "Servidor", false},
    {marquell::kExibirRegrasValidacao, "ExibirRegrasValidacao", true},
    {marquell::kCodigoProduto, "CodigoProduto", true},
    {marquell::kEstagio, "Estagio", true},
    {marquell::kTemplateHtml, "TemplateHtml", false},
    {marquell::kHeigthHtml, "HeigthHtml", true},
    {marquell::kWidthHtml, "WidthHtml", true},
    {marquell::kHtmlBaseUrl, "HtmlBaseUrl", false},
    {marquell::kTipoResposta, "TipoResposta", true},
    {marquell::kLinguagemResposta, "LinguagemResposta", true},
    {marquell::kModoOperacao, "ModoOperacao", true},
    {marquell::kDiretorioEsquemas, "DiretorioEsquemas", false},
    {marquell::kDiretorioLogErro, "DiretorioLogErro", false},
    {marquell::kDiretorioTemplates, "DiretorioTemplates", false},
    {marquell::kDiretorioRegras, "DiretorioRegras", false},
    {marquell::kAtualizarRegrasAutomaticamente, "AtualizarRegrasAutomaticamente", true},
    {marquell::kTimeout, "Timeout", true},
};

// One finding, carrying the word that counts it exactly once; the text answer gives it on one line.
std::string Rejeicao(const std::string& aTexto) {
  // A text that already holds the word anywhere is kept as it is, apart from trimming; otherwise
  // "campo vazio" becomes "Rejeição: campo vazio".
  const std::string achado = rtl::Trim(aTexto);
  return achado.find(kRejeicao) == std::string::npos ? std::string(kRejeicao) + ": " + achado : achado;
}

// Filled gate by gate, so Esquema stays empty when the audit stops at the XML or at the root
// element.
struct TAuditoria {
  std::string Documento, Versao, Esquema;
  std::vector<std::string> Regras, Rejeicoes;
};

// The schema file of the document under the schema root: in the manual-version folder of its layout, or
// in the root itself.
std::string AcharEsquema(const std::string& aRaizEsquemas, const std::string& aVersao, const std::string& aArquivo) {
  const std::string raiz = rtl::IncludeTrailingPathDelimiter(rtl::ResolvePath(aRaizEsquemas));
  if (raiz.empty())
    throw EMarquellException("Pasta de esquemas não informada para a validação (DiretorioEsquemas).");
  // The name carries the document's own version: it names a schema of the folder, nothing outside it.
  if (!rtl::IsSafeFileName(aArquivo)) throw EMarquellException(rtl::Format("Nome de esquema inválido: %s", {aArquivo}));
  // The layout's folder is tried before the root. For version 4.00 that is "vm60/nfe_v4.00.xsd",
  // then "nfe_v4.00.xsd"; an unknown version leaves only the root.
  std::vector<std::string> candidatos;
  if (const std::string pasta = PastaDoLeiaute(aVersao); !pasta.empty()) candidatos.push_back(raiz + pasta + aArquivo);
  candidatos.push_back(raiz + aArquivo);
  for (const std::string& c : candidatos) {
    const std::string arquivo = rtl::ResolveCaseInsensitive(c);
    if (rtl::FileExists(arquivo)) return arquivo;
  }
  // Thrown rather than added as a finding, because the document has not been judged yet.
  throw EMarquellException(rtl::Format("Esquema %s não encontrado em %s", {aArquivo, raiz}));
}

}  // namespace

std::string PastaDoLeiaute(std::string_view aVersao) {
  for (const TPastaLeiaute& p : kPastas)
    if (aVersao == p.Versao) return std::string(p.Pasta);
  return {};
}

void TkrvMarquellLocal::SetPropriedade(int aDispId, const TValorMarquell& aValor) { FPropriedades[aDispId] = aValor; }

// Reading a setting never creates an entry for it. The empty text is returned even for settings
// that normally hold an integer.
TValorMarquell TkrvMarquellLocal::Propriedade(int aDispId) {
  auto it = FPropriedades.find(aDispId);
  return it == FPropriedades.end() ? TValorMarquell(std::string()) : it->second;
}

// Integers come back in decimal, so a WordBool that is set gives "-1". SaveConfig relies on this
// to write both kinds of value as text.
std::string TkrvMarquellLocal::Texto(int aDispId) const {
  auto it = FPropriedades.find(aDispId);
  if (it == FPropriedades.end()) return {};
  if (const auto* t = std::get_if<std::string>(&it->second)) return *t;
  return std::to_string(std::get<std::int32_t>(it->second));
}

// Text that is not a number counts as 0, as does a setting never written. A number held as text is
// parsed, which is how the rejection count can be read here.
std::int32_t TkrvMarquellLocal::Inteiro(int aDispId) const {
  auto it = FPropriedades.find(aDispId);
  if (it == FPropriedades.end()) return 0;
  if (const auto* i = std::get_if<std::int32_t>(&it->second)) return *i;
  return static_cast<std::int32_t>(rtl::StrToIntDef(std::get<std::string>(it->second), 0));
}

std::string TkrvMarquellLocal::ValidarXml(const std::string& aXml, const std::string& aDelimitador) {
  // Tested before the XML is even parsed. Any value other than 0 means remote, and both paths
  // below throw, so the audit that follows runs only in local mode.
  if (Inteiro(marquell::kModoOperacao) != 0) {
    // The document would go to Servidor: only to an HTTPS endpoint, and the remote protocol is not ours.
    const std::string servidor = Texto(marquell::kServidor);
    if (!rtl::StartsText("https://", rtl::Trim(servidor)))
      throw EMarquellException(rtl::Format(
          "Validação remota recusada: o servidor de validação deve ser um endereço https (%s). O XML não foi enviado.",
          {servidor}));
    throw EMarquellException(
        "A validação remota não está disponível nesta instalação: use o modo de operação local. O XML não foi enviado.");
  }

  // A new object for each audit, so the SchemaErrors read further down belong to this document.
  TkrvTarnUtils utils;
  TAuditoria auditoria;
  if (!utils.IsValidXml(aXml)) {
    auditoria.Rejeicoes.push_back(Rejeicao("o XML informado não é um documento XML bem formado."));
  } else {
    std::string raiz;
    // local-name drops a namespace prefix, so a prefixed root is still recognised.
    utils.XPathSelectSingleNode(aXml, "local-name(/*)", raiz);
    const TDocumentoNFe* documento = nullptr;
    for (const TDocumentoNFe& d : kDocumentos)
      if (raiz == d.Raiz) documento = &d;
    auditoria.Documento = raiz;
    if (!documento) {
      auditoria.Rejeicoes.push_back(Rejeicao(rtl::Format("o documento %s não é uma NF-e (NFe, nfeProc ou enviNFe).", {raiz})));
    } else {
      utils.XPathSelectSingleNode(aXml, std::string(documento->Versao), auditoria.Versao);
      auditoria.Esquema = std::string(documento->Esquema) + auditoria.Versao + ".xsd";
      // Kept outside the try block: a missing schema must reach the caller and not be taken for a
      // rejection.
      const std::string xsd = AcharEsquema(Texto(marquell::kDiretorioEsquemas), auditoria.Versao, auditoria.Esquema);
      try {
        // An exception here can mean an invalid document or an unusable XSD; whether SchemaErrors
        // has text tells the two apart.
        utils.ValidateSchema(aXml, std::string(kNamespaceNFe), xsd);
      } catch (const ETarnwickException&) {
        // An XSD that does not load leaves no error line: that is a fault of the installation.
        if (utils.SchemaErrors().empty()) throw;
        // One finding per non-blank line. Line ends are made uniform first, so "a\r\nb\r\n" gives
        // two findings, and the blank piece after the last break is not counted.
        for (const std::string& linha : rtl::Split(rtl::StringReplace(utils.SchemaErrors(), "\r\n", "\n"), '\n'))
          if (!rtl::Trim(linha).empty()) auditoria.Rejeicoes.push_back(Rejeicao(linha));
      }
      // Rules read the values a valid document holds.
      if (auditoria.Rejeicoes.empty() && FRegras) {
        TResultadoRegras regras = FRegras(aXml, auditoria.Versao);
        auditoria.Regras = std::move(regras.Regras);
        for (const std::string& r : regras.Rejeicoes) auditoria.Rejeicoes.push_back(Rejeicao(r));
      }
    }
  }
  // Stored only once the audit has reached a verdict, and before the answer is formatted, so both
  // answer forms leave the same count.
  SetPropriedade(marquell::kTotalRejeicao, std::to_string(auditoria.Rejeicoes.size()));

  // Compared with 0 and not with 1, because a WordBool that is true arrives as -1.
  const bool exibirRegras = Inteiro(marquell::kExibirRegrasValidacao) != 0;
  if (Inteiro(marquell::kTipoResposta) == 1) {
    nlohmann::json resposta = {{"documento", auditoria.Documento},
                               {"versao", auditoria.Versao},
                               {"esquema", auditoria.Esquema},
                               {"rejeicoes", auditoria.Rejeicoes}};
    if (exibirRegras) resposta["regras"] = auditoria.Regras;
    return resposta.dump();
  }
  std::vector<std::string> linhas;
  if (exibirRegras) {
    if (!auditoria.Esquema.empty()) linhas.push_back("Esquema: " + auditoria.Esquema);
    for (const std::string& r : auditoria.Regras) linhas.push_back("Regra: " + r);
  }
  // A rule's message has a line break inside it. Left in place it would look like the default
  // delimiter and split one finding in two; the JSON answer keeps the break.
  for (const std::string& r : auditoria.Rejeicoes) linhas.push_back(rtl::OneLine(r));
  if (auditoria.Rejeicoes.empty()) linhas.push_back("Nenhuma rejeição encontrada.");
  return rtl::Join(aDelimitador.empty() ? std::string_view("\r\n") : std::string_view(aDelimitador), linhas);
}

void TkrvMarquellLocal::ShowHtml(const std::string& aJSON) {
  std::string corpo;
  // The answer is placed as a script expression, so this mode needs JSON. In a JSON string "<\/"
  // reads back as "</", so the data does not change.
  if (Inteiro(marquell::kLinguagemResposta) == 1) {
    // Inside a script element nothing of the answer may close it.
    corpo = "<script>var resultado = " + rtl::StringReplace(aJSON, "</", "<\\/") + ";</script>";
  } else {
    corpo = "<pre>" + TkrvTarnUtils::EscapeValue(aJSON) + "</pre>";
  }
  const std::string base = Texto(marquell::kHtmlBaseUrl);
  FPaginaHtml = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Validação da NF-e</title>" +
                (base.empty() ? std::string() : "<base href=\"" + TkrvTarnUtils::EscapeValue(base) + "\">") +
                "</head><body>" + corpo + "</body></html>\r\n";
  // The folder must exist before ArquivoHtml is asked for a name, since that returns an empty path
  // without it. Later calls reuse the folder and the file name.
  if (FPastaHtml.empty()) FPastaHtml = rtl::MakePrivateTempDir("validacao");
  rtl::WriteTextFile(ArquivoHtml(), FPaginaHtml);
}

std::string TkrvMarquellLocal::ArquivoHtml() const {
  return FPastaHtml.empty() ? std::string() : rtl::JoinPath(FPastaHtml, "validacao.html");
}

TkrvMarquellLocal::~TkrvMarquellLocal() {
  if (!FPastaHtml.empty()) rtl::RemoveTree(FPastaHtml);
}

void TkrvMarquellLocal::DownloadRegras() {
  throw EMarquellException("O download de regras de validação não está disponível nesta instalação.");
}

// A key absent from the file leaves the current setting alone. Integer keys are stored as
// integers, and text that is not a number becomes 0: "Timeout=30" gives 30, "Timeout=abc" gives 0.
void TkrvMarquellLocal::LoadConfig(const std::string& aConfiINI) {
  rtl::TMemIniFile ini(rtl::ResolvePath(aConfiINI));
  for (const TChaveConfig& c : kChaves) {
    if (!ini.ValueExists(kSecao, c.Nome)) continue;
    const std::string valor = ini.ReadString(kSecao, c.Nome, "");
    if (c.Inteiro)
      SetPropriedade(c.DispId, static_cast<std::int32_t>(rtl::StrToIntDef(valor, 0)));
    else
      SetPropriedade(c.DispId, valor);
  }
}

void TkrvMarquellLocal::SaveConfig(const std::string& aConfiINI) {
  rtl::TMemIniFile ini(rtl::ResolvePath(aConfiINI));
  // A setting never written is saved as an empty value. Loading it back gives an empty text or 0,
  // which is what Texto and Inteiro return for an unset one.
  for (const TChaveConfig& c : kChaves) ini.WriteString(kSecao, c.Nome, Texto(c.DispId));
  ini.UpdateFile();
}

}  // namespace krv
