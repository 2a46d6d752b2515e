// Schema validation against the official packages, and the compiled-schema cache.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "interop/tarnwick/glue/krvXmlDoc.h"
#include "interop/tarnwick/glue/krvXmlSchema.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// Validates the sample NF-e, and copies of it with small edits, against the schema packages.
// ValidateSchema returns the path of the schema it used or throws ETarnwickException, and keeps
// the error lines in SchemaErrors until the next validation. The OfficialPackage tests run once
// for each package folder listed at their instantiation. Other tests call the tarnxml functions
// underneath directly, change a schema between two calls, or use one schema from several threads.
const std::string kNFe = "http://www.portalfiscal.inf.br/nfe";

std::string Nfe() { return test::SampleText("nfe_layout4_com_prot.xml"); }
std::string Package(const std::string& name) { return test::SchemasDir() + name + "/"; }

// 1-based line of the first occurrence of what.
int LineOf(const std::string& text, const std::string& what) {
  const std::size_t at = text.find(what);
  return at == std::string::npos ? -1 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // Fails the test when the sample no longer holds the text; otherwise an unchanged and valid
  // document would be checked in place of the broken one. Just the first occurrence is replaced.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The parameter is the name of a package folder, which Package turns into a path.
class OfficialPackage : public ::testing::TestWithParam<std::string> {};

TEST_P(OfficialPackage, RealNFeWithProtocolValidates) {
  TkrvTarnUtils u;
  const std::string xsd = Package(GetParam()) + "procNFe_v4.00.xsd";
  EXPECT_EQ(u.ValidateSchema(Nfe(), kNFe, xsd), xsd);
  EXPECT_EQ(u.SchemaErrors(), "");
}

TEST_P(OfficialPackage, MissingElementFailsNamingLineAndElement) {
  TkrvTarnUtils u;
  const std::string doc =
      Replace(Nfe(), "<natOp>Venda de producao do estabelecimento</natOp>", "");
  try {
    u.ValidateSchema(doc, kNFe, Package(GetParam()) + "procNFe_v4.00.xsd");
    FAIL() << "validated";
  } catch (const ETarnwickException& e) {
    const std::string msg = e.what();
    // The file name follows directly after "esquema ", so the message names the schema without its
    // folder.
    EXPECT_NE(msg.find("Falha na validação do esquema procNFe_v4.00.xsd"), std::string::npos) << msg;
    // The element found where natOp was expected is on the line of <mod>.
    EXPECT_NE(msg.find("Linha " + std::to_string(LineOf(doc, "<mod>")) + ": Element 'mod'"), std::string::npos) << msg;
    EXPECT_NE(msg.find("natOp"), std::string::npos) << msg;
    // The same error is also kept on the object, for callers that read it after catching the
    // exception.
    EXPECT_NE(u.SchemaErrors().find("Element 'mod'"), std::string::npos);
  }
}

TEST_P(OfficialPackage, ValueTooLongFailsNamingLineAndElement) {
  TkrvTarnUtils u;
  // A run of 61 letters is longer than the schema allows for xNome.
  const std::string doc = Replace(Nfe(), "<xNome>UMA RAZAO SOCIAL DE TESTE QUALQUER</xNome>",
                                  "<xNome>" + std::string(61, 'A') + "</xNome>");
  try {
    u.ValidateSchema(doc, kNFe, Package(GetParam()) + "procNFe_v4.00.xsd");
    FAIL() << "validated";
  } catch (const ETarnwickException& e) {
    const std::string msg = e.what();
    // Searching for "<xNome>AAAA" finds the edited element and not another xNome of the document,
    // so the expected line is the right one.
    EXPECT_NE(msg.find("Linha " + std::to_string(LineOf(doc, "<xNome>AAAA")) + ": Element 'xNome'"),
              std::string::npos) << msg;
    EXPECT_NE(msg.find("maxLength"), std::string::npos) << msg;
  }
  // The errors of a failure stay until the next validation, which clears them when it passes.
  EXPECT_NE(u.SchemaErrors(), "");
  // Validated with the same object as the failure, since it is that object's errors which must be
  // cleared.
  u.ValidateSchema(Nfe(), kNFe, Package(GetParam()) + "procNFe_v4.00.xsd");
  EXPECT_EQ(u.SchemaErrors(), "");
}

// The message quotes the facet the value broke as the schema writes it, braces included.
TEST_P(OfficialPackage, AFacetIsQuotedWhole) {
  // De is replaced by Para, and Facet is the text the message must then contain. Seven digits
  // break '[0-9]{8}', and 7 is not in the set of 0 and 1.
  struct Caso {
    const char* De;
    const char* Para;
    const char* Facet;
  } casos[] = {
      {"<CEP>93800000</CEP>", "<CEP>9380000</CEP>", "pattern '[0-9]{8}'"},
      {"<tpNF>1</tpNF>", "<tpNF>7</tpNF>", "not an element of the set {'0', '1'}"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Para);
    TkrvTarnUtils u;
    try {
      u.ValidateSchema(Replace(Nfe(), c.De, c.Para), kNFe, Package(GetParam()) + "procNFe_v4.00.xsd");
      ADD_FAILURE() << "validated";
    } catch (const ETarnwickException& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(c.Facet), std::string::npos) << msg;
      // libxml2 writes an element name as {namespace}name. That part has to be gone from the
      // message while the braces of a facet, such as {8} or {'0', '1'}, stay.
      EXPECT_EQ(msg.find("{http"), std::string::npos) << msg;
    }
  }
}

