// The NF-e writer of the base layout and the root of the writers of every schema package: it fills the
// part tables invoice by invoice, item by item, and writes the infNFe element of each saved invoice by
// chaining one group writer per NF-e group; a later package replaces single group writers.
//
// Each saved invoice adds one text to LoteNFe: the whole infNFe element, without NFe wrapper, namespace
// or signature. The writer computes the access key and writes it into Id_A03, cNF_B03 and cDV_B23.
#pragma once

#include <array>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "datasets/krvXmlDataSetNFe.h"
#include "rtl/StringList.h"

namespace krv {

struct TEspecICMS;
struct TEspecImpostos;
struct TEspecContribuicao;
struct TEspecLeiaute;
struct TPeca;
enum class TDocumentoChave;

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

  // ---- Group writers of later layouts, called only by the packages that have their group ----
  virtual void ConvPartUA(std::string& aResult);   // impostoDevol (3.10)
  virtual void convPartNA(std::string& aResult);   // ICMSUFDest (3.10)
  virtual void ConvPartI80(std::string& aResult);  // rastro (4.00)
  virtual void ConvPartK(std::string& aResult);    // med (4.00)
  virtual void ConvPartYA01(std::string& aResult); // pag (4.00)
  virtual void ConvPartYA(std::string& aResult);   // detPag (4.00)
  virtual void ConvPartYB(std::string& aResult);   // infIntermed (4.00)
  virtual void ConvPartZD(std::string& aResult);   // infRespTec (4.00)
  virtual void ConvPartLA18(std::string& aResult); // origComb of the item's fuel (4.00)
  virtual void ConvPartI05G(std::string& aResult); // presumed credits of the item (4.00)
  virtual void ConvPartZF(std::string& aResult);   // agropecuario (4.00)
  virtual void ConvPartUB(std::string& aResult);   // IS and IBSCBS of the item (tax reform)
  virtual void ConvPartVB(std::string& aResult);   // total value of the item (tax reform)
  virtual void ConvPartVC(std::string& aResult);   // DFeReferenciado of the item (tax reform)
  virtual void ConvPartBB(std::string& aResult);   // gPagAntecipado of ide (tax reform)
  void ConvPartM(std::string& aResult);            // vTotTrib of the item (2.00)
  void ConvPartNVE(std::string& aResult);          // NVE codes of the product (3.10)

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
  // The table of the infNFe groups the package writes (layout 2.00 on); nullptr for the base layout.
  virtual const TEspecLeiaute* Leiaute() const { return nullptr; }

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
  std::string Lista(TXmlDataSetNFe& aParte, TCampos aNomes);
  // The access key into Id_A03, cNF_B03 and cDV_B23: of the base layout (a nine-digit code in place of
  // emission type and code) or, with the emission type, of layout 2.00 on.
  void MontarChaveAcesso();
  void MontarChave(const std::string& aDocumento, std::string_view aCampoData, bool aComTpEmis);
  // The ICMS element of the current item by the package's table (empty when no group applies and the
  // table's rule writes none).
  void EscreverGrupoICMS(const TEspecICMS& aEspec, std::string& aResult);

  // The other item taxes by the package's table.
  std::string EscreverIPI(const TEspecImpostos& aEspec);
  std::string EscreverPIS(const TEspecImpostos& aEspec);
  std::string EscreverCOFINS(const TEspecImpostos& aEspec);
  std::string EscreverPISST(const TEspecImpostos& aEspec);
  std::string EscreverCOFINSST(const TEspecImpostos& aEspec);
  std::string EscreverICMSUFDest(const TEspecImpostos& aEspec);
  // PISST or COFINSST: the listed fields, or every field of the part when the list is empty.
  std::string EscreverSubstituicao(char aParte, std::string_view aTag, TCampos aCampos);

  // The groups of layout 2.00 on by the package's table.
  void AdicionarPartes(TCampos aNomes, std::vector<TXmlDataSetNFe*>& aLista);
  std::string EscreverInfNFe(const TEspecLeiaute& aEspec);
  std::string EscreverInicioInfNFe(const TEspecLeiaute& aEspec);
  std::string EscreverIde(const TEspecLeiaute& aEspec);
  std::string EscreverEmit(const TEspecLeiaute& aEspec);
  std::string EscreverDest(const TEspecLeiaute& aEspec);
  // retirada or entrega: the listed fields, or every field of the part when the list is empty.
  std::string EscreverLocal(char aParte, std::string_view aTag, TCampos aCampos);
  std::string EscreverItens(const TEspecLeiaute& aEspec);
  std::string EscreverProd(const TEspecLeiaute& aEspec);
  std::string EscreverComb(const TEspecLeiaute& aEspec);
  std::string EscreverRECOPI(const TEspecLeiaute& aEspec);
  std::string EscreverTotal(const TEspecLeiaute& aEspec);
  // transp and infAdic with exporta and compra; from layout 2.00 with vagao and balsa, and with cana.
  std::string EscreverTransp(bool aLeiaute200);
  std::string EscreverInfAdic(bool aLeiaute200);
  std::string EscreverNFref(const TEspecLeiaute& aEspec);
  std::string EscreverExporta(const TEspecLeiaute& aEspec);
  std::string EscreverDetPag(TCampos aPag, TCampos aCartao);
  // The item's presumed credits, bare or each in its gCred element.
  std::string EscreverCredPresumido(bool aGCred);
  // IS and IBSCBS of the item by the package's table; two of its exclusive groups filled raise.
  std::string EscreverTributosItem(const TEspecLeiaute& aEspec);
  // The pieces in order over one part, each wrapped as it says.
  std::string EscreverPecas(TXmlDataSetNFe& aParte, std::span<const TPeca> aPecas);
  std::string EscreverPeca(TXmlDataSetNFe& aParte, const TPeca& aPeca);
  std::string DocumentoChave(TDocumentoChave aRegra);

  std::array<TXmlDataSetNFe*, 26> fParte{};  // fA ... fZ
  TXmlDataSetNFe* fNA = nullptr;
  std::vector<TXmlDataSetNFe*> fPartsNFeItem;
  std::shared_ptr<rtl::TStringList> fLoteNFe;
  TDataSetState fStateItem = TDataSetState::dsInactive;
  std::vector<TXmlDataSetNFe*> fPartsNFe;
};

}  // namespace krv
