// The catalogue of the DANFE print datasets: names, the versions that have them, their links and their
// field lists. The report templates address every dataset and field by these names.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "common/krvNFeType.h"
#include "datasets/table/krvTable.h"

namespace krv {

// In the order the print data creates them.
enum class TDanfeDataSet : int {
  Dados,
  DadosItens,
  vol,
  DadosCobranca,
  DadosFatura,
  DadosLotesMedicamento,
  DadosLotesRastreabilidade,
  DadosVeiculosNovos,
  DadosPagamento,
  DadosDeclaracoesImportacao,
  DadosLocalRetirada,
  DadosLocalEntrega,
  DadosObsCont,
  DadosNFeReferenciada,
  DadosNF1AReferenciada,
  DadosNFProdutorRuralReferenciada,
  DadosCupomFiscalReferenciado,
  DadosCTeReferenciado,
};
inline constexpr std::size_t kDanfeDataSetCount = 18;

enum class TDanfeExiste { Sempre, AntesVm60, SoVm60 };

struct TDanfeDataSetDef {
  TDanfeDataSet Id;
  std::string_view Nome;
  TDanfeExiste Existe;
  int Master;  // a TDanfeDataSet, or -1 for none
  std::string_view IndexFieldNames;
  std::string_view MasterFields;
};

const std::array<TDanfeDataSetDef, kDanfeDataSetCount>& DanfeDataSets();
const TDanfeDataSetDef& DanfeDataSetDef(TDanfeDataSet aId);
bool DanfeDataSetExiste(TDanfeDataSet aId, TVersaoManual aVersao);
// The order in which the details are linked; a master lists its details in the reverse order.
const std::array<TDanfeDataSet, 17>& DanfeOrdemLigacao();
// The field definitions of a dataset in the given version (DadosItens differs in vm60).
std::vector<table::TFieldDef> DanfeCampos(TDanfeDataSet aId, TVersaoManual aVersao);

}  // namespace krv
