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
  return Method(aDispId, aName, [aCall](TMemberContext& contexto, TArgumentos& args) {
    aCall(contexto.EngineDPEC(), args);
    return TBridgeValue::OfText("");
  });
}

}  // namespace

const std::vector<TMemberRow>& NFeDPECXMembers() {
  // Text arguments reach the engine as the host wrote them: paths among them resolve through the host's
  // mapping when the engine uses them.
  static const std::vector<TMemberRow> rows = {
      Texto<TDPEC>(201, "AssinarDPEC",
                   [](TDPEC& dpec, TArgumentos& args) { return dpec.AssinarDPEC(ArgText(args, 0)); }),
      // The lot number is the engine's to decide: none is given.
      Texto<TDPEC>(203, "EnviarDPEC",
                   [](TDPEC& dpec, TArgumentos& args) { return dpec.EnviarDPEC(ArgText(args, 0), ""); }),
      // The engine's own class reads its configuration: the section "DPEC".
      Method(202, "LoadConfig",
             [](TMemberContext& contexto, TArgumentos& args) {
               contexto.EngineDPEC().LoadConfig(contexto.ToEngine(args.empty() ? std::string() : ArgText(args, 0)));
               return TBridgeValue{};
             }),
      // 0 queries by access key, 1 by registration number; any other kind queries nothing.
      Texto<TDPEC>(204, "ConsultarDPEC",
                   [](TDPEC& dpec, TArgumentos& args) {
                     const std::int32_t tipo = ArgInt(args, 0);
                     if (tipo != pcChaveNFe && tipo != pcRegDpec) return std::string();
                     return dpec.ConsultarDPEC(static_cast<TParamConsDPEC>(tipo), ArgText(args, 1));
                   }),
      Texto<TDPEC>(614, "MontarDPEC", [](TDPEC& dpec, TArgumentos& args) { return dpec.MontarDPEC(ArgText(args, 0)); }),
      Danfe(722, "VisualizarDanfe",
            [](TDPEC& dpec, TArgumentos& args) {
              dpec.VisualizarDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3));
            }),
      Danfe(723, "ImprimirDanfe",
            [](TDPEC& dpec, TArgumentos& args) {
              dpec.ImprimirDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                 ArgText(args, 4));
            }),
      Danfe(724, "EditarModeloDanfe",
            [](TDPEC& dpec, TArgumentos& args) {
              dpec.EditarModeloDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3));
            }),
      Danfe(725, "ExportarDanfe",
            [](TDPEC& dpec, TArgumentos& args) {
              dpec.ExportarDanfe(ArgText(args, 0), ArgText(args, 1), ArgText(args, 2), ArgText(args, 3),
                                 ArgInt(args, 4), ArgText(args, 5));
            }),
  };
  return rows;
}

}  // namespace krv::ocx
