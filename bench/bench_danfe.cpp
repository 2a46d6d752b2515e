// The DANFE's cost: a PDF of a 10-item NF-e through the print component and the PDF engine (print data,
// JSON, layout, fonts, barcode, file written), in documents per second, beside signing the same NF-e.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "BenchComum.h"
#include "danfe/krvNFeDanfeImpressao.h"
#include "rtl/TextFile.h"
#include "support/NFeExemplo.h"
#include "support/TestEnv.h"

namespace {

using namespace krv;
using namespace krv::test;

const std::string& NFe() {
  static const std::string nfe = NFeExemplo(TNFeExemploOpcoes().ComItens(10));
  return nfe;
}

double gDanfesPorSegundo = 0;

void BM_DanfePdf10Itens(benchmark::State& state) {
  InstalarDanfe();
  TempDir dir;
  rtl::WriteTextFile(dir / "retrato.rtm", "Layout=DanfeRetrato\r\n");
  TkrvNFeDanfeImpressao danfe;
  danfe.SetVersao(vm60);
  danfe.SetXML(NFe());
  danfe.SetParams("ModeloRetrato=" + (dir / "retrato.rtm") + "\r\nSalvarComo=" + (dir / "danfe.pdf") +
                  "\r\nValidarRegrasNegocio=0\r\n");
  danfe.Exportar();  // fonts found and loaded once, as in a running engine
  const auto inicio = std::chrono::steady_clock::now();
  for (auto _ : state) danfe.Exportar();
  gDanfesPorSegundo = static_cast<double>(state.iterations()) /
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  state.counters["docs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DanfePdf10Itens)->Unit(benchmark::kMillisecond);

void BM_AssinarMesmaNFe(benchmark::State& state) {
  bench::TAssinador assinador;
  const bench::TNFeParaAssinar nfe{NFe(), bench::IdDaNFe(NFe())};
  benchmark::DoNotOptimize(assinador.Assinar(nfe));
  const auto inicio = bench::TRelogio::now();
  for (auto _ : state) benchmark::DoNotOptimize(assinador.Assinar(nfe));
  const double assinaturas = static_cast<double>(state.iterations()) / bench::Segundos(inicio, bench::TRelogio::now());
  state.counters["NFe/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // How many signatures one DANFE costs.
  if (gDanfesPorSegundo > 0) state.counters["assinaturas_por_DANFE"] = assinaturas / gDanfesPorSegundo;
}
BENCHMARK(BM_AssinarMesmaNFe)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
