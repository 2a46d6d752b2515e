// The members IkrvNFeDPECX adds to IkrvCustomNFe: the declaration built, signed, sent and queried, and the
// DANFE with its registration, each on the engine taken as TkrvNFeDPEC.
#include "engine/krvNFeDPEC.h"
#include "ocx/native/krvMemberRows.h"

namespace krv::ocx {

namespace {

using P = TkrvNFeDPEC;
using V = TBridgeValue;
using A = std::vector<TBridgeValue>;

// The DANFE operations answer an empty text once done.
template <class F>
TMemberRow Danfe(std::int32_t aDispId, const char* aName, F aCall) {
  return Method(aDispId, aName, [aCall](TMemberContext& c, A& a) {
    aCall(c.EngineDPEC(), a);
    return V::OfText("");
  });
}

}  // namespace

const std::vector<TMemberRow>& NFeDPECXMembers() {
  // Text arguments reach the engine as the host wrote them: paths among them resolve through the host's
  // mapping when the engine uses them.
  static const std::vector<TMemberRow> rows = {
      Texto<P>(201, "AssinarDPEC", [](P& e, A& a) { return e.AssinarDPEC(ArgText(a, 0)); }),
      // The lot number is the engine's to decide: none is given.
      Texto<P>(203, "EnviarDPEC", [](P& e, A& a) { return e.EnviarDPEC(ArgText(a, 0), ""); }),
      // The engine's own class reads its configuration: the section "DPEC".
      Method(202, "LoadConfig",
             [](TMemberContext& c, A& a) {
               c.EngineDPEC().LoadConfig(c.ToEngine(a.empty() ? std::string() : ArgText(a, 0)));
               return V{};
             }),
      // 0 queries by access key, 1 by registration number; any other kind queries nothing.
      Texto<P>(204, "ConsultarDPEC",
            [](P& e, A& a) {
              const std::int32_t tipo = ArgInt(a, 0);
              if (tipo != pcChaveNFe && tipo != pcRegDpec) return std::string();
              return e.ConsultarDPEC(static_cast<TParamConsDPEC>(tipo), ArgText(a, 1));
            }),
      Texto<P>(614, "MontarDPEC", [](P& e, A& a) { return e.MontarDPEC(ArgText(a, 0)); }),
      Danfe(722, "VisualizarDanfe",
            [](P& e, A& a) { e.VisualizarDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)); }),
      Danfe(723, "ImprimirDanfe",
            [](P& e, A& a) { e.ImprimirDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgText(a, 4)); }),
      Danfe(724, "EditarModeloDanfe",
            [](P& e, A& a) { e.EditarModeloDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3)); }),
      Danfe(725, "ExportarDanfe",
            [](P& e, A& a) {
              e.ExportarDanfe(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3), ArgInt(a, 4), ArgText(a, 5));
            }),
  };
  return rows;
}

}  // namespace krv::ocx
