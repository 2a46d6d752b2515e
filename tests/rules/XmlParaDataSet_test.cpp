// NF-e XML back into the datasets: an NF-e read and generated again is the NF-e it was, for every layout
// family and for real NF-e, and still valid against its package's schema; the protocol's authorisation
// data; hostile or broken XML gives a clear error.
#include <gtest/gtest.h>

#include <regex>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "datasets/VendaDataSets.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"
#include "rules/krvNFeConvTXTDataSet.h"
#include "rules/krvNFeConvXmlToDataset.h"
#include "rules/krvNFeConverterLotes.h"
#include "support/TestEnv.h"
#include "Conversores.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

using krv::test::Dicionario;
using krv::test::NFeAssinada;
using krv::test::Templates;

// One infNFe written by the package's writer from a TX2 batch.
std::string InfNFeDoTX2(const std::string& aTX2, TVersaoEsquema aVersao) {
  // The converter needs the package, the dictionary and the batch before Converter runs. Converter
  // sets ds through a reference to the pointer; ds is read here while tx2 is still alive and is
  // not deleted here.
  TkrvNFeConvTXTDataSet tx2;
  tx2.SetVersaoEsquema(aVersao);
  tx2.SetXMLDicionario(Dicionario());
  tx2.SetTXT(aTX2);
  TkrvNFeDataSets* ds = nullptr;
  tx2.Converter(ds);
  // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that returns
  // void. The count is therefore tested again below, and a wrong one yields an empty string, which
  // the callers that compare whole NF-e stop on.
  EXPECT_EQ(ds->LoteNFe().Count(), 1);
  return ds->LoteNFe().Count() == 1 ? ds->LoteNFe()[0] : std::string();
}

// Converts one XML with the tests' dictionary and hands the datasets to the caller, who owns them
// after the converter is gone. When aTx2 is given, the conversion also writes into it the TX2
// commands that correspond to what it read; the list belongs to the caller and must outlive the
// call.
std::unique_ptr<TkrvNFeDataSets> Ler(const std::string& aXml, TVersaoEsquema aVersao,
                                      rtl::TStringList* aTx2 = nullptr) {
  TkrvNFeConvXmlToDataset conversor;
  conversor.SetVersaoEsquema(aVersao);
  conversor.SetXmlDicionario(Dicionario());
  conversor.SetXml(aXml);
  conversor.SetTX2(aTx2);
  return conversor.ConvertDataset();
}

// Reading is enough to regenerate: after ConvertDataset the batch already holds the infNFe written
// from the datasets, with no further call. Any count but one comes back as text such as "<2
// NF-e>", so the caller's comparison fails and shows how many there were.
std::string Regerado(const std::string& aXml, TVersaoEsquema aVersao) {
  auto ds = Ler(aXml, aVersao);
  return ds->LoteNFe().Count() == 1 ? ds->LoteNFe()[0] : std::string("<" + std::to_string(ds->LoteNFe().Count()) + " NF-e>");
}

// The infNFe element of a document, without the blanks between its elements, namespace declarations
// and with the attributes of infNFe in one order.
std::string InfNFeNormalizado(const std::string& aXml) {
  // The blank after the name keeps infNFeSupl from matching. The 9 is the length of the closing
  // tag, which belongs to the result. The element must be present: without it substr gets npos as
  // its start and throws std::out_of_range.
  const std::size_t inicio = aXml.find("<infNFe ");
  std::string inf = aXml.substr(inicio, aXml.find("</infNFe>", inicio) + 9 - inicio);
  // This touches blanks between a closing and an opening bracket, so blanks inside a text stay.
  // The namespace declarations must go before the next pattern is tried, as that one is anchored
  // at the start and accepts just the two attributes versao and Id.
  inf = std::regex_replace(inf, std::regex(">\\s+<"), "><");
  inf = std::regex_replace(inf, std::regex(" xmlns=\"[^\"]*\""), "");
  const std::regex abertura("^<infNFe (?:versao=\"([^\"]*)\" Id=\"([^\"]*)\"|Id=\"([^\"]*)\" versao=\"([^\"]*)\")>");
  std::smatch m;
  // Groups 1 and 2 are filled when versao comes first, 3 and 4 when Id does, so matched tells the
  // two orders apart. An opening with versao="4.00" before Id="NFe43" becomes one with Id first,
  // the order the writer uses. The suffix points into inf, but the new string is complete before
  // it is assigned. Without a match inf is returned with its attributes as they were.
  if (std::regex_search(inf, m, abertura)) {
    const std::string versao = m[1].matched ? m[1].str() : m[4].str(), id = m[2].matched ? m[2].str() : m[3].str();
    inf = "<infNFe Id=\"" + id + "\" versao=\"" + versao + "\">" + m.suffix().str();
  }
  return inf;
}

