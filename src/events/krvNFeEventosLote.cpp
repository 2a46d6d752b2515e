// Events described instead of argued: a dataset or a TX2 text of key=value lines gives the header and the
// items of one tax-reform event or event cancellation, and the kind table sends it through the field form
// of its operation. The kind is found by containment in "Documento", so the order of the table matters.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datasets/table/krvTable.h"
#include "events/krvNFeEventos.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace krv {

namespace {

using TValoresItem = std::vector<std::string>;

// The fields of an item group, in the order of its record.
struct TGrupoItens {
  const char* Nome;
  std::vector<const char*> Campos;
};

const TGrupoItens kCredito{"CREDITO", {"nItem_P24", "vCredIBS_P25", "vCredCBS_P26"}};
const TGrupoItens kConsumo{"CONSUMO",
                           {"nItem_P24", "vIBS_P25", "vCBS_P26", "qConsumo_P28", "uConsumo_P29", "refNF_P31",
                            "nItemRefNFe_P32"}};
const TGrupoItens kImobilizacao{"IMOBILIZACAO",
                                {"nItem_P24", "vIBS_P25", "vCBS_P26", "qImobilizado_P27", "uImobilizado_P28"}};
const TGrupoItens kPerecido{"PERECIMENTO",
                            {"nItem_P24", "vIBS_P25", "vCBS_P26", "qPerecimento_P28", "uPerecimento_P29", "vIBS_P31",
                             "vCBS_P32"}};
const TGrupoItens kCreditoPresumido{"CREDPRES",
                                    {"nItem_P24", "vBC_P25", "cCredPres_P27", "pCredPres_P28", "vCredPres_P29",
                                     "cCredPres_P31", "pCredPres_P32", "vCredPres_P33"}};
const TGrupoItens kPerecimentoTransporte{"PERECIMENTO",
                                         {"nItem_P24", "vIBS_P25", "vCBS_P26", "qPerecimento_P28", "uPerecimento_P29"}};
const TGrupoItens kNaoFornecido{"ITEMNAOFORNECIDO",
                                {"nItem_P24", "vIBS_P25", "vCBS_P26", "qNaoFornecida_P28", "uNaoFornecida_P29"}};
const TGrupoItens kCombustivel{"CONSUMOCOMB", {"nItem_P24", "vIBS_P25", "vCBS_P26", "qComb_P28", "uComb_P29"}};
// The records after a cancellation's header: read, as hosts fill them, but the cancellation sends its header.
const TGrupoItens kCancelados{"", {"Documento", "nProtEvento_P24"}};

// The TX2 part names, in the order they are tried; a kind-bound name counts only for that "Documento".
struct TParte {
  const char* Nome;
  const char* SoParaDocumento;  // nullptr: any
  const TGrupoItens* Grupo;     // nullptr: a group whose lines are ignored
};
const TParte kPartes[] = {
    {"CREDITO", nullptr, &kCredito},
    {"EFETIVOPAGAMENTO", nullptr, nullptr},
    {"CONSUMO", "E211120", &kConsumo},
    {"IMOBILIZACAO", nullptr, &kImobilizacao},
    {"PERECIMENTO", "E112130", &kPerecido},
    {"CREDPRES", nullptr, &kCreditoPresumido},
    {"PERECIMENTO", "E211124", &kPerecimentoTransporte},
    {"ITEMNAOFORNECIDO", nullptr, &kNaoFornecido},
    {"CONSUMOCOMB", nullptr, &kCombustivel},
};

struct TEventoDescrito {
  std::string Documento, IdLote, ChaveNota, Orgao, DataHoraEvento, VersaoAplicativo, FusoHorario, TipoAutor,
      IndAceitacao, NProtEvento, TpEventoAut, DPrevEntrega;
  int SequenciaEvento = 0;
  std::map<const TGrupoItens*, std::vector<TValoresItem>> Itens;

