// The main road end to end on loopback: a batch of 50 NF-e of realistic size (seven items, about 7 KB
// each; the batch stays under the default 500 KB limit) signed, checked against the official enviNFe
// schema, sent to the authority simulator, its receipt queried until processed and the 50 distribution
// files built. Reports NF-e per second end to end and the share of that time spent signing and
// validating the schema; the rest is mostly the simulator's own checks (one xmlsec1 run per NF-e, xmllint
// on each message and reply) and the transport.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "common/krvNFeUtils.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "engine/krvNFe.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace {

using namespace krv;
using namespace krv::test;
using Relogio = std::chrono::steady_clock;

constexpr int kNotasPorLote = 50;
constexpr int kItensPorNota = 7;

double Segundos(Relogio::time_point a, Relogio::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_MainRoad(benchmark::State& state) {
  TempDir pasta;  // the engine's program folder
  TSefazSim sefaz;
  rtl::WriteTextFile(pasta / "nfeServidoresHom.ini", sefaz.ServersIni("SP"));
  LinkSchemaFolder(pasta / "Esquemas/vm60");
  const TTestPki& pki = TestPki();
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  nfe.SetAtualizarArquivoServidores(false);
  nfe.SetUF("SP");
  nfe.SetCNPJ("12345678000195");
  nfe.SetArquivoServidoresHom("nfeServidoresHom.ini");
  nfe.SetCaminhoCertificado(pki.ClientP12);
  nfe.SetSenhaCertificado(pki.Password);
  nfe.SetArquivoCadeiaCertificados(pki.CaCert);
  nfe.StatusDoServico();  // connection, certificate and schemas ready, as in a running host

  int numero = 0, lote = 0;
  double assinatura = 0, esquema = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string notas;
    for (int i = 0; i < kNotasPorLote; ++i)
      notas += NFeExemplo(TNFeExemploOpcoes().ComNumero(++numero).ComItens(kItensPorNota));
    const std::string numLote = std::to_string(++lote);
    state.ResumeTiming();

    Relogio::time_point inicio, assinado, antesEsquema, validado, fim;
    std::string resposta;
    try {
      inicio = Relogio::now();
      const std::string assinadas = nfe.AssinarNota(notas);
      assinado = Relogio::now();
      const std::string mensagem = nfe.ValidarLoteParaEnvio(numLote, assinadas);
      antesEsquema = Relogio::now();
      nfe.ValidarEsquemaXml(mensagem, "ENVIO");
      validado = Relogio::now();
      const std::string recibo = ObterNumeroRecibo(nfe.EnviarNF(numLote, assinadas, false));
      do resposta = nfe.ConsultarRecibo(recibo);
      while (ObterValorTag("cStat", resposta) == "105");
      fim = Relogio::now();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }

    if (ObterValorTag("cStat", resposta) != "104" ||
        rtl::ListFiles(nfe.DiretorioXmlDestinatario(), "*-nfe.xml").size() != static_cast<std::size_t>(numero)) {
      state.SkipWithError("the batch was not authorised whole");
      break;
    }
    assinatura += Segundos(inicio, assinado);
    esquema += Segundos(antesEsquema, validado);
    total += Segundos(inicio, fim);
  }
  state.counters["NFe/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kNotasPorLote, benchmark::Counter::kIsRate);
  if (total > 0) {
    state.counters["assinatura_%"] = 100.0 * assinatura / total;
    state.counters["esquema_%"] = 100.0 * esquema / total;
  }
  state.counters["KB/NFe"] =
      static_cast<double>(NFeExemplo(TNFeExemploOpcoes().ComItens(kItensPorNota)).size()) / 1000.0;
}
BENCHMARK(BM_MainRoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