// An NF-e rich in groups, with the fields of layouts 2.00, 3.10 and 4.00 alike (each writer takes its
// own): references of two kinds, authorised downloaders, an imported item (a declaration with two
// additions, a batch trace) and a medicine, a carrier with a trailer, two volumes each with its own
// seals, observations of the taxpayer and of the tax authority, a bill and two payments with change.
std::string NFeRicaTX2(const std::string& aVersao) {
  // The same fact is given under the field name of each layout, as refNFe_B13 and refNFe_BA02 or
  // dEmi_B09 and dhEmi_B09. A value changed here must be changed under both names, or the layouts
  // stop describing the same NF-e.
  const std::string ch = "35240512345678000195550010000000991000000990";
  std::string t =
      "INCLUIR\r\nversao_A02=" + aVersao +
      "\r\ncUF_B02=35\r\ncNF_B03=4711\r\nnatOp_B04=VENDA & IMPORTACAO\r\nindPag_B05=1\r\nmod_B06=55\r\nserie_B07=1\r\n"
      "nNF_B08=321\r\ndEmi_B09=2024-05-10\r\ndhEmi_B09=2024-05-10T10:00:00-03:00\r\ntpNF_B11=1\r\nidDest_B11a=1\r\n"
      "cMunFG_B12=3550308\r\ntpImp_B21=1\r\ntpEmis_B22=1\r\ntpAmb_B24=2\r\nfinNFe_B25=1\r\nindFinal_B25a=0\r\n"
      "indPres_B25b=1\r\nprocEmi_B26=0\r\nverProc_B27=ERP 2.0\r\n"
      "INCLUIRPARTE=NREF\r\nrefNFe_B13=" + ch + "\r\nrefNFe_BA02=" + ch + "\r\nSALVARPARTE=NREF\r\n"
      "INCLUIRPARTE=NREF\r\ncUF_B15=35\r\nAAMM_B16=2404\r\nCNPJ_B17=12345678000195\r\nmod_B18=01\r\nserie_B19=1\r\n"
      "nNF_B20=55\r\ncUF_BA04=35\r\nAAMM_BA05=2404\r\nCNPJ_BA06=12345678000195\r\nmod_BA07=01\r\nserie_BA08=1\r\n"
      "nNF_BA09=55\r\nSALVARPARTE=NREF\r\n"
      "CNPJ_C02=12345678000195\r\nxNome_C03=EMPRESA TESTE LTDA\r\nxFant_C04=TESTE\r\nxLgr_C06=RUA A\r\nnro_C07=10\r\n"
      "xBairro_C09=CENTRO\r\ncMun_C10=3550308\r\nxMun_C11=SAO PAULO\r\nUF_C12=SP\r\nCEP_C13=01001000\r\n"
      "cPais_C14=1058\r\nxPais_C15=BRASIL\r\nfone_C16=1133334444\r\nIE_C17=111111111111\r\nCRT_C21=3\r\n"
      "CNPJ_E02=11222333000181\r\nxNome_E04=CLIENTE & FILHOS \"LTDA\"\r\nxLgr_E06=AV B\r\nnro_E07=20\r\n"
      "xCpl_E08=SALA <5>\r\nxBairro_E09=CENTRO\r\ncMun_E10=3550308\r\nxMun_E11=SAO PAULO\r\nUF_E12=SP\r\n"
      "CEP_E13=01001000\r\ncPais_E14=1058\r\nxPais_E15=BRASIL\r\nindIEDest_E16a=1\r\nIE_E17=222222222222\r\n"
      "email_E19=compras@cliente.com.br\r\n";
  // Layout 2.00 has no group for authorised downloaders, so it gets none.
  if (aVersao != "2.00") t += "INCLUIRPARTE=AUTXML\r\nCNPJ_GA02=99888777000166\r\nSALVARPARTE=AUTXML\r\n";
  // An item without a barcode says so in words in layout 4.00 and leaves the element empty in the
  // older ones.
  const std::string gtin = aVersao == "4.00" ? "SEM GTIN" : "";
  // Opens an item and leaves it open: the caller appends its parts and taxes and then SALVARITEM.
  // The amounts agree, 2.0000 units at 50.00 giving 100.00.
  auto item = [&](int n) {
    return "INCLUIRITEM\r\nnItem_H02=" + std::to_string(n) + "\r\ncProd_I02=P" + std::to_string(n) + "\r\ncEAN_I03=" + gtin +
           "\r\nxProd_I04=PRODUTO " + std::to_string(n) + "\r\nNCM_I05=30049099\r\nCFOP_I08=5102\r\nuCom_I09=UN\r\n"
           "qCom_I10=2.0000\r\nvUnCom_I10a=50.00\r\nvProd_I11=100.00\r\ncEANTrib_I12=" + gtin + "\r\nuTrib_I13=UN\r\n"
           "qTrib_I14=2.0000\r\nvUnTrib_I14a=50.00\r\nindTot_I17b=1\r\n";
  };
  // Only the ICMS CST varies; PIS and COFINS are the same for both items. On a base of 100.00 the
  // rates 18.00, 1.65 and 7.60 give 18.00, 1.65 and 7.60, which the totals further down count
  // twice.
  auto impostos = [](const char* aCst) {
    return std::string("orig_N11=0\r\nCST_N12=") + aCst +
           "\r\nmodBC_N13=3\r\nvBC_N15=100.00\r\npICMS_N16=18.00\r\nvICMS_N17=18.00\r\n"
           "CST_Q06=01\r\nvBC_Q07=100.00\r\npPIS_Q08=1.65\r\nvPIS_Q09=1.65\r\n"
           "CST_S06=01\r\nvBC_S07=100.00\r\npCOFINS_S08=7.60\r\nvCOFINS_S11=7.60\r\n";
  };
  // Order carries the nesting in TX2: an ADI belongs to the DI saved just before it, and the DI to
  // the item still open. Both additions must therefore follow the declaration and precede
  // SALVARITEM. The transport and intermediation fields are left out for 2.00, which does not have
  // them.
  t += item(1) +
       "INCLUIRPARTE=DI\r\nnDI_I19=2400001\r\ndDI_I20=2024-04-01\r\nxLocDesemb_I21=SANTOS\r\nUFDesemb_I22=SP\r\n"
       "dDesemb_I23=2024-04-02\r\n" +
       (aVersao == "2.00" ? "" : "tpViaTransp_I23a=1\r\nvAFRMM_I23b=10.00\r\ntpIntermedio_I23c=1\r\n") +
       "cExportador_I24=EXP01\r\nSALVARPARTE=DI\r\n"
       "INCLUIRPARTE=ADI\r\nnAdicao_I26=1\r\nnSeqAdic_I27=1\r\ncFabricante_I28=FAB01\r\nSALVARPARTE=ADI\r\n"
       "INCLUIRPARTE=ADI\r\nnAdicao_I26=2\r\nnSeqAdic_I27=2\r\ncFabricante_I28=FAB02\r\nSALVARPARTE=ADI\r\n";
  // The batch trace is a group of the item in layout 4.00. In the older layouts the batch data are
  // part of the medicine group, so there the first item has none.
  if (aVersao == "4.00")
    t += "INCLUIRPARTE=I80\r\nnLote_I81=L1\r\nqLote_I82=2.000\r\ndFab_I83=2024-01-01\r\ndVal_I84=2026-01-01\r\n"
         "SALVARPARTE=I80\r\n";
  t += impostos("00") + "SALVARITEM\r\n" + item(2);
  // The medicine changed shape between layouts: 4.00 has the ANVISA code and the maximum price as
  // plain fields of the item, the older ones a repeatable part K with batch, quantity and dates.
  // Both give the med element the test looks for.
  if (aVersao == "4.00")
    t += "cProdANVISA_K01a=1234567890123\r\nvPMC_K06=60.00\r\n";
  else
    t += "INCLUIRPARTE=K\r\nnLote_K02=L2\r\nqLote_K03=2.000\r\ndFab_K04=2024-01-01\r\ndVal_K05=2026-01-01\r\n"
         "vPMC_K06=60.00\r\nSALVARPARTE=K\r\n";
  // The base reduction is added outside impostos because CST 20 has that field and CST 00 does
  // not.
  t += impostos("20") + "pRedBC_N14=10.00\r\nSALVARITEM\r\n";
  // The totals are the sums of the two items: base 200.00, ICMS 2 x 18.00 = 36.00, PIS 2 x 1.65 =
  // 3.30, COFINS 2 x 7.60 = 15.20. Further down, each LACRE belongs to the VOL saved before it, so
  // the first volume has A1 and A2 and the second B1; the test of the details counts on 2 and 1.
  t += "vBC_W03=200.00\r\nvICMS_W04=36.00\r\nvICMSDeson_W04a=0.00\r\nvFCP_W04h=0.00\r\nvBCST_W05=0.00\r\nvST_W06=0.00\r\n"
       "vFCPST_W06a=0.00\r\nvFCPSTRet_W06b=0.00\r\nvProd_W07=200.00\r\nvFrete_W08=0.00\r\nvSeg_W09=0.00\r\n"
       "vDesc_W10=0.00\r\nvII_W11=0.00\r\nvIPI_W12=0.00\r\nvIPIDevol_W12a=0.00\r\nvPIS_W13=3.30\r\n"
       "vCOFINS_W14=15.20\r\nvOutro_W15=0.00\r\nvNF_W16=200.00\r\n"
       "modFrete_X02=0\r\nCNPJ_X04=33444555000100\r\nxNome_X06=TRANSPORTES RAPIDOS\r\nUF_X10=SP\r\n"
       "placa_X19=ABC1234\r\nUF_X20=RJ\r\n"
       "INCLUIRPARTE=REBOQUE\r\nplaca_X23=XYZ9876\r\nUF_X24=MG\r\nSALVARPARTE=REBOQUE\r\n"
       "INCLUIRPARTE=VOL\r\nqVol_X27=1\r\nesp_X28=CAIXA\r\nSALVARPARTE=VOL\r\n"
       "INCLUIRPARTE=LACRE\r\nnLacre_X34=A1\r\nSALVARPARTE=LACRE\r\nINCLUIRPARTE=LACRE\r\nnLacre_X34=A2\r\nSALVARPARTE=LACRE\r\n"
       "INCLUIRPARTE=VOL\r\nqVol_X27=2\r\nesp_X28=PALETE\r\nSALVARPARTE=VOL\r\n"
       "INCLUIRPARTE=LACRE\r\nnLacre_X34=B1\r\nSALVARPARTE=LACRE\r\n"
       "nFat_Y03=321\r\nvOrig_Y04=200.00\r\nvLiq_Y06=200.00\r\n"
       "INCLUIRCOBRANCA\r\nnDup_Y08=001\r\ndVenc_Y09=2024-06-10\r\nvDup_Y10=200.00\r\nSALVARCOBRANCA\r\n";
  // The payments add up to 110.00 + 100.00 = 210.00, and the change of 10.00 brings them back to
  // the 200.00 of vNF_W16.
  if (aVersao == "4.00")
    t += "vTroco_YA09=10.00\r\n"
         "INCLUIRPARTE=YA\r\ntPag_YA02=01\r\nvPag_YA03=110.00\r\nSALVARPARTE=YA\r\n"
         "INCLUIRPARTE=YA\r\ntPag_YA02=03\r\nvPag_YA03=100.00\r\ntpIntegra_YA04a=2\r\nSALVARPARTE=YA\r\n";
  t += "infCpl_Z03=PEDIDO *** 77 & CIA\r\n"
       "INCLUIRPARTE=OBSCONT\r\nxCampo_Z05=Pedido\r\nxTexto_Z06=77\r\nSALVARPARTE=OBSCONT\r\n"
       "INCLUIRPARTE=OBSFISCO\r\nxCampo_Z08=Regime\r\nxTexto_Z09=Especial\r\nSALVARPARTE=OBSFISCO\r\n"
       "SALVAR\r\n";
  return t;
}

