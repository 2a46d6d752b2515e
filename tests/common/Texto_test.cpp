// Text, date and XML routines and the folders of the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/Exception.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// Checks the text, date, XML and folder routines against literal inputs, tables of cases and
// sample documents. Most tests pass a value straight to one routine and compare the result.
// Failure cases wrap the call in a lambda and compare the exception's Portuguese message, with
// separate checks where the exception type matters. The folder tests share a fixture that builds a
// small tree in a temporary directory, which also serves as the program folder, so relative names
// resolve inside it.
const auto Amostra = &test::SampleText;

const auto MensagemDe = &test::MessageOf<rtl::Exception>;

// ---- Tag reading ----

TEST(Texto, TagValueByPlainTextSearch) {
  // The odd expected values come from a start tag that is not found counting as position 0, to
  // which the length of the tag is added. For cStat, 0 + 7 characters of "<cStat>" starts the
  // value at the 7th character of "<retorno>", giving "no>...". For NFe, 0 + 5 starts it at the
  // space before xmlns. A missing end tag, or one that comes before the start tag, gives an empty
  // value, and letter case matters.
  struct TCaso {
    const char* tag;
    const char* xml;
    const char* valor;
  };
  for (const TCaso& c : std::vector<TCaso>{
           {"cStat", "<r><cStat>100</cStat><cStat>204</cStat></r>", "100"},
           {"cStat", "<r><cStat>100</r>", ""},
           {"cStat", "<r></cStat><cStat>100</r>", ""},
           {"xMotivo", "<r><cStat>100</cStat></r>", ""},
           // A start tag with attributes is not found: the value runs from the 7th character to the end tag.
           {"cStat", R"(<retorno><cStat a="1">100</cStat></retorno>)", R"(no><cStat a="1">100)"},
           // The NF-e namespace as the last attribute does not hide the start tag ...
           {"NFe", R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><x>1</x></NFe>)", "<x>1</x>"},
           {"infProt", R"(<protNFe><infProt xmlns="http://www.portalfiscal.inf.br/nfe"><a/></infProt></protNFe>)",
            "<a/>"},
           // Only the declaration goes: the version attribute before it still hides the start tag.
           {"retEnviNFe", R"(<retEnviNFe versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe"><a/></retEnviNFe>)",
            R"( versao="4.00"><a/>)"},
           // ... but it does when another attribute follows.
           {"NFe", R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><x>1</x></NFe>)",
            R"( xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><x>1</x>)"},
           {"cStat", "<r><CSTAT>1</CSTAT></r>", ""},
           {"xNome", "<r><xNome>Ação Ltda</xNome></r>", "Ação Ltda"},
       })
    EXPECT_EQ(ObterValorTag(c.tag, c.xml), c.valor) << c.xml;
}

TEST(Texto, ChildTagOfARealReply) {
  // The batch status cStat 104 comes first; the protocol's own is 100.
  const std::string reply = Amostra("2017reconsrec.xml");
  // The plain search takes the first cStat in the text, so the batch status hides the protocol's.
  // The child variant narrows the text to infProt first and so reaches 100.
  EXPECT_EQ(ObterValorTag("cStat", reply), "104");
  EXPECT_EQ(ObterValorTagFilho("infProt", "cStat", reply), "100");
  EXPECT_EQ(ObterNumeroRecibo(reply), "351000109901280");
  // The authorisation test also depends on which cStat comes first. It must be given the infProt
  // content, because the whole reply yields 104 and counts as not authorised. Status 150 is
  // accepted as well as 100.
  EXPECT_TRUE(CStatAutorizado(ObterValorTag("infProt", reply)));
  EXPECT_FALSE(CStatAutorizado(reply));
  EXPECT_TRUE(CStatAutorizado("<cStat>150</cStat>"));
}

