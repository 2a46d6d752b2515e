// The dataset model on its own: 1,000 NF-e of ten items filled field by field through the facade and
// written by the default package's writer into one batch. Counters: nfe_per_s, the invoices filled and
// written per second, assinaturas_por_NFe, the processor time of one in signatures of the NF-e it produced
// (both on one thread), and peak_rss_mb, the process's peak resident memory.
// Run: build/bench/bench_datasets
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include "BenchComum.h"
#include "datasets/krvNFeDataSets.h"
#include "support/TestEnv.h"

namespace {

using namespace krv;

// Each pair is a field name and its text, set in list order on whatever record is current at the
// call, so the same helper serves the note, an item or a part. The caller must open that record
// first.
void Preencher(TkrvNFeDataSets& nfe, std::initializer_list<std::pair<const char*, const char*>> aValores) {
  for (const auto& [campo, valor] : aValores) nfe.Campo(campo).SetAsString(valor);
}

// Builds one note in a fixed order: open it, fill its header, open, fill and save each item, then
// totals and payment, and save the note last. Notes of a batch differ only in the number n.
void UmaNFe(TkrvNFeDataSets& nfe, int n) {
  const std::string numero = std::to_string(n);
  nfe.Incluir();
  Preencher(nfe, {{"versao_A02", "4.00"}, {"cUF_B02", "35"}, {"natOp_B04", "VENDA"}, {"mod_B06", "55"}, {"serie_B07", "1"},
                  {"dhEmi_B09", "2024-05-10T10:00:00-03:00"}, {"tpNF_B11", "1"}, {"idDest_B11a", "2"},
                  {"cMunFG_B12", "3550308"}, {"tpImp_B21", "1"}, {"tpEmis_B22", "1"}, {"tpAmb_B24", "2"},
                  {"finNFe_B25", "1"}, {"indFinal_B25a", "0"}, {"indPres_B25b", "1"}, {"procEmi_B26", "0"},
                  {"verProc_B27", "1.0"}, {"CNPJ_C02", "12345678000195"}, {"xNome_C03", "EMPRESA TESTE LTDA"},
                  {"xLgr_C06", "RUA A"}, {"nro_C07", "10"}, {"xBairro_C09", "CENTRO"}, {"cMun_C10", "3550308"},
                  {"xMun_C11", "SAO PAULO"}, {"UF_C12", "SP"}, {"CEP_C13", "01001000"}, {"IE_C17", "111111111111"},
                  {"CRT_C21", "3"}, {"CNPJ_E02", "11222333000181"}, {"xNome_E04", "CLIENTE & FILHOS LTDA"},
                  {"xLgr_E06", "AV B"}, {"nro_E07", "20"}, {"xBairro_E09", "CENTRO"}, {"cMun_E10", "3304557"},
                  {"xMun_E11", "RIO DE JANEIRO"}, {"UF_E12", "RJ"}, {"indIEDest_E16a", "9"}});
  // The number changes per note, so it stays out of the constant list above; both fields get the
  // same text, "7" for n = 7.
  nfe.Campo("nNF_B08").SetAsString(numero);
  nfe.Campo("cNF_B03").SetAsString(numero);
  // The totals after this loop are constants that match ten of these items: 10 x 10.00 = 100.00 of
  // product, 10 x 1.20 = 12.00 of ICMS, 10 x 0.17 = 1.70 of PIS and 10 x 0.76 = 7.60 of COFINS.
  // Changing the item count or a price means changing them, and the payment, by hand.
  for (int i = 1; i <= 10; ++i) {
    nfe.IncluirItem();
    nfe.Campo("nItem_H02").SetAsString(std::to_string(i));
    Preencher(nfe, {{"cProd_I02", "P1"}, {"cEAN_I03", "SEM GTIN"}, {"xProd_I04", "PRODUTO <TESTE>"}, {"NCM_I05", "61091000"},
                    {"CFOP_I08", "6102"}, {"uCom_I09", "UN"}, {"qCom_I10", "1.0000"}, {"vUnCom_I10a", "10.00"},
                    {"vProd_I11", "10.00"}, {"cEANTrib_I12", "SEM GTIN"}, {"uTrib_I13", "UN"}, {"qTrib_I14", "1.0000"},
                    {"vUnTrib_I14a", "10.00"}, {"indTot_I17b", "1"},
                    {"orig_N11", "0"}, {"CST_N12", "00"}, {"modBC_N13", "3"}, {"vBC_N15", "10.00"},
                    {"pICMS_N16", "12.00"}, {"vICMS_N17", "1.20"}, {"CST_Q06", "01"}, {"vBC_Q07", "10.00"},
                    {"pPIS_Q08", "1.65"}, {"vPIS_Q09", "0.17"}, {"CST_S06", "01"}, {"vBC_S07", "10.00"},
                    {"pCOFINS_S08", "7.60"}, {"vCOFINS_S11", "0.76"}});
    nfe.SalvarItem();
  }
  Preencher(nfe, {{"vBC_W03", "100.00"}, {"vICMS_W04", "12.00"}, {"vICMSDeson_W04a", "0.00"}, {"vFCP_W04h", "0.00"},
                  {"vBCST_W05", "0.00"}, {"vST_W06", "0.00"}, {"vFCPST_W06a", "0.00"}, {"vFCPSTRet_W06b", "0.00"},
                  {"vProd_W07", "100.00"}, {"vFrete_W08", "0.00"}, {"vSeg_W09", "0.00"}, {"vDesc_W10", "0.00"},
                  {"vII_W11", "0.00"}, {"vIPI_W12", "0.00"}, {"vIPIDevol_W12a", "0.00"}, {"vPIS_W13", "1.70"},
                  {"vCOFINS_W14", "7.60"}, {"vOutro_W15", "0.00"}, {"vNF_W16", "100.00"}, {"modFrete_X02", "9"}});
  nfe.IncluirPart("YA01");
  nfe.IncluirPart("YA");
  Preencher(nfe, {{"tPag_YA02", "01"}, {"vPag_YA03", "100.00"}});
  nfe.SalvarPart("YA");
  nfe.Salvar();
}

// One dataset object serves the whole run and its dictionary is set before the loop, so neither is
// part of the timed cost.
void BM_PreencherEGerar(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  TkrvNFeDataSets nfe;
  nfe.SetXMLDicionario(test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml");
  double segundos = 0;
  for (auto _ : state) {
    // Emptied before the processor clock starts: the batch then holds this iteration's notes
    // alone, and clearing stays out of segundos.
    nfe.LoteNFe().Clear();
    const double inicio = bench::Agora(bench::TTempo::Cpu);
    for (int n = 1; n <= total; ++n) UmaNFe(nfe, n);
    segundos += bench::Agora(bench::TTempo::Cpu) - inicio;
    benchmark::DoNotOptimize(nfe.LoteNFe().Count());
  }
  const double feitas = static_cast<double>(total) * static_cast<double>(state.iterations());
  state.counters["nfe_per_s"] = benchmark::Counter(feitas, benchmark::Counter::kIsRate);
  // Guards both the read of the first note and a ratio without a measured time.
  if (nfe.LoteNFe().Count() > 0 && segundos > 0) {
    // The batch entry is wrapped in an NFe element with its namespace before signing; the first
    // note stands for all, as they differ only in number.
    const std::string inf = nfe.LoteNFe()[0];
    bench::TAssinador assinador;
    const double assinatura = assinador.SegundosPorNFe(
        {{"<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + inf + "</NFe>", bench::IdDaNFe(inf)}}, bench::Contagem(100),
        bench::TTempo::Cpu);
    // Seconds per note over seconds per signature, both in processor time: 0.5 s for 1,000 notes
    // against 1 ms a signature gives 0.5.
    state.counters["assinaturas_por_NFe"] = segundos / feitas / assinatura;
  }
  // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200. It is a high-water mark read after
  // the signing, which therefore counts too.
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  state.counters["peak_rss_mb"] = static_cast<double>(uso.ru_maxrss) / 1024.0;
}

}  // namespace

// One iteration is already a whole batch. The count is read from the environment at program start,
// before main.
BENCHMARK(BM_PreencherEGerar)->Arg(bench::Contagem(1000))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
