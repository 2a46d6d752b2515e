#include <gtest/gtest.h>

#include "DanfeTestUtil.h"
#include "PaginaLida.h"
#include "danfe/krvNFeDanfeImpressao.h"
#include "interop/tarnwick/krvTarnError.h"
#include "interop/tarnwick/report/krvReportData.h"

namespace krv::test {
namespace {

// The DANFE of notes of every shape exported as PDF and read as a reader reads it: each value the page
// must show stands whole on it, within the page and over no other text; the bars give the key; the
// pages are those the content needs.
class DanfePagina : public ::testing::Test {
protected:
  void SetUp() override { FAnterior = SetReportEngineFactory(MotorRelatoriosPdf()); }
  void TearDown() override { SetReportEngineFactory(std::move(FAnterior)); }

  std::string Exportar(const std::string& aXml, const std::string& aExtra = "") {
    TkrvNFeDanfeImpressao danfe;
    danfe.SetVersao(vm60);
    danfe.SetXML(aXml);
    danfe.SetParams("ModeloRetrato=" + kModelos + "retrato.rtm\r\nModeloPaisagem=" + kModelos + "paisagem.rtm" +
                    "\r\nSalvarComo=" + (Dir / "danfe.pdf") + "\r\n" + aExtra);
    danfe.Exportar();
    return Dir / "danfe.pdf";
  }
  std::string Barras(const std::string& aPdf) {
    EXPECT_EQ(Executar({"pdftoppm", "-png", "-r", "300", "-f", "1", "-l", "1", "-singlefile", aPdf, Dir / "p1"}).Status, 0);
    return Executar({"zbarimg", "--quiet", "--raw", Dir / "p1.png"}).Saida;
  }

