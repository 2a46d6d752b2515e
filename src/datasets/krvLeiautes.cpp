// The writer of the groups of infNFe from layout 2.00 on and the tables of the packages that change
// them. A list used unchanged by several packages is written once; its suffix names the first package
// that has it.
#include "datasets/krvLeiautes.h"

#include "common/krvNFeException.h"
#include "datasets/krvNFeCustomDataSet.h"

namespace krv {

namespace {

using V = std::string_view;
using W = TkrvNFeCustomDataSet;

// ---- Part lists ----
constexpr V kPartesNFe_006[] = {"A", "B",   "C",   "D",       "E",       "F",       "G",     "X",     "W",
                                "Y", "Z", "REBOQUE", "VOL", "LACRE", "PROCREF", "OBSCONT", "MANAGER", "CANA"};
constexpr V kPartesItem_006[] = {"H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "DI", "ADI", "L1"};
constexpr V kPartesNFe_008[] = {"A", "B",   "C",       "D",   "E",     "F",       "G",       "AUTXML",  "X",   "W",
                                "Y", "Z", "REBOQUE", "VOL", "LACRE", "PROCREF", "OBSCONT", "MANAGER", "CANA"};
constexpr V kPartesItem_008a[] = {"H", "I", "NVE", "J", "K", "L", "M",  "N",   "O",         "P",         "Q",  "R",
                                  "S", "T", "U",   "UA", "V", "DI", "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2"};
constexpr V kPartesItem_008g[] = {"H", "I", "NVE", "J", "K",  "L", "M",  "N",   "NA",        "O",         "P",  "Q",
                                  "R", "S", "T",   "U", "UA", "V", "DI", "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2"};
constexpr V kPartesNFe_009[] = {"A",  "B",  "C",  "D", "E",  "F",       "G",   "AUTXML", "X",       "W",       "Y",      "YA01",
                                "YA", "YB", "Z", "ZD", "REBOQUE", "VOL", "LACRE",  "PROCREF", "OBSCONT", "MANAGER", "CANA"};
constexpr V kPartesItem_009[] = {"H", "I", "I80", "NVE", "J",  "K", "L",  "M",   "N",         "NA",        "O",  "P", "Q",
                                 "R", "S", "T",   "U",   "UA", "V", "DI", "ADI", "DETEXPORT", "EXPORTIND", "L1", "L2"};

// ---- infNFe and det ----
constexpr TEscritorGrupo kInfNFe_006[] = {&W::ConvPartA, &W::ConvPartB, &W::ConvPartC,     &W::ConvPartD,
                                          &W::ConvPartE, &W::ConvPartF, &W::ConvPartG,     &W::ConvPartItens,
                                          &W::ConvPartW, &W::ConvPartX, &W::ConvPartY,     &W::ConvPartZ};
constexpr TEscritorGrupo kInfNFe_008[] = {&W::ConvPartA, &W::ConvPartB,     &W::ConvPartC, &W::ConvPartD, &W::ConvPartE,
                                          &W::ConvPartF, &W::ConvPartG,     &W::ConvPartAutXML, &W::ConvPartItens,
                                          &W::ConvPartW, &W::ConvPartX,     &W::ConvPartY, &W::ConvPartZ};
constexpr TEscritorGrupo kInfNFe_009[] = {&W::ConvPartA,     &W::ConvPartB, &W::ConvPartC,    &W::ConvPartD,
                                          &W::ConvPartE,     &W::ConvPartF, &W::ConvPartG,    &W::ConvPartAutXML,
                                          &W::ConvPartItens, &W::ConvPartW, &W::ConvPartX,    &W::ConvPartY,
                                          &W::ConvPartYA01,  &W::ConvPartYB, &W::ConvPartZ,   &W::ConvPartZD};
constexpr TEscritorGrupo kImposto_006e[] = {&W::ConvPartN, &W::ConvPartO, &W::ConvPartP, &W::ConvPartU,
                                            &W::ConvPartQ, &W::ConvPartR, &W::ConvPartS, &W::ConvPartT};
constexpr TEscritorGrupo kImposto_006r[] = {&W::ConvPartM, &W::ConvPartN, &W::ConvPartO, &W::ConvPartP, &W::ConvPartU,
                                            &W::ConvPartQ, &W::ConvPartR, &W::ConvPartS, &W::ConvPartT};
constexpr TEscritorGrupo kImposto_008g[] = {&W::ConvPartM, &W::ConvPartN, &W::ConvPartO, &W::ConvPartP,
                                            &W::ConvPartU, &W::ConvPartQ, &W::ConvPartR, &W::ConvPartS,
                                            &W::ConvPartT, &W::convPartNA};
constexpr TEscritorGrupo kPosImposto_006[] = {&W::ConvPartV};
constexpr TEscritorGrupo kPosImposto_008[] = {&W::ConvPartUA, &W::ConvPartV};

// ---- ide ----
constexpr V kIde1_006[] = {"cUF_B02", "cNF_B03",     "natOp_B04",   "indPag_B05",   "mod_B06",  "serie_B07",
                           "nNF_B08", "dEmi_B09",    "dSaiEnt_B10", "hSaiEnt_B10a", "tpNF_B11", "cMunFG_B12"};
constexpr V kIde2_006[] = {"tpImp_B21",  "tpEmis_B22",  "cDV_B23",    "tpAmb_B24", "finNFe_B25",
                           "procEmi_B26", "verProc_B27", "dhCont_B28", "xJust_B29"};
constexpr V kIde1_008[] = {"cUF_B02", "cNF_B03",   "natOp_B04",    "indPag_B05", "mod_B06",     "serie_B07",
                           "nNF_B08", "dhEmi_B09", "dhSaiEnt_B10", "tpNF_B11",   "idDest_B11a", "cMunFG_B12"};
constexpr V kIde2_008[] = {"tpImp_B21",     "tpEmis_B22",    "cDV_B23",     "tpAmb_B24",   "finNFe_B25", "indFinal_B25a",
                           "indPres_B25b",  "procEmi_B26",   "verProc_B27", "dhCont_B28", "xJust_B29"};
constexpr V kIde1_009[] = {"cUF_B02",   "cNF_B03",      "natOp_B04", "mod_B06",     "serie_B07", "nNF_B08",
                           "dhEmi_B09", "dhSaiEnt_B10", "tpNF_B11",  "idDest_B11a", "cMunFG_B12"};
constexpr V kIde2_009[] = {"tpImp_B21",    "tpEmis_B22",       "cDV_B23",     "tpAmb_B24",   "finNFe_B25", "indFinal_B25a",
                           "indPres_B25b", "indIntermed_B25c", "procEmi_B26", "verProc_B27", "dhCont_B28", "xJust_B29"};
constexpr TPeca kIde_006[] = {{.Campos = kIde1_006}, {.Escritor = &W::ConvPartRef}, {.Campos = kIde2_006}};
// From layout 3.10 the references close ide: between the two lists the schema refuses them.
constexpr TPeca kIde_008[] = {{.Campos = kIde1_008}, {.Campos = kIde2_008}, {.Escritor = &W::ConvPartRef}};
constexpr TPeca kIde_009[] = {{.Campos = kIde1_009}, {.Campos = kIde2_009}, {.Escritor = &W::ConvPartRef}};

// ---- emit, dest, retirada and entrega ----
constexpr V kEmit1[] = {"CNPJ_C02", "CPF_C02a", "xNome_C03", "xFant_C04"};
constexpr V kEmit2[] = {"xLgr_C06", "nro_C07", "xCpl_C08",  "xBairro_C09", "cMun_C10", "xMun_C11",
                        "UF_C12",   "CEP_C13", "cPais_C14", "xPais_C15",   "fone_C16"};
constexpr V kEmit3[] = {"IE_C17", "IEST_C18", "IM_C19", "CNAE_C20", "CRT_C21"};
constexpr TPeca kEmit[] = {{.Campos = kEmit1}, {.Campos = kEmit2, .Tag = "enderEmit", .Envolve = TEnvolve::Sempre},
                           {.Campos = kEmit3}};
constexpr V kDestId_006[] = {"CNPJ_E02", "CPF_E03", "xNome_E04"};
constexpr V kDestEnder[] = {"xLgr_E06", "nro_E07", "xCpl_E08",  "xBairro_E09", "cMun_E10", "xMun_E11",
                            "UF_E12",   "CEP_E13", "cPais_E14", "xPais_E15",   "fone_E16"};
constexpr V kDestFim_006[] = {"IE_E17", "ISUF_E18", "email_E19"};
constexpr V kDestId_008[] = {"CNPJ_E02", "CPF_E03", "idEstrangeiro_E03a", "xNome_E04"};
constexpr V kDestFim_008[] = {"indIEDest_E16a", "IE_E17", "ISUF_E18", "IM_E18a", "email_E19"};
constexpr V kRetirada_008[] = {"CNPJ_F02", "CPF_F02a", "xLgr_F03", "nro_F04", "xCpl_F05",
                               "xBairro_F06", "cMun_F07", "xMun_F08", "UF_F09"};
constexpr V kEntrega_008[] = {"CNPJ_G02", "CPF_G02a", "xLgr_G03", "nro_G04", "xCpl_G05",
                              "xBairro_G06", "cMun_G07", "xMun_G08", "UF_G09"};
constexpr V kRetirada_009[] = {"CNPJ_F02", "CPF_F02a", "xNome_F02b", "xLgr_F03",  "nro_F04",   "xCpl_F05",
                               "xBairro_F06", "cMun_F07", "xMun_F08", "UF_F09", "CEP_F10", "cPais_F11",
                               "xPais_F12", "fone_F13", "email_F14", "IE_F15"};
constexpr V kEntrega_009[] = {"CNPJ_G02", "CPF_G02a", "xNome_G02b", "xLgr_G03",  "nro_G04",   "xCpl_G05",
                              "xBairro_G06", "cMun_G07", "xMun_G08", "UF_G09", "CEP_G10", "cPais_G11",
                              "xPais_G12", "fone_G13", "email_G14", "IE_G15"};

// ---- NFref ----
constexpr V kRefNF_006[] = {"cUF_B15", "AAMM_B16", "CNPJ_B17", "mod_B18", "serie_B19", "nNF_B20"};
constexpr V kRefNFP_006[] = {"cUF_B20b", "AAMM_B20c", "CNPJ_B20d", "CPF_B20e", "IE_B20f", "mod_B20g", "serie_B20h", "nNF_B20ha"};
constexpr V kRefECF_006[] = {"mod_B20k", "nECF_B20l", "nCOO_B20m"};
constexpr V kRefNF_008[] = {"cUF_BA04", "AAMM_BA05", "CNPJ_BA06", "mod_BA07", "serie_BA08", "nNF_BA09"};
constexpr V kRefNFP_008[] = {"cUF_BA11", "AAMM_BA12", "CNPJ_BA13", "CPF_BA14", "IE_BA15", "mod_BA16", "serie_BA17", "nNF_BA18"};
constexpr V kRefECF_008[] = {"mod_BA21", "nECF_BA22", "nCOO_BA23"};

// ---- prod and comb ----
constexpr V kProd_006[] = {"cProd_I02",    "cEAN_I03",    "xProd_I04",  "NCM_I05",   "EXTIPI_I06",  "CFOP_I08",
                           "uCom_I09",     "qCom_I10",    "vUnCom_I10a", "vProd_I11", "cEANTrib_I12", "uTrib_I13",
                           "qTrib_I14",    "vUnTrib_I14a", "vFrete_I15", "vSeg_I16",  "vDesc_I17",   "vOutro_I17a",
                           "indTot_I17b"};
constexpr V kPedido_006[] = {"xPed_I30", "nItemPed_I31"};
constexpr V kPedido_006s[] = {"xPed_I30", "nItemPed_I31", "nFCI_I70"};
constexpr V kProdId_008[] = {"cProd_I02", "cEAN_I03", "xProd_I04", "NCM_I05"};
constexpr V kProdValores_008a[] = {"EXTIPI_I06", "CFOP_I08",     "uCom_I09",   "qCom_I10",  "vUnCom_I10a",
                                   "vProd_I11",  "cEANTrib_I12", "uTrib_I13",  "qTrib_I14", "vUnTrib_I14a",
                                   "vFrete_I15", "vSeg_I16",     "vDesc_I17",  "vOutro_I17a", "indTot_I17b"};
constexpr V kProdValores_008g[] = {"CEST_I05c",    "EXTIPI_I06", "CFOP_I08",     "uCom_I09",  "qCom_I10",
                                   "vUnCom_I10a",  "vProd_I11",  "cEANTrib_I12", "uTrib_I13", "qTrib_I14",
                                   "vUnTrib_I14a", "vFrete_I15", "vSeg_I16",     "vDesc_I17", "vOutro_I17a",
                                   "indTot_I17b"};
constexpr V kProdValores_009[] = {"CEST_I05c",   "indEscala_I05d", "CNPJFab_I05e", "cBenef_I05f",  "EXTIPI_I06",
                                  "CFOP_I08",    "uCom_I09",       "qCom_I10",     "vUnCom_I10a",  "vProd_I11",
                                  "cEANTrib_I12", "uTrib_I13",     "qTrib_I14",    "vUnTrib_I14a", "vFrete_I15",
                                  "vSeg_I16",    "vDesc_I17",      "vOutro_I17a",  "indTot_I17b"};
constexpr V kPedido_008[] = {"xPed_I60", "nItemPed_I61", "nFCI_I70"};
constexpr TPeca kProd_006e[] = {{.Campos = kProd_006},          {.Escritor = &W::ConvPartDI},
                                {.Campos = kPedido_006},        {.Escritor = &W::ConvPartVeicProd},
                                {.Escritor = &W::ConvPartMed},  {.Escritor = &W::ConvPartArma},
                                {.Escritor = &W::ConvPartL1}};
constexpr TPeca kProd_006s[] = {{.Campos = kProd_006},          {.Escritor = &W::ConvPartDI},
                                {.Campos = kPedido_006s},       {.Escritor = &W::ConvPartVeicProd},
                                {.Escritor = &W::ConvPartMed},  {.Escritor = &W::ConvPartArma},
                                {.Escritor = &W::ConvPartL1}};
constexpr TPeca kProd_008a[] = {{.Campos = kProdId_008},        {.Escritor = &W::ConvPartNVE},
                                {.Campos = kProdValores_008a},  {.Escritor = &W::ConvPartDI},
                                {.Escritor = &W::ConvPartDetExport}, {.Campos = kPedido_008},
                                {.Escritor = &W::ConvPartVeicProd}, {.Escritor = &W::ConvPartMed},
                                {.Escritor = &W::ConvPartArma}, {.Escritor = &W::ConvPartL1},
                                {.Escritor = &W::ConvPartL2}};
constexpr TPeca kProd_008g[] = {{.Campos = kProdId_008},        {.Escritor = &W::ConvPartNVE},
                                {.Campos = kProdValores_008g},  {.Escritor = &W::ConvPartDI},
                                {.Escritor = &W::ConvPartDetExport}, {.Campos = kPedido_008},
                                {.Escritor = &W::ConvPartVeicProd}, {.Escritor = &W::ConvPartMed},
                                {.Escritor = &W::ConvPartArma}, {.Escritor = &W::ConvPartL1},
                                {.Escritor = &W::ConvPartL2}};
constexpr TPeca kProd_009[] = {{.Campos = kProdId_008},        {.Escritor = &W::ConvPartNVE},
                               {.Campos = kProdValores_009},   {.Escritor = &W::ConvPartDI},
                               {.Escritor = &W::ConvPartDetExport}, {.Campos = kPedido_008},
                               {.Escritor = &W::ConvPartI80},  {.Escritor = &W::ConvPartVeicProd},
                               {.Escritor = &W::ConvPartK},    {.Escritor = &W::ConvPartArma},
                               {.Escritor = &W::ConvPartL1},   {.Escritor = &W::ConvPartL2}};
constexpr V kComb_006[] = {"cProdANP_L102", "CODIF_L103", "qTemp_L104", "UFCons_L120"};
constexpr V kCIDE_006[] = {"qBCProd_L106", "vAliqProd_L107", "vCIDE_L108"};
constexpr V kComb_008[] = {"cProdANP_LA02", "pMixGN_LA03", "CODIF_LA04", "qTemp_LA05", "UFCons_LA06"};
constexpr V kCIDE_008[] = {"qBCProd_LA08", "vAliqProd_LA09", "vCIDE_LA10"};
constexpr V kEncerrante[] = {"nBico_LA12", "nBomba_LA13", "nTanque_LA14", "vEncIni_LA15", "vEncFin_LA16"};
constexpr V kCombCampos_009[] = {"cProdANP_LA02", "descANP_LA03", "pGLP_LA03a", "pGNn_LA03b", "pGNi_LA03c",
                           "vPart_LA03d",   "CODIF_LA04",   "qTemp_LA05", "UFCons_LA06"};
constexpr TPeca kComb_006e[] = {{.Campos = kComb_006}, {.Campos = kCIDE_006, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio}};
constexpr TPeca kComb_008a[] = {{.Campos = kComb_008}, {.Campos = kCIDE_008, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio}};
constexpr TPeca kComb_008g[] = {{.Campos = kComb_008},
                                {.Campos = kCIDE_008, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio},
                                {.Campos = kEncerrante, .Tag = "encerrante", .Envolve = TEnvolve::SeNaoVazio}};
constexpr TPeca kComb_009[] = {{.Campos = kCombCampos_009},
                               {.Campos = kCIDE_008, .Tag = "CIDE", .Envolve = TEnvolve::SeNaoVazio},
                               {.Campos = kEncerrante, .Tag = "encerrante", .Envolve = TEnvolve::SeNaoVazio}};

// ---- total ----
constexpr V kICMSTot_006[] = {"vBC_W03",  "vICMS_W04", "vBCST_W05", "vST_W06",   "vProd_W07",  "vFrete_W08", "vSeg_W09",
                              "vDesc_W10", "vII_W11",  "vIPI_W12",  "vPIS_W13",  "vCOFINS_W14", "vOutro_W15", "vNF_W16"};
constexpr V kICMSTot_006r[] = {"vBC_W03",   "vICMS_W04", "vBCST_W05", "vST_W06",     "vProd_W07",  "vFrete_W08",
                               "vSeg_W09",  "vDesc_W10", "vII_W11",   "vIPI_W12",    "vPIS_W13",   "vCOFINS_W14",
                               "vOutro_W15", "vNF_W16",  "vTotTrib_W16a"};
constexpr V kICMSTot_008a[] = {"vBC_W03",     "vICMS_W04",  "vICMSDeson_W04a", "vBCST_W05", "vST_W06",
                               "vProd_W07",   "vFrete_W08", "vSeg_W09",        "vDesc_W10", "vII_W11",
                               "vIPI_W12",    "vPIS_W13",   "vCOFINS_W14",     "vOutro_W15", "vNF_W16",
                               "vTotTrib_W16a"};
constexpr V kICMSTot_008g[] = {"vBC_W03",       "vICMS_W04",    "vICMSDeson_W04a", "vFCPUFDest_W04c", "vICMSUFDest_W04e",
                               "vICMSUFRemet_W04g", "vBCST_W05", "vST_W06",        "vProd_W07",       "vFrete_W08",
                               "vSeg_W09",      "vDesc_W10",    "vII_W11",         "vIPI_W12",        "vPIS_W13",
                               "vCOFINS_W14",   "vOutro_W15",   "vNF_W16",         "vTotTrib_W16a"};
constexpr V kICMSTot_009[] = {"vBC_W03",     "vICMS_W04",   "vICMSDeson_W04a", "vFCPUFDest_W04c", "vICMSUFDest_W04e",
                              "vICMSUFRemet_W04g", "vFCP_W04h", "vBCST_W05",   "vST_W06",         "vFCPST_W06a",
                              "vFCPSTRet_W06b", "vProd_W07", "vFrete_W08",     "vSeg_W09",        "vDesc_W10",
                              "vII_W11",     "vIPI_W12",    "vIPIDevol_W12a",  "vPIS_W13",        "vCOFINS_W14",
                              "vOutro_W15",  "vNF_W16",     "vTotTrib_W16a"};
constexpr V kISSQNtot_006[] = {"vServ_W18", "vBC_W19", "vISS_W20", "vPIS_W21", "vCOFINS_W22"};
constexpr V kISSQNtot_008[] = {"vServ_W18",     "vBC_W19",        "vISS_W20",    "vPIS_W21",
                               "vCOFINS_W22",   "dCompet_W22a",   "vDeducao_W22b", "vOutro_W22c",
                               "vDescIncond_W22d", "vDescCond_W22e", "vISSRet_W22f", "cRegTrib_W22g"};
constexpr V kRetTrib[] = {"vRetPIS_W24", "vRetCOFINS_W25", "vRetCSLL_W26", "vBCIRRF_W27",
                          "vIRRF_W28",   "vBCRetPrev_W29", "vRetPrev_W30"};
#define KRV_TOTAL(ICMSTot, ISSQNtot)                                                    \
  {{.Campos = ICMSTot, .Tag = "ICMSTot", .Envolve = TEnvolve::Sempre},                  \
   {.Campos = ISSQNtot, .Tag = "ISSQNtot", .Envolve = TEnvolve::SeNaoVazio},            \
   {.Campos = kRetTrib, .Tag = "retTrib", .Envolve = TEnvolve::SeNaoVazio}}
constexpr TPeca kTotal_006e[] = KRV_TOTAL(kICMSTot_006, kISSQNtot_006);
constexpr TPeca kTotal_006r[] = KRV_TOTAL(kICMSTot_006r, kISSQNtot_006);
constexpr TPeca kTotal_008a[] = KRV_TOTAL(kICMSTot_008a, kISSQNtot_008);
constexpr TPeca kTotal_008g[] = KRV_TOTAL(kICMSTot_008g, kISSQNtot_008);
constexpr TPeca kTotal_009[] = KRV_TOTAL(kICMSTot_009, kISSQNtot_008);
#undef KRV_TOTAL

constexpr V kExporta_006[] = {"UFEmbarq_ZA02", "xLocEmbarq_ZA03"};
constexpr V kExporta_008[] = {"UFSaidaPais_ZA02", "xLocExporta_ZA03", "xLocDespacho_ZA04"};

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
constexpr TEspecLeiaute k008a = [] {
  TEspecLeiaute e = k006s;
  e.PartesNFe = kPartesNFe_008, e.PartesItem = kPartesItem_008a, e.InfNFe = kInfNFe_008;
  e.Documento = TDocumentoChave::AvulsaOuCNPJ, e.DataEmissao = "dhEmi_B09";
  e.Ide = kIde_008, e.Prod = kProd_008a, e.Comb = kComb_008a, e.Total = kTotal_008a;
  e.DestId = kDestId_008, e.DestFim = kDestFim_008, e.DestEstrangeiro = true;
  e.Retirada = kRetirada_008, e.Entrega = kEntrega_008;
  e.RefNFe = "refNFe_BA02", e.RefCTe = "refCTe_BA19", e.RefNF = kRefNF_008, e.RefNFP = kRefNFP_008, e.RefECF = kRefECF_008;
  e.RECOPI = "nRECOPI_LB01", e.Exporta = kExporta_008, e.PosImposto = kPosImposto_008;
  return e;
}();
constexpr TEspecLeiaute k008g = [] {
  TEspecLeiaute e = k008a;
  e.PartesItem = kPartesItem_008g, e.Prod = kProd_008g, e.Comb = kComb_008g, e.Total = kTotal_008g;
  e.Imposto = kImposto_008g;
  return e;
}();
constexpr TEspecLeiaute k009 = [] {
  TEspecLeiaute e = k008g;
  e.PartesNFe = kPartesNFe_009, e.PartesItem = kPartesItem_009, e.InfNFe = kInfNFe_009;
  e.Documento = TDocumentoChave::AvulsaCPFOuCNPJ, e.Ide = kIde_009, e.Prod = kProd_009, e.Comb = kComb_009;
  e.Total = kTotal_009, e.Retirada = kRetirada_009, e.Entrega = kEntrega_009;
  return e;
}();

}  // namespace

const TEspecLeiaute kLeiaute_pl006e = k006e, kLeiaute_pl006r = k006r, kLeiaute_pl006s = k006s,
                    kLeiaute_pl008a = k008a, kLeiaute_pl008g = k008g, kLeiaute_pl009 = k009;

// ---- The writer ------------------------------------------------------------------------------------------

std::string TkrvNFeCustomDataSet::EscreverPecas(TXmlDataSetNFe& aParte, TPecas aPecas) {
  std::string result, texto;
  for (const TPeca& p : aPecas) {
    if (p.Escritor)
      (this->*p.Escritor)(texto);
    else
      texto = Lista(aParte, p.Campos);
    result += p.Envolve == TEnvolve::Sempre       ? Envolver(p.Tag, texto)
              : p.Envolve == TEnvolve::SeNaoVazio ? SeNaoVazio(p.Tag, texto)
                                                  : texto;
  }
  return result;
}

void TkrvNFeCustomDataSet::AdicionarPartes(TCampos aNomes, std::vector<TXmlDataSetNFe*>& aLista) {
  aLista.clear();
  for (V nome : aNomes) aLista.push_back(&FindDataSet(nome));
}

std::string TkrvNFeCustomDataSet::EscreverInfNFe(const TEspecLeiaute& aEspec) {
  SetActiveMasterSource(true);
  std::string result, s;
  for (TEscritorGrupo escritor : aEspec.InfNFe) {
    (this->*escritor)(s);
    result += s;
  }
  return result + "</infNFe>";
}

std::string TkrvNFeCustomDataSet::DocumentoChave(TDocumentoChave aRegra) {
  const std::string avulsa = Campo("CNPJ_D02").AsString(), cpf = Campo("CPF_C02a").AsString();
  switch (aRegra) {
    case TDocumentoChave::AvulsaDeCPF:
      return !avulsa.empty() && !cpf.empty() ? avulsa : Campo("CNPJ_C02").AsString();
    case TDocumentoChave::AvulsaOuCNPJ:
      return !avulsa.empty() ? avulsa : Campo("CNPJ_C02").AsString();
    case TDocumentoChave::AvulsaCPFOuCNPJ: {
      const std::string documento = !avulsa.empty() ? avulsa : !cpf.empty() ? cpf : Campo("CNPJ_C02").AsString();
      return documento.size() == 11 ? "000" + documento : documento;  // a CPF fills the 14 positions
    }
  }
  return {};
}

std::string TkrvNFeCustomDataSet::EscreverInicioInfNFe(const TEspecLeiaute& aEspec) {
  MontarChave(DocumentoChave(aEspec.Documento), aEspec.DataEmissao, true);
  TXmlDataSetNFe& a = Parte('A');
  return "<infNFe " + CampoPorNome(a, "Id_A03") + " " + CampoPorNome(a, "versao_A02") + ">";
}

std::string TkrvNFeCustomDataSet::EscreverIde(const TEspecLeiaute& aEspec) {
  TXmlDataSetNFe& b = Parte('B');
  if (b.RecordCount() == 0)
    throw EkrvNFeDataSetException("Parte B - Identificaçãcão da Nota Fiscal eletrônica não foi preenchida.",
                                  DiretorioLogErro());
  return Envolver("ide", EscreverPecas(b, aEspec.Ide));
}

std::string TkrvNFeCustomDataSet::EscreverEmit(const TEspecLeiaute& aEspec) {
  return Envolver("emit", EscreverPecas(Parte('C'), aEspec.Emit));
}

std::string TkrvNFeCustomDataSet::EscreverDest(const TEspecLeiaute& aEspec) {
  TXmlDataSetNFe& e = Parte('E');
  std::string id = Lista(e, aEspec.DestId);
  const std::string ender = Lista(e, aEspec.DestEnder);
  auto valor = [&](V aCampo) { return Campo(aCampo).AsString(); };
  if (aEspec.DestEstrangeiro && id.find("<CNPJ>") == std::string::npos && id.find("<CPF>") == std::string::npos &&
      id.find("<idEstrangeiro>") == std::string::npos &&
      (ender.find("<UF>EX</UF>") != std::string::npos ||
       (valor("indIEDest_E16a") == "9" && valor("IE_E17").empty()) || valor("idDest_B11a") == "3"))
    id = "<idEstrangeiro/>" + id;  // a foreign recipient without a document
  return "<dest>" + id + Envolver("enderDest", ender) + Lista(e, aEspec.DestFim) + "</dest>";
}

std::string TkrvNFeCustomDataSet::EscreverLocal(char aParte, V aTag, TCampos aCampos) {
  TXmlDataSetNFe& parte = Parte(aParte);
  if (aCampos.empty()) {
    parte.SetTagXML(std::string(aTag));
    return ParteInteira(parte);
  }
  const std::string texto = Lista(parte, aCampos);
  if (texto.empty()) return {};
  const bool identificado = texto.find("<CNPJ>") != std::string::npos || texto.find("<CPF>") != std::string::npos;
  return Envolver(aTag, (identificado ? "" : "<CNPJ/>") + texto);
}

std::string TkrvNFeCustomDataSet::EscreverItens(const TEspecLeiaute& aEspec) {
  std::string result, s;
  TXmlDataSetNFe& h = Parte('H');
  auto escrever = [&](TEscritores aEscritores) {
    for (TEscritorGrupo escritor : aEscritores) {
      (this->*escritor)(s);
      result += s;
    }
  };
  for (h.First(); !h.Eof(); h.Next()) {
    result += Modelo("<det @h(nItem_H02)>");
    ConvPartI(s);
    result += s + "<imposto>";
    escrever(aEspec.Imposto);
    result += "</imposto>";
    escrever(aEspec.PosImposto);
    result += "</det>";
  }
  return result;
}

std::string TkrvNFeCustomDataSet::EscreverProd(const TEspecLeiaute& aEspec) {
  return Envolver("prod", EscreverPecas(Parte('I'), aEspec.Prod));
}

std::string TkrvNFeCustomDataSet::EscreverComb(const TEspecLeiaute& aEspec) {
  return SeNaoVazio("comb", EscreverPecas(FindDataSet("L1"), aEspec.Comb));
}

std::string TkrvNFeCustomDataSet::EscreverRECOPI(const TEspecLeiaute& aEspec) {
  return CampoPorNome(FindDataSet("L2"), aEspec.RECOPI);
}

std::string TkrvNFeCustomDataSet::EscreverTotal(const TEspecLeiaute& aEspec) {
  return Envolver("total", EscreverPecas(Parte('W'), aEspec.Total));
}

std::string TkrvNFeCustomDataSet::EscreverNFref(const TEspecLeiaute& aEspec) {
  std::string result;
  TXmlDataSetNFe& nref = FindDataSet("NREF");
  for (nref.First(); !nref.Eof(); nref.Next()) {
    // The first kind of reference the record holds.
    std::string r = CampoPorNome(nref, aEspec.RefNFe);
    if (r.empty()) r = SeNaoVazio("refNF", Lista(nref, aEspec.RefNF));
    if (r.empty()) r = SeNaoVazio("refNFP", Lista(nref, aEspec.RefNFP));
    if (r.empty()) r = CampoPorNome(nref, aEspec.RefCTe);
    if (r.empty()) r = SeNaoVazio("refECF", Lista(nref, aEspec.RefECF));
    result += SeNaoVazio("NFref", r);
  }
  return result;
}

std::string TkrvNFeCustomDataSet::EscreverExporta(const TEspecLeiaute& aEspec) {
  return SeNaoVazio("exporta", Lista(Parte('Z'), aEspec.Exporta));
}

std::string TkrvNFeCustomDataSet::EscreverTransp(bool aLeiaute200) {
  std::string result =
      Modelo("<transp>@x(modFrete_X02)") +
      SeNaoVazio("transporta", Modelo("@x(CNPJ_X04)@x(CPF_X05)@x(xNome_X06)@x(IE_X07)@x(xEnder_X08)@x(xMun_X09)@x(UF_X10)")) +
      SeNaoVazio("retTransp", Modelo("@x(vServ_X12)@x(vBCRet_X13)@x(pICMSRet_X14)@x(vICMSRet_X15)@x(CFOP_X16)@x(cMunFG_X17)")) +
      SeNaoVazio("veicTransp", Modelo("@x(placa_X19)@x(UF_X20)@x(RNTC_X21)"));
  TXmlDataSetNFe& reboque = FindDataSet("REBOQUE");
  reboque.SetTagXML("reboque");
  for (reboque.First(); !reboque.Eof(); reboque.Next()) result += ParteInteira(reboque);
  if (aLeiaute200) result += Modelo("@x(vagao_X25a)") + Modelo("@x(balsa_X25b)");
  TXmlDataSetNFe& vol = FindDataSet("VOL");
  TXmlDataSetNFe& lacre = FindDataSet("LACRE");
  lacre.SetTagXML("lacres");
  for (vol.First(); !vol.Eof(); vol.Next()) {
    std::string volume = ParteInteira(vol);
    if (volume.empty()) continue;  // a volume without values is left out with its seals
    for (lacre.First(); !lacre.Eof(); lacre.Next()) volume += ParteInteira(lacre);
    result += Envolver("vol", volume);
  }
  return result + "</transp>";
}

std::string TkrvNFeCustomDataSet::EscreverInfAdic(bool aLeiaute200) {
  std::string obsCont, obsFisco, procRef, exporta, compra;
  ConvPartObsCont(obsCont);
  ConvPartObsFisco(obsFisco);
  ConvPartProcRef(procRef);
  ConvExporta(exporta);
  ConvCompra(compra);
  std::string result =
      SeNaoVazio("infAdic", Modelo("@z(infAdFisco_Z02)@z(infCpl_Z03)") + obsCont + obsFisco + procRef) + exporta + compra;
  if (!aLeiaute200) return result;
  // The sugar-cane supply: head, daily supplies with a quantity, totals, deductions, values.
  TXmlDataSetNFe& cana = FindDataSet("CANA");
  std::string fornecimentos;
  TXmlDataSetNFe& forDia = FindDataSet("FORDIA");
  for (forDia.First(); !forDia.Eof(); forDia.Next()) {
    const std::string qtde = CampoPorNome(forDia, "qtde_ZC06");
    if (!qtde.empty()) fornecimentos += "<forDia " + CampoPorNome(forDia, "dia_ZC05") + ">" + qtde + "</forDia>";
  }
  std::string deducoes;
  TXmlDataSetNFe& deduc = FindDataSet("DEDUC");
  deduc.SetTagXML("deduc");
  for (deduc.First(); !deduc.Eof(); deduc.Next()) deducoes += ParteInteira(deduc);
  return result + SeNaoVazio("cana", Campos(cana, {"safra_ZC02", "ref_ZC03"}) + fornecimentos +
                                         Campos(cana, {"qTotMes_ZC07", "qTotAnt_ZC08", "qTotGer_ZC09"}) + deducoes +
                                         Campos(cana, {"vFor_ZC13", "vTotDed_ZC14", "vLiqFor_ZC15"}));
}

// ---- Groups of layouts 3.10 and 4.00 that no later package changes ----

void TkrvNFeCustomDataSet::ConvPartNVE(std::string& aResult) {
  aResult.clear();
  TXmlDataSetNFe& nve = FindDataSet("NVE");
  for (nve.First(); !nve.Eof(); nve.Next()) aResult += CampoPorNome(nve, "NVE_I05a");
}

void TkrvNFeCustomDataSet::ConvPartI80(std::string& aResult) {
  aResult.clear();
  TXmlDataSetNFe& i80 = FindDataSet("I80");
  for (i80.First(); !i80.Eof(); i80.Next())
    aResult += SeNaoVazio("rastro", Campos(i80, {"nLote_I81", "qLote_I82", "dFab_I83", "dVal_I84", "cAgreg_I85"}));
}

void TkrvNFeCustomDataSet::ConvPartK(std::string& aResult) {
  aResult = SeNaoVazio("med", Campos(Parte('K'), {"cProdANVISA_K01a", "xMotivoIsencao_K01b", "vPMC_K06"}));
}

void TkrvNFeCustomDataSet::ConvPartYA01(std::string& aResult) {
  TXmlDataSetNFe& ya01 = FindDataSet("YA01");
  ya01.First();
  std::string detPag;
  ConvPartYA(detPag);
  aResult = Envolver("pag", detPag + CampoPorNome(ya01, "vTroco_YA09"));
}

void TkrvNFeCustomDataSet::ConvPartYA(std::string& aResult) {
  aResult.clear();
  TXmlDataSetNFe& ya = FindDataSet("YA");
  for (ya.First(); !ya.Eof(); ya.Next()) {
    const std::string principal = Campos(ya, {"indPag_YA01b", "tPag_YA02", "xPag_YA02a", "vPag_YA03"});
    if (principal.empty()) continue;  // card data alone make no payment
    aResult += Envolver("detPag", principal + SeNaoVazio("card", Campos(ya, {"tpIntegra_YA04a", "CNPJ_YA05",
                                                                                 "tBand_YA06", "cAut_YA07"})));
  }
}

void TkrvNFeCustomDataSet::ConvPartYB(std::string& aResult) {
  aResult = SeNaoVazio("infIntermed", Campos(FindDataSet("YB"), {"CNPJ_YB02", "idCadIntTran_YB03"}));
}

void TkrvNFeCustomDataSet::ConvPartZD(std::string& aResult) {
  TXmlDataSetNFe& zd = FindDataSet("ZD");
  zd.First();  // only the first responsible
  aResult = SeNaoVazio("infRespTec", Campos(zd, {"CNPJ_ZD02", "xContato_ZD04", "email_ZD05", "fone_ZD06",
                                                 "idCSRT_ZD08", "hashCSRT_ZD09"}));
}

}  // namespace krv
