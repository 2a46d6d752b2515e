/*
 * Builds a complete HTML page as one string from the print data. GerarHtml writes the head, then
 * for each record of "Dados" its access key, a table of its filled fields and the datasets nested
 * in it. Tabela and Detalhes call each other to follow that nesting to any depth the data has, all
 * appending to the same string h.
 */
#include "interop/tarnwick/report/krvReportHtml.h"

#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include "interop/tarnwick/report/krvReportFormato.h"

namespace krv::report {

namespace {

// The text with its line breaks shown as such.
std::string Valor(const std::string& aTexto) {
  std::string saida;
  // Escaping comes first; done after the loop it would turn the inserted <br> tags into visible
  // text.
  const std::string escapado = EscaparHtml(aTexto);
  for (std::size_t i = 0; i < escapado.size(); ++i) {
    if (escapado[i] == '\r') {
      // A CR LF pair counts as one break, so "a\r\nb" gives "a<br>b"; a lone CR or LF gives one as
      // well.
      if (i + 1 < escapado.size() && escapado[i + 1] == '\n') ++i;
      saida += "<br>";
    } else if (escapado[i] == '\n') {
      saida += "<br>";
    } else {
      saida += escapado[i];
    }
  }
  return saida;
}

bool TemValor(const TRecord& aRegistro) {
  for (const auto& campo : aRegistro.Fields)
    if (!campo.second.empty()) return true;
  return false;
}

// Declared ahead because Tabela needs it before its definition.
void Detalhes(std::string& h, const TRecord& aRegistro);

void Tabela(std::string& h, const TDataSet& aDataSet) {
  bool algum = false;
  for (const TRecord& r : aDataSet.Items) algum = algum || TemValor(r);
  // Also covers a dataset without records, for which front() below would be undefined. Datasets
  // nested under these records are left out with the table.
  if (!algum) return;
  h += "<h3>" + EscaparHtml(aDataSet.Name) + "</h3>\n<table>\n<tr>";
  // The headings come from the first record, while each row writes its own fields in its own
  // order. The columns line up only when the records hold the same fields in the same order.
  for (const auto& campo : aDataSet.Items.front().Fields) h += "<th>" + EscaparHtml(campo.first) + "</th>";
  h += "</tr>\n";
  for (const TRecord& r : aDataSet.Items) {
    if (!TemValor(r)) continue;
    h += "<tr>";
    for (const auto& campo : r.Fields) h += "<td>" + Valor(campo.second) + "</td>";
    h += "</tr>\n";
  }
  h += "</table>\n";
  // Nested tables follow the closed table, as they cannot stand between its rows. Records skipped
  // as empty rows are visited too, since their details may hold values.
  for (const TRecord& r : aDataSet.Items) Detalhes(h, r);
}

void Detalhes(std::string& h, const TRecord& aRegistro) {
  for (const TDataSet& d : aRegistro.Details) Tabela(h, d);
}

}  // namespace

std::string EscaparHtml(std::string_view aTexto) {
  // Every character that markup could take is escaped, a written reference too: the page shows the value
  // exactly as the data has it.
  std::string saida;
  saida.reserve(aTexto.size());
  for (char c : aTexto) {
    switch (c) {
      case '&': saida += "&amp;"; break;
      case '<': saida += "&lt;"; break;
      case '>': saida += "&gt;"; break;
      case '"': saida += "&quot;"; break;
      case '\'': saida += "&#39;"; break;
      default: saida += c;
    }
  }
  return saida;
}

std::string GerarHtml(const TReportData& aDados) {
  // Goes into the page unescaped, which works because the headings in NamesOf are constants
  // without markup characters.
  const std::string titulo = NamesOf(aDados.Kind).Heading;
  // The policy in the head forbids every load and allows inline style only, which the page's own
  // style block needs. An image or script added later would be blocked until the policy names it.
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>" + titulo + "</title>\n<style>table{border-collapse:collapse;margin-bottom:1em}"
      "th,td{border:1px solid #888;padding:2px 4px;font:12px sans-serif;vertical-align:top}"
      "th{text-align:left;background:#eee}</style>\n</head>\n<body>\n<h1>" + titulo + "</h1>\n";
  for (const TRecord& r : aDados.Dados()) {
    // The key goes by a different name in different kinds of document; the first that is not empty
    // is used, and no heading is written when all three are.
    const std::string& chave = !r.Get(impressao::CodBarra).empty() ? r.Get(impressao::CodBarra)
                               : !r.Get(impressao::chNFe).empty() ? r.Get(impressao::chNFe)
                                                          : r.Get(impressao::ChaveNFe);
    if (!chave.empty()) h += "<h2>Chave de acesso " + EscaparHtml(EmGruposDeQuatro(chave)) + "</h2>\n";
    h += "<table>\n";
    for (const auto& [nome, valor] : r.Fields)
      if (!valor.empty()) h += "<tr><th>" + EscaparHtml(nome) + "</th><td>" + Valor(valor) + "</td></tr>\n";
    h += "</table>\n";
    Detalhes(h, r);
  }
  return h + "</body>\n</html>\n";
}

}  // namespace krv::report
