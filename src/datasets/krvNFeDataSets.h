// The NF-e datasets facade: the one object through which the converters fill NF-e and obtain their XML.
// It holds one writer, of the class of its schema package, forwards the filling to it, and runs the
// business rules around Salvar: the normalisation rules before the XML is generated, the authority's
// rules after, each only when its flag is set.
//
// The rules are reached through an executor that the rule subsystem installs (SetExecutorRegrasNFe), so
// the dataset model does not depend on the rule catalogue.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/krvNFeType.h"
#include "datasets/krvNFeCustomDataSet.h"

namespace krv {

// Runs the rules of one kind over the writer's part tables, skipping the names listed in aExcecoes.
using TExecutorRegrasNFe = std::function<void(TTipoRegraKind aTipo, TkrvNFeCustomDataSet& aEscritor,
                                              const std::string& aExcecoes, TVersaoEsquema aVersaoEsquema)>;
// Installs the executor the facades use and returns the one it replaces.
TExecutorRegrasNFe SetExecutorRegrasNFe(TExecutorRegrasNFe aExecutor);

class TkrvNFeDataSets {
public:
  TkrvNFeDataSets();
  virtual ~TkrvNFeDataSets();
  TkrvNFeDataSets(const TkrvNFeDataSets&) = delete;
  TkrvNFeDataSets& operator=(const TkrvNFeDataSets&) = delete;

  virtual void Incluir();
  virtual void Salvar();

  rtl::TStringList& LoteNFe() { return FEscritor->LoteNFe(); }
  void SetLoteNFe(std::shared_ptr<rtl::TStringList> aLote) { FEscritor->SetLoteNFe(std::move(aLote)); }
  TVersaoEsquema VersaoEsquema() const { return fVersaoEsquema; }
  // A fresh writer of the package's class, without dictionary.
  void SetVersaoEsquema(TVersaoEsquema aValue);
  const std::string& XMLDicionario() const { return FEscritor->XMLDicionario(); }
  // A fresh writer of the current package that loads the dictionary.
  void SetXMLDicionario(const std::string& aValue);
  TDataSetState State() const { return FEscritor->State(); }
  TDataSetState StateItem() const { return FEscritor->StateItem(); }
  const std::vector<std::unique_ptr<TXmlDataSetNFe>>& ListDataSets() const { return FEscritor->ListDataSets(); }
  bool ValidaRegrasNegocio() const { return fValidaRegrasNegocio; }
  void SetValidaRegrasNegocio(bool aValue) { fValidaRegrasNegocio = aValue; }
  bool ValidaRegrasNegocioKorva() const { return fValidaRegrasNegocioKorva; }
  void SetValidaRegrasNegocioKorva(bool aValue) { fValidaRegrasNegocioKorva = aValue; }
  const std::string& ExcecoesDeRegras() const { return fExcecoesDeRegras; }
  void SetExcecoesDeRegras(const std::string& aValue) { fExcecoesDeRegras = aValue; }
  const std::string& DiretorioLogErro() const { return fDiretorioLogErro; }
  // Creates the folder with its missing parents.
  void SetDiretorioLogErro(const std::string& aValue);
  bool UsarDatasetExportacao() const { return FEscritor->UsarDatasetExportacao(); }
  void SetUsarDatasetExportacao(bool aValue) { FEscritor->SetUsarDatasetExportacao(aValue); }

  TkrvNFeXMLField& Campo(std::string_view aName);
  // The field whose Rec lists GROUP=POSITION (the group without regard to case).
  TkrvNFeXMLField& Campo(std::string_view aGrupo, int aPosicao);
  TXmlDataSetNFe& FindDataSet(std::string_view aName) { return FEscritor->FindDataSet(aName); }

  void IncluirItem() { FEscritor->IncluirItem(); }
  void SalvarItem() { FEscritor->SalvarItem(); }
  void IncluirCobranca() { FEscritor->IncluirCobranca(); }
  void SalvarCobranca() { FEscritor->SalvarCobranca(); }
  void Cancelar() { FEscritor->Cancelar(); }
  void IncluirPart(std::string_view aPart) { FEscritor->IncluirPart(aPart); }
  void SalvarPart(std::string_view aPart) { FEscritor->SalvarPart(aPart); }

  // Parts H, M and W, and A, T and Y; nullptr while the writer has no dictionary.
  TXmlDataSetNFe* DataSetItens() const { return Parte("H"); }
  TXmlDataSetNFe* DataSetImposto() const { return Parte("M"); }
  TXmlDataSetNFe* DataSetTotais() const { return Parte("W"); }
  TXmlDataSetNFe* DataSetIdentificacao() const { return Parte("A"); }
  TXmlDataSetNFe* DataSetCofinsST() const { return Parte("T"); }
  TXmlDataSetNFe* DataSetCobranca() const { return Parte("Y"); }

  TkrvNFeCustomDataSet& Escritor() { return *FEscritor; }

private:
  TXmlDataSetNFe* Parte(const char* aNome) const;
  void AplicarRegras(TTipoRegraKind aTipo);

  std::unique_ptr<TkrvNFeCustomDataSet> FEscritor;
  TVersaoEsquema fVersaoEsquema = pl_010b;
  bool fValidaRegrasNegocio = false;
  std::string fExcecoesDeRegras;
  bool fValidaRegrasNegocioKorva = false;
  std::string fDiretorioLogErro;
};

}  // namespace krv
