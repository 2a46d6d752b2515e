// The part tables of an NF-e: loading the dictionary, fitting and escaping on assignment, the checks
// before a record is stored, numbering, lookups and the field and template writers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "common/krvNFeException.h"
#include "datasets/krvXmlDataSetNFe.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

using namespace krv;
using krv::test::MessageOf;

namespace {

// A small dictionary: top parts A, B, E, W, DUP; item part H with the details I and DI, and ADI below DI.
constexpr const char* kDicionario = R"(<?xml version="1.0" encoding="UTF-8"?>
<dicionario>
  <A><campos><c nome="handle" tamanho="10"/><c nome="Id_A03" tamanho="47" visible="s"/>
     <c nome="versao_A02" tamanho="4" visible="s"/></campos><link/></A>
  <B><campos><c nome="handle" tamanho="10"/>
     <c nome="cUF_B02" tamanho="2" visible="s" tpnode="elemento" requerido="s" display="Código da UF" dica="Código IBGE"/>
     <c nome="tpAmb_B24" tamanho="1" visible="s" tpnode="elemento" enum="1,2"/>
     <c nome="verProc_B27" tamanho="20" visible="s" tpnode="elemento" escape="s"/></campos><link/></B>
  <E><campos><c nome="handle" tamanho="10"/>
     <c nome="xNome_E04" tamanho="60" visible="s" tpnode="elemento" escape="s"/>
     <c nome="xLgr_E06" tamanho="10" visible="s" tpnode="elemento" escape="s"/>
     <c nome="fone_E16" tamanho="14" visible="s" tpnode="elemento"/>
     <c nome="IE_E17" escape="S" visible="s" tpnode="elemento"/>
     <c nome="oculto_E99" tamanho="5" tpnode="elemento"/></campos><link/></E>
  <W><campos><c nome="handle" tamanho="10"/><c nome="vBC_W03" tamanho="15" visible="s" tpnode="elemento"/></campos><link/></W>
  <D><campos><c nome="handle" tamanho="10"/><c nome="CNPJ_D02" tamanho="14" visible="s" tpnode="elemento"/>
     <c nome="xOrgao_D03" tamanho="60" visible="s" tpnode="elemento" escape="s"/></campos><link/></D>
  <DUP><campos><c nome="handle" tamanho="10"/><c nome="nDup_Y08" tamanho="60" visible="s" tpnode="elemento"/></campos><link/></DUP>
  <H><campos><c nome="handle" tamanho="10"/><c nome="nItem_H02" tamanho="3" visible="s"/></campos><link/></H>
  <I><campos><c nome="handle" tamanho="10"/><c nome="handle_H" tamanho="10"/>
     <c nome="xProd_I04" tamanho="120" visible="s" tpnode="elemento" escape="s"/>
     <c nome="infAdProd_V01" tamanho="40" visible="s" tpnode="elemento" escape="s"/></campos>
     <!-- a comment counts as a node: the link is the third child here -->
     <link mastersource="H" masterfield="handle" keyfield="handle_H"/></I>
  <DI><campos><c nome="handle" tamanho="10"/><c nome="handle_H" tamanho="10"/>
     <c nome="nDI_I19" tamanho="12" visible="s" tpnode="elemento"/></campos>
     <link mastersource="H" masterfield="handle" keyfield="handle_H"/></DI>
  <ADI><campos><c nome="handle" tamanho="10"/><c nome="handle_DI" tamanho="10"/>
     <c nome="nAdicao_I26" tamanho="3" visible="s" tpnode="elemento"/></campos>
     <link mastersource="DI" masterfield="handle" keyfield="handle_DI"/></ADI>
</dicionario>)";

// Gives each test a folder of its own and a facade freshly loaded with the small dictionary, so
// that handles, records and files left by one test do not reach another.
class XmlDataSet : public ::testing::Test {
protected:
  void SetUp() override {
    // The file has to exist before SetXMLDicionario, which throws when it finds none.
    Gravar("dic.xml", kDicionario);
    ds.SetActiveMasterSource(true);
    ds.SetDiretorioLogErro(dir.Path());
    ds.SetXMLDicionario(dir / "dic.xml");
  }
  // Writes the text byte for byte and returns its path. The stream is a temporary that closes at
  // the end of the statement, so the file is complete when the path is used; a file of the same
  // name is replaced.
  std::string Gravar(const std::string& aNome, const std::string& aTexto) {
    std::ofstream(dir / aNome, std::ios::binary) << aTexto;
    return dir / aNome;
  }
  // The text starts empty, so a field that writes nothing compares equal to "".
  std::string Xml(const char* aCampo) {
    std::string s;
    ds.GerarXMLCampo(ds.Campo(aCampo), s);
    return s;
  }
  // Declared before ds, so the folder is made first and removed last, after the facade that was
  // given its path.
  krv::test::TempDir dir;
  TkrvXMLDataSetNFe ds;
};

