// The distribution DF-e replies as the engine reads them: the input as a whole reply handed to the
// saving of its documents, and packed as the one document of a reply, to that saving and to the query by
// key. Failures are the engine's exceptions; a crash, a leak, a hang or a file outside the folder is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzEco.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"

namespace {

using namespace krv;

constexpr const char* kChave = "35240112345678000195550010000001231000012348";

std::string Servidores() {
  std::string ini;
  for (const char* secao : {"SP", "AN"})
    ini += std::string("[") + secao + "]\r\nnfeDistDFeInteresse=https://127.0.0.1:9/ws\r\n"
                                      "nfeConsultaDFe=https://127.0.0.1:9/ws\r\n";
  return ini;
}

// A reply of the national environment with the document packed as its one docZip.
std::string RespostaCom(const std::string& aDocumento) {
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
         "<nfeDistDFeInteresseResponse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
         "<nfeDistDFeInteresseResult><retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
         "<tpAmb>2</tpAmb><verAplic>1</verAplic><cStat>138</cStat><xMotivo>Documento localizado</xMotivo>"
         "<dhResp>2024-01-15T10:00:00-03:00</dhResp><ultNSU>000000000000001</ultNSU><maxNSU>000000000000001</maxNSU>"
         "<loteDistDFeInt><docZip NSU=\"000000000000001\" schema=\"procNFe_v4.00.xsd\">" +
         TkrvTarnUtils::CompressBase64Gz(aDocumento) +
         "</docZip></loteDistDFeInt></retDistDFeInt></nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse>"
         "</soap:Body></soap:Envelope>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TAmbienteEco amb(Servidores());
  TNFeEco& nfe = *amb.NFe;
  const std::string entrada(reinterpret_cast<const char*>(data), size);
  const std::string pasta = amb.Pasta + "DFe/";
  Tentar([&] { nfe.TratarXMLRetornoDFe(entrada, pasta); });
  const std::string resposta = RespostaCom(entrada);
  Tentar([&] { nfe.TratarXMLRetornoDFe(resposta, pasta); });
  nfe.Tarn().Resposta = resposta;
  Tentar([&] { nfe.ConsultarDistribuicaoDFeChave("35", "12345678000195", kChave); });
  return 0;
}
