// What the benchmarks share: the tiny counts of a check run, and signing the same NF-e, the partner most
// of their figures are given against (as ratios measured in the same run).
#pragma once

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "interop/tarnwick/krvTarnX.h"
#include "support/TestPki.h"

namespace krv::bench {

// With KRV_BENCH_CURTO set (CI sets it) every benchmark runs its whole road once over the smallest input,
// which proves that it still runs; its figures then mean nothing.
inline bool Curto() { return std::getenv("KRV_BENCH_CURTO") != nullptr; }
inline int Contagem(int aNormal, int aCurto = 1) { return Curto() ? aCurto : aNormal; }

using TRelogio = std::chrono::steady_clock;
inline double Segundos(TRelogio::time_point aDe, TRelogio::time_point aAte) {
  return std::chrono::duration<double>(aAte - aDe).count();
}

// The clock of a figure: the wall, or the calling thread's processor time, which other programs' load on
// the machine does not stretch (for work done on one thread alone, as conversion and signing are).
enum class TTempo { Parede, Cpu };
inline double Agora(TTempo aTempo) {
  if (aTempo == TTempo::Parede) return std::chrono::duration<double>(TRelogio::now().time_since_epoch()).count();
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// An NF-e as the engine signs it, and the Id of its infNFe.
struct TNFeParaAssinar {
  std::string Xml, Id;
};

// The Id of the first infNFe of an NF-e.
inline std::string IdDaNFe(const std::string& aNFe) {
  const std::size_t inicio = aNFe.find("Id=\"", aNFe.find("<infNFe")) + 4;
  return aNFe.substr(inicio, aNFe.find('"', inicio) - inicio);
}

// Signs NF-e with the test certificate, as the engine signs them.
class TAssinador {
public:
  TAssinador() {
    const test::TTestPki& pki = test::TestPki();
    FTarn.SignerSettings().CertificatePath = pki.ClientP12;
    FTarn.SignerSettings().CertificatePassword = pki.Password;
    FTarn.SignerSettings().ElementToSign = "infNFe";
  }
  std::string Assinar(const TNFeParaAssinar& aNFe) { return FTarn.SignXmlById(aNFe.Xml, aNFe.Id); }
  // Seconds per signature over aVoltas rounds of these NF-e, after one signature untimed (the certificate
  // is read once, as in a running engine).
  double SegundosPorNFe(const std::vector<TNFeParaAssinar>& aNotas, int aVoltas, TTempo aTempo = TTempo::Parede) {
    if (aNotas.empty() || aVoltas <= 0) return 0;
    Assinar(aNotas.front());
    const double inicio = Agora(aTempo);
    for (int v = 0; v < aVoltas; ++v)
      for (const TNFeParaAssinar& nfe : aNotas) Assinar(nfe);
    return (Agora(aTempo) - inicio) / (static_cast<double>(aNotas.size()) * aVoltas);
  }

private:
  TkrvTarnX FTarn;
};

}  // namespace krv::bench
