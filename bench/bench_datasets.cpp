// The dataset model on its own: 1,000 NF-e of ten items filled field by field through the facade and
// written by the default package's writer into one batch. Counters: nfe_per_s, the invoices filled and
// written per second, and peak_rss_mb, the process's peak resident memory.
// Run: build/bench/bench_datasets
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include "datasets/krvNFeDataSets.h"
#include "support/TestEnv.h"

namespace {

using namespace krv;

void Preencher(TkrvNFeDataSets& nfe, std::initializer_list<std::pair<const char*, const char*>> aValores) {
  for (const auto& [campo, valor] : aValores) nfe.Campo(campo).SetAsString(valor);
}

void UmaNFe(TkrvNFeDataSets& nfe, int n) {
  const std::string numero = std::to_string(n);
  nfe.Incluir();
  Preencher(nfe, {{"versao_A02", "4.00"}, {"cUF_B02", "35"}, {"natOp_B04", "VENDA"}, {"mod_B06", "55"}, {"serie_B07", "1"},
                  {"dEmi_B09", "2024-05-10"}, {"tpNF_B11", "1"}, {"cMunFG_B12", "3550308"}, {"tpAmb_B24", "2"},
                  {"CNPJ_C02", "12345678000195"}, {"xNome_C03", "EMPRESA TESTE LTDA"}, {"UF_C12", "SP"},
                  {"CNPJ_E02", "11222333000181"}, {"xNome_E04", "CLIENTE & FILHOS LTDA"}, {"UF_E12", "RJ"}});
  nfe.Campo("nNF_B08").SetAsString(numero);
  nfe.Campo("cNF_B03").SetAsString(numero);
  for (int i = 1; i <= 10; ++i) {
    nfe.IncluirItem();
    nfe.Campo("nItem_H02").SetAsString(std::to_string(i));
    Preencher(nfe, {{"cProd_I02", "P1"}, {"xProd_I04", "PRODUTO <TESTE>"}, {"NCM_I05", "61091000"}, {"CFOP_I08", "6102"},
                    {"uCom_I09", "UN"}, {"qCom_I10", "1.0000"}, {"vUnCom_I10a", "10.00"}, {"vProd_I11", "10.00"},
                    {"orig_N11", "0"}, {"CST_N12", "00"}, {"modBC_N13", "3"}, {"vBC_N15", "10.00"},
                    {"pICMS_N16", "12.00"}, {"vICMS_N17", "1.20"}, {"CST_Q06", "01"}, {"vBC_Q07", "10.00"},
                    {"pPIS_Q08", "1.65"}, {"vPIS_Q09", "0.17"}, {"CST_S06", "01"}, {"vBC_S07", "10.00"},
                    {"pCOFINS_S08", "7.60"}, {"vCOFINS_S11", "0.76"}});
    nfe.SalvarItem();
  }
  Preencher(nfe, {{"vBC_W03", "100.00"}, {"vICMS_W04", "12.00"}, {"vProd_W07", "100.00"}, {"vNF_W16", "100.00"},
                  {"modFrete_X02", "9"}});
  nfe.Salvar();
}

void BM_PreencherEGerar(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  TkrvNFeDataSets nfe;
  nfe.SetXMLDicionario(test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml");
  for (auto _ : state) {
    nfe.LoteNFe().Clear();
    for (int n = 1; n <= total; ++n) UmaNFe(nfe, n);
    benchmark::DoNotOptimize(nfe.LoteNFe().Count());
  }
  state.counters["nfe_per_s"] =
      benchmark::Counter(static_cast<double>(total) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  state.counters["peak_rss_mb"] = static_cast<double>(uso.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_PreencherEGerar)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
