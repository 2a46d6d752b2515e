#include "engine/krvTelemetria.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {

namespace {

constexpr const char* kSecaoDiagnostico = "DIAGNOSTIC";
constexpr const char* kCaminhoLote = "/v2/batch";
// Bounds of one post: the caller waits for it, so a dead endpoint must not hold the operation long.
constexpr int kConexaoMs = 15000;
constexpr int kTotalMs = 30000;
constexpr std::size_t kRespostaMax = 64 * 1024;  // the endpoint only confirms
// Period files kept, the current one included, when there is no endpoint to take them.
constexpr std::size_t kPeriodosGuardados = 8;

// "YYYY-MM-W.ini", as NomeArquivoPeriodo makes them: they sort by time.
bool NomeDePeriodo(std::string_view aNome) {
  return aNome.size() == 13 && rtl::IsDigits(aNome.substr(0, 4)) && aNome[4] == '-' &&
         rtl::IsDigits(aNome.substr(5, 2)) && aNome[7] == '-' && aNome[8] >= '1' && aNome[8] <= '6' &&
         rtl::SameText(aNome.substr(9), ".ini");
}

// The oldest period files beyond what is kept; the new period's own file is about to be made.
void DescartarPeriodosAntigos(const std::string& aPasta) {
  std::vector<std::string> periodos;
  for (const std::string& nome : rtl::ListFiles(aPasta, "*.ini"))
    if (NomeDePeriodo(nome)) periodos.push_back(nome);
  std::sort(periodos.begin(), periodos.end());
  if (periodos.size() < kPeriodosGuardados) return;
  for (std::size_t i = 0; i + kPeriodosGuardados - 1 < periodos.size(); ++i) rtl::DeleteFile(aPasta + periodos[i]);
}

// Engines of several threads count into the same files.
std::mutex& MutexContadores() {
  static std::mutex mutex;
  return mutex;
}

std::string TextoJson(const std::string& aTexto) {
  return nlohmann::json(rtl::EnsureUtf8(aTexto)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// UTF-16 units of UTF-8 text.
std::u16string ParaUtf16(const std::string& aTexto) {
  const std::string s = rtl::EnsureUtf8(aTexto);
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    i += rtl::Utf8CharAt(s, i, cp);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace

TkrvTelemetria& Telemetria() {
  static TkrvTelemetria instancia;  // holds no state: engines share it and none of them frees it
  return instancia;
}

std::string TkrvTelemetria::NomeArquivoPeriodo(rtl::TDateTime aData) {
  int ano = 0, mes = 0, dia = 0;
  rtl::DecodeDate(aData, ano, mes, dia);
  const int primeiro = rtl::DayOfWeek(rtl::EncodeDate(ano, mes, 1));  // 1 Sunday .. 7 Saturday
  const int semana = (dia + primeiro - 1 + 6) / 7;                   // the week of the month, 1..6
  return rtl::FormatDateTime("yyyy-mm-", aData) + rtl::IntToStr(semana) + ".ini";
}

std::string TkrvTelemetria::MontarLoteJson(const rtl::TStringList& aLinhas, const std::string& aComponente,
                                           const std::string& aInstalacao, const std::string& aVersao,
                                           const std::string& aCnpjSoftwareHouse, const std::string& aCnpjEmitente) {
  std::string acoes;
  for (const std::string& linha : aLinhas.Items()) {
    const auto igual = linha.find('=');
    if (igual == std::string::npos) continue;
    std::int64_t total = 0;
    // A count that is not a number would break the batch for every action in it.
    if (!rtl::TryStrToInt(rtl::Trim(linha.substr(igual + 1)), total)) continue;
    if (!acoes.empty()) acoes += ',';
    acoes += "{ \"descricao\":" + TextoJson(linha.substr(0, igual)) + ", \"total\":" + rtl::IntToStr(total) + " }";
  }
  if (acoes.empty()) return {};
  return "{\"componente\":" + TextoJson(aComponente) + ",\"instalacao\":" + TextoJson(aInstalacao) +
         ",\"versao\":" + TextoJson(aVersao) + ",\"cnpjSoftwareHouse\":" + TextoJson(aCnpjSoftwareHouse) +
         ",\"cnpjEmitente\":" + TextoJson(aCnpjEmitente) + ",\"acoes\":[" + acoes + "]}";
}

std::string TkrvTelemetria::CodificarBase64(const std::string& aTexto) {
  std::string bytes;
  for (char16_t unidade : ParaUtf16(aTexto)) bytes.push_back(static_cast<char>(unidade & 0xFF));
  return TkrvTarnUtils().EncodeBase64(bytes);
}

void TkrvTelemetria::EnviarLoteTelemetria(const std::string& aJson, const TkrvTelemetriaDestino& aDestino) {
  if (aJson.empty()) return;
  if (!rtl::StartsText("https://", aDestino.Url))
    throw rtl::Exception("O endereço de telemetria não usa HTTPS: " + aDestino.Url);
  std::string url = aDestino.Url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += kCaminhoLote;
  // The body goes as it is, with no content type, as the endpoint expects it.
  TkrvTarnX tarn;
  const TkrvTarnX::TReply resposta = tarn.PostHttps(url, CodificarBase64(aJson), aDestino.ArquivoCadeiaCertificados,
                                                     kConexaoMs, kTotalMs, kRespostaMax);
  if (resposta.Status < 200 || resposta.Status > 299)
    throw rtl::Exception(rtl::Format("O serviço de telemetria respondeu com o status HTTP %d.", {resposta.Status}));
}

void TkrvTelemetria::Evento(const std::string& aDiretorio, const std::string& aCnpjSH, const std::string& aCnpjEM,
                            const std::string& aDocumento, const std::string& aInstalacao, const std::string& aAcao,
                            const std::string& aVersao, const TkrvTelemetriaDestino& aDestino) {
  if (aDiretorio.empty()) return;
  std::lock_guard<std::mutex> lock(MutexContadores());
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(rtl::ResolvePath(aDiretorio));
  if (!rtl::DirectoryExists(pasta)) rtl::ForceDirectories(pasta);
  const std::string periodo = pasta + NomeArquivoPeriodo(rtl::Date());

  std::string falha;
  // With nowhere to send them, only the last periods are kept.
  if (!rtl::FileExists(periodo) && aDestino.Url.empty()) DescartarPeriodosAntigos(pasta);
  if (!rtl::FileExists(periodo) && !aDestino.Url.empty()) {
    for (const std::string& nome : rtl::ListFiles(pasta, "*.ini")) {
      const std::string arquivo = pasta + nome;
      if (!rtl::FileExists(arquivo)) continue;
      rtl::TStringList linhas;
      linhas.LoadFromFile(arquivo);
      const std::string lote = MontarLoteJson(linhas, aDocumento, aInstalacao, aVersao, aCnpjSH, aCnpjEM);
      try {
        EnviarLoteTelemetria(lote, aDestino);
        rtl::DeleteFile(arquivo);
      } catch (const std::exception& e) {
        // The file stays for the next week's sending; the count below is still made.
        if (falha.empty()) falha = e.what();
      }
    }
  }

  rtl::TIniFile ini(periodo);
  ini.WriteInteger(kSecaoDiagnostico, aAcao, ini.ReadInteger(kSecaoDiagnostico, aAcao, 0) + 1);
  if (!falha.empty()) throw rtl::Exception(falha);
}

}  // namespace krv
