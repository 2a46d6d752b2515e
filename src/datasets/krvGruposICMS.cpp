// The ICMS writer and the group tables of the packages that change them. A list used unchanged by
// several packages is written once; the suffix of a list names the first package that has it.
#include "datasets/krvGruposICMS.h"

#include <algorithm>
#include <array>

#include "datasets/krvNFeCustomDataSet.h"

namespace krv {

namespace {

using TNome = std::string_view;

// ---- Up to pl_005f: the groups of the oldest schemas ----
constexpr TNome k40_005[] = {"orig_N11", "CST_N12"};
// The retained ST goes out here in vBCST_N21 and vICMSST_N23, the fields of the charged ST. From
// k60_006 on, ICMS60 has its own pair, vBCSTRet_N26 and vICMSSTRet_N27, so a value filled for one
// package is not picked up by the other.
constexpr TNome k60_005[] = {"orig_N11", "CST_N12", "vBCST_N21", "vICMSST_N23"};

// ---- From pl_006e ----
constexpr TNome k00_006[] = {"orig_N11", "CST_N12", "modBC_N13", "vBC_N15", "pICMS_N16", "vICMS_N17"};
// The own ICMS comes first and the ST block second, six names each. The NF-e schema declares each
// group as a sequence, so the place of a name in these lists matters as much as its presence.
constexpr TNome k10_006[] = {"orig_N11",    "CST_N12",    "modBC_N13",    "vBC_N15",   "pICMS_N16",   "vICMS_N17",
                             "modBCST_N18", "pMVAST_N19", "pRedBCST_N20", "vBCST_N21", "pICMSST_N22", "vICMSST_N23"};
constexpr TNome k20_006[] = {"orig_N11", "CST_N12", "modBC_N13", "pRedBC_N14", "vBC_N15", "pICMS_N16", "vICMS_N17"};
// ST fields alone, with no own ICMS. kSN202_006 has the same list with CSOSN_N12a in place of
// CST_N12.
constexpr TNome k30_006[] = {"orig_N11",     "CST_N12",   "modBCST_N18", "pMVAST_N19",
                             "pRedBCST_N20", "vBCST_N21", "pICMSST_N22", "vICMSST_N23"};
constexpr TNome k40_006[] = {"orig_N11", "CST_N12", "vICMS_N17", "motDesICMS_N28"};
// Holds both the retained pair (N26, N27) and the destination pair (N31, N32). EscreverGrupoICMS
// looks at these fields to decide whether an item with CST 41 belongs here rather than in ICMS40.
constexpr TNome kST_006[] = {"orig_N11",       "CST_N12",       "vBCSTRet_N26",
                             "vICMSSTRet_N27", "vBCSTDest_N31", "vICMSSTDest_N32"};
constexpr TNome k51_006[] = {"orig_N11", "CST_N12", "modBC_N13", "pRedBC_N14", "vBC_N15", "pICMS_N16", "vICMS_N17"};
constexpr TNome k60_006[] = {"orig_N11", "CST_N12", "vBCSTRet_N26", "vICMSSTRet_N27"};
constexpr TNome k70_006[] = {"orig_N11",  "CST_N12",     "modBC_N13",   "pRedBC_N14", "vBC_N15",
                             "pICMS_N16", "vICMS_N17",   "modBCST_N18", "pMVAST_N19", "pRedBCST_N20",
                             "vBCST_N21", "pICMSST_N22", "vICMSST_N23"};
// vBC_N15 stands before pRedBC_N14 here, the reverse of k20_006 and k70_006. The later ICMS90
// lists, ICMSPart and ICMSSN900 keep this order too, so a list copied from ICMS70 does not fit.
constexpr TNome k90_006[] = {"orig_N11",  "CST_N12",     "modBC_N13",   "vBC_N15",    "pRedBC_N14",
                             "pICMS_N16", "vICMS_N17",   "modBCST_N18", "pMVAST_N19", "pRedBCST_N20",
                             "vBCST_N21", "pICMSST_N22", "vICMSST_N23"};
// The thirteen fields of k90_006 followed by pBCOp_N25 and UFST_N24. A filled UFST_N24 is also
// what makes EscreverGrupoICMS choose this group.
constexpr TNome kPart_006[] = {"orig_N11",  "CST_N12",     "modBC_N13",   "vBC_N15",    "pRedBC_N14",
                               "pICMS_N16", "vICMS_N17",   "modBCST_N18", "pMVAST_N19", "pRedBCST_N20",
                               "vBCST_N21", "pICMSST_N22", "vICMSST_N23", "pBCOp_N25",  "UFST_N24"};
// This list and kSN102 carry no package suffix because they serve unchanged from pl_006e to
// pl_009m.
constexpr TNome kSN101[] = {"orig_N11", "CSOSN_N12a", "pCredSN_N29", "vCredICMSSN_N30"};
constexpr TNome kSN102[] = {"orig_N11", "CSOSN_N12a"};
// kSN202_006 plus the credit pair pCredSN_N29 and vCredICMSSN_N30 at the end.
constexpr TNome kSN201_006[] = {"orig_N11",  "CSOSN_N12a",  "modBCST_N18", "pMVAST_N19",  "pRedBCST_N20",
                                "vBCST_N21", "pICMSST_N22", "vICMSST_N23", "pCredSN_N29", "vCredICMSSN_N30"};
constexpr TNome kSN202_006[] = {"orig_N11",     "CSOSN_N12a", "modBCST_N18", "pMVAST_N19",
                                "pRedBCST_N20", "vBCST_N21",  "pICMSST_N22", "vICMSST_N23"};
constexpr TNome kSN500_006[] = {"orig_N11", "CSOSN_N12a", "vBCSTRet_N26", "vICMSSTRet_N27"};
// k90_006 with the CSOSN in place of the CST and the credit pair at the end. The relief fields
// that pl_008a adds to ICMS90 are not added here.
constexpr TNome kSN900_006[] = {"orig_N11",  "CSOSN_N12a",  "modBC_N13",   "vBC_N15",     "pRedBC_N14",
                                "pICMS_N16", "vICMS_N17",   "modBCST_N18", "pMVAST_N19",  "pRedBCST_N20",
                                "vBCST_N21", "pICMSST_N22", "vICMSST_N23", "pCredSN_N29", "vCredICMSSN_N30"};

// ---- From pl_008a: the relieved ICMS and the deferral of ICMS51 ----
constexpr TNome k20_008[] = {"orig_N11",  "CST_N12",   "modBC_N13",       "pRedBC_N14",    "vBC_N15",
                             "pICMS_N16", "vICMS_N17", "vICMSDeson_N27a", "motDesICMS_N28"};
constexpr TNome k30_008[] = {"orig_N11",  "CST_N12",     "modBCST_N18", "pMVAST_N19",      "pRedBCST_N20",
                             "vBCST_N21", "pICMSST_N22", "vICMSST_N23", "vICMSDeson_N27a", "motDesICMS_N28"};
// From layout 3.10 the relieved ICMS replaces vICMS in ICMS40: the schema refuses vICMS there.
constexpr TNome k40_008[] = {"orig_N11", "CST_N12", "vICMSDeson_N27a", "motDesICMS_N28"};
// The three deferral fields stand between the rate and vICMS_N17. Nothing is calculated in this
// unit: the operation value, the deferred part and the remaining vICMS must already be in the N
// table.
constexpr TNome k51_008[] = {"orig_N11",  "CST_N12",      "modBC_N13", "pRedBC_N14",    "vBC_N15",
                             "pICMS_N16", "vICMSOp_N16a", "pDif_N16b", "vICMSDif_N16c", "vICMS_N17"};
constexpr TNome k70_008[] = {"orig_N11",  "CST_N12",     "modBC_N13",   "pRedBC_N14",      "vBC_N15",
                             "pICMS_N16", "vICMS_N17",   "modBCST_N18", "pMVAST_N19",      "pRedBCST_N20",
                             "vBCST_N21", "pICMSST_N22", "vICMSST_N23", "vICMSDeson_N27a", "motDesICMS_N28"};
constexpr TNome k90_008[] = {"orig_N11",  "CST_N12",     "modBC_N13",   "vBC_N15",         "pRedBC_N14",
                             "pICMS_N16", "vICMS_N17",   "modBCST_N18", "pMVAST_N19",      "pRedBCST_N20",
                             "vBCST_N21", "pICMSST_N22", "vICMSST_N23", "vICMSDeson_N27a", "motDesICMS_N28"};

// ---- From pl_009: the poverty fund (FCP), the effective ICMS and the ST retained at the source ----
constexpr TNome k00_009[] = {"orig_N11",  "CST_N12",   "modBC_N13", "vBC_N15",
                             "pICMS_N16", "vICMS_N17", "pFCP_N17b", "vFCP_N17c"};
// The own FCP follows the own ICMS and the FCP of the ST follows the ST value, each with base,
// rate and value. k00_009 differs in that it has no vBCFCP_N17a, only rate and value.
constexpr TNome k10_009[] = {"orig_N11",      "CST_N12",      "modBC_N13",  "vBC_N15",     "pICMS_N16",
                             "vICMS_N17",     "vBCFCP_N17a",  "pFCP_N17b",  "vFCP_N17c",   "modBCST_N18",
                             "pMVAST_N19",    "pRedBCST_N20", "vBCST_N21",  "pICMSST_N22", "vICMSST_N23",
                             "vBCFCPST_N23a", "pFCPST_N23b",  "vFCPST_N23d"};
// The relieved ICMS is read from vICMSDeson_N28a from this package on, while the pl_008a lists
// read vICMSDeson_N27a. These are two different field names, so a list moved between the packages
// must have this name changed as well.
constexpr TNome k20_009[] = {"orig_N11",  "CST_N12",   "modBC_N13",       "pRedBC_N14",
                             "vBC_N15",   "pICMS_N16", "vICMS_N17",       "vBCFCP_N17a",
                             "pFCP_N17b", "vFCP_N17c", "vICMSDeson_N28a", "motDesICMS_N28"};
constexpr TNome k30_009[] = {"orig_N11",    "CST_N12",         "modBCST_N18",   "pMVAST_N19",    "pRedBCST_N20",
                             "vBCST_N21",   "pICMSST_N22",     "vICMSST_N23",   "vBCFCPST_N23a", "pFCPST_N23b",
                             "vFCPST_N23d", "vICMSDeson_N28a", "motDesICMS_N28"};
// The 4.00 schema has no FCP ST base in ICMS60: a value there would only get the NF-e rejected.
constexpr TNome k40_009[] = {"orig_N11", "CST_N12", "vICMSDeson_N28a", "motDesICMS_N28"};
// k60_009 with two more fields, vBCSTDest_N31 and vICMSSTDest_N32. An item with CST 60 that moves
// to ICMSST therefore keeps the whole of its ICMS60 content and gains the destination pair.
constexpr TNome kST_009[] = {
    "orig_N11",        "CST_N12",          "vBCSTRet_N26",   "pST_N26a",       "vICMSSubstituto_N26b",
    "vICMSSTRet_N27",  "vBCFCPSTRet_N27a", "pFCPSTRet_N27b", "vFCPSTRet_N27d", "vBCSTDest_N31",
    "vICMSSTDest_N32", "pRedBCEfet_N34",   "vBCEfet_N35",    "pICMSEfet_N36",  "vICMSEfet_N37"};
constexpr TNome k51_009[] = {"orig_N11",    "CST_N12",      "modBC_N13", "pRedBC_N14",    "vBC_N15",
                             "pICMS_N16",   "vICMSOp_N16a", "pDif_N16b", "vICMSDif_N16c", "vICMS_N17",
                             "vBCFCP_N17a", "pFCP_N17b",    "vFCP_N17c"};
constexpr TNome k60_009[] = {
    "orig_N11",       "CST_N12",          "vBCSTRet_N26",   "pST_N26a",       "vICMSSubstituto_N26b",
    "vICMSSTRet_N27", "vBCFCPSTRet_N27a", "pFCPSTRet_N27b", "vFCPSTRet_N27d", "pRedBCEfet_N34",
    "vBCEfet_N35",    "pICMSEfet_N36",    "vICMSEfet_N37"};
constexpr TNome k70_009[] = {
    "orig_N11",    "CST_N12",     "modBC_N13",     "pRedBC_N14",  "vBC_N15",     "pICMS_N16",       "vICMS_N17",
    "vBCFCP_N17a", "pFCP_N17b",   "vFCP_N17c",     "modBCST_N18", "pMVAST_N19",  "pRedBCST_N20",    "vBCST_N21",
    "pICMSST_N22", "vICMSST_N23", "vBCFCPST_N23a", "pFCPST_N23b", "vFCPST_N23d", "vICMSDeson_N28a", "motDesICMS_N28"};
constexpr TNome k90_009[] = {
    "orig_N11",    "CST_N12",     "modBC_N13",     "vBC_N15",     "pRedBC_N14",  "pICMS_N16",       "vICMS_N17",
    "vBCFCP_N17a", "pFCP_N17b",   "vFCP_N17c",     "modBCST_N18", "pMVAST_N19",  "pRedBCST_N20",    "vBCST_N21",
    "pICMSST_N22", "vICMSST_N23", "vBCFCPST_N23a", "pFCPST_N23b", "vFCPST_N23d", "vICMSDeson_N28a", "motDesICMS_N28"};
constexpr TNome kSN201_009[] = {"orig_N11",    "CSOSN_N12a",  "modBCST_N18",    "pMVAST_N19",    "pRedBCST_N20",
                                "vBCST_N21",   "pICMSST_N22", "vICMSST_N23",    "vBCFCPST_N23a", "pFCPST_N23b",
                                "vFCPST_N23d", "pCredSN_N29", "vCredICMSSN_N30"};
constexpr TNome kSN202_009[] = {"orig_N11",      "CSOSN_N12a",  "modBCST_N18", "pMVAST_N19",
                                "pRedBCST_N20",  "vBCST_N21",   "pICMSST_N22", "vICMSST_N23",
                                "vBCFCPST_N23a", "pFCPST_N23b", "vFCPST_N23d"};
// The same content as k60_009, under CSOSN_N12a. A change to the retained or effective ICMS in one
// of them normally concerns the other, and kST_009 too.
constexpr TNome kSN500_009[] = {
    "orig_N11",       "CSOSN_N12a",       "vBCSTRet_N26",   "pST_N26a",       "vICMSSubstituto_N26b",
    "vICMSSTRet_N27", "vBCFCPSTRet_N27a", "pFCPSTRet_N27b", "vFCPSTRet_N27d", "pRedBCEfet_N34",
    "vBCEfet_N35",    "pICMSEfet_N36",    "vICMSEfet_N37"};
// Only the ST side gains FCP fields here; unlike k90_009 there is no vBCFCP_N17a, pFCP_N17b or
// vFCP_N17c after vICMS_N17.
constexpr TNome kSN900_009[] = {"orig_N11",    "CSOSN_N12a",  "modBC_N13",      "vBC_N15",       "pRedBC_N14",
                                "pICMS_N16",   "vICMS_N17",   "modBCST_N18",    "pMVAST_N19",    "pRedBCST_N20",
                                "vBCST_N21",   "pICMSST_N22", "vICMSST_N23",    "vBCFCPST_N23a", "pFCPST_N23b",
                                "vFCPST_N23d", "pCredSN_N29", "vCredICMSSN_N30"};

// ---- From pl_009g: relieved ST and the deferred FCP ----
constexpr TNome k10_009g[] = {"orig_N11",      "CST_N12",      "modBC_N13",   "vBC_N15",           "pICMS_N16",
                              "vICMS_N17",     "vBCFCP_N17a",  "pFCP_N17b",   "vFCP_N17c",         "modBCST_N18",
                              "pMVAST_N19",    "pRedBCST_N20", "vBCST_N21",   "pICMSST_N22",       "vICMSST_N23",
                              "vBCFCPST_N23a", "pFCPST_N23b",  "vFCPST_N23d", "vICMSSTDeson_N33a", "motDesICMSST_N33b"};
// The deferred FCP repeats the pattern of the deferred ICMS: vFCP_N17c, then the percentage, the
// deferred value and the effective value.
constexpr TNome k51_009g[] = {"orig_N11",      "CST_N12",      "modBC_N13",    "pRedBC_N14",
                              "vBC_N15",       "pICMS_N16",    "vICMSOp_N16a", "pDif_N16b",
                              "vICMSDif_N16c", "vICMS_N17",    "vBCFCP_N17a",  "pFCP_N17b",
                              "vFCP_N17c",     "pFCPDif_N17d", "vFCPDif_N17e", "vFCPEfet_N17f"};
// The relieved ST has its own value and reason (N33a, N33b) and comes after the relieved own ICMS
// (N28a, N28); the two pairs are independent fields.
constexpr TNome k70_009g[] = {
    "orig_N11",     "CST_N12",         "modBC_N13",      "pRedBC_N14",        "vBC_N15",          "pICMS_N16",
    "vICMS_N17",    "vBCFCP_N17a",     "pFCP_N17b",      "vFCP_N17c",         "modBCST_N18",      "pMVAST_N19",
    "pRedBCST_N20", "vBCST_N21",       "pICMSST_N22",    "vICMSST_N23",       "vBCFCPST_N23a",    "pFCPST_N23b",
    "vFCPST_N23d",  "vICMSDeson_N28a", "motDesICMS_N28", "vICMSSTDeson_N33a", "motDesICMSST_N33b"};
constexpr TNome k90_009g[] = {
    "orig_N11",     "CST_N12",         "modBC_N13",      "vBC_N15",           "pRedBC_N14",       "pICMS_N16",
    "vICMS_N17",    "vBCFCP_N17a",     "pFCP_N17b",      "vFCP_N17c",         "modBCST_N18",      "pMVAST_N19",
    "pRedBCST_N20", "vBCST_N21",       "pICMSST_N22",    "vICMSST_N23",       "vBCFCPST_N23a",    "pFCPST_N23b",
    "vFCPST_N23d",  "vICMSDeson_N28a", "motDesICMS_N28", "vICMSSTDeson_N33a", "motDesICMSST_N33b"};

// ---- From pl_009i: the FCP of the shared-operation group ----
constexpr TNome kPart_009i[] = {"orig_N11",    "CST_N12",     "modBC_N13",   "vBC_N15",       "pRedBC_N14",
                                "pICMS_N16",   "vICMS_N17",   "modBCST_N18", "pMVAST_N19",    "pRedBCST_N20",
                                "vBCST_N21",   "pICMSST_N22", "vICMSST_N23", "vBCFCPST_N23a", "pFCPST_N23b",
                                "vFCPST_N23d", "pBCOp_N25",   "UFST_N24"};

// ---- From pl_009k: the single-phase fuel groups ----
constexpr TNome k02[] = {"orig_N11", "CST_N12", "qBCMono_N37a", "adRemICMS_N38", "vICMSMono_N39"};
// The first five names are those of k02; the retention fields and the reduction of the rate
// follow.
constexpr TNome k15[] = {"orig_N11",      "CST_N12",           "qBCMono_N37a",       "adRemICMS_N38",
                         "vICMSMono_N39", "qBCMonoReten_N39a", "adRemICMSReten_N40", "vICMSMonoReten_N41",
                         "pRedAdRem_N47", "motRedAdRem_N48"};
// vICMSMono_N39 closes this group, after the operation value and the deferral, whereas in k02 and
// k15 it directly follows adRemICMS_N38. The percentage is pDif_N42, a different field from the
// pDif_N16b of ICMS51.
constexpr TNome k53[] = {"orig_N11",         "CST_N12",  "qBCMono_N37a",     "adRemICMS_N38",
                         "vICMSMonoOp_N41a", "pDif_N42", "vICMSMonoDif_N43", "vICMSMono_N39"};
constexpr TNome k61[] = {"orig_N11", "CST_N12", "qBCMonoRet_N43a", "adRemICMSRet_N44", "vICMSMonoRet_N45"};

// ---- From pl_009m: whether the relieved ICMS is deducted, and the benefit code of ICMS51 ----
constexpr TNome k20_009m[] = {"orig_N11",        "CST_N12",        "modBC_N13",         "pRedBC_N14", "vBC_N15",
                              "pICMS_N16",       "vICMS_N17",      "vBCFCP_N17a",       "pFCP_N17b",  "vFCP_N17c",
                              "vICMSDeson_N28a", "motDesICMS_N28", "indDeduzDeson_N28b"};
constexpr TNome k30_009m[] = {"orig_N11",    "CST_N12",         "modBCST_N18",    "pMVAST_N19",        "pRedBCST_N20",
                              "vBCST_N21",   "pICMSST_N22",     "vICMSST_N23",    "vBCFCPST_N23a",     "pFCPST_N23b",
                              "vFCPST_N23d", "vICMSDeson_N28a", "motDesICMS_N28", "indDeduzDeson_N28b"};
constexpr TNome k40_009m[] = {"orig_N11", "CST_N12", "vICMSDeson_N28a", "motDesICMS_N28", "indDeduzDeson_N28b"};
// k51_009g with cBenefRBC_N14a inserted right after pRedBC_N14, the reduction it belongs to.
constexpr TNome k51_009m[] = {"orig_N11",     "CST_N12",      "modBC_N13",    "pRedBC_N14", "cBenefRBC_N14a",
                              "vBC_N15",      "pICMS_N16",    "vICMSOp_N16a", "pDif_N16b",  "vICMSDif_N16c",
                              "vICMS_N17",    "vBCFCP_N17a",  "pFCP_N17b",    "vFCP_N17c",  "pFCPDif_N17d",
                              "vFCPDif_N17e", "vFCPEfet_N17f"};
// indDeduzDeson_N28b stays with the own relief, before the relieved ST pair, and is not appended
// at the end. k90_009m places it the same way.
constexpr TNome k70_009m[] = {"orig_N11",           "CST_N12",           "modBC_N13",
                              "pRedBC_N14",         "vBC_N15",           "pICMS_N16",
                              "vICMS_N17",          "vBCFCP_N17a",       "pFCP_N17b",
                              "vFCP_N17c",          "modBCST_N18",       "pMVAST_N19",
                              "pRedBCST_N20",       "vBCST_N21",         "pICMSST_N22",
                              "vICMSST_N23",        "vBCFCPST_N23a",     "pFCPST_N23b",
                              "vFCPST_N23d",        "vICMSDeson_N28a",   "motDesICMS_N28",
                              "indDeduzDeson_N28b", "vICMSSTDeson_N33a", "motDesICMSST_N33b"};
constexpr TNome k90_009m[] = {"orig_N11",          "CST_N12",
                              "modBC_N13",         "vBC_N15",
                              "pRedBC_N14",        "pICMS_N16",
                              "vICMS_N17",         "vBCFCP_N17a",
                              "pFCP_N17b",         "vFCP_N17c",
                              "modBCST_N18",       "pMVAST_N19",
                              "pRedBCST_N20",      "vBCST_N21",
                              "pICMSST_N22",       "vICMSST_N23",
                              "vBCFCPST_N23a",     "pFCPST_N23b",
                              "vFCPST_N23d",       "vICMSDeson_N28a",
                              "motDesICMS_N28",    "indDeduzDeson_N28b",
                              "vICMSSTDeson_N33a", "motDesICMSST_N33b"};

// The fuel products of the ANP table whose CST 60 items carry the ICMSST group.
constexpr TNome kCombustiveisICMSST[] = {
    "210203001", "320101001", "320101002", "320102002", "320102001", "320102003", "320102005", "320201001", "320103001",
    "220102001", "320301001", "320103002", "820101032", "820101026", "820101027", "820101004", "820101005", "820101022",
    "820101031", "820101030", "820101014", "820101006", "820101016", "820101015", "820101025", "820101017", "820101018",
    "820101019", "820101020", "820101021", "420105001", "420101005", "420101004", "420102005", "420102004", "420104001",
    "820101033", "820101034", "420106001", "820101011", "820101003", "820101013", "820101012", "420106002", "830101001",
    "420301004", "420202001", "420301001", "420301002", "410103001", "410101001", "410102001", "430101004", "510101001",
    "510101002", "510102001", "510102002", "510201001", "510201003", "510301003", "510103001", "510301001"};
// A product dropped or added by accident stops the build, so the number must change together with
// the list. One code mistyped as another is not caught.
static_assert(std::size(kCombustiveisICMSST) == 62);

// Each code and the group it names; CST 41 and 60 may turn to ICMSST and CST 10 and 90 to ICMSPart.
struct TCodigoICMS {
  // Codigo is compared with the text of the field, so leading zeros count: "00" matches and "0"
  // does not. Both views point to string literals and stay valid for the whole run.
  TNome Codigo, Grupo;
  // A pointer to member, not a list: the same row gives a different list for each package, taken
  // as aEspec.*Campos. This is why one code table serves them all.
  TCamposICMS TEspecICMS::*Campos;
};
// The rows for 02, 15, 53 and 61 are present for every package, although only pl_009k and later
// have lists for them; Procurar filters them out for the others. Codes 40, 41 and 50 share ICMS40,
// and CST_N12 inside the group tells them apart.
constexpr TCodigoICMS kCodigosCST[] = {
    {"00", "ICMS00", &TEspecICMS::ICMS00}, {"10", "ICMS10", &TEspecICMS::ICMS10},
    {"20", "ICMS20", &TEspecICMS::ICMS20}, {"30", "ICMS30", &TEspecICMS::ICMS30},
    {"40", "ICMS40", &TEspecICMS::ICMS40}, {"41", "ICMS40", &TEspecICMS::ICMS40},
    {"50", "ICMS40", &TEspecICMS::ICMS40}, {"51", "ICMS51", &TEspecICMS::ICMS51},
    {"60", "ICMS60", &TEspecICMS::ICMS60}, {"70", "ICMS70", &TEspecICMS::ICMS70},
    {"90", "ICMS90", &TEspecICMS::ICMS90}, {"02", "ICMS02", &TEspecICMS::ICMS02},
    {"15", "ICMS15", &TEspecICMS::ICMS15}, {"53", "ICMS53", &TEspecICMS::ICMS53},
    {"61", "ICMS61", &TEspecICMS::ICMS61}};
// Several codes share a group: 102, 103, 300 and 400 go to ICMSSN102, and 202 and 203 to
// ICMSSN202. The CSOSN written inside the group keeps them distinct.
constexpr TCodigoICMS kCodigosCSOSN[] = {
    {"101", "ICMSSN101", &TEspecICMS::ICMSSN101}, {"102", "ICMSSN102", &TEspecICMS::ICMSSN102},
    {"103", "ICMSSN102", &TEspecICMS::ICMSSN102}, {"300", "ICMSSN102", &TEspecICMS::ICMSSN102},
    {"400", "ICMSSN102", &TEspecICMS::ICMSSN102}, {"201", "ICMSSN201", &TEspecICMS::ICMSSN201},
    {"202", "ICMSSN202", &TEspecICMS::ICMSSN202}, {"203", "ICMSSN202", &TEspecICMS::ICMSSN202},
    {"500", "ICMSSN500", &TEspecICMS::ICMSSN500}, {"900", "ICMSSN900", &TEspecICMS::ICMSSN900}};

// Null means either that the code is unknown or that the package has no such group, and callers
// treat both alike. Code "61" finds its row, but with k009i the ICMS61 list is empty and the
// result is null; with k009k the row is returned. The pointer refers to the static table and is
// not owned by the caller.
const TCodigoICMS* Procurar(std::span<const TCodigoICMS> aCodigos, const TEspecICMS& aEspec, TNome aCodigo) {
  for (const auto& c : aCodigos)
    if (c.Codigo == aCodigo) return (aEspec.*c.Campos).empty() ? nullptr : &c;
  return nullptr;
}

// Each package's table is the previous one with its changes.
constexpr TEspecICMS k005c{.Regra = TRegraICMS::Cst,
                           .ICMS00 = k00_006, .ICMS10 = k10_006, .ICMS20 = k20_006, .ICMS30 = k30_006,
                           .ICMS40 = k40_005, .ICMS51 = k51_006, .ICMS60 = k60_005, .ICMS70 = k70_006,
                           .ICMS90 = k90_006};
// The first package with ICMSST, ICMSPart and the CSOSN groups. Its rule lets EscreverGrupoICMS go
// past the plain CST lookup, which is all that k005c allows.
constexpr TEspecICMS k006e{.Regra = TRegraICMS::StRetido,
                           .ICMS00 = k00_006, .ICMS10 = k10_006, .ICMS20 = k20_006, .ICMS30 = k30_006,
                           .ICMS40 = k40_006, .ICMSST = kST_006, .ICMS51 = k51_006, .ICMS60 = k60_006,
                           .ICMS70 = k70_006, .ICMS90 = k90_006, .ICMSPart = kPart_006,
                           .ICMSSN101 = kSN101, .ICMSSN102 = kSN102, .ICMSSN201 = kSN201_006,
                           .ICMSSN202 = kSN202_006, .ICMSSN500 = kSN500_006, .ICMSSN900 = kSN900_006};
// Copying and then assigning happens at compile time, and the copied lists still refer to the same
// arrays. A group not assigned here keeps the pl_006e list, as do the rule, ICMS10, ICMS60 and
// ICMSST. A change to k006e thus reaches every later package that does not replace that group.
constexpr TEspecICMS k008a = [] {
  TEspecICMS e = k006e;
  e.ICMS20 = k20_008, e.ICMS30 = k30_008, e.ICMS40 = k40_008, e.ICMS51 = k51_008, e.ICMS70 = k70_008;
  e.ICMS90 = k90_008;
  return e;
}();
constexpr TEspecICMS k009 = [] {
  TEspecICMS e = k008a;
  // Changes the choice of group, not only its fields: CST 60 may now become ICMSST, and only the
  // destination fields count as a sign of it. Every later package inherits this rule through the
  // copies.
  e.Regra = TRegraICMS::StDestino;
  e.ICMS00 = k00_009, e.ICMS10 = k10_009, e.ICMS20 = k20_009, e.ICMS30 = k30_009, e.ICMS40 = k40_009;
  e.ICMSST = kST_009, e.ICMS51 = k51_009, e.ICMS60 = k60_009, e.ICMS70 = k70_009, e.ICMS90 = k90_009;
  e.ICMSSN201 = kSN201_009, e.ICMSSN202 = kSN202_009, e.ICMSSN500 = kSN500_009, e.ICMSSN900 = kSN900_009;
  return e;
}();
constexpr TEspecICMS k009g = [] {
  TEspecICMS e = k009;
  e.ICMS10 = k10_009g, e.ICMS51 = k51_009g, e.ICMS70 = k70_009g, e.ICMS90 = k90_009g;
  return e;
}();
constexpr TEspecICMS k009i = [] {
  TEspecICMS e = k009g;
  e.ICMSPart = kPart_009i;
  return e;
}();
// Giving these four lists a value is what switches the codes 02, 15, 53 and 61 on; no other code
// needs to know the package.
constexpr TEspecICMS k009k = [] {
  TEspecICMS e = k009i;
  e.ICMS02 = k02, e.ICMS15 = k15, e.ICMS53 = k53, e.ICMS61 = k61;
  return e;
}();
constexpr TEspecICMS k009m = [] {
  TEspecICMS e = k009k;
  e.ICMS20 = k20_009m, e.ICMS30 = k30_009m, e.ICMS40 = k40_009m, e.ICMS51 = k51_009m, e.ICMS70 = k70_009m;
  e.ICMS90 = k90_009m;
  return e;
}();

}  // namespace

// Copies of compile-time constants, so they are ready before any dynamic initialisation and other
// units may use them in their own static objects.
const TEspecICMS kICMS_pl005c = k005c, kICMS_pl006e = k006e, kICMS_pl008a = k008a, kICMS_pl009 = k009,
                 kICMS_pl009g = k009g, kICMS_pl009i = k009i, kICMS_pl009k = k009k, kICMS_pl009m = k009m;

// Compares the whole text: an empty code, or one with spaces or punctuation, is not found.
bool CombustivelComICMSST(std::string_view aCodigoANP) {
  return std::find(std::begin(kCombustiveisICMSST), std::end(kCombustiveisICMSST), aCodigoANP) !=
         std::end(kCombustiveisICMSST);
}

// Writes the ICMS group of one item from the current values of the N table. The candidates are
// tried in a fixed order, by CST, then ICMSPart, then CSOSN, and each later match overwrites the
// earlier one, so at most one group remains. The order of these steps is therefore the precedence.
void TkrvNFeCustomDataSet::EscreverGrupoICMS(const TEspecICMS& aEspec, std::string& aResult) {
  TXmlDataSetNFe& icms = Parte('N');
  auto valor = [&](TNome aCampo) { return icms.FieldByName(aCampo).AsString(); };
  // Tests the text, not the number: a zero that the field gives as "0.00" counts as filled and can
  // change the group.
  auto preenchido = [&](TNome aCampo) { return !valor(aCampo).empty(); };
  auto grupo = [&](TNome aNome, TCamposICMS aCampos) {
    std::string xml;
    GerarXMLListaCampos(icms, aCampos, xml);
    return Envolver(aNome, xml);
  };
  // The caller's string may hold an earlier item's XML, and below it is assigned only when a code
  // matches.
  aResult.clear();
  const std::string cst = valor("CST_N12");
  // An empty CST, as in an item that has only a CSOSN, matches no row and gives null.
  const TCodigoICMS* codigo = Procurar(kCodigosCST, aEspec, cst);
  // With this rule the CST alone decides. The CSOSN, UFST_N24 and the ST fields are not looked at,
  // so CST 41 stays in ICMS40 whatever else is filled. It must return here, since the steps below
  // rely on groups that k005c does not have.
  if (aEspec.Regra == TRegraICMS::Cst) {
    aResult = Envolver("ICMS", codigo ? grupo(codigo->Grupo, aEspec.*codigo->Campos) : std::string());
    return;
  }
  const bool destino = aEspec.Regra == TRegraICMS::StDestino;
  // Under StDestino the retained fields do not count, because ICMS60 carries them itself. Example:
  // CST 60 with only vBCSTRet_N26 filled gives false under pl_009, and filling vICMSSTDest_N32
  // makes it true. Under StRetido the retained fields count, which matters only for CST 41.
  const bool comST = destino ? preenchido("vBCSTDest_N31") || preenchido("vICMSSTDest_N32")
                             : preenchido("vBCSTRet_N26") || preenchido("vICMSSTRet_N27") || preenchido("vBCSTDest_N31");
  if (codigo) {
    // CST 41 turns under both rules, CST 60 only under StDestino. For CST 60 the fuel code is
    // enough by itself: product 210203001 goes to ICMSST even with no destination value. The L1
    // table is read only when CST 60 has no destination value, and as it stands at the call, so it
    // must already hold the fuel data of the same item.
    const bool viraST = (cst == "41" && comST) ||
                        (cst == "60" && destino &&
                         (comST || CombustivelComICMSST(FindDataSet("L1").FieldByName("cProdANP_LA02").AsString())));
    aResult = viraST ? grupo("ICMSST", aEspec.ICMSST) : grupo(codigo->Grupo, aEspec.*codigo->Campos);
  }
  // Replaces the ICMS10 or ICMS90 group just built. CST 90 with UFST_N24 filled ends as ICMSPart;
  // with it empty, ICMS90 stays.
  if ((cst == "10" || cst == "90") && preenchido("UFST_N24")) aResult = grupo("ICMSPart", aEspec.ICMSPart);
  // Comes last so that the CSOSN prevails when an item has both codes: CST 00 with CSOSN 102 is
  // written as ICMSSN102. An empty or unknown CSOSN leaves the earlier result untouched.
  if (const TCodigoICMS* sn = Procurar(kCodigosCSOSN, aEspec, valor("CSOSN_N12a")))
    aResult = grupo(sn->Grupo, aEspec.*sn->Campos);
  // aResult is still empty here when neither code led to a group, which is why this uses
  // SeNaoVazio where the Cst branch calls Envolver even without a group.
  aResult = SeNaoVazio("ICMS", aResult);
}

}  // namespace krv
