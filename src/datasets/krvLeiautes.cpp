// The writer of the groups of infNFe from layout 2.00 on and the tables of the packages that change
// them. A list used unchanged by several packages is written once; its suffix names the first package
// that has it.
#include "datasets/krvLeiautes.h"

#include <algorithm>

#include "common/krvNFeException.h"
#include "datasets/krvNFeCustomDataSet.h"

namespace krv {

namespace {

using TNome = std::string_view;
using TEscritor = TkrvNFeCustomDataSet;

// ---- Part lists ----
constexpr TNome kPartesNFe_006[] = {"A", "B", "C",       "D",   "E",     "F",       "G",       "X",       "W",
                                    "Y", "Z", "REBOQUE", "VOL", "LACRE", "PROCREF", "OBSCONT", "MANAGER", "CANA"};
// Item parts of layout 2.00. AdicionarPartes turns such names into data set pointers in the order
// given, so each has to be a name FindDataSet knows.
constexpr TNome kPartesItem_006[] = {"H", "I", "J", "K", "L", "M", "N",  "O",   "P",
                                     "Q", "R", "S", "T", "U", "V", "DI", "ADI", "L1"};
// Layout 3.10 adds AUTXML between G and X; the rest is as in kPartesNFe_006.
constexpr TNome kPartesNFe_008[] = {"A", "B", "C",       "D",   "E",     "F",       "G",       "AUTXML",  "X",   "W",
                                    "Y", "Z", "REBOQUE", "VOL", "LACRE", "PROCREF", "OBSCONT", "MANAGER", "CANA"};
// Adds NVE, UA, DETEXPORT, EXPORTIND and L2, in step with the writers that kProd_008a and
// kPosImposto_008 start to call.
constexpr TNome kPartesItem_008a[] = {"H", "I", "NVE", "J",  "K", "L",  "M",   "N",         "O",         "P",  "Q", "R",
                                      "S", "T", "U",   "UA", "V", "DI", "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2"};
// Adds NA, the part read by the ICMSUFDest writer that kImposto_008g appends.
constexpr TNome kPartesItem_008g[] = {"H",  "I", "NVE", "J",   "K",         "L",         "M",  "N",
                                      "NA", "O", "P",   "Q",   "R",         "S",         "T",  "U",
                                      "UA", "V", "DI",  "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2"};
// Adds YA01, YA, YB and ZD, the parts behind the pag, infIntermed and infRespTec groups that
// kInfNFe_009 starts to write.
constexpr TNome kPartesNFe_009[] = {"A",       "B",   "C",     "D",       "E",       "F",       "G",   "AUTXML",
                                    "X",       "W",   "Y",     "YA01",    "YA",      "YB",      "Z",   "ZD",
                                    "REBOQUE", "VOL", "LACRE", "PROCREF", "OBSCONT", "MANAGER", "CANA"};
// Adds I80, read for the rastro elements of prod.
constexpr TNome kPartesItem_009[] = {"H",  "I",  "I80", "NVE",       "J",         "K",  "L", "M", "N",
                                     "NA", "O",  "P",   "Q",         "R",         "S",  "T", "U", "UA",
                                     "V",  "DI", "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2"};
// Adds V01, in the same package where kPosImposto_009i adds ConvPartObsItem.
constexpr TNome kPartesItem_009i[] = {"H",  "I",   "I80", "NVE", "J",         "K",         "L",  "M", "N",
                                      "NA", "O",   "P",   "Q",   "R",         "S",         "T",  "U", "UA",
                                      "V",  "V01", "DI",  "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2"};
// Adds LA18, the origin records that kComb_009k writes as origComb.
constexpr TNome kPartesItem_009k[] = {"H",  "I",   "I80", "NVE", "J",         "K",         "L",  "M",  "N",
                                      "NA", "O",   "P",   "Q",   "R",         "S",         "T",  "U",  "UA",
                                      "V",  "V01", "DI",  "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2", "LA18"};
// Adds I05G, the presumed credit records that kProd_009m writes after cBenef.
constexpr TNome kPartesItem_009m[] = {"H",  "I",   "I80",       "NVE",       "J",  "K",  "L",    "M",   "N", "NA",
                                      "O",  "P",   "Q",         "R",         "S",  "T",  "U",    "UA",  "V", "V01",
                                      "DI", "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2", "LA18", "I05G"};
// Adds UB, VB and VC, for the writers of the same letters that kImposto_010a and kPosImposto_010a
// append.
constexpr TNome kPartesItem_010a[] = {
    "H", "I",  "I80", "NVE", "J",  "K",   "L",         "M",         "N",  "NA", "O",    "P",    "Q",  "R",  "S", "T",
    "U", "UA", "V",   "V01", "DI", "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2", "LA18", "I05G", "UB", "VB", "VC"};
// Adds ZF, the part behind the agropecuario group.
constexpr TNome kPartesNFe_009p[] = {"A",       "B",   "C",     "D",       "E",       "F",       "G",    "AUTXML",
                                     "X",       "W",   "Y",     "YA01",    "YA",      "YB",      "Z",    "ZD",
                                     "REBOQUE", "VOL", "LACRE", "PROCREF", "OBSCONT", "MANAGER", "CANA", "ZF"};
// Adds BB, the keys that kIde_010b writes as gPagAntecipado at the end of ide.
constexpr TNome kPartesNFe_010b[] = {"A",     "B",       "C",       "D",       "E",    "F",  "G",  "AUTXML",  "X",
                                     "W",     "Y",       "YA01",    "YA",      "YB",   "Z",  "ZD", "REBOQUE", "VOL",
                                     "LACRE", "PROCREF", "OBSCONT", "MANAGER", "CANA", "ZF", "BB"};

// ---- infNFe and det ----
constexpr TEscritorGrupo kInfNFe_006[] = {&TEscritor::ConvPartA, &TEscritor::ConvPartB,     &TEscritor::ConvPartC,
                                          &TEscritor::ConvPartD, &TEscritor::ConvPartE,     &TEscritor::ConvPartF,
                                          &TEscritor::ConvPartG, &TEscritor::ConvPartItens, &TEscritor::ConvPartW,
                                          &TEscritor::ConvPartX, &TEscritor::ConvPartY,     &TEscritor::ConvPartZ};
// The writers run in list order, so the list is the child order of infNFe: autXML stands between
// part G and the items. The entries are member pointers, and a pointer to a virtual member calls
// the override of the package class, so one list serves classes that replace a group.
constexpr TEscritorGrupo kInfNFe_008[] = {&TEscritor::ConvPartA, &TEscritor::ConvPartB,      &TEscritor::ConvPartC,
                                          &TEscritor::ConvPartD, &TEscritor::ConvPartE,      &TEscritor::ConvPartF,
                                          &TEscritor::ConvPartG, &TEscritor::ConvPartAutXML, &TEscritor::ConvPartItens,
                                          &TEscritor::ConvPartW, &TEscritor::ConvPartX,      &TEscritor::ConvPartY,
                                          &TEscritor::ConvPartZ};
// Adds YA01 and YB between Y and Z, and ZD after Z. ConvPartYA is not listed because ConvPartYA01
// calls it to fill pag; listing it too would write the detPag elements a second time outside the
// group.
constexpr TEscritorGrupo kInfNFe_009[] = {
    &TEscritor::ConvPartA,     &TEscritor::ConvPartB,  &TEscritor::ConvPartC, &TEscritor::ConvPartD,
    &TEscritor::ConvPartE,     &TEscritor::ConvPartF,  &TEscritor::ConvPartG, &TEscritor::ConvPartAutXML,
    &TEscritor::ConvPartItens, &TEscritor::ConvPartW,  &TEscritor::ConvPartX, &TEscritor::ConvPartY,
    &TEscritor::ConvPartYA01,  &TEscritor::ConvPartYB, &TEscritor::ConvPartZ, &TEscritor::ConvPartZD};
// Only the agropecuario group is new, and it closes infNFe.
constexpr TEscritorGrupo kInfNFe_009p[] = {
    &TEscritor::ConvPartA,     &TEscritor::ConvPartB,  &TEscritor::ConvPartC, &TEscritor::ConvPartD,
    &TEscritor::ConvPartE,     &TEscritor::ConvPartF,  &TEscritor::ConvPartG, &TEscritor::ConvPartAutXML,
    &TEscritor::ConvPartItens, &TEscritor::ConvPartW,  &TEscritor::ConvPartX, &TEscritor::ConvPartY,
    &TEscritor::ConvPartYA01,  &TEscritor::ConvPartYB, &TEscritor::ConvPartZ, &TEscritor::ConvPartZD,
    &TEscritor::ConvPartZF};
// The children of imposto. The order is not alphabetical: U stands between P and Q, ahead of PIS
// and COFINS, and sorting the list would change the XML sequence.
constexpr TEscritorGrupo kImposto_006e[] = {&TEscritor::ConvPartN, &TEscritor::ConvPartO, &TEscritor::ConvPartP,
                                            &TEscritor::ConvPartU, &TEscritor::ConvPartQ, &TEscritor::ConvPartR,
                                            &TEscritor::ConvPartS, &TEscritor::ConvPartT};
// Puts M first, so vTotTrib opens imposto, ahead of ICMS.
constexpr TEscritorGrupo kImposto_006r[] = {&TEscritor::ConvPartM, &TEscritor::ConvPartN, &TEscritor::ConvPartO,
                                            &TEscritor::ConvPartP, &TEscritor::ConvPartU, &TEscritor::ConvPartQ,
                                            &TEscritor::ConvPartR, &TEscritor::ConvPartS, &TEscritor::ConvPartT};
// Appends convPartNA after T. The base writer of NA gives nothing, so the group shows only in
// classes whose tax table has an ICMSUFDest list; kImpostos_pl008g, used by the same package, is
// the first with one.
constexpr TEscritorGrupo kImposto_008g[] = {
    &TEscritor::ConvPartM, &TEscritor::ConvPartN, &TEscritor::ConvPartO, &TEscritor::ConvPartP, &TEscritor::ConvPartU,
    &TEscritor::ConvPartQ, &TEscritor::ConvPartR, &TEscritor::ConvPartS, &TEscritor::ConvPartT, &TEscritor::convPartNA};
// Appends UB, so the selective tax and IBS/CBS close imposto.
constexpr TEscritorGrupo kImposto_010a[] = {&TEscritor::ConvPartM,  &TEscritor::ConvPartN, &TEscritor::ConvPartO,
                                            &TEscritor::ConvPartP,  &TEscritor::ConvPartU, &TEscritor::ConvPartQ,
                                            &TEscritor::ConvPartR,  &TEscritor::ConvPartS, &TEscritor::ConvPartT,
                                            &TEscritor::convPartNA, &TEscritor::ConvPartUB};
// Groups written after imposto is closed, still inside det.
constexpr TEscritorGrupo kPosImposto_006[] = {&TEscritor::ConvPartV};
// The returned tax of part UA goes between imposto and part V.
constexpr TEscritorGrupo kPosImposto_008[] = {&TEscritor::ConvPartUA, &TEscritor::ConvPartV};
constexpr TEscritorGrupo kPosImposto_009i[] = {&TEscritor::ConvPartUA, &TEscritor::ConvPartV,
                                               &TEscritor::ConvPartObsItem};
// VB and VC follow the item observations and are the last children of det.
constexpr TEscritorGrupo kPosImposto_010a[] = {&TEscritor::ConvPartUA, &TEscritor::ConvPartV,
                                               &TEscritor::ConvPartObsItem, &TEscritor::ConvPartVB,
                                               &TEscritor::ConvPartVC};

// ---- ide ----
constexpr TNome kIde1_006[] = {"cUF_B02", "cNF_B03",  "natOp_B04",   "indPag_B05",   "mod_B06",  "serie_B07",
                               "nNF_B08", "dEmi_B09", "dSaiEnt_B10", "hSaiEnt_B10a", "tpNF_B11", "cMunFG_B12"};
// Layout 2.00 cuts the ide fields in two because the references stand between cMunFG and tpImp.
constexpr TNome kIde2_006[] = {"tpImp_B21",   "tpEmis_B22",  "cDV_B23",    "tpAmb_B24", "finNFe_B25",
                               "procEmi_B26", "verProc_B27", "dhCont_B28", "xJust_B29"};
// dhEmi and dhSaiEnt replace dEmi, dSaiEnt and hSaiEnt, so date and time share one field; idDest
// is new. The access key reads the issue date by the name in DataEmissao, which k008a changes
// along with this list.
constexpr TNome kIde1_008[] = {"cUF_B02", "cNF_B03",   "natOp_B04",    "indPag_B05", "mod_B06",     "serie_B07",
                               "nNF_B08", "dhEmi_B09", "dhSaiEnt_B10", "tpNF_B11",   "idDest_B11a", "cMunFG_B12"};
// indFinal and indPres are new, between finNFe and procEmi.
constexpr TNome kIde2_008[] = {"tpImp_B21",   "tpEmis_B22",    "cDV_B23",      "tpAmb_B24",
                               "finNFe_B25",  "indFinal_B25a", "indPres_B25b", "procEmi_B26",
                               "verProc_B27", "dhCont_B28",    "xJust_B29"};
// indPag leaves ide here and comes back in kPag_009 as a field of each payment.
constexpr TNome kIde1_009[] = {"cUF_B02",   "cNF_B03",      "natOp_B04", "mod_B06",     "serie_B07", "nNF_B08",
                               "dhEmi_B09", "dhSaiEnt_B10", "tpNF_B11",  "idDest_B11a", "cMunFG_B12"};
// indIntermed is new, right after indPres.
constexpr TNome kIde2_009[] = {"tpImp_B21",   "tpEmis_B22",    "cDV_B23",      "tpAmb_B24",
                               "finNFe_B25",  "indFinal_B25a", "indPres_B25b", "indIntermed_B25c",
                               "procEmi_B26", "verProc_B27",   "dhCont_B28",   "xJust_B29"};
// Ends with cMunFGIBS, after cMunFG.
constexpr TNome kIde1_010a[] = {"cUF_B02",   "cNF_B03",     "natOp_B04",  "mod_B06",
                                "serie_B07", "nNF_B08",     "dhEmi_B09",  "dhSaiEnt_B10",
                                "tpNF_B11",  "idDest_B11a", "cMunFG_B12", "cMunFGIBS_B12a"};
// tpNFDebito and tpNFCredito go between finNFe and indFinal. The table of pl_010b reuses this list
// unchanged.
constexpr TNome kIde2_010a[] = {"tpImp_B21",    "tpEmis_B22",       "cDV_B23",           "tpAmb_B24",
                                "finNFe_B25",   "tpNFDebito_B25_1", "tpNFCredito_B25_2", "indFinal_B25a",
                                "indPres_B25b", "indIntermed_B25c", "procEmi_B26",       "verProc_B27",
                                "dhCont_B28",   "xJust_B29"};
// Only dPrevEntrega is new, between dhSaiEnt and tpNF.
constexpr TNome kIde1_010b[] = {"cUF_B02",     "cNF_B03",    "natOp_B04",     "mod_B06",           "serie_B07",
                                "nNF_B08",     "dhEmi_B09",  "dhSaiEnt_B10",  "dPrevEntrega_B10a", "tpNF_B11",
                                "idDest_B11a", "cMunFG_B12", "cMunFGIBS_B12a"};
constexpr TNome kCompraGov_010a[] = {"tpEnteGov_B32", "pRedutor_B33"};
// tpOperGov joins at the end of the group.
constexpr TNome kCompraGov_010b[] = {"tpEnteGov_B32", "pRedutor_B33", "tpOperGov_B34"};
// A piece is a field list or a writer, and EscreverPecas joins the pieces in order: fields up to
// cMunFG, then the NFref elements, then the fields from tpImp on.
constexpr TPeca kIde_006[] = {{.Campos = kIde1_006}, {.Escritor = &TEscritor::ConvPartRef}, {.Campos = kIde2_006}};
// From layout 3.10 the references close ide: between the two lists the schema refuses them.
constexpr TPeca kIde_008[] = {{.Campos = kIde1_008}, {.Campos = kIde2_008}, {.Escritor = &TEscritor::ConvPartRef}};
constexpr TPeca kIde_009[] = {{.Campos = kIde1_009}, {.Campos = kIde2_009}, {.Escritor = &TEscritor::ConvPartRef}};
// gCompraGov is wrapped with SeNaoVazio, so ide carries it only when one of its fields has text.
// The untagged pieces put their fields directly into ide.
constexpr TPeca kIde_010a[] = {{.Campos = kIde1_010a},
                               {.Campos = kIde2_010a},
                               {.Escritor = &TEscritor::ConvPartRef},
                               {.Campos = kCompraGov_010a, .Tag = "gCompraGov", .Envolve = TEnvolve::SeNaoVazio}};
// ConvPartBB comes last, so gPagAntecipado closes ide.
constexpr TPeca kIde_010b[] = {{.Campos = kIde1_010b},
                               {.Campos = kIde2_010a},
                               {.Escritor = &TEscritor::ConvPartRef},
                               {.Campos = kCompraGov_010b, .Tag = "gCompraGov", .Envolve = TEnvolve::SeNaoVazio},
                               {.Escritor = &TEscritor::ConvPartBB}};

// ---- emit, dest, retirada and entrega ----
constexpr TNome kEmit1[] = {"CNPJ_C02", "CPF_C02a", "xNome_C03", "xFant_C04"};
// The address fields have a list of their own so that one piece can wrap them in enderEmit.
constexpr TNome kEmit2[] = {"xLgr_C06", "nro_C07", "xCpl_C08",  "xBairro_C09", "cMun_C10", "xMun_C11",
                            "UF_C12",   "CEP_C13", "cPais_C14", "xPais_C15",   "fone_C16"};
constexpr TNome kEmit3[] = {"IE_C17", "IEST_C18", "IM_C19", "CNAE_C20", "CRT_C21"};
// enderEmit is written even when no address field has a value; the fields before and after it are
// direct children of emit. No later package assigns Emit again, so a change here reaches every
// table below.
constexpr TPeca kEmit[] = {{.Campos = kEmit1}, {.Campos = kEmit2, .Tag = "enderEmit", .Envolve = TEnvolve::Sempre},
                           {.Campos = kEmit3}};
constexpr TNome kDestId_006[] = {"CNPJ_E02", "CPF_E03", "xNome_E04"};
constexpr TNome kDestEnder[] = {"xLgr_E06", "nro_E07", "xCpl_E08",  "xBairro_E09", "cMun_E10", "xMun_E11",
                                "UF_E12",   "CEP_E13", "cPais_E14", "xPais_E15",   "fone_E16"};
constexpr TNome kDestFim_006[] = {"IE_E17", "ISUF_E18", "email_E19"};
// idEstrangeiro is new, between CPF and xNome. EscreverDest searches the generated text for the
// tags of the first three fields, so a field renamed here has to be renamed in that test too.
constexpr TNome kDestId_008[] = {"CNPJ_E02", "CPF_E03", "idEstrangeiro_E03a", "xNome_E04"};
// indIEDest opens the fields after the address, and IM joins after ISUF.
constexpr TNome kDestFim_008[] = {"indIEDest_E16a", "IE_E17", "ISUF_E18", "IM_E18a", "email_E19"};
// The first explicit list for this part. k006e leaves Retirada and Entrega empty, and
// EscreverLocal then writes the whole part.
constexpr TNome kRetirada_008[] = {"CNPJ_F02",    "CPF_F02a", "xLgr_F03", "nro_F04", "xCpl_F05",
                                   "xBairro_F06", "cMun_F07", "xMun_F08", "UF_F09"};
constexpr TNome kEntrega_008[] = {"CNPJ_G02",    "CPF_G02a", "xLgr_G03", "nro_G04", "xCpl_G05",
                                  "xBairro_G06", "cMun_G07", "xMun_G08", "UF_G09"};
// Adds xNome after the document, and CEP, country, phone, e-mail and IE after UF.
constexpr TNome kRetirada_009[] = {"CNPJ_F02",    "CPF_F02a", "xNome_F02b", "xLgr_F03", "nro_F04", "xCpl_F05",
                                   "xBairro_F06", "cMun_F07", "xMun_F08",   "UF_F09",   "CEP_F10", "cPais_F11",
                                   "xPais_F12",   "fone_F13", "email_F14",  "IE_F15"};
// The same tags in the same order as kRetirada_009, read from part G.
constexpr TNome kEntrega_009[] = {"CNPJ_G02",    "CPF_G02a", "xNome_G02b", "xLgr_G03", "nro_G04", "xCpl_G05",
                                  "xBairro_G06", "cMun_G07", "xMun_G08",   "UF_G09",   "CEP_G10", "cPais_G11",
                                  "xPais_G12",   "fone_G13", "email_G14",  "IE_G15"};

// ---- NFref ----
constexpr TNome kRefNF_006[] = {"cUF_B15", "AAMM_B16", "CNPJ_B17", "mod_B18", "serie_B19", "nNF_B20"};
constexpr TNome kRefNFP_006[] = {"cUF_B20b", "AAMM_B20c", "CNPJ_B20d",  "CPF_B20e",
                                 "IE_B20f",  "mod_B20g",  "serie_B20h", "nNF_B20ha"};
constexpr TNome kRefECF_006[] = {"mod_B20k", "nECF_B20l", "nCOO_B20m"};
// The same tags as kRefNF_006 under other field numbers. The text before the underscore gives the
// tag, so cUF_B15 and cUF_BA04 both write cUF.
constexpr TNome kRefNF_008[] = {"cUF_BA04", "AAMM_BA05", "CNPJ_BA06", "mod_BA07", "serie_BA08", "nNF_BA09"};
constexpr TNome kRefNFP_008[] = {"cUF_BA11", "AAMM_BA12", "CNPJ_BA13",  "CPF_BA14",
                                 "IE_BA15",  "mod_BA16",  "serie_BA17", "nNF_BA18"};
constexpr TNome kRefECF_008[] = {"mod_BA21", "nECF_BA22", "nCOO_BA23"};

// ---- prod and comb ----
constexpr TNome kProd_006[] = {"cProd_I02",    "cEAN_I03",  "xProd_I04",   "NCM_I05",      "EXTIPI_I06",
                               "CFOP_I08",     "uCom_I09",  "qCom_I10",    "vUnCom_I10a",  "vProd_I11",
                               "cEANTrib_I12", "uTrib_I13", "qTrib_I14",   "vUnTrib_I14a", "vFrete_I15",
                               "vSeg_I16",     "vDesc_I17", "vOutro_I17a", "indTot_I17b"};
// Kept apart from kProd_006 because the DI groups come between indTot and xPed.
constexpr TNome kPedido_006[] = {"xPed_I30", "nItemPed_I31"};
// nFCI joins the order fields; this list is the whole difference between kProd_006s and
// kProd_006e.
constexpr TNome kPedido_006s[] = {"xPed_I30", "nItemPed_I31", "nFCI_I70"};
// prod is cut after NCM because the NVE elements follow it.
constexpr TNome kProdId_008[] = {"cProd_I02", "cEAN_I03", "xProd_I04", "NCM_I05"};
// The rest of kProd_006, from EXTIPI on, in the same order.
constexpr TNome kProdValores_008a[] = {"EXTIPI_I06", "CFOP_I08",     "uCom_I09",  "qCom_I10",    "vUnCom_I10a",
                                       "vProd_I11",  "cEANTrib_I12", "uTrib_I13", "qTrib_I14",   "vUnTrib_I14a",
                                       "vFrete_I15", "vSeg_I16",     "vDesc_I17", "vOutro_I17a", "indTot_I17b"};
// CEST goes first, so it lands right after the NVE elements.
constexpr TNome kProdValores_008g[] = {
    "CEST_I05c", "EXTIPI_I06", "CFOP_I08",     "uCom_I09",   "qCom_I10", "vUnCom_I10a", "vProd_I11",   "cEANTrib_I12",
    "uTrib_I13", "qTrib_I14",  "vUnTrib_I14a", "vFrete_I15", "vSeg_I16", "vDesc_I17",   "vOutro_I17a", "indTot_I17b"};
// indEscala, CNPJFab and cBenef follow CEST, ahead of EXTIPI.
constexpr TNome kProdValores_009[] = {"CEST_I05c",    "indEscala_I05d", "CNPJFab_I05e", "cBenef_I05f",  "EXTIPI_I06",
                                      "CFOP_I08",     "uCom_I09",       "qCom_I10",     "vUnCom_I10a",  "vProd_I11",
                                      "cEANTrib_I12", "uTrib_I13",      "qTrib_I14",    "vUnTrib_I14a", "vFrete_I15",
                                      "vSeg_I16",     "vDesc_I17",      "vOutro_I17a",  "indTot_I17b"};
// The same three tags as kPedido_006s, with xPed and nItemPed read from fields with other numbers.
constexpr TNome kPedido_008[] = {"xPed_I60", "nItemPed_I61", "nFCI_I70"};
// cBarra follows cEAN, just as cBarraTrib follows cEANTrib in kProdValores_009g.
constexpr TNome kProdId_009g[] = {"cProd_I02", "cEAN_I03", "cBarra_I03a", "xProd_I04", "NCM_I05"};
constexpr TNome kProdValores_009g[] = {"CEST_I05c",    "indEscala_I05d",  "CNPJFab_I05e", "cBenef_I05f", "EXTIPI_I06",
                                       "CFOP_I08",     "uCom_I09",        "qCom_I10",     "vUnCom_I10a", "vProd_I11",
                                       "cEANTrib_I12", "cBarraTrib_I12a", "uTrib_I13",    "qTrib_I14",   "vUnTrib_I14a",
                                       "vFrete_I15",   "vSeg_I16",        "vDesc_I17",    "vOutro_I17a", "indTot_I17b"};
// Split off from the values because the gCred groups have to stand between cBenef and EXTIPI.
// Together with kProdValores_009m it holds the same fields, in the same order, as
// kProdValores_009g.
constexpr TNome kProdBeneficio_009m[] = {"CEST_I05c", "indEscala_I05d", "CNPJFab_I05e", "cBenef_I05f"};
constexpr TNome kProdValores_009m[] = {"EXTIPI_I06",  "CFOP_I08",  "uCom_I09",     "qCom_I10",
                                       "vUnCom_I10a", "vProd_I11", "cEANTrib_I12", "cBarraTrib_I12a",
                                       "uTrib_I13",   "qTrib_I14", "vUnTrib_I14a", "vFrete_I15",
                                       "vSeg_I16",    "vDesc_I17", "vOutro_I17a",  "indTot_I17b"};
// tpCredPresIBSZFM goes first, right after the gCred groups, and indBemMovelUsado last, after
// indTot and so ahead of the DI groups.
constexpr TNome kProdValores_010b[] = {"tpCredPresIBSZFM_I05k",
                                       "EXTIPI_I06",
                                       "CFOP_I08",
                                       "uCom_I09",
                                       "qCom_I10",
                                       "vUnCom_I10a",
                                       "vProd_I11",
                                       "cEANTrib_I12",
                                       "cBarraTrib_I12a",
                                       "uTrib_I13",
                                       "qTrib_I14",
                                       "vUnTrib_I14a",
                                       "vFrete_I15",
                                       "vSeg_I16",
                                       "vDesc_I17",
                                       "vOutro_I17a",
                                       "indTot_I17b",
                                       "indBemMovelUsado_I17c"};
// Only the field pieces read part I. A writer piece receives nothing but a text buffer and has to
// find its own data set, which is why fuel, vehicle and import data can be mixed into one
// sequence.
constexpr TPeca kProd_006e[] = {{.Campos = kProd_006},
                                {.Escritor = &TEscritor::ConvPartDI},
                                {.Campos = kPedido_006},
                                {.Escritor = &TEscritor::ConvPartVeicProd},
                                {.Escritor = &TEscritor::ConvPartMed},
                                {.Escritor = &TEscritor::ConvPartArma},
                                {.Escritor = &TEscritor::ConvPartL1}};
constexpr TPeca kProd_006s[] = {{.Campos = kProd_006},
                                {.Escritor = &TEscritor::ConvPartDI},
                                {.Campos = kPedido_006s},
                                {.Escritor = &TEscritor::ConvPartVeicProd},
                                {.Escritor = &TEscritor::ConvPartMed},
                                {.Escritor = &TEscritor::ConvPartArma},
                                {.Escritor = &TEscritor::ConvPartL1}};
// NVE stands between the two field lists, the export details follow DI, and L2 is appended after
// the fuel group.
constexpr TPeca kProd_008a[] = {{.Campos = kProdId_008},
                                {.Escritor = &TEscritor::ConvPartNVE},
                                {.Campos = kProdValores_008a},
                                {.Escritor = &TEscritor::ConvPartDI},
                                {.Escritor = &TEscritor::ConvPartDetExport},
                                {.Campos = kPedido_008},
                                {.Escritor = &TEscritor::ConvPartVeicProd},
                                {.Escritor = &TEscritor::ConvPartMed},
                                {.Escritor = &TEscritor::ConvPartArma},
                                {.Escritor = &TEscritor::ConvPartL1},
                                {.Escritor = &TEscritor::ConvPartL2}};
// Differs from kProd_008a by its value list alone, the one that brings CEST.
constexpr TPeca kProd_008g[] = {{.Campos = kProdId_008},
                                {.Escritor = &TEscritor::ConvPartNVE},
                                {.Campos = kProdValores_008g},
                                {.Escritor = &TEscritor::ConvPartDI},
                                {.Escritor = &TEscritor::ConvPartDetExport},
                                {.Campos = kPedido_008},
                                {.Escritor = &TEscritor::ConvPartVeicProd},
                                {.Escritor = &TEscritor::ConvPartMed},
                                {.Escritor = &TEscritor::ConvPartArma},
                                {.Escritor = &TEscritor::ConvPartL1},
                                {.Escritor = &TEscritor::ConvPartL2}};
// ConvPartI80 goes between the order fields and the vehicle group, and ConvPartK takes the place
// of ConvPartMed.
constexpr TPeca kProd_009[] = {{.Campos = kProdId_008},
                               {.Escritor = &TEscritor::ConvPartNVE},
                               {.Campos = kProdValores_009},
                               {.Escritor = &TEscritor::ConvPartDI},
                               {.Escritor = &TEscritor::ConvPartDetExport},
                               {.Campos = kPedido_008},
                               {.Escritor = &TEscritor::ConvPartI80},
                               {.Escritor = &TEscritor::ConvPartVeicProd},
                               {.Escritor = &TEscritor::ConvPartK},
                               {.Escritor = &TEscritor::ConvPartArma},
                               {.Escritor = &TEscritor::ConvPartL1},
                               {.Escritor = &TEscritor::ConvPartL2}};
// The sequence of kProd_009 with the two field lists that carry the bar code fields.
constexpr TPeca kProd_009g[] = {{.Campos = kProdId_009g},
                                {.Escritor = &TEscritor::ConvPartNVE},
                                {.Campos = kProdValores_009g},
                                {.Escritor = &TEscritor::ConvPartDI},
                                {.Escritor = &TEscritor::ConvPartDetExport},
                                {.Campos = kPedido_008},
                                {.Escritor = &TEscritor::ConvPartI80},
                                {.Escritor = &TEscritor::ConvPartVeicProd},
                                {.Escritor = &TEscritor::ConvPartK},
                                {.Escritor = &TEscritor::ConvPartArma},
                                {.Escritor = &TEscritor::ConvPartL1},
                                {.Escritor = &TEscritor::ConvPartL2}};
// One sequence for pl_009m and pl_010b, which differ just in the value list passed as Valores.
// ConvPartI05G stands between the benefit fields and the values. The outer braces belong to the
// macro, so a use of it is a complete array initializer.
#define KRV_PROD_009M(Valores)                                                                                       \
  {                                                                                                                  \
    {.Campos = kProdId_009g}, {.Escritor = &TEscritor::ConvPartNVE}, {.Campos = kProdBeneficio_009m},                \
        {.Escritor = &TEscritor::ConvPartI05G}, {.Campos = Valores}, {.Escritor = &TEscritor::ConvPartDI},           \
        {.Escritor = &TEscritor::ConvPartDetExport}, {.Campos = kPedido_008}, {.Escritor = &TEscritor::ConvPartI80}, \
        {.Escritor = &TEscritor::ConvPartVeicProd}, {.Escritor = &TEscritor::ConvPartK},                             \
        {.Escritor = &TEscritor::ConvPartArma}, {.Escritor = &TEscritor::ConvPartL1}, {                              \
      .Escritor = &TEscritor::ConvPartL2                                                                             \
    }                                                                                                                \
  }
// Stays in force through pl_010a, whose table does not assign Prod.
constexpr TPeca kProd_009m[] = KRV_PROD_009M(kProdValores_009m);
constexpr TPeca kProd_010b[] = KRV_PROD_009M(kProdValores_010b);
#undef KRV_PROD_009M
constexpr TNome kComb_006[] = {"cProdANP_L102", "CODIF_L103", "qTemp_L104", "UFCons_L120"};
constexpr TNome kCIDE_006[] = {"qBCProd_L106", "vAliqProd_L107", "vCIDE_L108"};
// pMixGN is new after cProdANP, and the fields carry LA numbers instead of L.
constexpr TNome kComb_008[] = {"cProdANP_LA02", "pMixGN_LA03", "CODIF_LA04", "qTemp_LA05", "UFCons_LA06"};
constexpr TNome kCIDE_008[] = {"qBCProd_LA08", "vAliqProd_LA09", "vCIDE_LA10"};
constexpr TNome kEncerrante[] = {"nBico_LA12", "nBomba_LA13", "nTanque_LA14", "vEncIni_LA15", "vEncFin_LA16"};
// descANP, the pGLP, pGNn and pGNi fields and vPart take the place of pMixGN, ahead of CODIF.
constexpr TNome kCombCampos_009[] = {"cProdANP_LA02", "descANP_LA03", "pGLP_LA03a", "pGNn_LA03b", "pGNi_LA03c",
                                     "vPart_LA03d",   "CODIF_LA04",   "qTemp_LA05", "UFCons_LA06"};
// A list of one, because pBio follows the encerrante group and not the other direct fields of
// comb.
constexpr TNome kBiodiesel[] = {"pBio_LA17"};
// ConvPartLA18 adds the origComb elements last. Its text counts when EscreverComb decides whether
// comb is written, so a filled origin record is enough to bring the group into an item.
constexpr TPeca kComb_009k[] = {{.Campos = kCombCampos_009},
                                {.Campos = kCIDE_008, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio},
                                {.Campos = kEncerrante, .Tag = "encerrante", .Envolve = TEnvolve::SeNaoVazio},
                                {.Campos = kBiodiesel},
                                {.Escritor = &TEscritor::ConvPartLA18}};
// An empty CIDE leaves no text. If the direct fields are empty as well, the whole piece list gives
// nothing and EscreverComb drops comb.
constexpr TPeca kComb_006e[] = {{.Campos = kComb_006}, {.Campos = kCIDE_006, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio}};
constexpr TPeca kComb_008a[] = {{.Campos = kComb_008}, {.Campos = kCIDE_008, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio}};
// encerrante joins as a second optional group, after CIDE.
constexpr TPeca kComb_008g[] = {{.Campos = kComb_008},
                                {.Campos = kCIDE_008, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio},
                                {.Campos = kEncerrante, .Tag = "encerrante", .Envolve = TEnvolve::SeNaoVazio}};
constexpr TPeca kComb_009[] = {{.Campos = kCombCampos_009},
                               {.Campos = kCIDE_008, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio},
                               {.Campos = kEncerrante, .Tag = "encerrante", .Envolve = TEnvolve::SeNaoVazio}};

// ---- total ----
constexpr TNome kICMSTot_006[] = {"vBC_W03",    "vICMS_W04",   "vBCST_W05",  "vST_W06", "vProd_W07",
                                  "vFrete_W08", "vSeg_W09",    "vDesc_W10",  "vII_W11", "vIPI_W12",
                                  "vPIS_W13",   "vCOFINS_W14", "vOutro_W15", "vNF_W16"};
// vTotTrib closes ICMSTot from pl_006r on, the same package whose kImposto_006r starts to write it
// for each item.
constexpr TNome kICMSTot_006r[] = {"vBC_W03",    "vICMS_W04",   "vBCST_W05",  "vST_W06", "vProd_W07",
                                   "vFrete_W08", "vSeg_W09",    "vDesc_W10",  "vII_W11", "vIPI_W12",
                                   "vPIS_W13",   "vCOFINS_W14", "vOutro_W15", "vNF_W16", "vTotTrib_W16a"};
// vICMSDeson is new, right after vICMS.
constexpr TNome kICMSTot_008a[] = {"vBC_W03",     "vICMS_W04",  "vICMSDeson_W04a", "vBCST_W05",
                                   "vST_W06",     "vProd_W07",  "vFrete_W08",      "vSeg_W09",
                                   "vDesc_W10",   "vII_W11",    "vIPI_W12",        "vPIS_W13",
                                   "vCOFINS_W14", "vOutro_W15", "vNF_W16",         "vTotTrib_W16a"};
// The three interstate totals follow vICMSDeson; the item group they belong to, ICMSUFDest, starts
// in the same package.
constexpr TNome kICMSTot_008g[] = {"vBC_W03",          "vICMS_W04",         "vICMSDeson_W04a", "vFCPUFDest_W04c",
                                   "vICMSUFDest_W04e", "vICMSUFRemet_W04g", "vBCST_W05",       "vST_W06",
                                   "vProd_W07",        "vFrete_W08",        "vSeg_W09",        "vDesc_W10",
                                   "vII_W11",          "vIPI_W12",          "vPIS_W13",        "vCOFINS_W14",
                                   "vOutro_W15",       "vNF_W16",           "vTotTrib_W16a"};
// Adds vFCP after the interstate totals, vFCPST and vFCPSTRet after vST, and vIPIDevol after vIPI.
constexpr TNome kICMSTot_009[] = {
    "vBC_W03",    "vICMS_W04",   "vICMSDeson_W04a", "vFCPUFDest_W04c", "vICMSUFDest_W04e", "vICMSUFRemet_W04g",
    "vFCP_W04h",  "vBCST_W05",   "vST_W06",         "vFCPST_W06a",     "vFCPSTRet_W06b",   "vProd_W07",
    "vFrete_W08", "vSeg_W09",    "vDesc_W10",       "vII_W11",         "vIPI_W12",         "vIPIDevol_W12a",
    "vPIS_W13",   "vCOFINS_W14", "vOutro_W15",      "vNF_W16",         "vTotTrib_W16a"};
// The Mono totals stand between vFCPSTRet and vProd, each quantity ahead of its tax. The pl_010
// tables reuse this list through KRV_TOTAL_010.
constexpr TNome kICMSTot_009k[] = {"vBC_W03",          "vICMS_W04",          "vICMSDeson_W04a",
                                   "vFCPUFDest_W04c",  "vICMSUFDest_W04e",   "vICMSUFRemet_W04g",
                                   "vFCP_W04h",        "vBCST_W05",          "vST_W06",
                                   "vFCPST_W06a",      "vFCPSTRet_W06b",     "qBCMono_W06b1",
                                   "vICMSMono_W06c",   "qBCMonoReten_W06c1", "vICMSMonoReten_W06d",
                                   "qBCMonoRet_W06d1", "vICMSMonoRet_W06e",  "vProd_W07",
                                   "vFrete_W08",       "vSeg_W09",           "vDesc_W10",
                                   "vII_W11",          "vIPI_W12",           "vIPIDevol_W12a",
                                   "vPIS_W13",         "vCOFINS_W14",        "vOutro_W15",
                                   "vNF_W16",          "vTotTrib_W16a"};
constexpr TNome kISSQNtot_006[] = {"vServ_W18", "vBC_W19", "vISS_W20", "vPIS_W21", "vCOFINS_W22"};
// The five fields of layout 2.00 stay in front; everything from dCompet on is new.
constexpr TNome kISSQNtot_008[] = {"vServ_W18",        "vBC_W19",        "vISS_W20",      "vPIS_W21",
                                   "vCOFINS_W22",      "dCompet_W22a",   "vDeducao_W22b", "vOutro_W22c",
                                   "vDescIncond_W22d", "vDescCond_W22e", "vISSRet_W22f",  "cRegTrib_W22g"};
constexpr TNome kRetTrib[] = {"vRetPIS_W24", "vRetCOFINS_W25", "vRetCSLL_W26", "vBCIRRF_W27",
                              "vIRRF_W28",   "vBCRetPrev_W29", "vRetPrev_W30"};
// ICMSTot is written even without values, while ISSQNtot and retTrib appear only with content. The
// two arguments are what the packages change; retTrib is fixed.
#define KRV_TOTAL(ICMSTot, ISSQNtot)                                                    \
  {{.Campos = ICMSTot, .Tag = "ICMSTot", .Envolve = TEnvolve::Sempre},                  \
   {.Campos = ISSQNtot, .Tag = "ISSQNtot", .Envolve = TEnvolve::SeNaoVazio},            \
   {.Campos = kRetTrib, .Tag = "retTrib", .Envolve = TEnvolve::SeNaoVazio}}
constexpr TPeca kTotal_006e[] = KRV_TOTAL(kICMSTot_006, kISSQNtot_006);
constexpr TPeca kTotal_006r[] = KRV_TOTAL(kICMSTot_006r, kISSQNtot_006);
constexpr TPeca kTotal_008a[] = KRV_TOTAL(kICMSTot_008a, kISSQNtot_008);
constexpr TPeca kTotal_008g[] = KRV_TOTAL(kICMSTot_008g, kISSQNtot_008);
constexpr TPeca kTotal_009[] = KRV_TOTAL(kICMSTot_009, kISSQNtot_008);
constexpr TPeca kTotal_009k[] = KRV_TOTAL(kICMSTot_009k, kISSQNtot_008);
#undef KRV_TOTAL

// ---- The totals of the tax reform ----
constexpr TNome kISTot[] = {"vIS_W33"};
// A list of one, placed directly in IBSCBSTot ahead of its groups.
constexpr TNome kBCIBSCBSTot[] = {"vBCIBSCBS_W35"};
// The numbers keep equal tags apart: vDif_W38, vDif_W43 and vDif_W53 all write vDif, each in the
// group of its own tribute.
constexpr TNome kIBSUFTot[] = {"vDif_W38", "vDevTrib_W39", "vIBSUF_W41"};
constexpr TNome kIBSMunTot[] = {"vDif_W43", "vDevTrib_W44", "vIBSMun_W46"};
constexpr TNome kIBSTotValores[] = {"vIBS_W47", "vCredPres_W48", "vCredPresCondSus_W49"};
constexpr TNome kCBSTot[] = {"vDif_W53", "vDevTrib_W54", "vCBS_W56", "vCredPres_W56a", "vCredPresCondSus_W56b"};
constexpr TNome kMonoTot[] = {"vIBSMono_W58",       "vCBSMono_W59",     "vIBSMonoReten_W59a",
                              "vCBSMonoReten_W59b", "vIBSMonoRet_W59c", "vCBSMonoRet_W59d"};
constexpr TNome kEstornoCredTot[] = {"vIBSEstCred_W59f", "vCBSEstCred_W59g"};
constexpr TNome kNFTot[] = {"vNFTot_W60"};
// Each of the two subgroups drops out when empty, and the three direct values follow them. If
// nothing is left, gIBS, which wraps this list, drops out as well.
constexpr TPeca kIBSTot[] = {{.Campos = kIBSUFTot, .Tag = "gIBSUF", .Envolve = TEnvolve::SeNaoVazio},
                             {.Campos = kIBSMunTot, .Tag = "gIBSMun", .Envolve = TEnvolve::SeNaoVazio},
                             {.Campos = kIBSTotValores}};
// The optional argument is pasted right after the last piece, so it has to bring its own leading
// comma. Called with nothing, as for pl_010a, the list ends at gMono.
#define KRV_IBSCBSTOT(...)                                                      \
  {{.Campos = kBCIBSCBSTot},                                                    \
   {.Pecas = kIBSTot, .Tag = "gIBS", .Envolve = TEnvolve::SeNaoVazio},          \
   {.Campos = kCBSTot, .Tag = "gCBS", .Envolve = TEnvolve::SeNaoVazio},         \
   {.Campos = kMonoTot, .Tag = "gMono", .Envolve = TEnvolve::SeNaoVazio} __VA_ARGS__}
constexpr TPeca kIBSCBSTot_010a[] = KRV_IBSCBSTOT();
// The empty first argument yields that comma: the list becomes vBCIBSCBS, gIBS, gCBS, gMono,
// gEstornoCred.
constexpr TPeca kIBSCBSTot_010b[] =
    KRV_IBSCBSTOT(, {.Campos = kEstornoCredTot, .Tag = "gEstornoCred", .Envolve = TEnvolve::SeNaoVazio});
#undef KRV_IBSCBSTOT
// The three groups of the earlier packages come first, with the lists of pl_009k, then ISTot,
// IBSCBSTot and the bare vNFTot. IBSCBSTot nests further pieces and is dropped only when every
// level below it gives no text.
#define KRV_TOTAL_010(IBSCBSTot)                                                          \
  {{.Campos = kICMSTot_009k, .Tag = "ICMSTot", .Envolve = TEnvolve::Sempre},              \
   {.Campos = kISSQNtot_008, .Tag = "ISSQNtot", .Envolve = TEnvolve::SeNaoVazio},         \
   {.Campos = kRetTrib, .Tag = "retTrib", .Envolve = TEnvolve::SeNaoVazio},               \
   {.Campos = kISTot, .Tag = "ISTot", .Envolve = TEnvolve::SeNaoVazio},                   \
   {.Pecas = IBSCBSTot, .Tag = "IBSCBSTot", .Envolve = TEnvolve::SeNaoVazio},             \
   {.Campos = kNFTot}}
constexpr TPeca kTotal_010a[] = KRV_TOTAL_010(kIBSCBSTot_010a);
constexpr TPeca kTotal_010b[] = KRV_TOTAL_010(kIBSCBSTot_010b);
#undef KRV_TOTAL_010

// ---- The selective tax and IBS/CBS of an item (part UB) ----
constexpr TNome kIS[] = {"CSTIS_UB02",    "cClassTribIS_UB03", "vBCIS_UB05", "pIS_UB06",
                         "pISEspec_UB07", "uTrib_UB09",        "qTrib_UB10", "vIS_UB11"};
// The rates of the IS group. EscreverPeca compares the text of the group with the text of these
// fields, so they must keep the order they have in kIS.
constexpr TNome kTaxasIS[] = {"pIS_UB06", "pISEspec_UB07"};
// An IS with just pIS and pISEspec filled counts as no IS; another filled field, such as vIS,
// keeps the group.
constexpr TPeca kIS_010a[] = {{.Campos = kIS, .Tag = "IS", .Envolve = TEnvolve::SeNaoVazio, .Taxas = kTaxasIS}};
// gIBSUF, gIBSMun and gCBS: the rate, deferral, returned tax, reduction and the value.
#define KRV_TRIBUTO(Nome, Aliquota, Dif, DevTrib, Red, Valor)                                          \
  constexpr TNome kAliq##Nome[] = {Aliquota};                                                          \
  constexpr TNome kDif##Nome[] = Dif;                                                                  \
  constexpr TNome kDevTrib##Nome[] = {DevTrib};                                                        \
  constexpr TNome kRed##Nome[] = Red;                                                                  \
  constexpr TNome kValor##Nome[] = {Valor};                                                            \
  constexpr TNome kTaxaDif##Nome[] = {kDif##Nome[0]};                                                  \
  constexpr TPeca kPecas##Nome[] = {                                                                   \
      {.Campos = kAliq##Nome},                                                                         \
      {.Campos = kDif##Nome, .Tag = "gDif", .Envolve = TEnvolve::SeNaoVazio, .Taxas = kTaxaDif##Nome}, \
      {.Campos = kDevTrib##Nome, .Tag = "gDevTrib", .Envolve = TEnvolve::SeNaoVazio},                  \
      {.Campos = kRed##Nome, .Tag = "gRed", .Envolve = TEnvolve::SeNaoVazio},                          \
      {.Campos = kValor##Nome}};
// Carries a braced list through the macro as one argument: commas inside the parentheses of a
// nested call do not separate arguments, while commas inside bare braces do.
#define KRV_LISTA(...) {__VA_ARGS__}
// Each use makes the lists and the piece table of one tribute, here kPecasIBSUF. The first field
// of the deferral list, pDif, is taken as its rate, so a gDif holding nothing else is dropped.
// With pIBSUF, pDif and vIBSUF filled, gIBSUF ends up with pIBSUF and vIBSUF only.
KRV_TRIBUTO(IBSUF, "pIBSUF_UB18", KRV_LISTA("pDif_UB22", "vDif_UB23"), "vDevTrib_UB25",
            KRV_LISTA("pRedAliq_UB27", "pAliqEfet_UB28"), "vIBSUF_UB35")
KRV_TRIBUTO(IBSMun, "pIBSMun_UB37", KRV_LISTA("pDif_UB41", "vDif_UB42"), "vDevTrib_UB44",
            KRV_LISTA("pRedAliq_UB46", "pAliqEfet_UB47"), "vIBSMun_UB54")
KRV_TRIBUTO(CBS, "pCBS_UB56", KRV_LISTA("pDif_UB60", "vDif_UB61"), "vDevTrib_UB63",
            KRV_LISTA("pRedAliq_UB65", "pAliqEfet_UB66"), "vCBS_UB67")
#undef KRV_LISTA
#undef KRV_TRIBUTO
constexpr TNome kCSTIBSCBS_010a[] = {"CST_UB13", "cClassTrib_UB14"};
// indDoacao follows the two codes, still directly in IBSCBS.
constexpr TNome kCSTIBSCBS_010b[] = {"CST_UB13", "cClassTrib_UB14", "indDoacao_UB14a"};
constexpr TNome kBCIBSCBS[] = {"vBC_UB16"};
constexpr TNome kVIBS_010b[] = {"vIBS_UB54a"};
constexpr TNome kTribRegular[] = {"CSTReg_UB69",           "cClassTribReg_UB70",       "pAliqEfetRegIBSUF_UB71",
                                  "vTribRegIBSUF_UB72",    "pAliqEfetRegIBSMun_UB72a", "vTribRegIBSMun_UB72b",
                                  "pAliqEfetRegCBS_UB72c", "vTribRegCBS_UB72d"};
// In pl_010a each of the two credit groups carries its own cCredPres. In pl_010b the code moves up
// to kCredPresOperCampos, once for both, and the lists for the two credits start at pCredPres.
constexpr TNome kIBSCredPres_010a[] = {"cCredPres_UB74", "pCredPres_UB75", "vCredPres_UB76", "vCredPresCondSus_UB77"};
constexpr TNome kCBSCredPres_010a[] = {"cCredPres_UB79", "pCredPres_UB80", "vCredPres_UB81", "vCredPresCondSus_UB82"};
// Used from pl_010b on, as the last group of gIBSCBS.
constexpr TNome kTribCompraGov[] = {"pAliqIBSUF_UB82b",  "vTribIBSUF_UB82c", "pAliqIBSMun_UB82d",
                                    "vTribIBSMun_UB82e", "pAliqCBS_UB82f",   "vTribCBS_UB82g"};
// pl_010a writes all these fields directly in gIBSCBSMono. pl_010b spreads the same fields, in the
// same order, over the five lists below, and four of them get a group of their own.
constexpr TNome kMono_010a[] = {
    "qBCMono_UB85",         "adRemIBS_UB86",      "adRemCBS_UB87",      "vIBSMono_UB88",       "vCBSMono_UB89",
    "qBCMonoReten_UB91",    "adRemIBSReten_UB92", "vIBSMonoReten_UB93", "adRemCBSReten_UB93a", "vCBSMonoReten_UB93b",
    "qBCMonoRet_UB95",      "adRemIBSRet_UB96",   "vIBSMonoRet_UB97",   "adRemCBSRet_UB98",    "vCBSMonoRet_UB98a",
    "pDifIBS_UB100",        "vIBSMonoDif_UB101",  "pDifCBS_UB102",      "vCBSMonoDif_UB103",   "vTotIBSMonoItem_UB104",
    "vTotCBSMonoItem_UB105"};
constexpr TNome kMonoPadrao[] = {"qBCMono_UB85", "adRemIBS_UB86", "adRemCBS_UB87", "vIBSMono_UB88", "vCBSMono_UB89"};
constexpr TNome kMonoReten[] = {"qBCMonoReten_UB91", "adRemIBSReten_UB92", "vIBSMonoReten_UB93", "adRemCBSReten_UB93a",
                                "vCBSMonoReten_UB93b"};
constexpr TNome kMonoRet[] = {"qBCMonoRet_UB95", "adRemIBSRet_UB96", "vIBSMonoRet_UB97", "adRemCBSRet_UB98",
                              "vCBSMonoRet_UB98a"};
constexpr TNome kMonoDif[] = {"pDifIBS_UB100", "vIBSMonoDif_UB101", "pDifCBS_UB102", "vCBSMonoDif_UB103"};
// The item's totals, written directly in gIBSCBSMono after the four groups.
constexpr TNome kMonoTotItem[] = {"vTotIBSMonoItem_UB104", "vTotCBSMonoItem_UB105"};
constexpr TNome kTransfCred[] = {"vIBS_UB107", "vCBS_UB108"};
constexpr TNome kAjusteCompet[] = {"competApur_UB113", "vIBS_UB114", "vCBS_UB115"};
constexpr TNome kEstornoCred[] = {"vIBSEstCred_UB117", "vCBSEstCred_UB118"};
// The base and the code shared by the IBS and the CBS credit.
constexpr TNome kCredPresOperCampos[] = {"vBCCredPres_UB121", "cCredPres_UB122"};
constexpr TNome kIBSCredPres_010b[] = {"pCredPres_UB124", "vCredPres_UB125", "vCredPresCondSus_UB126"};
constexpr TNome kCBSCredPres_010b[] = {"pCredPres_UB128", "vCredPres_UB129", "vCredPresCondSus_UB130"};
// A rate alone makes no credit: pCredPres without another field leaves its group out.
constexpr TNome kTaxaIBSCredPres[] = {"pCredPres_UB124"};
constexpr TNome kTaxaCBSCredPres[] = {"pCredPres_UB128"};
constexpr TNome kCredPresIBSZFM[] = {"competApur_UB132", "tpCredPresIBSZFM_UB133", "vCredPresIBSZFM_UB134"};
// Rates that make no group by themselves. An item may carry pIBSUF, pIBSMun and pCBS with no
// values beside them; each of the three groups is then dropped.
constexpr TNome kTaxaIBSUF[] = {"pIBSUF_UB18"};
constexpr TNome kTaxaIBSMun[] = {"pIBSMun_UB37"};
constexpr TNome kTaxaCBS[] = {"pCBS_UB56"};
// Builds the whole piece from the tribute's name: for IBSUF it takes kPecasIBSUF and kTaxaIBSUF,
// and the literal "g" joined with the name gives the tag gIBSUF. Lists with other names would not
// be found.
#define KRV_GRUPO_TRIBUTO(Nome) \
  {.Pecas = kPecas##Nome, .Tag = "g" #Nome, .Envolve = TEnvolve::SeNaoVazio, .Taxas = kTaxa##Nome}
// vBC, the three tributes, then the regular taxation and the two credits. The rate rule works
// inside the tribute groups and does not cover vBC, so a filled vBC alone keeps gIBSCBS.
constexpr TPeca kGIBSCBS_010a[] = {
    {.Campos = kBCIBSCBS}, KRV_GRUPO_TRIBUTO(IBSUF), KRV_GRUPO_TRIBUTO(IBSMun), KRV_GRUPO_TRIBUTO(CBS),
    {.Campos = kTribRegular, .Tag = "gTribRegular", .Envolve = TEnvolve::SeNaoVazio},
    {.Campos = kIBSCredPres_010a, .Tag = "gIBSCredPres", .Envolve = TEnvolve::SeNaoVazio},
    {.Campos = kCBSCredPres_010a, .Tag = "gCBSCredPres", .Envolve = TEnvolve::SeNaoVazio}};
// vIBS stands between gIBSMun and gCBS, gTribCompraGov takes the last place, and the credits leave
// this group for gCredPresOper.
constexpr TPeca kGIBSCBS_010b[] = {
    {.Campos = kBCIBSCBS}, KRV_GRUPO_TRIBUTO(IBSUF), KRV_GRUPO_TRIBUTO(IBSMun), {.Campos = kVIBS_010b},
    KRV_GRUPO_TRIBUTO(CBS),
    {.Campos = kTribRegular, .Tag = "gTribRegular", .Envolve = TEnvolve::SeNaoVazio},
    {.Campos = kTribCompraGov, .Tag = "gTribCompraGov", .Envolve = TEnvolve::SeNaoVazio}};
#undef KRV_GRUPO_TRIBUTO
// Each group disappears when empty, so an item with only retained values writes gMonoReten and, if
// filled, the two totals.
constexpr TPeca kMono_010b[] = {{.Campos = kMonoPadrao, .Tag = "gMonoPadrao", .Envolve = TEnvolve::SeNaoVazio},
                                {.Campos = kMonoReten, .Tag = "gMonoReten", .Envolve = TEnvolve::SeNaoVazio},
                                {.Campos = kMonoRet, .Tag = "gMonoRet", .Envolve = TEnvolve::SeNaoVazio},
                                {.Campos = kMonoDif, .Tag = "gMonoDif", .Envolve = TEnvolve::SeNaoVazio},
                                {.Campos = kMonoTotItem}};
// A record in which only pCredPres_UB124 is filled gives no text at any level, so gCredPresOper is
// left out together with its gIBSCredPres.
constexpr TPeca kCredPresOper[] = {
    {.Campos = kCredPresOperCampos},
    {.Campos = kIBSCredPres_010b, .Tag = "gIBSCredPres", .Envolve = TEnvolve::SeNaoVazio, .Taxas = kTaxaIBSCredPres},
    {.Campos = kCBSCredPres_010b, .Tag = "gCBSCredPres", .Envolve = TEnvolve::SeNaoVazio, .Taxas = kTaxaCBSCredPres}};
constexpr TPeca kIBSCBS_010a[] = {{.Campos = kCSTIBSCBS_010a},
                                  {.Pecas = kGIBSCBS_010a, .Tag = "gIBSCBS", .Envolve = TEnvolve::SeNaoVazio},
                                  {.Campos = kMono_010a, .Tag = "gIBSCBSMono", .Envolve = TEnvolve::SeNaoVazio}};
// The groups from gIBSCBS to gAjusteCompet exclude one another through kExclusivos_010b;
// gEstornoCred, gCredPresOper and gCredPresIBSZFM may stand beside any of them.
constexpr TPeca kIBSCBS_010b[] = {{.Campos = kCSTIBSCBS_010b},
                                  {.Pecas = kGIBSCBS_010b, .Tag = "gIBSCBS", .Envolve = TEnvolve::SeNaoVazio},
                                  {.Pecas = kMono_010b, .Tag = "gIBSCBSMono", .Envolve = TEnvolve::SeNaoVazio},
                                  {.Campos = kTransfCred, .Tag = "gTransfCred", .Envolve = TEnvolve::SeNaoVazio},
                                  {.Campos = kAjusteCompet, .Tag = "gAjusteCompet", .Envolve = TEnvolve::SeNaoVazio},
                                  {.Campos = kEstornoCred, .Tag = "gEstornoCred", .Envolve = TEnvolve::SeNaoVazio},
                                  {.Pecas = kCredPresOper, .Tag = "gCredPresOper", .Envolve = TEnvolve::SeNaoVazio},
                                  {.Campos = kCredPresIBSZFM, .Tag = "gCredPresIBSZFM", .Envolve = TEnvolve::SeNaoVazio}};
// Compared with the Tag of the pieces in EscreverTributosItem, so the spelling must match: a name
// that matches no tag would leave its group out of the check without any error.
constexpr TNome kExclusivos_010a[] = {"gIBSCBS", "gIBSCBSMono"};
// A new exclusive group needs an entry both here and in kIBSCBS_010b.
constexpr TNome kExclusivos_010b[] = {"gIBSCBS", "gIBSCBSMono", "gTransfCred", "gAjusteCompet"};

// ---- detPag ----
constexpr TNome kPag_009[] = {"indPag_YA01b", "tPag_YA02", "xPag_YA02a", "vPag_YA03"};
// The fields of card, which EscreverDetPag nests in detPag after the payment's own fields.
constexpr TNome kCartao_009[] = {"tpIntegra_YA04a", "CNPJ_YA05", "tBand_YA06", "cAut_YA07"};
// dPag, CNPJPag and UFPag follow vPag and so stand ahead of card.
constexpr TNome kPag_009m[] = {"indPag_YA01b", "tPag_YA02",     "xPag_YA02a", "vPag_YA03",
                               "dPag_YA03a",   "CNPJPag_YA03c", "UFPag_YA03d"};
// CNPJReceb and idTermPag join at the end of card.
constexpr TNome kCartao_009m[] = {"tpIntegra_YA04a", "CNPJ_YA05",       "tBand_YA06",
                                  "cAut_YA07",       "CNPJReceb_YA07a", "idTermPag_YA07b"};

constexpr TNome kExporta_006[] = {"UFEmbarq_ZA02", "xLocEmbarq_ZA03"};
// UFSaidaPais and xLocExporta stand where UFEmbarq and xLocEmbarq were; xLocDespacho is new.
constexpr TNome kExporta_008[] = {"UFSaidaPais_ZA02", "xLocExporta_ZA03", "xLocDespacho_ZA04"};

// Each package's table is the previous one with its changes.
constexpr TEspecLeiaute k006e{.PartesNFe = kPartesNFe_006,
                              .PartesItem = kPartesItem_006,
                              .InfNFe = kInfNFe_006,
                              .Documento = TDocumentoChave::AvulsaDeCPF,
                              .DataEmissao = "dEmi_B09",
                              .Ide = kIde_006,
                              .Emit = kEmit,
                              .Prod = kProd_006e,
                              .Comb = kComb_006e,
                              .Total = kTotal_006e,
                              .DestId = kDestId_006,
                              .DestEnder = kDestEnder,
                              .DestFim = kDestFim_006,
                              .RefNFe = "refNFe_B13",
                              .RefCTe = "refCTe_B20i",
                              .RefNF = kRefNF_006,
                              .RefNFP = kRefNFP_006,
                              .RefECF = kRefECF_006,
                              .RECOPI = "nRECOPI_L109",
                              .Exporta = kExporta_006,
                              .Imposto = kImposto_006e,
                              .PosImposto = kPosImposto_006};
// A lambda run at compile time copies the table before it, and only the members assigned inside
// change. An edit to an earlier table therefore reaches every later one that does not assign the
// same member again.
constexpr TEspecLeiaute k006r = [] {
  TEspecLeiaute e = k006e;
  e.Imposto = kImposto_006r, e.Total = kTotal_006r;
  return e;
}();
constexpr TEspecLeiaute k006s = [] {
  TEspecLeiaute e = k006r;
  e.Prod = kProd_006s;
  return e;
}();
// The step to layout 3.10. Of the members k006e sets, it keeps just Emit, DestEnder and Imposto.
constexpr TEspecLeiaute k008a = [] {
  TEspecLeiaute e = k006s;
  e.PartesNFe = kPartesNFe_008, e.PartesItem = kPartesItem_008a, e.InfNFe = kInfNFe_008;
  // Both members feed the access key. They change together with the ide lists, where dEmi_B09 no
  // longer exists.
  e.Documento = TDocumentoChave::AvulsaOuCNPJ, e.DataEmissao = "dhEmi_B09";
  e.Ide = kIde_008, e.Prod = kProd_008a, e.Comb = kComb_008a, e.Total = kTotal_008a;
  // DestEstrangeiro turns on the empty idEstrangeiro of EscreverDest, which relies on fields that
  // come with this layout.
  e.DestId = kDestId_008, e.DestFim = kDestFim_008, e.DestEstrangeiro = true;
  e.Retirada = kRetirada_008, e.Entrega = kEntrega_008;
  e.RefNFe = "refNFe_BA02", e.RefCTe = "refCTe_BA19", e.RefNF = kRefNF_008, e.RefNFP = kRefNFP_008, e.RefECF = kRefECF_008;
  e.RECOPI = "nRECOPI_LB01", e.Exporta = kExporta_008, e.PosImposto = kPosImposto_008;
  return e;
}();
// Part NA, its writer in Imposto and its totals arrive together; the group would lack its data,
// its element or its sum if one were left out. CEST and encerrante come with the same package.
constexpr TEspecLeiaute k008g = [] {
  TEspecLeiaute e = k008a;
  e.PartesItem = kPartesItem_008g, e.Prod = kProd_008g, e.Comb = kComb_008g, e.Total = kTotal_008g;
  e.Imposto = kImposto_008g;
  return e;
}();
// The step to layout 4.00. Pag and Cartao get their first lists here; the tables before it leave
// them empty.
constexpr TEspecLeiaute k009 = [] {
  TEspecLeiaute e = k008g;
  e.PartesNFe = kPartesNFe_009, e.PartesItem = kPartesItem_009, e.InfNFe = kInfNFe_009;
  e.Documento = TDocumentoChave::AvulsaCPFOuCNPJ, e.Ide = kIde_009, e.Prod = kProd_009, e.Comb = kComb_009;
  e.Total = kTotal_009, e.Retirada = kRetirada_009, e.Entrega = kEntrega_009;
  e.Pag = kPag_009, e.Cartao = kCartao_009;
  return e;
}();
constexpr TEspecLeiaute k009g = [] {
  TEspecLeiaute e = k009;
  e.Prod = kProd_009g;
  return e;
}();
// The new item part and the writer after imposto go together.
constexpr TEspecLeiaute k009i = [] {
  TEspecLeiaute e = k009g;
  e.PartesItem = kPartesItem_009i, e.PosImposto = kPosImposto_009i;
  return e;
}();
// RefNFeSig is the whole change: a reference record with that field filled writes it in place of
// refNFe.
constexpr TEspecLeiaute k009j = [] {
  TEspecLeiaute e = k009i;
  e.RefNFeSig = "refNFeSig_BA02a";
  return e;
}();
// The part LA18, the fuel pieces that write it and the Mono totals come in together.
constexpr TEspecLeiaute k009k = [] {
  TEspecLeiaute e = k009j;
  e.PartesItem = kPartesItem_009k, e.Comb = kComb_009k, e.Total = kTotal_009k;
  return e;
}();
// The part I05G and the prod sequence that calls its writer go together, as do the longer payment
// and card lists.
constexpr TEspecLeiaute k009m = [] {
  TEspecLeiaute e = k009k;
  e.PartesItem = kPartesItem_009m, e.Prod = kProd_009m, e.Pag = kPag_009m, e.Cartao = kCartao_009m;
  return e;
}();
constexpr TEspecLeiaute k009n = [] {
  TEspecLeiaute e = k009m;
  e.GCred = true;
  return e;
}();
// The part and its writer have to be added as a pair here too: PartesNFe names ZF, InfNFe writes
// it.
constexpr TEspecLeiaute k009p = [] {
  TEspecLeiaute e = k009n;
  e.PartesNFe = kPartesNFe_009p, e.InfNFe = kInfNFe_009p;
  return e;
}();
// IS, IBSCBS and Exclusivos form one set, since EscreverTributosItem reads all three; they are
// empty in every table before this one.
constexpr TEspecLeiaute k010a = [] {
  TEspecLeiaute e = k009p;
  e.PartesItem = kPartesItem_010a, e.Ide = kIde_010a, e.Total = kTotal_010a;
  e.Imposto = kImposto_010a, e.PosImposto = kPosImposto_010a;
  e.IS = kIS_010a, e.IBSCBS = kIBSCBS_010a, e.Exclusivos = kExclusivos_010a;
  return e;
}();
// IBSCBS and Exclusivos are assigned together because gTransfCred and gAjusteCompet are new in
// both. Imposto, PosImposto, the item parts and IS stay as in k010a.
constexpr TEspecLeiaute k010b = [] {
  TEspecLeiaute e = k010a;
  e.PartesNFe = kPartesNFe_010b, e.Ide = kIde_010b, e.Prod = kProd_010b, e.Total = kTotal_010b;
  e.IBSCBS = kIBSCBS_010b, e.Exclusivos = kExclusivos_010b;
  return e;
}();

}  // namespace

// Copied from compile-time constants, so the tables are complete before any dynamic initialization
// in the program can use a writer.
const TEspecLeiaute kLeiaute_pl006e = k006e, kLeiaute_pl006r = k006r, kLeiaute_pl006s = k006s,
                    kLeiaute_pl008a = k008a, kLeiaute_pl008g = k008g, kLeiaute_pl009 = k009,
                    kLeiaute_pl009g = k009g, kLeiaute_pl009i = k009i, kLeiaute_pl009j = k009j,
                    kLeiaute_pl009k = k009k, kLeiaute_pl009m = k009m, kLeiaute_pl009n = k009n,
                    kLeiaute_pl009p = k009p, kLeiaute_pl010a = k010a, kLeiaute_pl010b = k010b;

// ---- The writer ------------------------------------------------------------------------------------------

std::string TkrvNFeCustomDataSet::EscreverPeca(TXmlDataSetNFe& aParte, const TPeca& aPeca) {
  // The text has three possible sources in a fixed priority: a writer, then nested pieces, then
  // the field list. A piece with a writer has its Pecas and Campos ignored. The buffer starts
  // empty, so a writer piece does not see the text of the piece before it.
  std::string texto;
  if (aPeca.Escritor)
    (this->*aPeca.Escritor)(texto);
  else if (!aPeca.Pecas.empty())
    texto = EscreverPecas(aParte, aPeca.Pecas);
  else
    texto = Lista(aParte, aPeca.Campos);
  // A group that holds nothing but its rates counts as empty. The test compares texts: with pDif
  // as the rate and only pDif filled, both sides are the same element and the text is cleared;
  // with vDif filled too they differ and the group stays. Taxas must therefore keep the order of
  // Campos. This has to run before the wrapping, so that SeNaoVazio sees the cleared text.
  if (!aPeca.Taxas.empty() && texto == Lista(aParte, aPeca.Taxas)) texto.clear();
  // Sempre puts the tag even around nothing, SeNaoVazio only around text; in the remaining case
  // the text goes out without a tag.
  return aPeca.Envolve == TEnvolve::Sempre       ? Envolver(aPeca.Tag, texto)
         : aPeca.Envolve == TEnvolve::SeNaoVazio ? SeNaoVazio(aPeca.Tag, texto)
                                                 : texto;
}

// Calls EscreverPeca, which comes back here for a nested table such as kPecasIBSUF. The same data
// set is passed down every level, so all nested field lists read its current record.
std::string TkrvNFeCustomDataSet::EscreverPecas(TXmlDataSetNFe& aParte, TPecas aPecas) {
  std::string result;
  for (const TPeca& p : aPecas) result += EscreverPeca(aParte, p);
  return result;
}

void TkrvNFeCustomDataSet::AdicionarPartes(TCampos aNomes, std::vector<TXmlDataSetNFe*>& aLista) {
  // The list is rebuilt, not extended. It holds addresses of data sets that FindDataSet returns by
  // reference, so it owns nothing and is usable only as long as they live.
  aLista.clear();
  for (TNome nome : aNomes) aLista.push_back(&FindDataSet(nome));
}

std::string TkrvNFeCustomDataSet::EscreverInfNFe(const TEspecLeiaute& aEspec) {
  // Done before any group is written. The item and volume writers loop over their detail sets
  // without a filter of their own, so each set must already be narrowed to the current master
  // record; otherwise every det would repeat the records of all items.
  SetActiveMasterSource(true);
  std::string result, s;
  // The string s is reused for all writers, so each has to assign or clear it; one that merely
  // appended would repeat the group before it.
  for (TEscritorGrupo escritor : aEspec.InfNFe) {
    (this->*escritor)(s);
    result += s;
  }
  // Adds just the closing tag. The opening one, with its attributes, is built by
  // EscreverInicioInfNFe, so one of the listed writers has to supply it.
  return result + "</infNFe>";
}

// Picks the document for the access key among CNPJ_D02 and the emitter's CPF_C02a and CNPJ_C02.
// The rules differ in when CNPJ_D02 wins: with CNPJ_D02 and CNPJ_C02 filled and no CPF,
// AvulsaDeCPF gives CNPJ_C02, while the two later rules give CNPJ_D02.
std::string TkrvNFeCustomDataSet::DocumentoChave(TDocumentoChave aRegra) {
  const std::string avulsa = Campo("CNPJ_D02").AsString(), cpf = Campo("CPF_C02a").AsString();
  switch (aRegra) {
    case TDocumentoChave::AvulsaDeCPF:
      // CNPJ_D02 counts only when the emitter is identified by CPF; in every other case the key
      // takes CNPJ_C02, even if that is empty.
      return !avulsa.empty() && !cpf.empty() ? avulsa : Campo("CNPJ_C02").AsString();
    case TDocumentoChave::AvulsaOuCNPJ:
      return !avulsa.empty() ? avulsa : Campo("CNPJ_C02").AsString();
    case TDocumentoChave::AvulsaCPFOuCNPJ: {
      // Here a CPF can reach the key itself. It is recognised by its 11 characters, which relies
      // on the field holding digits without punctuation: 3 zeros + 11 digits = 14. A 14-digit CNPJ
      // passes unchanged.
      const std::string documento = !avulsa.empty() ? avulsa : !cpf.empty() ? cpf : Campo("CNPJ_C02").AsString();
      return documento.size() == 11 ? "000" + documento : documento;  // a CPF fills the 14 positions
    }
  }
  // The three rules all return above; a value outside them gives an empty document.
  return {};
}

std::string TkrvNFeCustomDataSet::EscreverInicioInfNFe(const TEspecLeiaute& aEspec) {
  // The key is built first, because Id_A03, read below, is the attribute that carries it in an
  // NF-e. The issue date is passed as a field name, since it is dEmi_B09 in layout 2.00 and
  // dhEmi_B09 later.
  MontarChave(DocumentoChave(aEspec.Documento), aEspec.DataEmissao, true);
  TXmlDataSetNFe& infNFe = Parte('A');
  // Both fields must come out of CampoPorNome as attributes, because they are placed inside the
  // opening tag.
  return "<infNFe " + CampoPorNome(infNFe, "Id_A03") + " " + CampoPorNome(infNFe, "versao_A02") + ">";
}

std::string TkrvNFeCustomDataSet::EscreverIde(const TEspecLeiaute& aEspec) {
  TXmlDataSetNFe& ide = Parte('B');
  // Without a record in part B the write stops with an exception instead of emitting an ide with
  // no fields.
  if (ide.RecordCount() == 0)
    throw EkrvNFeDataSetException("Parte B - Identificaçãcão da Nota Fiscal eletrônica não foi preenchida.",
                                  DiretorioLogErro());
  return Envolver("ide", EscreverPecas(ide, aEspec.Ide));
}

std::string TkrvNFeCustomDataSet::EscreverEmit(const TEspecLeiaute& aEspec) {
  // There is no check for missing data here: emit and its enderEmit are written even if part C
  // gives no text.
  return Envolver("emit", EscreverPecas(Parte('C'), aEspec.Emit));
}

std::string TkrvNFeCustomDataSet::EscreverDest(const TEspecLeiaute& aEspec) {
  TXmlDataSetNFe& dest = Parte('E');
  std::string id = Lista(dest, aEspec.DestId);
  const std::string ender = Lista(dest, aEspec.DestEnder);
  auto valor = [&](TNome aCampo) { return Campo(aCampo).AsString(); };
  // An empty idEstrangeiro is added when no document was written and something marks the recipient
  // as foreign: UF EX in the address, indIEDest 9 without an IE, or idDest 3. The tests look at
  // the generated text, so a document field that gave no element counts as missing.
  // DestEstrangeiro is tested first, so layout 2.00 stops there and does not look up
  // indIEDest_E16a or idDest_B11a, which its lists do not have.
  if (aEspec.DestEstrangeiro && id.find("<CNPJ>") == std::string::npos && id.find("<CPF>") == std::string::npos &&
      id.find("<idEstrangeiro>") == std::string::npos &&
      (ender.find("<UF>EX</UF>") != std::string::npos ||
       (valor("indIEDest_E16a") == "9" && valor("IE_E17").empty()) || valor("idDest_B11a") == "3"))
    id = "<idEstrangeiro/>" + id;  // a foreign recipient without a document
  // dest and enderDest are written in any case. The address text is generated further up, and not
  // here, because the test for a foreign recipient reads it.
  return "<dest>" + id + Envolver("enderDest", ender) + Lista(dest, aEspec.DestFim) + "</dest>";
}

std::string TkrvNFeCustomDataSet::EscreverLocal(char aParte, TNome aTag, TCampos aCampos) {
  TXmlDataSetNFe& parte = Parte(aParte);
  // A table without a list, as in layout 2.00, hands over the whole part; the tag goes onto the
  // data set first because ParteInteira takes no tag.
  if (aCampos.empty()) {
    parte.SetTagXML(std::string(aTag));
    return ParteInteira(parte);
  }
  const std::string texto = Lista(parte, aCampos);
  // Without this return, the empty CNPJ added below would turn a part with no data into an
  // element.
  if (texto.empty()) return {};
  // When neither CNPJ nor CPF was written, an empty CNPJ element goes in front, so the group still
  // opens with a document. With just xLgr and nro filled, the group holds an empty CNPJ, xLgr and
  // nro.
  const bool identificado = texto.find("<CNPJ>") != std::string::npos || texto.find("<CPF>") != std::string::npos;
  return Envolver(aTag, (identificado ? "" : "<CNPJ/>") + texto);
}

// Writes one det for each record of part H by moving its cursor. The writers called inside get no
// item argument and read the current records. After the loop the cursor stands at the end, so code
// that runs later cannot count on a current item.
std::string TkrvNFeCustomDataSet::EscreverItens(const TEspecLeiaute& aEspec) {
  std::string result, grupo;
  TXmlDataSetNFe& itens = Parte('H');
  // Runs one writer list of the table and appends each group. The buffer grupo is shared by all
  // these calls and by ConvPartI, so every writer has to overwrite it, also when it has nothing to
  // write.
  auto escrever = [&](TEscritores aEscritores) {
    for (TEscritorGrupo escritor : aEscritores) {
      (this->*escritor)(grupo);
      result += grupo;
    }
  };
  for (itens.First(); !itens.Eof(); itens.Next()) {
    result += Modelo("<det @h(nItem_H02)>");
    ConvPartI(grupo);
    // imposto is opened and closed even when none of its writers gives text. The groups of
    // PosImposto follow its closing tag as siblings.
    result += grupo + "<imposto>";
    escrever(aEspec.Imposto);
    result += "</imposto>";
    escrever(aEspec.PosImposto);
    result += "</det>";
  }
  return result;
}

std::string TkrvNFeCustomDataSet::EscreverProd(const TEspecLeiaute& aEspec) {
  // Only the field pieces use the part passed here; prod itself is written even if all pieces are
  // empty.
  return Envolver("prod", EscreverPecas(Parte('I'), aEspec.Prod));
}

std::string TkrvNFeCustomDataSet::EscreverComb(const TEspecLeiaute& aEspec) {
  // An item whose fuel pieces give no text gets no comb, so no separate test for fuel is needed.
  return SeNaoVazio("comb", EscreverPecas(FindDataSet("L1"), aEspec.Comb));
}

// RECOPI is a bare element without a group around it. Only the field name depends on the layout:
// nRECOPI_L109 or nRECOPI_LB01.
std::string TkrvNFeCustomDataSet::EscreverRECOPI(const TEspecLeiaute& aEspec) {
  return CampoPorNome(FindDataSet("L2"), aEspec.RECOPI);
}

std::string TkrvNFeCustomDataSet::EscreverTotal(const TEspecLeiaute& aEspec) {
  // total is always written, and so is ICMSTot in it; the other groups follow their own
  // SeNaoVazio.
  return Envolver("total", EscreverPecas(Parte('W'), aEspec.Total));
}

// Gives one NFref per record, with a single reference in it. The candidates are tried in order:
// the NF-e key, refNF, refNFP, the CT-e key, refECF. A record with both an NF-e key and refNF
// fields writes only the key, and the other fields are dropped without an error. A record with no
// reference gives nothing.
std::string TkrvNFeCustomDataSet::EscreverNFref(const TEspecLeiaute& aEspec) {
  std::string result;
  TXmlDataSetNFe& nref = FindDataSet("NREF");
  for (nref.First(); !nref.Eof(); nref.Next()) {
    // The first kind of reference the record holds.
    std::string referencia = CampoPorNome(nref, aEspec.RefNFe);
    // RefNFeSig is empty before pl_009j, and this test keeps an empty name from being looked up.
    // When the field has a value it replaces refNFe, even if both are filled.
    if (!aEspec.RefNFeSig.empty())
      if (std::string assinada = CampoPorNome(nref, aEspec.RefNFeSig); !assinada.empty())
        referencia = std::move(assinada);
    // Each step runs only if those before it gave no text. refNF, refNFP and refECF are field
    // groups and need a wrapper; the CT-e reference is a single field that brings its own tag.
    if (referencia.empty()) referencia = SeNaoVazio("refNF", Lista(nref, aEspec.RefNF));
    if (referencia.empty()) referencia = SeNaoVazio("refNFP", Lista(nref, aEspec.RefNFP));
    if (referencia.empty()) referencia = CampoPorNome(nref, aEspec.RefCTe);
    if (referencia.empty()) referencia = SeNaoVazio("refECF", Lista(nref, aEspec.RefECF));
    result += SeNaoVazio("NFref", referencia);
  }
  return result;
}

std::string TkrvNFeCustomDataSet::EscreverExporta(const TEspecLeiaute& aEspec) {
  // Only the field list depends on the layout; without a value in it there is no exporta.
  return SeNaoVazio("exporta", Lista(Parte('Z'), aEspec.Exporta));
}

// Builds transp in this order: freight mode, carrier, withheld ICMS, vehicle, trailers, wagon and
// barge, volumes. The element itself is always written, the groups inside only with content.
// aLeiaute200 adds vagao and balsa, which are otherwise left out even if filled.
std::string TkrvNFeCustomDataSet::EscreverTransp(bool aLeiaute200) {
  std::string result =
      Modelo("<transp>@x(modFrete_X02)") +
      SeNaoVazio("transporta", Modelo("@x(CNPJ_X04)@x(CPF_X05)@x(xNome_X06)@x(IE_X07)@x(xEnder_X08)@x(xMun_X09)@x(UF_X10)")) +
      SeNaoVazio("retTransp", Modelo("@x(vServ_X12)@x(vBCRet_X13)@x(pICMSRet_X14)@x(vICMSRet_X15)@x(CFOP_X16)@x(cMunFG_X17)")) +
      SeNaoVazio("veicTransp", Modelo("@x(placa_X19)@x(UF_X20)@x(RNTC_X21)"));
  TXmlDataSetNFe& reboque = FindDataSet("REBOQUE");
  // The tag is set once on the data set, before the loop, and serves every trailer record.
  reboque.SetTagXML("reboque");
  for (reboque.First(); !reboque.Eof(); reboque.Next()) result += ParteInteira(reboque);
  if (aLeiaute200) result += Modelo("@x(vagao_X25a)") + Modelo("@x(balsa_X25b)");
  TXmlDataSetNFe& vol = FindDataSet("VOL");
  TXmlDataSetNFe& lacre = FindDataSet("LACRE");
  lacre.SetTagXML("lacres");
  // The inner loop starts the seals again for each volume and compares nothing, so the LACRE set
  // must show just the seals of the current volume.
  for (vol.First(); !vol.Eof(); vol.Next()) {
    // The volume's own text is tested before any seal is added, and the tag goes on afterwards, so
    // the seals end up inside vol, behind its fields.
    std::string volume = ParteInteira(vol);
    if (volume.empty()) continue;  // a volume without values is left out with its seals
    for (lacre.First(); !lacre.Eof(); lacre.Next()) volume += ParteInteira(lacre);
    result += Envolver("vol", volume);
  }
  return result + "</transp>";
}

std::string TkrvNFeCustomDataSet::EscreverInfAdic(bool aLeiaute200) {
  // The five texts are generated first and placed afterwards: observations and process references
  // inside infAdic, exporta and compra behind it as siblings. infAdic appears as soon as one of
  // its texts has content, even without infAdFisco or infCpl.
  std::string obsCont, obsFisco, procRef, exporta, compra;
  ConvPartObsCont(obsCont);
  ConvPartObsFisco(obsFisco);
  ConvPartProcRef(procRef);
  ConvExporta(exporta);
  ConvCompra(compra);
  std::string result =
      SeNaoVazio("infAdic", Modelo("@z(infAdFisco_Z02)@z(infCpl_Z03)") + obsCont + obsFisco + procRef) + exporta + compra;
  // Returns before CANA, FORDIA and DEDUC are looked up.
  if (!aLeiaute200) return result;
  // The sugar-cane supply: head, daily supplies with a quantity, totals, deductions, values.
  TXmlDataSetNFe& cana = FindDataSet("CANA");
  std::string fornecimentos;
  TXmlDataSetNFe& forDia = FindDataSet("FORDIA");
  for (forDia.First(); !forDia.Eof(); forDia.Next()) {
    // A daily supply needs a quantity; a record with just a day is skipped. The day is placed
    // inside the opening tag, so dia has to come out as an attribute, while qtde becomes the child
    // element.
    const std::string qtde = CampoPorNome(forDia, "qtde_ZC06");
    if (!qtde.empty()) fornecimentos += "<forDia " + CampoPorNome(forDia, "dia_ZC05") + ">" + qtde + "</forDia>";
  }
  std::string deducoes;
  TXmlDataSetNFe& deduc = FindDataSet("DEDUC");
  // As with the trailers, the tag is set before ParteInteira writes the records.
  deduc.SetTagXML("deduc");
  for (deduc.First(); !deduc.Eof(); deduc.Next()) deducoes += ParteInteira(deduc);
  // The totals stand between the supplies and the deductions, which is why the fields of CANA are
  // read in three separate lists. cana is dropped only if all five texts are empty, so deductions
  // alone are enough to write it.
  return result + SeNaoVazio("cana", Campos(cana, {"safra_ZC02", "ref_ZC03"}) + fornecimentos +
                                         Campos(cana, {"qTotMes_ZC07", "qTotAnt_ZC08", "qTotGer_ZC09"}) + deducoes +
                                         Campos(cana, {"vFor_ZC13", "vTotDed_ZC14", "vLiqFor_ZC15"}));
}

// ---- Groups of layouts 3.10 and 4.00 that no later package changes ----

void TkrvNFeCustomDataSet::ConvPartNVE(std::string& aResult) {
  // The loop only appends, so the result is cleared first; without records it stays empty and no
  // NVE element is written.
  aResult.clear();
  TXmlDataSetNFe& nve = FindDataSet("NVE");
  for (nve.First(); !nve.Eof(); nve.Next()) aResult += CampoPorNome(nve, "NVE_I05a");
}

void TkrvNFeCustomDataSet::ConvPartI80(std::string& aResult) {
  aResult.clear();
  TXmlDataSetNFe& i80 = FindDataSet("I80");
  // One rastro for each lot record; a record with no text in these fields gives none.
  for (i80.First(); !i80.Eof(); i80.Next())
    aResult += SeNaoVazio("rastro", Campos(i80, {"nLote_I81", "qLote_I82", "dFab_I83", "dVal_I84", "cAgreg_I85"}));
}

void TkrvNFeCustomDataSet::ConvPartK(std::string& aResult) {
  // Reads only the current record of K, so med appears at most once in an item. The lots are not
  // here but in the rastro elements of ConvPartI80.
  aResult = SeNaoVazio("med", Campos(Parte('K'), {"cProdANVISA_K01a", "xMotivoIsencao_K01b", "vPMC_K06"}));
}

// Writes pag even when there is no payment. The payments come first, from part YA, and vTroco
// closes the group, from part YA01.
void TkrvNFeCustomDataSet::ConvPartYA01(std::string& aResult) {
  TXmlDataSetNFe& ya01 = FindDataSet("YA01");
  // Moves to the first record, so that vTroco below is read from it and not from wherever the
  // cursor was left.
  ya01.First();
  std::string detPag;
  ConvPartYA(detPag);
  aResult = Envolver("pag", detPag + CampoPorNome(ya01, "vTroco_YA09"));
}

void TkrvNFeCustomDataSet::ConvPartYA(std::string& aResult) { aResult = EscreverDetPag(kPag_009, kCartao_009); }

// The two field lists are arguments so that packages with longer payment or card data share this
// loop. card is nested behind the payment's own fields and disappears when empty.
std::string TkrvNFeCustomDataSet::EscreverDetPag(TCampos aPag, TCampos aCartao) {
  std::string result;
  TXmlDataSetNFe& pagamentos = FindDataSet("YA");
  for (pagamentos.First(); !pagamentos.Eof(); pagamentos.Next()) {
    const std::string principal = Lista(pagamentos, aPag);
    if (principal.empty()) continue;  // card data alone make no payment
    result += Envolver("detPag", principal + SeNaoVazio("card", Lista(pagamentos, aCartao)));
  }
  return result;
}

void TkrvNFeCustomDataSet::ConvPartYB(std::string& aResult) {
  // Reads the current record only, so there is one infIntermed at most.
  aResult = SeNaoVazio("infIntermed", Campos(FindDataSet("YB"), {"CNPJ_YB02", "idCadIntTran_YB03"}));
}

void TkrvNFeCustomDataSet::ConvPartZD(std::string& aResult) {
  TXmlDataSetNFe& responsavel = FindDataSet("ZD");
  // There is no loop, so the cursor has to be put on a known record before the fields are read.
  responsavel.First();  // only the first responsible
  aResult = SeNaoVazio("infRespTec", Campos(responsavel, {"CNPJ_ZD02", "xContato_ZD04", "email_ZD05", "fone_ZD06",
                                                          "idCSRT_ZD08", "hashCSRT_ZD09"}));
}

// ---- Groups of the later packages of layout 4.00 and of the tax reform ----

namespace {

// "a, b e c".
std::string Enumerar(std::span<const TNome> aNomes, TNome aUltimo) {
  std::string texto;
  // The first position is tested before the last, so a single name comes out without a separator.
  // With " ou " as the last separator, two names give "gIBSCBS ou gIBSCBSMono"; a third name in
  // front would be followed by a comma.
  for (std::size_t i = 0; i < aNomes.size(); ++i)
    texto.append(i == 0 ? "" : i + 1 == aNomes.size() ? aUltimo : TNome(", ")).append(aNomes[i]);
  return texto;
}

}  // namespace

void TkrvNFeCustomDataSet::ConvPartLA18(std::string& aResult) {
  // Cleared because the loop only appends; with no filled origin the result must be empty for comb
  // to be left out.
  aResult.clear();
  TXmlDataSetNFe& la18 = FindDataSet("LA18");
  // Every item has an origin record; only a fuel's origin with data makes an origComb (an empty one
  // would put a comb group into every item).
  for (la18.First(); !la18.Eof(); la18.Next())
    aResult += SeNaoVazio("origComb", Campos(la18, {"indImport_LA19", "cUFOrig_LA20", "pOrig_LA21"}));
}

void TkrvNFeCustomDataSet::ConvPartI05G(std::string& aResult) { aResult = EscreverCredPresumido(true); }

// Each record gives the three credit fields, wrapped in gCred of its own or, with false, bare one
// after another. A record without text adds nothing in either case.
std::string TkrvNFeCustomDataSet::EscreverCredPresumido(bool aGCred) {
  std::string result;
  TXmlDataSetNFe& i05g = FindDataSet("I05G");
  for (i05g.First(); !i05g.Eof(); i05g.Next()) {
    const std::string credito = Campos(i05g, {"cCredPresumido_I05h", "pCredPresumido_I05i", "vCredPresumido_I05j"});
    result += aGCred ? SeNaoVazio("gCred", credito) : credito;
  }
  return result;
}

// All records share one agropecuario. A record may give defensivo, guiaTransito or both, in that
// order, so the groups of several records alternate and are not sorted by kind. With no text from
// any record the element is left out.
void TkrvNFeCustomDataSet::ConvPartZF(std::string& aResult) {
  std::string texto;
  TXmlDataSetNFe& agropecuario = FindDataSet("ZF");
  for (agropecuario.First(); !agropecuario.Eof(); agropecuario.Next())
    texto += SeNaoVazio("defensivo", Campos(agropecuario, {"nReceituario_ZF03", "CPFRespTec_ZF03a"})) +
             SeNaoVazio("guiaTransito",
                        Campos(agropecuario, {"tpGuia_ZF05", "UFGuia_ZF06", "serieGuia_ZF07", "nGuia_ZF08"}));
  aResult = SeNaoVazio("agropecuario", texto);
}

// Clearing is needed although nothing is written: EscreverItens appends the shared buffer after
// each writer, so an untouched buffer would repeat the ICMSUFDest text of the writer before it.
void TkrvNFeCustomDataSet::ConvPartUB(std::string& aResult) { aResult.clear(); }

// Writes the selective tax and the IBS/CBS group for each UB record and refuses a record that
// fills more than one of the exclusive groups. The check works on the generated text, not on the
// fields, so a group that EscreverPeca has cleared does not count.
std::string TkrvNFeCustomDataSet::EscreverTributosItem(const TEspecLeiaute& aEspec) {
  std::string result;
  TXmlDataSetNFe& tributos = FindDataSet("UB");
  for (tributos.First(); !tributos.Eof(); tributos.Next()) {
    std::string ibscbs;
    // Holds views of the tags in the package's table, not copies; the table outlives this vector.
    std::vector<TNome> preenchidos;
    // The pieces are written one by one, not through EscreverPecas, because the check has to know
    // which tags gave text. The untagged piece with CST and cClassTrib is not in Exclusivos and so
    // is not counted.
    for (const TPeca& peca : aEspec.IBSCBS) {
      const std::string texto = EscreverPeca(tributos, peca);
      if (!texto.empty() && std::ranges::find(aEspec.Exclusivos, peca.Tag) != aEspec.Exclusivos.end())
        preenchidos.push_back(peca.Tag);
      ibscbs += texto;
    }
    // Under pl_010a, text in both gIBSCBS and gIBSCBSMono stops the write with the item number and
    // the names of the groups. A gIBSCBS in which only the rates pIBSUF, pIBSMun and pCBS are
    // filled is already empty by now and does not clash with gIBSCBSMono.
    if (preenchidos.size() > 1)
      throw EkrvNFeDataSetException("Item " + Campo("nItem_H02").AsString() +
                                        ": o IBS/CBS do item admite só um dos grupos " + Enumerar(aEspec.Exclusivos, " ou ") +
                                        "; estão preenchidos " + Enumerar(preenchidos, " e ") + ".",
                                    DiretorioLogErro());
    // IS stands ahead of IBSCBS in the XML, although it is generated after the check. IBSCBS
    // appears as soon as any piece gives text, so CST and cClassTrib alone are enough for it.
    result += EscreverPecas(tributos, aEspec.IS) + SeNaoVazio("IBSCBS", ibscbs);
  }
  return result;
}

// No tag is set here, unlike for the other parts written whole, so the element name is whatever
// the VB data set already holds.
void TkrvNFeCustomDataSet::ConvPartVB(std::string& aResult) { aResult = ParteInteira(FindDataSet("VB")); }

void TkrvNFeCustomDataSet::ConvPartVC(std::string& aResult) {
  // Reads one record, so an item refers to one document at most; nItem alone would also be enough
  // to write the group.
  aResult = SeNaoVazio("DFeReferenciado", Campos(FindDataSet("VC"), {"chaveAcesso_VC02", "nItem_VC03"}));
}

void TkrvNFeCustomDataSet::ConvPartBB(std::string& aResult) {
  std::string chaves;
  TXmlDataSetNFe& antecipados = FindDataSet("BB");
  // All keys go into a single gPagAntecipado, each as a refNFe element of its own; with no key the
  // group is left out.
  for (antecipados.First(); !antecipados.Eof(); antecipados.Next()) chaves += CampoPorNome(antecipados, "refNFe_BB02");
  aResult = SeNaoVazio("gPagAntecipado", chaves);
}

}  // namespace krv
