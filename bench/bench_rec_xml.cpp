// REC batches to NF-e XML and NF-e XML back to the datasets, through the engine's converter, against
// signing the same NF-e: one REC batch of 100 NF-e of ten items (the authority's TXT layout 4.00)
// converted whole per iteration; the 100 NF-e it gives read back one by one; and the 100 signed.
// Counters: nfe_per_s of each, and rec_x_signing and xml_x_signing, how many times faster each
// conversion is than the signing; and large_x_small, how the reading's time per item grows with the NF-e.
// Run: build/bench/bench_rec_xml
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchComum.h"
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rules/LoteREC.h"
#include "rules/krvNFeConverterLotes.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace {

using namespace krv;
using Relogio = std::chrono::steady_clock;

// With the tiny counts of a check run (KRV_BENCH_CURTO) the batch has two NF-e and the large NF-e ten items.
const int kNotas = bench::Contagem(100, 2);
constexpr int kItens = 10;
const int kItensPequena = bench::Contagem(50, 5), kItensGrande = bench::Contagem(500, 10);

std::unique_ptr<TkrvNFeConverter> Conversor() {
  InstalarConversorNFe();
  auto conversor = TkrvNFeConverter::Create();
  conversor->SetDiretorioTemplates(test::SourceDir() + "resources/Templates");
  return conversor;
}

const std::string& Lote() {
  static const std::string lote = test::LoteREC(1, kNotas, kItens, "2024-05-10T10:00:00-03:00");
  return lote;
}

// The infNFe of the NF-e the batch converts to.
const std::vector<std::string>& Notas() {
  static const std::vector<std::string> notas = [] {
    std::vector<std::string> n;
    const std::string xml = Conversor()->ConvertToXml(Lote(), "4.00", lkTXTRec, pl_009, false);
    for (std::size_t at = xml.find("<infNFe "); at != std::string::npos; at = xml.find("<infNFe ", at + 1))
      n.push_back(xml.substr(at, xml.find("</infNFe>", at) + 9 - at));
    return n;
  }();
  return notas;
}

double gRecPorSegundo = 0, gXmlPorSegundo = 0;

// Runs the loop and gives the NF-e per second of aNotasPorVolta NF-e a turn.
template <class F>
double Medir(benchmark::State& state, double aNotasPorVolta, F&& aVolta) {
  const Relogio::time_point inicio = Relogio::now();
  for (auto _ : state) aVolta();
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  const double notas = aNotasPorVolta * static_cast<double>(state.iterations());
  state.counters["nfe_per_s"] = benchmark::Counter(notas, benchmark::Counter::kIsRate);
  return segundos > 0 ? notas / segundos : 0;
}

void BM_RECParaXml(benchmark::State& state) {
  auto conversor = Conversor();
  gRecPorSegundo = Medir(state, kNotas, [&] {
    benchmark::DoNotOptimize(conversor->ConvertToXml(Lote(), "4.00", lkTXTRec, pl_009, false));
  });
  state.counters["rec_kb"] = static_cast<double>(Lote().size()) / 1024.0;
}
BENCHMARK(BM_RECParaXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmlParaDataSets(benchmark::State& state) {
  auto conversor = Conversor();
  const auto& notas = Notas();
  gXmlPorSegundo = Medir(state, static_cast<double>(notas.size()), [&] {
    for (const std::string& inf : notas) benchmark::DoNotOptimize(conversor->ConvertXmlToDataSet(inf, "", pl_009, false));
  });
}
BENCHMARK(BM_XmlParaDataSets)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading is linear in the NF-e: one NF-e of 50 items and one of 500 read back in the same turn.
// Counter: large_x_small, the time per item of the large one over that of the small one (near 1).
void BM_XmlParaDataSetsPorTamanho(benchmark::State& state) {
  auto conversor = Conversor();
  auto nota = [&](int aItens) {
    const std::string xml =
        conversor->ConvertToXml(test::LoteREC(1, 1, aItens, "2024-05-10T10:00:00-03:00"), "4.00", lkTXTRec, pl_009, false);
    const std::size_t at = xml.find("<infNFe ");
    return xml.substr(at, xml.find("</infNFe>", at) + 9 - at);
  };
  const std::string pequena = nota(kItensPequena), grande = nota(kItensGrande);
  double segundosPequena = 0, segundosGrande = 0;
  for (auto _ : state) {
    Relogio::time_point t = Relogio::now();
    benchmark::DoNotOptimize(conversor->ConvertXmlToDataSet(pequena, "", pl_009, false));
    segundosPequena += std::chrono::duration<double>(Relogio::now() - t).count();
    t = Relogio::now();
    benchmark::DoNotOptimize(conversor->ConvertXmlToDataSet(grande, "", pl_009, false));
    segundosGrande += std::chrono::duration<double>(Relogio::now() - t).count();
  }
  if (segundosPequena > 0)
    state.counters["large_x_small"] = (segundosGrande / kItensGrande) / (segundosPequena / kItensPequena);
}
BENCHMARK(BM_XmlParaDataSetsPorTamanho)->Unit(benchmark::kMillisecond)->UseRealTime();

// What reading back costs before a value is read: new datasets with the dictionary, per NF-e.
void BM_DataSetsVazios(benchmark::State& state) {
  const std::string dicionario = test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml";
  Medir(state, 1, [&] {
    TkrvNFeDataSets ds;
    ds.SetVersaoEsquema(pl_009);
    ds.SetXMLDicionario(dicionario);
    benchmark::DoNotOptimize(ds.ListDataSets().size());
  });
}
BENCHMARK(BM_DataSetsVazios)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssinarAsMesmasNFe(benchmark::State& state) {
  std::vector<std::pair<std::string, std::string>> notas;
  for (const std::string& inf : Notas())
    notas.emplace_back("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + inf + "</NFe>", "NFe" + ExtrairChaveNFe(inf));
  const test::TTestPki& pki = test::TestPki();
  TkrvTarnX tarn;
  tarn.SignerSettings().CertificatePath = pki.ClientP12;
  tarn.SignerSettings().CertificatePassword = pki.Password;
  tarn.SignerSettings().ElementToSign = "infNFe";
  benchmark::DoNotOptimize(tarn.SignXmlById(notas[0].first, notas[0].second));  // certificate read once
  const double assinadasPorSegundo = Medir(state, static_cast<double>(notas.size()), [&] {
    for (const auto& [nfe, id] : notas) benchmark::DoNotOptimize(tarn.SignXmlById(nfe, id));
  });
  if (assinadasPorSegundo > 0) {
    state.counters["rec_x_signing"] = gRecPorSegundo / assinadasPorSegundo;
    state.counters["xml_x_signing"] = gXmlPorSegundo / assinadasPorSegundo;
  }
}
BENCHMARK(BM_AssinarAsMesmasNFe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
