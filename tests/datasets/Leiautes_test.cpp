// The NF-e of layouts 2.00, 3.10 and 4.00: a realistic invoice filled into the datasets becomes, with each
// package's writer, an infNFe that the package's official schema accepts once signed; and the rules of
// the groups that differ from package to package.
#include <gtest/gtest.h>

#include <functional>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "datasets/krvLayoutWriters.h"
#include "datasets/krvNFeDataSets.h"
#include "interop/tarnwick/TarnXFixtures.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"
#include "VendaDataSets.h"

using namespace krv;

namespace {

using krv::test::Preencher;
using krv::test::PreencherVenda;
using krv::test::TValores;

// The two parts are joined without a separator, so SourceDir() has to end in one.
std::string Dicionario() { return krv::test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml"; }

// A facade of the package with its dictionary and one invoice open, its required fields filled; IncluirItem
// opens an item with its own.
struct TNFe {
  // The package is set first, then the dictionary is loaded, and only then is the invoice opened,
  // because the fields filled below come from the dictionary. The inputs of the access key that
  // vary by case (cNF, issue date, tpEmis and the issuer's CNPJ or CPF) are not set here. A case
  // that runs ConvPartA or Salvar fills them itself.
  explicit TNFe(TVersaoEsquema aVersao) {
    nfe.SetVersaoEsquema(aVersao);
    nfe.SetXMLDicionario(Dicionario());
    nfe.Incluir();
    Preencher(nfe, {{"cUF_B02", "35"}, {"natOp_B04", "VENDA"}, {"mod_B06", "55"}, {"serie_B07", "1"}, {"nNF_B08", "9"},
                    {"tpNF_B11", "1"}, {"tpAmb_B24", "2"}, {"xNome_C03", "EMPRESA"}});
  }
  // The item number stays unset; cases that need nItem_H02 fill it after this call. A second call
  // opens a further item, and the item writers then work on that one.
  void IncluirItem() {
    nfe.IncluirItem();
    Preencher(nfe, {{"cProd_I02", "P1"}, {"xProd_I04", "PRODUTO"}, {"CFOP_I08", "5102"}});
  }
  // Runs one writer function on the datasets as they stand, without saving the invoice. The
  // pointer is to a member of TkrvNFeCustomDataSet, while the object is the writer of the package
  // chosen in the constructor, so the same pointer serves every package. Some writers also change
  // the data: ConvPartA stores the key in Id_A03, where the key tests read it.
  std::string Grupo(void (TkrvNFeCustomDataSet::*aEscritor)(std::string&)) {
    // The text starts empty at each call, so two calls on the same invoice can be compared without
    // the first leaking into the second.
    std::string s;
    (nfe.Escritor().*aEscritor)(s);
    return s;
  }
  TkrvNFeDataSets nfe;
};

// The search is exact and case-sensitive. An empty aParte is found in any text, since find("")
// gives 0, so callers with an optional piece must test for emptiness first.
bool Contem(const std::string& aTexto, const std::string& aParte) { return aTexto.find(aParte) != std::string::npos; }

// One writer and the schema its output is held against. VersaoLeiaute is the layout number given
// to the sale; Pacote is a folder below SchemasDir() and keeps its trailing slash, because Esquema
// is appended to it directly.
struct TLeiaute {
  TVersaoEsquema Versao;
  const char* VersaoLeiaute;
  const char* Pacote;
  const char* Esquema;
};

// The NFe of one infNFe, signed with the test certificate.
std::string NFeAssinada(const std::string& aInfNFe) {
  // Wraps the bare infNFe in an NFe that declares the namespace, which infNFe then inherits. The
  // namespace has to be there before signing: the signature covers the element in its namespace,
  // so adding it afterwards would break the digest.
  TkrvTarnX tarn;
  krv::test::UseClientCertificate(tarn);
  tarn.SignerSettings().ElementToSign = "infNFe";
  // The signer finds the element by its Id, which is "NFe" followed by the key. The key is read
  // back from the text itself, so the reference follows whatever key the writer built.
  return tarn.SignXmlById(std::string("<NFe xmlns=\"") + krv::test::kNFeNs + "\">" + aInfNFe + "</NFe>",
                          "NFe" + ExtrairChaveNFe(aInfNFe));
}

// Each row goes the whole way: fill the sale, save it, take the infNFe from the batch, check which
// groups it holds, sign it, validate it against the official schema and have the signature
// verified by xmlsec. The group checks come before validation because the schema accepts an
// invoice that merely lacks an optional group.
TEST(Leiautes, ARealisticSaleOfEachLayoutIsValidAgainstItsPackagesSchemaOnceSigned) {
  // pl_009 and pl_009p are held against the same schema folder although their writers differ,
  // while pl_010a and pl_010b each have a folder of their own. A new row needs a package, a layout
  // number and a schema file that belong together.
  const TLeiaute leiautes[] = {{pl_006u, "2.00", "PL_006u/", "nfe_v2.00.xsd"},
                               {pl_008i2, "3.10", "PL_008i2/", "nfe_v3.10.xsd"},
                               {pl_009, "4.00", "PL_009_V4/", "nfe_v4.00.xsd"},
                               {pl_009p, "4.00", "PL_009_V4/", "nfe_v4.00.xsd"},
                               {pl_010a, "4.00", "PL_010_V1/", "nfe_v4.00.xsd"},
                               {pl_010b, "4.00", "PL_010_V1.30/", "nfe_v4.00.xsd"}};
  for (const TLeiaute& l : leiautes) {
    SCOPED_TRACE(NomeClasseEscritorNFe(l.Versao));
    TkrvNFeDataSets nfe;
    nfe.SetVersaoEsquema(l.Versao);
    nfe.SetXMLDicionario(Dicionario());
    // PreencherVenda gets the package as well as the layout number, since the fields of the sale
    // depend on the package. It also opens the invoice, so Incluir is not called here.
    PreencherVenda(nfe, l.Versao, l.VersaoLeiaute);
    nfe.Salvar();
    // Salvar puts the finished infNFe in the batch. The count is asserted before index 0 is read,
    // so a save that adds nothing stops the test here.
    ASSERT_EQ(nfe.LoteNFe().Count(), 1);
    const std::string inf = nfe.LoteNFe()[0];
    // Seven items, each with its own ICMS group.
    int grupo = 0;
    // The order of this list is the order of the items in the sale: the counter goes up before
    // use, so "<ICMS00>" is looked for in item 1 and "<ICMSSN500>" in item 7. Changing the items
    // of PreencherVenda means changing this list too.
    for (const char* icms : {"<ICMS00>", "<ICMS10>", "<ICMS20>", "<ICMS40>", "<ICMS60>", "<ICMSSN101>", "<ICMSSN500>"}) {
      const std::size_t det = inf.find("<det nItem=\"" + std::to_string(++grupo) + "\">");
      ASSERT_NE(det, std::string::npos) << inf;
      // The left side is the group's first place in the whole invoice, the right side the place
      // just behind this item's "<ICMS>", which is 6 characters long. Equality therefore proves
      // both that the group opens this item's ICMS and that no earlier item has it. A missing
      // group gives npos on the left, which cannot equal the right side: even npos + 6 wraps round
      // to 5.
      EXPECT_EQ(inf.find(icms), inf.find("<ICMS>", det) + 6) << icms;
    }
    // Comparing the two truth values checks both directions: the group must be there from the
    // given package on and must be absent before it. This relies on the enumerators of
    // TVersaoEsquema rising from the older package to the newer.
    EXPECT_EQ(Contem(inf, "</COFINS><ICMSUFDest><vBCUFDest>100.00</vBCUFDest>"), l.Versao >= pl_008g);
    EXPECT_EQ(Contem(inf, "<pag><detPag>"), l.Versao >= pl_009);
    // One fuel; the tax reform's groups in its packages.
    EXPECT_EQ(Contem(inf, "<comb>"), l.Versao >= pl_009);
    // In this table both this limit and the next one fall between the rows pl_009 and pl_009p. The
    // exact packages, pl_009k and pl_009n, are pinned by the cases of
    // TheGroupsOfTheLaterPackagesAndOfTheTaxReform.
    EXPECT_EQ(Contem(inf, "<origComb>"), l.Versao >= pl_009k);
    EXPECT_EQ(Contem(inf, "<gCred>"), l.Versao >= pl_009n);
    for (const char* grupo : {"<IBSCBS>", "<gRed>", "<gDif>", "<gCBSCredPres>", "<IS>", "<IBSCBSTot>", "<vNFTot>"})
      EXPECT_EQ(Contem(inf, grupo), l.Versao >= pl_010a) << grupo;
    // Only the last row is expected to have these groups; for pl_010a the same check demands that
    // they are absent.
    for (const char* grupo : {"<gCredPresOper>", "<gIBSCBSMono>", "<gPagAntecipado>"})
      EXPECT_EQ(Contem(inf, grupo), l.Versao >= pl_010b) << grupo;
    // The schema requires the Signature element inside NFe, so an unsigned invoice would fail
    // validation whatever its content.
    const std::string assinada = NFeAssinada(inf);
    TkrvTarnUtils u;
    EXPECT_NO_THROW(u.ValidateSchema(assinada, krv::test::kNFeNs, krv::test::SchemasDir() + l.Pacote + l.Esquema))
        << u.SchemaErrors() << "\n" << inf;
    // An independent check of the signature: schema validation only looks at its structure, while
    // xmlsec recomputes it and follows the certificate to the test authority. The tool's output is
    // kept for the failure message.
    std::string saida;
    EXPECT_TRUE(krv::test::XmlsecVerifies(assinada, "infNFe", krv::test::TestPki().CaCert, &saida)) << saida;
  }
}

// Packages that change nothing the writer emits write byte for byte what their model writes.
TEST(Leiautes, PackagesWithoutChangesWriteWhatTheirModelWrites) {
  // Each entry is a model package and the packages that must write the same text. A package that
  // starts to emit something of its own has to leave its list, and probably becomes the model of
  // the packages after it.
  const std::pair<TVersaoEsquema, std::vector<TVersaoEsquema>> grupos[] = {
      {pl_006s, {pl_006t, pl_006u, pl_006v}},
      {pl_006g, {pl_006i, pl_006j, pl_006m, pl_006n, pl_006p, pl_006q}},
      {pl_008a, {pl_008b, pl_008c, pl_008d, pl_008e, pl_008f}},
      {pl_008g, {pl_008h, pl_008i, pl_008i1, pl_008i2}},
      {pl_009n, {pl_009o}},
      // Without data of the tax reform its packages write what pl_009p writes.
      {pl_009p, {pl_009q, pl_010a, pl_010b}}};
  // The sale of the model's package written by package v.
  auto xml = [](TVersaoEsquema v, TVersaoEsquema aModelo) {
    // The writer and the data are chosen separately: v writes, aModelo decides which fields the
    // sale has. Both sides of a comparison thus hold the same data, and a difference can only come
    // from the writer.
    TkrvNFeDataSets nfe;
    nfe.SetVersaoEsquema(v);
    nfe.SetXMLDicionario(Dicionario());
    // The layout number is the same for every model, also for those of layouts 2.00 and 4.00. It
    // stands on both sides of each comparison and so cancels out; these texts are compared with
    // each other and not validated.
    PreencherVenda(nfe, aModelo, "3.10");
    nfe.Salvar();
    return nfe.LoteNFe()[0];
  };
  for (const auto& [modelo, iguais] : grupos) {
    const std::string esperado = xml(modelo, modelo);
    // The texts are compared inside EXPECT_TRUE, so a failure prints the name of the writer class
    // and not two complete invoices.
    for (TVersaoEsquema v : iguais) EXPECT_TRUE(xml(v, modelo) == esperado) << NomeClasseEscritorNFe(v);
  }
  // The counterpart of the loop: the change between neighbouring packages must show in the text.
  // pl_008f ends one of the lists above and pl_008g is the model of the next, so this also holds
  // those two lists apart.
  EXPECT_NE(xml(pl_006r, pl_006r), xml(pl_006s, pl_006s));  // the FCI number
  EXPECT_NE(xml(pl_008f, pl_008f), xml(pl_008g, pl_008g));  // the interstate destination group
}

// The same reform sale written by pl_010a and pl_010b: alike but for the presumed credits each package
// holds in its own fields; what pl_010b adds changes pl_010b's invoice alone.
TEST(Leiautes, TheTwoReformPackagesDifferOnlyInWhatPl010bAdds) {
  // Gives the sale as either package writes it. With aDoPl010b the same extra fields are filled
  // for both writers, so whatever is missing from pl_010a's text was left out by its writer and
  // not by the data.
  auto xml = [](TVersaoEsquema aVersao, bool aDoPl010b) {
    TkrvNFeDataSets nfe;
    nfe.SetVersaoEsquema(aVersao);
    nfe.SetXMLDicionario(Dicionario());
    PreencherVenda(nfe, pl_010a, "4.00");  // the sale of pl_010a's fields
    if (aDoPl010b) {
      Preencher(nfe, {{"dPrevEntrega_B10a", "2014-05-12"}, {"tpEnteGov_B32", "1"}, {"pRedutor_B33", "10.0000"},
                      {"tpOperGov_B34", "1"}, {"vIBSEstCred_W59f", "1.00"}, {"vCBSEstCred_W59g", "1.00"}});
      // The parts and fields come from the dictionary and not from the package, so filling this
      // one is no error under pl_010a; its writer simply does not write it.
      nfe.IncluirPart("BB");  // pl_010a has no such part of its own
      nfe.Campo("refNFe_BB02").SetAsString("35240512345678000195550010000000011000000013");
      nfe.SalvarPart("BB");
      // Items 8 and 9 follow the seven of the sale. The two additions need separate items: item 8
      // fills vIBS of gIBSCBS and item 9 fills gAjusteCompet, and pl_010b rejects an item holding
      // both of these groups.
      nfe.IncluirItem();
      Preencher(nfe, {{"nItem_H02", "8"}, {"cProd_I02", "P8"}, {"xProd_I04", "OITO"}, {"CFOP_I08", "6102"},
                      {"tpCredPresIBSZFM_I05k", "1"}, {"indBemMovelUsado_I17c", "1"}, {"CST_UB13", "000"},
                      {"cClassTrib_UB14", "000001"}, {"indDoacao_UB14a", "1"}, {"vIBS_UB54a", "0.10"},
                      {"vIBSEstCred_UB117", "1.00"}, {"vCBSEstCred_UB118", "1.00"}});
      nfe.IncluirItem();
      Preencher(nfe, {{"nItem_H02", "9"}, {"cProd_I02", "P9"}, {"xProd_I04", "NOVE"}, {"CFOP_I08", "6102"},
                      {"CST_UB13", "000"}, {"cClassTrib_UB14", "000001"}, {"competApur_UB113", "2026-01"},
                      {"vIBS_UB114", "1.00"}, {"vCBS_UB115", "1.00"}});
    }
    nfe.Salvar();
    return nfe.LoteNFe()[0];
  };
  // pl_010b holds the presumed credits elsewhere, with fields of its own: pl_010a's stand in gIBSCBS alone.
  std::string comum = xml(pl_010a, false);
  // The second search includes "</gIBSCBS>", which pins the end of the credits to the end of their
  // parent group. If the credits were followed by anything else there, the search would fail and
  // the assertion below would show the invoice.
  const std::size_t credito = comum.find("<gIBSCredPres>"), fim = comum.find("</gCBSCredPres></gIBSCBS>");
  ASSERT_TRUE(credito != std::string::npos && fim != std::string::npos) << comum;
  // Removes everything from "<gIBSCredPres>" through "</gCBSCredPres>". The closing tag is 15
  // characters long, so the length is fim + 15 - credito, and "</gIBSCBS>" stays in place. The
  // assertion above matters here: erasing from npos would throw.
  comum.erase(credito, fim + std::string_view("</gCBSCredPres>").size() - credito);
  // With the credits cut from pl_010a's text the invoices must be equal, which also proves that
  // pl_010b writes nothing at all from pl_010a's credit fields although the sale has them filled.
  EXPECT_EQ(xml(pl_010b, false), comum);
  const std::string a = xml(pl_010a, true), b = xml(pl_010b, true);
  // These are the elements that belong to pl_010b alone. The government purchase is represented by
  // tpOperGov and not by its group gCompraGov, because pl_010a writes that group too, just without
  // this field.
  for (const char* elemento :
       {"<dPrevEntrega>", "<tpOperGov>", "<gPagAntecipado>", "<tpCredPresIBSZFM>", "<indBemMovelUsado>", "<indDoacao>",
        "<vIBS>0.10</vIBS>", "<gEstornoCred>", "<gAjusteCompet>"}) {
    EXPECT_FALSE(Contem(a, elemento)) << elemento;
    EXPECT_TRUE(Contem(b, elemento)) << elemento;
  }
  // pl_010a writes of the eighth item just what it has: its product and the tax code.
  EXPECT_TRUE(Contem(a, "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib></IBSCBS></imposto>")) << a;
}

// ---- The item taxes ------------------------------------------------------------------------------------

TEST(Leiautes, ThePisAndCofinsCodeChoosesTheVariantOfEachPackage) {
  struct TCaso {
    TVersaoEsquema Versao;
    const char* Cst;
    const char* Pis;  // the PIS text up to its first value
  };
  // The accepted codes do not simply grow with the packages. CST 05 is written by pl_005a, dropped
  // by pl_005f and back in pl_006g; CST 49 is taken by pl_005f, not by pl_006e or pl_006f, and
  // again by pl_006g. A writer must not be assumed to accept what an older one did.
  const TCaso casos[] = {
      {pl_005a, "05", "<PIS><PISNT><CST>05</CST></PISNT></PIS>"},
      {pl_005f, "05", "<PIS></PIS>"},
      {pl_006g, "05", "<PIS><PISNT><CST>05</CST></PISNT></PIS>"},
      {pl_005f, "49", "<PIS><PISOutr><CST>49</CST>"},
      {pl_006e, "49", "<PIS></PIS>"},  // pl_006e does not take pl_005f's codes
      {pl_006f, "49", "<PIS></PIS>"},
      {pl_006g, "49", "<PIS><PISOutr><CST>49</CST>"},
      {pl_009, "98", "<PIS><PISOutr><CST>98</CST>"},
      {pl_006g, "", "<PIS></PIS>"},
      {pl_008a, "", ""},  // from layout 3.10 no PIS element without a variant
      {pl_008a, "10", ""},
      {pl_008a, "01", "<PIS><PISAliq><CST>01</CST><vBC>"},
      {pl_008a, "03", "<PIS><PISQtde><CST>03</CST><qBCProd>"},
      {pl_010b, "09", "<PIS><PISNT><CST>09</CST></PISNT></PIS>"},
  };
  for (const TCaso& c : casos) {
    TNFe nota(c.Versao);
    nota.IncluirItem();
    // Both the value base and the quantity are filled in every case, so it is the code alone that
    // decides which is written: 01 continues with vBC, 03 with qBCProd, and 05 or 09 with neither.
    Preencher(nota.nfe, {{"CST_Q06", c.Cst}, {"vBC_Q07", "10.00"}, {"qBCProd_Q10", "1.0000"}, {"CST_S06", c.Cst},
                         {"vBC_S07", "10.00"}, {"qBCProd_S09", "1.0000"}});
    const std::string pis = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartQ);
    const std::string cofins = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartS);
    const std::string onde = std::string(NomeClasseEscritorNFe(c.Versao)) + " CST '" + c.Cst + "'";
    // An empty expectation needs the second condition, because every text starts with "". The two
    // together mean: empty exactly when "" is expected, otherwise beginning with the given text.
    EXPECT_TRUE(pis.starts_with(c.Pis) && (pis.empty() == (*c.Pis == '\0'))) << onde << "\n" << pis;
    // COFINS follows the same table.
    std::string esperado = c.Pis;
    // Derives the COFINS expectation by renaming, so "<PIS><PISNT>" becomes "<COFINS><COFINSNT>".
    // The search goes on at p + 6, just past the six letters put in, and the loop ends when no
    // "PIS" is left.
    for (std::size_t p = esperado.find("PIS"); p != std::string::npos; p = esperado.find("PIS", p + 6))
      esperado.replace(p, 3, "COFINS");
    EXPECT_TRUE(cofins.starts_with(esperado) && cofins.empty() == esperado.empty()) << onde << "\n" << cofins;
  }
}