  // The code of the cancelled event: "Documento" without its "CANCELARE".
  void DefinirEventoCancelado() {
    TpEventoAut = rtl::StringReplace(Documento, "CANCELARE", "", rtl::TReplaceFlags::rfReplaceAllIgnoreCase);
  }
};

struct TCampoCabecalho {
  const char* Nome;
  std::string TEventoDescrito::*Campo;
};
// The text header values every kind sends; "SequenciaEvento" follows them.
const TCampoCabecalho kComuns[] = {
    {"idLote", &TEventoDescrito::IdLote},
    {"ChaveNota", &TEventoDescrito::ChaveNota},
    {"Orgao", &TEventoDescrito::Orgao},
    {"DataHoraEvento", &TEventoDescrito::DataHoraEvento},
    {"VersaoAplicativo", &TEventoDescrito::VersaoAplicativo},
    {"FusoHorario", &TEventoDescrito::FusoHorario},
};
const TCampoCabecalho kTipoAutor{"tipoAutor", &TEventoDescrito::TipoAutor};
const TCampoCabecalho kIndAceitacao{"indAceitacao_P23", &TEventoDescrito::IndAceitacao};
const TCampoCabecalho kNProtEvento{"nProtEvento_P24", &TEventoDescrito::NProtEvento};
const TCampoCabecalho kDPrevEntrega{"dPrevEntrega_P23", &TEventoDescrito::DPrevEntrega};

template <class TRec, std::size_t... I>
TRec Registro(const TValoresItem& aValores, std::index_sequence<I...>) {
  return TRec{aValores.at(I)...};
}

// The items of group aGrupo as records of N fields.
template <class TRec, std::size_t N>
std::vector<TRec> Registros(const TEventoDescrito& e, const TGrupoItens& aGrupo) {
  std::vector<TRec> registros;
  const auto itens = e.Itens.find(&aGrupo);
  if (itens != e.Itens.end())
    for (const TValoresItem& v : itens->second) registros.push_back(Registro<TRec>(v, std::make_index_sequence<N>{}));
  return registros;
}

struct TTipoEventoDescrito {
  const char* Documento;                        // contained in "Documento"
  std::vector<const TCampoCabecalho*> Extras;   // dataset header fields besides the common ones
  const TGrupoItens* Grupo;                     // dataset: every record after the header
  std::string (*Enviar)(TkrvNFeEventos&, const TEventoDescrito&);
};

// Every kind through the field form of its operation, in its own argument order.
const TTipoEventoDescrito kTipos[] = {
    {"CANCELAR", {&kNProtEvento}, &kCancelados,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarCancelamentoDeEvento(e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo,
                                            e.FusoHorario, e.TpEventoAut, e.NProtEvento, e.SequenciaEvento);
     }},
    {"E211150", {}, &kCredito,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarApropriacaoCredito(e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo,
                                          e.FusoHorario, e.SequenciaEvento,
                                          Registros<TkrvCreditoItemRec, 3>(e, kCredito));
     }},
    {"E112110", {}, nullptr,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarEfetivoPagamento(e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo,
                                        e.FusoHorario, e.SequenciaEvento);
     }},
    {"E211120", {&kTipoAutor}, &kConsumo,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarConsumoPessoal(e.IdLote, e.ChaveNota, e.Orgao, e.TipoAutor, e.DataHoraEvento,
                                      e.VersaoAplicativo, e.FusoHorario, e.SequenciaEvento,
                                      Registros<TkrvConsumoPessoalItemRec, 7>(e, kConsumo));
     }},
    {"E212110", {&kTipoAutor, &kIndAceitacao}, nullptr,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarManifestacaoTransferenciaIBS(e.ChaveNota, e.Orgao, e.DataHoraEvento, e.IdLote, e.Orgao,
                                                    e.TipoAutor, e.VersaoAplicativo, e.FusoHorario, e.IndAceitacao,
                                                    e.SequenciaEvento);
     }},
    {"E212120", {&kTipoAutor, &kIndAceitacao}, nullptr,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarManifestacaoTransferenciaCBS(e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento,
                                                    e.VersaoAplicativo, e.FusoHorario, e.SequenciaEvento,
                                                    e.IndAceitacao);
     }},
    {"E211130", {}, &kImobilizacao,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarImobilizacaoItem(e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo,
                                        e.FusoHorario, e.SequenciaEvento,
                                        Registros<TkrvImobilizacaoItemRec, 5>(e, kImobilizacao));
     }},
    {"E112130", {}, &kPerecido,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarOcorrenciaPercaTransporteFornecedor(e.IdLote, e.ChaveNota, e.Orgao, e.TipoAutor,
                                                           e.DataHoraEvento, e.VersaoAplicativo, e.FusoHorario,
                                                           e.SequenciaEvento,
                                                           Registros<TkrvPerecidoItemRec, 7>(e, kPerecido));
     }},
    {"E211110", {}, &kCreditoPresumido,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarApropriacaoCreditoPresumido(
           e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo, e.FusoHorario, e.SequenciaEvento,
           Registros<TkrvCreditoPresumidoItemRec, 8>(e, kCreditoPresumido));
     }},
    {"E211124", {}, &kPerecimentoTransporte,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarPerecimentoTransporte(
           e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo, e.FusoHorario, e.SequenciaEvento,
           Registros<TkrvPerecimentoTransporteItemRec, 5>(e, kPerecimentoTransporte));
     }},
    {"E211128", {&kIndAceitacao}, nullptr,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarAceiteDebito(e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo,
                                    e.FusoHorario, e.SequenciaEvento, e.IndAceitacao);
     }},
    {"E112140", {}, &kNaoFornecido,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarFornecimentoNaoRealizado(
           e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo, e.FusoHorario, e.SequenciaEvento,
           Registros<TkrvFornecimentoNaoRealizadoItemRec, 5>(e, kNaoFornecido));
     }},
    {"E211140", {}, &kCombustivel,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarApropriacaoCreditoCombustivel(
           e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento, e.VersaoAplicativo, e.FusoHorario, e.SequenciaEvento,
           Registros<TkrvCreditoCombustivelItemRec, 5>(e, kCombustivel));
     }},
    {"E112150", {&kDPrevEntrega}, nullptr,
     [](TkrvNFeEventos& ev, const TEventoDescrito& e) {
       return ev.EnviarAtualizacaoDataEntrega(e.IdLote, e.ChaveNota, e.Orgao, e.DataHoraEvento,
                                              e.VersaoAplicativo, e.FusoHorario, e.DPrevEntrega, e.SequenciaEvento);
     }},
};

