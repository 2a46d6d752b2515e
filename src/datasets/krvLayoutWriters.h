// The NF-e writers of the 42 schema packages, one class per package, each derived from the package whose
// XML it extends. A package that changed nothing the writer emits is a class of one line; the group
// writers a package replaces belong to its own class.
#pragma once

#include <memory>

#include "common/krvNFeType.h"
#include "datasets/krvGruposICMS.h"
#include "datasets/krvGruposImpostos.h"
#include "datasets/krvLeiautes.h"
#include "datasets/krvNFeCustomDataSet.h"

namespace krv {

// (class, parent) in the order of the schema packages. Three parents are not the previous package:
// pl_006e derives from pl_005d, and pl_008a from pl_006s (pl_006t to pl_006v form a side line).
// KRV_ICMS, KRV_IMPOSTOS and KRV_LEIAUTE give the parent with the ICMS groups, the other item taxes or the
// infNFe groups of that table.
#define KRV_ICMS(Parent, Table) TComGruposICMS<Parent, Table>
#define KRV_IMPOSTOS(Parent, Table) TComImpostos<Parent, Table>
#define KRV_LEIAUTE(Parent, Table) TComLeiaute<Parent, Table>
#define KRV_LAYOUT_WRITERS(X)                                                                                    \
  X(TkrvDS_pl005a, TkrvNFeCustomDataSet)                                                                       \
  X(TkrvDS_pl005b, TkrvDS_pl005a)                                                                              \
  X(TkrvDS_pl005c, KRV_ICMS(TComICMSComb<TkrvDS_pl005b>, kICMS_pl005c))                                        \
  X(TkrvDS_pl005d, TkrvDS_pl005c)                                                                              \
  X(TkrvDS_pl005f, KRV_IMPOSTOS(TkrvDS_pl005d, kImpostos_pl005f))                                              \
  X(TkrvDS_pl006e,                                                                                             \
    KRV_LEIAUTE(KRV_IMPOSTOS(KRV_ICMS(TkrvDS_pl005d, kICMS_pl006e), kImpostos_pl006e), kLeiaute_pl006e))        \
  X(TkrvDS_pl006f, TkrvDS_pl006e)                                                                              \
  X(TkrvDS_pl006g, KRV_IMPOSTOS(TkrvDS_pl006f, kImpostos_pl006g))                                              \
  X(TkrvDS_pl006i, TkrvDS_pl006g)                                                                              \
  X(TkrvDS_pl006j, TkrvDS_pl006i)                                                                              \
  X(TkrvDS_pl006m, TkrvDS_pl006j)                                                                              \
  X(TkrvDS_pl006n, TkrvDS_pl006m)                                                                              \
  X(TkrvDS_pl006p, TkrvDS_pl006n)                                                                              \
  X(TkrvDS_pl006q, TkrvDS_pl006p)                                                                              \
  X(TkrvDS_pl006r, KRV_LEIAUTE(TkrvDS_pl006q, kLeiaute_pl006r))                                                \
  X(TkrvDS_pl006s, KRV_LEIAUTE(TkrvDS_pl006r, kLeiaute_pl006s))                                                \
  X(TkrvDS_pl006t, TkrvDS_pl006s)                                                                              \
  X(TkrvDS_pl006u, TkrvDS_pl006t)                                                                              \
  X(TkrvDS_pl006v, TkrvDS_pl006u)                                                                              \
  X(TkrvDS_pl008a,                                                                                             \
    KRV_LEIAUTE(KRV_IMPOSTOS(KRV_ICMS(TkrvDS_pl006s, kICMS_pl008a), kImpostos_pl008a), kLeiaute_pl008a))        \
  X(TkrvDS_pl008b, TkrvDS_pl008a)                                                                              \
  X(TkrvDS_pl008c, TkrvDS_pl008b)                                                                              \
  X(TkrvDS_pl008d, TkrvDS_pl008c)                                                                              \
  X(TkrvDS_pl008e, TkrvDS_pl008d)                                                                              \
  X(TkrvDS_pl008f, TkrvDS_pl008e)                                                                              \
  X(TkrvDS_pl008g, KRV_LEIAUTE(KRV_IMPOSTOS(TkrvDS_pl008f, kImpostos_pl008g), kLeiaute_pl008g))                \
  X(TkrvDS_pl008h, TkrvDS_pl008g)                                                                              \
  X(TkrvDS_pl008i, TkrvDS_pl008h)                                                                              \
  X(TkrvDS_pl008i1, TkrvDS_pl008i)                                                                             \
  X(TkrvDS_pl008i2, TkrvDS_pl008i1)                                                                            \
  X(TkrvDS_pl009,                                                                                              \
    KRV_LEIAUTE(KRV_IMPOSTOS(KRV_ICMS(TkrvDS_pl008i2, kICMS_pl009), kImpostos_pl009), kLeiaute_pl009))          \
  X(TkrvDS_pl009g, KRV_LEIAUTE(KRV_IMPOSTOS(KRV_ICMS(TkrvDS_pl009, kICMS_pl009g), kImpostos_pl009g), kLeiaute_pl009g)) \
  X(TkrvDS_pl009i, KRV_LEIAUTE(KRV_ICMS(TkrvDS_pl009g, kICMS_pl009i), kLeiaute_pl009i))                       \
  X(TkrvDS_pl009j, KRV_LEIAUTE(TkrvDS_pl009i, kLeiaute_pl009j))                                                \
  X(TkrvDS_pl009k, KRV_LEIAUTE(KRV_ICMS(TkrvDS_pl009j, kICMS_pl009k), kLeiaute_pl009k))                       \
  X(TkrvDS_pl009m, KRV_LEIAUTE(KRV_ICMS(TkrvDS_pl009k, kICMS_pl009m), kLeiaute_pl009m))                       \
  X(TkrvDS_pl009n, KRV_LEIAUTE(TkrvDS_pl009m, kLeiaute_pl009n))                                                \
  X(TkrvDS_pl009o, TkrvDS_pl009n)                                                                              \
  X(TkrvDS_pl009p, KRV_LEIAUTE(TkrvDS_pl009o, kLeiaute_pl009p))                                                \
  X(TkrvDS_pl009q, TkrvDS_pl009p)                                                                              \
  X(TkrvDS_pl010a, KRV_LEIAUTE(TkrvDS_pl009q, kLeiaute_pl010a))                                                \
  X(TkrvDS_pl010b, KRV_LEIAUTE(TkrvDS_pl010a, kLeiaute_pl010b))

#define KRV_DECLARE_LAYOUT_WRITER(Class, Parent) \
  class Class : public Parent {};
KRV_LAYOUT_WRITERS(KRV_DECLARE_LAYOUT_WRITER)
#undef KRV_DECLARE_LAYOUT_WRITER

// A new writer of the package's class, without dictionary; a value outside the enumeration raises as
// VersaoEsquemaParaVersaoManual does.
std::unique_ptr<TkrvNFeCustomDataSet> CriarEscritorNFe(TVersaoEsquema aVersaoEsquema, const std::string& aPathLog = "");
// The class name of a package's writer ("TkrvDS_pl010b").
const char* NomeClasseEscritorNFe(TVersaoEsquema aVersaoEsquema);

}  // namespace krv