// One round to run: Versao picks the package that writes and reads, Leiaute is the text put into
// versao, and Esquema is a path below the schema folder.
struct TFamilia {
  TVersaoEsquema Versao;
  const char *Leiaute, *Esquema;
};
// The NF-e of these tests carries no group of the tax reform, so what pl_010b writes for it is
// checked against the schema of PL_009. The reform's own test uses the PL_010 schemas.
constexpr TFamilia kFamilias[] = {{pl_006s, "2.00", "PL_006u/nfe_v2.00.xsd"},
                                  {pl_008i2, "3.10", "PL_008i2/nfe_v3.10.xsd"},
                                  {pl_009, "4.00", "PL_009_V4/nfe_v4.00.xsd"},
                                  {pl_010b, "4.00", "PL_009_V4/nfe_v4.00.xsd"}};

TEST(XmlParaDataSet, AnNFeRichInGroupsComesBackAsItWasAndStaysValid) {
  for (const TFamilia& f : kFamilias) {
    SCOPED_TRACE(VersaoEsquemaParaTexto(f.Versao));
    const std::string original = InfNFeDoTX2(NFeRicaTX2(f.Leiaute), f.Versao);
    // Fatal, since comparing two empty strings would say nothing about the round trip.
    ASSERT_FALSE(original.empty());
    // The groups the test is about are there to be lost.
    for (const char* grupo : {"<refNF>", "<adi><nAdicao>2</nAdicao>", "<med>", "<lacres><nLacre>B1</nLacre>",
                              "<obsFisco xCampo=\"Regime\">", "<reboque>", "CLIENTE &amp; FILHOS &quot;LTDA&quot;"})
      EXPECT_NE(original.find(grupo), std::string::npos) << grupo << "\n" << original;
    // From the NF-e alone and from one inside an nfeProc.
    EXPECT_EQ(Regerado(original, f.Versao), original);
    // The reader has to find infNFe one level deeper and beside a protocol. The chNFe is a mere
    // filler, as nothing here looks at the protocol. The expected result is still the bare infNFe,
    // because the envelope is not regenerated.
    const std::string proc = std::string("<nfeProc xmlns=\"") + krv::test::kNFeNs + "\" versao=\"" + f.Leiaute +
                             "\"><NFe>" + original + "</NFe><protNFe versao=\"" + f.Leiaute +
                             "\"><infProt><chNFe>x</chNFe></infProt></protNFe></nfeProc>";
    const std::string regerado = Regerado(proc, f.Versao);
    EXPECT_EQ(regerado, original);
    // Declared outside the assertion because its SchemaErrors are read for the failure message
    // after ValidateSchema has run. The schema describes a whole NFe, so the bare infNFe passes
    // through NFeAssinada first.
    TkrvTarnUtils u;
    EXPECT_NO_THROW(u.ValidateSchema(NFeAssinada(regerado), krv::test::kNFeNs, krv::test::SchemasDir() + f.Esquema))
        << u.SchemaErrors() << "\n" << regerado;
  }
}

