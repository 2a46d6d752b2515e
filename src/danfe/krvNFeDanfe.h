// The DANFE and print-document component as the engine and the events component drive it, and the
// print data of layout 3.0 that the engine asks for the contingency barcode. Both are created through
// factories that the print subsystem (or a test) installs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeType.h"

namespace krv {

class TkrvNFeDanfe {
public:
  virtual ~TkrvNFeDanfe() = default;

  // Makes the print data of that manual version, with its default contingency and homologation phrases.
  virtual void SetVersao(TVersaoManual aValue) = 0;
  // Error-log folder of the component's failures.
  virtual void SetDiretorioLogErro(const std::string& aValue) = 0;
  // The document to print: its text, or the name of an existing file holding it.
  virtual void SetXML(const std::string& aValue) = 0;
  // The print parameters, name=value lines separated by CR LF.
  virtual void SetParams(const std::string& aValue) = 0;

  // Print on the printer "Impressora", preview, open the report designer, or export to "SalvarComo"
  // in "FormatoExportacao". Failures reach the caller.
  virtual void Imprimir() = 0;
  virtual void Visualizar() = 0;
  virtual void Editar() = 0;
  virtual void Exportar() = 0;

  // A new component, with no document and no parameters, from the installed factory.
  static std::unique_ptr<TkrvNFeDanfe> Create();
};

// Print data of one NF-e.
class TkrvNFeDanfeDados {
public:
  virtual ~TkrvNFeDanfeDados() = default;
  // The NF-e XML the print data read.
  virtual void SetXml(const std::string& aValue) = 0;
  // Fills the print data from the XML and returns its field "CodBarraDadosNFe"; an empty XML raises
  // EkrvNFeReportException "XML informado para o cálculo do código de barras está vazio.".
  virtual std::string ObterCodBarraDadosNFe() = 0;
};

using TkrvNFeDanfeFactory = std::function<std::unique_ptr<TkrvNFeDanfe>()>;
using TkrvNFeDanfeDadosFactory = std::function<std::unique_ptr<TkrvNFeDanfeDados>()>;

namespace detail {
// Stand in until the print subsystem installs its factories: they take their settings, so engines can
// be built and follow their manual version, and every print operation fails saying it is not available.
class TUnavailableNFeDanfe : public TkrvNFeDanfe {
public:
  void SetVersao(TVersaoManual) override {}
  void SetDiretorioLogErro(const std::string& aValue) override { FDiretorioLogErro = aValue; }
  void SetXML(const std::string&) override {}
  void SetParams(const std::string&) override {}
  void Imprimir() override { Fail(); }
  void Visualizar() override { Fail(); }
  void Editar() override { Fail(); }
  void Exportar() override { Fail(); }

private:
  [[noreturn]] void Fail() const {
    throw EkrvNFeReportException("A impressão do DANFE não está disponível nesta instalação.", FDiretorioLogErro);
  }
  std::string FDiretorioLogErro;
};
class TUnavailableNFeDanfeDados : public TkrvNFeDanfeDados {
public:
  void SetXml(const std::string&) override {}
  std::string ObterCodBarraDadosNFe() override {
    throw EkrvNFeReportException("A impressão do DANFE não está disponível nesta instalação.", "");
  }
};
inline TkrvNFeDanfeFactory DefaultNFeDanfeFactory() {
  return [] { return std::unique_ptr<TkrvNFeDanfe>(std::make_unique<TUnavailableNFeDanfe>()); };
}
inline TkrvNFeDanfeDadosFactory DefaultNFeDanfeDados30Factory() {
  return [] { return std::unique_ptr<TkrvNFeDanfeDados>(std::make_unique<TUnavailableNFeDanfeDados>()); };
}
inline TkrvNFeDanfeFactory& NFeDanfeFactory() {
  static TkrvNFeDanfeFactory factory = DefaultNFeDanfeFactory();
  return factory;
}
inline TkrvNFeDanfeDadosFactory& NFeDanfeDados30Factory() {
  static TkrvNFeDanfeDadosFactory factory = DefaultNFeDanfeDados30Factory();
  return factory;
}
}  // namespace detail

// TkrvNFeDanfeDados30.Create: new print data of layout 3.0 from the installed factory; the caller owns it.
inline std::unique_ptr<TkrvNFeDanfeDados> CreateNFeDanfeDados30() { return detail::NFeDanfeDados30Factory()(); }

inline std::unique_ptr<TkrvNFeDanfe> TkrvNFeDanfe::Create() { return detail::NFeDanfeFactory()(); }

// Install the factories and return the ones they replace; an empty factory restores the default,
// whose print operations raise "not available". Install before creating engines.
inline TkrvNFeDanfeFactory SetNFeDanfeFactory(TkrvNFeDanfeFactory aFactory) {
  TkrvNFeDanfeFactory previous = std::move(detail::NFeDanfeFactory());
  detail::NFeDanfeFactory() = aFactory ? std::move(aFactory) : detail::DefaultNFeDanfeFactory();
  return previous;
}
inline TkrvNFeDanfeDadosFactory SetNFeDanfeDados30Factory(TkrvNFeDanfeDadosFactory aFactory) {
  TkrvNFeDanfeDadosFactory previous = std::move(detail::NFeDanfeDados30Factory());
  detail::NFeDanfeDados30Factory() = aFactory ? std::move(aFactory) : detail::DefaultNFeDanfeDados30Factory();
  return previous;
}

}  // namespace krv
