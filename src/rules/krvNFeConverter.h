// The batch-conversion facade as the engine drives it: TX2, REC, dictionary TXT and JSON batches to
// NF-e XML, and NF-e XML back to the dataset model. The engine creates its converter through
// TkrvNFeConverter::Create, whose factory InstalarConversorNFe (rules/krvNFeConverterLotes.h) or a test installs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeType.h"
#include "datasets/krvNFeDataSets.h"

namespace krv {

class TkrvNFeConverter {
public:
  virtual ~TkrvNFeConverter() = default;

  // Template folder; a backslash is appended to a non-empty text that lacks one.
  virtual void SetDiretorioTemplates(const std::string& aValue) = 0;
  // Error-log folder handed to the converter's exceptions.
  virtual void SetDiretorioLogErro(const std::string& aValue) = 0;

  // The NF-e XML of a batch (aArqTxt: a batch file name or the batch text; Versao: layout version text
  // such as "4.00"). A layout kind outside the enumeration raises EkrvNFEConvertDateException
  // "Layout de Conversão Inválido."; other failures of the conversion propagate.
  virtual std::string ConvertToXml(const std::string& aArqTxt, const std::string& Versao,
                                   TLayoutConvKind aLayotConv, TVersaoEsquema aVersaoEsquema,
                                   bool aExportacao) = 0;

  // A new dataset model filled from an NF-e XML, owned by the caller.
  virtual std::unique_ptr<TkrvNFeDataSets> ConvertXmlToDataSet(const std::string& aXML, const std::string& Versao,
                                                               TVersaoEsquema aVersaoEsquema, bool aExportacao) = 0;

  // A new converter from the installed factory.
  static std::unique_ptr<TkrvNFeConverter> Create();
};

using TkrvNFeConverterFactory = std::function<std::unique_ptr<TkrvNFeConverter>()>;

namespace detail {
// Stands in until the conversion subsystem installs its factory: it takes its settings, so engines can
// be built and configured, and every conversion fails saying the converter is not available.
class TUnavailableNFeConverter : public TkrvNFeConverter {
public:
  void SetDiretorioTemplates(const std::string&) override {}
  void SetDiretorioLogErro(const std::string& aValue) override { FDiretorioLogErro = aValue; }
  std::string ConvertToXml(const std::string&, const std::string&, TLayoutConvKind, TVersaoEsquema, bool) override {
    Fail();
  }
  std::unique_ptr<TkrvNFeDataSets> ConvertXmlToDataSet(const std::string&, const std::string&, TVersaoEsquema,
                                                       bool) override {
    Fail();
  }

private:
  [[noreturn]] void Fail() const {
    throw EkrvNFeException("O conversor de lotes não está disponível nesta instalação.", FDiretorioLogErro);
  }
  std::string FDiretorioLogErro;
};
inline TkrvNFeConverterFactory DefaultNFeConverterFactory() {
  return [] { return std::unique_ptr<TkrvNFeConverter>(std::make_unique<TUnavailableNFeConverter>()); };
}
inline TkrvNFeConverterFactory& NFeConverterFactory() {
  static TkrvNFeConverterFactory factory = DefaultNFeConverterFactory();
  return factory;
}
}  // namespace detail

// Installs the factory TkrvNFeConverter::Create uses and returns the one it replaces; an empty
// factory restores the default, whose conversions raise "not available". Install before creating engines.
inline TkrvNFeConverterFactory SetNFeConverterFactory(TkrvNFeConverterFactory aFactory) {
  TkrvNFeConverterFactory previous = std::move(detail::NFeConverterFactory());
  detail::NFeConverterFactory() = aFactory ? std::move(aFactory) : detail::DefaultNFeConverterFactory();
  return previous;
}

inline std::unique_ptr<TkrvNFeConverter> TkrvNFeConverter::Create() { return detail::NFeConverterFactory()(); }

}  // namespace krv
