// The settings of the events component: one record of the base's and one of the component's own, handed
// in whole by the engine before each use (TkrvNFeEventos::Configurar).
#pragma once

#include <string>

#include "common/krvNFeType.h"

namespace krv {

// What every event operation reads (TkrvEventos).
struct TkrvEventosConfig {
  bool ValidarEsquemaAntesEnvio = false;
  TOnLogEventNFe OnLog = {};
  std::string CNPJ = {};
  std::string ArquivoServidoresProd = {}, ArquivoServidoresHom = {};
  std::string DiretorioEsquemas = {}, DiretorioLog = {}, DiretorioTemplates = {};
  TAmbienteKind Ambiente = akProducao;
  std::string UF = {}, UFWS = {};
  std::string DiretorioXmlDestinatario = {};
  TVersaoManual VersaoManual = vm202a;
  std::string DiretorioLogErro = {};
  TModoOperacao ModoOperacao = moNormal;
  std::string CNPJSH = {}, VersaoProduto = {}, Key = {};
};

// What the component adds: downloads, the cancellation's recipient-file event, the CC-e print and e-mail.
struct TkrvNFeEventosProprios {
  std::string DiretorioDownloads = {};  // the stored setting: empty when never set
  TOnXmlCanDestinatarioEvent OnXmlCanDestinatario = {};
  struct {
    int QtdeCopias = 1;
    std::string LogotipoEmitente = {}, ModeloRTM = {}, LineDelimiter = {};
  } ImpressaoCCeSettings = {};
  bool AnexarDanfePDF = false;
  std::string DiretorioTemporario = {};
  TOnDownloadNFeEvent OnDownloadNFe = {};
};

struct TkrvNFeEventosConfig : TkrvEventosConfig, TkrvNFeEventosProprios {};

}  // namespace krv