TEST(Leiautes, TheIpiCodeChoosesTaxedUntaxedOrNoGroup) {
  struct TCaso {
    TVersaoEsquema Versao;
    const char* Cst;
    const char* Ipi;
  };
  // Codes 99 and 00 give the taxed group and 51 the untaxed one. Code 10 and an empty code give no
  // IPI element at all, not even one with the framing code, although cEnq is filled in every case.
  const TCaso casos[] = {
      // The base layout orders the taxed values by unit, from layout 2.00 by rate.
      {pl_005a, "99", "<IPI><clEnq>X</clEnq><cEnq>999</cEnq><IPITrib><CST>99</CST><vBC>10.00</vBC><qUnid>1.0000</qUnid>"
                      "<vUnid>0.5000</vUnid><pIPI>5.00</pIPI><vIPI>0.50</vIPI></IPITrib></IPI>"},
      {pl_006e, "00", "<IPI><clEnq>X</clEnq><cEnq>999</cEnq><IPITrib><CST>00</CST><vBC>10.00</vBC><pIPI>5.00</pIPI>"
                      "<qUnid>1.0000</qUnid><vUnid>0.5000</vUnid><vIPI>0.50</vIPI></IPITrib></IPI>"},
      {pl_008i2, "51", "<IPI><clEnq>X</clEnq><cEnq>999</cEnq><IPINT><CST>51</CST></IPINT></IPI>"},
      // Layout 4.00 has no class of framing.
      {pl_009, "51", "<IPI><cEnq>999</cEnq><IPINT><CST>51</CST></IPINT></IPI>"},
      {pl_010b, "10", ""},
      {pl_006e, "", ""},
  };
  for (const TCaso& c : casos) {
    TNFe nota(c.Versao);
    nota.IncluirItem();
    // All cases get the same values, so the exact comparison shows two things: the order of the
    // fields in IPITrib, and that IPINT leaves the base, rate and value out even when they are
    // filled.
    Preencher(nota.nfe, {{"clEnq_O02", "X"}, {"cEnq_O06", "999"}, {"CST_O09", c.Cst}, {"vBC_O10", "10.00"},
                         {"qUnid_O11", "1.0000"}, {"vUnid_O12", "0.5000"}, {"pIPI_O13", "5.00"}, {"vIPI_O14", "0.50"}});
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartO), c.Ipi) << NomeClasseEscritorNFe(c.Versao) << " " << c.Cst;
  }
}

