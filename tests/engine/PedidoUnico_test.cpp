// The request an operation checks against the schema is the one it posts, and the servers file the
// engine finds is the one it opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeTemplates.h"
#include "rtl/IniFile.h"
#include "engine/ServicosWebTestEnv.h"
#include "interop/tarnwick/krvTarnUtils.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Keeps the request each schema check passed; aAposValidar runs right after the check.
class TNFeValidando : public TNFeGravador {
 public:
  std::string Validado;
  std::function<void()> AposValidar;

  void ValidarEsquemaXml(const std::string& aXml, const std::string& aComando) override {
    TNFeGravador::ValidarEsquemaXml(aXml, aComando);
    Validado = aXml;
    if (AposValidar) AposValidar();
  }
};

class PedidoUnicoTest : public ServicosWebTest {
 protected:
  // Manual version 4.0, whose templates are files of the state's folder: the layout 4.00 messages and
  // envelopes that take the state code and the content.
  void ConfigurarVersao40() {
    for (const std::string nome : {"pedido_status", "pedido_consultanf", "pedido_consultarecibo",
                                   "pedido_consultacadastro"}) {
      Modelo(nome + ".xml", TkrvNFeTemplates::LoadTemplate(vm60, "SP", nome + ".xml", nullptr));
      Modelo(nome + ".soap",
             "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Header>"
             "<nfeCabecMsg><cUF>%s</cUF></nfeCabecMsg></soap12:Header><soap12:Body><nfeDadosMsg>%s</nfeDadosMsg>"
             "</soap12:Body></soap12:Envelope>");
    }
    LinkSchemaFolder(Modulo() + "Esquemas/vm40");
    Escrever(Arquivo("servidores.ini"), Servidores());
    ConfigurarNoSimulador(Motor, Arquivo("servidores.ini"));
    Motor.SetCNPJ("12345678000195");
    Motor.SetDiretorioTemplates(Modulo() + "Templates/");
    Motor.ObterTarn();
    Motor.SetVersaoManual(vm40);
  }
  void Modelo(const std::string& aNome, const std::string& aTexto) {
    Escrever(Modulo() + "Templates/vm40/SP/" + aNome, aTexto);
  }

  TNFeValidando Motor;
};

// The message template changes on disk once the request was checked: what goes out is still the
// checked request, read once.
TEST_F(PedidoUnicoTest, TheCheckedRequestIsThePostedOne) {
  ConfigurarVersao40();
  struct Caso {
    const char* Nome;
    const char* Modelo;
    bool Escapado;
    std::function<void()> Operacao;
  } casos[] = {
      {"status", "pedido_status.xml", false, [&] { Motor.StatusDoServico(); }},
      {"consulta", "pedido_consultanf.xml", true, [&] { Motor.ConsultarNF(std::string(44, '3')); }},
      {"recibo", "pedido_consultarecibo.xml", true, [&] { Motor.ConsultarRecibo("351000000000001"); }},
      {"cadastro", "pedido_consultacadastro.xml", true, [&] { Motor.ConsultarCadastro("12345678000195", "CNPJ", ""); }},
  };
  TkrvTarnUtils utils;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Motor.Validado.clear();
    Motor.AposValidar = [&] { Modelo(c.Modelo, "<segundaLeitura/>"); };
    c.Operacao();
    ASSERT_FALSE(Motor.Validado.empty());
    const std::string& envelope = Motor.Tarn().Posts.back().Envelope;
    EXPECT_THAT(envelope, HasSubstr(c.Escapado ? utils.Escape(Motor.Validado) : Motor.Validado));
    EXPECT_THAT(envelope, Not(HasSubstr("segundaLeitura")));
  }
}

// Every spelling of the setting that names the file finds it for the checks and opens it; a missing
// file is missing for both.
TEST_F(PedidoUnicoTest, TheServersFileCheckedIsTheOneOpened) {
  Escrever(Arquivo("sub/Servidores.ini"), "[SP]\r\nNfeStatusServico4=https://hom\r\n");
  struct Caso {
    std::string Configurado;
    bool Existe;
  } casos[] = {
      {"sub/Servidores.ini", true},          {"sub\\servidores.INI", true},  {"SUB/SERVIDORES.INI", true},
      {Modulo() + "sub/Servidores.ini", true}, {"sub/outro.ini", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Configurado);
    TkrvNFe nfe;
    nfe.ObterTarn();
    nfe.SetArquivoServidoresHom(c.Configurado);
    nfe.AtualizarNFeData();
    if (c.Existe) {
      ASSERT_NE(nfe.NFeData().ServersIni, nullptr);
      EXPECT_EQ(nfe.NFeData().ServersIni, &nfe.ObterServersIni());
      EXPECT_EQ(nfe.ObterServersIni().FileName(), Modulo() + "sub/Servidores.ini");
      EXPECT_NO_THROW(nfe.ObterNFeInterface());
    } else {
      EXPECT_EQ(nfe.NFeData().ServersIni, nullptr);
      EXPECT_THAT(MensagemDe<EkrvFileNotFoundException>([&] { nfe.ObterServersIni(); }),
                  HasSubstr(Modulo() + "sub/outro.ini"));
      EXPECT_THAT(MensagemDe<EkrvNFeConfigException>([&] { nfe.ObterNFeInterface(); }), HasSubstr("não encontrado"));
    }
  }
}

}  // namespace
}  // namespace krv::test
