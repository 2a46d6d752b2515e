/*
 * Builds the infNFe text of one invoice from its part tables and adds it to fLoteNFe. Filling
 * starts with Incluir, goes on with one IncluirItem per item and ends with Salvar, which posts
 * pending rows, runs ConverterAuto and stores the text. ConverterAuto calls the group writers in
 * document order; ConvPartItens runs the item writers for each row of part H. The writers are
 * virtual and share the part tables, their cursors and the tags set on them, so a package can
 * replace one group and keep the rest. CarregarDicionario must run first, since it fills fParte
 * and the two part lists.
 */
#include "datasets/krvNFeCustomDataSet.h"

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "datasets/krvGruposImpostos.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

void EscreverCampo(const TXmlFieldNFe& aField, const std::string& aValue, std::string& aResult);

namespace {

// Only a part in edit or insert state has a row to post. The callers test this before Post, and
// before Edit so that a row already open is not opened again.
bool Pendente(const TXmlDataSetNFe& aParte) {
  return aParte.State() == TDataSetState::dsEdit || aParte.State() == TDataSetState::dsInsert;
}

// The ICMS group of each tax situation code of the base layout.
constexpr std::pair<std::string_view, std::string_view> kGruposICMS[] = {
    {"00", "ICMS00"}, {"10", "ICMS10"}, {"20", "ICMS20"}, {"30", "ICMS30"}, {"40", "ICMS40"}, {"41", "ICMS40"},
    {"50", "ICMS40"}, {"51", "ICMS51"}, {"60", "ICMS60"}, {"70", "ICMS70"}, {"90", "ICMS90"}};

}  // namespace

TkrvNFeCustomDataSet::TkrvNFeCustomDataSet() : fLoteNFe(std::make_shared<rtl::TStringList>()) {
  SetActiveMasterSource(true);
}

TkrvNFeCustomDataSet::~TkrvNFeCustomDataSet() = default;

std::unique_ptr<TXmlFieldNFe> TkrvNFeCustomDataSet::CriarCampo(TXmlDataSetNFe&) {
  return std::make_unique<TkrvNFeXMLField>();
}

// The cast relies on CriarCampo, which creates each field as a TkrvNFeXMLField. An override of
// CriarCampo must keep to that type or one derived from it.
void TkrvNFeCustomDataSet::CarregarAtributosCampo(const TDeclaracaoCampo& aNode, TXmlFieldNFe& aField) {
  TkrvXMLDataSetNFe::CarregarAtributosCampo(aNode, aField);
  if (auto it = aNode.Atributos.find("rec"); it != aNode.Atributos.end())
    static_cast<TkrvNFeXMLField&>(aField).SetRec(it->second);
}

// The lookups come after the inherited load because the parts are created from the dictionary. The
// two list methods are virtual and are called from here rather than from the constructor, so a
// package's override takes part.
void TkrvNFeCustomDataSet::CarregarDicionario() {
  TkrvXMLDataSetNFe::CarregarDicionario();
  for (char c = 'A'; c <= 'Z'; ++c) fParte[c - 'A'] = &FindDataSet(std::string(1, c));
  for (const char* nome : {"REBOQUE", "VOL", "LACRE", "PROCREF", "OBSCONT", "MANAGER", "DI", "ADI", "L1"})
    FindDataSet(nome);
  // Without clearing, a second load would list the parts twice, and Incluir would append two rows
  // to each of them.
  fPartsNFe.clear();
  fPartsNFeItem.clear();
  AddDataSetsListaNFE();
  AddDataSetsListaItemNFe();
}

// These parts get one row per invoice: Incluir appends to them and Salvar posts them, in this
// order. DUP is not among them, so its rows go through IncluirCobranca and SalvarCobranca.
void TkrvNFeCustomDataSet::AddDataSetsListaNFE() {
  for (const char* nome : {"A", "B", "C", "D", "E", "F", "G", "X", "W", "Y", "Z", "REBOQUE", "VOL", "LACRE",
                           "PROCREF", "OBSCONT", "MANAGER"})
    fPartsNFe.push_back(&FindDataSet(nome));
}