TEST(Leiautes, ReturnedTaxDestinationStateAndSubstitutionGroups) {
  {
    // The percentage and the returned IPI value are written independently: each alone is enough to
    // open impostoDevol, and the inner IPI element appears only with its value. Setting a field to
    // the empty text counts as not filled, so with both emptied the group disappears.
    TNFe nota(pl_008a);
    nota.IncluirItem();
    nota.nfe.Campo("pDevol_UA02").SetAsString("50.00");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartUA), "<impostoDevol><pDevol>50.00</pDevol></impostoDevol>");
    nota.nfe.Campo("pDevol_UA02").SetAsString("");
    nota.nfe.Campo("vIPIDevol_UA04").SetAsString("3.00");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartUA),
              "<impostoDevol><IPI><vIPIDevol>3.00</vIPIDevol></IPI></impostoDevol>");
    nota.nfe.Campo("vIPIDevol_UA04").SetAsString("");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartUA), "");
  }
  // The FCP base of the destination state came with layout 4.00.
  for (auto [versao, esperado] :
       {std::pair{pl_008g, "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><pICMSInter>12.00</pICMSInter></ICMSUFDest>"},
        std::pair{pl_009, "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest>"
                          "<pICMSInter>12.00</pICMSInter></ICMSUFDest>"}}) {
    TNFe nota(versao);
    nota.IncluirItem();
    // The FCP base is filled for both packages; pl_008g must ignore it while pl_009 writes it
    // between the ICMS base and the interstate rate.
    Preencher(nota.nfe, {{"vBCUFDest_NA03", "100.00"}, {"vBCFCPUFDest_NA04", "100.00"}, {"pICMSInter_NA09", "12.00"}});
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::convPartNA), esperado) << NomeClasseEscritorNFe(versao);
    // The writer reads the item that is open now. A new item has none of these values, so the
    // first item's data must not carry over into it.
    nota.IncluirItem();
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::convPartNA), "");
  }
  // The ST groups of PIS and COFINS: every field of the part up to pl_009, the listed ones from pl_009g.
  for (TVersaoEsquema versao : {pl_009, pl_009g}) {
    TNFe nota(versao);
    nota.IncluirItem();
    // The flag indSomaPISST_R07 is filled and therefore written, while its COFINS counterpart is
    // left empty and must not appear. Both packages are expected to give the same text by their
    // different ways of choosing fields.
    Preencher(nota.nfe, {{"vBC_R02", "10.00"}, {"pPIS_R03", "1.65"}, {"vPIS_R06", "0.17"}, {"indSomaPISST_R07", "1"},
                         {"vBC_T02", "10.00"}, {"pCOFINS_T03", "7.60"}, {"vCOFINS_T06", "0.76"}});
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartR),
              "<PISST><vBC>10.00</vBC><pPIS>1.65</pPIS><vPIS>0.17</vPIS><indSomaPISST>1</indSomaPISST></PISST>");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartT),
              "<COFINSST><vBC>10.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>0.76</vCOFINS></COFINSST>");
  }
}

