// The part tables of one NF-e, as the dataset dictionary declares them: TXmlDataSetNFe is one part (a
// table named by its upper-case part name, with its link to a master part), TkrvXMLDataSetNFe owns every
// part of one NF-e. It loads them from the dictionary, finds parts and fields by name, numbers records,
// links details to their masters, checks required and allowed values before a record is stored, and
// writes XML text from the current records.
//
// The XML text is made of the stored values, which the escaping fields escaped on assignment; every
// value is written through the one XML writer, which keeps references already written and escapes any
// markup a non-escaping field was given, so no value adds markup.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/krvNFeType.h"
#include "datasets/krvXmlFieldNFe.h"
#include "datasets/table/krvTable.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace krv {

using table::TDataSetState;

// A list of field names, written in its order.
using TCampos = std::span<const std::string_view>;

class TXmlDataSetNFe : public table::TTable {
public:
  virtual const std::string& TagXML() const { return FTagXML; }
  virtual const std::string& XMLKeyField() const { return FXMLKeyField; }
  virtual const std::string& XMLMasterField() const { return FXMLMasterField; }
  virtual const std::string& XmlMasterSource() const { return FXmlMasterSource; }
  virtual void SetTagXML(const std::string& aValue) { FTagXML = aValue; }
  virtual void SetXMLMasterField(const std::string& aValue) { FXMLMasterField = aValue; }
  virtual void SetXmlMasterSource(const std::string& aValue) { FXmlMasterSource = aValue; }
  virtual void SetXMLKeyField(const std::string& aValue) { FXMLKeyField = aValue; }

private:
  std::string FTagXML;
  std::string FXMLMasterField;
  std::string FXmlMasterSource;
  std::string FXMLKeyField;
};

// One field declaration of the dictionary, as the loader reads it.
struct TDeclaracaoCampo {
  std::string Nome;
  int Tamanho = 0;
  bool Escape = false, Requerido = false, TagVazia = false, Visible = false;
  std::map<std::string, std::string> Atributos;  // every attribute read, by name
};

inline constexpr std::string_view kVerProcPadrao = "Zerire Veduzerido9";

class TkrvXMLDataSetNFe {
public:
  TkrvXMLDataSetNFe();
  virtual ~TkrvXMLDataSetNFe();
  TkrvXMLDataSetNFe(const TkrvXMLDataSetNFe&) = delete;
  TkrvXMLDataSetNFe& operator=(const TkrvXMLDataSetNFe&) = delete;

  // ---- Dictionary (loader) ----
  virtual std::unique_ptr<TXmlFieldNFe> CriarCampo(TXmlDataSetNFe& aOwner);
  // Node kind, allowed values, hint and label from the field's attributes.
  virtual void CarregarAtributosCampo(const TDeclaracaoCampo& aNode, TXmlFieldNFe& aField);
  virtual void CarregarDicionario();

  virtual TDataSetState State() const { return fState; }
  virtual void SetState(TDataSetState aValue) { fState = aValue; }
  virtual bool ActiveMasterSource() const { return fActiveMasterSource; }
  virtual void SetActiveMasterSource(bool aValue);
  const std::vector<std::unique_ptr<TXmlDataSetNFe>>& ListDataSets() const { return fListDataSets; }
  const std::string& XMLDicionario() const { return fXMLDicionario; }
  // Stores the path, frees every part and loads the dictionary. A failed load keeps the path and the parts
  // built before the failure.
  virtual void SetXMLDicionario(const std::string& aValue);
  // The parts were loaded from the dictionary file as it stands now (its file stamp unchanged).
  bool DicionarioAtual() const { return !fXMLDicionario.empty() && rtl::FileStamp(fXMLDicionario) == fSeloDicionario; }
  bool UsarDatasetExportacao() const { return fUsarDatasetExportacao; }
  void SetUsarDatasetExportacao(bool aValue) { fUsarDatasetExportacao = aValue; }
  const std::string& DiretorioLogErro() const { return fDiretorioLogErro; }
  void SetDiretorioLogErro(const std::string& aValue) { fDiretorioLogErro = aValue; }
  TVersaoManual VersaoManual() const { return fVersaoManual; }
  void SetVersaoManual(TVersaoManual aValue) { fVersaoManual = aValue; }

  // ---- Checks and numbering (the hooks of every part) ----
  virtual void ValidarObrigatorios(TXmlDataSetNFe& aDataSet);
  virtual void DescartarSeVazio(TXmlDataSetNFe& aDataSet);
  virtual void AtribuirHandle(TXmlDataSetNFe& aDataSet);
  // Cancels, empties, closes and reopens every part.
  virtual void LimparDataSets();

