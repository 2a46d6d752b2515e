// The web-service classes per manual version against the local authority simulator: which service
// name, envelope, SOAP action, result element and namespace each operation uses, and what comes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Exception.h"
#include "rtl/Strings.h"
#include "engine/ServicosWebTestEnv.h"
#include "engine/krvNFE30Intf.h"
#include "engine/krvNFE40Intf.h"
#include "engine/krvNFE50Intf.h"
#include "engine/krvNFE50aIntf.h"
#include "engine/krvNFE60Intf.h"

namespace krv::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kNfe = std::string(kNamespaceNFe);
constexpr const char* kChave = "35180906929383000163550010000000261000010301";

// The first element of a text (its name as written, prefix included).
std::string PrimeiroElemento(const std::string& aXml) {
  std::string::size_type p = 0;
  while ((p = aXml.find('<', p)) != std::string::npos && (aXml[p + 1] == '?' || aXml[p + 1] == '!')) ++p;
  if (p == std::string::npos) return {};
  const auto fim = aXml.find_first_of(" />", p + 1);
  return aXml.substr(p + 1, fim - p - 1);
}

class WebServicesTest : public ServicosWebTest {
 protected:
  // The request the simulator received last, as it recorded it (JSON).
  std::string UltimoPedido() { return Sim().Requests().back(); }
};

TEST_F(WebServicesTest, EachVersionMakesTheObjectOfItsClass) {
  struct Caso {
    TVersaoManual Versao;
    const std::type_info& Classe;
  } casos[] = {{vm202a, typeid(TkrvNFE30Intf)}, {vm30, typeid(TkrvNFE30Intf)},   {vm40, typeid(TkrvNFE40Intf)},
               {vm50, typeid(TkrvNFE50Intf)},   {vm50a, typeid(TkrvNFE50aIntf)}, {vm60, typeid(TkrvNFE60Intf)}};
  for (const Caso& c : casos) {
    Configurar(c.Versao);
    EXPECT_EQ(typeid(WS()), c.Classe) << VersaoManualParaTexto(c.Versao);
  }
}

TEST_F(WebServicesTest, Version60CompressesTheBatchTheSimulatorUnpacks) {
  Configurar(vm60);
  const std::string lote = Lote("7");
  WS().EnviarNF("7", lote, true);
  const std::string compactado = UltimoPedido();
  EXPECT_THAT(compactado, HasSubstr("nfeDadosMsgZip"));
  EXPECT_THAT(compactado, Not(HasSubstr("<enviNFe")));
  // The simulator took the same batch from the archive as from the plain send: the same answer.
  EXPECT_THAT(compactado, HasSubstr("\"cStat\": \"103\""));
  WS().EnviarNF("7", lote, false);
  EXPECT_THAT(UltimoPedido(), HasSubstr("\"cStat\": \"103\""));
}

TEST_F(WebServicesTest, Version60EnvelopesTakeTheContentAloneButTheLayout310Registration) {
  Configurar(vm60);
  WS().StatusDoServico();
  EXPECT_THAT(UltimoPost().Envelope, Not(HasSubstr("<cUF>35</cUF><versaoDados>")));
  EXPECT_THAT(UltimoPost().Envelope, HasSubstr("<consStatServ"));
  // A state that serves only the layout 3.10 query: the engine sets the record to 5.0a for the call.
  Nfe.NFeData().VersaoManual = vm50a;
  WS().ConsultarCadastro("SP", "<CNPJ>12345678000195</CNPJ>");
  EXPECT_THAT(UltimoPost().Url, EndsWith("chave=CadConsulta3"));
  EXPECT_EQ(UltimoPost().Acao, kNfe + "/wsdl/CadConsultaCadastro2/consultaCadastro2");
  EXPECT_THAT(UltimoPost().Envelope, HasSubstr("<cUF>35</cUF>"));
}

