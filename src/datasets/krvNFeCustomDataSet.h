// The NF-e writer of the base layout and the root of the writers of every schema package: it fills the
// part tables invoice by invoice, item by item, and writes the infNFe element of each saved invoice by
// chaining one group writer per NF-e group; a later package replaces single group writers.
//
// Each saved invoice adds one text to LoteNFe: the whole infNFe element, without NFe wrapper, namespace
// or signature. The writer computes the access key and writes it into Id_A03, cNF_B03 and cDV_B23.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "datasets/krvXmlDataSetNFe.h"
#include "rtl/StringList.h"

namespace krv {

struct TEspecICMS;

class TkrvNFeCustomDataSet : public TkrvXMLDataSetNFe {
public:
  TkrvNFeCustomDataSet();
  ~TkrvNFeCustomDataSet() override;

  std::unique_ptr<TXmlFieldNFe> CriarCampo(TXmlDataSetNFe& aOwner) override;
  void CarregarAtributosCampo(const TDeclaracaoCampo& aNode, TXmlFieldNFe& aField) override;
  void CarregarDicionario() override;
  void GerarXMLCampo(const TXmlFieldNFe& aField, std::string& aResult) override;
  void Incluir() override;

  // ---- Group writers, in the order later packages extend ----
  virtual void ConvPartA(std::string& aResult);
  virtual void ConvPartB(std::string& aResult);
  virtual void ConvPartC(std::string& aResult);
  virtual void ConvPartE(std::string& aResult);
  virtual void ConvPartD(std::string& aResult);
  virtual void ConvPartF(std::string& aResult);
  virtual void ConvPartG(std::string& aResult);
  virtual void ConvPartItens(std::string& aResult);
  virtual void ConvPartVeicProd(std::string& aResult);
  virtual void ConvPartMed(std::string& aResult);
  virtual void ConvPartArma(std::string& aResult);
  virtual void ConvPartL1(std::string& aResult);
  virtual void ConvPartL2(std::string& aResult);
  virtual void ConvPartN(std::string& aResult);
  virtual void ConvPartO(std::string& aResult);
  virtual void ConvPartP(std::string& aResult);
  virtual void ConvPartQ(std::string& aResult);
  virtual void ConvPartR(std::string& aResult);
  virtual void ConvPartS(std::string& aResult);
  virtual void ConvPartT(std::string& aResult);
  virtual void ConvPartU(std::string& aResult);
  virtual void ConvPartV(std::string& aResult);
  virtual void ConvPartObsItem(std::string& aResult);
  virtual void ConvPartI(std::string& aResult);
  virtual void ConvPartW(std::string& aResult);
  virtual void ConvPartX(std::string& aResult);
  virtual void ConvPartY(std::string& aResult);
  virtual void ConvPartZ(std::string& aResult);
  virtual void ConvPartRef(std::string& aResult);
  virtual void ConvPartICMSComb(TXmlDataSetNFe& aComb, std::string& aResult);
  virtual void ConvPartDI(std::string& aResult);
  virtual void ConvPartAdi(std::string& aResult);
  virtual void ConvCompra(std::string& aResult);
  virtual void ConvExporta(std::string& aResult);
  virtual void ConvPartProcRef(std::string& aResult);
  virtual void ConvPartObsCont(std::string& aResult);
  virtual void ConvPartObsFisco(std::string& aResult);
  virtual void ConvPartAutXML(std::string& aResult);
  virtual void ConvPartDetExport(std::string& aResult);
  virtual void AddDataSetsListaItemNFe();
  virtual void AddDataSetsListaNFE();
  virtual void ConverterAuto(std::string& aResult);

  // ---- Filling ----
  void IncluirItem();
  void SalvarItem();
  void Salvar();
  void Cancelar();
  void IncluirCobranca();
  void SalvarCobranca();

  rtl::TStringList& LoteNFe() { return *fLoteNFe; }
  // The writer uses the given list from now on (shared with whoever handed it).
  void SetLoteNFe(std::shared_ptr<rtl::TStringList> aLote) { fLoteNFe = std::move(aLote); }
  std::shared_ptr<rtl::TStringList> LoteNFeCompartilhado() const { return fLoteNFe; }
  TDataSetState StateItem() const { return fStateItem; }

protected:
  // The one-letter part (A to Z).
  TXmlDataSetNFe& Parte(char aLetra) const;
  // Template, field list, whole part.
  std::string Modelo(std::string_view aTemplate);
  std::string Campos(TXmlDataSetNFe& aParte, std::initializer_list<std::string_view> aNomes);
  std::string CampoPorNome(TXmlDataSetNFe& aParte, std::string_view aNome);
  std::string ParteInteira(TXmlDataSetNFe& aParte);
  // "<tag>text</tag>" around a non-empty text, else empty; and always.
  static std::string SeNaoVazio(std::string_view aTag, const std::string& aTexto);
  static std::string Envolver(std::string_view aTag, const std::string& aTexto);
  void MontarChaveAcesso();
  // The ICMS element of the current item by the package's table (empty when no group applies and the
  // table's rule writes none).
  void EscreverGrupoICMS(const TEspecICMS& aEspec, std::string& aResult);

  std::array<TXmlDataSetNFe*, 26> fParte{};  // fA ... fZ
  TXmlDataSetNFe* fNA = nullptr;
  std::vector<TXmlDataSetNFe*> fPartsNFeItem;
  std::shared_ptr<rtl::TStringList> fLoteNFe;
  TDataSetState fStateItem = TDataSetState::dsInactive;
  std::vector<TXmlDataSetNFe*> fPartsNFe;
};

}  // namespace krv
