// The members of IkrvQuelbix built so far, and the last-log fields of the objects with a log hook.
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

namespace {

TMemberRow LastLog(std::int32_t aDispId, const char* aName) {
  return Prop(
      aDispId, aName, kPath, [aDispId](TMemberContext& c) { return TBridgeValue::OfText(c.LastLog(aDispId)); },
      [aDispId](TMemberContext& c, const TBridgeValue& v) { c.LastLog(aDispId) = v.Text; });
}

}  // namespace

const std::vector<TMemberRow>& LastLogMembers() {
  static const std::vector<TMemberRow> rows = {
      LastLog(501, "UltimoLogEnvio"),
      LastLog(502, "UltimoLogConsRecibo"),
      LastLog(304, "UltimoLogRecibo"),
      LastLog(383, "UltimoLogReciboCancelamento"),
      LastLog(360, "UltimoLogConsultarDFe"),
      LastLog(366, "UltimoLogReciboInutilizacao"),
      LastLog(368, "UltimoLogInutilizacao"),
      LastLog(373, "UltimoLogEnvioMde"),
      LastLog(374, "UltimoLogRetornoMde"),
  };
  return rows;
}

const std::vector<TMemberRow>& QuelbixMembers() {
  static const std::vector<TMemberRow> rows = {
      // The engine's own class reads its configuration (the SCAN engine its own sections).
      Method(234, "LoadConfig",
             [](TMemberContext& c, const std::vector<TBridgeValue>& a) {
               c.EngineNFe().LoadConfig(c.ToEngine(a.empty() ? std::string() : a[0].Text));
               return TBridgeValue{};
             }),
  };
  return rows;
}

}  // namespace krv::ocx
