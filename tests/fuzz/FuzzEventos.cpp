// The event replies as the engine reads them: a signed correction letter (the real sample's) is sent
// and the input comes back as the authority's answer, bare and inside a SOAP envelope, with the logs saved,
// so that the answer's check, its unwrapping and the recipient file built from it all run; the input is also
// handed to the recipient-file member as the answer of that letter. Failures are the engine's exceptions; a
// crash, a leak, a hang or a file outside the recipient folder is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzEco.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"

namespace {

using namespace krv;

std::string Servidores() {
  return "[SP]\r\nnfeRecepcaoEvento4=https://127.0.0.1:9/ws\r\nRecepcaoEvento=https://127.0.0.1:9/ws\r\n"
         "[AN]\r\nnfeRecepcaoEvento4=https://127.0.0.1:9/ws\r\nRecepcaoEvento=https://127.0.0.1:9/ws\r\n";
}

// The signed evento of the sample request, as it was sent.
std::string EventoAssinado() {
  const std::string pedido = rtl::ReadTextFile(KRV_SHARED_DIR "/samples/xml/req_evento_cce.xml");
  const std::size_t inicio = pedido.find("<evento ");
  const std::size_t fim = pedido.find("</evento>");
  if (inicio == std::string::npos || fim == std::string::npos) std::abort();
  return pedido.substr(inicio, fim + 9 - inicio);
}

std::string Envelope(const std::string& aResposta) {
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
         "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">" +
         aResposta + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

struct TAmbiente : TAmbienteEco {
  std::string Evento = EventoAssinado();
  TAmbiente() : TAmbienteEco(Servidores()) {
    NFe->SetSalvarLogsEmDisco(true);
    NFe->SetDiretorioLog(Pasta + "Log/");
    NFe->SetDiretorioXmlDestinatario(Pasta + "Destinatario/");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TAmbiente amb;
  TNFeEco& nfe = *amb.NFe;
  const std::string entrada(reinterpret_cast<const char*>(data), size);
  for (const std::string& resposta : {entrada, Envelope(entrada)}) {
    nfe.Tarn().Resposta = resposta;
    Tentar([&] { nfe.EnviarCCe("1", amb.Evento); });
  }
  Tentar([&] { nfe.GerarXMLCCeDestinatario("", amb.Evento, entrada, ""); });
  // Whatever the answer said, nothing is written outside the recipient folder.
  for (const std::string& nome : rtl::ListFiles(amb.Pasta))
    if (nome.ends_with(".xml")) std::abort();
  return 0;
}