// These parts get one row per item, appended by IncluirItem and posted by SalvarItem. A part that
// belongs to the item must be listed here and not in the invoice list, or it would get its row
// from Incluir instead.
void TkrvNFeCustomDataSet::AddDataSetsListaItemNFe() {
  for (const char* nome : {"H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "DI", "ADI", "L1"})
    fPartsNFeItem.push_back(&FindDataSet(nome));
}

void TkrvNFeCustomDataSet::GerarXMLCampo(const TXmlFieldNFe& aField, std::string& aResult) {
  EscreverCampo(aField, aField.AsString(), aResult);
}

// aLetra must be an upper-case letter from A to Z, since it is turned straight into an index: 'N'
// - 'A' gives 13. The pointer is null until CarregarDicionario has run, which is reported as a
// configuration error.
TXmlDataSetNFe& TkrvNFeCustomDataSet::Parte(char aLetra) const {
  TXmlDataSetNFe* parte = fParte[aLetra - 'A'];
  if (!parte)
    throw EkrvNfeDataSetConfigException("Arquivo Estrutura do XML não configurado.", DiretorioLogErro());
  return *parte;
}

std::string TkrvNFeCustomDataSet::Modelo(std::string_view aTemplate) {
  std::string xml;
  ExpandirTemplate(aTemplate, xml);
  return xml;
}

std::string TkrvNFeCustomDataSet::Campos(TXmlDataSetNFe& aParte, std::initializer_list<std::string_view> aNomes) {
  std::string xml;
  GerarXMLCampos(aParte, aNomes, xml);
  return xml;
}

std::string TkrvNFeCustomDataSet::Lista(TXmlDataSetNFe& aParte, TCampos aNomes) {
  std::string xml;
  GerarXMLListaCampos(aParte, aNomes, xml);
  return xml;
}

std::string TkrvNFeCustomDataSet::CampoPorNome(TXmlDataSetNFe& aParte, std::string_view aNome) {
  std::string xml;
  GerarXMLCampoPorNome(aParte, aNome, xml);
  return xml;
}

std::string TkrvNFeCustomDataSet::ParteInteira(TXmlDataSetNFe& aParte) {
  std::string xml;
  GerarXMLParte(aParte, xml);
  return xml;
}

std::string TkrvNFeCustomDataSet::SeNaoVazio(std::string_view aTag, const std::string& aTexto) {
  return aTexto.empty() ? std::string() : Envolver(aTag, aTexto);
}

std::string TkrvNFeCustomDataSet::Envolver(std::string_view aTag, const std::string& aTexto) {
  std::string xml;
  // The 5 counts the characters of "<></>". For the tag "ide" and a text of 10 characters this
  // reserves 10 + 6 + 5 = 21, the exact final length.
  xml.reserve(aTexto.size() + 2 * aTag.size() + 5);
  xml.append("<").append(aTag).append(">").append(aTexto).append("</").append(aTag).append(">");
  return xml;
}

// ---- Filling -------------------------------------------------------------------------------------------

void TkrvNFeCustomDataSet::Incluir() {
  // Rows of the former invoice have to go before the new ones are appended. Item parts get no row
  // here; they wait for IncluirItem.
  LimparDataSets();
  SetState(TDataSetState::dsInsert);
  for (TXmlDataSetNFe* parte : fPartsNFe) parte->Append();
}

void TkrvNFeCustomDataSet::IncluirItem() {
  try {
    // An item still open is posted first, so the caller can call IncluirItem once per item without
    // calling SalvarItem in between. Salvar posts the last one.
    if (fStateItem == TDataSetState::dsEdit || fStateItem == TDataSetState::dsInsert) SalvarItem();
    for (TXmlDataSetNFe* parte : fPartsNFeItem) parte->Append();
    fStateItem = TDataSetState::dsInsert;
  } catch (const EkrvDataSetException& e) {
    // Callers get the NF-e exception type with the same message. Exceptions that do not derive
    // from EkrvDataSetException pass through unchanged.
    throw EkrvNFeDataSetException(e.Message(), "");
  }
}

void TkrvNFeCustomDataSet::SalvarItem() {
  if (XMLDicionario().empty())
    throw EkrvNfeDataSetConfigException("Arquivo Estrutura do XML não configurado.", DiretorioLogErro());
  // Parts that are not pending are skipped, which lets Salvar call this method even when no item
  // is open.
  for (TXmlDataSetNFe* parte : fPartsNFeItem)
    if (Pendente(*parte)) parte->Post();
  fStateItem = TDataSetState::dsBrowse;
}

// The text is added to the list only after all groups were written. If a writer throws, the list
// keeps its former content and the state is not set to browse, although the rows may already be
// posted.
void TkrvNFeCustomDataSet::Salvar() {
  if (XMLDicionario().empty())
    throw EkrvNfeDataSetConfigException("Arquivo Estrutura do XML não configurado.", DiretorioLogErro());
  try {
    // The open item must be posted before ConverterAuto walks the item rows.
    SalvarItem();
    for (TXmlDataSetNFe* parte : fPartsNFe)
      if (Pendente(*parte)) {
        parte->Post();
        // Writers such as ConvPartE read the current row without moving the cursor, so each posted
        // part is put back on its first row.
        parte->First();
      }
    std::string xml;
    ConverterAuto(xml);
    fLoteNFe->Add(std::move(xml));
    SetState(TDataSetState::dsBrowse);
  } catch (const EkrvDataSetException& e) {
    throw EkrvNFeDataSetException(e.Message(), "");
  }
}

// Drops the rows of the invoice being filled and resets both states. Nothing is written or added
// to fLoteNFe here.
void TkrvNFeCustomDataSet::Cancelar() {
  LimparDataSets();
  SetState(TDataSetState::dsBrowse);
  fStateItem = TDataSetState::dsBrowse;
}

void TkrvNFeCustomDataSet::IncluirCobranca() { IncluirPart("DUP"); }
void TkrvNFeCustomDataSet::SalvarCobranca() { SalvarPart("DUP"); }

// ---- The infNFe element ----------------------------------------------------------------------------------

void TkrvNFeCustomDataSet::ConverterAuto(std::string& aResult) {
  SetActiveMasterSource(true);
  aResult.clear();
  std::string grupo;
  // Calls through these member pointers are virtual, so an override takes its place in the
  // sequence. ConvPartA has to run before ConvPartB, because it computes the key and fills cNF_B03
  // and cDV_B23, which ConvPartB writes out. The string grupo is reused, so each writer must
  // replace its content and not append to it; otherwise the former group would appear twice.
  for (auto writer : {&TkrvNFeCustomDataSet::ConvPartA, &TkrvNFeCustomDataSet::ConvPartB,
                      &TkrvNFeCustomDataSet::ConvPartC, &TkrvNFeCustomDataSet::ConvPartD,
                      &TkrvNFeCustomDataSet::ConvPartE, &TkrvNFeCustomDataSet::ConvPartF,
                      &TkrvNFeCustomDataSet::ConvPartG, &TkrvNFeCustomDataSet::ConvPartItens,
                      &TkrvNFeCustomDataSet::ConvPartW, &TkrvNFeCustomDataSet::ConvPartX,
                      &TkrvNFeCustomDataSet::ConvPartY, &TkrvNFeCustomDataSet::ConvPartZ}) {
    (this->*writer)(grupo);
    aResult += grupo;
  }
  // Closes the element that ConvPartA leaves open.
  aResult += "</infNFe>";
}

// The key normally carries the CNPJ of the issuer, CNPJ_C02. When both CNPJ_D02 and Cpf_C02a are
// filled, it carries CNPJ_D02 instead; one of the two alone is not enough.
void TkrvNFeCustomDataSet::MontarChaveAcesso() {
  const bool avulsa = !Campo("CNPJ_D02").AsString().empty() && !Campo("Cpf_C02a").AsString().empty();
  MontarChave(Campo(avulsa ? "CNPJ_D02" : "CNPJ_C02").AsString(), "dEmi_B09", false);
}

// Reads the key's components from part B, writes the key to part A and then writes the code and
// check digit back to part B. Both parts end up posted, whatever state they were in before. The
// document number and the name of the date field come from the caller, since they differ between
// layouts.
void TkrvNFeCustomDataSet::MontarChave(const std::string& aDocumento, std::string_view aCampoData, bool aComTpEmis) {
  TXmlDataSetNFe& infNFe = Parte('A');
  TXmlDataSetNFe& ide = Parte('B');
  ide.First();
  if (!Pendente(infNFe)) infNFe.Edit();
  // The base layout's key has no emission type: a nine-digit code fills both positions.
  const std::string codigo = TkrvTarnUtils::Czro(Campo("cNF_B03").AsString(), aComTpEmis ? 8 : 9);
  // With nine digits, "012345678" gives "0" as the emission type and "12345678" as the code. With
  // aComTpEmis the type comes from its own field and the eight-digit code is used whole.
  const std::string tpEmis = aComTpEmis ? Campo("tpEmis_B22").AsString() : codigo.substr(0, 1);
  const std::string chave = MontarChaveNFe(Campo(aCampoData).AsString(), Campo("cUF_B02").AsString(), aDocumento,
                                           Campo("mod_B06").AsString(), Campo("serie_B07").AsString(),
                                           Campo("nNF_B08").AsString(), tpEmis,
                                           aComTpEmis ? codigo : codigo.substr(1), aComTpEmis ? "" : DiretorioLogErro());
  Campo("Id_A03").SetAsString("NFe" + chave);
  infNFe.Post();
  if (!Pendente(ide)) ide.Edit();
  // The padded code is stored, so that the cNF element agrees with the digits inside the key.
  Campo("cNF_B03").SetAsString(codigo);
  const std::string id = Campo("Id_A03").AsString();
  // The check digit is the last digit of the key, so an Id ending in 7 puts "7" into cDV_B23. The
  // "NFe" prefix does not matter when counting from the end.
  Campo("cDV_B23").SetAsString(id.substr(id.size() - 1));
  ide.Post();
}

void TkrvNFeCustomDataSet::ConvPartA(std::string& aResult) {
  // The key must exist before Id_A03 is written below. The two fields stand inside the opening
  // tag, so they have to come out as attributes.
  MontarChaveAcesso();
  TXmlDataSetNFe& infNFe = Parte('A');
  aResult = "<infNFe " + CampoPorNome(infNFe, "Id_A03") + " " + CampoPorNome(infNFe, "versao_A02") + ">";
}

// The field list is split in two because the references stand between cMunFG and tpImp. The order
// of the names is the order of the elements, which the schema fixes.
void TkrvNFeCustomDataSet::ConvPartB(std::string& aResult) {
  TXmlDataSetNFe& ide = Parte('B');
  if (ide.RecordCount() == 0)
    throw EkrvNFeDataSetException("Parte B - Identificaçãcão da Nota Fiscal eletrônica não foi preenchida.",
                                  DiretorioLogErro());
  std::string ref;
  ConvPartRef(ref);
  aResult =
      "<ide>" +
      Campos(ide, {"cUF_B02", "cNF_B03", "natOp_B04", "indPag_B05", "mod_B06", "serie_B07", "nNF_B08", "dEmi_B09",
                   "dSaiEnt_B10", "tpNF_B11", "cMunFG_B12"}) +
      ref +
      Campos(ide, {"tpImp_B21", "tpEmis_B22", "cDV_B23", "tpAmb_B24", "finNFe_B25", "procEmi_B26", "verProc_B27"}) +
      "</ide>";
}

void TkrvNFeCustomDataSet::ConvPartC(std::string& aResult) {
  aResult = Modelo(
      "<emit>@c(CNPJ_C02)@c(xNome_C03)@c(xFant_C04)<enderEmit>@c(xLgr_C06)@c(nro_C07)@c(xCpl_C08)@c(xBairro_C09)"
      "@c(cMun_C10)@c(xMun_C11)@c(UF_C12)@c(CEP_C13)@c(cPais_C14)@c(xPais_C15)@c(fone_C16)</enderEmit>@c(IE_C17)"
      "@c(IEST_C18)@c(IM_C19)@c(CNAE_C20)</emit>");
}

// The address element is written even when its fields yield no text, unlike the groups that go
// through SeNaoVazio.
void TkrvNFeCustomDataSet::ConvPartE(std::string& aResult) {
  TXmlDataSetNFe& dest = Parte('E');
  aResult = "<dest>" + Campos(dest, {"CNPJ_E02", "CPF_E03", "xNome_E04"}) + "<enderDest>" +
            Campos(dest, {"xLgr_E06", "nro_E07", "xCpl_E08", "xBairro_E09", "cMun_E10", "xMun_E11", "UF_E12", "CEP_E13",
                          "cPais_E14", "xPais_E15", "fone_E16"}) +
            "</enderDest>" + Campos(dest, {"IE_E17", "ISUF_E18"}) + "</dest>";
}

void TkrvNFeCustomDataSet::ConvPartD(std::string& aResult) {
  // The tag stays on the part and names the element around its fields, so it must be set before
  // the whole part is written.
  Parte('D').SetTagXML("avulsa");
  aResult = Modelo("@d(*)");
}

void TkrvNFeCustomDataSet::ConvPartF(std::string& aResult) { aResult = EscreverLocal('F', "retirada", {}); }

void TkrvNFeCustomDataSet::ConvPartG(std::string& aResult) { aResult = EscreverLocal('G', "entrega", {}); }

void TkrvNFeCustomDataSet::ConvPartItens(std::string& aResult) {
  aResult.clear();
  TXmlDataSetNFe& itens = Parte('H');
  std::string grupo;
  // The item writers take no item argument; they read their parts while H stands on the item. They
  // must therefore not move the cursor of H.
  for (itens.First(); !itens.Eof(); itens.Next()) {
    aResult += Modelo("<det @h(nItem_H02)>");
    ConvPartI(grupo);
    aResult += grupo + "<imposto>";
    // The order of this list is the order of the tax groups inside imposto. As in ConverterAuto,
    // overrides are called and each writer replaces grupo.
    for (auto writer : {&TkrvNFeCustomDataSet::ConvPartN, &TkrvNFeCustomDataSet::ConvPartO,
                        &TkrvNFeCustomDataSet::ConvPartP, &TkrvNFeCustomDataSet::ConvPartQ,
                        &TkrvNFeCustomDataSet::ConvPartR, &TkrvNFeCustomDataSet::ConvPartS,
                        &TkrvNFeCustomDataSet::ConvPartT, &TkrvNFeCustomDataSet::ConvPartU}) {
      (this->*writer)(grupo);
      aResult += grupo;
    }
    // Part V is produced here but belongs after the closing imposto tag, as a sibling of prod and
    // imposto.
    ConvPartV(grupo);
    aResult += "</imposto>" + grupo + "</det>";
  }
}

void TkrvNFeCustomDataSet::ConvPartVeicProd(std::string& aResult) {
  Parte('J').SetTagXML("veicProd");
  aResult = ParteInteira(Parte('J'));
}

// One item can have several rows here, and each gives its own med element. With no rows the result
// is empty.
void TkrvNFeCustomDataSet::ConvPartMed(std::string& aResult) {
  TXmlDataSetNFe& medicamentos = Parte('K');
  medicamentos.SetTagXML("med");
  aResult.clear();
  for (medicamentos.First(); !medicamentos.Eof(); medicamentos.Next()) aResult += ParteInteira(medicamentos);
}

void TkrvNFeCustomDataSet::ConvPartArma(std::string& aResult) {
  TXmlDataSetNFe& armas = Parte('L');
  armas.SetTagXML("arma");
  aResult.clear();
  for (armas.First(); !armas.Eof(); armas.Next()) aResult += ParteInteira(armas);
}

// The inner groups appear only if they have text, and comb itself only if anything is left inside.
// An item with only the CIDE fields filled gives comb with CIDE alone; one without fuel data gives
// an empty string. The ICMS group comes from a virtual method, so a package can change it
// separately.
void TkrvNFeCustomDataSet::ConvPartL1(std::string& aResult) {
  TXmlDataSetNFe& combustivel = FindDataSet("L1");
  std::string icms;
  ConvPartICMSComb(combustivel, icms);
  aResult = SeNaoVazio(
      "comb",
      Campos(combustivel, {"cProdANP_L102", "CODIF_L103", "qTemp_L104"}) +
          SeNaoVazio("CIDE", Campos(combustivel, {"qBCProd_L106", "vAliqProd_L107", "vCIDE_L108"})) + icms +
          SeNaoVazio("ICMSInter", Campos(combustivel, {"vBCICMSSTDest_L115", "vICMSSTDest_L116"})) +
          SeNaoVazio("ICMSCons", Campos(combustivel, {"vBCICMSSTCons_L118", "vICMSSTCons_L119", "UFcons_L120"})));
}

void TkrvNFeCustomDataSet::ConvPartL2(std::string& aResult) {
  aResult = CampoPorNome(FindDataSet("L2"), "nRECOPI_L109");
}

// The group depends on the CST: "41" and "50" both give ICMS40, while "60" gives ICMS60. The outer
// ICMS element is written in either case, even around an empty text.
void TkrvNFeCustomDataSet::ConvPartN(std::string& aResult) {
  TXmlDataSetNFe& icms = Parte('N');
  const std::string cst = Campo("CST_N12").AsString();
  // Each item names its own group; a code without one leaves the fields ungrouped.
  std::string grupo;
  for (const auto& [codigo, nome] : kGruposICMS)
    if (cst == codigo) grupo = nome;
  // The tag is set for every item, also when it is empty. It stays on the part, so an item without
  // a known code would otherwise take the group of the item before it.
  icms.SetTagXML(grupo);
  aResult = Envolver("ICMS", ParteInteira(icms));
}

// The taxes of parts O, Q, R, S and T use writers shared with later packages; only the table
// passed in is particular to the base layout.
void TkrvNFeCustomDataSet::ConvPartO(std::string& aResult) { aResult = EscreverIPI(kImpostos_base); }

void TkrvNFeCustomDataSet::ConvPartP(std::string& aResult) {
  Parte('P').SetTagXML("II");
  aResult = ParteInteira(Parte('P'));
}

void TkrvNFeCustomDataSet::ConvPartQ(std::string& aResult) { aResult = EscreverPIS(kImpostos_base); }
void TkrvNFeCustomDataSet::ConvPartR(std::string& aResult) { aResult = EscreverPISST(kImpostos_base); }
void TkrvNFeCustomDataSet::ConvPartS(std::string& aResult) { aResult = EscreverCOFINS(kImpostos_base); }
void TkrvNFeCustomDataSet::ConvPartT(std::string& aResult) { aResult = EscreverCOFINSST(kImpostos_base); }

void TkrvNFeCustomDataSet::ConvPartU(std::string& aResult) {
  Parte('U').SetTagXML("ISSQN");
  aResult = ParteInteira(Parte('U'));
}

void TkrvNFeCustomDataSet::ConvPartV(std::string& aResult) { aResult = ParteInteira(Parte('V')); }

void TkrvNFeCustomDataSet::ConvPartObsItem(std::string& aResult) {
  TXmlDataSetNFe& observacoes = FindDataSet("V01");
  // The first field goes into the opening tag as an attribute and the second becomes the content.
  // The element is left out only when both are empty; one of them is enough to write it.
  auto obs = [&](const char* aTag, std::string_view aCampo, std::string_view aTexto) {
    const std::string campo = CampoPorNome(observacoes, aCampo), texto = CampoPorNome(observacoes, aTexto);
    if (campo.empty() && texto.empty()) return std::string();
    return "<" + std::string(aTag) + " " + campo + ">" + texto + "</" + aTag + ">";
  };
  aResult = SeNaoVazio("obsItem", obs("obsCont", "xCampo_VA03", "XTexto_VA04") + obs("obsFisco", "xCampo_VA06", "XTexto_VA07"));
}

// Everything about the product stands inside one prod element: its own fields first, then import
// declarations, vehicle, medicines, weapons and fuel. The groups that do not apply add an empty
// text.
void TkrvNFeCustomDataSet::ConvPartI(std::string& aResult) {
  std::string texto = ParteInteira(Parte('I')), grupo;
  for (auto writer : {&TkrvNFeCustomDataSet::ConvPartDI, &TkrvNFeCustomDataSet::ConvPartVeicProd,
                      &TkrvNFeCustomDataSet::ConvPartMed, &TkrvNFeCustomDataSet::ConvPartArma,
                      &TkrvNFeCustomDataSet::ConvPartL1}) {
    (this->*writer)(grupo);
    texto += grupo;
  }
  aResult = Envolver("prod", texto);
}

// ICMSTot is written for every invoice, while the service totals and the withheld taxes appear
// only if one of their fields gives text.
void TkrvNFeCustomDataSet::ConvPartW(std::string& aResult) {
  TXmlDataSetNFe& total = Parte('W');
  aResult = Modelo(
                "<total><ICMSTot>@w(vBC_W03)@w(vICMS_W04)@w(vBCST_W05)@w(vST_W06)@w(vProd_W07)@w(vFrete_W08)"
                "@w(vSeg_W09)@w(vDesc_W10)@w(vII_W11)@w(vIPI_W12)@w(vPIS_W13)@w(vCOFINS_W14)@w(vOutro_W15)"
                "@w(vNF_W16)</ICMSTot>") +
            SeNaoVazio("ISSQNtot", Campos(total, {"vServ_W18", "vBC_W19", "vISS_W20", "vPIS_W21", "vCOFINS_W22"})) +
            SeNaoVazio("retTrib", Campos(total, {"vRetPIS_W24", "vRetCOFINS_W25", "vRetCSLL_W26", "vBCIRRF_W27",
                                                 "vIRRF_W28", "vBCRetPrev_W29", "vRetPrev_W30"})) +
            "</total>";
}

void TkrvNFeCustomDataSet::ConvPartX(std::string& aResult) { aResult = EscreverTransp(false); }

// Each duplicate row and the fat group are dropped when empty, and cobr with them. Two duplicates
// without invoice data give cobr with two dup elements; no billing data at all gives an empty
// string.
void TkrvNFeCustomDataSet::ConvPartY(std::string& aResult) {
  TXmlDataSetNFe& dup = FindDataSet("DUP");
  std::string duplicatas;
  for (dup.First(); !dup.Eof(); dup.Next())
    duplicatas += SeNaoVazio("dup", Campos(dup, {"nDup_Y08", "dVenc_Y09", "vDup_Y10"}));
  aResult = SeNaoVazio("cobr", SeNaoVazio("fat", Campos(Parte('Y'), {"nFat_Y03", "vOrig_Y04", "vDesc_Y05", "vLiq_Y06"})) +
                                   duplicatas);
}

void TkrvNFeCustomDataSet::ConvPartZ(std::string& aResult) { aResult = EscreverInfAdic(false); }

void TkrvNFeCustomDataSet::ConvPartRef(std::string& aResult) {
  aResult.clear();
  TXmlDataSetNFe& nref = FindDataSet("NREF");
  for (nref.First(); !nref.Eof(); nref.Next()) {
    const std::string refNFe = CampoPorNome(nref, "refNFe_B13");
    // A reference is either an electronic invoice given by its key or a paper one described by its
    // fields. A filled refNFe_B13 decides for the key, and the fields of the paper form are then
    // ignored. Each row gives one NFref.
    const std::string texto = !nref.FieldByName("refNFe_B13").AsString().empty()
                                  ? refNFe
                                  : Envolver("refNF", Campos(nref, {"cUF_B15", "AAMM_B16", "CNPJ_B17", "mod_B18",
                                                                    "serie_B19", "nNF_B20"}));
    aResult += Envolver("NFref", texto);
  }
}

void TkrvNFeCustomDataSet::ConvPartICMSComb(TXmlDataSetNFe& aComb, std::string& aResult) {
  aResult = SeNaoVazio("ICMS", Campos(aComb, {"vBCICMS_L110", "vICMS_L111", "vBCICMSST_L112", "vICMSST_L113"}));
}

void TkrvNFeCustomDataSet::ConvPartDI(std::string& aResult) {
  aResult.clear();
  TXmlDataSetNFe& declaracoes = FindDataSet("DI");
  std::string adi;
  for (declaracoes.First(); !declaracoes.Eof(); declaracoes.Next()) {
    const std::string texto = ParteInteira(declaracoes);
    // A declaration without text is skipped together with its additions, so no DI element holds
    // only adi elements.
    if (texto.empty()) continue;
    ConvPartAdi(adi);
    aResult += Envolver("DI", texto + adi);
  }
}

// Called once per declaration by ConvPartDI, which reuses the same string; the clear keeps the
// additions of one declaration out of the next.
void TkrvNFeCustomDataSet::ConvPartAdi(std::string& aResult) {
  aResult.clear();
  TXmlDataSetNFe& adi = FindDataSet("ADI");
  for (adi.First(); !adi.Eof(); adi.Next()) aResult += SeNaoVazio("adi", ParteInteira(adi));
}

void TkrvNFeCustomDataSet::ConvCompra(std::string& aResult) {
  aResult = SeNaoVazio("compra", Modelo("@z(xNEmp_ZB02)@z(xPed_ZB03)@z(xCont_ZB04)"));
}

void TkrvNFeCustomDataSet::ConvExporta(std::string& aResult) {
  aResult = SeNaoVazio("exporta", Modelo("@z(UFEmbarq_ZA02)@z(xLocEmbarq_ZA03)"));
}

void TkrvNFeCustomDataSet::ConvPartProcRef(std::string& aResult) {
  TXmlDataSetNFe& procRef = FindDataSet("PROCREF");
  procRef.SetTagXML("procRef");
  aResult.clear();
  for (procRef.First(); !procRef.Eof(); procRef.Next()) aResult += ParteInteira(procRef);
}

namespace {

// Common loop of the two kinds of invoice remarks, one element per row with the name as an
// attribute and the text as content.
template <class Writer>
std::string Observacoes(Writer& aWriter, TXmlDataSetNFe& aParte, const char* aTag, std::string_view aCampo,
                        std::string_view aTexto) {
  std::string result, campo, texto;
  for (aParte.First(); !aParte.Eof(); aParte.Next()) {
    auto* fCampo = aParte.FindField(aCampo);
    auto* fTexto = aParte.FindField(aTexto);
    // A row is skipped only when both fields exist and both are empty. If the dictionary lacks one
    // of them, the row still goes to GerarXMLCampoPorNome, which deals with the absent name.
    if (fCampo && fTexto && fCampo->AsString().empty() && fTexto->AsString().empty()) continue;
    aWriter.GerarXMLCampoPorNome(aParte, aCampo, campo);
    aWriter.GerarXMLCampoPorNome(aParte, aTexto, texto);
    result += "<" + std::string(aTag) + " " + campo + ">" + texto + "</" + aTag + ">";
  }
  return result;
}

}  // namespace

void TkrvNFeCustomDataSet::ConvPartObsCont(std::string& aResult) {
  aResult = Observacoes(*this, FindDataSet("OBSCONT"), "obsCont", "xCampo_Z05", "xTexto_Z06");
}

void TkrvNFeCustomDataSet::ConvPartObsFisco(std::string& aResult) {
  aResult = Observacoes(*this, FindDataSet("OBSFISCO"), "obsFisco", "xCampo_Z08", "xTexto_Z09");
}

void TkrvNFeCustomDataSet::ConvPartAutXML(std::string& aResult) {
  TXmlDataSetNFe& aut = FindDataSet("AUTXML");
  aResult.clear();
  for (aut.First(); !aut.Eof(); aut.Next()) aResult += SeNaoVazio("autXML", ParteInteira(aut));
}

// The text of EXPORTIND goes inside the detExport element of each DETEXPORT row. It is read at its
// current row and not looped over, so a detExport holds at most one exportInd.
void TkrvNFeCustomDataSet::ConvPartDetExport(std::string& aResult) {
  TXmlDataSetNFe& det = FindDataSet("DETEXPORT");
  TXmlDataSetNFe& ind = FindDataSet("EXPORTIND");
  ind.SetTagXML("exportInd");
  aResult.clear();
  for (det.First(); !det.Eof(); det.Next()) aResult += SeNaoVazio("detExport", ParteInteira(det) + ParteInteira(ind));
}

}  // namespace krv
