/*
 * Exports documents to files in a temporary folder and judges them by what outside programs read
 * back, not by the engine's own data. Exportar writes the file and returns its path; Texto, Info
 * and Barras then pass that path to the poppler tools and zbarimg through Executar, Barras by way
 * of a raster from Imagem. The HTML export is plain text and is read directly. SetUp writes the
 * templates and installs the PDF engine for the whole process, so TearDown must put the former
 * factory back. The programs have to be on the PATH.
 */
#include <gtest/gtest.h>

#include "DanfeTestUtil.h"
#include "ProgramaExterno.h"
#include "danfe/krvNFeDanfeImpressao.h"
#include "support/NFeExemplo.h"

namespace krv::test {
namespace {

// The documents as the PDF engine renders them, read back as text by poppler and as bars by zbar.
class RelatorioPdf : public ::testing::Test {
protected:
  void SetUp() override {
    FAnterior = SetReportEngineFactory(MotorRelatoriosPdf());
    // A template here is a line of text that names a layout; the drawing itself is the engine's.
    rtl::WriteTextFile(Dir / "retrato.rtm", "Layout=DanfeRetrato\r\n");
    rtl::WriteTextFile(Dir / "paisagem.rtm", "Layout=DanfePaisagem\r\n");
    rtl::WriteTextFile(Dir / "cce.rtm", "Layout=CCe\r\n");
  }
  void TearDown() override { SetReportEngineFactory(std::move(FAnterior)); }

  // Exports the document with this test's templates and returns the file written.
  std::string Exportar(const std::string& aXml, const std::string& aExtra = "", const std::string& aArquivo = "saida.pdf",
                       const std::string& aRetrato = "retrato.rtm") {
    TkrvNFeDanfeImpressao danfe;
    danfe.SetVersao(vm60);
    danfe.SetXML(aXml);
    // The templates for all kinds are given every time and the document decides which one serves.
    // Lines end in CRLF, and aExtra comes last, so it must bring its own line ends.
    danfe.SetParams("ModeloRetrato=" + (Dir / aRetrato) + "\r\nModeloPaisagem=" + (Dir / "paisagem.rtm") +
                    "\r\nArquivoRtm=" + (Dir / "cce.rtm") + "\r\nSalvarComo=" + (Dir / aArquivo) + "\r\n" + aExtra);
    danfe.Exportar();
    // Exports that keep the default name share one path, so a test that compares documents gives
    // each its own name.
    return Dir / aArquivo;
  }
  // The text of the pages from aDe to aAte (0: to the end).
  static std::string Texto(const std::string& aPdf, int aDe = 1, int aAte = 0) {
    // With -layout the text keeps its place on the page, and the final "-" sends it to stdout,
    // where Executar collects it. Texto(pdf, 2) reads from page 2 to the end, Texto(pdf, 1, 1)
    // just the first page.
    std::vector<std::string> argv{"pdftotext", "-layout", "-f", std::to_string(aDe)};
    if (aAte) argv.insert(argv.end(), {"-l", std::to_string(aAte)});
    argv.insert(argv.end(), {aPdf, "-"});
    TSaidaPrograma r = Executar(argv);
    // A function that returns a value cannot use ASSERT, so a failure is recorded here and the
    // test goes on with whatever text came out.
    EXPECT_EQ(r.Status, 0) << "pdftotext";
    return r.Saida;
  }
  // A line of pdfinfo's report ("Pages", "Page size"), without its name.
  static std::string Info(const std::string& aPdf, const std::string& aNome) {
    // rfind at position 0 tests the start of the line only, and the colon makes the whole name
    // match. What follows may include units and a paper name, so callers look for the size inside
    // it.
    for (const std::string& linha : rtl::Split(Executar({"pdfinfo", aPdf}).Saida, '\n'))
      if (linha.rfind(aNome + ":", 0) == 0) return rtl::Trim(linha.substr(aNome.size() + 1));
    return "";
  }
  // The leading "0" keeps stoi from throwing when there is no such line: "" becomes "0" and gives
  // 0, while "2" becomes "02" and gives 2.
  static int Paginas(const std::string& aPdf) { return std::stoi("0" + Info(aPdf, "Pages")); }
  // The first page as a PNG (or a JPEG) of aDpi, named aNome.png (.jpg).
  std::string Imagem(const std::string& aPdf, int aDpi = 300, const std::string& aNome = "pagina",
                     bool aJpeg = false) {
    // pdftoppm adds the extension to the name it receives, and -singlefile keeps it from adding a
    // page number, so the path returned below is the one written.
    EXPECT_EQ(Executar({"pdftoppm", aJpeg ? "-jpeg" : "-png", "-r", std::to_string(aDpi), "-f", "1", "-l", "1",
                        "-singlefile", aPdf, Dir / aNome}).Status,
              0);
    return Dir / (aNome + (aJpeg ? ".jpg" : ".png"));
  }
  // The barcodes of the first page, decoded from a raster of it, one a line.
  std::string Barras(const std::string& aPdf) { return Executar({"zbarimg", "--quiet", "--raw", Imagem(aPdf)}).Saida; }