// ---- Layout 2.00 -----------------------------------------------------------------------------------------

TEST(Leiautes, Layout200KeyReferencesVolumesAndSugarCane) {
  TNFe nota(pl_006e);
  TkrvNFeDataSets& nfe = nota.nfe;
  Preencher(nfe, {{"cNF_B03", "123"}, {"dEmi_B09", "2012-03-01"}, {"tpEmis_B22", "1"}, {"CNPJ_C02", "12345678000195"},
                  {"CPF_C02a", "12345678909"}, {"CNPJ_D02", "99888777000155"}});
  // ConvPartA does more than return text: it builds the key and stores it in Id_A03, pads cNF_B03
  // to eight digits and stores the check digit in cDV_B23. The checks below read those fields and
  // not the text.
  std::string a = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartA);
  // Id_A03 holds "NFe" and then the 44-digit key, so three characters are cut off. In the key the
  // state takes 2 digits, year and month 4, the CNPJ 14, the model 2, the series 3 and the number
  // 9. That puts the CNPJ at 6, the emission type at 34, the code at 35 and the check digit at 43.
  std::string chave = nfe.Campo("Id_A03").AsString().substr(3);
  EXPECT_EQ(chave.substr(6, 14), "99888777000155");  // the tax office of an individual issuer
  EXPECT_EQ(chave.substr(34, 9), "100000123");        // emission type and the eight-digit code
  EXPECT_EQ(nfe.Campo("cNF_B03").AsString(), "00000123");
  EXPECT_EQ(nfe.Campo("cDV_B23").AsString(), chave.substr(43));
  EXPECT_TRUE(ChaveNFeValida(chave, vm40, ""));
  nfe.FindDataSet("C").Edit();
  // The CPF is the one thing changed between the two calls. While it is filled the key takes
  // CNPJ_D02, although CNPJ_C02 is filled as well; once it is empty the key goes back to the
  // issuer's own CNPJ.
  nfe.Campo("CPF_C02a").SetAsString("");
  nfe.FindDataSet("C").Post();
  a = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartA);
  // Position 9 is the CNPJ's position 6 in the key plus the three letters of "NFe", which are not
  // cut off here.
  EXPECT_EQ(nfe.Campo("Id_A03").AsString().substr(9, 14), "12345678000195");

  // The first kind of reference each record holds; a record with none is left out.
  nfe.IncluirPart("NREF");
  nfe.Campo("refNFe_B13").SetAsString("35120312345678000195550010000000091000001230");
  nfe.IncluirPart("NREF");
  Preencher(nfe, {{"cUF_B15", "35"}, {"AAMM_B16", "1202"}, {"CNPJ_B17", "12345678000195"}, {"mod_B18", "01"},
                  {"serie_B19", "1"}, {"nNF_B20", "10"}});
  nfe.IncluirPart("NREF");
  Preencher(nfe, {{"cUF_B20b", "35"}, {"IE_B20f", "ISENTO"}, {"mod_B20g", "04"}, {"nNF_B20ha", "5"}});
  nfe.IncluirPart("NREF");
  nfe.Campo("refCTe_B20i").SetAsString("35120312345678000195570010000000091000001230");
  nfe.IncluirPart("NREF");
  Preencher(nfe, {{"mod_B20k", "2D"}, {"nECF_B20l", "1"}, {"nCOO_B20m", "22"}});
  // This sixth record is left empty on purpose. The expected text has five NFref elements, so it
  // must not produce an empty sixth.
  nfe.IncluirPart("NREF");
  nfe.SalvarPart("NREF");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartRef),
            "<NFref><refNFe>35120312345678000195550010000000091000001230</refNFe></NFref>"
            "<NFref><refNF><cUF>35</cUF><AAMM>1202</AAMM><CNPJ>12345678000195</CNPJ><mod>01</mod><serie>1</serie>"
            "<nNF>10</nNF></refNF></NFref>"
            "<NFref><refNFP><cUF>35</cUF><IE>ISENTO</IE><mod>04</mod><nNF>5</nNF></refNFP></NFref>"
            "<NFref><refCTe>35120312345678000195570010000000091000001230</refCTe></NFref>"
            "<NFref><refECF><mod>2D</mod><nECF>1</nECF><nCOO>22</nCOO></refECF></NFref>");

  // A volume without values is left out with its seals; the wagon follows the trailers.
  nfe.Campo("modFrete_X02").SetAsString("1");
  nfe.Campo("vagao_X25a").SetAsString("W-10");
  nfe.IncluirPart("LACRE");
  nfe.Campo("nLacre_X34").SetAsString("L-1");
  nfe.SalvarPart("LACRE");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartX), "<transp><modFrete>1</modFrete><vagao>W-10</vagao></transp>");

  // Sugar cane: a day without quantity is skipped.
  Preencher(nfe, {{"safra_ZC02", "2011/2012"}, {"ref_ZC03", "03/2012"}, {"qTotMes_ZC07", "10.0000000000"}});
  nfe.IncluirPart("FORDIA");
  Preencher(nfe, {{"dia_ZC05", "1"}, {"qtde_ZC06", "10.0000000000"}});
  nfe.IncluirPart("FORDIA");
  nfe.Campo("dia_ZC05").SetAsString("2");
  nfe.SalvarPart("FORDIA");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartZ),
            "<cana><safra>2011/2012</safra><ref>03/2012</ref><forDia dia=\"1\"><qtde>10.0000000000</qtde></forDia>"
            "<qTotMes>10.0000000000</qTotMes></cana>");
}

