// The engine's side of the usage telemetry: whether it counts, the software house it counts for, and
// the failures of the telemetry itself, which never stop an operation (the missing software-house CNPJ
// aside).
#include "common/krvNFeException.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/krvNFe.h"
#include "engine/krvTelemetria.h"

namespace krv {

namespace {

constexpr const char* kComponente = "NFE";
constexpr const char* kCnpjVazio = "00000000000000";
constexpr const char* kMarcaSemCnpjSH = "O CNPJ SoftwareHouse não foi configurado corretamente.";
constexpr const char* kSemCnpjSH =
    "O CNPJ SoftwareHouse não foi configurado corretamente. Para isso utilize o método ConfigurarSoftwareHouse "
    "após instanciar o componente ou entre em contato com o suporte técnico.";

std::string PastaDiagnostico(const std::string& aDiretorioLog) {
  return rtl::IncludeTrailingPathDelimiter(aDiretorioLog) + "diagnosticmode/" + rtl::LowerCase(kComponente) + "/";
}

}  // namespace

bool TkrvCustomNFe::TelemetriaAtiva() const { return FDiagnosticMode && !rtl::Trim(FDiretorioLog).empty(); }

void TkrvCustomNFe::RegistrarAcaoTelemetria(std::string_view aAcao) {
  if (!TelemetriaAtiva()) return;
  try {
    if (FCnpjSoftwareHouse.empty()) {
      // The host installation may name its software house beside its executable.
      const std::string korvanel = rtl::ResolveCaseInsensitive(rtl::ModuleDir() + "Korvanel.ini");
      if (rtl::FileExists(korvanel))
        FCnpjSoftwareHouse = rtl::TMemIniFile(korvanel).ReadString("DADOSSH", "CNPJSoftwareHouse", "");
      if (FCnpjSoftwareHouse.empty()) throw EkrvException(kSemCnpjSH, DiretorioLogErro());
    }
    Telemetria().Evento(PastaDiagnostico(DiretorioLog()), FCnpjSoftwareHouse, FCNPJ, kComponente,
                        FTelemetriaInstalacao, std::string(aAcao), Versao(),
                        {FTelemetriaUrl, ArquivoCadeiaCertificados()});
  } catch (const std::exception& e) {
    if (rtl::LowerCase(e.what()).find(rtl::LowerCase(kMarcaSemCnpjSH)) != std::string::npos) throw;
    AppendErrorLog(DiretorioLogErro(), kNomeLogNFe, ClassName(),
                   std::string("Ocorreu um problema ao enviar dados para telemetria: ") + e.what());
  }
}

void TkrvCustomNFe::FalharObsoleto(std::string_view aMetodo, const std::string& aMensagem) {
  RegistrarAcaoTelemetria(aMetodo);
  RegistrarExcecaoTelemetria(aMetodo, "EkrvNFeDeprecatedException", aMensagem);
  throw EkrvNFeDeprecatedException(aMensagem, DiretorioLogErro());
}

void TkrvCustomNFe::RegistrarExcecaoTelemetria(std::string_view aNome, std::string_view aClasse,
                                               std::string_view /*aMensagem*/) noexcept {
  try {
    if (!TelemetriaAtiva()) return;
    try {
      // Failures are counted in the same folder as the actions (the log folder as it reads).
      Telemetria().Evento(PastaDiagnostico(DiretorioLog()),
                          FCnpjSoftwareHouse.empty() ? kCnpjVazio : FCnpjSoftwareHouse,
                          FCNPJ.empty() ? kCnpjVazio : FCNPJ, kComponente, FTelemetriaInstalacao,
                          std::string(aNome) + "." + std::string(aClasse), Versao(),
                          {FTelemetriaUrl, ArquivoCadeiaCertificados()});
    } catch (const std::exception& e) {
      AppendErrorLog(DiretorioLogErro(), kNomeLogNFe, ClassName(),
                     std::string("Ocorreu um problema ao enviar dados para telemetria: ") + e.what());
    }
  } catch (...) {
    // Counting a failure never replaces the failure being reported.
  }
}

}  // namespace krv
