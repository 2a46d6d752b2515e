// Reading the print data's JSON back in tests: the text keeps raw control characters, so they are
// escaped before a strict parser sees it; values are then found by a path of dataset names, record
// indices and a field name: "Dados[0]/DadosItens[1]/ItemCST".
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "danfe/krvDanfeJson.h"
#include "danfe/krvNFeDanfeDadosVersoes.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv::test {

inline nlohmann::json LerJson(const std::string& aTexto) {
  std::string estrito;
  for (char c : aTexto) {
    if (c == '\r') estrito += "\\r";
    else if (c == '\n') estrito += "\\n";
    else if (c == '\t') estrito += "\\t";
    else estrito += c;
  }
  return nlohmann::json::parse(estrito);
}

inline std::vector<table::TTable*> FontesDanfe(const TkrvNFeDanfeDadosBase& aDados) {
  return FontesRelatorioDanfe(aDados);
}

inline const nlohmann::json* DataSetNoRegistro(const nlohmann::json& aRegistro, const std::string& aNome) {
  for (const auto& entrada : aRegistro)
    if (entrada.contains("Items") && entrada["Name"] == aNome) return &entrada;
  return nullptr;
}

// The value at the path, or "<ausente>" when a step does not exist.
inline std::string ValorJson(const nlohmann::json& aRaiz, const std::string& aCaminho) {
  const std::vector<std::string> passos = rtl::Split(aCaminho, '/');
  const nlohmann::json* registro = nullptr;
  for (std::size_t i = 0; i < passos.size(); ++i) {
    const std::string& passo = passos[i];
    if (i + 1 == passos.size()) {
      if (!registro) return "<ausente>";
      for (const auto& entrada : *registro)
        if (!entrada.contains("Items") && entrada["Name"] == passo) return entrada["Value"].get<std::string>();
      return "<ausente>";
    }
    const std::size_t abre = passo.find('[');
    const std::string nome = passo.substr(0, abre);
    const std::size_t indice = std::stoul(passo.substr(abre + 1));
    const nlohmann::json* dataSet = nullptr;
    if (!registro) {
      for (const auto& d : aRaiz)
        if (d["Name"] == nome) dataSet = &d;
    } else {
      dataSet = DataSetNoRegistro(*registro, nome);
    }
    if (!dataSet || indice >= (*dataSet)["Items"].size()) return "<ausente>";
    registro = &(*dataSet)["Items"][indice];
  }
  return "<ausente>";
}

inline std::size_t NumRegistros(const nlohmann::json& aRaiz, const std::string& aCaminhoDataSet) {
  // "Dados[0]/DadosItens": the records of the nested dataset under that record.
  const std::size_t barra = aCaminhoDataSet.rfind('/');
  const std::string nome = aCaminhoDataSet.substr(barra == std::string::npos ? 0 : barra + 1);
  if (barra == std::string::npos) {
    for (const auto& d : aRaiz)
      if (d["Name"] == nome) return d["Items"].size();
    return 0;
  }
  const std::vector<std::string> passos = rtl::Split(aCaminhoDataSet.substr(0, barra), '/');
  const nlohmann::json* registro = nullptr;
  for (const std::string& passo : passos) {
    const std::size_t abre = passo.find('[');
    const std::string n = passo.substr(0, abre);
    const std::size_t indice = std::stoul(passo.substr(abre + 1));
    const nlohmann::json* dataSet = nullptr;
    if (!registro) {
      for (const auto& d : aRaiz)
        if (d["Name"] == n) dataSet = &d;
    } else {
      dataSet = DataSetNoRegistro(*registro, n);
    }
    if (!dataSet) return 0;
    registro = &(*dataSet)["Items"][indice];
  }
  const nlohmann::json* alvo = DataSetNoRegistro(*registro, nome);
  return alvo ? (*alvo)["Items"].size() : 0;
}

inline std::string FixtureA() { return rtl::ReadTextFile(SourceDir() + "tests/danfe/data/nfe_a.xml"); }

// Fills print data of the version with the document and returns the JSON the report engine would get.
inline nlohmann::json Preencher(TkrvNFeDanfeDadosBase& aDados, const std::string& aXml) {
  aDados.SetXml(aXml);
  aDados.PopulaDataSet();
  return LerJson(DataSetsParaJson(FontesDanfe(aDados)));
}

}  // namespace krv::test