bool Contem(std::string_view aTexto, std::string_view aParte) {
  return rtl::UpperCase(aTexto).find(rtl::UpperCase(aParte)) != std::string::npos;
}

const TTipoEventoDescrito* TipoDo(const std::string& aDocumento) {
  for (const TTipoEventoDescrito& t : kTipos)
    if (Contem(aDocumento, t.Documento)) return &t;
  return nullptr;
}

std::string Enviar(TkrvNFeEventos& aEventos, const TEventoDescrito& e, const TTipoEventoDescrito* aTipo) {
  if (!aTipo)
    throw rtl::Exception(
        rtl::Format("Documento \"%s\" não é um evento conhecido ou implementado.", {e.Documento}));
  return aTipo->Enviar(aEventos, e);
}

// A field of the current record by name (any case); a missing one fails as the dataset does.
std::string Campo(const table::TTable& aDataSet, const char* aNome) {
  const table::TField* campo = aDataSet.FindField(aNome);
  if (!campo) throw rtl::Exception(rtl::Format("%s: Campo '%s' não encontrado", {aDataSet.Name(), aNome}));
  return campo->AsString();
}

// One line of a TX2 event outside an item group; the part it opens, if any, in aParte.
void LerCabecalho(TEventoDescrito& e, const std::string& aChave, const std::string& aValor, bool& aAbreParte) {
  if (rtl::SameText(aChave, "Documento")) {
    e.Documento = aValor;
    return;
  }
  for (const TCampoCabecalho& c : kComuns)
    if (Contem(aChave, c.Nome)) {
      e.*c.Campo = aValor;
      return;
    }
  if (Contem(aChave, "SequenciaEvento")) {
    e.SequenciaEvento = static_cast<int>(rtl::StrToIntDef(aValor, 1));
  } else if (Contem(aChave, kTipoAutor.Nome)) {
    e.TipoAutor = aValor;
  } else if (Contem(aChave, "INCLUIRPARTE")) {
    aAbreParte = true;
  } else if (Contem(aChave, kIndAceitacao.Nome)) {
    e.IndAceitacao = aValor;
  } else if (Contem(aChave, kNProtEvento.Nome)) {
    e.NProtEvento = aValor;
    e.DefinirEventoCancelado();
  } else if (Contem(aChave, kDPrevEntrega.Nome)) {
    e.DPrevEntrega = aValor;
  }
}

