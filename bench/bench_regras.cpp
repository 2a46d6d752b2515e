// The authority's rules of manual 5.0 as the validator runs them: 1,000 NF-e of layout 2.00 of ten items,
// each read back from its XML into the datasets and put through the whole table (102 rules, every one run),
// against signing the same NF-e. Counters: nfe_per_s; assinaturas_por_NFe, the processor time of reading
// and checking one NF-e in signatures of it, and regras_assinaturas_por_NFe, that of the rules alone (all
// on one thread).
// Run: build/bench/bench_regras
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchComum.h"
#include "common/krvNFeUtils.h"
#include "rtl/DateTime.h"
#include "rules/LoteTX2.h"
#include "rules/krvCatalogoRegras.h"
#include "rules/krvControllerRulesNFe.h"
#include "rules/krvNFeConverterLotes.h"
#include "support/TestEnv.h"

namespace {

using namespace krv;

std::unique_ptr<TkrvNFeConverter> Conversor() {
  InstalarConversorNFe();
  auto conversor = TkrvNFeConverter::Create();
  conversor->SetDiretorioTemplates(test::SourceDir() + "resources/Templates");
  return conversor;
}

// The NF-e of the run, each an NFe element around its infNFe.
std::vector<std::string> Notas(TkrvNFeConverter& aConversor, int aTotal) {
  std::string lote;
  for (int n = 1; n <= aTotal; ++n) lote += test::NFeTX2Regras(n, 10, "2.00");
  const std::string xml = aConversor.ConvertToXml(lote, "2.00", lkTXTDataSet, pl_006s, false);
  std::vector<std::string> notas;
  for (std::size_t at = xml.find("<infNFe "); at != std::string::npos; at = xml.find("<infNFe ", at + 1))
    notas.push_back("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">" +
                    xml.substr(at, xml.find("</infNFe>", at) + 9 - at) + "</NFe>");
  return notas;
}

void BM_TabelaManual50(benchmark::State& state) {
  // The sales' own day, so that every rule passes.
  SetRelogioRegras([] { return rtl::EncodeDate(2024, 5, 10) + 0.5; });
  auto conversor = Conversor();
  const std::vector<std::string> notas = Notas(*conversor, static_cast<int>(state.range(0)));
  double segundos = 0, segundosRegras = 0;
  std::size_t regras = 0;
  for (auto _ : state) {
    for (const std::string& nota : notas) {
      const double inicio = bench::Agora(bench::TTempo::Cpu);
      std::unique_ptr<TkrvNFeDataSets> dados = conversor->ConvertXmlToDataSet(nota, "", pl_006s, false);
      const double lido = bench::Agora(bench::TTempo::Cpu);
      TkrvControllerRulesNFe controlador;
      controlador.SetNFeDataSet(&dados->Escritor());
      controlador.SetVersaoEsquema(pl_006s);
      const TkrvControllerRulesNFe::TAuditoria auditoria = controlador.AuditarRegras(rkSefaz);
      const double fim = bench::Agora(bench::TTempo::Cpu);
      segundos += fim - inicio;
      segundosRegras += fim - lido;
      regras = auditoria.Regras.size();
      if (!auditoria.Rejeicoes.empty()) {
        state.SkipWithError(("a clean NF-e was rejected: " + auditoria.Rejeicoes.front()).c_str());
        SetRelogioRegras(nullptr);
        return;
      }
    }
  }
  SetRelogioRegras(nullptr);
  const double feitas = static_cast<double>(notas.size()) * static_cast<double>(state.iterations());
  state.counters["nfe_per_s"] = benchmark::Counter(feitas, benchmark::Counter::kIsRate);
  state.counters["regras"] = static_cast<double>(regras);
  if (notas.empty() || segundos <= 0) return;
  bench::TAssinador assinador;
  const double assinatura = assinador.SegundosPorNFe({{notas.front(), bench::IdDaNFe(notas.front())}},
                                                     bench::Contagem(100), bench::TTempo::Cpu);
  state.counters["assinaturas_por_NFe"] = segundos / feitas / assinatura;
  state.counters["regras_assinaturas_por_NFe"] = segundosRegras / feitas / assinatura;
}

}  // namespace

BENCHMARK(BM_TabelaManual50)->Arg(bench::Contagem(1000))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
