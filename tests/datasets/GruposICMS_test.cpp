// The ICMS group of an item in every package: the group a code and the item's data choose, and the
// groups of layout 4.00 with every field filled checked against the authority's schema.
#include <gtest/gtest.h>

#include <span>

#include "datasets/krvLayoutWriters.h"
#include "datasets/krvNFeDataSets.h"
#include "support/TestEnv.h"
#include "EsquemaICMS.h"

using namespace krv;
using krv::test::ErrosICMS;
using krv::test::EsquemaICMS400;

namespace {

using TValores = std::vector<std::pair<std::string, std::string>>;

// An invoice of the package with one item being filled, given up unfilled when the case ends.
struct TItem {
  explicit TItem(TVersaoEsquema aVersao) {
    nfe.SetVersaoEsquema(aVersao);
    nfe.SetXMLDicionario(krv::test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml");
    nfe.Incluir();
    nfe.IncluirItem();
  }
  TkrvNFeDataSets nfe;
};

// The ICMS text of one item of the package, its ICMS and fuel records filled with the given values.
std::string ICMSDoItem(TVersaoEsquema aVersao, const TValores& aValores) {
  TItem item(aVersao);
  for (const auto& [campo, valor] : aValores) item.nfe.Campo(campo).SetAsString(valor);
  std::string s;
  item.nfe.Escritor().ConvPartN(s);
  return s;
}

struct TCaso {
  TVersaoEsquema Versao;
  TValores Valores;
  const char* Inicio;  // how the text starts; "" for no ICMS element at all
};

TEST(GruposICMS, TheCodeAndTheItemsDataChooseTheGroupOfEachPackage) {
  const TCaso casos[] = {
      // CST 60 of a listed fuel carries the ST group from pl_009 on; other fuels and older packages do not.
      {pl_009m, {{"CST_N12", "60"}, {"cProdANP_LA02", "320102001"}}, "<ICMS><ICMSST><orig>"},
      {pl_009m, {{"CST_N12", "60"}, {"cProdANP_LA02", "320102009"}}, "<ICMS><ICMS60><orig>"},
      {pl_008i2, {{"CST_N12", "60"}, {"cProdANP_LA02", "320102001"}}, "<ICMS><ICMS60>"},
      {pl_009, {{"CST_N12", "60"}, {"vICMSSTDest_N32", "1.00"}}, "<ICMS><ICMSST>"},
      // CST 41: retained ST decides up to pl_008i2, from pl_009 only the destination fields.
      {pl_009, {{"CST_N12", "41"}, {"vBCSTRet_N26", "1.00"}}, "<ICMS><ICMS40>"},
      {pl_008i2, {{"CST_N12", "41"}, {"vBCSTRet_N26", "1.00"}}, "<ICMS><ICMSST>"},
      {pl_006e, {{"CST_N12", "41"}, {"vICMSSTRet_N27", "1.00"}}, "<ICMS><ICMSST>"},
      {pl_010b, {{"CST_N12", "41"}, {"vBCSTDest_N31", "1.00"}}, "<ICMS><ICMSST>"},
      {pl_010b, {{"CST_N12", "41"}}, "<ICMS><ICMS40>"},
      {pl_010b, {{"CST_N12", "50"}}, "<ICMS><ICMS40>"},
      // The shared operation replaces CST 10 and 90 only.
      {pl_010b, {{"CST_N12", "90"}, {"UFST_N24", "SP"}}, "<ICMS><ICMSPart>"},
      {pl_006e, {{"CST_N12", "10"}, {"UFST_N24", "SP"}}, "<ICMS><ICMSPart>"},
      {pl_010b, {{"CST_N12", "70"}, {"UFST_N24", "SP"}}, "<ICMS><ICMS70>"},
      // The simplified-regime code wins over the CST.
      {pl_009m, {{"CST_N12", "00"}, {"CSOSN_N12a", "102"}}, "<ICMS><ICMSSN102><orig>"},
      {pl_006e, {{"CSOSN_N12a", "400"}}, "<ICMS><ICMSSN102>"},
      {pl_010b, {{"CSOSN_N12a", "203"}}, "<ICMS><ICMSSN202>"},
      {pl_008a, {{"CSOSN_N12a", "500"}}, "<ICMS><ICMSSN500>"},
      {pl_010b, {{"CST_N12", "00"}, {"CSOSN_N12a", "104"}}, "<ICMS><ICMS00>"},
      // Codes are matched exactly: nothing, not even the ICMS element.
      {pl_009m, {{"CST_N12", " 00"}}, ""},
      {pl_009m, {{"CST_N12", "0"}}, ""},
      {pl_006e, {{"CST_N12", "99"}}, ""},
      // The single-phase fuel groups from pl_009k on.
      {pl_009j, {{"CST_N12", "02"}}, ""},
      {pl_009k, {{"CST_N12", "02"}}, "<ICMS><ICMS02>"},
      {pl_010b, {{"CST_N12", "61"}}, "<ICMS><ICMS61>"},
      // The oldest schemas read the CST only and always write the ICMS element.
      {pl_005c, {{"CST_N12", " 00"}}, "<ICMS></ICMS>"},
      {pl_005c, {{"CST_N12", "00"}, {"CSOSN_N12a", "102"}}, "<ICMS><ICMS00>"},
      {pl_005f, {{"CST_N12", "41"}, {"vBCSTRet_N26", "1.00"}}, "<ICMS><ICMS40>"},
      {pl_005d, {{"CST_N12", "90"}, {"UFST_N24", "SP"}}, "<ICMS><ICMS90>"},
  };
  for (const TCaso& caso : casos) {
    TValores valores = caso.Valores;
    valores.emplace_back("orig_N11", "0");
    const std::string xml = ICMSDoItem(caso.Versao, valores);
    const std::string onde = std::string(NomeClasseEscritorNFe(caso.Versao)) + " " + caso.Valores.front().second;
    if (*caso.Inicio == '\0')
      EXPECT_EQ(xml, "") << onde;
    else
      EXPECT_TRUE(xml.starts_with(caso.Inicio)) << onde << "\n" << xml;
  }
}

// Each package writes its own fields, in its own order.
TEST(GruposICMS, EachPackageWritesTheFieldsOfItsGroupsInItsOrder) {
  const TValores cheio = {{"orig_N11", "0"},      {"modBC_N13", "3"},       {"pRedBC_N14", "5.00"},
                          {"vBC_N15", "10.00"},   {"pICMS_N16", "12.00"},   {"vICMSOp_N16a", "1.20"},
                          {"pDif_N16b", "50.00"}, {"vICMSDif_N16c", "0.60"}, {"vICMS_N17", "0.60"},
                          {"pFCP_N17b", "2.00"},  {"vFCP_N17c", "0.20"},    {"vICMSDeson_N27a", "1.00"},
                          {"vICMSDeson_N28a", "2.00"}, {"motDesICMS_N28", "9"}, {"vBCST_N21", "3.00"},
                          {"vICMSST_N23", "4.00"}};
  auto com = [&](const char* aCst) {
    TValores v = cheio;
    v.emplace_back("CST_N12", aCst);
    return v;
  };
  EXPECT_EQ(ICMSDoItem(pl_005c, com("60")),
            "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCST>3.00</vBCST><vICMSST>4.00</vICMSST></ICMS60></ICMS>");
  EXPECT_EQ(ICMSDoItem(pl_006e, com("40")),
            "<ICMS><ICMS40><orig>0</orig><CST>40</CST><vICMS>0.60</vICMS><motDesICMS>9</motDesICMS></ICMS40></ICMS>");
  EXPECT_EQ(ICMSDoItem(pl_008i2, com("40")),
            "<ICMS><ICMS40><orig>0</orig><CST>40</CST><vICMSDeson>1.00</vICMSDeson>"
            "<motDesICMS>9</motDesICMS></ICMS40></ICMS>");
  EXPECT_EQ(ICMSDoItem(pl_009, com("40")),
            "<ICMS><ICMS40><orig>0</orig><CST>40</CST><vICMSDeson>2.00</vICMSDeson>"
            "<motDesICMS>9</motDesICMS></ICMS40></ICMS>");
  EXPECT_EQ(ICMSDoItem(pl_006v, com("51")),
            "<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><pRedBC>5.00</pRedBC><vBC>10.00</vBC>"
            "<pICMS>12.00</pICMS><vICMS>0.60</vICMS></ICMS51></ICMS>");
  EXPECT_EQ(ICMSDoItem(pl_008a, com("51")),
            "<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><pRedBC>5.00</pRedBC><vBC>10.00</vBC>"
            "<pICMS>12.00</pICMS><vICMSOp>1.20</vICMSOp><pDif>50.00</pDif><vICMSDif>0.60</vICMSDif>"
            "<vICMS>0.60</vICMS></ICMS51></ICMS>");
  EXPECT_EQ(ICMSDoItem(pl_009, com("00")),
            "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC><pICMS>12.00</pICMS>"
            "<vICMS>0.60</vICMS><pFCP>2.00</pFCP><vFCP>0.20</vFCP></ICMS00></ICMS>");
}

// ---- Layout 4.00 against the ICMS element of the official schema ----

// The fuel group names its ICMS subgroup ICMSComb from pl_005c on.
TEST(GruposICMS, TheFuelIcmsSubgroupIsNamedICMSCombFromPl005cOn) {
  for (auto [versao, esperado] : {std::pair{pl_005b, "<ICMS><vBCICMS>1.00</vBCICMS></ICMS>"},
                                  std::pair{pl_005c, "<ICMSComb><vBCICMS>1.00</vBCICMS></ICMSComb>"}}) {
    TItem item(versao);
    item.nfe.Campo("vBCICMS_L110").SetAsString("1.00");
    std::string s;
    item.nfe.Escritor().ConvPartL1(s);
    EXPECT_NE(s.find(esperado), std::string::npos) << NomeClasseEscritorNFe(versao) << "\n" << s;
  }
}

// A value of the field's schema type.
std::string ValorValido(const std::string& aCampo) {
  static const std::pair<const char*, const char*> kFixos[] = {
      {"orig_N11", "0"},        {"modBC_N13", "3"},          {"modBCST_N18", "4"},   {"motDesICMS_N28", "9"},
      {"motDesICMSST_N33b", "9"}, {"indDeduzDeson_N28b", "1"}, {"UFST_N24", "SP"},   {"motRedAdRem_N48", "1"},
      {"cBenefRBC_N14a", "SP123456"}};
  for (const auto& [campo, valor] : kFixos)
    if (aCampo == campo) return valor;
  return aCampo[0] == 'q' ? "1.0000" : "1.00";
}

struct TGrupo {
  const char* Campo;
  const char* Codigo;
  const char* Grupo;
  std::vector<const char*> Vazios;  // fields left empty so that the code keeps its own group
};

// Every group of the package with every field of part N filled, checked against the layout's schema.
void ValidarGrupos(TVersaoEsquema aVersao, const std::string& aXsd, std::span<const TGrupo> aGrupos) {
  TkrvNFeDataSets campos;
  campos.SetXMLDicionario(krv::test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml");
  for (const TGrupo& g : aGrupos) {
    TValores valores;
    for (const auto& field : campos.FindDataSet("N").Fields()) {
      const std::string nome = field->FieldName();
      if (nome.find('_') == std::string::npos || nome == "handle_H" || nome == "CST_N12" || nome == "CSOSN_N12a")
        continue;
      bool vazio = false;
      for (const char* v : g.Vazios) vazio = vazio || nome == v;
      if (!vazio) valores.emplace_back(nome, ValorValido(nome));
    }
    valores.emplace_back(g.Campo, g.Codigo);
    const std::string xml = ICMSDoItem(aVersao, valores);
    ASSERT_TRUE(xml.starts_with(std::string("<ICMS><") + g.Grupo + ">")) << g.Grupo << "\n" << xml;
    EXPECT_EQ(ErrosICMS(xml, aXsd), "") << NomeClasseEscritorNFe(aVersao) << " " << g.Grupo << "\n" << xml;
  }
}

// The groups every layout from 2.00 on has, each with the fields that keep it.
const TGrupo kGruposComuns[] = {
    {"CST_N12", "00", "ICMS00", {}},
    {"CST_N12", "10", "ICMS10", {"UFST_N24"}},
    {"CST_N12", "20", "ICMS20", {}},
    {"CST_N12", "30", "ICMS30", {}},
    {"CST_N12", "40", "ICMS40", {}},
    {"CST_N12", "41", "ICMSST", {}},
    {"CST_N12", "51", "ICMS51", {}},
    {"CST_N12", "70", "ICMS70", {}},
    {"CST_N12", "90", "ICMS90", {"UFST_N24"}},
    {"CST_N12", "90", "ICMSPart", {}},
    {"CST_N12", "10", "ICMSPart", {}},
    {"CSOSN_N12a", "101", "ICMSSN101", {}},
    {"CSOSN_N12a", "102", "ICMSSN102", {}},
    {"CSOSN_N12a", "201", "ICMSSN201", {}},
    {"CSOSN_N12a", "202", "ICMSSN202", {}},
    {"CSOSN_N12a", "500", "ICMSSN500", {}},
    {"CSOSN_N12a", "900", "ICMSSN900", {}},
};

TEST(GruposICMS, EveryGroupOfLayout400WithEveryFieldFilledIsValidAgainstTheSchema) {
  krv::test::TempDir dir;
  const std::string xsd = EsquemaICMS400(dir);
  ASSERT_FALSE(xsd.empty());
  // Only the destination ST turns CST 41 and 60 to ICMSST; the single-phase fuel groups.
  const TGrupo grupos[] = {
      {"CST_N12", "41", "ICMS40", {"vBCSTDest_N31", "vICMSSTDest_N32"}},
      {"CST_N12", "60", "ICMS60", {"vBCSTDest_N31", "vICMSSTDest_N32"}},
      {"CST_N12", "60", "ICMSST", {}},
      {"CST_N12", "02", "ICMS02", {}},
      {"CST_N12", "15", "ICMS15", {}},
      {"CST_N12", "53", "ICMS53", {}},
      {"CST_N12", "61", "ICMS61", {}},
  };
  for (TVersaoEsquema versao : {pl_009m, pl_010b}) {
    ValidarGrupos(versao, xsd, kGruposComuns);
    ValidarGrupos(versao, xsd, grupos);
  }
}

// Layouts 2.00 and 3.10: the retained ST also turns CST 41 to ICMSST, and CST 60 is always ICMS60. The
// 3.10 schema has no vICMS in ICMS40.
TEST(GruposICMS, EveryGroupOfLayouts200And310WithEveryFieldFilledIsValidAgainstTheirSchemas) {
  const TGrupo grupos[] = {
      {"CST_N12", "41", "ICMS40", {"vBCSTRet_N26", "vICMSSTRet_N27", "vBCSTDest_N31"}},
      {"CST_N12", "60", "ICMS60", {}},
  };
  krv::test::TempDir dir200, dir310;
  const std::pair<TVersaoEsquema, std::string> esquemas[] = {{pl_006u, krv::test::EsquemaICMS200(dir200)},
                                                             {pl_008i2, krv::test::EsquemaICMS310(dir310)}};
  for (const auto& [versao, xsd] : esquemas) {
    ASSERT_FALSE(xsd.empty());
    ValidarGrupos(versao, xsd, kGruposComuns);
    ValidarGrupos(versao, xsd, grupos);
  }
}

}  // namespace
