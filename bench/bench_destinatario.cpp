// The distribution files of one processed batch: a receipt of N real-sized NF-e (the authorised sample
// under N keys), its send log, its receipt log and the link files, built into a fresh recipient folder on
// every iteration and made durable. The counter files_per_s is the number of distribution files written per
// second of wall time; arquivos_por_assinatura, how many of them are built in the time of one signature of
// the same NF-e.
// Run: build/bench/bench_destinatario
#include <benchmark/benchmark.h>

#include <string>

#include "BenchComum.h"
#include "common/krvNFeTemplates.h"
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlDestinatario.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"

namespace {

using namespace krv;

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kRecibo = "351000000000001";
const std::string kLogEnvio = "000000000000001-env-lot.xml";
const std::string kLogRecibo = "351000000000001-pro-rec.xml";

std::string Chave(int i) { return "4318090692938300016355001" + rtl::Format("%.9d", {i}) + "1000010301"; }

// Seconds per signature of the sample NF-e, its infNFe signed as the engine signs it.
double SegundosPorAssinatura(const std::string& aNFe) {
  static const double segundos = [&] {
    const std::size_t inicio = aNFe.find("<infNFe"), fim = aNFe.find("</infNFe>") + 9;
    const std::string inf = aNFe.substr(inicio, fim - inicio);
    bench::TAssinador assinador;
    return assinador.SegundosPorNFe({{"<NFe xmlns=\"" + kNs + "\">" + inf + "</NFe>", bench::IdDaNFe(inf)}},
                                    bench::Contagem(50));
  }();
  return segundos;
}

void BM_DistribuicaoDoRecibo(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  test::TempDir dir;
  const std::string logDir = dir / "Log/";
  const std::string destDir = dir / "XmlDestinatario/";
  rtl::ForceDirectories(logDir);

  TkrvTarnUtils utils;
  std::string modelo;
  utils.XPathSelectSingleNode(test::SampleText("nfe_layout4_com_prot.xml"), "//kvo:NFe", modelo);
  const std::string chaveModelo = ExtrairChaveNFe(modelo);
  const std::string digest = ObterValorTag("DigestValue", modelo);

  std::string envio = "<enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>0</indSinc>";
  std::string recibo = "<retConsReciNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SIM</verAplic>"
                       "<nRec>" + kRecibo + "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>43</cUF>";
  for (int i = 0; i < n; ++i) {
    envio += rtl::StringReplace(modelo, chaveModelo, Chave(i));
    recibo += "<protNFe versao=\"4.00\"><infProt Id=\"ID1\"><tpAmb>2</tpAmb><verAplic>SIM</verAplic><chNFe>" +
              Chave(i) + "</chNFe><dhRecbto>2018-09-25T16:21:05-03:00</dhRecbto><nProt>143180006932433</nProt>"
              "<digVal>" + digest + "</digVal><cStat>100</cStat><xMotivo>Autorizado</xMotivo></infProt></protNFe>";
  }
  rtl::WriteTextFile(logDir + kLogEnvio, envio + "</enviNFe>");
  rtl::WriteTextFile(logDir + kLogRecibo, recibo + "</retConsReciNFe>");
  const std::string modeloDest = TkrvNFeTemplates::LoadTemplate(vm60, "RS", "envioxml_dest.xml", nullptr);
  const double assinatura = SegundosPorAssinatura(modelo);
  double segundos = 0;

  for (auto _ : state) {
    state.PauseTiming();
    rtl::ForceDirectories(destDir);
    for (int i = 0; i < n; ++i) rtl::WriteTextFile(destDir + Chave(i), "env-lot=" + kLogEnvio + "\r\n");
    rtl::WriteTextFile(destDir + kRecibo, "env-lot=" + kLogEnvio + "\r\n");
    TkrvNFeXmlDestinatario builder;
    builder.SetTemplate(modeloDest);
    builder.SetDiretorioXmlDestinatario(destDir);
    builder.SetDiretorioLog(logDir);
    builder.SetLogConsRec(logDir + kLogRecibo);
    state.ResumeTiming();

    const bench::TRelogio::time_point inicio = bench::TRelogio::now();
    builder.GerarXmlDestinatario(kRecibo, dir.Path());
    segundos += bench::Segundos(inicio, bench::TRelogio::now());

    state.PauseTiming();
    if (!rtl::FileExists(destDir + Chave(n - 1) + "-nfe.xml")) state.SkipWithError("files not built");
    for (const std::string& f : rtl::ListFiles(destDir)) rtl::DeleteFile(destDir + f);
    state.ResumeTiming();
  }
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
  if (segundos > 0)
    state.counters["arquivos_por_assinatura"] = n * static_cast<double>(state.iterations()) / segundos * assinatura;
}
// Wall time: the sync that makes the files durable is part of the cost.
BENCHMARK(BM_DistribuicaoDoRecibo)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