// ---- Layout 3.10 -----------------------------------------------------------------------------------------

TEST(Leiautes, Layout310ForeignRecipientPlacesNveAndPumpCounter) {
  struct TCaso {
    TValores Valores;
    bool Vazio;  // an empty idEstrangeiro first
  };
  // The empty idEstrangeiro stands in for a missing document. It is written when the recipient is
  // abroad (UF "EX") or is marked with indIEDest 9, and has neither a foreign id nor a CPF. A
  // recipient in SP with indIEDest 1 gets none even without a document.
  const TCaso casos[] = {
      {{{"UF_E12", "EX"}}, true},
      {{{"indIEDest_E16a", "9"}}, true},
      {{{"UF_E12", "SP"}, {"indIEDest_E16a", "1"}}, false},
      {{{"UF_E12", "EX"}, {"idEstrangeiro_E03a", "AB123"}}, false},
      {{{"UF_E12", "EX"}, {"CPF_E03", "12345678909"}}, false},
  };
  for (const TCaso& c : casos) {
    TNFe nota(pl_008a);
    Preencher(nota.nfe, {{"idDest_B11a", "1"}, {"xNome_E04", "CLIENTE"}});
    Preencher(nota.nfe, c.Valores);
    const std::string dest = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartE);
    EXPECT_EQ(dest.starts_with("<dest><idEstrangeiro/><xNome>CLIENTE</xNome>"), c.Vazio) << dest;
  }
  {
    TNFe nota(pl_008i2);
    // A destination of 3 in idDest is enough by itself: nothing of the recipient is filled, yet
    // dest is written with the empty idEstrangeiro and an empty address element.
    nota.nfe.Campo("idDest_B11a").SetAsString("3");
    EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartE), "<dest><idEstrangeiro/><enderDest></enderDest></dest>");
  }
  TNFe nota(pl_008g);
  TkrvNFeDataSets& nfe = nota.nfe;
  // The pick-up place has no document and the delivery place has a CPF. The first must open with
  // an empty CNPJ element, while in the second the CPF takes its place.
  Preencher(nfe, {{"xLgr_F03", "RUA A"}, {"UF_F09", "SP"}, {"CPF_G02a", "12345678909"}, {"UF_G09", "RJ"}});
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartF), "<retirada><CNPJ/><xLgr>RUA A</xLgr><UF>SP</UF></retirada>");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartG), "<entrega><CPF>12345678909</CPF><UF>RJ</UF></entrega>");
  nota.IncluirItem();
  // The first NVE code goes into the record that is already open with the item, without
  // IncluirPart. Further codes need a record each.
  Preencher(nfe, {{"CEST_I05c", "0100100"}, {"NVE_I05a", "AA0001"}, {"nBico_LA12", "3"},
                  {"nRECOPI_LB01", "20130000000000000001"}});
  nfe.IncluirPart("NVE");
  nfe.SalvarPart("NVE");  // an empty code record
  nfe.IncluirPart("NVE");
  nfe.Campo("NVE_I05a").SetAsString("BB0002");
  nfe.SalvarPart("NVE");
  // Proves that the record without a code really exists. Only then does the text below, with two
  // NVE elements from three records, show that the writer skips it.
  ASSERT_EQ(nfe.FindDataSet("NVE").RecordCount(), 3);
  const std::string prod = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartI);
  EXPECT_TRUE(prod.starts_with("<prod><cProd>P1</cProd><cEAN></cEAN><xProd>PRODUTO</xProd><NVE>AA0001</NVE><NVE>BB0002</NVE>"
                               "<CEST>0100100</CEST><CFOP>5102</CFOP>"))
      << prod;
  EXPECT_TRUE(prod.ends_with("<comb><encerrante><nBico>3</nBico></encerrante></comb>"
                             "<nRECOPI>20130000000000000001</nRECOPI></prod>"))
      << prod;
}

// ---- Layout 4.00 -----------------------------------------------------------------------------------------

TEST(Leiautes, Layout400KeyOfAnIndividualPaymentsTraceabilityAndResponsible) {
  TNFe nota(pl_009);
  TkrvNFeDataSets& nfe = nota.nfe;
  Preencher(nfe, {{"cNF_B03", "123"}, {"dhEmi_B09", "2019-03-01T10:00:00-03:00"}, {"tpEmis_B22", "1"}, {"CPF_C02a", "12345678909"}});
  nota.Grupo(&TkrvNFeCustomDataSet::ConvPartA);
  // Here the issuer's CPF itself fills the 14 places of the key's CNPJ: its 11 digits with three
  // zeros in front. Layout 2.00 puts the CNPJ of CNPJ_D02 there instead. Position 9 again counts
  // the letters "NFe".
  EXPECT_EQ(nfe.Campo("Id_A03").AsString().substr(9, 14), "00012345678909");

  // Without payment records pag is still written; a record with card data only makes no detPag.
  EXPECT_EQ(TNFe(pl_009).Grupo(&TkrvNFeCustomDataSet::ConvPartYA01), "<pag></pag>");
  // The change belongs to YA01, the dataset of the whole pag group, while the payments are records
  // of YA. It is therefore written once, after the last detPag, and also when there is no payment.
  nfe.FindDataSet("YA01").FieldByName("vTroco_YA09").SetAsString("1.00");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartYA01), "<pag><vTroco>1.00</vTroco></pag>");
  // The first record has card data but neither a means of payment nor a value, so it yields
  // nothing. The second has both, and its detPag shows that the skipped record does not stop those
  // after it.
  nfe.IncluirPart("YA");
  Preencher(nfe, {{"tpIntegra_YA04a", "2"}, {"tBand_YA06", "01"}});
  nfe.IncluirPart("YA");
  Preencher(nfe, {{"tPag_YA02", "01"}, {"vPag_YA03", "5.00"}});
  nfe.SalvarPart("YA");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartYA01),
            "<pag><detPag><tPag>01</tPag><vPag>5.00</vPag></detPag><vTroco>1.00</vTroco></pag>");

  // Only the first technical responsible is written.
  nfe.Campo("CNPJ_ZD02").SetAsString("99888777000155");
  nfe.IncluirPart("ZD");
  nfe.Campo("CNPJ_ZD02").SetAsString("11222333000181");
  nfe.SalvarPart("ZD");
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartZD), "<infRespTec><CNPJ>99888777000155</CNPJ></infRespTec>");
  Preencher(nfe, {{"CNPJ_YB02", "55666777000188"}, {"idCadIntTran_YB03", "LOJA1"}});
  EXPECT_EQ(nota.Grupo(&TkrvNFeCustomDataSet::ConvPartYB),
            "<infIntermed><CNPJ>55666777000188</CNPJ><idCadIntTran>LOJA1</idCadIntTran></infIntermed>");

  // Each batch after the order and before the vehicle; the medicine group from its own fields.
  nota.IncluirItem();
  // nLote_K02 is a batch field of the medicine group of earlier layouts. It is filled here to show
  // that pl_009 leaves it out: med holds just the ANVISA code and the price, and the batches come
  // from the I80 records as rastro.
  Preencher(nfe, {{"xPed_I60", "PED"}, {"nFCI_I70", "B01F70AF-10BF-4B1F-848C-65FF57F616FE"},
                  {"nLote_I81", "L1"}, {"chassi_J03", "9BWZZZ377VT004251"}, {"cProdANVISA_K01a", "1234567890123"},
                  {"nLote_K02", "VELHO"}, {"vPMC_K06", "10.00"}});
  nfe.IncluirPart("I80");
  nfe.Campo("nLote_I81").SetAsString("L2");
  nfe.SalvarPart("I80");
  const std::string prod = nota.Grupo(&TkrvNFeCustomDataSet::ConvPartI);
  EXPECT_TRUE(Contem(prod, "<nFCI>B01F70AF-10BF-4B1F-848C-65FF57F616FE</nFCI><rastro><nLote>L1</nLote></rastro>"
                           "<rastro><nLote>L2</nLote></rastro><veicProd>"))
      << prod;
  EXPECT_TRUE(prod.ends_with("<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>10.00</vPMC></med></prod>")) << prod;
}