  TempDir Dir;
  // The report templates as they are installed.
  const std::string kModelos = SourceDir() + "resources/Templates/Vm50a/Danfe/";
  const std::string kModeloCCe = "ArquivoRtm=" + SourceDir() + "resources/Templates/cce/Impressao/ModeloCCe.rtm\r\n";

private:
  TkrvReportEngineFactory FAnterior;
};

std::string Trocar(std::string aXml, const std::vector<std::pair<std::string, std::string>>& aTrocas) {
  for (const auto& [de, para] : aTrocas) {
    EXPECT_NE(aXml.find(de), std::string::npos) << de;
    aXml = rtl::StringReplace(aXml, de, para);
  }
  return aXml;
}

// The first item of fixture A repeated up to aTotal items.
std::string ComItens(const std::string& aNFe, int aTotal) {
  const std::size_t inicio = aNFe.find("<det nItem=\"1\">"), fim = aNFe.find("</det>", inicio) + 6;
  const std::string det = aNFe.substr(inicio, fim - inicio);
  std::string itens;
  for (int i = 3; i <= aTotal; ++i)
    itens += rtl::StringReplace(rtl::StringReplace(det, "<det nItem=\"1\">", "<det nItem=\"" + std::to_string(i) + "\">"),
                                "<xProd>", "<xProd>ITEM" + std::to_string(i) + " ");
  std::string nfe = aNFe;
  return nfe.insert(nfe.rfind("</det>") + 6, itens);
}

std::string Letras(const std::string& aInicio, std::size_t aTamanho) {
  std::string texto = aInicio;
  for (std::size_t i = 0; texto.size() < aTamanho; ++i) texto += i % 7 == 6 ? ' ' : static_cast<char>('A' + i % 26);
  texto.resize(aTamanho);
  if (texto.back() == ' ') texto.back() = 'Z';
  return texto;
}

const std::string kChaveA = "35240112345678000195550010000001231000012348";
const std::string kChaveReal = "43180906929383000163550010000000261000010301";

struct TCaso {
  const char* Nome;
  std::string Xml;
  std::string Params;
  std::vector<std::string> Valores;  // each on page 1, whole
  std::vector<std::string> Ausentes;
  int Paginas;
  std::string Chave;
  std::string EntradaSaida = "";  // the digit in the box beside "1 - SAÍDA", when the case looks at it
};

// The digit in the entry/exit box: the word of one digit at the right of "SAÍDA", on its line.
std::string DigitoEntradaSaida(const TPaginaLida& aPagina) {
  const auto saida = aPagina.Achar("1 - SAÍDA");
  if (!saida) return "";
  const TPalavra& s = saida->back();
  for (const TPalavra& p : aPagina.Palavras)
    if ((p.Texto == "0" || p.Texto == "1") && p.X0 > s.X1 && p.X0 < s.X1 + 120 && p.Y1 > s.Y0 - 8 && p.Y0 < s.Y1 + 4)
      return p.Texto;
  return "";
}

TEST_F(DanfePagina, EveryValueStandsWholeInItsPlace) {
  const std::string real = SampleText("nfe_layout4_com_prot.xml");
  const std::string a = Trocar(FixtureA(), {{"<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"}});
  const std::string nome = Letras("EMITENTE ", 60), dest = Letras("DESTINATARIO ", 60), lgr = Letras("RUA ", 60),
                    cpl = Letras("BLOCO ", 60), bairro = Letras("BAIRRO ", 60), mun = Letras("MUNICIPIO ", 60),
                    esp = Letras("ESPECIE ", 60), marca = Letras("MARCA ", 60), natOp = Letras("VENDA ", 60),
                    prod = Letras("PRODUTO ", 120);
  const std::string longa = Trocar(
      a, {{"<xNome>EMPRESA TESTE LTDA</xNome>", "<xNome>" + nome + "</xNome>"},
          {"<xNome>CLIENTE &amp; FILHOS</xNome>", "<xNome>" + dest + "</xNome>"},
          {"<xLgr>Av. B</xLgr>", "<xLgr>" + lgr + "</xLgr>"},
          {"<xBairro>Bairro</xBairro>", "<xBairro>" + bairro + "</xBairro><xCpl>" + cpl + "</xCpl>"},
          {"<xMun>RIO DE JANEIRO</xMun><UF>RJ</UF><CEP>", "<xMun>" + mun + "</xMun><UF>RJ</UF><CEP>"},
          {"<esp>PALETE</esp><marca>M2</marca>", "<esp>" + esp + "</esp><marca>" + marca + "</marca>"},
          {"<natOp>Venda de mercadoria</natOp>", "<natOp>" + natOp + "</natOp>"},
          {"<xProd>PRODUTO UM|LINHA DOIS</xProd>", "<xProd>" + prod + "</xProd>"},
          {"<qCom>2.0000</qCom><vUnCom>500.00</vUnCom><vProd>1000.00</vProd>",
           "<qCom>12345678901.1234</qCom><vUnCom>1234567890.1234567890</vUnCom><vProd>987654321.09</vProd>"},
          {"<vNF>1234.56</vNF>", "<vNF>987654321.09</vNF>"},
          {"<vProd>1234.56</vProd>", "<vProd>987654321.09</vProd>"}});
  const std::string semCobranca = real.substr(0, real.find("<cobr>")) + real.substr(real.find("</cobr>") + 7);
  const std::string entrada = Trocar(a, {{"<tpNF>1</tpNF>", "<tpNF>0</tpNF>"}});
  const std::string contingencia = Trocar(a, {{"<tpEmis>1</tpEmis>", "<tpEmis>5</tpEmis>"}});
  const std::string cancelada =
      Trocar(a, {{"</nfeProc>", "</nfeProc><procEventoNFe><evento><infEvento><chNFe>" + kChaveA +
                                    "</chNFe><tpEvento>110111</tpEvento></infEvento></evento></procEventoNFe>"}});
  const std::string padrao = "ImprimirDuplicata=1\r\n";  // as the engine prints with its default settings
  const TCaso casos[] = {
      {"NF-e real", real, padrao,
       {"UMA RAZAO SOCIAL DE TESTE QUALQUER", "06.929.383/0001-63", "143180006932433 - 25/09/2018 16:21:05",
        "93800-000", "04207-040", "(51) 9090-9090", "UM PRODUTO TESTE QUALQUER", "64011000", "0/202", "6101",
        "10,0000", "50,0000", "500,00", "O/CSOSN", "V. ICMS UF REMET.", "V. FCP UF DEST.", "V. ICMS UF DEST.",
        "FATURA / DUPLICATAS", "Núm.: 001 Venc.: 31/12/2018 Valor: R$ 1,00", "Venda de producao do estabelecimento"},
       {"Parcela Num.", "0202"}, 1, kChaveReal, "1"},
      {"sem o bloco de duplicatas", real, "ImprimirDuplicata=0\r\n", {"UM PRODUTO TESTE QUALQUER"},
       {"FATURA / DUPLICATAS", "Núm.:", "Parcela Num."}, 1, kChaveReal},
      {"sem cobrança", semCobranca, padrao, {"UM PRODUTO TESTE QUALQUER"}, {"FATURA", "Núm.:"}, 1, kChaveReal},
      {"valores mais longos", longa, padrao,
       {nome, dest, lgr + ", 200", cpl, bairro, mun, esp, marca, natOp, prod, "12.345.678.901,1234",
        "1.234.567.890,1234567890", "987.654.321,09"},
       {}, 1, kChaveA},
      {"entrada", entrada, "", {"CLIENTE & FILHOS"}, {}, 1, kChaveA, "0"},
      {"saída", a, "", {"O/CST", "1/102", "000"}, {"O/CSOSN"}, 1, kChaveA, "1"},
      {"contingência", contingencia, "FraseContingencia=DANFE em Contingência\r\nValidarRegrasNegocio=0\r\n",
       {"DANFE em Contingência"}, {}, 1, kChaveA},
      {"cancelada", cancelada, "ImprimirTarjaCancelada=1\r\n", {"CANCELADA"}, {}, 1, kChaveA},
      {"denegada", a, "ImprimirTarjaDenegada=1\r\n", {"NFe SEM VALOR FISCAL"}, {"CANCELADA"}, 1, kChaveA},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const std::string pdf = Exportar(caso.Xml, caso.Params);
    const std::vector<TPaginaLida> paginas = LerPaginas(pdf);
    ASSERT_EQ(static_cast<int>(paginas.size()), caso.Paginas);
    const TPaginaLida& pagina = paginas.front();
    const TImagemPagina imagem = LerImagem(pdf);
    for (const std::string& valor : caso.Valores) {
      const auto palavras = pagina.Achar(valor);
      ASSERT_TRUE(palavras) << valor << "\n" << pagina.Texto();
      // A block's heading stands above its boxes, the footer's text below them and a band across them;
      // every other value inside its own box.
      static const std::vector<std::string> kForaDasCaixas = {"FATURA / DUPLICATAS", "DANFE em Contingência",
                                                              "CANCELADA", "NFe SEM VALOR FISCAL"};
      if (std::find(kForaDasCaixas.begin(), kForaDasCaixas.end(), valor) == kForaDasCaixas.end()) {
        EXPECT_EQ(imagem.ForaDaCaixa(*palavras), "") << valor;
      }
      for (const TPalavra& p : *palavras) {
        EXPECT_TRUE(p.X0 >= 0 && p.Y0 >= 0 && p.X1 <= pagina.Largura && p.Y1 <= pagina.Altura) << valor;
        for (const TPalavra& outra : pagina.Palavras) {
          if (!(outra.X0 == p.X0 && outra.Y0 == p.Y0) && Sobrepostas(p, outra))
            ADD_FAILURE() << valor << ": \"" << p.Texto << "\" sobre \"" << outra.Texto << "\"";
        }
      }
    }
    if (!caso.EntradaSaida.empty()) {
      EXPECT_EQ(DigitoEntradaSaida(pagina), caso.EntradaSaida);
    }
    for (const std::string& ausente : caso.Ausentes)
      EXPECT_EQ(pagina.Texto().find(ausente), std::string::npos) << ausente;
    const std::string barras = Barras(pdf);
    EXPECT_NE(barras.find(caso.Chave + "\n"), std::string::npos) << barras;
  }
}

TEST_F(DanfePagina, ItemsAndComplementaryInformationFillThePagesTheyNeed) {
  const std::string a = FixtureA();
  // Sixty items: each once, in order, and no page without items.
  const std::vector<TPaginaLida> sessenta = LerPaginas(Exportar(ComItens(a, 60)));
  ASSERT_GE(sessenta.size(), 2u);
  std::string todas;
  for (const TPaginaLida& p : sessenta) {
    EXPECT_NE(p.Texto().find("ITEM"), std::string::npos) << p.Texto();
    todas += p.Texto();
  }
  std::size_t desde = 0;
  for (int i = 3; i <= 60; ++i) {
    const std::string item = "ITEM" + std::to_string(i) + " ";
    const std::size_t em = todas.find(item, desde);
    ASSERT_NE(em, std::string::npos) << item;
    EXPECT_EQ(todas.find(item, em + 1), std::string::npos) << item;
    desde = em;
  }
  // A long text, with a note's longest fiscal text: whole and in order, over the width of its box, the
  // continuation on the next page with no empty items table before it.
  std::string infCpl;
  for (int i = 1; i <= 600; ++i) infCpl += "palavra" + std::to_string(i) + " ";
  const std::string longa = Trocar(a, {{"<infCpl>Pedido 55|PLACA: ABC1D23-SP entregar em horario comercial</infCpl>",
                                        "<infCpl>" + infCpl + "</infCpl>"}});
  const std::vector<TPaginaLida> paginas = LerPaginas(Exportar(longa));
  ASSERT_EQ(paginas.size(), 2u);
  EXPECT_NE(paginas[1].Texto().find("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"), std::string::npos);
  EXPECT_EQ(paginas[1].Texto().find("DADOS DOS PRODUTOS"), std::string::npos);
  const std::string texto = paginas[0].Texto() + paginas[1].Texto();
  desde = 0;
  for (int i = 1; i <= 600; ++i) {
    const std::string palavra = " palavra" + std::to_string(i) + " ";
    const std::size_t em = texto.find(palavra, desde);
    ASSERT_NE(em, std::string::npos) << palavra;
    desde = em + 1;
  }
  // The first page's lines run over the box, not over a fixed count of characters.
  double direita = 0;
  for (const TPalavra& p : paginas[0].Palavras)
    if (p.Texto.rfind("palavra", 0) == 0) direita = std::max(direita, p.X1);
  EXPECT_GT(direita, paginas[0].Largura * 0.55);
  for (const TPalavra& p : paginas[1].Palavras) EXPECT_LE(p.Y1, paginas[1].Altura) << p.Texto;
}

TEST_F(DanfePagina, LandscapeHasTheStubAtTheLeft) {
  const std::string nfe =
      Trocar(ComItens(SampleText("nfe_layout4_com_prot.xml"), 10), {{"<tpImp>1</tpImp>", "<tpImp>2</tpImp>"}});
  const std::string pdf = Exportar(nfe);
  const std::vector<TPaginaLida> paginas = LerPaginas(pdf);
  ASSERT_EQ(paginas.size(), 1u);
  const TPaginaLida& p = paginas.front();
  EXPECT_GT(p.Largura, p.Altura);
  const auto recebemos = p.Achar("RECEBEMOS DE");
  const auto chave = p.Achar("4318 0906 9293");
  ASSERT_TRUE(recebemos && chave);
  EXPECT_LT(recebemos->front().X1, chave->front().X0);
  EXPECT_LT(recebemos->front().X1, p.Largura * 0.1);
  for (int i = 3; i <= 10; ++i) EXPECT_TRUE(p.Achar("ITEM" + std::to_string(i))) << i;
  EXPECT_EQ(Barras(pdf), kChaveReal + "\n");
}

// A correction letter of the test environment says so across its page; one of production does not.
TEST_F(DanfePagina, CorrectionLetterOfTheTestEnvironmentIsMarked) {
  const std::string cce = rtl::ReadTextFile(SourceDir() + "tests/danfe/data/cce.xml");
  const std::string& modelo = kModeloCCe;
  const std::string homologacao = LerPaginas(Exportar(cce, modelo)).front().Texto();
  EXPECT_NE(homologacao.find("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"), std::string::npos) << homologacao;
  EXPECT_NE(homologacao.find("13/01/2024 10:23:30"), std::string::npos) << homologacao;
  const std::string producao =
      LerPaginas(Exportar(rtl::StringReplace(cce, "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"), modelo)).front().Texto();
  EXPECT_EQ(producao.find("SEM VALOR FISCAL"), std::string::npos) << producao;
  EXPECT_NE(producao.find("CARTA DE CORREÇÃO ELETRÔNICA"), std::string::npos);
}

// A correction letter names its parties as the note it corrects does: the note given beside it (the
// events side hands its distribution file) or held in the same document; a note of another key names
// nobody. The recipient's number is the letter's, else the note's.
TEST_F(DanfePagina, CorrectionLetterNamesTheIssuerAndRecipientOfItsNote) {
  const std::string cce = rtl::ReadTextFile(SourceDir() + "tests/danfe/data/cce.xml");
  const std::string semDestinatario = Trocar(cce, {{"<CPFDest>12345678909</CPFDest>", ""}});
  rtl::WriteTextFile(Dir / "nfe.xml", FixtureA());
  rtl::WriteTextFile(Dir / "outra.xml", SampleText("nfe_layout4_com_prot.xml"));
  const auto semDeclaracao = [](const std::string& aXml) {
    return aXml.rfind("<?", 0) == 0 ? aXml.substr(aXml.find("?>") + 2) : aXml;
  };
  const std::string juntos = "<impressao>" + semDeclaracao(FixtureA()) + semDeclaracao(cce) + "</impressao>";
  struct TCasoCCe {
    const char* Nome;
    std::string Xml, XmlNFe;
    std::vector<std::string> Valores, Ausentes;
  };
  const TCasoCCe casos[] = {
      {"a nota ao lado", cce, Dir / "nfe.xml", {"EMPRESA TESTE LTDA", "CLIENTE & FILHOS", "123.456.789-09"}, {}},
      {"sem o destinatário na carta", semDestinatario, Dir / "nfe.xml",
       {"EMPRESA TESTE LTDA", "CLIENTE & FILHOS", "98.765.432/0001-98"}, {}},
      {"a nota no documento", juntos, "", {"EMPRESA TESTE LTDA", "CLIENTE & FILHOS", "123.456.789-09"}, {}},
      {"nota de outra chave", cce, Dir / "outra.xml", {"123.456.789-09"}, {"UMA RAZAO SOCIAL", "EMPRESA TESTE"}},
      {"sem nota", semDestinatario, "", {"CNPJ / CPF DO DESTINATÁRIO"}, {"EMPRESA TESTE", "CLIENTE"}},
  };
  for (const TCasoCCe& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const std::vector<TPaginaLida> paginas =
        LerPaginas(Exportar(caso.Xml, kModeloCCe + "XmlNFe=" + caso.XmlNFe + "\r\n"));
    ASSERT_EQ(paginas.size(), 1u);
    const TPaginaLida& pagina = paginas.front();
    const TImagemPagina imagem = LerImagem(Dir / "danfe.pdf");
    for (const std::string& valor : caso.Valores) {
      const auto palavras = pagina.Achar(valor);
      ASSERT_TRUE(palavras) << valor << "\n" << pagina.Texto();
      EXPECT_EQ(imagem.ForaDaCaixa(*palavras), "") << valor;
    }
    for (const std::string& ausente : caso.Ausentes) EXPECT_EQ(pagina.Texto().find(ausente), std::string::npos) << ausente;
  }
}

// A field holds a bounded text: a complementary text of 1 MiB in one word is set in the time of its first
// part, over a few pages, and its start is on the page.
TEST_F(DanfePagina, AHugeWordIsSetWithinItsCap) {
  std::string palavra = "INICIO";
  palavra.resize(1024 * 1024, 'x');
  const std::string nfe = Trocar(FixtureA(), {{"<infCpl>Pedido 55|PLACA: ABC1D23-SP entregar em horario comercial</infCpl>",
                                               "<infCpl>" + palavra + "</infCpl>"}});
  const std::vector<TPaginaLida> paginas = LerPaginas(Exportar(nfe));
  ASSERT_GE(paginas.size(), 2u);
  EXPECT_LE(paginas.size(), 4u);
  EXPECT_NE(paginas[0].Texto().find("INICIOxxx"), std::string::npos);
}

// The print data nests datasets a few levels deep; a text nested far deeper is refused in words, without
// a stack as deep as the text.
TEST(RelatorioDados, DeepNestingIsRefused) {
  const std::size_t n = 100000;
  std::string listas = std::string(n, '[') + std::string(n, ']');
  std::string dataSets;
  for (std::size_t i = 0; i < n / 4; ++i) dataSets += "{\"Name\":\"d\",\"Type\":\"dataset\",\"Items\":[[";
  for (std::size_t i = 0; i < n / 4; ++i) dataSets += "]]}";
  for (const std::string& json : {listas, "[" + dataSets + "]"}) {
    const std::string erro = MessageOf<ETarnwickException>([&] { report::LerDados(json); });
    EXPECT_NE(erro.find("Dados do relatório inválidos: aninhamento acima de"), std::string::npos) << erro;
  }
  // The data of a real DANFE nests far less and is read.
  EXPECT_EQ(report::LerDados("[{\"Items\":[[{\"Name\":\"nNF\",\"Size\":255,\"Type\":\"string\",\"Value\":\"1\"}]],"
                             "\"Name\":\"Dados\"}]")
                .Dados()
                .front()
                .Get("nNF"),
            "1");
}

}  // namespace
}  // namespace krv::test
