// The members IkrvNFeDPECX adds to IkrvCustomNFe: the declaration built, signed, sent and queried, and the
// DANFE with its registration, each on the engine taken as TkrvNFeDPEC.
#include "engine/krvNFeDPEC.h"
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

namespace {

using TDPEC = TkrvNFeDPEC;  // the engine, taken as the DPEC engine

// The DANFE operations answer an empty text once done.
template <class F>
TMemberRow Danfe(std::int32_t aDispId, const char* aName, F aCall) {
  return Method(aDispId, aName, [aCall](TMemberContext& c, TArgumentos& a) {
    aCall(c.EngineDPEC(), a);
    return TBridgeValue::OfText("");
  });
}

}  // namespace

const std::vector<TMemberRow>& NFeDPECXMembers() {
  // Text arguments reach the engine as the host wrote them: paths among them resolve through the host's
  // mapping when the engine uses them.
  static const std::vector<TMemberRow> rows = {
      Texto<TDPEC>(201, "AssinarDPEC", [](TDPEC& e, TArgumentos& a) { return e.AssinarDPEC(ArgText(a, 0)); }),
      // The lot number is the engine's to decide: none is given.
      Texto<TDPEC>(203, "EnviarDPEC", [](TDPEC& e, TArgumentos& a) { return e.EnviarDPEC(ArgText(a, 0), ""); }),
      // The engine's own class reads its configuration: the section "DPEC".
      Method(202, "LoadConfig",
             [](TMemberContext& c, TArgumentos& a) {
               c.EngineDPEC().LoadConfig(c.ToEngine(a.empty() ? std::string() : ArgText(a, 0)));
               return TBridgeValue{};
             }),
      // 0 queries by access key, 1 by registration number; any other kind queries nothing.
      Texto<TDPEC>(204, "ConsultarDPEC",
                   [](TDPEC& e, TArgumentos& a) {
                     const std::int32_t tipo = ArgInt(a, 0);
                     if (tipo != pcChaveNFe && tipo != pcRegDpec) return std::string();
                     return e.ConsultarDPEC(static_cast<TParamConsDPEC>(tipo), ArgText(a, 1));
                   }),
      Texto<TDPEC>(614, "MontarDPEC", [](TDPEC& e, TArgumentos& a) { return e.MontarDPEC(ArgText(a, 0)); }),
      Danfe(722, "VisualizarDanfe",
            [](TDPEC& e, TArgumentos& a) {
              e.VisualizarDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Danfe(723, "ImprimirDanfe",
            [](TDPEC& e, TArgumentos& a) {
              e.ImprimirDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4));
            }),
      Danfe(724, "EditarModeloDanfe",
            [](TDPEC& e, TArgumentos& a) {
              e.EditarModeloDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
            }),
      Danfe(725, "ExportarDanfe",
            [](TDPEC& e, TArgumentos& a) {
              e.ExportarDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgInt(a, 4), ArgText(a, 5));
            }),
  };
  return rows;
}

}  // namespace krv::ocx
