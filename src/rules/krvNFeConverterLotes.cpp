/*
 * Picks the converter for each batch layout and hands it the settings held here. TX2 and JSON meet
 * in ConverterTX2, JSON after being rewritten as TX2 text, while REC and dictionary TXT batches
 * each get a converter built for that call. LocalizarDicionario must find the dataset dictionary
 * before a TX2, REC or XML conversion starts, so the template folder has to be set first.
 * InstalarConversorNFe makes this class the one the factory creates.
 */
#include "rules/krvNFeConverterLotes.h"

#include <algorithm>

#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rules/krvConteudoLote.h"
#include "rules/krvControllerRulesNFe.h"
#include "rules/krvJsonParaTx2.h"
#include "rules/krvNFeConvDic.h"
#include "rules/krvNFeConvTXTDataSet.h"
#include "rules/krvNFeConvXmlToDataset.h"
#include "rules/krvRecToDs.h"

namespace krv {

// Constructor and destructor are defined here because the header only forward-declares
// TkrvNFeConvTXTDataSet, and the unique_ptr array needs the complete type to destroy its elements.
TkrvNFeConverterLotes::TkrvNFeConverterLotes() = default;
TkrvNFeConverterLotes::~TkrvNFeConverterLotes() = default;

void TkrvNFeConverterLotes::SetDiretorioTemplates(const std::string& aValue) {
  fDiretorioTemplates = aValue;
  // An empty folder stays empty, since a lone backslash would name the root of the drive.
  if (!aValue.empty() && !aValue.ends_with('\\')) fDiretorioTemplates += '\\';
}

std::string TkrvNFeConverterLotes::LocalizarDicionario(bool aExportacao) const {
  const char* nome = aExportacao ? "NFeDataSets_Exportacao.xml" : "NFeDataSets.xml";
  const std::string caminho = CaminhoConversor(fDiretorioTemplates, nome);
  // Only a regular file passes, so a folder of that name counts as missing too.
  if (!rtl::FileStamp(caminho).regular)
    throw EkrvTemplateNotFoundException::CreateFmt("Arquivo de template do conversor não encontrado: %s", {caminho},
                                                   fDiretorioLogErro);
  return caminho;
}

std::string TkrvNFeConverterLotes::ConvertToXml(const std::string& aArqTxt, const std::string& Versao,
                                                TLayoutConvKind aLayotConv, TVersaoEsquema aVersaoEsquema,
                                                bool aExportacao) {
  std::string xml;
  // Versao reaches the dictionary TXT converter alone; the other layouts go by aVersaoEsquema and
  // aExportacao, which that converter is not given.
  switch (aLayotConv) {
    case lkTXTDataSet: xml = ConverterTX2(aArqTxt, aVersaoEsquema, aExportacao); break;
    case lkTXTJson:
      xml = ConverterTX2(GerarJsonParaTx2(ConteudoDoLote(aArqTxt), fDiretorioLogErro), aVersaoEsquema, aExportacao);
      break;
    case lkTXTDic: {
      TkrvNFeConvDic dic;
      dic.SetDiretorioTemplates(fDiretorioTemplates);
      dic.SetDiretorioLogErro(fDiretorioLogErro);
      dic.SetArquivo(aArqTxt);
      dic.Converter(Versao, xml);
      break;
    }
    case lkTXTRec: {
      TkrvNFeRecToDs rec;
      rec.SetVersaoEsquema(aVersaoEsquema);
      rec.SetUsarDatasetExportacao(aExportacao);
      rec.SetXMLDicionario(LocalizarDicionario(aExportacao));
      rec.SetDiretorioLogErro(fDiretorioLogErro);
      rec.SetTXT(aArqTxt);
      rec.ConverterXML(xml);
      break;
    }
    default: throw EkrvNFEConvertDateException("Layout de Conversão Inválido.", fDiretorioLogErro);
  }
  // The host reads the result in its single-byte code page: what that page cannot hold comes back as "?".
  // A text of ASCII alone reads the same there, and most NF-e are, so it is handed back as it stands.
  if (std::all_of(xml.begin(), xml.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return xml;
  // The round trip keeps what the code page holds: "ã" goes from two bytes to the single byte E3
  // and back to the same two.
  return rtl::Cp1252ToUtf8(rtl::Utf8ToCp1252(xml));
}

std::string TkrvNFeConverterLotes::ConverterTX2(const std::string& aTX2, TVersaoEsquema aVersaoEsquema,
                                                bool aExportacao) {
  // The flag picks the slot, 1 for export and 0 for plain. The converter outlives the call, so
  // every setting is passed again below; one left out would keep the value of the previous batch.
  auto& kept = fConversores[aExportacao ? 1 : 0];
  if (!kept) kept = std::make_unique<TkrvNFeConvTXTDataSet>();
  TkrvNFeConvTXTDataSet& conversor = *kept;
  conversor.SetVersaoEsquema(aVersaoEsquema);
  conversor.SetDiretorioLogErro(fDiretorioLogErro);
  conversor.SetXMLDicionario(LocalizarDicionario(aExportacao));
  conversor.SetTXT(aTX2);
  std::string xml;
  conversor.Converter(xml);
  return xml;
}

std::unique_ptr<TkrvNFeDataSets> TkrvNFeConverterLotes::ConvertXmlToDataSet(const std::string& aXML, const std::string&,
                                                                            TVersaoEsquema aVersaoEsquema,
                                                                            bool aExportacao) {
  TkrvNFeConvXmlToDataset conversor;
  conversor.SetDiretorioLogErro(fDiretorioLogErro);
  conversor.SetVersaoEsquema(aVersaoEsquema);
  conversor.SetUsarDatasetExportacao(aExportacao);
  conversor.SetXmlDicionario(LocalizarDicionario(aExportacao));
  conversor.SetXml(aXML);
  return conversor.ConvertDataset();
}

// Converters created before this call keep the class the earlier factory gave them.
void InstalarConversorNFe() {
  InstalarRegrasNFe();
  SetNFeConverterFactory([] { return std::unique_ptr<TkrvNFeConverter>(std::make_unique<TkrvNFeConverterLotes>()); });
}

}  // namespace krv