  TempDir Dir;

private:
  TkrvReportEngineFactory FAnterior;
};

bool Contem(const std::string& aTexto, const std::string& aTrecho) { return aTexto.find(aTrecho) != std::string::npos; }

// Fixture A with aTotal items: the first item repeated under new numbers.
std::string NFeComItens(int aTotal) {
  std::string nfe = FixtureA();
  // The 6 is the length of "</det>", so the piece cut out includes its closing tag.
  const std::size_t inicio = nfe.find("<det nItem=\"1\">"), fim = nfe.find("</det>", inicio) + 6;
  const std::string det = nfe.substr(inicio, fim - inicio);
  std::string itens;
  // Numbering starts at 3, after the fixture's own items: a total of 60 adds 58 copies, ITEM3 to
  // ITEM60. The mark in the product name is what the tests look for on the pages.
  for (int i = 3; i <= aTotal; ++i)
    itens += rtl::StringReplace(rtl::StringReplace(det, "<det nItem=\"1\">", "<det nItem=\"" + std::to_string(i) + "\">"),
                                "<xProd>", "<xProd>ITEM" + std::to_string(i) + " ");
  const std::size_t depois = nfe.rfind("</det>") + 6;
  return nfe.insert(depois, itens);
}

// The complementary information cut after two lines: the rest continues on the next page.
const std::string kDuasLinhas = "InfCplMaxRow=2\r\n";
// The barcode holds the 44 digits in one run, while the printed text shows them as 11 groups of
// four. The two constants are one key and must change together.
const std::string kChaveA = "35240112345678000195550010000001231000012348";
const std::string kChaveAEmGrupos = "3524 0112 3456 7800 0195 5500 1000 0001 2310 0001 2348";

// The expected values confirm one another: digits 7 to 20 of the key, 06929383000163, are the
// number printed as 06.929.383/0001-63, and digits 26 to 34, 000000026, are the note number
// 000.000.026.
TEST_F(RelatorioPdf, RealNFeShowsKeyPartiesItemsAndTotals) {
  const std::string pdf = Exportar(SampleText("nfe_layout4_com_prot.xml"));
  const std::string texto = Texto(pdf);
  for (const char* trecho : {"4318 0906 9293 8300 0163 5500 1000 0000 2610 0001 0301", "UMA RAZAO SOCIAL DE TESTE QUALQUER",
                             "06.929.383/0001-63", "DANFE", "000.000.026"})
    EXPECT_TRUE(Contem(texto, trecho)) << trecho << "\n" << texto;
  EXPECT_TRUE(Contem(texto, "500,00"));
  EXPECT_EQ(Barras(pdf), "43180906929383000163550010000000261000010301\n");
}

TEST_F(RelatorioPdf, FixtureShowsTotalsInBrazilianFormatAndContinues) {
  const std::string pdf = Exportar(FixtureA(), kDuasLinhas);
  const std::string texto = Texto(pdf);
  for (const char* trecho : {"1.234,56", "1.000,00", "234,56", "000.000.123", "CLIENTE & FILHOS", "98.765.432/0001-98",
                             "PRODUTO IMPORTADO", "FOLHA 1/2"})
    EXPECT_TRUE(Contem(texto, trecho)) << trecho << "\n" << texto;
  EXPECT_TRUE(Contem(texto, kChaveAEmGrupos));
  // The complementary information that does not fit goes on a page of its own.
  EXPECT_EQ(Paginas(pdf), 2);
  EXPECT_TRUE(Contem(Texto(pdf, 2), "DADOS ADICIONAIS (CONTINUAÇÃO)"));
  EXPECT_TRUE(Contem(Texto(pdf, 2), "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"));
  const std::string inteira = Exportar(FixtureA(), "", "inteira.pdf");
  // The same note without the row limit fits on one page, so the second page above comes from the
  // limit alone.
  EXPECT_EQ(Paginas(inteira), 1);
  // A note without services has no services block.
  EXPECT_FALSE(Contem(Texto(inteira), "CÁLCULO DO ISSQN"));
}

TEST_F(RelatorioPdf, ServicesBlockForANoteWithServices) {
  // The fixture has no services totals, so they are added after the ICMS ones. The amounts are
  // written with a point, 2500.00, and must be printed as 2.500,00.
  const std::string nfe = rtl::StringReplace(
      FixtureA(), "</ICMSTot>", "</ICMSTot><ISSQNtot><vServ>2500.00</vServ><vBC>2500.00</vBC><vISS>125.00</vISS></ISSQNtot>");
  const std::string texto = Texto(Exportar(nfe));
  for (const char* trecho : {"CÁLCULO DO ISSQN", "2.500,00", "125,00", "DADOS ADICIONAIS"})
    EXPECT_TRUE(Contem(texto, trecho)) << trecho << "\n" << texto;
}

TEST_F(RelatorioPdf, SixtyItemsRunOverSeveralPagesWithTheContinuation) {
  const std::string pdf = Exportar(NFeComItens(60), kDuasLinhas);
  const int paginas = Paginas(pdf);
  // The test stops here if there is no second page, since the reads below ask for it.
  ASSERT_GE(paginas, 2);
  const std::string primeira = Texto(pdf, 1, 1), segunda = Texto(pdf, 2, 2), ultima = Texto(pdf, paginas, paginas);
  EXPECT_TRUE(Contem(primeira, "FOLHA 1/" + std::to_string(paginas)));
  EXPECT_TRUE(Contem(primeira, "ITEM3 "));
  EXPECT_FALSE(Contem(primeira, "ITEM60 "));
  EXPECT_TRUE(Contem(ultima, "ITEM60 "));
  EXPECT_TRUE(Contem(ultima, "FOLHA " + std::to_string(paginas) + "/" + std::to_string(paginas)));
  // Every page repeats the key; the second carries the rest of the complementary information.
  EXPECT_TRUE(Contem(ultima, kChaveAEmGrupos));
  EXPECT_TRUE(Contem(segunda, "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"));
  // Needs three pages or more: with two, ultima would be the very page that carries the
  // continuation.
  EXPECT_FALSE(Contem(ultima, "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"));
  // No item is lost or printed twice.
  const std::string todas = Texto(pdf);
  for (int i = 3; i <= 60; ++i) {
    // The space at the end keeps "ITEM6 " from matching ITEM60.
    const std::string item = "ITEM" + std::to_string(i) + " ";
    const std::size_t primeiro = todas.find(item);
    EXPECT_NE(primeiro, std::string::npos) << item;
    // The second search starts one past the first hit. For a missing item npos + 1 wraps to 0, the
    // search finds nothing again, and only the check above fails.
    EXPECT_EQ(todas.find(item, primeiro + 1), std::string::npos) << item;
  }
}

TEST_F(RelatorioPdf, BandsAppearWhenTheyShould) {
  const std::string a = FixtureA();
  // The cancellation is a second document placed after the end of the note in the same string,
  // tied to it by the key in chNFe.
  const std::string cancelada = rtl::StringReplace(
      a, "</nfeProc>",
      "</nfeProc><procEventoNFe><evento><infEvento><chNFe>" + kChaveA +
          "</chNFe><tpEvento>110111</tpEvento></infEvento></evento></procEventoNFe>");
  const std::string producao = rtl::StringReplace(a, "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>");
  // Each case differs from another in little, so a band can be traced to its cause. The first two
  // share the phrase and differ only in tpAmb, so setting the phrase is not enough to print it;
  // "denegada" uses the same XML as "produção", so there the parameter brings the band.
  const struct {
    const char* Caso;
    std::string Xml;
    std::string Params;
    std::vector<std::string> Presentes, Ausentes;
  } casos[] = {
      {"homologação", a, "FraseHomologacao=SEM VALOR FISCAL\r\n", {"SEM VALOR FISCAL"}, {"CANCELADA"}},
      {"produção", producao, "FraseHomologacao=SEM VALOR FISCAL\r\n", {}, {"SEM VALOR FISCAL", "CANCELADA"}},
      {"cancelada", rtl::StringReplace(cancelada, "<tpAmb>2</tpAmb>", "<tpAmb>1</tpAmb>"),
       "ImprimirTarjaCancelada=1\r\n", {"CANCELADA"}, {"SEM VALOR FISCAL"}},
      {"denegada", producao, "ImprimirTarjaDenegada=1\r\n", {"NFe SEM VALOR FISCAL"}, {"CANCELADA"}},
      {"contingência", rtl::StringReplace(producao, "<tpEmis>1</tpEmis>", "<tpEmis>5</tpEmis>"),
       "FraseContingencia=DANFE em Contingência\r\nValidarRegrasNegocio=0\r\n", {"DANFE em Contingência"}, {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    const std::string texto = Texto(Exportar(caso.Xml, caso.Params));
    for (const std::string& t : caso.Presentes) EXPECT_TRUE(Contem(texto, t)) << t << "\n" << texto;
    for (const std::string& t : caso.Ausentes) EXPECT_FALSE(Contem(texto, t)) << t;
  }
}

TEST_F(RelatorioPdf, LandscapeTemplateTurnsThePage) {
  // Only tpImp in the data changes; the templates are the usual ones. The size is in points: 297
  // mm / 25.4 * 72 = 841.89 and 210 mm gives 595.276, an A4 sheet on its side.
  const std::string pdf = Exportar(rtl::StringReplace(FixtureA(), "<tpImp>1</tpImp>", "<tpImp>2</tpImp>"));
  EXPECT_TRUE(Contem(Info(pdf, "Page size"), "841.89 x 595.276")) << Info(pdf, "Page size");
  EXPECT_TRUE(Contem(Texto(pdf), kChaveAEmGrupos));
  EXPECT_EQ(Barras(pdf), kChaveA + "\n");
}

// The data gives the kind; our descriptor, or else the name of a file that is not ours, gives the variant.
TEST_F(RelatorioPdf, TemplateChoosesTheVariant) {
  // The document is the same portrait note each time, so the page size shows what the template
  // did: 297.638 x 419.528 points is 105 x 148 mm, the simplified form. The explicit length 12 is
  // needed because the old file's content has a zero byte, where a plain literal would end. A
  // descriptor for another kind of document falls back to the portrait page.
  const struct {
    const char* Caso;
    const char* Arquivo;
    std::string Conteudo;
    const char* Pagina;
  } casos[] = {
      {"descritor paisagem", "qualquer.rtm", "Layout=DanfePaisagem\r\n", "841.89 x 595.276"},
      {"descritor simplificado", "qualquer.rtm", "; nosso\r\nLayout=DanfeSimplificado\r\nMargem=3\r\n", "297.638 x 419.528"},
      {"arquivo antigo pelo nome", "ModeloPaisagemAntigo.RTM", std::string("TPF0\0\x01Layout", 12), "841.89 x 595.276"},
      {"layout de outro tipo", "qualquer.rtm", "Layout=Resumo\r\n", "595.276 x 841.89"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    // Several cases rewrite the same path with other content, so a template remembered by its name
    // alone would fail here.
    rtl::WriteBinaryFile(Dir / caso.Arquivo, caso.Conteudo);
    const std::string pdf = Exportar(FixtureA(), "", "saida.pdf", caso.Arquivo);
    EXPECT_TRUE(Contem(Info(pdf, "Page size"), caso.Pagina)) << Info(pdf, "Page size");
    EXPECT_TRUE(Contem(Texto(pdf), kChaveAEmGrupos));
  }
}

TEST_F(RelatorioPdf, EventDocuments) {
  const struct {
    const char* Caso;
    const char* Arquivo;
    std::vector<std::string> Presentes;
  } casos[] = {
      {"CC-e", "cce.xml", {"CARTA DE CORREÇÃO ELETRÔNICA", kChaveAEmGrupos, "Peso bruto: 12,5 kg", "CONDIÇÕES DE USO"}},
      {"cancelamento", "cancelamento.xml", {"CANCELAMENTO DE NF-e", kChaveAEmGrupos, "JUSTIFICATIVA"}},
      {"resumo", "resumos.xml", {"RESUMO DE NF-e", "SITUAÇÃO"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    const std::string pdf = Exportar(rtl::ReadTextFile(SourceDir() + "tests/danfe/data/" + caso.Arquivo));
    const std::string texto = Texto(pdf);
    for (const std::string& t : caso.Presentes) EXPECT_TRUE(Contem(texto, t)) << t << "\n" << texto;
    // The summary is checked by its text alone; the other two must carry the barcode of kChaveA.
    if (std::string(caso.Arquivo) != "resumos.xml") {
      EXPECT_EQ(Barras(pdf), kChaveA + "\n");
    }
  }
}

TEST_F(RelatorioPdf, HtmlExportEscapesEveryValue) {
  // The new value is escaped as XML requires, so reading it yields a real script tag. The quotes
  // go in bare and are expected as &quot; and &#39;, which shows that the escaping is done on
  // output and not merely passed along. If the text searched for leaves cce.xml, nothing is
  // replaced and the first check fails.
  const std::string cce = rtl::StringReplace(rtl::ReadTextFile(SourceDir() + "tests/danfe/data/cce.xml"), "Peso bruto: 12,5 kg|Volumes: 2 &amp; caixas",
                                             "&lt;script&gt;alert(1)&lt;/script&gt; &amp; \"aspas\" 'x'");
  const std::string html = rtl::ReadTextFile(Exportar(cce, "FormatoExportacao=2\r\n", "cce.html"));
  EXPECT_TRUE(Contem(html, "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;aspas&quot; &#39;x&#39;")) << html;
  EXPECT_FALSE(Contem(rtl::LowerCase(html), "<script"));
  // Nothing loads from elsewhere.
  for (const char* recurso : {"src=", "href=", "url(", "://", "<img", "<link", "<iframe", "<object"})
    EXPECT_FALSE(Contem(rtl::LowerCase(html), recurso)) << recurso;
  EXPECT_TRUE(Contem(html, kChaveAEmGrupos));
  EXPECT_TRUE(Contem(html, "<h1>Carta de Correção Eletrônica</h1>")) << html;
}

TEST_F(RelatorioPdf, LogoWithinItsCaps) {
  // The logos are pictures of an exported page, so no image files are needed. An A4 page at 30 dpi
  // is about 248 x 351 pixels, and at 500 dpi about 4134 x 5846, which is over the limit.
  const std::string pequeno = Imagem(Exportar(FixtureA()), 30, "logo");
  const std::string grande = Imagem(Exportar(FixtureA()), 500, "grande");
  const std::string jpeg = Imagem(Exportar(FixtureA()), 30, "logo", true);
  const std::size_t semLogo = rtl::ReadBinaryFile(Exportar(FixtureA(), "", "sem_logo.pdf")).size();
  for (const std::string& logo : {pequeno, jpeg}) {
    SCOPED_TRACE(logo);
    const std::string pdf = Exportar(FixtureA(), "LogotipoEmitente=" + logo + "\r\n");
    // The growth over the file without a logo proves that the image went in and was not silently
    // left out; the barcode check then shows that it can still be read with the logo on the page.
    EXPECT_GT(rtl::ReadBinaryFile(pdf).size(), semLogo + 1000);
    EXPECT_EQ(Barras(pdf), kChaveA + "\n");
  }
  // A logo drawn on every page is one image of the file.
  const std::string longa = Exportar(NFeComItens(60), "LogotipoEmitente=" + pequeno + "\r\n", "longa.pdf");
  ASSERT_GE(Paginas(longa), 2);
  const std::string bytes = rtl::ReadBinaryFile(longa);
  std::size_t imagens = 0;
  // Counting in the raw bytes works because the dictionary of a PDF stream, an image included, is
  // not compressed. It does depend on the engine writing the two names with one space between
  // them.
  for (std::size_t p = bytes.find("/Subtype /Image"); p != std::string::npos; p = bytes.find("/Subtype /Image", p + 1))
    ++imagens;
  EXPECT_EQ(imagens, 1u);
  const std::string jpegGrande = Imagem(Exportar(FixtureA()), 500, "grande", true);
  EXPECT_TRUE(Contem(MessageOf<EkrvException>([&] { Exportar(FixtureA(), "LogotipoEmitente=" + jpegGrande + "\r\n"); }),
                     "dimensões acima do limite"));
  const std::string erro = MessageOf<EkrvException>([&] { Exportar(FixtureA(), "LogotipoEmitente=" + grande + "\r\n"); });
  EXPECT_TRUE(Contem(erro, "dimensões acima do limite")) << erro;
  rtl::WriteTextFile(Dir / "logo.gif", "GIF89a");
  EXPECT_TRUE(Contem(MessageOf<EkrvException>([&] { Exportar(FixtureA(), "LogotipoEmitente=" + (Dir / "logo.gif") + "\r\n"); }),
                     "formato não suportado"));
}

// The fonts go into each file as subsets kept between documents: one that brings letters the kept subset
// lacks gets them, and the documents before and after it still read whole.
TEST_F(RelatorioPdf, LettersBeyondTheKeptFontSubsetAreEmbeddedAndReadBack) {
  // The fonts of a file by name (a subset's name changes with its glyphs), each embedded.
  const auto fontes = [](const std::string& aPdf) {
    // A subset's name has a prefix and a plus sign before the font's name, so the test for '+'
    // also drops the heading lines of pdffonts.
    std::vector<std::string> nomes;
    for (const std::string& linha : rtl::Split(Executar({"pdffonts", aPdf}).Saida, '\n'))
      if (linha.find('+') != std::string::npos) {
        EXPECT_TRUE(Contem(linha, "CID TrueType") && Contem(linha, " yes ")) << linha;
        nomes.push_back(linha.substr(0, linha.find(' ')));
      }
    return nomes;
  };
  // The order of the three exports is the test: before, with, and after the new letters. The
  // subset outlives each export, so these letters must not appear in a test that runs earlier in
  // the process, or the first two font lists would be equal.
  const std::string antes = Exportar(FixtureA(), "", "antes.pdf");
  const std::string grego = "ΩΜΕΓΑ ЩУКА Ŧœ€ ÂNGULO";
  const std::string pdf = Exportar(rtl::StringReplace(FixtureA(), "<xProd>", "<xProd>" + grego + " "), "", "grego.pdf");
  EXPECT_TRUE(Contem(Texto(pdf), grego)) << Texto(pdf);
  EXPECT_FALSE(fontes(antes).empty());
  EXPECT_NE(fontes(pdf), fontes(antes)) << "a subset with the new letters";
  EXPECT_EQ(Barras(pdf), kChaveA + "\n");
  const std::string depois = Exportar(FixtureA(), "", "depois.pdf");
  EXPECT_EQ(Texto(depois), Texto(antes));
  EXPECT_EQ(fontes(depois), fontes(pdf)) << "the grown subset is kept";
}

TEST_F(RelatorioPdf, PreviewAndEditHaveNoDesktopHere) {
  TkrvNFeDanfeImpressao danfe;
  danfe.SetVersao(vm60);
  danfe.SetXML(FixtureA());
  // The path given here must come back at the end of the message from Editar.
  danfe.SetParams("ModeloRetrato=" + (Dir / "retrato.rtm") + "\r\n");
  // A server has no desktop session to show the document in.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(MessageOf<EkrvException>([&] { danfe.Visualizar(); }),
            "Visualização não disponível nesta plataforma: nenhum visualizador configurado.");
  EXPECT_EQ(MessageOf<EkrvException>([&] { danfe.Editar(); }),
            "Edição de modelo não disponível nesta plataforma: " + (Dir / "retrato.rtm"));
}

}  // namespace
}  // namespace krv::test
