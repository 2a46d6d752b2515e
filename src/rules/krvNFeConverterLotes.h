// The batch converter the engine uses: TX2, REC and JSON batches to the infNFe XML of their NF-e,
// through the dataset facade of the schema package and the dictionary in the template folder
// ("Conversor/"), and NF-e XML back to that facade; dictionary TXT batches to NF-e XML through the
// dictionary TXT files of the same folder.
#pragma once

#include <memory>
#include <string>

#include "rules/krvNFeConverter.h"

namespace krv {

class TkrvNFeConvTXTDataSet;

class TkrvNFeConverterLotes : public TkrvNFeConverter {
public:
  TkrvNFeConverterLotes();
  ~TkrvNFeConverterLotes() override;

  const std::string& DiretorioTemplates() const { return fDiretorioTemplates; }
  void SetDiretorioTemplates(const std::string& aValue) override;
  const std::string& DiretorioLogErro() const { return fDiretorioLogErro; }
  void SetDiretorioLogErro(const std::string& aValue) override { fDiretorioLogErro = aValue; }

  std::string ConvertToXml(const std::string& aArqTxt, const std::string& Versao, TLayoutConvKind aLayotConv,
                           TVersaoEsquema aVersaoEsquema, bool aExportacao) override;
  std::unique_ptr<TkrvNFeDataSets> ConvertXmlToDataSet(const std::string& aXML, const std::string& Versao,
                                                       TVersaoEsquema aVersaoEsquema, bool aExportacao) override;

  // The expanded path of the dataset dictionary for the export flag; EkrvTemplateNotFoundException
  // "Arquivo de template do conversor não encontrado: %s" when it is missing.
  std::string LocalizarDicionario(bool aExportacao) const;

private:
  std::string ConverterTX2(const std::string& aTX2, TVersaoEsquema aVersaoEsquema, bool aExportacao);

  std::string fDiretorioTemplates;
  std::string fDiretorioLogErro;
  // One TX2 converter per dictionary (plain and export), kept with its facade from call to call.
  std::unique_ptr<TkrvNFeConvTXTDataSet> fConversores[2];
};

// Makes TkrvNFeConverter::Create give this converter and the dataset facades run their rules through
// the rule controller. The engine's start-up calls it once, before it creates engines.
void InstalarConversorNFe();

}  // namespace krv