TEST_F(WebServicesTest, Version50aReducesTheRepliesOfItsList) {
  Configurar(vm50a);
  // Layout 3.10 messages: the simulator (layout 4.00) refuses them, and still answers in a ret element.
  EXPECT_EQ(PrimeiroElemento(WS().ConsultarNF(kChave)), "retConsSitNFe");
  EXPECT_EQ(UltimoPost().Acao, kNfe + "/wsdl/NfeConsulta3/nfeConsultaNF");
  EXPECT_THAT(UltimoPost().Url, EndsWith("chave=NfeConsulta3"));
  EXPECT_THAT(UltimoPost().Envelope, HasSubstr("<cUF>35</cUF>"));  // state code first, then the content
  EXPECT_EQ(PrimeiroElemento(WS().ConsultarRecibo("351000000000001")), "retConsReciNFe");
  EXPECT_EQ(PrimeiroElemento(WS().EnviarNF("1", Lote("1"), true)), "retEnviNFe");
  EXPECT_EQ(UltimoPost().Acao, kNfe + "/wsdl/NfeAutorizacao/nfeAutorizacaoLoteZip");
  // A status reply is not in its list: the first child of the body comes back.
  const std::string status = WS().StatusDoServico();
  EXPECT_EQ(PrimeiroElemento(status), "nfeResultMsg");
  EXPECT_THAT(status, HasSubstr("<retConsStatServ"));
  EXPECT_EQ(UltimoPost().Acao, kNfe + "/wsdl/NfeStatusServico3/nfeStatusServicoNF");
}

// The older versions read message and envelope from the state's template files and return the reply
// as it came.
class VersoesAntigasTest : public WebServicesTest {
 protected:
  void Modelo(TVersaoManual aVersao, const std::string& aNome, const std::string& aTexto) {
    Escrever(Modulo() + "Templates/" +
                 (aVersao == vm30   ? "vm30"
                  : aVersao == vm40 ? "vm40"
                                    : "vm50") +
                 "/SP/" + aNome,
             aTexto);
  }
  static std::string Envelope(const char* aServico) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Header><nfeCabecMsg xmlns=\"" +
           kNfe + "/wsdl/" + aServico +
           "\"><cUF>%s</cUF><versaoDados>4.00</versaoDados></nfeCabecMsg></soap12:Header><soap12:Body>"
           "<!-- serviço de teste --><nfeDadosMsg xmlns=\"" +
           kNfe + "/wsdl/" + aServico + "\">%s</nfeDadosMsg></soap12:Body></soap12:Envelope>";
  }
  static std::string Status() {
    return "<consStatServ xmlns=\"" + kNfe +
           "\" versao=\"4.00\"><tpAmb>%s</tpAmb><cUF>%s</cUF><xServ>STATUS</xServ></consStatServ>";
  }
};