// The realistic sale of a later package of layout 4.00 and, for a reform package, three more items that carry the groups it lacks: one
// whose IBS/CBS fills every subgroup of gIBSCBS (deferral, returned tax and reduction for the state, the
// municipality and the union, the regular taxation, the government purchase) with a credit reversal, a
// presumed credit of the free trade zone, the item's total value and a referenced document; then, for
// pl_010b, a credit transfer and an adjustment of another period. A government purchase in ide and the
// credit reversal in the totals.
std::string VendaReforma(TVersaoEsquema aVersao) {
  using krv::test::Preencher;
  // The comparisons here and below rely on the enumerators of TVersaoEsquema standing in the order
  // of the packages, with pl_010a before pl_010b. A package inserted out of order would get the
  // wrong groups.
  const bool v010b = aVersao >= pl_010b;
  TkrvNFeDataSets nfe;
  nfe.SetVersaoEsquema(aVersao);
  nfe.SetXMLDicionario(Dicionario());
  krv::test::PreencherVenda(nfe, aVersao, "4.00");
  // These belong to the NF-e and not to an item, so they are set before the first IncluirItem
  // below. The two reversal totals equal the 0.11 and 0.22 of item 8, the one added item that has
  // a credit reversal.
  if (v010b)
    Preencher(nfe, {{"tpEnteGov_B32", "1"}, {"pRedutor_B33", "10.0000"}, {"tpOperGov_B34", "1"},
                    {"vIBSEstCred_W59F", "0.11"}, {"vCBSEstCred_W59G", "0.22"}});
  // Leaves the item open, so the caller can add the fields of its group before SalvarItem. The
  // ICMS, PIS and COFINS codes are ones that need no base or rate here. The CST and class passed
  // in go with the group the caller fills: 000 for gIBSCBS, 800 for the credit transfer, 811 for
  // the adjustment.
  auto item = [&](int aNumero, const char* aCst, const char* aClass) {
    const std::string n = std::to_string(aNumero);
    nfe.IncluirItem();
    nfe.Campo("nItem_H02").SetAsString(n);
    nfe.Campo("cProd_I02").SetAsString("R" + n);
    Preencher(nfe, {{"cEAN_I03", "SEM GTIN"}, {"xProd_I04", "SERVICO DA REFORMA"}, {"NCM_I05", "61091000"},
                    {"CFOP_I08", "6102"}, {"uCom_I09", "UN"}, {"qCom_I10", "1.0000"}, {"vUnCom_I10a", "100.00"},
                    {"vProd_I11", "100.00"}, {"cEANTrib_I12", "SEM GTIN"}, {"uTrib_I13", "UN"}, {"qTrib_I14", "1.0000"},
                    {"vUnTrib_I14a", "100.00"}, {"indTot_I17b", "1"}, {"orig_N11", "0"}, {"CST_N12", "40"},
                    {"CST_Q06", "07"}, {"CST_S06", "07"}, {"CST_UB13", aCst}, {"cClassTrib_UB14", aClass}});
  };
  // A package before the reform ends with the plain sale; the NF-e still has to be saved here, or
  // the batch would stay empty.
  if (aVersao < pl_010a) {
    nfe.Salvar();
    return nfe.LoteNFe().Count() == 1 ? nfe.LoteNFe()[0] : std::string();
  }
  // The three levels share tag names, so each gets its own figures: deferral 10, 30 and 50,
  // reduction 20, 40 and 60. A value read into the wrong level then changes the XML. The effective
  // rates follow from the reductions: 0.1000 less 20% is 0.0800, 0.0500 less 40% is 0.0300, 0.9000
  // less 60% is 0.3600.
  item(8, "000", "000001");
  Preencher(nfe, {{"vBC_UB16", "100.00"}, {"pIBSUF_UB18", "0.1000"}, {"pDif_UB22", "10.0000"}, {"vDif_UB23", "0.01"},
                  {"vDevTrib_UB25", "0.02"}, {"pRedAliq_UB27", "20.0000"}, {"pAliqEfet_UB28", "0.0800"},
                  {"vIBSUF_UB35", "0.07"}, {"pIBSMun_UB37", "0.0500"}, {"pDif_UB41", "30.0000"}, {"vDif_UB42", "0.03"},
                  {"vDevTrib_UB44", "0.04"}, {"pRedAliq_UB46", "40.0000"}, {"pAliqEfet_UB47", "0.0300"},
                  {"vIBSMun_UB54", "0.02"}, {"pCBS_UB56", "0.9000"}, {"pDif_UB60", "50.0000"}, {"vDif_UB61", "0.05"},
                  {"vDevTrib_UB63", "0.06"}, {"pRedAliq_UB65", "60.0000"}, {"pAliqEfet_UB66", "0.3600"},
                  {"vCBS_UB67", "0.31"}, {"CSTReg_UB69", "000"}, {"cClassTribReg_UB70", "000001"},
                  {"pAliqEfetRegIBSUF_UB71", "0.1000"}, {"vTribRegIBSUF_UB72", "0.10"},
                  {"pAliqEfetRegIBSMun_UB72a", "0.0500"}, {"vTribRegIBSMun_UB72b", "0.05"},
                  {"pAliqEfetRegCBS_UB72c", "0.9000"}, {"vTribRegCBS_UB72d", "0.90"}, {"vItem_VB01", "100.41"},
                  {"chaveAcesso_VC02", "35240512345678000195550010000000011000000013"}, {"nItem_VC03", "3"}});
  // Fields that pl_010b adds to the item still open. vIBS_UB54a is the sum of the state's 0.07 and
  // the municipality's 0.02.
  if (v010b)
    Preencher(nfe, {{"indDoacao_UB14a", "1"}, {"vIBS_UB54a", "0.09"}, {"pAliqIBSUF_UB82b", "0.1000"},
                    {"vTribIBSUF_UB82c", "0.10"}, {"pAliqIBSMun_UB82d", "0.0500"}, {"vTribIBSMun_UB82e", "0.05"},
                    {"pAliqCBS_UB82f", "0.9000"}, {"vTribCBS_UB82g", "0.90"}, {"vIBSEstCred_UB117", "0.11"},
                    {"vCBSEstCred_UB118", "0.22"}, {"competApur_UB132", "2025-11"}, {"tpCredPresIBSZFM_UB133", "1"},
                    {"vCredPresIBSZFM_UB134", "0.33"}});
  nfe.SalvarItem();
  // One item for each group, with four different amounts, so that IBS and CBS or the two groups
  // cannot be exchanged unnoticed.
  if (v010b) {
    item(9, "800", "800001");
    Preencher(nfe, {{"vIBS_UB107", "1.11"}, {"vCBS_UB108", "2.22"}});
    nfe.SalvarItem();
    item(10, "811", "811001");
    Preencher(nfe, {{"competApur_UB113", "2025-12"}, {"vIBS_UB114", "3.33"}, {"vCBS_UB115", "4.44"}});
    nfe.SalvarItem();
  }
  nfe.Salvar();
  EXPECT_EQ(nfe.LoteNFe().Count(), 1);
  return nfe.LoteNFe().Count() == 1 ? nfe.LoteNFe()[0] : std::string();
}