  // ---- Writers ----
  virtual void ExpandirTemplate(std::string_view aTemplate, std::string& aResult);
  virtual void GerarXMLParte(TXmlDataSetNFe& aDataSet, std::string& aResult);
  virtual void GerarXMLCampo(const TXmlFieldNFe& aField, std::string& aResult);
  virtual void GerarXMLCampoPorNome(TXmlDataSetNFe& aDataSet, std::string_view aFieldName, std::string& aResult);
  virtual void GerarXMLCampos(TXmlDataSetNFe& aDataSet, std::initializer_list<std::string_view> aFieldNames,
                              std::string& aResult);
  // The same over a list held elsewhere (a table of field names).
  void GerarXMLListaCampos(TXmlDataSetNFe& aDataSet, TCampos aFieldNames,
                           std::string& aResult);

  // ---- Filling ----
  // The current record has a value in a visible field other than handle and the master-link field.
  virtual bool TemDados(TXmlDataSetNFe& aDataSet);
  virtual int ProximoHandle(TXmlDataSetNFe& aDataSet, bool aAvancar);
  virtual void PreencherVerProc(std::string& aVerProc);
  // The part of that name (upper-cased); EkrvDataSetException "Parte %s não encontrada.".
  virtual TXmlDataSetNFe& FindDataSet(std::string_view aName);
  virtual void IncluirPart(std::string_view aPart);
  virtual void SalvarPart(std::string_view aPart);
  virtual void Incluir();
  // The first field of that name in part order (without regard to case);
  // EkrvDataSetFieldNotFoundException "Campo %s não encontrado".
  virtual TXmlFieldNFe& Campo(std::string_view aName);

  // The declarations of the dictionary file, part by part.
  struct TDeclaracaoParte {
    std::string Nome;
    std::vector<TDeclaracaoCampo> Campos;
    bool TemLink = false, LinkComAtributos = false;
    std::string MasterSource, MasterField, KeyField;
  };

protected:
  // The declarations of the dictionary file, read once while the file stands unchanged; raises the
  // loader's failures.
  virtual std::shared_ptr<const std::vector<TDeclaracaoParte>> AbrirDicionario();
  TXmlDataSetNFe* ProcurarParte(std::string_view aName) const;
  void LiberarPartes();

private:
  std::map<std::string, int> fHandles;  // by part name: a part loaded again goes on counting
  // Of each part: its counter there and its handle field, found once.
  struct THandleDaParte {
    int* Contador;
    table::TField* Campo;
  };
  std::unordered_map<const TXmlDataSetNFe*, THandleDaParte> fHandlesPorParte;
  THandleDaParte& HandleDaParte(TXmlDataSetNFe& aDataSet);
  std::vector<std::unique_ptr<TXmlDataSetNFe>> fListDataSets;
  std::string fXMLDicionario;
  rtl::TFileStamp fSeloDicionario;  // of the file the parts were loaded from
  bool fActiveMasterSource = false;
  TDataSetState fState = TDataSetState::dsInactive;
  std::string fDiretorioLogErro;
  TVersaoManual fVersaoManual = vm60;
  bool fUsarDatasetExportacao = false;
  rtl::TNoCaseMap<TXmlFieldNFe*> FCampos;  // the first field of each name, in part order
  std::unordered_map<std::string, TXmlDataSetNFe*> fPartes;  // the first part of each name
  // The fields of each field list a writer named, resolved once per part while the parts stand: a
  // writer names the same lists for every item.
  struct TChaveLista {
    const TXmlDataSetNFe* Parte;
    const std::string_view* Nomes;
    bool operator==(const TChaveLista&) const = default;
  };
  struct THashLista {
    std::size_t operator()(const TChaveLista& aChave) const noexcept {
      return std::hash<const void*>()(aChave.Parte) * 31 + std::hash<const void*>()(aChave.Nomes);
    }
  };
  struct TListaResolvida {
    std::vector<std::string> Nomes;  // as the list named them
    std::vector<TXmlFieldNFe*> Campos;
  };
  std::unordered_map<TChaveLista, TListaResolvida, THashLista> fListasResolvidas;
  const std::vector<TXmlFieldNFe*>& CamposDaLista(TXmlDataSetNFe& aDataSet, TCampos aFieldNames);
};

}  // namespace krv