// Every operation of every manual version, posted with its version's SOAP action: the simulator answers
// only the actions and the content type of the service it serves, so a wrong row of a version's table
// fails here. (vm202a shares the 3.0 class and table. The cancellation service of the older versions has
// no layout 4.00 counterpart, where cancelling is an event.) The older versions read message and
// envelope from the state's template files: they carry layout 4.00 messages here.
TEST_F(VersoesAntigasTest, EveryServiceOfEveryVersionIsAcceptedByTheAuthority) {
  const std::string inutilizacao =
      "<inutNFe xmlns=\"" + kNfe + "\" versao=\"4.00\"><infInut Id=\"ID35181234567800019555001000000001000000001\">"
      "<tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>18</ano><CNPJ>12345678000195</CNPJ><mod>55</mod>"
      "<serie>1</serie><nNFIni>1</nNFIni><nNFFin>1</nNFFin><xJust>Numeracao pulada por falha no sistema</xJust>"
      "</infInut></inutNFe>";
  struct Molde {
    const char* Nome;      // message template (3.0: message and envelope)
    const char* Servico;   // WSDL service of the envelope
    std::string Mensagem;  // 4.0 and 5.0
  };
  const Molde moldes[] = {
      {"pedido_status", "NfeStatusServico2", Status()},
      {"pedido_consultanf", "NfeConsulta2",
       "<consSitNFe xmlns=\"" + kNfe + "\" versao=\"4.00\"><tpAmb>%s</tpAmb><xServ>CONSULTAR</xServ><chNFe>%s</chNFe>"
       "</consSitNFe>"},
      {"pedido_consultarecibo", "NfeRetRecepcao2",
       "<consReciNFe xmlns=\"" + kNfe + "\" versao=\"4.00\"><tpAmb>%s</tpAmb><nRec>%s</nRec></consReciNFe>"},
      {"pedido_inutilizarnf", "NfeInutilizacao2", "%s"},
      {"pedido_consultacadastro", "CadConsultaCadastro2",
       "<ConsCad xmlns=\"" + kNfe + "\" versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>%s</UF>%s</infCons>"
       "</ConsCad>"},
      {"pedido_enviarnfe", "NfeRecepcao2", ""},
  };
  for (const Molde& m : moldes) {
    for (TVersaoManual v : {vm40, vm50}) {
      if (!m.Mensagem.empty()) Modelo(v, std::string(m.Nome) + ".xml", m.Mensagem);
      Modelo(v, std::string(m.Nome) + ".soap", Envelope(m.Servico));
    }
    // 3.0 fills one file as message and as envelope (the voiding's message has one argument): the state
    // code only, the batch envelope aside.
    std::string envelope = Envelope(m.Servico);
    if (!m.Mensagem.empty()) envelope = rtl::StringReplace(envelope, ">%s</nfeDadosMsg>", "></nfeDadosMsg>");
    Modelo(vm30, std::string(m.Nome) + ".xml", envelope);
  }

  struct Operacao {
    const char* Nome;
    TVersaoManual Desde;  // the first version that has it
    std::function<std::string(TkrvNFEInterface&)> Chamada;
    const char* Retorno;  // what 6.0 gives back of the reply
  };
  const Operacao operacoes[] = {
      {"status", vm30, [](TkrvNFEInterface& ws) { return ws.StatusDoServico(); }, "retConsStatServ"},
      {"consulta", vm30, [](TkrvNFEInterface& ws) { return ws.ConsultarNF(kChave); }, "retConsSitNFe"},
      {"recibo", vm30, [](TkrvNFEInterface& ws) { return ws.ConsultarRecibo("351000000000001"); }, "retConsReciNFe"},
      {"envio", vm30, [](TkrvNFEInterface& ws) { return ws.EnviarNF("1", Lote("1"), false); }, "retEnviNFe"},
      {"envio compactado", vm30, [](TkrvNFEInterface& ws) { return ws.EnviarNF("1", Lote("1"), true); },
       "retEnviNFe"},
      {"envio sincrono", vm50a,
       [](TkrvNFEInterface& ws) { return ws.EnviarNFSincrono("1", Lote("1", "1"), false); }, "retEnviNFe"},
      {"envio sincrono compactado", vm50a,
       [](TkrvNFEInterface& ws) { return ws.EnviarNFSincrono("1", Lote("1", "1"), true); }, "retEnviNFe"},
      {"inutilizacao", vm30, [&](TkrvNFEInterface& ws) { return ws.InutilizarNF(inutilizacao); }, "retInutNFe"},
      {"cadastro", vm30,
       [](TkrvNFEInterface& ws) { return ws.ConsultarCadastro("SP", "<CNPJ>12345678000195</CNPJ>"); }, "retConsCad"},
      // The body query comes before the GTIN reply's own name: the result element around it comes back.
      {"gtin", vm60, [](TkrvNFEInterface& ws) { return ws.ConsultarGTIN("7891000100103"); }, "nfeResultMsg"},
  };
  for (TVersaoManual versao : {vm30, vm40, vm50, vm50a, vm60}) {
    Configurar(versao);
    for (const Operacao& o : operacoes) {
      if (versao < o.Desde) continue;
      SCOPED_TRACE(VersaoManualParaTexto(versao) + " " + o.Nome);
      std::string resposta;
      EXPECT_NO_THROW(resposta = o.Chamada(WS()));
      EXPECT_THAT(UltimoPedido(), HasSubstr("\"status\": 200"));
      if (versao == vm60) {
        EXPECT_EQ(PrimeiroElemento(resposta), o.Retorno);
      }
    }
  }
  // 6.0 for a state that serves only the layout 3.10 registration query.
  Nfe.NFeData().VersaoManual = vm50a;
  EXPECT_NO_THROW(WS().ConsultarCadastro("SP", "<CNPJ>12345678000195</CNPJ>"));
  EXPECT_THAT(UltimoPedido(), HasSubstr("\"status\": 200"));
}