TEST_P(OfficialPackage, ByDirectoryTakesTheSchemaTheDocumentNames) {
  TkrvTarnUtils u;
  // The location points to a folder ../x, which must not be followed.
  const std::string doc = Replace(Nfe(), "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"",
                                  "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                  "xsi:schemaLocation=\"http://www.portalfiscal.inf.br/nfe ../x/procNFe_v4.00.xsd\"");
  // Only the file name of the location counts: the schema is looked up in the folder given.
  EXPECT_EQ(u.ValidateSchemaByDirectory(doc, Package(GetParam())), Package(GetParam()) + "procNFe_v4.00.xsd");
  // Without a location: root name + "_v" + versao.
  const std::string status =
      "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
      "<tpAmb>2</tpAmb><cUF>43</cUF><xServ>STATUS</xServ></consStatServ>";
  // The root consStatServ and versao 4.00 give consStatServ_v4.00.xsd.
  EXPECT_EQ(u.ValidateSchemaByDirectory(status, Package(GetParam())), Package(GetParam()) + "consStatServ_v4.00.xsd");
  EXPECT_THROW(u.ValidateSchemaByDirectory(Replace(status, "<xServ>STATUS</xServ>", ""), Package(GetParam())),
               ETarnwickException);
}

// A text is checked as it is read unless its tree is at hand: either way a document gets the same error
// lines, each on the line of the element it is about, and a text the parser refuses the same reason.
TEST_P(OfficialPackage, CheckedAsItIsReadOrOnItsTreeADocumentGetsTheSameLines) {
  // The shared pointer is held to the end of the test because the calls below work with the raw
  // pointer from schema.get().
  const std::shared_ptr<const xmlSchema> schema = tarnxml::CompiledSchema(Package(GetParam()) + "procNFe_v4.00.xsd");
  struct Case {
    const char* what;
    std::string doc;
  };
  // The added element and the loose text each start with a line break, which puts them on a line
  // of their own. An error reported on the line of a neighbour would show up as a difference
  // between the two ways.
  const Case broken[] = {
      {"an element missing, the next one unexpected", Replace(Nfe(), "<natOp>Venda de producao do estabelecimento</natOp>", "")},
      {"a value too long", Replace(Nfe(), "<verProc>fernando</verProc>", "<verProc>" + std::string(21, 'v') + "</verProc>")},
      {"a value out of its set", Replace(Nfe(), "<modFrete>9</modFrete>", "<modFrete>7</modFrete>")},
      {"a group left without its children", Replace(Nfe(), "<modFrete>9</modFrete>", "")},
      {"an element of no schema", Replace(Nfe(), "<tPag>01</tPag>", "<tPag>01</tPag>\n<extra/>")},
      {"an attribute out of its pattern", Replace(Nfe(), "<infNFe Id=\"NFe", "<infNFe Id=\"NFE")},
      {"text where only elements go", Replace(Nfe(), "<transp>", "<transp>\ntexto solto")},
      {"several errors", Replace(Replace(Nfe(), "<mod>55</mod>", "<mod>56</mod>"), "<tPag>01</tPag>", "<tPag>1</tPag>")},
  };
  for (const Case& c : broken) {
    // Parsed first, then checked on the tree; the result is the reference for the check made while
    // reading.
    const tarnxml::XmlDocPtr tree = tarnxml::ParseXmlOrThrow(c.doc, TkrvTarnUtils::MaxXmlSize);
    const std::vector<std::string> onTree = tarnxml::ValidateDoc(tree.get(), schema.get());
    // Starts with a text so the check below proves that ValidateText empties it for a document it
    // could read, even one with schema errors.
    std::string readError = "not cleared";
    EXPECT_FALSE(onTree.empty()) << c.what;
    EXPECT_EQ(tarnxml::ValidateText(c.doc, TkrvTarnUtils::MaxXmlSize, schema.get(), &readError), onTree) << c.what;
    EXPECT_EQ(readError, "") << c.what;
  }
  std::string readError;
  // An empty list alone does not mean valid: the refused texts below give one too. The reason has
  // to be empty as well.
  EXPECT_TRUE(tarnxml::ValidateText(Nfe(), TkrvTarnUtils::MaxXmlSize, schema.get(), &readError).empty());
  EXPECT_EQ(readError, "");

  // The entity is declared but not used, so the declaration alone is enough to be refused. That
  // document drops everything before <nfeProc, since an XML declaration may not follow a DOCTYPE.
  // The 300 attributes have different names, because repeated ones would already make the text
  // ill-formed.
  const Case refused[] = {
      {"not well-formed", Replace(Nfe(), "</transp>", "")},
      {"an entity declared", "<!DOCTYPE nfeProc [<!ENTITY e \"x\">]>" + Nfe().substr(Nfe().find("<nfeProc"))},
      {"too many attributes", "<nfeProc " + [] { std::string a; for (int i = 0; i < 300; ++i) a += "a" + std::to_string(i) + "=\"1\" "; return a; }() + "/>"},
      {"empty", ""},
      {"larger than the limit", Nfe()},
  };
  for (const Case& c : refused) {
    // The limit is picked by the label of the case, so renaming "larger than the limit" above
    // would leave that document with the normal limit and accepted.
    const std::size_t limite = std::string(c.what) == "larger than the limit" ? 100 : TkrvTarnUtils::MaxXmlSize;
    std::string parseError, readError;
    EXPECT_FALSE(tarnxml::ParseXml(c.doc, limite, &parseError)) << c.what;
    EXPECT_TRUE(tarnxml::ValidateText(c.doc, limite, schema.get(), &readError).empty()) << c.what;
    // The parser's reason must be the same word for word, whichever way the text is read.
    EXPECT_EQ(readError, parseError) << c.what;
    EXPECT_FALSE(readError.empty()) << c.what;
  }
}

