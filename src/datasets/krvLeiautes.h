// The groups of infNFe from layout 2.00 on. One writer serves every package; what changes from package to
// package is its table: the part lists, the order of the groups, the fields of each group in schema
// order, and the few rules that differ (the document of the access key, the foreign recipient, the empty
// CNPJ of a place). A package's table is the previous one with its changes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "datasets/krvXmlDataSetNFe.h"

namespace krv {

class TkrvNFeCustomDataSet;

using TEscritorGrupo = void (TkrvNFeCustomDataSet::*)(std::string&);
using TEscritores = std::span<const TEscritorGrupo>;

enum class TEnvolve { Nao, SeNaoVazio, Sempre };

// One piece of a group: a field list of the group's part, another group writer or pieces of its own;
// wrapped in Tag as Envolve says. A group that holds nothing but its rates (Taxas) is not written: the
// schema wants the values beside them.
struct TPeca {
  TCampos Campos{};
  TEscritorGrupo Escritor = nullptr;
  std::span<const TPeca> Pecas{};
  std::string_view Tag{};
  TEnvolve Envolve = TEnvolve::Nao;
  TCampos Taxas{};
};
using TPecas = std::span<const TPeca>;

// The document number of the access key.
enum class TDocumentoChave {
  AvulsaDeCPF,      // CNPJ_D02 when both it and CPF_C02a have a value, else CNPJ_C02
  AvulsaOuCNPJ,     // CNPJ_D02 when it has a value, else CNPJ_C02
  AvulsaCPFOuCNPJ,  // CNPJ_D02, else CPF_C02a, else CNPJ_C02
};

struct TEspecLeiaute {
  TCampos PartesNFe{}, PartesItem{};  // the header and item parts Incluir and IncluirItem walk
  TEscritores InfNFe{};               // the groups of infNFe, in order
  TDocumentoChave Documento = TDocumentoChave::AvulsaDeCPF;
  std::string_view DataEmissao{};     // the date of the access key
  TPecas Ide{}, Emit{}, Prod{}, Comb{}, Total{};
  TCampos DestId{}, DestEnder{}, DestFim{};
  bool DestEstrangeiro = false;       // an unidentified foreign recipient gets an empty idEstrangeiro
  TCampos Retirada{}, Entrega{};      // empty: every field of the part; else an empty CNPJ without CNPJ or CPF
  std::string_view RefNFe{}, RefNFeSig{}, RefCTe{};  // a signed-invoice reference takes the place of refNFe
  TCampos RefNF{}, RefNFP{}, RefECF{};
  std::string_view RECOPI{};
  TCampos Exporta{};
  TEscritores Imposto{}, PosImposto{};  // inside imposto, and after it in det
  TCampos Pag{}, Cartao{};              // a payment of detPag and its card
  bool GCred = false;                   // each presumed credit of the item in a gCred element
  TPecas IS{}, IBSCBS{};                // the selective tax and the IBS/CBS of an item (part UB)
  TCampos Exclusivos{};                 // the IBSCBS groups of which an item has one at most
};

extern const TEspecLeiaute kLeiaute_pl006e, kLeiaute_pl006r, kLeiaute_pl006s, kLeiaute_pl008a,
    kLeiaute_pl008g, kLeiaute_pl009, kLeiaute_pl009g, kLeiaute_pl009i, kLeiaute_pl009j, kLeiaute_pl009k,
    kLeiaute_pl009m, kLeiaute_pl009n, kLeiaute_pl009p, kLeiaute_pl010a, kLeiaute_pl010b;

// A package writer whose groups follow the given table.
template <class TPai, const TEspecLeiaute& Especificacao>
class TComLeiaute : public TPai {
public:
  const TEspecLeiaute* Leiaute() const override { return &Especificacao; }
  void AddDataSetsListaNFE() override { this->AdicionarPartes(Especificacao.PartesNFe, this->fPartsNFe); }
  void AddDataSetsListaItemNFe() override { this->AdicionarPartes(Especificacao.PartesItem, this->fPartsNFeItem); }
  void ConverterAuto(std::string& aResult) override { aResult = this->EscreverInfNFe(Especificacao); }
  void ConvPartA(std::string& aResult) override { aResult = this->EscreverInicioInfNFe(Especificacao); }
  void ConvPartB(std::string& aResult) override { aResult = this->EscreverIde(Especificacao); }
  void ConvPartC(std::string& aResult) override { aResult = this->EscreverEmit(Especificacao); }
  void ConvPartE(std::string& aResult) override { aResult = this->EscreverDest(Especificacao); }
  void ConvPartF(std::string& aResult) override { aResult = this->EscreverLocal('F', "retirada", Especificacao.Retirada); }
  void ConvPartG(std::string& aResult) override { aResult = this->EscreverLocal('G', "entrega", Especificacao.Entrega); }
  void ConvPartItens(std::string& aResult) override { aResult = this->EscreverItens(Especificacao); }
  void ConvPartI(std::string& aResult) override { aResult = this->EscreverProd(Especificacao); }
  void ConvPartL1(std::string& aResult) override { aResult = this->EscreverComb(Especificacao); }
  void ConvPartL2(std::string& aResult) override { aResult = this->EscreverRECOPI(Especificacao); }
  void ConvPartW(std::string& aResult) override { aResult = this->EscreverTotal(Especificacao); }
  void ConvPartX(std::string& aResult) override { aResult = this->EscreverTransp(true); }
  void ConvPartZ(std::string& aResult) override { aResult = this->EscreverInfAdic(true); }
  void ConvPartRef(std::string& aResult) override { aResult = this->EscreverNFref(Especificacao); }
  void ConvExporta(std::string& aResult) override { aResult = this->EscreverExporta(Especificacao); }
  void ConvPartYA(std::string& aResult) override { aResult = this->EscreverDetPag(Especificacao.Pag, Especificacao.Cartao); }
  void ConvPartI05G(std::string& aResult) override { aResult = this->EscreverCredPresumido(Especificacao.GCred); }
  void ConvPartUB(std::string& aResult) override { aResult = this->EscreverTributosItem(Especificacao); }
};

}  // namespace krv
