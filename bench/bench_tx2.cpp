// TX2 batches to NF-e XML through the engine's converter: one batch of 100 NF-e of ten items (ICMS by CST
// and by CSOSN, carrier, bill, payment), converted whole per iteration, against signing the same 100
// NF-e with the signing service. Counters: nfe_per_s of each, and conversion_x_signing, how many times
// faster the conversion is than the signing of what it produced.
// Run: build/bench/bench_tx2
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rules/LoteTX2.h"
#include "rules/krvNFeConverterLotes.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace {

using namespace krv;
using Relogio = std::chrono::steady_clock;

constexpr int kNotas = 100;
constexpr int kItens = 10;

std::string Lote() {
  std::string lote;
  for (int n = 1; n <= kNotas; ++n) lote += test::NFeTX2(n, kItens, n % 2 == 0);
  return lote;
}

std::string Converter(TkrvNFeConverter& aConversor, const std::string& aLote) {
  return aConversor.ConvertToXml(aLote, "4.00", lkTXTDataSet, pl_010b, false);
}

std::unique_ptr<TkrvNFeConverter> Conversor() {
  InstalarConversorNFe();
  auto conversor = TkrvNFeConverter::Create();
  conversor->SetDiretorioTemplates(test::SourceDir() + "resources/Templates");
  return conversor;
}

double gNotasConvertidasPorSegundo = 0;

void BM_TX2ParaXml(benchmark::State& state) {
  const std::string lote = Lote();
  auto conversor = Conversor();
  const Relogio::time_point inicio = Relogio::now();
  for (auto _ : state) benchmark::DoNotOptimize(Converter(*conversor, lote));
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  gNotasConvertidasPorSegundo = kNotas * static_cast<double>(state.iterations()) / segundos;
  state.counters["nfe_per_s"] =
      benchmark::Counter(kNotas * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tx2_kb"] = static_cast<double>(lote.size()) / 1024.0;
}
BENCHMARK(BM_TX2ParaXml)->Unit(benchmark::kMillisecond)->UseRealTime();

// The NF-e the batch converts to, each wrapped as the engine signs it.
std::vector<std::pair<std::string, std::string>> NotasParaAssinar() {
  std::vector<std::pair<std::string, std::string>> notas;
  const std::string xml = Converter(*Conversor(), Lote());
  for (std::size_t at = xml.find("<infNFe "); at != std::string::npos; at = xml.find("<infNFe ", at + 1)) {
    const std::string inf = xml.substr(at, xml.find("</infNFe>", at) + 9 - at);
    notas.emplace_back("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + inf + "</NFe>",
                       "NFe" + ExtrairChaveNFe(inf));
  }
  return notas;
}

void BM_AssinarAsMesmasNFe(benchmark::State& state) {
  const auto notas = NotasParaAssinar();
  const test::TTestPki& pki = test::TestPki();
  TkrvTarnX tarn;
  tarn.SignerSettings().CertificatePath = pki.ClientP12;
  tarn.SignerSettings().CertificatePassword = pki.Password;
  tarn.SignerSettings().ElementToSign = "infNFe";
  benchmark::DoNotOptimize(tarn.SignXmlById(notas[0].first, notas[0].second));  // certificate read once
  const Relogio::time_point inicio = Relogio::now();
  for (auto _ : state)
    for (const auto& [nfe, id] : notas) benchmark::DoNotOptimize(tarn.SignXmlById(nfe, id));
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  const double assinadas = static_cast<double>(notas.size()) * static_cast<double>(state.iterations());
  state.counters["nfe_per_s"] = benchmark::Counter(assinadas, benchmark::Counter::kIsRate);
  if (gNotasConvertidasPorSegundo > 0 && segundos > 0)
    state.counters["conversion_x_signing"] = gNotasConvertidasPorSegundo / (assinadas / segundos);
}
BENCHMARK(BM_AssinarAsMesmasNFe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