// ---- The later packages of layout 4.00 and the tax reform ----------------------------------------------

using TEscritor = void (TkrvNFeCustomDataSet::*)(std::string&);

// Each group of these packages from a few fields: what the writer gives, whole, or a piece that must
// (or must not) stand in what it gives.
TEST(Leiautes, TheGroupsOfTheLaterPackagesAndOfTheTaxReform) {
  // One row of the table. Preencher puts the data in, Escritor names the writer function to run,
  // and Texto is compared whole unless Parte is set. Parte suits writers that return much more
  // than the case is about, such as ConvPartI with the whole product.
  struct TCaso {
    const char* Nome;
    TVersaoEsquema Versao;
    std::function<void(TkrvNFeDataSets&)> Preencher;  // with one item open
    TEscritor Escritor;
    const char* Texto;           // the whole text, or with Parte a piece of it
    bool Parte = false;
    const char* Ausente = "";    // a piece the text must not hold
  };
  // Turns a list of values into a function that fills them in. The values are copied into strings
  // the returned function owns, so it does not depend on the argument, which is gone by the time
  // the loop at the end of the test calls it.
  auto valores = [](TValores aValores) {
    std::vector<std::pair<std::string, std::string>> v(aValores.begin(), aValores.end());
    return [v](TkrvNFeDataSets& nfe) {
      for (const auto& [campo, valor] : v) nfe.Campo(campo).SetAsString(valor);
    };
  };
  // Lists shared by several cases. Some cases capture valores and these lists by reference; that
  // holds because the functions run in this same test, while all of them still exist.
  const TValores ubSoCST = {{"CST_UB13", "000"}, {"cClassTrib_UB14", "000001"}};
  const TValores combustivel = {{"cProdANP_LA02", "820101034"}, {"descANP_LA03", "OLEO DIESEL B S10"},
                                {"UFCons_LA06", "SP"}, {"pBio_LA17", "14.0000"}};
  const TCaso casos[] = {
      {"barcodes other than GTIN", pl_009g, valores({{"cBarra_I03a", "ABC-1"}, {"cBarraTrib_I12a", "ABC-2"}}),
       &TkrvNFeCustomDataSet::ConvPartI, "<cBarra>ABC-1</cBarra><xProd>PRODUTO</xProd>", true},
      {"barcodes other than GTIN (tax unit)", pl_009g, valores({{"cBarraTrib_I12a", "ABC-2"}}),
       &TkrvNFeCustomDataSet::ConvPartI, "<cEANTrib></cEANTrib><cBarraTrib>ABC-2</cBarraTrib>", true},
      {"no barcodes before pl_009g", pl_009, valores({{"cBarra_I03a", "ABC-1"}}), &TkrvNFeCustomDataSet::ConvPartI,
       "<cEAN></cEAN><xProd>", true, "cBarra"},
      {"the item's observation after its additional information", pl_009i,
       valores({{"infAdProd_V01", "LOTE"}, {"xCampo_VA03", "Lote"}, {"xTexto_VA04", "A1"}}),
       &TkrvNFeCustomDataSet::ConvPartItens,
       "<infAdProd>LOTE</infAdProd><obsItem><obsCont xCampo=\"Lote\"><xTexto>A1</xTexto></obsCont></obsItem></det>", true},
      {"a signed-invoice reference takes the key's place", pl_009j,
       [](TkrvNFeDataSets& nfe) {
         nfe.IncluirPart("NREF");
         nfe.Campo("refNFe_BA02").SetAsString("35240512345678000195550010000000011000000013");
         nfe.Campo("refNFeSig_BA02a").SetAsString("35240512345678000195550010000000021000000029");
         nfe.SalvarPart("NREF");
       },
       &TkrvNFeCustomDataSet::ConvPartRef, "<NFref><refNFeSig>35240512345678000195550010000000021000000029</refNFeSig></NFref>"},
      {"a fuel with biodiesel and its origin", pl_009k,
       [&](TkrvNFeDataSets& nfe) {
         // valores(...) only builds the filling function; the second pair of parentheses runs it
         // on this invoice. Two such calls add up, here the fuel of the shared list and then its
         // origin.
         valores(combustivel)(nfe);
         valores({{"indImport_LA19", "0"}, {"cUFOrig_LA20", "35"}, {"pOrig_LA21", "100.0000"}})(nfe);
       },
       &TkrvNFeCustomDataSet::ConvPartL1,
       "<comb><cProdANP>820101034</cProdANP><descANP>OLEO DIESEL B S10</descANP><UFCons>SP</UFCons><pBio>14.0000</pBio>"
       "<origComb><indImport>0</indImport><cUFOrig>35</cUFOrig><pOrig>100.0000</pOrig></origComb></comb>"},
      {"a fuel without origin data has no empty origComb", pl_010b, valores(combustivel), &TkrvNFeCustomDataSet::ConvPartL1,
       "<comb><cProdANP>820101034</cProdANP><descANP>OLEO DIESEL B S10</descANP><UFCons>SP</UFCons><pBio>14.0000</pBio></comb>"},
      {"an item that is no fuel has no comb", pl_010b, valores({}), &TkrvNFeCustomDataSet::ConvPartItens, "</prod>", true,
       "<comb>"},
      {"the monophasic ICMS totals", pl_009k, valores({{"vFCPSTRet_W06b", "0.00"}, {"qBCMono_W06b1", "10.0000"},
                                                       {"vICMSMonoRet_W06e", "1.00"}, {"vProd_W07", "5.00"}}),
       &TkrvNFeCustomDataSet::ConvPartW,
       "<vFCPSTRet>0.00</vFCPSTRet><qBCMono>10.0000</qBCMono><vICMSMonoRet>1.00</vICMSMonoRet><vProd>5.00</vProd>", true},
      {"presumed credits bare after the benefit code", pl_009m,
       valores({{"cBenef_I05f", "SP000001"}, {"cCredPresumido_I05h", "SP000002"}, {"pCredPresumido_I05i", "1.0000"},
                {"vCredPresumido_I05j", "1.00"}}),
       &TkrvNFeCustomDataSet::ConvPartI,
       "<cBenef>SP000001</cBenef><cCredPresumido>SP000002</cCredPresumido><pCredPresumido>1.0000</pCredPresumido>"
       "<vCredPresumido>1.00</vCredPresumido><CFOP>",
       true},
      {"presumed credits each in gCred", pl_009n,
       valores({{"cBenef_I05f", "SP000001"}, {"cCredPresumido_I05h", "SP000002"}, {"pCredPresumido_I05i", "1.0000"},
                {"vCredPresumido_I05j", "1.00"}}),
       &TkrvNFeCustomDataSet::ConvPartI,
       "<cBenef>SP000001</cBenef><gCred><cCredPresumido>SP000002</cCredPresumido><pCredPresumido>1.0000</pCredPresumido>"
       "<vCredPresumido>1.00</vCredPresumido></gCred><CFOP>",
       true},
      {"payment date, payer and terminal", pl_009m,
       [](TkrvNFeDataSets& nfe) {
         nfe.IncluirPart("YA");
         for (auto [campo, valor] : {std::pair{"tPag_YA02", "03"}, {"vPag_YA03", "5.00"}, {"dPag_YA03a", "2024-05-10"},
                                     {"tpIntegra_YA04a", "1"}, {"CNPJReceb_YA07a", "01027058000191"},
                                     {"idTermPag_YA07b", "T-1"}})
           nfe.Campo(campo).SetAsString(valor);
         nfe.SalvarPart("YA");
       },
       &TkrvNFeCustomDataSet::ConvPartYA01,
       "<pag><detPag><tPag>03</tPag><vPag>5.00</vPag><dPag>2024-05-10</dPag><card><tpIntegra>1</tpIntegra>"
       "<CNPJReceb>01027058000191</CNPJReceb><idTermPag>T-1</idTermPag></card></detPag></pag>"},
      {"two pesticide prescriptions in one agricultural group", pl_009p,
       [](TkrvNFeDataSets& nfe) {
         // The first prescription goes into the record already open, the second into a new one.
         // Both must end up in a single agropecuario element with one defensivo each.
         nfe.Campo("nReceituario_ZF03").SetAsString("R-1");
         nfe.IncluirPart("ZF");
         nfe.Campo("nReceituario_ZF03").SetAsString("R-2");
         nfe.Campo("CPFRespTec_ZF03a").SetAsString("12345678909");
         nfe.SalvarPart("ZF");
       },
       &TkrvNFeCustomDataSet::ConvPartZF,
       "<agropecuario><defensivo><nReceituario>R-1</nReceituario></defensivo><defensivo><nReceituario>R-2</nReceituario>"
       "<CPFRespTec>12345678909</CPFRespTec></defensivo></agropecuario>"},
      {"IBS/CBS of the code alone", pl_010a, valores(ubSoCST), &TkrvNFeCustomDataSet::ConvPartUB,
       "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib></IBSCBS>"},
      {"a deferral alone", pl_010a, valores({{"vDif_UB23", "1.00"}}), &TkrvNFeCustomDataSet::ConvPartUB,
       "<IBSCBS><gIBSCBS><gIBSUF><gDif><vDif>1.00</vDif></gDif></gIBSUF></gIBSCBS></IBSCBS>"},
      {"a rate alone writes no group", pl_010a, valores({{"pIBSUF_UB18", "0.1000"}, {"pDif_UB60", "10.0000"}}),
       &TkrvNFeCustomDataSet::ConvPartUB, ""},
      {"the selective tax before IBS/CBS", pl_010a,
       valores({{"CSTIS_UB02", "000"}, {"cClassTribIS_UB03", "000001"}, {"vIS_UB11", "0.00"}, {"CST_UB13", "000"},
                {"cClassTrib_UB14", "000001"}}),
       &TkrvNFeCustomDataSet::ConvPartUB,
       "<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vIS>0.00</vIS></IS><IBSCBS><CST>000</CST>"
       "<cClassTrib>000001</cClassTrib></IBSCBS>"},
      {"presumed credits of the first reform package inside gIBSCBS", pl_010a,
       valores({{"vCBS_UB67", "0.90"}, {"cCredPres_UB79", "01"}, {"pCredPres_UB80", "1.0000"}, {"vCredPres_UB81", "0.10"}}),
       &TkrvNFeCustomDataSet::ConvPartUB,
       "<IBSCBS><gIBSCBS><gCBS><vCBS>0.90</vCBS></gCBS><gCBSCredPres><cCredPres>01</cCredPres><pCredPres>1.0000</pCredPres>"
       "<vCredPres>0.10</vCredPres></gCBSCredPres></gIBSCBS></IBSCBS>"},
      {"the flat monophasic group of pl_010a", pl_010a, valores({{"qBCMonoReten_UB91", "1.0000"}, {"vTotCBSMonoItem_UB105", "0.50"}}),
       &TkrvNFeCustomDataSet::ConvPartUB,
       "<IBSCBS><gIBSCBSMono><qBCMonoReten>1.0000</qBCMonoReten><vTotCBSMonoItem>0.50</vTotCBSMonoItem></gIBSCBSMono></IBSCBS>"},
      {"the references after xJust and the government purchase last", pl_010a,
       [](TkrvNFeDataSets& nfe) {
         // tpOperGov_B34 is filled as well but missing from the expected text: pl_010a ends
         // gCompraGov after pRedutor. The group also comes after the reference, though it is
         // filled before it.
         for (auto [campo, valor] : {std::pair{"xJust_B29", "SEM CONEXAO COM A SEFAZ"}, {"tpEnteGov_B32", "1"},
                                     {"pRedutor_B33", "10.0000"}, {"tpOperGov_B34", "1"}})
           nfe.Campo(campo).SetAsString(valor);
         nfe.IncluirPart("NREF");
         nfe.Campo("refNFe_BA02").SetAsString("35240512345678000195550010000000011000000013");
         nfe.SalvarPart("NREF");
         nfe.FindDataSet("B").Post();
       },
       &TkrvNFeCustomDataSet::ConvPartB,
       "<xJust>SEM CONEXAO COM A SEFAZ</xJust><NFref><refNFe>35240512345678000195550010000000011000000013</refNFe></NFref>"
       "<gCompraGov><tpEnteGov>1</tpEnteGov><pRedutor>10.0000</pRedutor></gCompraGov></ide>",
       true},
      {"the new totals between retTrib and the end", pl_010a,
       valores({{"vRetPIS_W24", "1.00"}, {"vIS_W33", "2.00"}, {"vBCIBSCBS_W35", "100.00"}, {"vIBSUF_W41", "0.10"},
                {"vCBS_W56", "0.90"}, {"vNFTot_W60", "110.00"}, {"vIBSEstCred_W59f", "9.99"}}),
       &TkrvNFeCustomDataSet::ConvPartW,
       "<retTrib><vRetPIS>1.00</vRetPIS></retTrib><ISTot><vIS>2.00</vIS></ISTot><IBSCBSTot><vBCIBSCBS>100.00</vBCIBSCBS>"
       "<gIBS><gIBSUF><vIBSUF>0.10</vIBSUF></gIBSUF></gIBS><gCBS><vCBS>0.90</vCBS></gCBS></IBSCBSTot>"
       "<vNFTot>110.00</vNFTot></total>",
       true},
      {"the credit reversal totals of pl_010b", pl_010b,
       valores({{"vBCIBSCBS_W35", "100.00"}, {"vIBSEstCred_W59f", "1.00"}, {"vCBSEstCred_W59g", "2.00"}}),
       &TkrvNFeCustomDataSet::ConvPartW,
       "<IBSCBSTot><vBCIBSCBS>100.00</vBCIBSCBS><gEstornoCred><vIBSEstCred>1.00</vIBSEstCred><vCBSEstCred>2.00"
       "</vCBSEstCred></gEstornoCred></IBSCBSTot></total>",
       true},
      {"two advance payments in one group closing ide", pl_010b,
       [](TkrvNFeDataSets& nfe) {
         nfe.Campo("refNFe_BB02").SetAsString("35240512345678000195550010000000011000000013");
         // Both names lead to the same part: the record opened under this one is closed by
         // SalvarPart("BB"), and its key is written next to the first.
         nfe.IncluirPart("GPAGANTECIPADO");  // the part's other name
         nfe.Campo("refNFe_BB02").SetAsString("35240512345678000195550010000000021000000029");
         nfe.SalvarPart("BB");
         nfe.FindDataSet("B").Post();
       },
       &TkrvNFeCustomDataSet::ConvPartB,
       "<gPagAntecipado><refNFe>35240512345678000195550010000000011000000013</refNFe>"
       "<refNFe>35240512345678000195550010000000021000000029</refNFe></gPagAntecipado></ide>",
       true},
      {"no advance payment, no group", pl_010b, valores({}), &TkrvNFeCustomDataSet::ConvPartBB, ""},
      {"a credit reversal alone", pl_010b, [&](TkrvNFeDataSets& nfe) {
         valores(ubSoCST)(nfe);
         valores({{"vIBSEstCred_UB117", "1.00"}, {"vCBSEstCred_UB118", "2.00"}})(nfe);
       },
       &TkrvNFeCustomDataSet::ConvPartUB,
       "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gEstornoCred><vIBSEstCred>1.00</vIBSEstCred>"
       "<vCBSEstCred>2.00</vCBSEstCred></gEstornoCred></IBSCBS>"},
      {"the IBS value between gIBSMun and gCBS", pl_010b,
       valores({{"vIBSMun_UB54", "1.00"}, {"vIBS_UB54a", "3.00"}, {"vCBS_UB67", "2.00"}}),
       &TkrvNFeCustomDataSet::ConvPartUB,
       "<IBSCBS><gIBSCBS><gIBSMun><vIBSMun>1.00</vIBSMun></gIBSMun><vIBS>3.00</vIBS><gCBS><vCBS>2.00</vCBS></gCBS>"
       "</gIBSCBS></IBSCBS>"},
      {"retained monophasic data alone", pl_010b,
       valores({{"qBCMonoReten_UB91", "1.0000"}, {"vCBSMonoReten_UB93b", "0.50"}, {"vTotCBSMonoItem_UB105", "0.50"}}),
       &TkrvNFeCustomDataSet::ConvPartUB,
       "<IBSCBS><gIBSCBSMono><gMonoReten><qBCMonoReten>1.0000</qBCMonoReten><vCBSMonoReten>0.50</vCBSMonoReten>"
       "</gMonoReten><vTotCBSMonoItem>0.50</vTotCBSMonoItem></gIBSCBSMono></IBSCBS>"},
      {"presumed credit of the operation, its rate alone left out", pl_010b,
       valores({{"vBCCredPres_UB121", "100.00"}, {"cCredPres_UB122", "01"}, {"pCredPres_UB124", "1.0000"},
                {"pCredPres_UB128", "1.0000"}, {"vCredPres_UB129", "1.00"}}),
       &TkrvNFeCustomDataSet::ConvPartUB,
       "<IBSCBS><gCredPresOper><vBCCredPres>100.00</vBCCredPres><cCredPres>01</cCredPres><gCBSCredPres><pCredPres>1.0000"
       "</pCredPres><vCredPres>1.00</vCredPres></gCBSCredPres></gCredPresOper></IBSCBS>"},
      {"the Free Zone presumed-credit class before EXTIPI or CFOP", pl_010b,
       valores({{"tpCredPresIBSZFM_I05k", "1"}, {"indBemMovelUsado_I17c", "1"}}), &TkrvNFeCustomDataSet::ConvPartI,
       "<tpCredPresIBSZFM>1</tpCredPresIBSZFM><CFOP>5102</CFOP>", true},
      {"a used movable good after indTot", pl_010b, valores({{"indTot_I17b", "1"}, {"indBemMovelUsado_I17c", "1"}}),
       &TkrvNFeCustomDataSet::ConvPartI, "<indTot>1</indTot><indBemMovelUsado>1</indBemMovelUsado></prod>", true},
      {"the item's total value and referenced document after obsItem", pl_010a,
       valores({{"xTexto_VA04", "A1"}, {"vItem_VB01", "100.00"},
                {"chaveAcesso_VC02", "35240512345678000195550010000000011000000013"}, {"nItem_VC03", "1"}}),
       &TkrvNFeCustomDataSet::ConvPartItens,
       "</obsItem><vItem>100.00</vItem><DFeReferenciado><chaveAcesso>35240512345678000195550010000000011000000013"
       "</chaveAcesso><nItem>1</nItem></DFeReferenciado></det>",
       true},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::string(c.Nome) + " (" + NomeClasseEscritorNFe(c.Versao) + ")");
    TNFe nota(c.Versao);
    nota.IncluirItem();
    // TNFe::IncluirItem leaves the number empty, so it is given here for the writers that work on
    // the whole item.
    nota.nfe.Campo("nItem_H02").SetAsString("1");
    c.Preencher(nota.nfe);
    const std::string texto = nota.Grupo(c.Escritor);
    if (c.Parte) {
      EXPECT_TRUE(Contem(texto, c.Texto)) << texto;
    } else {
      EXPECT_EQ(texto, c.Texto);
    }
    // The test for an empty Ausente has to come first. Most cases leave it empty, and Contem finds
    // an empty piece in any text, so without it those cases would fail.
    EXPECT_FALSE(*c.Ausente && Contem(texto, c.Ausente)) << texto;
  }
}