const TGrupoItens* GrupoDaParte(const std::string& aNome, const std::string& aDocumento) {
  for (const TParte& p : kPartes)
    if ((!p.SoParaDocumento || aDocumento == p.SoParaDocumento) && Contem(aNome, p.Nome)) return p.Grupo;
  return nullptr;
}

}  // namespace

std::string TkrvNFeEventos::EnviarEventosDataSet(table::TTable* aDataSet) {
  if (aDataSet && aDataSet->Active()) aDataSet->First();
  if (!aDataSet || !aDataSet->Active() || aDataSet->Eof())
    throw rtl::Exception("O DataSet fornecido é nulo ou está vazio.");
  TEventoDescrito e;
  e.Documento = Campo(*aDataSet, "Documento");
  for (const TCampoCabecalho& c : kComuns) e.*c.Campo = Campo(*aDataSet, c.Nome);
  e.SequenciaEvento = static_cast<int>(rtl::StrToInt(Campo(*aDataSet, "SequenciaEvento")));
  const TTipoEventoDescrito* tipo = TipoDo(e.Documento);
  if (tipo) {
    for (const TCampoCabecalho* c : tipo->Extras) e.*c->Campo = Campo(*aDataSet, c->Nome);
    if (tipo->Grupo == &kCancelados) e.DefinirEventoCancelado();
    if (tipo->Grupo) {
      std::vector<TValoresItem>& itens = e.Itens[tipo->Grupo];
      for (aDataSet->Next(); !aDataSet->Eof(); aDataSet->Next()) {
        TValoresItem item;
        for (const char* nome : tipo->Grupo->Campos) item.push_back(Campo(*aDataSet, nome));
        itens.push_back(std::move(item));
      }
    }
  }
  return Enviar(*this, e, tipo);
}

std::string TkrvNFeEventos::EnviarEventosTX2(const std::string& aEventoTX2) {
  rtl::TStringList linhas;
  linhas.SetText(aEventoTX2);
  TEventoDescrito e;
  bool emParte = false;
  const TGrupoItens* grupo = nullptr;  // of the open part; nullptr: its lines are ignored
  TValoresItem item;
  for (int i = 0; i < linhas.Count(); ++i) {
    const std::string& linha = linhas[i];
    const std::size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
    if (!emParte) {
      LerCabecalho(e, chave, valor, emParte);
      if (emParte) {
        grupo = GrupoDaParte(valor, e.Documento);
        item.assign(grupo ? grupo->Campos.size() : 0, std::string());
      }
    } else if (rtl::SameText(chave, "SALVARPARTE")) {
      if (grupo) e.Itens[grupo].push_back(std::move(item));
      emParte = false;
    } else if (grupo) {
      for (std::size_t c = 0; c < grupo->Campos.size(); ++c)
        if (Contem(chave, grupo->Campos[c])) {
          item[c] = valor;
          break;
        }
    }
  }
  return Enviar(*this, e, TipoDo(e.Documento));
}

}  // namespace krv
