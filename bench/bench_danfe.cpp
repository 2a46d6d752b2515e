// The DANFE's cost: a warm PDF through the print component and the PDF engine (print data, JSON,
// layout, fonts, barcode, file written) of the real one-item NF-e and of the same note with 60 and 990
// items, each in signatures of that same NF-e, timed in turns in one run so that the machine's load falls
// on both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "BenchComum.h"
#include "danfe/krvNFeDanfeImpressao.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace {

using namespace krv;
using namespace krv::test;

// The real sample with its first item repeated up to aItens items.
std::string NFeComItens(int aItens) {
  std::string nfe = SampleText("nfe_layout4_com_prot.xml");
  const std::size_t inicio = nfe.find("<det nItem=\"1\">"), fim = nfe.find("</det>", inicio) + 6;
  const std::string det = nfe.substr(inicio, fim - inicio);
  std::string itens;
  for (int i = 2; i <= aItens; ++i)
    itens += rtl::StringReplace(det, "<det nItem=\"1\">", "<det nItem=\"" + std::to_string(i) + "\">");
  return nfe.insert(fim, itens);
}

// The NF-e element of the note without its signature, as it is signed.
std::string NFeParaAssinar(const std::string& aNFe) {
  const std::size_t inicio = aNFe.find("<NFe");
  std::string nfe = aNFe.substr(inicio, aNFe.find("</NFe>") + 6 - inicio);
  const std::size_t assinatura = nfe.find("<Signature");
  if (assinatura != std::string::npos) nfe.erase(assinatura, nfe.find("</Signature>") + 12 - assinatura);
  return rtl::StringReplace(nfe, "<NFe>", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">");
}

// Seconds per DANFE and per signature, by item count, from the last turn of each.
std::map<int, double> gDanfe, gAssinatura;

double Cronometrar(benchmark::State& aState, const std::function<void()>& aChamada) {
  aChamada();  // warm: fonts found and loaded, schemas and keys read, as in a running engine
  const auto inicio = std::chrono::steady_clock::now();
  for (auto _ : aState) aChamada();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count() /
         static_cast<double>(aState.iterations());
}

void Relacao(benchmark::State& aState, int aItens) {
  if (gDanfe.count(aItens) && gAssinatura.count(aItens))
    aState.counters["assinaturas_por_DANFE"] = gDanfe[aItens] / gAssinatura[aItens];
}

void BM_DanfePdf(benchmark::State& state) {
  const int itens = static_cast<int>(state.range(0));
  InstalarDanfe();
  TempDir dir;
  rtl::WriteTextFile(dir / "retrato.rtm", "Layout=DanfeRetrato\r\n");
  TkrvNFeDanfeImpressao danfe;
  danfe.SetVersao(vm60);
  danfe.SetXML(NFeComItens(itens));
  danfe.SetParams("ModeloRetrato=" + (dir / "retrato.rtm") + "\r\nSalvarComo=" + (dir / "danfe.pdf") +
                  "\r\nValidarRegrasNegocio=0\r\nImprimirDuplicata=1\r\n");
  gDanfe[itens] = Cronometrar(state, [&] { danfe.Exportar(); });
  state.counters["ms"] = gDanfe[itens] * 1000;
  Relacao(state, itens);
}

void BM_AssinarMesmaNFe(benchmark::State& state) {
  const int itens = static_cast<int>(state.range(0));
  bench::TAssinador assinador;
  const std::string nfe = NFeComItens(itens);
  const bench::TNFeParaAssinar paraAssinar{NFeParaAssinar(nfe), bench::IdDaNFe(nfe)};
  gAssinatura[itens] = Cronometrar(state, [&] { benchmark::DoNotOptimize(assinador.Assinar(paraAssinar)); });
  // How many signatures of the same NF-e one DANFE costs.
  Relacao(state, itens);
}

// In turns, each pair close together in time.
BENCHMARK(BM_AssinarMesmaNFe)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DanfePdf)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssinarMesmaNFe)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DanfePdf)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssinarMesmaNFe)->Arg(990)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DanfePdf)->Arg(990)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
