// TX2 batches: a line-oriented text that drives the dataset facade, one command or one field per line.
//
//   INCLUIR               a new NF-e          INCLUIRITEM / SALVARITEM        an item
//   campo=valor           one field           INCLUIRCOBRANCA / SALVARCOBRANCA a duplicate
//   INCLUIRPARTE=VOL      a record of a part  SALVARPARTE=VOL
//   SALVAR                the NF-e's XML      CANCELAR                        drops the open NF-e
//
// Command words are matched trimmed and in any case; a field name is taken exactly as written and its
// value trimmed, without tabs. A conversion is all or nothing: the first line that fails ends it with
// EkrvNFeConvTX2 naming that line (counted from 0), and the converter then holds no NF-e.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/krvNFeType.h"
#include "datasets/krvNFeDataSets.h"
#include "rules/krvConversaoConfig.h"

namespace krv {

enum class TComandoTX2 {
  ctNenhum,
  ctIncluir,
  ctIncluirItem,
  ctSalvarItem,
  ctIncluirCobranca,
  ctSalvarCobranca,
  ctSalvar,
  ctCancelar,
  ctIncluirParte,
  ctSalvarParte
};

enum class TTipoLinhaTX2 { tlVazia, tlComando, tlCampo };

// One line as the converter reads it. Comando lines carry the part name of the part commands in
// Argumento (as written); Campo lines carry the field name (as written) and the value (trimmed, no tabs).
struct TLinhaTX2 {
  TTipoLinhaTX2 Tipo = TTipoLinhaTX2::tlVazia;
  TComandoTX2 Comando = TComandoTX2::ctNenhum;
  std::string Argumento;
  std::string Nome;
  std::string Valor;
};

TLinhaTX2 ClassificarLinhaTX2(std::string_view aLinha);

// Its dictionary, schema package, error-log folder and export choice are the converter settings.
class TkrvNFeConvTXTDataSet : public TkrvConversaoConfig {
public:
  TkrvNFeConvTXTDataSet();
  ~TkrvNFeConvTXTDataSet();
  TkrvNFeConvTXTDataSet(const TkrvNFeConvTXTDataSet&) = delete;
  TkrvNFeConvTXTDataSet& operator=(const TkrvNFeConvTXTDataSet&) = delete;

  const std::string& TXT() const { return fTXT; }
  // The batch text, or the name of a file holding it (ConteudoDoLote); an empty batch raises
  // EkrvNFeDataSetException "Conteúdo a ser convertido é inválido.".
  void SetTXT(const std::string& aValue);

  // Converts the batch; the infNFe element of each saved NF-e, in order, each followed by CR LF.
  void Converter(std::string& aXML);
  // Converts the batch; the converter's own facade, holding the saved NF-e in LoteNFe.
  void Converter(TkrvNFeDataSets*& aDataSet);

private:
  void ProcessarTX2();
  void ExecutarLinha(const TLinhaTX2& aLinha);
  void AtribuirCampo(const TLinhaTX2& aLinha);
  // Drops the open NF-e and every NF-e saved so far.
  void Descartar() noexcept;

  std::string fTXT;
  std::string fTexto;                    // the batch as read, in UTF-8
  std::vector<std::string_view> fLinhas;  // its lines, without their ends
  std::unique_ptr<TkrvNFeDataSets> fDataSet;
};

}  // namespace krv
