// TX2 batches to NF-e XML through the engine's converter, kept from call to call as the engine keeps it,
// each figure against signing the same NF-e in the same run:
// - BM_UmaNFePorChamada: one NF-e of ten items per call (ICMS by CST and by CSOSN, carrier, bill,
//   payment); assinaturas_por_chamada, the time of a call in signatures of that NF-e.
// - BM_LoteDe100: 100 such NF-e per call; assinaturas_por_NFe, the time per NF-e in signatures.
// - BM_ItensPorNFe/100 and /990: one NF-e of that many items; x_100_itens, its time over the time of the
//   100 items (a conversion linear in its input gives 9.9 at 990), both taken in rounds of one call each
//   (after an untimed one of the same, so that neither pays for the caches the other left), the least
//   time of each over the rounds, so that a moment of load on the machine stretches neither.
// The ratios are of processor time (conversion and signing each run on one thread), so that a loaded
// machine stretches neither side; the benchmark's own times are the wall's.
// Run: build/bench/bench_tx2
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchComum.h"
#include "rules/LoteTX2.h"
#include "rules/krvNFeConverterLotes.h"
#include "support/TestEnv.h"

namespace {

using namespace krv;
using namespace krv::bench;

constexpr int kItens = 10;

std::string Lote(int aNotas, int aItens) {
  std::string lote;
  for (int n = 1; n <= aNotas; ++n) lote += test::NFeTX2(n, aItens, n % 2 == 0);
  return lote;
}

TkrvNFeConverter& Conversor() {
  static const std::unique_ptr<TkrvNFeConverter> conversor = [] {
    InstalarConversorNFe();
    auto c = TkrvNFeConverter::Create();
    c->SetDiretorioTemplates(test::SourceDir() + "resources/Templates");
    return c;
  }();
  return *conversor;
}

std::string Converter(const std::string& aLote) { return Conversor().ConvertToXml(aLote, "4.00", lkTXTDataSet, pl_010b, false); }

// Seconds per signature of the NF-e of ten items the batches convert to, each wrapped as the engine signs it.
double SegundosPorAssinatura() {
  static const double segundos = [] {
    std::vector<TNFeParaAssinar> notas;
    const std::string xml = Converter(Lote(Contagem(20, 2), kItens));
    for (std::size_t at = xml.find("<infNFe "); at != std::string::npos; at = xml.find("<infNFe ", at + 1)) {
      const std::string inf = xml.substr(at, xml.find("</infNFe>", at) + 9 - at);
      notas.push_back({"<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + inf + "</NFe>", IdDaNFe(inf)});
    }
    TAssinador assinador;
    return assinador.SegundosPorNFe(notas, Contagem(10), TTempo::Cpu);
  }();
  return segundos;
}

// Processor seconds per call converting aLote over the benchmark's iterations, after one call untimed.
double SegundosPorChamada(benchmark::State& state, const std::string& aLote) {
  benchmark::DoNotOptimize(Converter(aLote));
  const double inicio = Agora(TTempo::Cpu);
  for (auto _ : state) benchmark::DoNotOptimize(Converter(aLote));
  return state.iterations() > 0 ? (Agora(TTempo::Cpu) - inicio) / static_cast<double>(state.iterations()) : 0;
}

void BM_UmaNFePorChamada(benchmark::State& state) {
  const double assinatura = SegundosPorAssinatura();
  const double chamada = SegundosPorChamada(state, Lote(1, kItens));
  state.counters["NFe/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (assinatura > 0) state.counters["assinaturas_por_chamada"] = chamada / assinatura;
}
BENCHMARK(BM_UmaNFePorChamada)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoteDe100(benchmark::State& state) {
  const int notas = Contagem(100, 2);
  const double assinatura = SegundosPorAssinatura();
  const double chamada = SegundosPorChamada(state, Lote(notas, kItens));
  state.counters["NFe/s"] =
      benchmark::Counter(static_cast<double>(notas) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (assinatura > 0) state.counters["assinaturas_por_NFe"] = chamada / notas / assinatura;
}
BENCHMARK(BM_LoteDe100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor seconds of one call converting aLote, after one call untimed.
double SegundosDeUmaChamada(const std::string& aLote) {
  benchmark::DoNotOptimize(Converter(aLote));
  const double inicio = Agora(TTempo::Cpu);
  benchmark::DoNotOptimize(Converter(aLote));
  return Agora(TTempo::Cpu) - inicio;
}

void BM_ItensPorNFe(benchmark::State& state) {
  const int itens = static_cast<int>(state.range(0));
  const std::string lote = Lote(1, itens);
  SegundosPorChamada(state, lote);
  state.counters["itens/s"] =
      benchmark::Counter(static_cast<double>(itens) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (itens == 100) return;
  const std::string lote100 = Lote(1, 100);
  double menor = 0, menor100 = 0;
  for (int r = 0; r < Contagem(10); ++r) {
    const double chamada100 = SegundosDeUmaChamada(lote100), chamada = SegundosDeUmaChamada(lote);
    if (r == 0 || chamada100 < menor100) menor100 = chamada100;
    if (r == 0 || chamada < menor) menor = chamada;
  }
  if (menor100 > 0) state.counters["x_100_itens"] = menor / menor100;
}
BENCHMARK(BM_ItensPorNFe)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