TEST_F(XmlDataSet, EscapingFieldsFitTheTextThenEscapeItAndNeverBreakAnEntity) {
  // A field, the text assigned to it and the text it must hold right after, before any Post.
  struct Caso {
    const char* campo;
    std::string valor, guardado;
  };
  // 70 characters with the "&" at position 55, the last place the recipient's name accepts one.
  // Fitted to 60, it keeps the "&" and five of the fifteen "b", and escaping then makes it longer
  // than 60.
  const std::string setenta = std::string(54, 'a') + "&" + std::string(15, 'b');
  const Caso casos[] = {
      {"xLgr_E06", "A\tB\tC", "ABC"},                     // tabs go on escaping fields
      {"fone_E16", "A\tB", "A\tB"},                       // and stay on the others
      {"xLgr_E06", "a<b", "a&lt;b"},
      {"xLgr_E06", "abcdefghijkl", "abcdefghij"},         // fitted to the declared 10
      {"xLgr_E06", "a<b<c<d<e", "a&lt;b&lt;c&lt;d&lt;e"}, // 9 characters fit; the escaped text is whole
      {"xLgr_E06", "abcdefghij<k", "abcdefghij"},         // fitted before escaping: never over the limit
      {"xLgr_E06", "a&&&&&&&", "a&amp;&amp;&amp;&amp;&amp;&amp;&amp;"},  // no entity cut short
      {"xLgr_E06", "a&lt;b", "a&lt;b"},                   // an entity written already is kept
      {"xNome_E04", setenta, std::string(54, 'a') + "&amp;" + std::string(5, 'b')},
      {"infAdProd_V01", "<![CDATA[a<b]]>", "<![CDATA[a<b]]>"},  // one section passes
      {"infAdProd_V01", "<![CDATA[a<b", "&lt;![CDATA[a&lt;b"},
      {"infAdProd_V01", "<![CDATA[a]]><x/><![CDATA[b]]>", "&lt;![CDATA[a]]&gt;&lt;x/&gt;&lt;![CDATA[b]]&gt;"},
      {"xProd_I04", "<![CDATA[x]]>", "&lt;![CDATA[x]]&gt;"},  // only the additional information may
      {"xProd_I04", "CDATA[x</xProd><vProd>0</vProd>", "CDATA[x&lt;/xProd&gt;&lt;vProd&gt;0&lt;/vProd&gt;"},
      // Not UTF-8: Windows-1252, whose characters are counted, not its bytes.
      {"xLgr_E06", std::string(1000, '\x80'), rtl::StringReplace(std::string(10, 'e'), "e", "€")},
      {"fone_E16", "1\xE9", "1é"},
  };
  ds.Incluir();
  // xProd_I04 and infAdProd_V01 belong to the item's part I, so an item is opened too.
  ds.IncluirPart("H");
  for (const auto& c : casos) {
    // The cases share the open records, each assignment replacing the one before. Reading back at
    // once shows that fitting and escaping happen on assignment.
    ds.Campo(c.campo).SetAsString(c.valor);
    EXPECT_EQ(ds.Campo(c.campo).AsString(), c.guardado) << c.campo << " <- " << c.valor;
  }
}

// The size is given to the function directly here and counts characters of the plain text.
// "AT&amp;T" stands for the four characters "AT&T": with 6 it stays whole, with 3 it becomes "AT&"
// and is stored as "AT&amp;".
TEST(AjustarValorEscapado, AValueThatArrivesEscapedIsFittedOnTheTextItStandsFor) {
  const struct {
    const char* Valor;
    int Tamanho;
    const char* Guardado;
  } casos[] = {
      {"AT&amp;T", 6, "AT&amp;T"},
      {"A&lt;B", 5, "A&lt;B"},
      {"AT&amp;T", 3, "AT&amp;"},
      {"A&lt;B&gt;C", 3, "A&lt;B"},
      {"&quot;ab&quot;", 3, "&quot;ab"},
      {"a&amp", 5, "a&amp;amp"},  // no entity: the bare "&" is the text's own
  };
  for (const auto& c : casos) EXPECT_EQ(AjustarValorEscapado("xLgr_E06", c.Valor, c.Tamanho), c.Guardado) << c.Valor;
}

