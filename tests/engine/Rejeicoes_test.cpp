// What the authority refuses, one request for each of its rules: each is refused by the simulator with
// the authority's code and text, and the engine hands both to the caller. And what it accepts: a valid
// NF-e of every state of the shipped servers files, authorised by that state's own section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/krvNFeUtils.h"
#include "rtl/DateTime.h"
#include "rtl/IniFile.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "engine/ServicosWebTestEnv.h"
#include "engine/SimuladorEnv.h"

namespace krv::test {
namespace {

constexpr const char* kCNPJ = "12345678000195";

class RejeicoesTest : public SimuladorTest {
protected:
  RejeicoesTest() { Configurar(nfe); }

  static std::string CStatNota(const std::string& aResposta) { return ObterValorTagFilho("infProt", "cStat", aResposta); }
  static std::string MotivoNota(const std::string& aResposta) {
    return ObterValorTagFilho("infProt", "xMotivo", aResposta);
  }
  // "cStat xMotivo" of the one NF-e of a synchronous batch, or of the batch when it was refused whole.
  std::string Enviar(const std::string& aNota) {
    const std::string resposta = nfe.EnviarNFSincrono("1", nfe.AssinarNota(aNota), false);
    if (CStatNota(resposta).empty()) return ObterValorTag("cStat", resposta) + " " + ObterValorTag("xMotivo", resposta);
    return CStatNota(resposta) + " " + MotivoNota(resposta);
  }
  // The receipt number of an NF-e sent in an asynchronous batch (and authorised).
  std::string Autorizar(const std::string& aNota) {
    const std::string recibo = ObterNumeroRecibo(nfe.EnviarNF("2", nfe.AssinarNota(aNota), false));
    EXPECT_EQ(CStatNota(nfe.ConsultarRecibo(recibo)), "100");
    return recibo;
  }
  std::string Inutilizar(int aInicial, int aFinal) {
    std::string id;
    const std::string resposta =
        nfe.InutilizarNF(id, rtl::FormatDateTime("yy", rtl::Now()), kCNPJ, "55", "1", std::to_string(aInicial),
                         std::to_string(aFinal), "Numeração pulada por falha no sistema");
    return ObterValorTag("cStat", resposta) + " " + ObterValorTag("xMotivo", resposta);
  }
  static std::string Evento(const std::string& aResposta) {
    return ObterValorTagFilho("infEvento", "cStat", aResposta) + " " +
           ObterValorTagFilho("infEvento", "xMotivo", aResposta);
  }
  // The emission time now on Brasília's clock, as the example NF-e carries it.
  static std::string Agora() { return ObterValorTag("dhEmi", NFeExemplo()); }
  // The NF-e with its first (or last) aDe replaced, before signing.
  static std::string Trocada(const std::string& aNota, const std::string& aDe, const std::string& aPara, bool aUltima) {
    std::string nota = aNota;
    const std::size_t onde = aUltima ? nota.rfind(aDe) : nota.find(aDe);
    return onde == std::string::npos ? nota : nota.replace(onde, aDe.size(), aPara);
  }