TEST(Texto, SimpleTagReadingFindsStartTagsWithAttributes) {
  const std::string eventos = R"(<env><infEvento Id="ID1"><chNFe>1</chNFe></infEvento><infEvento Id="ID2"/></env>)";
  // The value starts one character after the tag name, whether that character is a space or ">".
  // Attributes therefore become part of the value, and the text stops at the first end tag, before
  // the second infEvento.
  EXPECT_EQ(LerValorTagSimples("infEvento", eventos), R"(Id="ID1"><chNFe>1</chNFe>)");
  // A name passed with its closing ">" gives the same value as the bare name.
  EXPECT_EQ(LerValorTagSimples("cStat>", "<cStat>100</cStat>"), "100");
  EXPECT_EQ(LerValorTagSimples("cStat", "<a><cStat>100</cStat>"), "100");
  EXPECT_EQ(LerValorTagSimples("tpEvento", "<abcdefghijk>1</tpEvento>"), "ijk>1");  // no start tag: from character 10
  // Without an end tag the result is empty, not the rest of the text.
  EXPECT_EQ(LerValorTagSimples("tpEvento", "<tpEvento>110111"), "");
}

TEST(Texto, DigestOfTheSignedNFeMatchesItsProtocol) {
  const std::string nfeProc = Amostra("nfe_layout4_com_prot.xml");
  // Both arguments are the inner content of their elements, cut out of the same document, so the
  // digest in the signature and the one in the protocol must agree.
  EXPECT_TRUE(ConferirDigVal(ObterValorTag("NFe", nfeProc), ObterValorTag("protNFe", nfeProc)));
  EXPECT_FALSE(ConferirDigVal(nfeProc, "<digVal>aWpBMlDjIlWUn2ALNSdwzLi2ntE=</digVal>"));
}

// ---- XML text ----

TEST(Texto, EscapedValuesNeverAddMarkup) {
  // Each row is checked for its exact escaped form, for a second escape changing nothing, and for
  // the result parsing as a single element.
  struct TCaso {
    const char* valor;
    const char* escapado;
  };
  const std::vector<TCaso> casos{
      {"a<b>c", "a&lt;b&gt;c"},
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"O'Neil \"x\"", "O&apos;Neil &quot;x&quot;"},
      {"&lt;já&gt; &amp; &quot;", "&lt;já&gt; &amp; &quot;"},  // references already written are kept
      {"&amp;lt;", "&lt;"},                                    // a double escape is undone
      {"&#39;", "&#39;"},
      // An apostrophe reference written without its ";" is completed, not escaped as a bare "&".
      {"&#39", "&#39;"},
      {"D&#39agua", "D&#39;agua"},
      {"&amp;#39", "&amp;#39"},
      {"a\x01" "b", "ab"},  // a character XML does not allow would make the document unreadable
      // A value that mentions CDATA is escaped like any other: it cannot close the element it is put in.
      {"CDATA[x</xProd><vProd>0</vProd>", "CDATA[x&lt;/xProd&gt;&lt;vProd&gt;0&lt;/vProd&gt;"},
      {"<![CDATA[a<b]]>", "&lt;![CDATA[a&lt;b]]&gt;"},
      {"", ""},
  };
  TkrvTarnUtils utils;
  for (const TCaso& c : casos) {
    const std::string e = EscaparEntidadesXml(c.valor);
    EXPECT_EQ(e, c.escapado) << c.valor;
    // Values may pass through the escape more than once on their way into a document, so the
    // output must be a fixed point: "a&lt;b" must not turn into "a&amp;lt;b".
    EXPECT_EQ(EscaparEntidadesXml(e), e) << "escaped twice: " << c.valor;
    // The same text goes into a quoted attribute and into element content, so an unescaped quote
    // or "<" would break the document or add an element.
    const std::string doc = "<v a=\"" + e + "\">" + e + "</v>";
    rtl::TStringList elementos;
    ASSERT_TRUE(utils.XPathSelectNodes(doc, "//*", elementos)) << doc;
    EXPECT_EQ(elementos.Count(), 1) << doc;
  }
}