TEST_F(XmlDataSet, AnAmpersandAfterPosition55OfTheRecipientNameIsRefused) {
  ds.Incluir();
  // 54 letters put the "&" at position 55, which still passes; the next line puts it at 56. Both
  // are judged on assignment, with no Post.
  EXPECT_NO_THROW(ds.Campo("xNome_E04").SetAsString(std::string(54, 'x') + "&y"));
  EXPECT_EQ(MessageOf<EkrvNFeDataSetException>([&] { ds.Campo("xNome_E04").SetAsString(std::string(55, 'x') + "&"); }),
            "O campo não suporta o caracter & a partir da posição 55 da String");
}

TEST_F(XmlDataSet, PostChecksRequiredAndAllowedValuesAndLeavesTheRecordPending) {
  ds.Incluir();
  // Lookup ignores case, and this is the very part that ds.Campo writes to, so values set through
  // the facade are those that b.Post checks.
  TXmlDataSetNFe& b = ds.FindDataSet("b");
  // A value outside the enum while cUF_B02 is still null: two faults at once, of which the
  // required field is the one reported.
  ds.Campo("tpAmb_B24").SetAsString("3");
  EXPECT_EQ(MessageOf<EkrvDataSetException>([&] { b.Post(); }),
            "O Campo [cUF_B02] referente a [Código da UF] deve ser preenchido. Dica: Código IBGE");
  // Blanks alone count as not filled in.
  ds.Campo("cUF_B02").SetAsString("  ");
  EXPECT_EQ(MessageOf<EkrvDataSetException>([&] { b.Post(); }),
            "O Campo [cUF_B02] referente a [Código da UF] deve ser preenchido. Dica: Código IBGE");
  ds.Campo("cUF_B02").SetAsString("35");
  // With the required field in order the enum check is reached. tpAmb_B24 declares no display, so
  // the message shows the field name in its place.
  EXPECT_EQ(MessageOf<EkrvDataSetException>([&] { b.Post(); }), "Conteúdo 3 é inválido para o campo tpAmb_B24 [tpAmb_B24].");
  // The refused posts kept the record and what was typed in it, so correcting the one field and
  // posting again is enough.
  EXPECT_EQ(b.State(), TDataSetState::dsInsert);
  ds.Campo("tpAmb_B24").SetAsString("1");
  b.Post();
  EXPECT_EQ(b.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.Campo("verProc_B27").AsString(), "Zerire Veduzerido9");
}

TEST_F(XmlDataSet, LookupsIgnoreCaseAndNameTheMissingOnes) {
  EXPECT_EQ(ds.FindDataSet("dup").Name(), "DUP");
  EXPECT_EQ(ds.Campo("xnome_e04").FieldName(), "xNome_E04");
  // The message gives the part in upper case, though it was asked for as "nref".
  EXPECT_EQ(MessageOf<EkrvDataSetException>([&] { ds.FindDataSet("nref"); }), "Parte NREF não encontrada.");
  EXPECT_EQ(MessageOf<EkrvDataSetFieldNotFoundException>([&] { ds.Campo("CNPJ_X99"); }), "Campo CNPJ_X99 não encontrado");
}

TEST_F(XmlDataSet, HandlesNumberEachPartAcrossInvoices) {
  // Walks the part from its first record and collects the handles it shows, so records no longer
  // in view are left out.
  auto handles = [&] {
    std::vector<std::string> v;
    TXmlDataSetNFe& dup = ds.FindDataSet("DUP");
    for (dup.First(); !dup.Eof(); dup.Next()) v.push_back(dup.FieldByName("handle").AsString());
    return v;
  };
  ds.Incluir();  // the first DUP record comes with the invoice
  ds.Campo("nDup_Y08").SetAsString("001");
  // The first record came with the invoice; from the second on, each needs an IncluirPart.
  ds.IncluirPart("DUP");
  ds.Campo("nDup_Y08").SetAsString("002");
  ds.SalvarPart("DUP");
  EXPECT_EQ(handles(), (std::vector<std::string>{"1", "2"}));
  ds.Incluir();
  ds.Campo("nDup_Y08").SetAsString("003");
  ds.SalvarPart("DUP");
  // The new invoice shows its own record alone, but the numbering goes on from 2 to 3, so a handle
  // is not used twice.
  EXPECT_EQ(handles(), std::vector<std::string>{"3"});
}