  TkrvNFe nfe;
};

TEST_F(RejeicoesTest, EachRuleOfAnNFeRefusesItWithTheAuthoritysCodeAndText) {
  struct TCaso {
    const char* Regra;
    std::function<std::string()> Nota;  // the NF-e that breaks it, unsigned
    std::string Esperado;
  };
  const auto opcoes = [] { return TNFeExemploOpcoes().ComNumero(NovoNumero()).ComItens(2); };
  const auto valor = [](const std::string& aTag, const std::string& aNota) { return ObterValorTag(aTag, aNota); };
  const std::vector<TCaso> casos = {
      {"an issuer of Espírito Santo at São Paulo's authority", [&] { return NFeExemplo(opcoes().ComCUF("32")); },
       "226 Rejeição: Código da UF do Emitente diverge da UF autorizadora"},
      {"the Id is not made of the fields", [&] { return rtl::StringReplace(NFeExemplo(opcoes()), "<serie>1</serie>",
                                                                           "<serie>2</serie>"); },
       "502 Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes"},
      {"a wrong check digit in the key and in cDV",
       [&] {
         const std::string nota = NFeExemplo(opcoes());
         const std::string chave = ExtrairChaveNFe(nota);
         const std::string errado = std::string(1, static_cast<char>('0' + (chave[43] - '0' + 1) % 10));
         return rtl::StringReplace(rtl::StringReplace(nota, "NFe" + chave, "NFe" + chave.substr(0, 43) + errado),
                                   "<cDV>" + chave.substr(43) + "</cDV>", "<cDV>" + errado + "</cDV>");
       },
       "253 Rejeição: Digito Verificador da chave de acesso composta inválida"},
      {"issued eight hours ahead", [&] { return NFeExemplo(opcoes().ComDhEmi(Agora().substr(0, 19) + "-11:00")); },
       "703 Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"},
      {"issued forty days ago",
       [&] {
         return NFeExemplo(opcoes().ComDhEmi(
             rtl::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", rtl::Now() - 40) + "-03:00"));
       },
       "228 Rejeição: Data de Emissão muito atrasada"},
      {"an item's value is not quantity times unit value",
       [&] {
         const std::string nota = NFeExemplo(opcoes());
         return Trocada(nota, "<vProd>" + valor("vProd", nota) + "</vProd>", "<vProd>99.99</vProd>", false);
       },
       "629 Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade Comercial"},
      {"the products' total is not the items' sum",
       [&] {
         const std::string nota = NFeExemplo(opcoes());
         const std::string total = ObterValorTagFilho("ICMSTot", "vProd", nota);
         return Trocada(nota, "<vProd>" + total + "</vProd>", "<vProd>1.00</vProd>", true);
       },
       "564 Rejeição: Total do Produto / Serviço difere do somatório dos itens"},
      {"the NF-e's total is not the sum of its parts",
       [&] { return Trocada(NFeExemplo(opcoes()), "<vOutro>0.00</vOutro>", "<vOutro>1.00</vOutro>", false); },
       "610 Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."},
  };
  for (const TCaso& c : casos) EXPECT_EQ(Enviar(c.Nota()), c.Esperado) << c.Regra;

  // Another company's CNPJ base under the test company's certificate.
  TNFeExemploOpcoes outra = opcoes();
  outra.CNPJEmitente = "11222333000181";
  EXPECT_EQ(Enviar(NFeExemplo(outra)), "213 Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital");

  // Sent again, and with the same numbers under another key: each quotes the first one's receipt.
  const TNFeExemploOpcoes numero = opcoes();
  const std::string primeira = NFeExemplo(TNFeExemploOpcoes(numero).ComCNF("10203040"));
  const std::string recibo = Autorizar(primeira);
  EXPECT_EQ(Enviar(primeira), "204 Duplicidade de NF-e [nRec:" + recibo + "]");
  EXPECT_EQ(Enviar(NFeExemplo(TNFeExemploOpcoes(numero).ComCNF("50607080"))),
            "539 Duplicidade de NF-e com diferença na Chave de Acesso [chNFe:" + ExtrairChaveNFe(primeira) +
                "][nRec:" + recibo + "]");

  // A number voided before.
  const int anulado = NovoNumero();
  EXPECT_EQ(Inutilizar(anulado, anulado), "102 Inutilização de número homologado");
  EXPECT_EQ(Enviar(NFeExemplo(TNFeExemploOpcoes().ComNumero(anulado))),
            "206 Rejeição: NF-e já está inutilizada na Base de dados da SEFAZ");

  // A batch outside its schema is refused whole.
  EXPECT_EQ(Enviar(rtl::StringReplace(NFeExemplo(opcoes()), "<natOp>VENDA DE MERCADORIA</natOp>", "<natOp></natOp>")),
            "225 Rejeição: Falha no Schema XML do lote de NFe");
}

TEST_F(RejeicoesTest, AVoidingRangeIsRefusedOutOfOrderOrWhereANumberWasUsedOrVoided) {
  const int base = NovoNumero() * 100;
  EXPECT_EQ(Inutilizar(base + 20, base + 10), "224 Rejeição: A faixa inicial é maior que a faixa final");
  EXPECT_EQ(Inutilizar(base + 10, base + 20), "102 Inutilização de número homologado");
  EXPECT_EQ(Inutilizar(base + 10, base + 20),
            "563 Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização");
  EXPECT_EQ(Inutilizar(base + 15, base + 30), "256 Rejeição: Uma NF-e da faixa já está inutilizada na Base de dados da SEFAZ");
  Autorizar(NFeExemplo(TNFeExemploOpcoes().ComNumero(base + 40)));
  EXPECT_EQ(Inutilizar(base + 35, base + 45), "241 Rejeição: Um número da faixa já foi utilizado");
}

TEST_F(RejeicoesTest, AnEventIsRefusedOnAKeyTheAuthorityDoesNotHoldOrAnNFeItCancelled) {
  const std::string nota = NFeExemplo(TNFeExemploOpcoes().ComNumero(NovoNumero()));
  const std::string chave = ExtrairChaveNFe(nota);
  const std::string correcao = "Correção do endereço de entrega do destinatário";

  // Never authorised, then with a wrong check digit.
  EXPECT_EQ(Evento(nfe.EnviarCCe(chave, correcao, "", "35", "1", 1, "")), "494 Rejeição: Chave de Acesso inexistente");
  const std::string errada = chave.substr(0, 43) + std::string(1, static_cast<char>('0' + (chave[43] - '0' + 1) % 10));
  EXPECT_EQ(Evento(nfe.EnviarCCe(errada, correcao, "", "35", "2", 1, "")),
            "236 Rejeição: Chave de Acesso com dígito verificador inválido");

  Autorizar(nota);
  const std::string protocolo = ObterValorTag("nProt", nfe.ConsultarNF(chave));
  // Another company's CNPJ as the author, under the test company's certificate.
  nfe.SetCNPJ("11222333000181");
  EXPECT_EQ(Evento(nfe.EnviarCCe(chave, correcao, "", "35", "3", 1, "")),
            "213 Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital");
  nfe.SetCNPJ(kCNPJ);

  const std::string justificativa = "Pedido cancelado pelo cliente antes da entrega";
  EXPECT_EQ(ObterValorTagFilho("infEvento", "cStat", nfe.CancelarNFeEvento(chave, protocolo, justificativa, "", 1, "", "4")),
            "135");
  EXPECT_EQ(Evento(nfe.CancelarNFeEvento(chave, protocolo, justificativa, "", 1, "", "5")),
            "420 Rejeição: Cancelamento para NF-e já cancelada");
  const std::string depois = nfe.EnviarCCe(chave, correcao, "", "35", "6", 2, "");
  EXPECT_THAT(Evento(depois), ::testing::StartsWith("218 NF-e já está cancelada na base de dados da SEFAZ [nRec:"));
}

TEST_F(RejeicoesTest, AValidNFeOfEveryStateIsAuthorisedByItsOwnSection) {
  // Each state's section of the shipped file, its addresses on the simulator in the state's own folder.
  rtl::TMemIniFile servidores(SourceDir() + "resources/nfeServidoresHom.ini");
  rtl::TStringList secoes;
  servidores.ReadSections(secoes);
  std::vector<std::string> estados;
  for (const std::string& secao : secoes.Items())
    if (secao.size() == 2 && secao != "AN") estados.push_back(secao);
  ASSERT_GE(estados.size(), 27u);
  std::string ini = "[PORTAL]\r\nendereco=https://hom.nfe.fazenda.gov.br/portal/webServices.aspx\r\n";
  for (const std::string& uf : estados)
    ini += "\r\n[" + uf + "]\r\nNfeStatusServico4=" + FSim.Url(uf + "/NFeStatusServico4") +
           "\r\nNfeRecepcao4=" + FSim.Url(uf + "/NFeAutorizacao4") + "\r\n";
  Escrever(Arquivo("nfeServidoresHom.ini"), ini);
  for (const std::string& uf : estados) {
    const std::string codigo = CodigoIBGEUF(uf);
    nfe.SetUF(uf);
    const std::string resposta =
        nfe.EnviarNFSincrono("3", nfe.AssinarNota(NFeExemplo(TNFeExemploOpcoes().ComNumero(NovoNumero()).ComCUF(codigo))), false);
    EXPECT_EQ(CStatNota(resposta), "100") << uf << resposta;
  }
}

// A message the authority cannot read as its own is refused whole, whatever it holds: sent through the
// engine's web-service object, which posts what the host gives it.
class RejeicoesDaMensagemTest : public ServicosWebTest {
protected:
  static std::string Resposta(const std::string& aXml) {
    return ObterValorTag("cStat", aXml) + " " + ObterValorTag("xMotivo", aXml);
  }
};

TEST_F(RejeicoesDaMensagemTest, EachRuleOfTheMessageRefusesItWholeWithTheAuthoritysCodeAndText) {
  Configurar(vm60);
  const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  const std::string lote = Lote("5");
  const std::string prefixado =
      rtl::StringReplace(rtl::StringReplace(lote, "<enviNFe " + ns, "<nfe:enviNFe xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\""),
                         "</enviNFe>", "</nfe:enviNFe>");
  EXPECT_EQ(Resposta(WS().EnviarNF("5", prefixado, false)), "404 Rejeição: Uso de prefixo de namespace não permitido");
  const std::string status = "<consStatServ " + ns + " versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS"
                             "</xServ></consStatServ>";
  EXPECT_EQ(Resposta(WS().EnviarNF("5", status, false)),
            "565 Rejeição: Falha no schema XML - inexiste a tag raiz esperada para o lote de NF-e");
  // Compressed, the data area is a document of its own, with its own declaration.
  EXPECT_EQ(Resposta(WS().EnviarNF("5", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + lote, true)),
            "402 Rejeição: XML da área de dados com codificação diferente de UTF-8");

  // A version whose envelope carries a header: the host's template with a version of no layout.
  Escrever(Modulo() + "Templates/vm40/SP/pedido_status.xml",
           "<consStatServ " + ns + " versao=\"4.00\"><tpAmb>%s</tpAmb><cUF>%s</cUF><xServ>STATUS</xServ></consStatServ>");
  Escrever(Modulo() + "Templates/vm40/SP/pedido_status.soap",
           "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Header><nfeCabecMsg "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2\"><cUF>%s</cUF><versaoDados>quatro"
           "</versaoDados></nfeCabecMsg></soap12:Header><soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br"
           "/nfe/wsdl/NfeStatusServico2\">%s</nfeDadosMsg></soap12:Body></soap12:Envelope>");
  Configurar(vm40);
  EXPECT_EQ(Resposta(WS().StatusDoServico()), "242 Rejeição: Cabeçalho - Falha no Schema XML");
}

}  // namespace
}  // namespace krv::test
