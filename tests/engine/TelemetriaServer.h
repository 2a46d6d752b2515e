// The loopback stand-in for the telemetry endpoint (tests/support/telemetry_server.py) over HTTPS with
// the test PKI's server certificate; it records every request it receives.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "support/LoopbackServers.h"
#include "support/TestPki.h"

namespace krv::test {

class TTelemetriaServer {
public:
  TTelemetriaServer() : FPasta(rtl::IncludeTrailingPathDelimiter(rtl::MakePrivateTempDir("telemetria"))) {
    const TTestPki& pki = TestPki();
    try {
      FProcesso = std::make_unique<TLoopbackProcess>(
          "telemetry_server.py", std::vector<std::string>{"--cert", pki.ServerCert, "--key", pki.ServerKey, "--log", FPasta});
    } catch (...) {
      rtl::RemoveTree(FPasta);
      throw;
    }
  }
  ~TTelemetriaServer() {
    FProcesso.reset();
    rtl::RemoveTree(FPasta);
  }
  TTelemetriaServer(const TTelemetriaServer&) = delete;
  TTelemetriaServer& operator=(const TTelemetriaServer&) = delete;

  std::string Url() const { return "https://127.0.0.1:" + std::to_string(FProcesso->Port()); }
  // The HTTP status of the answers from now on.
  void DefinirStatus(int aStatus) { rtl::WriteBinaryFile(FPasta + "status", std::to_string(aStatus)); }
  // Every request received, in order: method, path, headers, body, and "json" (the body decoded).
  std::vector<nlohmann::json> Pedidos() const {
    std::vector<nlohmann::json> pedidos;
    const std::string arquivo = FPasta + "requests.jsonl";
    if (!rtl::FileExists(arquivo)) return pedidos;
    for (const std::string& linha : rtl::Split(rtl::ReadBinaryFile(arquivo), '\n'))
      if (!linha.empty()) pedidos.push_back(nlohmann::json::parse(linha));
    return pedidos;
  }

private:
  std::string FPasta;
  std::unique_ptr<TLoopbackProcess> FProcesso;
};

}  // namespace krv::test
