// The batch conversions through the converter facade: a batch text to NF-e XML, and NF-e XML back to the
// dataset model.
#include <memory>
#include <string>

#include "common/krvNFeException.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "datasets/krvNFeDataSets.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeConversoes.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rules/krvNFeConverter.h"

namespace krv {

namespace {

std::string SufixoLayout(TLayoutConvKind aLayout) {
  switch (aLayout) {
    case lkTXTDic: return "_DIC";
    case lkTXTDataSet: return "_TX2";
    case lkTXTRec: return "_REC";
    case lkTXTJson: return "_JSON";
  }
  return {};  // the converter refuses the kind
}

// The value of the first versao attribute: up to the closing quote, empty without one.
std::string VersaoDoTemplate(const std::string& aTemplate, const std::string& aPathLog) {
  constexpr std::string_view kAtributo = "versao=\"";
  const std::size_t inicio = aTemplate.find(kAtributo);
  if (inicio == std::string::npos)
    throw EkrvNFeException("Não foi encontrado o atributo \"versao\" no template: pedido_enviarnota.xml", aPathLog);
  const std::size_t valor = inicio + kAtributo.size();
  const std::size_t fim = aTemplate.find('"', valor);
  return fim == std::string::npos ? std::string() : aTemplate.substr(valor, fim - valor);
}

}  // namespace

namespace {
struct TPacoteLeiaute {
  std::string_view Versao;
  TVersaoEsquema Pacote;
};
// In the order PacoteDoXml looks for them in a document's text.
constexpr TPacoteLeiaute kPacotesLeiaute[] = {{"4.00", pl_010b}, {"3.10", pl_008i2}, {"2.00", pl_006s}};
}  // namespace

TVersaoEsquema PacoteDoXml(const std::string& aXml, TVersaoEsquema aVersaoEsquema) {
  if (aVersaoEsquema != pl_006s) return aVersaoEsquema;
  const std::string xml = rtl::LowerCase(aXml);
  for (const TPacoteLeiaute& p : kPacotesLeiaute)
    if (xml.find("versao=\"" + std::string(p.Versao) + "\"") != std::string::npos) return p.Pacote;
  return pl_006s;
}

std::optional<TVersaoEsquema> PacoteDoLeiaute(std::string_view aVersao) {
  for (const TPacoteLeiaute& p : kPacotesLeiaute)
    if (aVersao == p.Versao) return p.Pacote;
  return std::nullopt;
}

std::string TkrvNFe::ConverterLoteParaXml(const std::string& ArquivoLoteTxt, TLayoutConvKind aLayoutConv,
                                          TVersaoEsquema aVersaoEsquema, bool aExportacao) {
  const std::string acao = "ConverterLoteParaXml" + SufixoLayout(aLayoutConv);
  return ExecutarOperacao(acao, [&] {
    AtualizarNFeData();
    ValidarVersaoEsquema(VersaoEsquemaParaTexto(aVersaoEsquema));
    TkrvNFeConverter& conversor = ObterConversor();
    const std::string versao = VersaoDoTemplate(LoadTemplate("pedido_enviarnota.xml"), DiretorioLogErro());
    return conversor.ConvertToXml(ArquivoLoteTxt, versao, aLayoutConv, aVersaoEsquema, aExportacao);
  });
}

std::unique_ptr<TkrvNFeDataSets> TkrvNFe::ConverteXmlParaDataSet(const std::string& aXml,
                                                                 TVersaoEsquema aVersaoEsquema) {
  return ExecutarOperacao("ConverterXmlParaDataSet", [&] {
    // A name that cannot be a file (XML text) is simply not found.
    const bool arquivo = aXml.size() < 4096 && aXml.find('<') == std::string::npos &&
                         rtl::FileExists(rtl::ResolvePath(aXml));
    const std::string xml = arquivo ? TkrvTarnUtils::LoadFromFile(rtl::ResolvePath(aXml)) : aXml;
    try {
      TkrvNFeConverter& conversor = ObterConversor();
      return conversor.ConvertXmlToDataSet(xml, "", PacoteDoXml(xml, aVersaoEsquema), false);
    } catch (const std::exception& e) {
      throw EkrvNFeDataSetException(
          std::string("Ocorreu um erro durante a conversão do XML com a seguinte mensagem: ") + e.what(),
          DiretorioLogErro());
    }
  });
}

}  // namespace krv
