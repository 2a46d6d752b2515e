// The three batch converters on any text: REC records, dictionary TXT blocks and NF-e XML read back into
// the datasets. Their failures are the project's exceptions; a crash, a hang or an NF-e that is not
// well-formed XML (markup that came from a value) is a finding. One target per converter, chosen at
// build time by KRV_CONVERSOR.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Exception.h"
#include "rules/krvNFeConvDic.h"
#include "rules/krvNFeConvXmlToDataset.h"
#include "rules/krvRecToDs.h"

namespace {

const std::string kTemplates = std::string(KRV_SOURCE_DIR) + "/resources/Templates/";
const std::string kDicionario = kTemplates + "Conversor/NFeDataSets.xml";

// Every NF-e of a conversion parses on its own.
[[maybe_unused]] void BemFormadas(const std::string& aLote) {
  static krv::TkrvTarnUtils utils;
  for (std::size_t at = aLote.find("<infNFe "); at != std::string::npos; at = aLote.find("<infNFe ", at + 1)) {
    const std::size_t fim = aLote.find("</infNFe>", at);
    if (fim == std::string::npos || !utils.IsValidXml(aLote.substr(at, fim + 9 - at))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
#if KRV_CONVERSOR == 1
    // A first line of its own: the batch is never taken for a file name.
    krv::TkrvNFeRecToDs rec;
    rec.SetXMLDicionario(kDicionario);
    rec.SetVersaoEsquema(krv::pl_009);
    rec.SetTXT("NOTAFISCAL|1|\r\n" + text);
    std::string xml;
    rec.ConverterXML(xml);
    BemFormadas(xml);
#elif KRV_CONVERSOR == 2
    krv::TkrvNFeConvDic dic(1);
    dic.SetDiretorioTemplates(kTemplates);
    dic.SetArquivo("C|\r\n" + text);
    std::string xml;
    dic.Converter("4.00", xml);
#else
    krv::TkrvNFeConvXmlToDataset conversor;
    conversor.SetXmlDicionario(kDicionario);
    conversor.SetVersaoEsquema(krv::pl_010b);
    conversor.SetXml(text);
    auto ds = conversor.ConvertDataset();
    BemFormadas(ds->LoteNFe().Text());
#endif
  } catch (const krv::rtl::Exception&) {
  }
  return 0;
}