// The later packages' NF-e rich in their groups: read back and written again they are what they were,
// valid against the package's schema.
TEST(XmlParaDataSet, AnNFeRichInTheReformsGroupsComesBackAsItWas) {
  // Grupos lists fragments that must be in the NF-e before the round trip counts for anything.
  // Some run across several elements to fix the place as well: gDif right after pIBSMun is the
  // municipality's, and gEstornoCred closing just before the end of IBSCBSTot is the one of the
  // totals and not that of item 8.
  const struct {
    TVersaoEsquema Versao;
    const char* Esquema;
    std::vector<const char*> Grupos;
  } pacotes[] = {
      {pl_009p, "PL_009_V4/nfe_v4.00.xsd", {"<IPITrib>", "<origComb>", "<gCred>", "<rastro>"}},
      {pl_010a, "PL_010_V1/nfe_v4.00.xsd",
       {"<gIBSCredPres>", "<gIBSMun><pIBSMun>0.0500</pIBSMun><gDif>", "<gTribRegular>", "<vItem>",
        "<DFeReferenciado>", "<ISTot>", "<vNFTot>"}},
      {pl_010b, "PL_010_V1.30/nfe_v4.00.xsd",
       {"<gCompraGov>", "<gPagAntecipado><refNFe>35240512345678000195550010000000011000000013</refNFe><refNFe>",
        "<indDoacao>", "<gIBSMun><pIBSMun>0.0500</pIBSMun><gDif>", "<gDevTrib><vDevTrib>0.06</vDevTrib></gDevTrib>",
        "<gTribRegular>", "<gTribCompraGov>", "<gIBSCBSMono><gMonoPadrao>", "<gTransfCred>", "<gAjusteCompet>",
        "<gEstornoCred><vIBSEstCred>0.11", "<gCredPresOper>", "<gCredPresIBSZFM>", "<vItem>", "<DFeReferenciado>",
        "<ISTot>", "<gMono>", "<gEstornoCred><vIBSEstCred>0.11</vIBSEstCred><vCBSEstCred>0.22</vCBSEstCred>"
        "</gEstornoCred></IBSCBSTot><vNFTot>"}},
  };
  for (const auto& p : pacotes) {
    SCOPED_TRACE(VersaoEsquemaParaTexto(p.Versao));
    const std::string original = VendaReforma(p.Versao);
    ASSERT_FALSE(original.empty());
    for (const char* grupo : p.Grupos) EXPECT_NE(original.find(grupo), std::string::npos) << grupo << "\n" << original;
    TkrvTarnUtils u;
    // Here the original is validated and not the regenerated text; as the next check demands that
    // both be equal, the result holds for the two.
    EXPECT_NO_THROW(u.ValidateSchema(NFeAssinada(original), krv::test::kNFeNs, krv::test::SchemasDir() + p.Esquema))
        << u.SchemaErrors() << "\n" << original;
    EXPECT_EQ(Regerado(original, p.Versao), original);
  }
}

