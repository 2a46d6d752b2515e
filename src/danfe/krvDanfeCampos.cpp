/*
 * Holds the layout of the datasets behind the DANFE report: their names, masters and link fields,
 * the manual versions that have them, and the fields in each. It is constant data with lookups
 * over it; nothing here changes once the program has started. Two lookups take a version:
 * DanfeDataSetExiste tells whether a dataset belongs to it, and DanfeCampos builds the field
 * definitions without asking the first. DanfeOrdemLigacao gives an order in which a master comes
 * before its details. A dataset's enumerator value is also its row in the table, so the enum, the
 * rows and the master numbers have to move together.
 */
#include "danfe/krvDanfeCampos.h"

#include <algorithm>

#include "interop/tarnwick/report/krvImpressaoNomes.h"

namespace krv {
namespace {

using TNomesCampos = std::vector<std::string_view>;
using enum TDanfeDataSet;
// A master is kept as its row number in kDataSets, which is its enumerator's value. Being a plain
// int, the column can also hold -1 for a dataset without a master.
constexpr int Mestre(TDanfeDataSet aId) { return static_cast<int>(aId); }

// Rows must stand in the order of the enumerators, since DanfeDataSetDef indexes by enumerator
// value: two swapped rows would give each dataset the name and master of the other. The last
// column is the field that ties a dataset to its master, and the column before it is a field list,
// separated by ";", that starts with that same field. DadosItens, for instance, has "nNF;Item" and
// hangs on Dados by nNF. Datasets under DadosItens hang on it by Item and have no nNF of their
// own. A field named in these columns must also be in the dataset's list in DanfeCampos.
constexpr std::array<TDanfeDataSetDef, kDanfeDataSetCount> kDataSets{{
    {Dados, impressao::Dados, TDanfeExiste::Sempre, -1, "", ""},
    {DadosItens, impressao::DadosItens, TDanfeExiste::Sempre, Mestre(Dados), "nNF;Item", impressao::nNF},
    {vol, impressao::vol, TDanfeExiste::Sempre, Mestre(Dados), impressao::nNF, impressao::nNF},
    {DadosCobranca, impressao::DadosCobranca, TDanfeExiste::Sempre, Mestre(Dados), "nNF;NumDuplicata", impressao::nNF},
    {DadosFatura, impressao::DadosFatura, TDanfeExiste::Sempre, Mestre(Dados), impressao::nNF, impressao::nNF},
    {DadosLotesMedicamento, impressao::DadosLotesMedicamento, TDanfeExiste::AntesVm60, Mestre(DadosItens),
     impressao::Item, impressao::Item},
    {DadosLotesRastreabilidade, impressao::DadosLotesRastreabilidade, TDanfeExiste::SoVm60, Mestre(DadosItens),
     impressao::Item, impressao::Item},
    {DadosVeiculosNovos, impressao::DadosVeiculosNovos, TDanfeExiste::Sempre, Mestre(DadosItens), impressao::Item,
     impressao::Item},
    {DadosPagamento, impressao::DadosPagamento, TDanfeExiste::SoVm60, Mestre(Dados), impressao::nNF, impressao::nNF},
    {DadosDeclaracoesImportacao, impressao::DadosDeclaracoesImportacao, TDanfeExiste::SoVm60, Mestre(DadosItens),
     impressao::Item, impressao::Item},
    {DadosLocalRetirada, impressao::DadosLocalRetirada, TDanfeExiste::Sempre, Mestre(Dados), impressao::nNF,
     impressao::nNF},
    {DadosLocalEntrega, impressao::DadosLocalEntrega, TDanfeExiste::Sempre, Mestre(Dados), impressao::nNF,
     impressao::nNF},
    {DadosObsCont, impressao::DadosObsCont, TDanfeExiste::Sempre, Mestre(Dados), impressao::nNF, impressao::nNF},
    {DadosNFeReferenciada, impressao::DadosNFeReferenciada, TDanfeExiste::Sempre, Mestre(Dados), impressao::nNF,
     impressao::nNF},
    {DadosNF1AReferenciada, impressao::DadosNF1AReferenciada, TDanfeExiste::Sempre, Mestre(Dados), impressao::nNF,
     impressao::nNF},
    {DadosNFProdutorRuralReferenciada, impressao::DadosNFProdutorRuralReferenciada, TDanfeExiste::Sempre, Mestre(Dados),
     impressao::nNF, impressao::nNF},
    {DadosCupomFiscalReferenciado, impressao::DadosCupomFiscalReferenciado, TDanfeExiste::Sempre, Mestre(Dados),
     impressao::nNF, impressao::nNF},
    {DadosCTeReferenciado, impressao::DadosCTeReferenciado, TDanfeExiste::Sempre, Mestre(Dados), impressao::nNF,
     impressao::nNF},
}};

// Holds each dataset once except Dados, which has no master to be linked to: 18 rows in kDataSets,
// 17 entries here. The order differs from the table's, with the referenced documents right after
// vol, but DadosItens still precedes the four datasets that hang on it. The list is not filtered
// by version, so it names both lot datasets although no version has both. The 17 is repeated in
// the return type of DanfeOrdemLigacao, and a size larger than the list would fill the rest with
// the enumerator of value zero.
constexpr std::array<TDanfeDataSet, 17> kOrdemLigacao{vol,
                                                      DadosNFeReferenciada,
                                                      DadosNF1AReferenciada,
                                                      DadosNFProdutorRuralReferenciada,
                                                      DadosCupomFiscalReferenciado,
                                                      DadosCTeReferenciado,
                                                      DadosItens,
                                                      DadosCobranca,
                                                      DadosFatura,
                                                      DadosLotesMedicamento,
                                                      DadosLotesRastreabilidade,
                                                      DadosVeiculosNovos,
                                                      DadosPagamento,
                                                      DadosDeclaracoesImportacao,
                                                      DadosLocalRetirada,
                                                      DadosLocalEntrega,
                                                      DadosObsCont};

// The fields of the master dataset, the same for every manual version: unlike the item fields, no
// name here is dropped for versions before vm60, not even the FCP totals. The stated size must
// match the list. One name too many does not compile, but a size raised without a name leaves an
// empty name at the end, and DanfeCampos would make a nameless field of it. nNF has to stay,
// because the details of Dados are linked by it.
constexpr std::array<std::string_view, 136> kCamposDados{impressao::CodBarra,
                                                         impressao::CodBarraDadosNFe,
                                                         impressao::NatOper,
                                                         impressao::Serie,
                                                         impressao::DtEmissao,
                                                         impressao::DtSaida,
                                                         impressao::nNF,
                                                         impressao::nTpNF,
                                                         impressao::tpEmis,
                                                         impressao::EmitNome,
                                                         impressao::EmitCNPJ,
                                                         impressao::EmitIE,
                                                         impressao::EmitIEST,
                                                         impressao::EmitLogradouro,
                                                         impressao::EmitEnd,
                                                         impressao::EmitNumero,
                                                         impressao::EmitBairro,
                                                         impressao::EmitMun,
                                                         impressao::EmitUF,
                                                         impressao::EmitCep,
                                                         impressao::EmitIM,
                                                         impressao::EmitFone,
                                                         impressao::EmitPais,
                                                         impressao::EmitFantasia,
                                                         impressao::EmitCRT,
                                                         impressao::LogotipoEmitente,
                                                         impressao::DestNome,
                                                         impressao::DestCNPJ,
                                                         impressao::DestIE,
                                                         impressao::DestIndIE,
                                                         impressao::DestLogradouro,
                                                         impressao::DestEnd,
                                                         impressao::DestNumero,
                                                         impressao::DestBairro,
                                                         impressao::DestMun,
                                                         impressao::DestUF,
                                                         impressao::DestCep,
                                                         impressao::DestFoneFax,
                                                         impressao::DestPais,
                                                         impressao::DestEmail,
                                                         impressao::BaseCalcIcms,
                                                         impressao::ValorIcms,
                                                         impressao::BaseCalcIcmsSubs,
                                                         impressao::ValorIcmsSubs,
                                                         impressao::ValorIcmsDeson,
                                                         impressao::ValorFCP,
                                                         impressao::ValorFCPST,
                                                         impressao::ValorFCPSTRet,
                                                         impressao::ValorTotProd,
                                                         impressao::ValorFrete,
                                                         impressao::ValorSeguro,
                                                         impressao::Desconto,
                                                         impressao::OutrasDesp,
                                                         impressao::ValorIPI,
                                                         impressao::ValorIPIDevol,
                                                         impressao::ValorII,
                                                         impressao::ValorTotNota,
                                                         impressao::BaseCalcISSQN,
                                                         impressao::ValorTotServ,
                                                         impressao::ValorTotISSQN,
                                                         impressao::ValorTotCOFINS,
                                                         impressao::ValorTotPIS,
                                                         impressao::ValorTotTrib,
                                                         impressao::vISSRet,
                                                         impressao::TraModFrete,
                                                         impressao::TraCNPJ,
                                                         impressao::TraNome,
                                                         impressao::TraIE,
                                                         impressao::TraEnd,
                                                         impressao::TraMun,
                                                         impressao::TraUF,
                                                         impressao::TraDescMod,
                                                         impressao::VeiCodigoANTT,
                                                         impressao::VeiPlaca,
                                                         impressao::VeiUF,
                                                         impressao::VolQuantidade,
                                                         impressao::VolEspecie,
                                                         impressao::VolMarca,
                                                         impressao::VolNumeracao,
                                                         impressao::VolPesoBruto,
                                                         impressao::VolPesoLiquido,
                                                         impressao::ContinuaObsContribuinte,
                                                         impressao::ObsContribuinte,
                                                         impressao::nProt,
                                                         impressao::dhRecbto,
                                                         impressao::nProtEpec,
                                                         impressao::FraseHomologacao,
                                                         impressao::FraseContingencia,
                                                         impressao::DestComplemento,
                                                         impressao::EmitComplemento,
                                                         impressao::IdentCampo,
                                                         impressao::ContCampo,
                                                         impressao::EntCNPJ,
                                                         impressao::EntEnd,
                                                         impressao::EntNumero,
                                                         impressao::EntComplemento,
                                                         impressao::EntBairro,
                                                         impressao::EntMun,
                                                         impressao::EntUF,
                                                         impressao::JustContingencia,
                                                         impressao::dhContingencia,
                                                         impressao::hSaida,
                                                         impressao::indPag,
                                                         impressao::imprimirDuplicata,
                                                         impressao::vICMSUFDest,
                                                         impressao::vFCPUFDest,
                                                         impressao::vICMSUFRemet,
                                                         impressao::TarjaCancelada,
                                                         impressao::vRetPIS,
                                                         impressao::vRetCOFINS,
                                                         impressao::vRetCSLL,
                                                         impressao::vBCIRRF,
                                                         impressao::vIRRF,
                                                         impressao::vBCRetPrev,
                                                         impressao::vRetPrev,
                                                         impressao::vTroco,
                                                         impressao::imprimirLocalRetiradaEntrega,
                                                         impressao::xMsg,
                                                         impressao::ConfigTextoRodapeEsq,
                                                         impressao::ConfigTextoRodapeDir,
                                                         impressao::TarjaDenegada,
                                                         impressao::cNF,
                                                         impressao::TotalItemBCalcIcms,
                                                         impressao::TotalItemBCalcPIS,
                                                         impressao::TotalItemBCalcCOFINS,
                                                         impressao::TotalItemBCalcIcmsST,
                                                         impressao::TotalItemBcalcFCP,
                                                         impressao::TotalItemBcalcFCPST,
                                                         impressao::TotalItemBcalcFCPSTRet,
                                                         impressao::TotalItemVBcEfet,
                                                         impressao::TotalItemVBCSTRet,
                                                         impressao::TotalItemIIvBC,
                                                         impressao::EmailEmitente,
                                                         impressao::ImprimirFrenteVerso,
                                                         impressao::ImprimirVlrTotalDanfeSimplific,
                                                         impressao::ExibirAcrescimoEDesconto};

// The item fields of vm60; the earlier versions have the same list without kSoVm60.
constexpr std::array<std::string_view, 89> kCamposItens{impressao::nNF,
                                                        impressao::Item,
                                                        impressao::ItemCodigo,
                                                        impressao::ItemEAN,
                                                        impressao::ItemNCM,
                                                        impressao::ItemCEST,
                                                        impressao::ItemDescricao,
                                                        impressao::ItemCST,
                                                        impressao::ItemORIG,
                                                        impressao::ItemCFOP,
                                                        impressao::ItemUnidade,
                                                        impressao::ItemQuantidade,
                                                        impressao::ItemVUnit,
                                                        impressao::ItemUnidadeTributada,
                                                        impressao::ItemQuantidadeTributada,
                                                        impressao::ItemVUnitTributado,
                                                        impressao::ItemVTotal,
                                                        impressao::ItemEANTributada,
                                                        impressao::ItemBCalcIcms,
                                                        impressao::ItemVIcms,
                                                        impressao::ItemVIPI,
                                                        impressao::ItemPDevol,
                                                        impressao::ItemVIPIDevol,
                                                        impressao::ItemAliqIcms,
                                                        impressao::ItemAliqIPI,
                                                        impressao::ItemObs,
                                                        impressao::ItemNLote,
                                                        impressao::ItemQLote,
                                                        impressao::ItemDFab,
                                                        impressao::ItemDVal,
                                                        impressao::ItemVPMC,
                                                        impressao::ItemCProdANVISA,
                                                        impressao::ItemClEnq,
                                                        impressao::ItemCNPJProd,
                                                        impressao::ItemCSelo,
                                                        impressao::ItemQCelo,
                                                        impressao::ItemCEnq,
                                                        impressao::ItemVPIS,
                                                        impressao::ItemBCalcPIS,
                                                        impressao::ItemAliqPIS,
                                                        impressao::ItemCSTPIS,
                                                        impressao::ItemQBCProdPIS,
                                                        impressao::ItemVAliqProdPIS,
                                                        impressao::ItemVCOFINS,
                                                        impressao::ItemBCalcCOFINS,
                                                        impressao::ItemAliqCOFINS,
                                                        impressao::ItemCSTCOFINS,
                                                        impressao::ItemQBCProdCOFINS,
                                                        impressao::ItemVAliqProdCOFINS,
                                                        impressao::ItemBCalcIcmsST,
                                                        impressao::ItemAliqIcmsST,
                                                        impressao::ItemVIcmsST,
                                                        impressao::ItemVDesc,
                                                        impressao::ItemVSeg,
                                                        impressao::ItemVFrete,
                                                        impressao::ItemVOutro,
                                                        impressao::ItemVTotTrib,
                                                        impressao::ItemNFCI,
                                                        impressao::ItemPedido,
                                                        impressao::ItemIIVBC,
                                                        impressao::ItemIIvIOF,
                                                        impressao::ItemIIvDespAdu,
                                                        impressao::ItemIIvII,
                                                        impressao::ItemEX_TIPI,
                                                        impressao::ItemNumeroPed,
                                                        impressao::ItemPercMargemValorAdiICMSST,
                                                        impressao::ItemVIcmsDesonerado,
                                                        impressao::ItemMotivoDesoneracaoICMS,
                                                        impressao::ItemBcalcFCP,
                                                        impressao::ItemAliqFCP,
                                                        impressao::ItemVFCP,
                                                        impressao::ItemPRedBcEfet,
                                                        impressao::ItemVBcEfet,
                                                        impressao::ItemPImcsEfet,
                                                        impressao::ItemVIcmsEfet,
                                                        impressao::ItemBcalcFCPST,
                                                        impressao::ItemAliqFCPST,
                                                        impressao::ItemVFCPST,
                                                        impressao::ItemBcalcFCPSTRet,
                                                        impressao::ItemAliqFCPSTRet,
                                                        impressao::ItemVFCPSTRet,
                                                        impressao::ItemAliqSuport,
                                                        impressao::ItemXMotivoIsencao,
                                                        impressao::ItemVBCSTRet,
                                                        impressao::ItemVICMSSubstituto,
                                                        impressao::ItemCBarra,
                                                        impressao::ItemCBarraTributada,
                                                        impressao::ItemPCredSN,
                                                        impressao::ItemVCredICMSSN};
// Names to leave out of kCamposItens before vm60, which gives 89 fields from vm60 on and 89 - 20 =
// 69 before it. A new vm60 field goes into both lists: put only in kCamposItens it would appear in
// the earlier versions too, and put only here it would have no effect. The match is by the whole
// name, so ItemVBcEfet being here says nothing about its total in kCamposDados.
constexpr std::array<std::string_view, 20> kSoVm60{
    impressao::ItemCProdANVISA,    impressao::ItemBcalcFCP,   impressao::ItemAliqFCP,
    impressao::ItemVFCP,           impressao::ItemPRedBcEfet, impressao::ItemVBcEfet,
    impressao::ItemPImcsEfet,      impressao::ItemVIcmsEfet,  impressao::ItemBcalcFCPST,
    impressao::ItemAliqFCPST,      impressao::ItemVFCPST,     impressao::ItemBcalcFCPSTRet,
    impressao::ItemAliqFCPSTRet,   impressao::ItemVFCPSTRet,  impressao::ItemAliqSuport,
    impressao::ItemXMotivoIsencao, impressao::ItemVBCSTRet,   impressao::ItemVICMSSubstituto,
    impressao::ItemPCredSN,        impressao::ItemVCredICMSSN};

// The 16 address fields shared by the pickup and delivery places, so that the two datasets cannot
// drift apart. Being a vector, this is built during static initialisation and not at compile time
// like the arrays above; code that runs in another file's static initialisers cannot count on it
// being filled yet.
const TNomesCampos kLocal{impressao::nNF,   impressao::CnpjCpf, impressao::xNome,   impressao::xLgr,
                          impressao::nro,   impressao::xCpl,    impressao::xBairro, impressao::cMun,
                          impressao::xMun,  impressao::UF,      impressao::CEP,     impressao::cPais,
                          impressao::xPais, impressao::fone,    impressao::email,   impressao::IE};

// The fields of the datasets other than Dados and DadosItens, whose long lists are arrays of their
// own. In each list the first name is the field that links the dataset to its master: nNF under
// Dados, Item under DadosItens. The names are views of the constants in impressao and own nothing;
// Campo makes the copies. No version is taken into account, so a field added here appears wherever
// the dataset is asked for.
TNomesCampos CamposPequenos(TDanfeDataSet aId) {
  switch (aId) {
    // The six volume fields are also in kCamposDados under the same constants, so a renamed
    // constant changes both datasets. Only the rows of vol can hold more than one set of volumes
    // for a note.
    case vol:
      return {impressao::nNF,          impressao::VolQuantidade, impressao::VolEspecie,    impressao::VolMarca,
              impressao::VolNumeracao, impressao::VolPesoBruto,  impressao::VolPesoLiquido};
    // NumDuplicata is the second part of the field list "nNF;NumDuplicata" in kDataSets, so it
    // cannot be dropped or renamed here alone.
    case DadosCobranca:
      return {impressao::nNF, impressao::NumDuplicata, impressao::DtVencimento, impressao::ValorDuplicata,
              impressao::Handle_Duplicata};
    case DadosFatura:
      return {impressao::nNF, impressao::NumeroFatura, impressao::valorOriginalFatura, impressao::ValorDesconto,
              impressao::ValorLiquido};
    // The lot dataset of the versions before vm60. It differs from the one that replaces it only
    // in its last field, vPMC here and cAgreg there, and since the two never exist in the same
    // version, an item's lots have one place to go.
    case DadosLotesMedicamento:
      return {impressao::Item, impressao::nLote, impressao::qLote, impressao::dFab, impressao::dVal, impressao::vPMC};
    // Takes over from DadosLotesMedicamento at vm60 under a dataset name of its own. A report that
    // reads lots therefore has to pick the dataset by version, and not just the field.
    case DadosLotesRastreabilidade:
      return {impressao::Item, impressao::nLote, impressao::qLote, impressao::dFab, impressao::dVal, impressao::cAgreg};
    // Linked by Item alone, so a row says which item it belongs to but not which note; the note is
    // reached through the DadosItens row.
    case DadosVeiculosNovos:
      return {impressao::Item,     impressao::tpOp,   impressao::chassi, impressao::cCor,    impressao::xCor,
              impressao::pot,      impressao::pesoL,  impressao::pesoB,  impressao::nSerie,  impressao::tpComb,
              impressao::nMotor,   impressao::CMT,    impressao::dist,   impressao::RENAVAM, impressao::anoMod,
              impressao::anoFab,   impressao::tpPint, impressao::tpVeic, impressao::espVeic, impressao::VIN,
              impressao::condVeic, impressao::cMod,   impressao::cilin,  impressao::lota,    impressao::cCorDENATRAN};
    // indPag is a field of Dados as well. Names need to be unique only within one dataset, which
    // is also why CNPJ can appear both here and in the import declarations.
    case DadosPagamento:
      return {impressao::nNF,       impressao::indPag, impressao::tPag,  impressao::xPag, impressao::vPag,
              impressao::tpIntegra, impressao::CNPJ,   impressao::tBand, impressao::cAut};
    // In the NF-e layout the additions are groups nested in an import declaration. Here both
    // levels share one row, the last five names from nAdicao on being those of the addition, and
    // no dataset hangs below this one. A declaration with two additions thus takes two rows to
    // show both, with the declaration's own fields in each.
    case DadosDeclaracoesImportacao:
      return {impressao::Item,         impressao::nDI,      impressao::dDI,         impressao::xLocDesemb,
              impressao::UFDesemb,     impressao::dDesemb,  impressao::tpViaTransp, impressao::vAFRMM,
              impressao::tpIntermedio, impressao::CNPJ,     impressao::UFTerceiro,  impressao::cExportador,
              impressao::nAdicao,      impressao::nSeqAdic, impressao::cFabricante, impressao::vDescDI,
              impressao::nDraw};
    // Both places return a copy of the same list, so a field added to kLocal reaches both
    // datasets. What tells them apart is the dataset, as no field says which place a row
    // describes.
    case DadosLocalRetirada:
    case DadosLocalEntrega: return kLocal;
    case DadosObsCont: return {impressao::nNF, impressao::xCampo, impressao::xTexto};
    // The NF-e layout lets a note refer to other documents of five kinds, and each kind has a
    // dataset of its own from here down, all linked to the note by nNF. The electronic kinds, NF-e
    // and CT-e, are identified by a key; the other three are described by separate parts such as
    // model and number.
    case DadosNFeReferenciada: return {impressao::nNF, impressao::ChaveNFeRef, impressao::ChaveNFeSigRef};
    case DadosNF1AReferenciada:
      return {impressao::nNF,          impressao::UFNF1ARef,     impressao::AnoMesNF1ARef, impressao::ModeloNF1ARef,
              impressao::SerieNF1ARef, impressao::NumeroNF1ARef, impressao::CNPJNF1ARef};
    // The same parts as for DadosNF1AReferenciada plus IENFProdutorRef, so 8 fields against 7. The
    // constants are separate for the two datasets, and a change to one does not reach the other.
    case DadosNFProdutorRuralReferenciada:
      return {impressao::nNF,
              impressao::UFNFProdutorRef,
              impressao::AnoMesNFProdutorRef,
              impressao::ModeloNFProdutorRef,
              impressao::SerieNFProdutorRef,
              impressao::NumeroNFProdutorRef,
              impressao::IENFProdutorRef,
              impressao::CNPJNFProdutorRef};
    case DadosCupomFiscalReferenciado:
      return {impressao::nNF, impressao::NumeroECFCupomFiscalRef, impressao::NumeroCOOCupomFiscalRef,
              impressao::ModeloCupomFiscalRef};
    case DadosCTeReferenciado: return {impressao::nNF, impressao::ChaveCTeRef};
    // Dados and DadosItens land here if asked for, although DanfeCampos handles both before
    // calling. A new dataset without a case also lands here and gets an empty list, with no error
    // to tell of it, so a new enumerator needs a case above as well as a row in kDataSets.
    default: return {};
  }
}

// Turns a name into its field definition, with type and size decided by the name alone and not by
// the dataset. A name shared by several datasets is therefore defined alike in each of them, as
// VolEspecie is in Dados and vol. The name is copied into a string, so the definition does not
// depend on the view it came from.
table::TFieldDef Campo(std::string_view aNome) {
  // Three long texts are memos; everything else is text of 255.
  if (aNome == impressao::ObsContribuinte || aNome == impressao::ContinuaObsContribuinte)
    return {std::string(aNome), table::TFieldType::ftMemo, 8000};
  // The item's note is a memo of 500, against 8000 for the two texts of the whole note above.
  // Another long text needs its own test before the last line, or it gets the 255 of an ordinary
  // field.
  if (aNome == impressao::ItemObs) return {std::string(aNome), table::TFieldType::ftMemo, 500};
  // Amounts, quantities and dates come here too: ValorTotNota and DtEmissao are text fields like
  // the names and addresses, so the layout itself carries no number or date type.
  return {std::string(aNome), table::TFieldType::ftString, 255};
}

}  // namespace

// The whole table in enumerator order, for every version together; whether a row applies to a
// version is a question for DanfeDataSetExiste. The reference is to static data and stays valid
// while the program runs.
const std::array<TDanfeDataSetDef, kDanfeDataSetCount>& DanfeDataSets() { return kDataSets; }
// There is no range check: the value must be that of a real dataset, and a number cast to the enum
// from outside the table would read past its end. A master number from the table can be turned
// back into a dataset this way, but -1 has to be ruled out first.
const TDanfeDataSetDef& DanfeDataSetDef(TDanfeDataSet aId) { return kDataSets[static_cast<std::size_t>(aId)]; }

// Compares the version with the rule in the dataset's row. Of the 18 datasets, a version before
// vm60 has 15, lacking DadosLotesRastreabilidade, DadosPagamento and DadosDeclaracoesImportacao;
// vm60 and later have 17, lacking only DadosLotesMedicamento.
bool DanfeDataSetExiste(TDanfeDataSet aId, TVersaoManual aVersao) {
  switch (DanfeDataSetDef(aId).Existe) {
    // The comparisons rely on TVersaoManual listing its versions from oldest to newest. The two
    // rules split at the same point, vm60 itself belonging to the second, so exactly one of them
    // holds for any version.
    case TDanfeExiste::AntesVm60: return aVersao < vm60;
    case TDanfeExiste::SoVm60: return aVersao >= vm60;
    // Covers TDanfeExiste::Sempre, and would also make a rule added later without a case of its
    // own count as present in every version.
    default: return true;
  }
}

// Gives only the order; the master and link field of each entry come from DanfeDataSetDef, and
// whether it applies to a version from DanfeDataSetExiste.
const std::array<TDanfeDataSet, 17>& DanfeOrdemLigacao() { return kOrdemLigacao; }

// Builds a fresh list of definitions on each call, in the order of the name lists, which is thus
// the order of the fields. It does not check that the dataset exists in the version:
// DadosPagamento asked for with a version before vm60 still returns its 9 fields, so that question
// belongs to DanfeDataSetExiste and to the caller. The version matters here only for DadosItens.
std::vector<table::TFieldDef> DanfeCampos(TDanfeDataSet aId, TVersaoManual aVersao) {
  std::vector<table::TFieldDef> campos;
  if (aId == Dados) {
    for (std::string_view nome : kCamposDados) campos.push_back(Campo(nome));
  } else if (aId == DadosItens) {
    // From vm60 on the first half of the test is true and no search is made. Before it, a name is
    // kept only when it is not found in kSoVm60: ItemVFCP is found and dropped, ItemCBarra is not
    // found and stays. Dropping a name leaves the others in their order, so the fields after it
    // only move up.
    for (std::string_view nome : kCamposItens)
      if (aVersao >= vm60 || std::find(kSoVm60.begin(), kSoVm60.end(), nome) == kSoVm60.end())
        campos.push_back(Campo(nome));
  } else {
    // The vector returned by CamposPequenos lives until the loop ends, and the views in it point
    // to the constants, so nothing dangles while Campo copies the names.
    for (std::string_view nome : CamposPequenos(aId)) campos.push_back(Campo(nome));
  }
  return campos;
}

}  // namespace krv