// The schema has one of gIBSCBS, gIBSCBSMono, gTransfCred and gAjusteCompet per item: a second one filled
// fails naming the item, and the invoice is not written.
TEST(Leiautes, AnItemWithTwoExclusiveIbsCbsGroupsFailsNamingTheItem) {
  struct TCaso {
    TVersaoEsquema Versao;
    TValores Valores;
    const char* Mensagem;
  };
  // The message lists the groups in schema order and not in the order of filling: the second case
  // fills gAjusteCompet before gTransfCred but expects them the other way round. For pl_010a only
  // two groups are named as the choice, since the other two belong to pl_010b.
  const TCaso casos[] = {
      {pl_010b, {{"vBC_UB16", "100.00"}, {"vIBS_UB107", "1.00"}},
       "Item 2: o IBS/CBS do item admite só um dos grupos gIBSCBS, gIBSCBSMono, gTransfCred ou gAjusteCompet; "
       "estão preenchidos gIBSCBS e gTransfCred."},
      {pl_010b, {{"qBCMono_UB85", "1.0000"}, {"competApur_UB113", "2026-01"}, {"vIBS_UB107", "1.00"}},
       "Item 2: o IBS/CBS do item admite só um dos grupos gIBSCBS, gIBSCBSMono, gTransfCred ou gAjusteCompet; "
       "estão preenchidos gIBSCBSMono, gTransfCred e gAjusteCompet."},
      {pl_010a, {{"vCBS_UB67", "1.00"}, {"vIBSMono_UB88", "1.00"}},
       "Item 2: o IBS/CBS do item admite só um dos grupos gIBSCBS ou gIBSCBSMono; estão preenchidos gIBSCBS e "
       "gIBSCBSMono."},
  };
  for (const TCaso& c : casos) {
    TNFe nota(c.Versao);
    // Salvar writes the complete invoice, key included, so the inputs of the key that TNFe leaves
    // out are needed. The only thing wrong must be the second item.
    Preencher(nota.nfe, {{"cNF_B03", "1"}, {"dhEmi_B09", "2026-01-10T10:00:00-03:00"}, {"tpEmis_B22", "1"},
                         {"CNPJ_C02", "12345678000195"}});
    nota.IncluirItem();
    nota.nfe.Campo("nItem_H02").SetAsString("1");
    nota.nfe.Campo("vBC_UB16").SetAsString("100.00");  // the first item is sound
    // The faulty item is the second one so that the number in the message has to come from the
    // item that failed and cannot simply be that of the first.
    nota.IncluirItem();
    nota.nfe.Campo("nItem_H02").SetAsString("2");
    Preencher(nota.nfe, c.Valores);
    try {
      nota.nfe.Salvar();
      // Reached only when Salvar returns normally. Without it the case would pass silently if the
      // exclusive groups were accepted.
      ADD_FAILURE() << "no error";
    } catch (const EkrvNFeDataSetException& e) {
      EXPECT_EQ(e.Message(), c.Mensagem);
    }
    // The failure must leave the batch untouched: not even a partial invoice with the valid first
    // item may be added.
    EXPECT_EQ(nota.nfe.LoteNFe().Count(), 0);
  }
}

}  // namespace