// Only the sample is normalised. What the writer gives must already be in that form, without
// blanks between elements or namespace declarations and with Id before versao. Each sample is read
// under an older and a newer package, and both must give the same text.
TEST(XmlParaDataSet, RealNFeComeBackAsTheyWere) {
  for (const char* amostra : {"nfe_layout4_com_prot.xml", "signNFe_modelo_55.xml"})
    for (TVersaoEsquema v : {pl_009, pl_010b}) {
      SCOPED_TRACE(std::string(amostra) + " " + VersaoEsquemaParaTexto(v));
      const std::string xml = krv::test::SampleText(amostra);
      EXPECT_EQ(Regerado(xml, v), InfNFeNormalizado(xml));
    }
}

// Each item, volume and declaration keeps its own details; the groups of one part stay apart.
TEST(XmlParaDataSet, EachRecordKeepsItsOwnDetailsAndEachFieldItsOwnElement) {
  const std::string original = InfNFeDoTX2(NFeRicaTX2("4.00"), pl_010b);
  rtl::TStringList tx2;
  auto ds = Ler(original, pl_010b, &tx2);
  EXPECT_EQ(ds->FindDataSet("H").RecordCount(), 2);
  const std::string& regerado = ds->LoteNFe()[0];
  // The start of the second item divides the text: what lies before it belongs to the first. A
  // fragment that is missing altogether also fails the comparisons below, as npos is the largest
  // position.
  const std::size_t item2 = regerado.find("<det nItem=\"2\">");
  EXPECT_LT(regerado.find("<adi><nAdicao>2</nAdicao>"), item2);
  EXPECT_LT(regerado.find("<rastro>"), item2);
  EXPECT_EQ(regerado.find("<DI>", item2), std::string::npos);
  EXPECT_EQ(regerado.find("<rastro>", item2), std::string::npos);
  // No navigation comes before this, so the datasets must have been left on the last item read,
  // the one that has the medicine.
  EXPECT_EQ(ds->Campo("cProdANVISA_K01a").AsString(), "1234567890123");
  TXmlDataSetNFe& vol = ds->FindDataSet("VOL");
  std::vector<int> lacres;
  // LACRE is a detail of VOL: moving the volume changes which seals are counted. Two for the first
  // volume and one for the second show that the seals were not gathered under one of them.
  for (vol.First(); !vol.Eof(); vol.Next()) lacres.push_back(ds->FindDataSet("LACRE").RecordCount());
  EXPECT_EQ(lacres, (std::vector<int>{2, 1}));
  EXPECT_EQ(ds->FindDataSet("NREF").RecordCount(), 2);
  EXPECT_EQ(ds->FindDataSet("YA").RecordCount(), 2);
  EXPECT_EQ(ds->Campo("vTroco_YA09").AsString(), "10.00");
  // The carrier, the vehicle and the trailer all use the tag UF, with SP, RJ and MG, so each field
  // must be filled from its own parent element.
  EXPECT_EQ(ds->Campo("UF_X10").AsString(), "SP");
  EXPECT_EQ(ds->Campo("UF_X20").AsString(), "RJ");
  // No ISSQNtot: its fields stay empty though ICMSTot has vBC and vPIS.
  EXPECT_EQ(ds->Campo("vBC_W03").AsString(), "200.00");
  EXPECT_EQ(ds->Campo("vBC_W19").AsString(), "");
  EXPECT_EQ(ds->Campo("vPIS_W21").AsString(), "");
  // The dataset holds the text in its escaped form, so a caller reading this field gets the
  // entities and not the plain characters.
  EXPECT_EQ(ds->Campo("xNome_E04").AsString(), "CLIENTE &amp; FILHOS &quot;LTDA&quot;");
  // The transcript replays the reading.
  ASSERT_GT(tx2.Count(), 10);
  EXPECT_EQ(tx2[0], "INCLUIR");
  EXPECT_EQ(tx2[1], "versao_A02=4.00");
  EXPECT_EQ(tx2[tx2.Count() - 1], "SALVAR");
  EXPECT_NE(tx2.IndexOf("INCLUIRPARTE=LACRE"), -1);
  EXPECT_NE(tx2.IndexOf("nLacre_X34=B1"), -1);
  // Layout 3.10 has no payment groups to read.
  auto ds310 = Ler(InfNFeDoTX2(NFeRicaTX2("3.10"), pl_008i2), pl_008i2);
  EXPECT_EQ(ds310->FindDataSet("YA").RecordCount(), 0);
}