TEST_F(VersoesAntigasTest, Versions40And50PostTheirTemplateEnvelopesWithoutAccents) {
  for (TVersaoManual versao : {vm40, vm50}) {
    SCOPED_TRACE(VersaoManualParaTexto(versao));
    Modelo(versao, "pedido_status.xml", Status());
    Modelo(versao, "pedido_status.soap", Envelope("NfeStatusServico2"));
    Modelo(versao, "pedido_enviarnfe.soap", Envelope("NfeRecepcao2"));
    Configurar(versao);
    const std::string resposta = WS().StatusDoServico();
    EXPECT_THAT(resposta, StartsWith("<?xml"));  // the whole reply
    EXPECT_THAT(resposta, HasSubstr("<cStat>107</cStat>"));
    EXPECT_THAT(UltimoPost().Url, EndsWith("chave=NfeStatusServico2"));
    EXPECT_EQ(UltimoPost().Acao, kNfe + "/wsdl/NfeStatusServico2/nfeStatusServicoNF2");
    EXPECT_THAT(UltimoPost().Envelope, HasSubstr("<cUF>35</cUF><versaoDados>"));
    EXPECT_THAT(UltimoPost().Envelope, HasSubstr("<tpAmb>2</tpAmb><cUF>35</cUF>"));
    EXPECT_THAT(UltimoPost().Envelope, HasSubstr("servico de teste"));

    // These versions have no compressed send: the batch goes as it is.
    const std::string envio = WS().EnviarNF("1", Lote("1"), true);
    EXPECT_THAT(envio, HasSubstr("<retEnviNFe"));
    EXPECT_EQ(UltimoPost().Acao, kNfe + "/wsdl/NfeRecepcao2/nfeRecepcaoLote2");
    EXPECT_THAT(UltimoPost().Envelope, HasSubstr("<enviNFe"));
  }
}

TEST_F(VersoesAntigasTest, Version30FillsOneFileAsMessageAndEnvelope) {
  // Filled once with (environment, state code) as the message and once with (state code, message) as the
  // envelope; this file uses its first argument only, so the envelope carries the state code.
  Modelo(
      vm30, "pedido_status.xml",
      "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg xmlns=\"" +
          kNfe + "/wsdl/NFeStatusServico4\"><consStatServ xmlns=\"" + kNfe +
          "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>%s</cUF><xServ>STATUS</xServ></consStatServ></nfeDadosMsg>"
          "</soap12:Body></soap12:Envelope>");
  Configurar(vm30);
  const std::string resposta = WS().StatusDoServico();
  EXPECT_THAT(resposta, StartsWith("<?xml"));
  EXPECT_THAT(resposta, HasSubstr("<cUF>35</cUF>"));
  EXPECT_THAT(UltimoPost().Url, EndsWith("chave=NfeStatusServico"));
  EXPECT_EQ(UltimoPost().Acao, kNfe + "/wsdl/NfeStatusServico2/nfeStatusServicoNF2");
}

TEST_F(VersoesAntigasTest, AMissingTemplateFileNamesItsPath) {
  Configurar(vm50);
  try {
    WS().StatusDoServico();
    ADD_FAILURE() << "nothing was raised";
  } catch (const EkrvTemplateNotFoundException& e) {
    EXPECT_EQ(e.Message(), "Arquivo de template não encontrado: " + Modulo() + "Templates/vm50/SP/pedido_status.soap");
  }
  EXPECT_TRUE(Nfe.Tarn().Posts.empty());
}

