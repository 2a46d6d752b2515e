// Dictionary TXT batches: NF-e XML straight from text, without the dataset model. The text is made of
// blocks, a header ("C|"), one detail per item ("D|") and a footer ("R|"); each data line of a block is
// matched, field by field, with the line of the same number of the block's dictionary file
// ("dicCabecalho.txt", "dicDetalhe.txt", "dicRodape.txt" in the template folder's "Conversor/"), whose
// descriptors say how each value becomes XML (see the table in krvNFeConvDic.cpp). Each NF-e (C to R)
// gets its access key, built from the values the descriptors named, spliced into its infNFe opening and
// its cDV element only.
//
// Values are escaped as element text or attribute values; the values that name an element must be XML
// names, so no value of the text becomes markup of its own.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace krv {

// The converter's file aArquivo under the template folder aDiretorioTemplates, as the file system spells it.
std::string CaminhoConversor(const std::string& aDiretorioTemplates, std::string_view aArquivo);

class TkrvNFeConvDic {
public:
  // The random numbers of GeraNFs_Random come from aSemente (from the system's entropy when 0).
  explicit TkrvNFeConvDic(std::uint32_t aSemente = 0);

  // The batch: a file name or the text itself.
  void SetArquivo(const std::string& aValue) { fArquivo = aValue; }
  // Template folder; its converter files are in its "Conversor" folder.
  void SetDiretorioTemplates(const std::string& aValue);
  void SetDiretorioLogErro(const std::string& aValue) { fDiretorioLogErro = aValue; }

  // The XML of every NF-e of the batch, concatenated; aVersao is the layout version ("4.00").
  void Converter(const std::string& aVersao, std::string& aXML);
  // aQuantidade NF-e of the template ("template.txt") of issuer aCNPJ in state aUF, each with a number
  // of its own, concatenated.
  void GeraNFs_Random(int aQuantidade, const std::string& aUF, const std::string& aCNPJ, const std::string& aVersao,
                      std::string& aXML);

private:
  struct TChave {
    std::string DtEmissao, UF, CNPJ, Modelo, Serie, NRNota, Codigo, TpEmis;
  };
  void AbrirBloco(const std::string& aBloco);
  void ProcessarLinha(const std::string& aLinha);
  void Escrever(const std::string& aDescritor, std::string aValor);
  void FecharNFe(const std::string& aVersao);
  void ConverterTexto(const std::string& aTexto, const std::string& aVersao, std::string& aXML);
  std::string Caminho(const char* aArquivo) const;

  // The dictionaries read in this call, by block, and the one of the open block (null before a block).
  std::map<std::string, std::vector<std::string>> fDicionarios;
  const std::vector<std::string>* fDicCampo = nullptr;
  bool fFlagEmit = true;
  TChave fChave;
  // The placeholders written for the open NF-e: offsets in fSxml of its key and of its check digit.
  std::vector<std::size_t> fPosChave, fPosDV;
  std::string fSxml;
  std::string fBlocoAnterior;
  std::size_t fContador = 0;
  int fSaltoICMS = -1;
  // What "%UF", "%CNPJ" and "%nNF" stand for.
  std::string fUF, fCNPJ, fNRNota;
  std::string fDiretorioTemplates;
  std::string fArquivo;
  std::string fDiretorioLogErro;
  std::mt19937 fAleatorio;
};

}  // namespace krv