// Each TEST_P above runs once per name. A folder added here must hold the schemas those tests
// name, procNFe_v4.00 and consStatServ_v4.00.
INSTANTIATE_TEST_SUITE_P(TarnUtilsSchema, OfficialPackage, ::testing::Values("PL_009_V4", "PL_010_V1.30"));

TEST(TarnUtilsSchema, FileNameWithABlankIsFoundAndCompiles) {
  TkrvTarnUtils u;
  const std::string detEvento =
      "<detEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
      "<descEvento>Importação em ALC/ZFM não convertida em isenção</descEvento><cOrgaoAutor>35</cOrgaoAutor>"
      "<tpAutor>1</tpAutor><verAplic>1.0</verAplic><gConsumo nItem=\"1\"><vIBS>1.00</vIBS><vCBS>1.00</vCBS>"
      "<gControleEstoque><qtde>1.0000</qtde><unidade>UN</unidade></gControleEstoque></gConsumo></detEvento>";
  // The blank before ".xsd" is part of the real file name, so the path must be used as it stands.
  const std::string spaced = Package("PL_010_V1.30") + "e112120_v1.00 .xsd";
  EXPECT_EQ(u.ValidateSchema(detEvento, kNFe, spaced), spaced);
  const std::string named = Replace(detEvento, "versao=\"1.00\"",
                                    "versao=\"1.00\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                    "xsi:schemaLocation=\"http://www.portalfiscal.inf.br/nfe e112120_v1.00.xsd\"");
  // The document names the schema without the blank, yet the file with it is found, and the path
  // returned is that of the file on disk.
  EXPECT_EQ(u.ValidateSchemaByDirectory(named, Package("PL_010_V1.30")), spaced);
}

