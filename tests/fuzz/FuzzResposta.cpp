// The engine's reading of the authority's replies, through its web-service layer, with the transport
// replaced: whatever the input is, it comes back as the reply of each query. Failures are the engine's
// exceptions; a crash, a leak or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/krvNFeUtils.h"
#include "FuzzEco.h"

namespace {

using namespace krv;

// Every service name the web-service classes read, at an address that is never reached.
std::string Servidores() {
  std::string ini = "[SP]\r\n";
  for (const char* base : {"NfeStatusServico", "NfeConsulta", "NfeInutilizacao", "NfeRecepcao", "NfeRetRecepcao",
                           "CadConsulta"}) {
    ini += std::string(base) + "=https://127.0.0.1:9/ws\r\n";
    for (const char* v : {"2", "3", "4"}) ini += std::string(base) + v + "=https://127.0.0.1:9/ws\r\n";
  }
  return ini + "GTINConsulta1=https://127.0.0.1:9/ws\r\n";
}

struct TAmbiente : TAmbienteEco {
  std::string Chave = MontarChaveNFe("2024-01-15", "35", "12345678000195", "55", "1", "1", "1", "12345678", "");
  TAmbiente() : TAmbienteEco(Servidores()) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TAmbiente amb;
  TNFeEco& nfe = *amb.NFe;
  nfe.Tarn().Resposta.assign(reinterpret_cast<const char*>(data), size);
  Tentar([&] { nfe.StatusDoServico(); });
  Tentar([&] { nfe.ConsultarNF(amb.Chave); });
  Tentar([&] { nfe.ConsultarRecibo("351000000000001"); });
  Tentar([&] { nfe.ConsultarCadastro("12345678000195", "CNPJ", "SP"); });
  Tentar([&] { nfe.ConsultarGTIN("7891000315507"); });
  return 0;
}
