// Usage telemetry: counts of the engine's actions and failures in one small INI file per week, under a
// diagnostic folder; the files of the weeks gone by are posted as JSON batches at the first count of a
// new week.
//
// Only to the HTTPS endpoint the installation configures (the engine's TelemetriaUrl), with the peer
// verified; with none, the counting goes on, nothing leaves the machine and only the files of the last
// eight periods are kept. A file is removed only once the endpoint has confirmed its batch, so a failed
// post loses no count.
#pragma once

#include <string>

#include "rtl/DateTime.h"
#include "rtl/StringList.h"

namespace krv {

// Where the batches go. An empty Url sends nothing.
struct TkrvTelemetriaDestino {
  std::string Url;                        // the endpoint's base; the batches go to Url + "/v2/batch"
  std::string ArquivoCadeiaCertificados;  // PEM bundle trusted beside the system store; "" for none
};

class TkrvTelemetriaBase {
public:
  virtual ~TkrvTelemetriaBase() = default;
};

class TkrvTelemetria : public TkrvTelemetriaBase {
public:
  // Counts one use of aAcao in today's file of aDiretorio (nothing for an empty folder). When today's
  // file is new, the earlier files are sent first, one batch each, with the header values of this call.
  // A failed post keeps its file and is raised after the count has been made.
  void Evento(const std::string& aDiretorio, const std::string& aCnpjSH, const std::string& aCnpjEM,
              const std::string& aDocumento, const std::string& aInstalacao, const std::string& aAcao,
              const std::string& aVersao, const TkrvTelemetriaDestino& aDestino);

  // "YYYY-MM-W.ini": W is the number of the date's Sunday-to-Saturday week in its month, 1 to 6.
  static std::string NomeArquivoPeriodo(rtl::TDateTime aData);

  // The batch of one period file's lines (action=count; other lines skipped); empty when no line counts.
  static std::string MontarLoteJson(const rtl::TStringList& aLinhas, const std::string& aComponente,
                                    const std::string& aInstalacao, const std::string& aVersao,
                                    const std::string& aCnpjSoftwareHouse, const std::string& aCnpjEmitente);

  // Base64 of the text taken one UTF-16 unit per byte, its low eight bits: the body the endpoint reads.
  static std::string CodificarBase64(const std::string& aTexto);

  // Posts one batch; returns only when the endpoint answered with a 2xx status.
  void EnviarLoteTelemetria(const std::string& aJson, const TkrvTelemetriaDestino& aDestino);
};

// The process-wide object, made on first use and never freed: engines share it and end in any order.
TkrvTelemetria& Telemetria();

}  // namespace krv
