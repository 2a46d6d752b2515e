// Recording stand-ins for the converter, the DANFE component and the DANFE print data, for tests of the
// code that drives them. A test owns the state, installs the fakes for a scope and reads what they were
// asked after the code under test has freed them:
//
//   FakeDanfeState danfe;
//   ScopedFakeDanfe install(danfe);
//   ... engine.ImprimirDanfe(...);
//   EXPECT_EQ(danfe.Operations.at(0).Name, "Imprimir");
//
// Header only: the fakes live in the test program, beside the libraries they stand in for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/TextFile.h"
#include "danfe/krvNFeDanfe.h"
#include "datasets/krvNFeDataSets.h"
#include "rules/krvNFeConverter.h"

namespace krv::test {

// ---- converter ---------------------------------------------------------------------------------

// The dataset model a fake converter returns: it only remembers what it was filled from.
class FakeNFeDataSets : public TkrvNFeDataSets {
public:
  std::string Xml;
  TVersaoEsquema VersaoEsquema = pl_010b;
  bool Exportacao = false;
};

struct FakeConverterState {
  struct ToXmlCall {
    std::string ArqTxt, Versao;
    TLayoutConvKind Layout;
    TVersaoEsquema VersaoEsquema;
    bool Exportacao;
  };
  struct ToDataSetCall {
    std::string XML, Versao;
    TVersaoEsquema VersaoEsquema;
    bool Exportacao;
  };
  int Created = 0;
  int Destroyed = 0;
  std::vector<std::string> DiretorioTemplates;  // every value written, in order
  std::vector<std::string> DiretorioLogErro;
  std::vector<ToXmlCall> ToXml;
  std::vector<ToDataSetCall> ToDataSet;
  std::string XmlResult = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>";
  std::function<void()> Fail;  // when set, each conversion calls it first (to throw)
};

class FakeNFeConverter : public TkrvNFeConverter {
public:
  explicit FakeNFeConverter(FakeConverterState& aState) : FState(aState) { ++FState.Created; }
  ~FakeNFeConverter() override { ++FState.Destroyed; }
  void SetDiretorioTemplates(const std::string& aValue) override { FState.DiretorioTemplates.push_back(aValue); }
  void SetDiretorioLogErro(const std::string& aValue) override { FState.DiretorioLogErro.push_back(aValue); }
  std::string ConvertToXml(const std::string& aArqTxt, const std::string& Versao, TLayoutConvKind aLayotConv,
                           TVersaoEsquema aVersaoEsquema, bool aExportacao) override {
    FState.ToXml.push_back({aArqTxt, Versao, aLayotConv, aVersaoEsquema, aExportacao});
    if (FState.Fail) FState.Fail();
    return FState.XmlResult;
  }
  std::unique_ptr<TkrvNFeDataSets> ConvertXmlToDataSet(const std::string& aXML, const std::string& Versao,
                                                       TVersaoEsquema aVersaoEsquema, bool aExportacao) override {
    FState.ToDataSet.push_back({aXML, Versao, aVersaoEsquema, aExportacao});
    if (FState.Fail) FState.Fail();
    auto result = std::make_unique<FakeNFeDataSets>();
    result->Xml = aXML;
    result->VersaoEsquema = aVersaoEsquema;
    result->Exportacao = aExportacao;
    return result;
  }

private:
  FakeConverterState& FState;
};

class ScopedFakeConverter {
public:
  explicit ScopedFakeConverter(FakeConverterState& aState)
      : FPrevious(SetNFeConverterFactory([&aState] { return std::make_unique<FakeNFeConverter>(aState); })) {}
  ~ScopedFakeConverter() { SetNFeConverterFactory(std::move(FPrevious)); }
  ScopedFakeConverter(const ScopedFakeConverter&) = delete;
  ScopedFakeConverter& operator=(const ScopedFakeConverter&) = delete;

private:
  TkrvNFeConverterFactory FPrevious;
};

// ---- DANFE component -----------------------------------------------------------------------------

struct FakeDanfeState {
  // One print operation with the document and parameters it ran with.
  struct Operation {
    std::string Name;  // "Imprimir", "Visualizar", "Editar" or "Exportar"
    std::string XML;
    std::string Params;
    std::string Param(const std::string& aName) const {
      rtl::TStringList list;
      list.SetText(Params);
      return list.Values(aName);
    }
  };
  int Created = 0;
  int Destroyed = 0;
  std::vector<TVersaoManual> Versoes;  // every value written, in order
  std::vector<std::string> DiretorioLogErro;
  std::string XML;     // last written
  std::string Params;  // last written
  std::vector<Operation> Operations;
  // Exportar writes a small placeholder file at the "SalvarComo" parameter, as a real export would.
  bool WriteExportFile = true;
  std::function<void(const Operation&)> Fail;  // when set, each operation calls it first (to throw)
};

class FakeNFeDanfe : public TkrvNFeDanfe {
public:
  explicit FakeNFeDanfe(FakeDanfeState& aState) : FState(aState) { ++FState.Created; }
  ~FakeNFeDanfe() override { ++FState.Destroyed; }
  void SetVersao(TVersaoManual aValue) override { FState.Versoes.push_back(aValue); }
  void SetDiretorioLogErro(const std::string& aValue) override { FState.DiretorioLogErro.push_back(aValue); }
  void SetXML(const std::string& aValue) override { FState.XML = aValue; }
  void SetParams(const std::string& aValue) override { FState.Params = aValue; }
  void Imprimir() override { Run("Imprimir"); }
  void Visualizar() override { Run("Visualizar"); }
  void Editar() override { Run("Editar"); }
  void Exportar() override {
    const FakeDanfeState::Operation& op = Run("Exportar");
    const std::string target = op.Param("SalvarComo");
    if (FState.WriteExportFile && !target.empty())
      rtl::WriteBinaryFile(rtl::ResolvePath(target), "%PDF-1.4\n% placeholder\n%%EOF\n");
  }

private:
  const FakeDanfeState::Operation& Run(const char* aName) {
    FakeDanfeState::Operation op{aName, FState.XML, FState.Params};
    if (FState.Fail) FState.Fail(op);
    FState.Operations.push_back(std::move(op));
    return FState.Operations.back();
  }
  FakeDanfeState& FState;
};

class ScopedFakeDanfe {
public:
  explicit ScopedFakeDanfe(FakeDanfeState& aState)
      : FPrevious(SetNFeDanfeFactory([&aState] { return std::make_unique<FakeNFeDanfe>(aState); })) {}
  ~ScopedFakeDanfe() { SetNFeDanfeFactory(std::move(FPrevious)); }
  ScopedFakeDanfe(const ScopedFakeDanfe&) = delete;
  ScopedFakeDanfe& operator=(const ScopedFakeDanfe&) = delete;

private:
  TkrvNFeDanfeFactory FPrevious;
};

// ---- DANFE print data ----------------------------------------------------------------------------

struct FakeDanfeDadosState {
  int Created = 0;
  int Destroyed = 0;
  std::vector<std::string> Xmls;  // every XML given, in order
  std::string CodBarra = "0000000000000000000000000000000000000000000";  // what ObterCodBarraDadosNFe answers
};

class FakeNFeDanfeDados : public TkrvNFeDanfeDados {
public:
  explicit FakeNFeDanfeDados(FakeDanfeDadosState& aState) : FState(aState) { ++FState.Created; }
  ~FakeNFeDanfeDados() override { ++FState.Destroyed; }
  void SetXml(const std::string& aValue) override {
    FState.Xmls.push_back(aValue);
    FXml = aValue;
  }
  // Keeps the one documented failure so callers can test how they pass it on.
  std::string ObterCodBarraDadosNFe() override {
    if (FXml.empty())
      throw EkrvNFeReportException("XML informado para o cálculo do código de barras está vazio.", "");
    return FState.CodBarra;
  }

private:
  FakeDanfeDadosState& FState;
  std::string FXml;
};

class ScopedFakeDanfeDados {
public:
  explicit ScopedFakeDanfeDados(FakeDanfeDadosState& aState)
      : FPrevious(SetNFeDanfeDados30Factory([&aState] { return std::make_unique<FakeNFeDanfeDados>(aState); })) {}
  ~ScopedFakeDanfeDados() { SetNFeDanfeDados30Factory(std::move(FPrevious)); }
  ScopedFakeDanfeDados(const ScopedFakeDanfeDados&) = delete;
  ScopedFakeDanfeDados& operator=(const ScopedFakeDanfeDados&) = delete;

private:
  TkrvNFeDanfeDadosFactory FPrevious;
};

}  // namespace krv::test