TEST(TarnUtilsSchema, WrongNamespaceMissingFileAndBadXmlFail) {
  TkrvTarnUtils u;
  const std::string xsd = Package("PL_009_V4") + "procNFe_v4.00.xsd";
  // The document itself is valid; the namespace asked for is what does not match.
  EXPECT_THROW(u.ValidateSchema(Nfe(), "urn:other", xsd), ETarnwickException);
  EXPECT_THROW(u.ValidateSchema(Nfe(), kNFe, Package("PL_009_V4") + "nao_existe.xsd"), ETarnwickException);
  try {
    u.ValidateSchema("<nfeProc>", kNFe, xsd);
    FAIL();
  } catch (const ETarnwickException& e) {
    EXPECT_NE(std::string(e.what()).find("XML inválido"), std::string::npos);
    // When the text cannot be parsed there are no schema lines, so SchemaErrors holds the whole
    // message of the exception.
    EXPECT_EQ(u.SchemaErrors(), e.what());
  }
}

TEST(TarnUtilsSchema, ChangedSchemaFileIsCompiledAgain) {
  test::TempDir tmp;
  auto writeXsd = [&](int maxLength, time_t mtime) {
    rtl::WriteTextFile(tmp / "t.xsd",
                       "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:t\" "
                       "elementFormDefault=\"qualified\"><xs:element name=\"v\"><xs:simpleType>"
                       "<xs:restriction base=\"xs:string\"><xs:maxLength value=\"" +
                           std::to_string(maxLength) + "\"/></xs:restriction></xs:simpleType></xs:element></xs:schema>");
    // Sets the modification time by hand. Two writes in quick succession could otherwise carry the
    // same time, and the change would be hard to notice.
    utimbuf times{mtime, mtime};
    utime((tmp / "t.xsd").c_str(), &times);
  };
  const std::string doc = "<v xmlns=\"urn:t\">abcd</v>";
  TkrvTarnUtils u;
  // The value "abcd" has 4 characters, so it passes a limit of 10 and fails one of 3. The path and
  // the object stay the same, so a second pass would mean that the old compiled schema was still
  // in use.
  writeXsd(10, 1000000000);
  EXPECT_NO_THROW(u.ValidateSchema(doc, "urn:t", tmp / "t.xsd"));
  writeXsd(3, 1000000100);
  EXPECT_THROW(u.ValidateSchema(doc, "urn:t", tmp / "t.xsd"), ETarnwickException);
}

TEST(TarnUtilsSchema, OneCompiledSchemaServesSeveralThreads) {
  const std::string xsd = Package("PL_010_V1.30") + "procNFe_v4.00.xsd";
  const std::string good = Nfe();
  const std::string bad = Replace(good, "<mod>55</mod>", "<mod>99</mod>");
  // Atomic because all the threads add to it.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value, since the loop goes on changing it while the thread runs; the rest
    // are references to locals that outlive the join.
    threads.emplace_back([&, t] {
      TkrvTarnUtils u;
      for (int i = 0; i < 10; ++i) {
        // Threads alternate: at i = 0, threads 0 and 2 take the good document and 1 and 3 the bad
        // one, then they swap. Mixing both at once would reveal errors that leak from one
        // validation into another.
        const bool expectValid = (i + t) % 2 == 0;
        bool valid = true;
        try {
          u.ValidateSchema(expectValid ? good : bad, "", xsd);
        } catch (const ETarnwickException&) {
          // The catch also keeps the expected exception inside the thread; one that leaves a
          // thread function ends the whole program.
          valid = false;
        }
        if (valid != expectValid) ++wrong;
      }
    });
  }
  // Needed before reading the count, and because destroying a thread that is still joinable calls
  // std::terminate.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace krv
