#include "interop/tarnwick/report/krvReportData.h"

#include <nlohmann/json.hpp>

#include "interop/tarnwick/krvTarnError.h"

namespace krv::report {

namespace {

const std::string kVazio;
constexpr int kProfundidadeMax = 64;
const std::vector<TRecord> kSemRegistros;

TDataSet LerDataSet(const nlohmann::json& aDataSet);

TRecord LerRegistro(const nlohmann::json& aRegistro) {
  TRecord registro;
  for (const auto& entrada : aRegistro) {
    if (entrada.value("Type", "") == "dataset") registro.Details.push_back(LerDataSet(entrada));
    else registro.Fields.emplace_back(entrada.at("Name").get<std::string>(), entrada.value("Value", ""));
  }
  return registro;
}

TDataSet LerDataSet(const nlohmann::json& aDataSet) {
  TDataSet dataSet{aDataSet.at("Name").get<std::string>(), {}};
  for (const auto& registro : aDataSet.at("Items")) dataSet.Items.push_back(LerRegistro(registro));
  return dataSet;
}

TDocumentKind Tipo(const TReportData& aDados) {
  if (aDados.Dados().empty()) return TDocumentKind::Danfe;
  const TRecord& primeiro = aDados.Dados().front();
  if (primeiro.Has("xCorrecao")) return TDocumentKind::CCe;
  if (primeiro.Has("ChaveCancelamento")) return TDocumentKind::Cancelamento;
  if (primeiro.Has("cSitNFe")) return TDocumentKind::Resumo;
  return TDocumentKind::Danfe;
}

}  // namespace

const std::string& TRecord::Get(std::string_view aName) const {
  for (const auto& [nome, valor] : Fields)
    if (nome == aName) return valor;
  return kVazio;
}

bool TRecord::Has(std::string_view aName) const {
  for (const auto& campo : Fields)
    if (campo.first == aName) return true;
  return false;
}

const std::vector<TRecord>& TRecord::Detail(std::string_view aName) const {
  for (const TDataSet& d : Details)
    if (d.Name == aName) return d.Items;
  return kSemRegistros;
}

const std::vector<TRecord>& TReportData::Dados() const {
  for (const TDataSet& d : DataSets)
    if (d.Name == "Dados") return d.Items;
  return kSemRegistros;
}

std::string EscaparControles(std::string_view aJson) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string estrito;
  estrito.reserve(aJson.size() + aJson.size() / 16);
  bool emTexto = false;
  for (std::size_t i = 0; i < aJson.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(aJson[i]);
    if (emTexto && c == '\\' && i + 1 < aJson.size()) {
      estrito += aJson[i];
      estrito += aJson[++i];
      continue;
    }
    if (c == '"') emTexto = !emTexto;
    if (emTexto && c < 0x20) {
      estrito += "\\u00";
      estrito += kHex[c >> 4];
      estrito += kHex[c & 15];
    } else {
      estrito += static_cast<char>(c);
    }
  }
  return estrito;
}

TReportData LerDados(const std::string& aJson) {
  TReportData dados;
  if (aJson.empty()) return dados;
  try {
    // The print data nests a record's datasets a few levels deep; a text nested deeper is no print data,
    // and reading it would take a stack as deep as its nesting.
    const auto profundidade = [](int aProfundidade, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (aProfundidade > kProfundidadeMax)
        throw ETarnwickException("Dados do relatório inválidos: aninhamento acima de " +
                                 std::to_string(kProfundidadeMax) + " níveis.");
      return true;
    };
    const nlohmann::json raiz = nlohmann::json::parse(EscaparControles(aJson), profundidade);
    for (const auto& dataSet : raiz) dados.DataSets.push_back(LerDataSet(dataSet));
  } catch (const nlohmann::json::exception& e) {
    throw ETarnwickException(std::string("Dados do relatório inválidos: ") + e.what());
  }
  dados.Kind = Tipo(dados);
  return dados;
}

const TDocumentNames& NamesOf(TDocumentKind aKind) {
  static constexpr TDocumentNames kDanfe{"DANFE", "DANFE - Documento Auxiliar da Nota Fiscal Eletrônica"};
  static constexpr TDocumentNames kCCe{"CC-e", "Carta de Correção Eletrônica"};
  static constexpr TDocumentNames kCancelamento{"Cancelamento de NF-e", "Cancelamento de NF-e"};
  static constexpr TDocumentNames kResumo{"Resumo de NF-e", "Resumo de NF-e"};
  switch (aKind) {
    case TDocumentKind::CCe: return kCCe;
    case TDocumentKind::Cancelamento: return kCancelamento;
    case TDocumentKind::Resumo: return kResumo;
    case TDocumentKind::Danfe: break;
  }
  return kDanfe;
}

}  // namespace krv::report
