// The contingency entry of an NF-e of layout 3.10 (table 5.0a): the whole instant of dhCont, date and time
// zone included, against the rule clock; more than five whole minutes ahead fails, and so does an emission
// dated before the contingency.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/krvNFeException.h"
#include "datasets/krvNFeDataSets.h"
#include "rtl/DateTime.h"
#include "rules/krvCatalogoRegras.h"
#include "support/TestEnv.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

// The instant aUtc written as a date-time of the time zone aFusoMinutos east of UTC.
std::string DataHora(rtl::TDateTime aUtc, int aFusoMinutos) {
  char fuso[32];
  const int minutos = aFusoMinutos < 0 ? -aFusoMinutos : aFusoMinutos;
  std::snprintf(fuso, sizeof fuso, "%c%02d:%02d", aFusoMinutos < 0 ? '-' : '+', minutos / 60, minutos % 60);
  return rtl::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", aUtc + aFusoMinutos / 1440.0) + fuso;
}

TEST(RegrasContingencia, GB28UnderTable50aComparesTheWholeInstantOfTheContingency) {
  constexpr double kMinuto = 1.0 / 1440.0;
  struct Caso {
    const char* Nome;
    double Agora;         // the rule clock, local time
    double Contingencia;  // minutes from now
    int Fuso;             // the zone the contingency is written in: minutes east of the local one
    double Emissao;       // days from the contingency
    bool Falha;
  } const casos[] = {
      {"four minutes ahead", rtl::EncodeDate(2024, 5, 10) + 0.5, 4, 0, 0, false},
      {"five and a half minutes ahead", rtl::EncodeDate(2024, 5, 10) + 0.5, 5.5, 0, 0, false},
      {"six minutes ahead", rtl::EncodeDate(2024, 5, 10) + 0.5, 6, 0, 0, true},
      {"entered before midnight, tested after it", rtl::EncodeDate(2024, 5, 10) + 2 * kMinuto, -4, 0, 0, false},
      {"four minutes behind, written two hours east", rtl::EncodeDate(2024, 5, 10) + 0.5, -4, 120, 0, false},
      {"six minutes ahead, written an hour west", rtl::EncodeDate(2024, 5, 10) + 0.5, 6, -60, 0, true},
      {"an hour ago, the emission the day before", rtl::EncodeDate(2024, 5, 10) + 0.5, -60, 0, -1, true},
      {"an hour ago, the emission the same day", rtl::EncodeDate(2024, 5, 10) + 0.5, -60, 0, 0, false},
  };
  krv::test::TempDir dir;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    SetRelogioRegras([&] { return c.Agora; });
    const int local = rtl::LocalUtcOffsetMinutes(c.Agora);
    const rtl::TDateTime agoraUtc = c.Agora - local / 1440.0;
    TkrvNFeDataSets nfe;
    nfe.SetVersaoEsquema(pl_008i2);
    nfe.SetXMLDicionario(krv::test::SourceDir() + "resources/Templates/Conversor/NFeDataSets.xml");
    nfe.SetDiretorioLogErro(dir.Path());
    nfe.Incluir();
    const std::string contingencia = DataHora(agoraUtc + c.Contingencia * kMinuto, local + c.Fuso);
    nfe.Campo("dhCont_B28").SetAsString(contingencia);
    nfe.Campo("dhEmi_B09").SetAsString(DataHora(agoraUtc + c.Contingencia * kMinuto + c.Emissao, local + c.Fuso));
    auto regra = TCatalogoRegras::Global().Criar({"GB28", vm50a, "", false, vm50a}, dir.Path());
    regra->SetDataSet(&nfe.Escritor());
    const std::string mensagem = MessageOf<EkrvNFeRuleException>([&] { regra->execute(); });
    EXPECT_EQ(mensagem, c.Falha ? "[GB28]: 558 - Rejeição: Data de entrada em contingência posterior a data de "
                                  "emissão.\r\nVerifique o Campo: dhCont_B28"
                                : "<nothing raised>")
        << contingencia;
  }
  SetRelogioRegras(nullptr);
}

}  // namespace
