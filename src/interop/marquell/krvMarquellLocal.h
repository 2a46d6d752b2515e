// The validator control of this platform. It audits an NF-e (NFe, nfeProc or enviNFe) on this machine:
// against the official schema of its layout version, found under DiretorioEsquemas (in the manual-version
// folder of that layout, or in DiretorioEsquemas itself), and, when the schema passes, against the
// business rules its owner hands in. Each finding carries the word "Rejeição" once; a rule's finding is
// its whole message ("[name]: code - message.\r\nVerifique o Campo: field").
//
// The answer: TipoResposta 0 gives the findings, each on one line, joined by the delimiter (CR LF when none
// is given), and "Nenhuma rejeição encontrada." when there are none; 1 gives a JSON object {"documento",
// "versao", "esquema", "rejeicoes": [...]} with the findings as they are, and "regras" (the rules checked)
// when ExibirRegrasValidacao is set.
// TotalRejeicao reads the number of findings of the last audit.
//
// Nothing leaves the machine: the remote mode (ModoOperacao 1) is refused, and so is the rule download.
// ShowHtml writes the page it would show (LinguagemResposta 0: the answer as text, 1: the answer as a
// script's data) into a private temporary folder and opens no window; each call replaces the page, and the
// folder goes with the object. LoadConfig and SaveConfig read and
// write the settings in section "MARQUELL", never the password.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "interop/marquell/krvMarquellX.h"

namespace krv {

// What the business rules found in an NF-e: the rules checked and the findings.
struct TResultadoRegras {
  std::vector<std::string> Regras;
  std::vector<std::string> Rejeicoes;
};
// The rules of an NF-e (aXml, a document of layout version aVersao that passed its schema).
using TRegrasNegocio = std::function<TResultadoRegras(const std::string& aXml, const std::string& aVersao)>;

// The manual-version folder ("vm50a/") that holds the files of a layout version; "" for an unknown one.
std::string PastaDoLeiaute(std::string_view aVersao);

class TkrvMarquellLocal : public IkrvMarquellX {
public:
  TkrvMarquellLocal() = default;
  ~TkrvMarquellLocal() override;
  TkrvMarquellLocal(const TkrvMarquellLocal&) = delete;
  TkrvMarquellLocal& operator=(const TkrvMarquellLocal&) = delete;

  void SetRegrasNegocio(TRegrasNegocio aRegras) { FRegras = std::move(aRegras); }

  void SetPropriedade(int aDispId, const TValorMarquell& aValor) override;
  TValorMarquell Propriedade(int aDispId) override;
  std::string ValidarXml(const std::string& aXml, const std::string& aDelimitador) override;
  void ShowHtml(const std::string& aJSON) override;
  void DownloadRegras() override;
  void LoadConfig(const std::string& aConfiINI) override;
  void SaveConfig(const std::string& aConfiINI) override;

  // The page the last ShowHtml wrote, and its file (empty before the first).
  const std::string& PaginaHtml() const { return FPaginaHtml; }
  std::string ArquivoHtml() const;

private:
  std::string Texto(int aDispId) const;
  std::int32_t Inteiro(int aDispId) const;

  std::map<int, TValorMarquell> FPropriedades;
  TRegrasNegocio FRegras;
  std::string FPaginaHtml;
  std::string FPastaHtml;  // private, made by the first ShowHtml
};

}  // namespace krv