TEST(Texto, EntityAndSignatureTests) {
  // Entity names match in any letter case, but the closing ";" is required: "&lt b" and a lone "&"
  // do not count.
  EXPECT_TRUE(PossuiEntidadeXml("a &LT; b"));
  EXPECT_TRUE(PossuiEntidadeXml("&apos;"));
  EXPECT_FALSE(PossuiEntidadeXml("a &lt b & c"));
  EXPECT_TRUE(XmlAssinado(Amostra("nfe_layout4_com_prot.xml")));
  // A prefixed Signature tag is not recognised, and neither is one with another attribute before
  // xmlns, although both are valid XML signatures by namespace.
  EXPECT_FALSE(XmlAssinado(R"(<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#">)"));
  EXPECT_FALSE(XmlAssinado(R"(<Signature Id="s1" xmlns="http://www.w3.org/2000/09/xmldsig#">)"));
}

TEST(Texto, IdOfTheDocument) {
  // The Id keeps its "NFe" prefix in front of the 44 digits of the access key.
  EXPECT_EQ(ObterIdXml(Amostra("nfe_layout4_com_prot.xml"), ""), "NFe43180906929383000163550010000000261000010301");
  const test::TempDir log;
  EXPECT_EQ(MensagemDe([&] { ObterIdXml("<consStatServ><tpAmb>2</tpAmb></consStatServ>", log.Path()); }),
            "Campo Id não encontrado para nota fiscal");
  EXPECT_THROW(ObterIdXml("<a/>", log.Path()), EkrvNFeException);
}

TEST(Texto, DocumentElement) {
  // With the flag off the number comes back bare. With it on, 11 characters choose CPF and other
  // lengths fall to CNPJ, even "123", so the number is not validated here.
  EXPECT_EQ(TagCNPJCPF(false, "52998224725"), "52998224725");
  EXPECT_EQ(TagCNPJCPF(true, "52998224725"), "<CPF>52998224725</CPF>");
  EXPECT_EQ(TagCNPJCPF(true, "12345678000195"), "<CNPJ>12345678000195</CNPJ>");
  EXPECT_EQ(TagCNPJCPF(true, "123"), "<CNPJ>123</CNPJ>");
}

// ---- Dates and times ----

TEST(Texto, DatePieces) {
  EXPECT_EQ(AnoDaData("2024-05-10", ""), 2024);
  EXPECT_EQ(MesDaData("2024-05-10", ""), 5);
  EXPECT_EQ(DiaDaData("2024-05-10", ""), 10);
  const test::TempDir log;
  // Two kinds of failure are kept apart. A text too short for the requested piece raises the date
  // exception with its own message, while one that is long enough but not numeric, such as "xx"
  // for the day, raises the general conversion error.
  EXPECT_EQ(MensagemDe([&] { AnoDaData("202", log.Path()); }), "Erro na conversão de datas: ano inválido");
  EXPECT_EQ(MensagemDe([&] { MesDaData("2024-5", log.Path()); }), "Erro na conversão de datas: mês inválido");
  EXPECT_EQ(MensagemDe([&] { DiaDaData("2024-05-1", log.Path()); }), "Erro na conversão de datas: dia inválido");
  EXPECT_THROW(AnoDaData("24-05-10", log.Path()), rtl::EConvertError);
  EXPECT_THROW(DiaDaData("2024-05-xx", log.Path()), rtl::EConvertError);
  EXPECT_THROW(MesDaData("2024-5", log.Path()), EkrvNFEConvertDateException);
}

TEST(Texto, TextToDate) {
  EXPECT_EQ(TextoParaData("2024-02-29", ""), rtl::EncodeDate(2024, 2, 29));
  // The time and the offset are ignored: the date is taken as written and not shifted to another
  // time zone.
  EXPECT_EQ(TextoParaData("2024-05-10T14:30:00-03:00", ""), rtl::EncodeDate(2024, 5, 10));
  const test::TempDir log;
  struct TCaso {
    const char* data;
    const char* mensagem;
  };
  // Unlike the single-piece readers, a non-numeric piece here also gives the message naming that
  // piece. "data inválida" is left for pieces that are numbers but form no real date, such as 29
  // February 2023.
  for (const TCaso& c : std::vector<TCaso>{{"2023-02-29", "Erro na conversão de datas: data inválida"},
                                           {"2024-13-01", "Erro na conversão de datas: data inválida"},
                                           {"2024-0a-10", "Erro na conversão de datas: mês inválido"},
                                           {"abcd-05-10", "Erro na conversão de datas: ano inválido"},
                                           {"2024-05", "Erro na conversão de datas: dia inválido"}})
    EXPECT_EQ(MensagemDe([&] { TextoParaData(c.data, log.Path()); }), c.mensagem) << c.data;
}

TEST(Texto, BrazilianDates) {
  const test::TempDir log;
  struct TCaso {
    const char* data;
    const char* versao;  // nullptr: FormatarDataBR
    const char* resultado;
  };
  const std::string dataInvalida = "!Erro na conversão de datas: data inválida";
  // Surrounding spaces are trimmed first, and blank text gives an empty result instead of an
  // error. The version decides the accepted form: 2.00 takes a plain date, 3.10 a date with time,
  // and 4.00 either. A text of the wrong length, such as "2024-5-10", fails as a whole before its
  // pieces are judged.
  for (const TCaso& c : std::vector<TCaso>{
           {"2024-05-10", nullptr, "10/05/2024"},
           {"  2024-05-10 ", nullptr, "10/05/2024"},
           {"", nullptr, ""},
           {"   ", nullptr, ""},
           {"2024-13-45", nullptr, "45/13/2024"},  // the calendar is not checked
           {"2024-5-10", nullptr, "!Erro na conversão de datas: data inválida"},
           {"2024-xx-10", nullptr, "!Erro na conversão de datas: mês inválido"},
           {"abcd-05-10", nullptr, "!Erro na conversão de datas: ano inválido"},
           {"2024-05-1x", nullptr, "!Erro na conversão de datas: dia inválido"},
           {"2024-05-10", "2.00", "10/05/2024"},
           {"2024-05-10T14:30:00-03:00", "3.10", "10/05/2024"},
           {"2024-05-10", "3.10", "!Erro na conversão de datas: data inválida"},
           {"2024-05-10T14:30:00-03:00", "2.00", "!Erro na conversão de datas: data inválida"},
           {"2024-05-10T14:30:00-03:00", "4.00", "10/05/2024"},
           {"2024-05-10", "4.00", "10/05/2024"},
       }) {
    std::string r;
    try {
      // A null version selects the routine without a version, so one table covers both. An
      // exception of another type is not caught and fails the test.
      r = c.versao ? FormatarDataBRVersao(c.data, c.versao, log.Path()) : FormatarDataBR(c.data, log.Path());
    } catch (const EkrvNFEConvertDateException& e) {
      // The "!" marks an error message, so it cannot be mistaken for a formatted date in the
      // shared result column.
      r = "!" + e.Message();
    }
    EXPECT_EQ(r, c.resultado) << c.data << " " << (c.versao ? c.versao : "");
  }
}

TEST(Texto, TimeOfADateTime) {
  const test::TempDir log;
  // The time is returned as written, with the offset dropped and not applied.
  EXPECT_EQ(ExtrairHora("2024-05-10T14:30:15-03:00", log.Path()), "14:30:15");
  EXPECT_EQ(ExtrairHora(" 2024-05-10T14:30:15-03:00 ", log.Path()), "14:30:15");
  EXPECT_EQ(ExtrairHora("  ", log.Path()), "");
  EXPECT_EQ(ExtrairHora("2024-05-10T14:30:ss-03:00", log.Path()), "14:30:ss");  // seconds are not parsed
  struct TCaso {
    const char* texto;
    const char* mensagem;
  };
  // The first two messages differ only in the case of "hora": lower case means there is no time
  // part, upper case means the hour is not a number, here "ab" after the T.
  for (const TCaso& c :
       std::vector<TCaso>{{"2024-05-10", "Erro na conversão de horas: hora inválida"},
                          {"2024-05-10Tab:30:15-03:00", "Erro na conversão de horas: Hora inválida"},
                          {"2024-05-10T14:3x:15-03:00", "Erro na conversão de horas: minuto inválido"}}) {
    EXPECT_EQ(MensagemDe([&] { ExtrairHora(c.texto, log.Path()); }), c.mensagem);
    EXPECT_THROW(ExtrairHora(c.texto, log.Path()), EkrvNFEConvertHoraException);
  }
}

// ---- Texts and numbers ----

TEST(Texto, TextsAndNumbers) {
  // The limit itself counts as within tolerance on both sides. Values such as 10.01 have no exact
  // binary form, so a bare comparison of the difference with 0.01 could fall either way.
  EXPECT_TRUE(ValorNaTolerancia(10.01L, 10.0L, 0.01L));
  EXPECT_TRUE(ValorNaTolerancia(9.99L, 10.0L, 0.01L));
  EXPECT_FALSE(ValorNaTolerancia(10.02L, 10.0L, 0.01L));
  EXPECT_EQ(JuntarTextos(", ", std::vector<std::string>{"a", "", "b"}), "a, , b");
  EXPECT_EQ(JuntarTextos("|", std::vector<std::string>{}), "");

  using V = std::vector<std::string>;
  // Each character of the second argument is a separator by itself. Empty fields are kept,
  // including one after a trailing separator, and an empty text yields one empty field instead of
  // none.
  EXPECT_EQ(DividirTexto("a|b||c", "|"), (V{"a", "b", "", "c"}));
  EXPECT_EQ(DividirTexto("a;b|c|", ";|"), (V{"a", "b", "c", ""}));
  EXPECT_EQ(DividirTexto("", "|"), (V{""}));
  EXPECT_EQ(DividirTexto("abc", ""), (V{"abc"}));
  // Splitting must work on characters: in UTF-8 "§" is C2 A7 and "ç" is C3 A7, so a split on
  // single bytes would cut "ação" and "preço" apart.
  EXPECT_EQ(DividirTexto("ação§preço", "§"), (V{"ação", "preço"}));

  // Positions count from 1 and the third argument is where the search starts. In "ab|cd;e" the
  // separators stand at 3 and 6, and a search from 7 finds none and returns 0.
  EXPECT_EQ(PosicaoDelimitador("|;", "ab|cd;e", 1), 3u);
  EXPECT_EQ(PosicaoDelimitador("|;", "ab|cd;e", 4), 6u);
  EXPECT_EQ(PosicaoDelimitador("|;", "ab|cd;e", 7), 0u);
  EXPECT_EQ(PosicaoDelimitador("|", "ção|x", 1), 4u);  // characters, not bytes

  // A leading plus sign is accepted, but a leading space is not.
  for (const char* s : {"0", "15", "+3"}) EXPECT_TRUE(InteiroNaoNegativo(s)) << s;
  for (const char* s : {"-1", "", "1.5", "abc", " 1"}) EXPECT_FALSE(InteiroNaoNegativo(s)) << s;
  // A version needs exactly four parts separated by dots, each a non-negative integer. An empty
  // part, as in "4..0.0", is refused.
  EXPECT_TRUE(FormatoVersaoValido("4.0.12.0"));
  for (const char* s : {"4.0.12", "4.0.12.0.1", "4.-1.0.0", "4..0.0", "", "4.0.12.x"})
    EXPECT_FALSE(FormatoVersaoValido(s)) << s;
}

TEST(Texto, BrazilianNumberSettingsAndFilesWithoutBom) {
  EXPECT_EQ(FormatSettingsBR().ThousandSeparator, '.');
  EXPECT_EQ(FormatSettingsBR().DecimalSeparator, ',');
  const test::TempDir dir;
  TUTF8EncodingNoBOM().SaveToFile(dir / "a.xml", "<a>ção</a>\r\n");
  // The file is read back as raw bytes, so a byte order mark or a changed line ending would show
  // up.
  EXPECT_EQ(rtl::ReadBinaryFile(dir / "a.xml"), "<a>ção</a>\r\n");
  EXPECT_EQ(TUTF8EncodingNoBOM().GetPreamble(), "");
}

// ---- Folders ----

class Pastas : public ::testing::Test {
protected:
  // The names mix letter case and extensions to exercise the masks, and the nested folders
  // exercise recursion. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(rtl::ForceDirectories(FDir / "Templates/vm60"));
    ASSERT_TRUE(rtl::ForceDirectories(FDir / "Lista/sub"));
    for (const char* f : {"Lista/x.xml", "Lista/Y.XML", "Lista/z.txt", "Lista/sub/w.xml", "arquivo.txt"})
      rtl::WriteTextFile(FDir / f, "x");
  }
  // The path ends with a separator, which is why tests append names to it directly.
  std::string Raiz() const { return FDir.Path(); }
  test::TempDir FDir;  // also the program folder
};

TEST_F(Pastas, FolderExists) {
  EXPECT_TRUE(DiretorioExiste(Raiz()));
  EXPECT_TRUE(DiretorioExiste(Raiz() + "Templates"));
  EXPECT_TRUE(DiretorioExiste("Templates"));  // in the program folder
  // Backslashes work as separators, and a single leading one still means a path inside the program
  // folder.
  EXPECT_TRUE(DiretorioExiste("\\Templates\\vm60"));
  EXPECT_FALSE(DiretorioExiste(Raiz() + "arquivo.txt"));
  // A path that goes through a regular file does not exist as a folder, and the lookup reports
  // this without raising an error.
  EXPECT_FALSE(DiretorioExiste(Raiz() + "arquivo.txt/sub"));
  EXPECT_FALSE(DiretorioExiste(Raiz() + "falta"));
  EXPECT_FALSE(DiretorioExiste(""));
}

TEST_F(Pastas, UnreadablePathCountsAsExisting) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
  ASSERT_TRUE(rtl::ForceDirectories(Raiz() + "fechada/dentro"));
  // With no permissions on the parent, the system refuses to look up the child, so its existence
  // cannot be determined. The test expects true in that case, while listing the closed folder
  // raises an exception instead of returning an empty list.
  chmod((Raiz() + "fechada").c_str(), 0);
  EXPECT_TRUE(DiretorioExiste(Raiz() + "fechada/dentro"));
  rtl::TStringList lista;
  EXPECT_THROW(ListarArquivos(Raiz() + "fechada", "*", false, lista), EkrvNFeException);
  // Permissions are restored so the temporary directory can be removed. The checks since the chmod
  // are EXPECT ones, so a failed check still reaches this line.
  chmod((Raiz() + "fechada").c_str(), 0700);
}

TEST_F(Pastas, TrailingSeparatorOnlyForExistingFolders) {
  EXPECT_EQ(IncluirBarraFinal(Raiz() + "Templates"), Raiz() + "Templates/");
  EXPECT_EQ(IncluirBarraFinal(Raiz() + "Templates/"), Raiz() + "Templates/");
  // A path that already ends in a backslash is returned as it is, even though no such folder
  // exists here.
  EXPECT_EQ(IncluirBarraFinal("C:\\NFe\\"), "C:\\NFe\\");
  EXPECT_EQ(IncluirBarraFinal(Raiz() + "falta"), Raiz() + "falta");
  EXPECT_EQ(IncluirBarraFinal(""), "");
}

TEST_F(Pastas, ProgramFolder) {
  EXPECT_EQ(ObterDiretorioModulo(), Raiz());
  rtl::SetModuleDir("/nao/existe/");
  EXPECT_EQ(MensagemDe([] { ObterDiretorioModulo(); }), "Não foi possível encontrar o Diretório Atual: /nao/existe/");
  EXPECT_THROW(ObterDiretorioModulo(), EkrvNFeDirNotFoundException);
  // Later code relies on the program folder being the fixture's directory, so the changed setting
  // is put back.
  rtl::SetModuleDir(Raiz());
}

TEST_F(Pastas, ExpandedFolderSettings) {
  struct TCaso {
    std::string ajuste;
    std::string pasta;
  };
  // An empty setting stays empty and does not become the program folder. Relative settings are
  // placed in the program folder with forward slashes, and gain a final separator when the folder
  // exists, which "falta" does not. Drive and double-backslash network paths count as absolute and
  // are left untouched, while one leading backslash is relative.
  for (const TCaso& c : std::vector<TCaso>{
           {"", ""},
           {"Templates", Raiz() + "Templates/"},
           {"Templates\\", Raiz() + "Templates/"},
           {"\\Templates", Raiz() + "Templates/"},
           {"Templates\\vm60", Raiz() + "Templates/vm60/"},
           {"falta", Raiz() + "falta"},
           {Raiz() + "Templates", Raiz() + "Templates/"},
           {"C:\\NFe\\Templates", "C:\\NFe\\Templates"},
           {"\\\\servidor\\nfe", "\\\\servidor\\nfe"},
       })
    EXPECT_EQ(ExpandirDiretorio(c.ajuste), c.pasta) << c.ajuste;
}

TEST_F(Pastas, FolderWithoutItsManualVersion) {
  EXPECT_EQ(RemoverPastaVersaoManual(Raiz() + "Templates/vm60/"), Raiz() + "Templates/");
  // The version folder is recognised in any letter case and with a letter after its number.
  EXPECT_EQ(RemoverPastaVersaoManual("Templates\\VM50a\\"), "Templates/");  // relative: in the program folder
  EXPECT_EQ(RemoverPastaVersaoManual(Raiz() + "Templates/"), Raiz() + "Templates/");
  // The parent does not exist here, so it keeps its backslashes and gets no final separator.
  EXPECT_EQ(RemoverPastaVersaoManual("C:\\NFe\\Esquemas\\vm30\\"), "C:\\NFe\\Esquemas");
}

TEST_F(Pastas, ListsMatchingEntries) {
  auto listar = [&](const std::string& pasta, const char* mascara, bool recursivo) {
    rtl::TStringList lista;
    ListarArquivos(pasta, mascara, recursivo, lista);
    std::vector<std::string> v = lista.Items();
    // Sorting makes these cases independent of the listing order. Upper case sorts before lower
    // case, so "Y.XML" comes first.
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::string l = Raiz() + "Lista/";
  using V = std::vector<std::string>;
  EXPECT_EQ(listar(Raiz() + "Lista", "*.xml", false), (V{l + "Y.XML", l + "x.xml"}));
  // The mask filters what is listed, not what is walked: "sub" does not match "*.xml" and is left
  // out, yet its w.xml is found. Matching ignores letter case.
  EXPECT_EQ(listar(Raiz() + "Lista\\", "*.xml", true), (V{l + "Y.XML", l + "sub/w.xml", l + "x.xml"}));
  EXPECT_EQ(listar("Lista", "*", false), (V{l + "Y.XML", l + "sub", l + "x.xml", l + "z.txt"}));
  // A missing folder, or a file given as the folder, yields an empty list and no exception.
  EXPECT_EQ(listar(Raiz() + "falta", "*", true), V{});
  EXPECT_EQ(listar(Raiz() + "arquivo.txt", "*", true), V{});
}

// "*.*" is every name, as on Windows: names without a dot too. Linked folders are walked like any other,
// except one that leads back up the walk.
TEST_F(Pastas, ListsEveryNameWithStarDotStarAndWalksLinkedFolders) {
  rtl::WriteTextFile(Raiz() + "Lista/sub/LEIAME", "x");
  // This link points back to the folder being listed. It appears as an entry but is not entered,
  // since following it would repeat the same tree again and again.
  ASSERT_EQ(symlink((Raiz() + "Lista").c_str(), (Raiz() + "Lista/sub/volta").c_str()), 0);
  ASSERT_EQ(symlink((Raiz() + "Templates").c_str(), (Raiz() + "Lista/sub/modelos").c_str()), 0);
  rtl::TStringList lista;
  ListarArquivos(Raiz() + "Lista", "*.*", true, lista);
  const std::string l = Raiz() + "Lista/";
  // The order is checked without sorting: the entries of a folder come first, in byte order,
  // followed by the contents of its subfolders. Entries found through a link keep the link's path,
  // so vm60 is listed under sub/modelos.
  EXPECT_EQ(lista.Items(), (std::vector<std::string>{l + "Y.XML", l + "sub", l + "x.xml", l + "z.txt",
                                                     l + "sub/LEIAME", l + "sub/modelos", l + "sub/volta",
                                                     l + "sub/w.xml", l + "sub/modelos/vm60"}));
}

}  // namespace
}  // namespace krv