// The tax reform's groups: each rate and value from its own subgroup, though state, municipality and
// union share their tags.
TEST(XmlParaDataSet, TheReformsGroupsKeepEachValueOfItsOwnSubgroup) {
  std::string xml = krv::test::SampleText("signNFe_modelo_55.xml");
  const std::string ibscbs =
      "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gIBSCBS><vBC>100.00</vBC>"
      "<gIBSUF><pIBSUF>0.1000</pIBSUF><gDif><pDif>1.0000</pDif><vDif>0.01</vDif></gDif>"
      "<gRed><pRedAliq>10.0000</pRedAliq><pAliqEfet>0.0900</pAliqEfet></gRed><vIBSUF>0.09</vIBSUF></gIBSUF>"
      "<gIBSMun><pIBSMun>0.0000</pIBSMun><gDif><pDif>2.0000</pDif><vDif>0.00</vDif></gDif><vIBSMun>0.00</vIBSMun></gIBSMun>"
      "<vIBS>0.09</vIBS><gCBS><pCBS>0.9000</pCBS><gRed><pRedAliq>20.0000</pRedAliq><pAliqEfet>0.7200</pAliqEfet></gRed>"
      "<vCBS>0.72</vCBS></gCBS></gIBSCBS></IBSCBS>";
  // The first closing tag is the one found, so the group goes to the end of the taxes of the first
  // item. The totals are placed likewise, at the end of total.
  xml.insert(xml.find("</imposto>"), ibscbs);
  xml.insert(xml.find("</total>"), "<IBSCBSTot><vBCIBSCBS>100.00</vBCIBSCBS><gIBS><gIBSUF><vDif>0.01</vDif><vDevTrib>0.00"
                                   "</vDevTrib><vIBSUF>0.09</vIBSUF></gIBSUF><gIBSMun><vDif>0.02</vDif><vDevTrib>0.00"
                                   "</vDevTrib><vIBSMun>0.00</vIBSMun></gIBSMun><vIBS>0.09</vIBS><vCredPres>0.00"
                                   "</vCredPres><vCredPresCondSus>0.00</vCredPresCondSus></gIBS><gCBS><vDif>0.03</vDif>"
                                   "<vDevTrib>0.00</vDevTrib><vCBS>0.72</vCBS><vCredPres>0.00</vCredPres>"
                                   "<vCredPresCondSus>0.00</vCredPresCondSus></gCBS></IBSCBSTot><vNFTot>100.81</vNFTot>");
  for (TVersaoEsquema v : {pl_010a, pl_010b}) {
    auto ds = Ler(xml, v);
    // The amounts differ by level, so a mix-up shows. pAliqEfet_UB47 must be empty: the
    // municipality has no gRed, and neither the 0.0900 of the state nor the 0.7200 of the union
    // may slip into it. vNFTot_W60 is 100.00 + 0.09 + 0.72.
    const struct {
      const char *Campo, *Valor;
    } campos[] = {{"CST_UB13", "000"},        {"pIBSUF_UB18", "0.1000"},  {"pDif_UB22", "1.0000"},
                  {"pAliqEfet_UB28", "0.0900"}, {"pDif_UB41", "2.0000"},  {"pAliqEfet_UB47", ""},
                  {"pRedAliq_UB65", "20.0000"}, {"pAliqEfet_UB66", "0.7200"}, {"vCBS_UB67", "0.72"},
                  {"vDif_W38", "0.01"},         {"vDif_W43", "0.02"},     {"vDif_W53", "0.03"},
                  {"vNFTot_W60", "100.81"}};
    for (const auto& c : campos) EXPECT_EQ(ds->Campo(c.Campo).AsString(), c.Valor) << c.Campo;
  }
  // Under a package without these groups the same XML is still read, and the field stays empty.
  EXPECT_EQ(Ler(xml, pl_009)->Campo("vDif_W38").AsString(), "");
}