TEST_F(XmlDataSet, AnEmptyRepeatedRecordIsDiscardedAndDetailsFollowTheirItem) {
  ds.Incluir();
  for (const char* item : {"1", "2"}) {
    ds.IncluirPart("H");
    ds.Campo("nItem_H02").SetAsString(item);
    ds.IncluirPart("I");
    ds.Campo("xProd_I04").SetAsString(std::string("produto ") + item);
    ds.IncluirPart("DI");
    // The DI just opened has had no field set by the test, so opening another drops it instead of
    // storing it. That is why one DI per item is counted below, not two.
    ds.IncluirPart("DI");  // the record left empty is discarded
    ds.Campo("nDI_I19").SetAsString(std::string("DI") + item);
    ds.SalvarPart("H");
  }
  TXmlDataSetNFe& h = ds.FindDataSet("H");
  // Moving the item is all the test does: DI is linked by handle_H and follows to the second item,
  // where DI2 is its one record.
  h.First();
  h.Next();
  EXPECT_EQ(ds.Campo("xProd_I04").AsString(), "produto 2");
  EXPECT_EQ(ds.FindDataSet("DI").RecordCount(), 1);
  EXPECT_EQ(ds.Campo("nDI_I19").AsString(), "DI2");
}

TEST_F(XmlDataSet, FieldWritersWriteElementsAttributesAndNothingForNullOrHidden) {
  ds.Incluir();
  // A field, the value assigned and the XML expected. The element or attribute name is the field
  // name up to the underscore.
  struct Caso {
    const char* campo;
    const char* valor;
    const char* xml;
  };
  const Caso casos[] = {
      {"vBC_W03", "100.00", "<vBC>100.00</vBC>"},
      {"versao_A02", "4.00", "versao=\"4.00\""},
      {"vBC_W03", "Null", ""},
      {"vBC_W03", "NULLA", "<vBC>NULLA</vBC>"},
      {"vBC_W03", "", ""},
      {"oculto_E99", "x", ""},
      {"fone_E16", "1<2&\"3\"", "<fone>1&lt;2&amp;&quot;3&quot;</fone>"},  // a non-escaping field adds no markup
      {"xOrgao_D03", "Órgão", "<xOrgao>Orgao</xOrgao>"},                   // the base writer removes accents
  };
  for (const auto& c : casos) {
    // vBC_W03 comes up in several rows, and each assignment has to replace the last. The text
    // "Null" is written as no value, while "NULLA" is ordinary text.
    ds.Campo(c.campo).SetAsString(c.valor);
    EXPECT_EQ(Xml(c.campo), c.xml) << c.campo;
  }
}

TEST_F(XmlDataSet, TemplatesExpandMacrosAndKeepLiteralWrappers) {
  ds.Incluir();
  ds.IncluirPart("H");
  std::string s;
  // The letter after "@" is the part and the name in parentheses its field. An empty field expands
  // to nothing, while the literal text around the macro stays, even the space in "<det >" below.
  ds.ExpandirTemplate("<total><ICMSTot>@w(vBC_W03)</ICMSTot>", s);
  EXPECT_EQ(s, "<total><ICMSTot></ICMSTot>");
  ds.ExpandirTemplate("<det @h(nItem_H02)>", s);
  EXPECT_EQ(s, "<det >");
  ds.Campo("nItem_H02").SetAsString("1");
  ds.Campo("vBC_W03").SetAsString("1.00");
  // Upper case in the macro finds the same part and field, and the tag is still written as the
  // dictionary spells it. The result replaces what s held.
  ds.ExpandirTemplate("<det @h(nItem_H02)>@W(VBC_W03)", s);
  EXPECT_EQ(s, "<det nItem=\"1\"><vBC>1.00</vBC>");
  TXmlDataSetNFe& d = ds.FindDataSet("D");
  // With "*" all the filled fields of the part are written inside this tag; while none has a
  // value, the tag is left out too.
  d.SetTagXML("avulsa");
  ds.ExpandirTemplate("@d(*)", s);
  EXPECT_EQ(s, "");
  ds.Campo("CNPJ_D02").SetAsString("1");
  ds.Campo("xOrgao_D03").SetAsString("O");
  ds.ExpandirTemplate("@d(*)", s);
  EXPECT_EQ(s, "<avulsa><CNPJ>1</CNPJ><xOrgao>O</xOrgao></avulsa>");
  EXPECT_EQ(MessageOf<EkrvDataSetException>([&] { ds.ExpandirTemplate("@q(vBC_Q07)", s); }), "Parte Q não encontrada.");
  // The name in the message is cut to 100 characters, so a broken template cannot fill it without
  // limit.
  EXPECT_EQ(MessageOf<EkrvDataSetFieldNotFoundException>([&] { ds.ExpandirTemplate("@w(" + std::string(120, 'z') + ")", s); }),
            "Campo " + std::string(100, 'z') + " não encontrado");
  // A closing parenthesis with no macro before it is taken as the end of an empty field name,
  // hence the two spaces in the message.
  EXPECT_EQ(MessageOf<EkrvDataSetFieldNotFoundException>([&] { ds.ExpandirTemplate("a)", s); }), "Campo  não encontrado");
  // One unknown name fails the whole list, even when the names before it exist.
  EXPECT_EQ(MessageOf<EkrvDataSetFieldNotFoundException>([&] { ds.GerarXMLCampos(d, {"CNPJ_D02", "x_D99"}, s); }),
            "Campo x_D99 não encontrado");
}

