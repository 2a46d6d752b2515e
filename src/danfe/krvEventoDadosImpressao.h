// The print data of the documents the DANFE component prints besides the DANFE: the correction letter
// (the event with the highest sequence number), the cancellation event and the NF-e summaries. Each holds
// one dataset named "Dados" that the report engine reads.
#pragma once

#include <memory>
#include <string>

#include "datasets/table/krvTable.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv {

class TkrvEventoDadosImpressao {
public:
  virtual ~TkrvEventoDadosImpressao();
  TkrvEventoDadosImpressao(const TkrvEventoDadosImpressao&) = delete;
  TkrvEventoDadosImpressao& operator=(const TkrvEventoDadosImpressao&) = delete;

  // The document: its text, or the name of a file holding it.
  void SetXml(const std::string& aValue) { FXml = aValue; }
  const std::string& Xml() const { return FXml; }
  void SetLineDelimiter(const std::string& aValue) { fLineDelimiter = aValue; }
  const std::string& LineDelimiter() const { return fLineDelimiter; }
  table::TTable& DataSet() const { return *FDataSet; }

  // Empties the dataset and fills it anew from the document.
  virtual void PopulaDataSet();
  void LimparDataSet() { FDataSet->EmptyDataSet(); }

protected:
  // aUtils belongs to the caller and outlives this object.
  TkrvEventoDadosImpressao(TkrvTarnUtils& aUtils, const std::initializer_list<table::TFieldDef>& aCampos);
  virtual void PreencherDados() = 0;
  // The text of Xml, read from the file it names when it names one.
  std::string Documento() const;
  // The date-time of an xs:dateTime as the default text: short date, a blank, long time (no time at
  // midnight).
  static std::string DataHora(const std::string& aXsd);
  // CNPJ of the text, else its CPF.
  static std::string CnpjOuCpf(const std::string& aXml);

  TkrvTarnUtils& FUtils;
  std::unique_ptr<table::TTable> FDataSet;
  std::string FXml;
  std::string fLineDelimiter;
};

class TkrvCCeDadosImpressao : public TkrvEventoDadosImpressao {
public:
  explicit TkrvCCeDadosImpressao(TkrvTarnUtils& aUtils);
  // The NF-e the letter corrects (its text, or the name of a file holding it), for the names the letter
  // does not carry; empty when none was given.
  void SetXmlNFe(const std::string& aValue) { FXmlNFe = aValue; }
  const std::string& XmlNFe() const { return FXmlNFe; }

protected:
  void PreencherDados() override;

private:
  // The NF-e of the key: the one given beside the letter, else one held in the document itself; empty
  // when neither is that note.
  std::string NFeDaCarta(const std::string& aChave, const std::string& aDocumento) const;
  std::string FXmlNFe;
  // The procEventoNFe with the greatest nSeqEvento (the earlier one on a tie); empty when none.
  std::string SelecionarUltimoEvento(const std::string& aDocumento);
};

class TkrvCancDadosImpressao : public TkrvEventoDadosImpressao {
public:
  explicit TkrvCancDadosImpressao(TkrvTarnUtils& aUtils);
  void SetDiretorioLogErro(const std::string& aValue) { FDiretorioLogErro = aValue; }

protected:
  void PreencherDados() override;

private:
  std::string FDiretorioLogErro;
};

class TkrvResumoDadosImpressao : public TkrvEventoDadosImpressao {
public:
  explicit TkrvResumoDadosImpressao(TkrvTarnUtils& aUtils);
  // One row per resNFe, none when there is no summary.
  void PopulaDataSet() override;

protected:
  void PreencherDados() override;
};

}  // namespace krv