TEST_F(WebServicesTest, OperationsAVersionLacksFailAsAbstract) {
  struct Caso {
    TVersaoManual Versao;
    std::function<void(TkrvNFEInterface&)> Chamada;
  } casos[] = {
      {vm50a, [](TkrvNFEInterface& ws) { ws.ConsultarGTIN("7891000100103"); }},
      {vm40, [](TkrvNFEInterface& ws) { ws.EnviarNFSincrono("1", "<enviNFe/>", false); }},
      {vm30, [](TkrvNFEInterface& ws) { ws.ConsultarGTIN("7891000100103"); }},
  };
  for (const Caso& c : casos) {
    Configurar(c.Versao);
    try {
      c.Chamada(WS());
      ADD_FAILURE() << VersaoManualParaTexto(c.Versao);
    } catch (const rtl::EAbstractError& e) {
      EXPECT_STREQ(e.what(), "Abstract Error");
    }
  }
  EXPECT_TRUE(Nfe.Tarn().Posts.empty());
  // The key is computed by the version classes that inherit it, not by the base.
  EXPECT_EQ(WS().CalculaChaveNFe("2018-09-25", "43", "06929383000163", "55", "1", "26", "00001030", "1"),
            "43180906929383000163550010000000261000010301");
}

TEST_F(WebServicesTest, AnEnvironmentWithoutItsServersFileHasNoAddressOfTheOther) {
  Configurar(vm60);
  ASSERT_THAT(WS().GetWSAddress("NfeStatusServico4", true), EndsWith("chave=NfeStatusServico4"));
  Nfe.SetAmbiente(akProducao);  // no production file is configured
  Nfe.AtualizarNFeData();
  ASSERT_NE(Nfe.NFeInterface(), nullptr);
  EXPECT_EQ(Nfe.NFeInterface()->GetWSAddress("NfeStatusServico4", false), "");
}

TEST_F(WebServicesTest, OperationModeChoosesTheSectionAndAMissingAddressFailsBeforeSending) {
  Configurar(vm60);
  Nfe.SetModoOperacao(moSVCAN);
  Nfe.AtualizarNFeData();
  EXPECT_EQ(PrimeiroElemento(WS().StatusDoServico()), "retConsStatServ");
  EXPECT_THAT(UltimoPost().Url, EndsWith("chave=SVCAN"));

  Nfe.SetModoOperacao(moSVCRS);
  Nfe.AtualizarNFeData();
  const auto posts = Nfe.Tarn().Posts.size();
  try {
    WS().StatusDoServico();
    ADD_FAILURE() << "nothing was raised";
  } catch (const EkrvNFeAddressException& e) {
    EXPECT_EQ(e.Message(), "Servidor para NfeStatusServico4 não definido no arquivo: " + Arquivo("servidores.ini"));
  }
  EXPECT_EQ(Nfe.Tarn().Posts.size(), posts);
  EXPECT_EQ(WS().GetWSAddress("NfeStatusServico4", false), "");

  // EPEC keeps the state's services.
  Nfe.SetModoOperacao(moEPEC);
  Nfe.AtualizarNFeData();
  EXPECT_THAT(WS().GetWSAddress("NfeStatusServico4", true), EndsWith("chave=NfeStatusServico4"));
}

TEST_F(WebServicesTest, AReplyThatIsNotXmlComesBackUnchanged) {
  Configurar(vm60);
  Nfe.SetUF("RJ");  // its status address answers with a broken envelope
  Nfe.AtualizarNFeData();
  const std::string resposta = WS().StatusDoServico();
  EXPECT_THAT(resposta, StartsWith("<soap:Envelope"));
  EXPECT_THAT(resposta, EndsWith("<retConsStatServ"));
}

TEST_F(WebServicesTest, CallerValuesCannotAddMarkupToTheRequest) {
  Configurar(vm60);
  const std::string pedido = WS().GetPedido_ConsultarNF("</chNFe><xServ>X</xServ><chNFe>");
  EXPECT_THAT(pedido, HasSubstr("<chNFe>&lt;/chNFe&gt;&lt;xServ&gt;X&lt;/xServ&gt;&lt;chNFe&gt;</chNFe>"));
  EXPECT_THAT(WS().GetPedido_ConsultaGTIN("1&2"), HasSubstr("<GTIN>1&amp;2</GTIN>"));
  // The signed documents go in whole, without their declaration and line breaks.
  EXPECT_EQ(WS().LimparXml("<?xml version=\"1.0\"?><a>\r\n<b/>\r\n</a><?xml version=\"1.0\"?>"),
            "<a><b/></a><?xml version=\"1.0\"?>");
}

}  // namespace
}  // namespace krv::test