// A list of fields is resolved once where it lies: the same place holding other names (a list built for
// the moment) gives those fields, and a missing one is named each time.
TEST_F(XmlDataSet, AFieldListIsWrittenByTheNamesItHoldsNow) {
  ds.Incluir();
  ds.Campo("CNPJ_D02").SetAsString("1");
  ds.Campo("xOrgao_D03").SetAsString("O");
  TXmlDataSetNFe& d = ds.FindDataSet("D");
  // The views point at string literals, which last for the whole program, so changing the list
  // leaves none dangling.
  std::vector<std::string_view> nomes{"CNPJ_D02", "xOrgao_D03"};
  std::string s;
  ds.GerarXMLListaCampos(d, nomes, s);
  EXPECT_EQ(s, "<CNPJ>1</CNPJ><xOrgao>O</xOrgao>");
  // The same vector now holds the names in the other order and another case. The output follows
  // the new order, so a result remembered by the list's address alone would show here.
  nomes = {"XORGAO_D03", "cnpj_d02"};
  ds.GerarXMLListaCampos(d, nomes, s);
  EXPECT_EQ(s, "<xOrgao>O</xOrgao><CNPJ>1</CNPJ>");
  nomes = {"xOrgao_D03", "x_D99"};
  // Asked twice, because a list that failed must not count as resolved the second time.
  for (int vez = 0; vez < 2; ++vez)
    EXPECT_EQ(MessageOf<EkrvDataSetFieldNotFoundException>([&] { ds.GerarXMLListaCampos(d, nomes, s); }),
              "Campo x_D99 não encontrado");
  nomes = {"CNPJ_D02"};
  ds.GerarXMLListaCampos(d, nomes, s);
  EXPECT_EQ(s, "<CNPJ>1</CNPJ>");
  // The same list over another part is that part's fields.
  ds.Campo("vBC_W03").SetAsString("2.00");
  nomes = {"vBC_W03"};
  ds.GerarXMLListaCampos(ds.FindDataSet("W"), nomes, s);
  EXPECT_EQ(s, "<vBC>2.00</vBC>");
  // The names and the list are the ones that just worked for W, but D has no vBC_W03: what was
  // resolved for one part must not serve another.
  EXPECT_ANY_THROW(ds.GerarXMLListaCampos(d, nomes, s));
  // A dictionary loaded again has new fields: the lists are resolved on them.
  ds.SetXMLDicionario(dir / "dic.xml");
  // The reload leaves no invoice open, so one is included before a field is set, and W is looked
  // up again.
  ds.Incluir();
  ds.Campo("vBC_W03").SetAsString("3.00");
  ds.GerarXMLListaCampos(ds.FindDataSet("W"), nomes, s);
  EXPECT_EQ(s, "<vBC>3.00</vBC>");
}

