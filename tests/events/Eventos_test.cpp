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

// Exercises the events component directly, with no event sent. Answers built from one template go
// through EventoAutorizado as text and then as a file path, the print settings are read from the
// component's own object and then from a lent one, and one settings record is applied twice
// through Configurar with changes made in between. Each test builds its own component, so no state
// passes from one to the next.
constexpr const char* kResposta =
    "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><cStat>128</cStat>"
    "<retEvento><infEvento><cStat>%s</cStat></infEvento></retEvento>"
    "<retEvento><infEvento><cStat>135</cStat></infEvento></retEvento></retEnvEvento>";

// Fills only the first event's status; the batch's 128 and the second event's 135 stay fixed.
// Resposta("573") therefore holds a refused event followed by a registered one.
std::string Resposta(const std::string& aCStat) {
  std::string s = kResposta;
  return s.replace(s.find("%s"), 2, aCStat);
}

TEST(EventosComponente, AnEventIsAuthorisedOnlyByTheFirstAnswersRegisteredCodes) {
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TkrvNFeEventos eventos{&tarn, &utils, nullptr};
  // The 573 and 155 cases must fail although a 135 follows them, and a 135 outside any retEvento
  // does not count. A leading UTF-8 byte-order mark must not hide the answer.
  struct {
    std::string texto;
    bool autorizado;
  } casos[] = {
      {Resposta("135"), true}, {Resposta("136"), true}, {Resposta("573"), false},
      {Resposta("155"), false}, {"", false},            {"<retEnvEvento><cStat>135</cStat></retEnvEvento>", false},
      {"\xEF\xBB\xBF" + Resposta("135"), true},
  };
  for (const auto& c : casos) EXPECT_EQ(eventos.EventoAutorizado(c.texto), c.autorizado) << c.texto;

  // The process id keeps test runs going on at the same time from sharing the file.
  const fs::path arquivo = fs::temp_directory_path() / ("krv-evento-" + std::to_string(::getpid()) + ".xml");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the next
  // line reads it.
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
  // The text is compared whole, so the order of the names, the CRLF endings and the line kept for
  // an empty logo all matter.
  EXPECT_EQ(eventos.ImpressaoCCeSettings()->GetParams(), "ModeloRTM=cce.rtm\r\nLogotipoEmitente=\r\nQtdeCopias=1\r\n");

  TkrvImpressaoCCeSettings outra;
  eventos.SetImpressaoCCeSettings(&outra);
  // Comparing addresses shows that the lent object itself is in use, not a copy.
  EXPECT_EQ(eventos.ImpressaoCCeSettings(), &outra);
  ASSERT_NE(eventos.ItensQuantidade(), nullptr);
}

// The engine hands the settings in whole before every use: what a call changed on the component (the mode,
// the national environment) does not outlast the next record, and the CC-e print settings go into the
// print settings object in use, the host's own when it lent one.
TEST(EventosComponente, OneRecordSetsEverySettingAndReplacesWhatACallChanged) {
  TkrvTarnX tarn;
  TkrvTarnUtils utils;
  TkrvNFeEventos eventos{&tarn, &utils, nullptr};
  TkrvImpressaoCCeSettings doHost;
  eventos.SetImpressaoCCeSettings(&doHost);

  TkrvNFeEventosConfig c;
  c.CNPJ = "06929383000163";
  c.UF = "PR";
  c.UFWS = "PR";
  c.VersaoManual = vm60;
  c.Ambiente = akHomologacao;
  c.ModoOperacao = moNormal;
  c.DiretorioLog = "log/";
  c.DiretorioDownloads = "baixados/";
  c.AnexarDanfePDF = true;
  c.ImpressaoCCeSettings.QtdeCopias = 3;
  c.ImpressaoCCeSettings.ModeloRTM = "cce.rtm";
  eventos.Configurar(c);
  eventos.SetModoOperacao(moSVCRS);
  eventos.ConfigurarWsNacional();
  // Proves the change took hold; without it, the PR expected below could pass with nothing to
  // undo.
  EXPECT_EQ(eventos.UF(), "AN");

  eventos.Configurar(c);
  EXPECT_EQ(eventos.UF(), "PR");
  EXPECT_EQ(eventos.UFWS(), "PR");
  EXPECT_EQ(eventos.ModoOperacao(), moNormal);
  EXPECT_EQ(eventos.CNPJ(), "06929383000163");
  EXPECT_EQ(eventos.VersaoManual(), vm60);
  EXPECT_EQ(eventos.Ambiente(), akHomologacao);
  EXPECT_EQ(eventos.DiretorioLog(), "log/");
  EXPECT_EQ(eventos.DiretorioDownloads(), "baixados/");
  EXPECT_TRUE(eventos.AnexarDanfePDF());
  // A new settings object starts at 1 copy, as the test above shows, so 3 can only come from the
  // record.
  EXPECT_EQ(doHost.QtdeCopias(), 3);
  EXPECT_EQ(doHost.ModeloRTM(), "cce.rtm");
  EXPECT_EQ(eventos.ImpressaoCCeSettings(), &doHost);
}

}  // namespace
}  // namespace krv
