// TX2 batches of realistic sales through the engine, from the batch text to the authority: converted
// for each layout to NF-e its package's schema accepts, signed by the engine, and (layout 4.00)
// authorised by the simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/krvNFeUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/SimuladorEnv.h"
#include "rules/LoteTX2.h"

namespace krv::test {
namespace {

struct TLeiaute {
  TVersaoManual Manual;
  TVersaoEsquema Pacote;
  const char* Versao;
  const char* Esquema;  // the NFe element's schema, below the shared schema folder
};

constexpr TLeiaute kLeiautes[] = {
    {vm50, pl_006u, "2.00", "PL_006u/nfe_v2.00.xsd"},
    {vm50a, pl_008i2, "3.10", "PL_008i2/nfe_v3.10.xsd"},
    {vm60, pl_009, "4.00", "PL_009_V4/nfe_v4.00.xsd"},
};

class LotesLeiautesTest : public SimuladorTest {
protected:
  // An engine of the manual on the installed tree's templates and schemas: the converter's dictionary
  // below the template folder of the manual version and, before 5.0a (whose templates the engine builds
  // in), the state's request templates beside it.
  void Preparar(TkrvNFe& aNFe, TVersaoManual aManual) {
    Configurar(aNFe);
    aNFe.SetVersaoManual(aManual);
    aNFe.SetDiretorioTemplates(InstalledTree() + "Templates/");
    aNFe.SetDiretorioEsquemas(InstalledTree() + "Esquemas/");
  }
  // Sales of the normal regime (ICMS by CST) and of the simplified one (by CSOSN), of several items,
  // issued now (an authority refuses an NF-e issued long ago).
  static std::string Lote(const std::string& aVersao) {
    return EmitidoAgora(NFeTX2(NovoNumero(), 5, false, aVersao) + NFeTX2(NovoNumero(), 4, true, aVersao) +
                        NFeTX2(NovoNumero(), 10, false, aVersao));
  }
  // The batch converted, signed, sent and its receipt queried: the receipt's reply, each of its three
  // NF-e authorised.
  static std::string Autorizar(TkrvNFe& aNFe, const std::string& aLote, const std::string& aTx2, TVersaoEsquema aPacote) {
    const std::string assinadas = aNFe.AssinarNota(aNFe.ConverterLoteParaXml(aTx2, lkTXTDataSet, aPacote, false));
    EXPECT_EQ(Elementos("NFe", assinadas).size(), 3u) << assinadas;
    const std::string resposta = aNFe.EnviarNF(aLote, assinadas, false);
    EXPECT_EQ(ObterValorTag("cStat", resposta), "103") << resposta;
    const std::string processado = aNFe.ConsultarRecibo(ObterNumeroRecibo(resposta));
    EXPECT_EQ(ObterValorTag("cStat", processado), "104") << processado;
    const std::vector<std::string> protocolos = Elementos("infProt", processado);
    EXPECT_EQ(protocolos.size(), 3u) << processado;
    for (const std::string& p : protocolos) EXPECT_EQ(ObterValorTag("cStat", p), "100") << p;
    return processado;
  }
  // The elements aTag of the text, each from its start tag to its end tag.
  static std::vector<std::string> Elementos(const std::string& aTag, const std::string& aXml) {
    std::vector<std::string> partes;
    const std::string inicio = "<" + aTag, fim = "</" + aTag + ">";
    for (std::size_t at = aXml.find(inicio); at != std::string::npos; at = aXml.find(inicio, at + 1)) {
      const char depois = at + inicio.size() < aXml.size() ? aXml[at + inicio.size()] : '\0';
      if (depois != ' ' && depois != '>') continue;
      const std::size_t ate = aXml.find(fim, at);
      if (ate == std::string::npos) break;
      partes.push_back(aXml.substr(at, ate + fim.size() - at));
    }
    return partes;
  }
};

TEST_F(LotesLeiautesTest, ABatchOfEachLayoutBecomesSignedNFeItsSchemaAccepts) {
  for (const TLeiaute& l : kLeiautes) {
    SCOPED_TRACE(l.Versao);
    TkrvNFe nfe;
    Preparar(nfe, l.Manual);
    const std::string xml = nfe.ConverterLoteParaXml(Lote(l.Versao), lkTXTDataSet, l.Pacote, false);
    const std::vector<std::string> notas = Elementos("infNFe", xml);
    ASSERT_EQ(notas.size(), 3u) << xml;
    for (const std::string& nota : notas) {
      EXPECT_NE(nota.find("versao=\"" + std::string(l.Versao) + "\""), std::string::npos) << nota;
      const std::string assinada = nfe.AssinarNota(nota);
      std::string saida;
      EXPECT_TRUE(XmllintValidates(assinada, SchemasDir() + l.Esquema, &saida)) << saida << "\n" << assinada;
      EXPECT_TRUE(XmlsecVerifies(assinada, "infNFe", TestPki().CaCert, &saida)) << saida;
    }
    // Every ICMS variant of the batch is there.
    for (const char* grupo : {"<ICMS00>", "<ICMS10>", "<ICMS20>", "<ICMS40>", "<ICMS60>", "<ICMSSN101>",
                              "<ICMSSN102>", "<ICMSSN500>", "<ICMSSN900>"})
      EXPECT_NE(xml.find(grupo), std::string::npos) << grupo;
  }
}

TEST_F(LotesLeiautesTest, ABatchOfLayout400IsAuthorisedByTheAuthority) {
  TkrvNFe nfe;
  Preparar(nfe, vm60);
  const std::string processado = Autorizar(nfe, "31", Lote("4.00"), pl_009);
  for (const std::string& p : Elementos("infProt", processado))
    EXPECT_TRUE(rtl::FileExists(Destinatario(ObterValorTag("chNFe", p) + "-nfe.xml"))) << p;
}

// Manual 5.0a reaches the authority's layout 3.10 services, which check its messages against their own
// package and by the same rules as layout 4.00: a batch authorised and queried, an NF-e whose total is
// off refused, a layout 4.00 NF-e in its batch refused whole.
TEST_F(LotesLeiautesTest, ABatchOfLayout310IsAuthorisedByItsOwnServicesAsStrictly) {
  TkrvNFe nfe;
  Preparar(nfe, vm50a);
  EXPECT_EQ(ObterValorTag("cStat", nfe.StatusDoServico()), "107");
  const std::string processado = Autorizar(nfe, "32", Lote("3.10"), pl_008i2);
  const std::vector<std::string> protocolos = Elementos("infProt", processado);
  ASSERT_FALSE(protocolos.empty());
  EXPECT_NE(processado.find("<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\""),
            std::string::npos) << processado;
  const std::string chave = ObterValorTag("chNFe", protocolos[0]);
  EXPECT_EQ(ObterValorTag("cStat", nfe.ConsultarNF(chave)), "100");

  const auto recusa = [&](const std::string& aAssinadas) {
    const std::string r = nfe.EnviarNF("33", aAssinadas, false);
    if (ObterValorTag("cStat", r) != "103") return ObterValorTag("cStat", r) + " " + ObterValorTag("xMotivo", r);
    const std::string p = nfe.ConsultarRecibo(ObterNumeroRecibo(r));
    return ObterValorTagFilho("infProt", "cStat", p) + " " + ObterValorTagFilho("infProt", "xMotivo", p);
  };
  const std::string fora = Elementos("infNFe", nfe.ConverterLoteParaXml(Lote("3.10"), lkTXTDataSet, pl_008i2, false))[0];
  const std::string vOutro = "<vOutro>" + ObterValorTagFilho("ICMSTot", "vOutro", fora) + "</vOutro>";
  const std::size_t onde = fora.rfind(vOutro);
  ASSERT_NE(onde, std::string::npos) << fora;
  EXPECT_EQ(recusa(nfe.AssinarNota(std::string(fora).replace(onde, vOutro.size(), "<vOutro>1.00</vOutro>"))),
            "610 Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.");
  EXPECT_EQ(recusa(nfe.AssinarNota(NovaNFe())), "225 Rejeição: Falha no Schema XML do lote de NFe");
}

// A sale of pl_010b rich in the tax reform's groups, as a TX2 batch and as a JSON batch: the same NF-e.
// The TX2 fills the records the invoice and its items open and names the advance-payment part by its
// group; the JSON opens a record of its own for every group and names that part by its layout id.
TEST_F(LotesLeiautesTest, ATx2AndAJsonBatchOfTheTaxReformBecomeTheSameNFe) {
  const std::string cabecalho =
      "versao_A02=4.00\r\ncUF_B02=35\r\ncNF_B03=77\r\nnatOp_B04=VENDA\r\nmod_B06=55\r\nserie_B07=1\r\nnNF_B08=77\r\n"
      "dhEmi_B09=2026-01-10T10:00:00-03:00\r\ndPrevEntrega_B10a=2026-01-12\r\ntpNF_B11=1\r\nidDest_B11a=1\r\n"
      "cMunFG_B12=3550308\r\ncMunFGIBS_B12a=3550308\r\ntpImp_B21=1\r\ntpEmis_B22=1\r\ntpAmb_B24=2\r\nfinNFe_B25=1\r\n"
      "indFinal_B25a=0\r\nindPres_B25b=1\r\nprocEmi_B26=0\r\nverProc_B27=1.0\r\n"
      "CNPJ_C02=12345678000195\r\nxNome_C03=EMPRESA TESTE LTDA\r\nxLgr_C06=RUA A\r\nnro_C07=10\r\nxBairro_C09=CENTRO\r\n"
      "cMun_C10=3550308\r\nxMun_C11=SAO PAULO\r\nUF_C12=SP\r\nCEP_C13=01001000\r\nIE_C17=111111111111\r\nCRT_C21=3\r\n"
      "CNPJ_E02=11222333000181\r\nxNome_E04=CLIENTE LTDA\r\nxLgr_E06=AV B\r\nnro_E07=20\r\nxBairro_E09=CENTRO\r\n"
      "cMun_E10=3550308\r\nxMun_E11=SAO PAULO\r\nUF_E12=SP\r\nCEP_E13=01001000\r\nindIEDest_E16a=1\r\nIE_E17=222222222222\r\n";
  const std::string produto =
      "NCM_I05=61091000\r\nCFOP_I08=5102\r\nuCom_I09=UN\r\nqCom_I10=1.0000\r\nvUnCom_I10a=100.00\r\nvProd_I11=100.00\r\n"
      "cEANTrib_I12=SEM GTIN\r\nuTrib_I13=UN\r\nqTrib_I14=1.0000\r\nvUnTrib_I14a=100.00\r\nindTot_I17b=1\r\norig_N11=0\r\n"
      "CST_N12=40\r\nCST_Q06=07\r\nCST_S06=07\r\n";
  const std::string totais =
      "vBC_W03=0.00\r\nvICMS_W04=0.00\r\nvICMSDeson_W04a=0.00\r\nvFCP_W04h=0.00\r\nvBCST_W05=0.00\r\nvST_W06=0.00\r\n"
      "vFCPST_W06a=0.00\r\nvFCPSTRet_W06b=0.00\r\nvProd_W07=200.00\r\nvFrete_W08=0.00\r\nvSeg_W09=0.00\r\nvDesc_W10=0.00\r\n"
      "vII_W11=0.00\r\nvIPI_W12=0.00\r\nvIPIDevol_W12a=0.00\r\nvPIS_W13=0.00\r\nvCOFINS_W14=0.00\r\nvOutro_W15=0.00\r\n"
      "vNF_W16=200.00\r\nvBCIBSCBS_W35=100.00\r\nvDif_W38=0.00\r\nvDevTrib_W39=0.00\r\nvIBSUF_W41=0.04\r\nvDif_W43=0.00\r\n"
      "vDevTrib_W44=0.00\r\nvIBSMun_W46=0.00\r\nvIBS_W47=0.04\r\nvCredPres_W48=1.00\r\nvCredPresCondSus_W49=0.00\r\n"
      "vDif_W53=0.00\r\nvDevTrib_W54=0.00\r\nvCBS_W56=0.36\r\nvCredPres_W56a=1.00\r\nvCredPresCondSus_W56b=0.00\r\n"
      "vIBSMono_W58=0.60\r\nvCBSMono_W59=2.40\r\nvIBSMonoReten_W59a=0.00\r\nvCBSMonoReten_W59b=0.00\r\n"
      "vIBSMonoRet_W59c=0.00\r\nvCBSMonoRet_W59d=0.00\r\nvNFTot_W60=203.40\r\nmodFrete_X02=9\r\n";
  const std::string tx2 =
      "INCLUIR\r\n" + cabecalho +
      "refNFe_BB02=35240512345678000195550010000000011000000013\r\nINCLUIRPARTE=GPAGANTECIPADO\r\n"
      "refNFe_BB02=35240512345678000195550010000000021000000029\r\nSALVARPARTE=GPAGANTECIPADO\r\n"
      "INCLUIRITEM\r\nnItem_H02=1\r\ncProd_I02=P1\r\ncEAN_I03=SEM GTIN\r\nxProd_I04=CAMISETA\r\n" + produto +
      "CST_UB13=200\r\ncClassTrib_UB14=200001\r\nvBC_UB16=100.00\r\npIBSUF_UB18=0.1000\r\npRedAliq_UB27=60.0000\r\n"
      "pAliqEfet_UB28=0.0400\r\nvIBSUF_UB35=0.04\r\npIBSMun_UB37=0.0000\r\nvIBSMun_UB54=0.00\r\nvIBS_UB54a=0.04\r\n"
      "pCBS_UB56=0.9000\r\npRedAliq_UB65=60.0000\r\npAliqEfet_UB66=0.3600\r\nvCBS_UB67=0.36\r\n"
      "vBCCredPres_UB121=100.00\r\ncCredPres_UB122=01\r\npCredPres_UB124=1.0000\r\nvCredPres_UB125=1.00\r\n"
      "pCredPres_UB128=1.0000\r\nvCredPres_UB129=1.00\r\nvItem_VB01=100.40\r\nSALVARITEM\r\n"
      "INCLUIRITEM\r\nnItem_H02=2\r\ncProd_I02=P2\r\ncEAN_I03=SEM GTIN\r\nxProd_I04=OLEO DIESEL\r\n" + produto +
      "cProdANP_LA02=820101034\r\ndescANP_LA03=OLEO DIESEL B S10\r\nUFCons_LA06=SP\r\npBio_LA17=14\r\n"
      "indImport_LA19=1\r\ncUFOrig_LA20=35\r\npOrig_LA21=100.0000\r\n"
      "CST_UB13=620\r\ncClassTrib_UB14=620001\r\nqBCMono_UB85=1.0000\r\nadRemIBS_UB86=0.6000\r\nadRemCBS_UB87=2.4000\r\n"
      "vIBSMono_UB88=0.60\r\nvCBSMono_UB89=2.40\r\nvTotIBSMonoItem_UB104=0.60\r\nvTotCBSMonoItem_UB105=2.40\r\n"
      "SALVARITEM\r\n" + totais +
      "INCLUIRPARTE=YA\r\ntPag_YA02=01\r\nvPag_YA03=203.40\r\nSALVARPARTE=YA\r\nSALVAR\r\n";
  // The JSON: the same lines as members, the groups as lists of records.
  auto membros = [](const std::string& aLinhas) {
    std::string json;
    for (const std::string& linha : rtl::Split(aLinhas, '\n')) {
      if (linha.size() < 2) continue;
      const std::size_t igual = linha.find('=');
      json += "\"" + linha.substr(0, igual) + "\": \"" + linha.substr(igual + 1, linha.size() - igual - 2) + "\", ";
    }
    return json;
  };
  const std::string json =
      "{\"NFe\": [{" + membros(cabecalho) +
      "\"BB\": [{\"refNFe_BB02\": \"35240512345678000195550010000000011000000013\"}, "
      "{\"refNFe_BB02\": \"35240512345678000195550010000000021000000029\"}], \"itens\": ["
      "{\"nItem_H02\": 1, \"cProd_I02\": \"P1\", \"cEAN_I03\": \"SEM GTIN\", \"xProd_I04\": \"CAMISETA\", " + membros(produto) +
      "\"UB\": [{\"CST_UB13\": \"200\", \"cClassTrib_UB14\": \"200001\", \"vBC_UB16\": \"100.00\", "
      "\"pIBSUF_UB18\": \"0.1000\", \"pRedAliq_UB27\": \"60.0000\", \"pAliqEfet_UB28\": \"0.0400\", \"vIBSUF_UB35\": \"0.04\", "
      "\"pIBSMun_UB37\": \"0.0000\", \"vIBSMun_UB54\": \"0.00\", \"vIBS_UB54a\": \"0.04\", \"pCBS_UB56\": \"0.9000\", "
      "\"pRedAliq_UB65\": \"60.0000\", \"pAliqEfet_UB66\": \"0.3600\", \"vCBS_UB67\": \"0.36\", "
      "\"vBCCredPres_UB121\": \"100.00\", \"cCredPres_UB122\": \"01\", \"pCredPres_UB124\": \"1.0000\", "
      "\"vCredPres_UB125\": \"1.00\", \"pCredPres_UB128\": \"1.0000\", \"vCredPres_UB129\": \"1.00\"}], "
      "\"vItem_VB01\": \"100.40\"}, "
      "{\"nItem_H02\": 2, \"cProd_I02\": \"P2\", \"cEAN_I03\": \"SEM GTIN\", \"xProd_I04\": \"OLEO DIESEL\", " + membros(produto) +
      "\"cProdANP_LA02\": \"820101034\", \"descANP_LA03\": \"OLEO DIESEL B S10\", \"UFCons_LA06\": \"SP\", "
      "\"pBio_LA17\": 14, \"LA18\": [{\"indImport_LA19\": 1, \"cUFOrig_LA20\": 35, \"pOrig_LA21\": \"100.0000\"}], "
      "\"UB\": [{\"CST_UB13\": \"620\", \"cClassTrib_UB14\": \"620001\", \"qBCMono_UB85\": \"1.0000\", "
      "\"adRemIBS_UB86\": \"0.6000\", \"adRemCBS_UB87\": \"2.4000\", \"vIBSMono_UB88\": \"0.60\", \"vCBSMono_UB89\": \"2.40\", "
      "\"vTotIBSMonoItem_UB104\": \"0.60\", \"vTotCBSMonoItem_UB105\": \"2.40\"}]}], " +
      membros(totais) + "\"YA\": [{\"tPag_YA02\": \"01\", \"vPag_YA03\": \"203.40\"}]}]}";

  TkrvNFe nfe;
  Preparar(nfe, vm60);
  const std::string doTX2 = nfe.ConverterLoteParaXml(tx2, lkTXTDataSet, pl_010b, false);
  EXPECT_EQ(nfe.ConverterLoteParaXml(json, lkTXTJson, pl_010b, false), doTX2);
  std::size_t depois = 0;
  for (const char* grupo : {"<dPrevEntrega>", "<gPagAntecipado><refNFe>35240512345678000195550010000000011000000013</refNFe>"
                            "<refNFe>35240512345678000195550010000000021000000029</refNFe></gPagAntecipado></ide>",
                            "<gRed>", "<vIBS>0.04</vIBS>", "<gCredPresOper>", "<vItem>100.40</vItem>",
                            "<comb><cProdANP>820101034</cProdANP>", "<origComb>", "<gIBSCBSMono><gMonoPadrao>",
                            "<IBSCBSTot>", "<gMono>", "<vNFTot>203.40</vNFTot>"}) {
    const std::size_t em = doTX2.find(grupo, depois);
    EXPECT_NE(em, std::string::npos) << grupo << "\n" << doTX2;
    if (em != std::string::npos) depois = em;
  }
  EXPECT_EQ(Elementos("comb", doTX2).size(), 1u);  // the shirt is no fuel
  const std::string assinada = nfe.AssinarNota(Elementos("infNFe", doTX2).at(0));
  std::string saida;
  EXPECT_TRUE(XmllintValidates(assinada, SchemasDir() + "PL_010_V1.30/nfe_v4.00.xsd", &saida)) << saida << "\n" << assinada;
}

// The README's example of a TX2 batch, as a reader copies it, is an NF-e the official schema accepts.
TEST_F(LotesLeiautesTest, TheReadmesExampleIsAnNFeItsSchemaAccepts) {
  const std::string leiame = rtl::ReadTextFile(SourceDir() + "README.md");
  const std::string abre = "```tx2\n";
  const std::size_t inicio = leiame.find(abre);
  ASSERT_NE(inicio, std::string::npos);
  const std::size_t fim = leiame.find("\n```", inicio + abre.size());
  ASSERT_NE(fim, std::string::npos);
  const std::string lote =
      rtl::StringReplace(leiame.substr(inicio + abre.size(), fim + 1 - inicio - abre.size()), "\n", "\r\n");
  TkrvNFe nfe;
  Preparar(nfe, vm60);
  const std::string assinada = nfe.AssinarNota(nfe.ConverterLoteParaXml(lote, lkTXTDataSet, pl_009, false));
  ASSERT_EQ(Elementos("infNFe", assinada).size(), 1u) << assinada;
  std::string saida;
  EXPECT_TRUE(XmllintValidates(assinada, SchemasDir() + "PL_009_V4/nfe_v4.00.xsd", &saida)) << saida << "\n" << assinada;
}

}  // namespace
}  // namespace krv::test
