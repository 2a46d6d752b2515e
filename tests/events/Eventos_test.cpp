// The events component itself: the authorisation test of an answer and what the component owns or is lent.
#include "events/krvNFeEventos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/krvTarnX.h"

namespace krv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kResposta =
    "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><cStat>128</cStat>"
    "<retEvento><infEvento><cStat>%s</cStat></infEvento></retEvento>"
    "<retEvento><infEvento><cStat>135</cStat></infEvento></retEvento></retEnvEvento>";

std::string Resposta(const std::string& aCStat) {
  std::string s = kResposta;
  return s.replace(s.find("%s"), 2, aCStat);
}

TEST(EventosComponente, AnEventIsAuthorisedOnlyByTheFirstAnswersRegisteredCodes) {
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TkrvNFeEventos eventos{&tarn, &utils, nullptr};
  struct {
    std::string texto;
    bool autorizado;
  } casos[] = {
      {Resposta("135"), true}, {Resposta("136"), true}, {Resposta("573"), false},
      {Resposta("155"), false}, {"", false},            {"<retEnvEvento><cStat>135</cStat></retEnvEvento>", false},
      {"\xEF\xBB\xBF" + Resposta("135"), true},
  };
  for (const auto& c : casos) EXPECT_EQ(eventos.EventoAutorizado(c.texto), c.autorizado) << c.texto;

  const fs::path arquivo = fs::temp_directory_path() / ("krv-evento-" + std::to_string(::getpid()) + ".xml");
  std::ofstream(arquivo) << Resposta("136");
  EXPECT_TRUE(eventos.EventoAutorizado(arquivo.string()));
  fs::remove(arquivo);
}

TEST(EventosComponente, OwnsItsPrintSettingsAndItemListUntilTheHostLendsOthers) {
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TkrvNFeEventos eventos{&tarn, &utils, nullptr, nullptr, "erros"};
  EXPECT_EQ(eventos.DiretorioLogErro(), "erros");
  ASSERT_NE(eventos.ImpressaoCCeSettings(), nullptr);
  EXPECT_EQ(eventos.ImpressaoCCeSettings()->QtdeCopias(), 1);
  eventos.ImpressaoCCeSettings()->SetModeloRTM("cce.rtm");
  EXPECT_EQ(eventos.ImpressaoCCeSettings()->GetParams(), "ModeloRTM=cce.rtm\r\nLogotipoEmitente=\r\nQtdeCopias=1\r\n");

  TkrvImpressaoCCeSettings outra;
  eventos.SetImpressaoCCeSettings(&outra);
  EXPECT_EQ(eventos.ImpressaoCCeSettings(), &outra);
  ASSERT_NE(eventos.ItensQuantidade(), nullptr);
}

}  // namespace
}  // namespace krv