TEST(XmlParaDataSet, TheAuthorisationDataComeFromTheProtocol) {
  // Ler is not used here because the authorisation data stay with the converter, which Ler
  // discards. The datasets returned below are dropped at once for the same reason.
  TkrvNFeConvXmlToDataset conversor;
  conversor.SetVersaoEsquema(pl_010b);
  conversor.SetXmlDicionario(Dicionario());
  conversor.SetXml(krv::test::SampleText("nfe_layout4_com_prot.xml"));
  conversor.ConvertDataset();
  const rtl::TStringList& dados = conversor.DadosAutorizacao();
  // The list has a fixed order as well as fixed names, with tpAmb at 0, chNFe at 2 and nProt at 4.
  // The count is fatal because the checks that follow read by index.
  ASSERT_EQ(dados.Count(), 8);
  EXPECT_EQ(dados[0], "tpAmb=2");
  EXPECT_EQ(dados[2], "chNFe=43180906929383000163550010000000261000010301");
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(dados.ValueFromIndex(i).empty()) << dados[i];
  // A bare NFe: the eight names, empty.
  conversor.SetXml(krv::test::SampleText("signNFe_modelo_55.xml"));
  conversor.ConvertDataset();
  // The same converter is used again on purpose: values of the earlier protocol must not remain
  // when the next document has none.
  ASSERT_EQ(conversor.DadosAutorizacao().Count(), 8);
  EXPECT_EQ(conversor.DadosAutorizacao()[4], "nProt=");
}

TEST(XmlParaDataSet, BrokenOrHostileXmlGivesAClearError) {
  const std::string nfe = krv::test::SampleText("signNFe_modelo_55.xml");
  // The entity is declared and used correctly, so the XML is well formed; it is the document type
  // declaration that has to be refused, with the same message as XML that cannot be parsed.
  const std::string doctype = "<!DOCTYPE NFe [<!ENTITY x \"AAAA\">]>" + rtl::StringReplace(nfe, "Centro", "&x;");
  const struct {
    std::string Xml, Inicio;
  } casos[] = {
      {"<NFe><infNFe", "O XML da NF-e não é válido: "},
      {doctype, "O XML da NF-e não é válido: "},
      {"<NFe/>", "O XML não contém uma NF-e (infNFe)."},
      {"", "O XML da NF-e não é válido: "},
  };
  // Only the beginning is compared, as the rest is detail about the particular failure. If nothing
  // is raised, MessageOf returns "<nothing raised>", which fails the check and shows in its
  // output.
  for (const auto& c : casos) {
    const std::string m = MessageOf<EkrvNFeDataSetException>([&] { Ler(c.Xml, pl_010b); });
    EXPECT_TRUE(m.starts_with(c.Inicio)) << m;
  }
  // A value that tries to close its element stays text.
  const std::string injecao =
      rtl::StringReplace(nfe, "<xNome>UMA RAZAO", "<xNome>&lt;/xNome&gt;&lt;CRT&gt;9&lt;/CRT&gt; UMA RAZAO");
  // The escaped markup must be escaped again on writing. Were it written decoded, the name would
  // end early and a CRT element would appear in the NF-e.
  const std::string regerado = Regerado(injecao, pl_010b);
  EXPECT_NE(regerado.find("<xNome>&lt;/xNome&gt;&lt;CRT&gt;9&lt;/CRT&gt; UMA RAZAO"), std::string::npos) << regerado;
}

// The engine's converter reads NF-e XML with the dictionary of its template folder.
TEST(XmlParaDataSet, TheEnginesConverterReadsNFeXml) {
  // Declared before the converter, so it is destroyed after it, and the log folder inside it
  // exists as long as the converter may write there.
  krv::test::TempDir dir;
  // Create takes no argument that says which converter to build, so the NF-e one is installed
  // first.
  InstalarConversorNFe();
  auto c = TkrvNFeConverter::Create();
  c->SetDiretorioTemplates(Templates());
  c->SetDiretorioLogErro(dir / "log");
  const std::string xml = krv::test::SampleText("nfe_layout4_com_prot.xml");
  auto ds = c->ConvertXmlToDataSet(xml, "", pl_010b, false);
  ASSERT_EQ(ds->LoteNFe().Count(), 1);
  EXPECT_EQ(ds->LoteNFe()[0], InfNFeNormalizado(xml));
}

}  // namespace