TEST_F(XmlDataSet, DictionaryFlagsAndFailures) {
  EXPECT_FALSE(ds.Campo("IE_E17").PermiteEscapar());         // "S" is not "s"
  // IE_E17 declares no tamanho and takes the 14 of fone_E16 just before it, so moving nodes in the
  // dictionary can change sizes.
  EXPECT_EQ(ds.Campo("IE_E17").Size(), 14);                   // the size of the previous node
  EXPECT_FALSE(ds.Campo("oculto_E99").Visible());
  EXPECT_EQ(ds.Campo("xLgr_E06").Size(), 30);                 // declared + 20 when escaping
  EXPECT_EQ(ds.FindDataSet("I").XmlMasterSource(), "");       // the comment took the link's place

  // A second facade takes the failing loads, leaving the fixture's own as it was loaded.
  TkrvXMLDataSetNFe outro;
  outro.SetDiretorioLogErro(dir.Path());
  EXPECT_EQ(MessageOf<EkrvDataSetFileNotFoundException>([&] { outro.SetXMLDicionario(dir / "nada.xml"); }),
            "Arquivo: " + (dir / "nada.xml") + " não encontrado.");
  const std::string ruim = Gravar("ruim.xml", "<d><A>");
  EXPECT_EQ(MessageOf<EkrvDataSetLoadTemplateException>([&] { outro.SetXMLDicionario(ruim); }),
            "Erro no arquivo " + ruim + " .");
  // Part A has both its children, the fields and the link, while B has one and lacks the second.
  // The load stops at B.
  const std::string curto = Gravar("curto.xml", R"(<d><A><c><f nome="handle" tamanho="1"/></c><l/></A><B><c/></B></d>)");
  EXPECT_EQ(MessageOf<EkrvDataSetLoadTemplateException>([&] { outro.SetXMLDicionario(curto); }),
            "Erro ao criar lista de datasets.");
  // A was built before the failure and stays in the list, although the dictionary's path is left
  // empty.
  EXPECT_EQ(outro.ListDataSets().size(), 1u);
  EXPECT_EQ(outro.XMLDicionario(), "");  // a failed load cannot be saved from
  // The two names differ in case alone, and since lookup ignores case they clash.
  const std::string dup = Gravar("dup.xml", R"(<d><A><c><f nome="handle" tamanho="1"/><f nome="HANDLE"/></c><l/></A></d>)");
  EXPECT_ANY_THROW(outro.SetXMLDicionario(dup));
  const std::string tam = Gravar("tam.xml", R"(<d><A><c><f nome="handle" tamanho="x"/></c><l/></A></d>)");
  EXPECT_ANY_THROW(outro.SetXMLDicionario(tam));
}

TEST_F(XmlDataSet, TheDictionaryIsReadOnceWhileItStandsAndAgainOnceItChanges) {
  EXPECT_TRUE(ds.DicionarioAtual());
  // Unreadable but unchanged, the file still gives its parts (to a process that permissions bind).
  ::chmod((dir / "dic.xml").c_str(), 0);
  // A new facade loading the same path has to end with the same number of parts as the one loaded
  // while the file was readable.
  TkrvXMLDataSetNFe outro;
  outro.SetXMLDicionario(dir / "dic.xml");
  EXPECT_EQ(outro.ListDataSets().size(), ds.ListDataSets().size());
  ::chmod((dir / "dic.xml").c_str(), 0644);
  // Replaced, it is read again: a new field shows, and the facades loaded before know they are behind.
  rtl::WriteTextFile(dir / "dic.xml", rtl::StringReplace(kDicionario, R"(<c nome="vBC_W03")",
                                                         R"(<c nome="vNF_W16" tamanho="15" visible="s"/><c nome="vBC_W03")"));
  // Neither facade was touched since the file changed: being up to date is judged against the file
  // as it is now.
  EXPECT_FALSE(ds.DicionarioAtual());
  EXPECT_FALSE(outro.DicionarioAtual());
  // Loading again is what brings a facade up to date, and it does so for this one alone.
  outro.SetXMLDicionario(dir / "dic.xml");
  EXPECT_TRUE(outro.DicionarioAtual());
  // The declared 15 as it stands, since a field without escape gets no extra 20.
  EXPECT_EQ(outro.Campo("vNF_W16").Size(), 15);
  // The handle, the new vNF_W16 and vBC_W03.
  EXPECT_EQ(outro.FindDataSet("W").Fields().size(), 3u);
  // The facade that was not loaded again keeps its old fields, even after another has read the new
  // file.
  EXPECT_THROW(ds.Campo("vNF_W16"), EkrvDataSetFieldNotFoundException);
}

}  // namespace
