// NF-e XML utilities and the lookups on request and reply logs: keys, attributes, cancellation events,
// NF-e of a batch by text and by XPath, and the send, receipt and query logs of a small log folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/krvNFeException.h"
#include "common/krvNFeLeituraEnvio.h"
#include "common/krvNFeXmlUtils.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";
// Three keys of 44 digits that differ in the note number and in their ends. The last four digits,
// 0019, 0024 and 0039, also tell the digests of the built notes apart.
constexpr const char* kK1 = "35240112345678000195550010000000011000000019";
constexpr const char* kK2 = "35240112345678000195550010000000021000000024";
constexpr const char* kK3 = "35240112345678000195550010000000031000000039";

const auto Amostra = &test::SampleText;

// A small signed-looking NF-e; aRef, when given, is a key the NF-e references.
std::string NFe(const std::string& aChave, const std::string& aRef = "") {
  std::string ide = "<ide><cUF>35</cUF>";
  if (!aRef.empty()) ide += "<NFref><refNFe>" + aRef + "</refNFe></NFref>";
  ide += "</ide>";
  // Position 40 leaves the last four of the 44 digits, so the note of kK1 has the digest
  // "dv0019=". The signature has only the shape of one, and nothing in these tests verifies it.
  return std::string("<NFe xmlns=\"") + kNs + "\"><infNFe Id=\"NFe" + aChave + "\" versao=\"4.00\">" + ide +
         "</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference><DigestValue>dv" +
         aChave.substr(40) + "=</DigestValue></Reference></SignedInfo></Signature></NFe>";
}

std::string EnviNFe(std::initializer_list<std::string> aNotas) {
  std::string s = std::string("<enviNFe xmlns=\"") + kNs + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>0</indSinc>";
  for (const auto& n : aNotas) s += n;
  return s + "</enviNFe>";
}

// The digVal matches no note and infProt declares no namespace of its own. The lookups tested here
// compare no digests, and they must add the namespace to what they cut out.
std::string ProtNFe(const std::string& aChave, const std::string& acStat) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SIM</verAplic><chNFe>" + aChave +
         "</chNFe><dhRecbto>2024-01-10T10:00:00-03:00</dhRecbto><nProt>135240000000001</nProt><digVal>dv=</digVal>"
         "<cStat>" + acStat + "</cStat><xMotivo>Motivo " + acStat + "</xMotivo></infProt></protNFe>";
}

// The batch status 104 comes before the protocols, so a search that took the first cStat of the
// reply would see 104 for each key.
std::string RetConsReci(std::initializer_list<std::string> aProts) {
  std::string s = std::string("<retConsReciNFe xmlns=\"") + kNs +
                  "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SIM</verAplic><nRec>351000000000001</nRec>"
                  "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>";
  for (const auto& p : aProts) s += p;
  return s + "</retConsReciNFe>";
}

// A reply to a send with neither protocol nor key in it. The lookup can go only by its cStat.
std::string RetEnviNFe(const std::string& acStat) {
  return std::string("<retEnviNFe xmlns=\"") + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SIM</verAplic>" +
         "<cStat>" + acStat + "</cStat><xMotivo>Uso Denegado</xMotivo><cUF>35</cUF></retEnviNFe>";
}

// ======== TkrvNFeXmlUtils ========

TEST(NFeXmlUtils, IdOfTheFirstInfNFe) {
  const std::string nfe = Amostra("nfe_layout4_com_prot.xml");
  // The flag chooses between the bare 44 digits and the whole Id with its "NFe" prefix. A document
  // without infNFe gives an empty text, not a failure.
  EXPECT_EQ(TkrvNFeXmlUtils::getIDNotaXPath(nfe, false), "43180906929383000163550010000000261000010301");
  EXPECT_EQ(TkrvNFeXmlUtils::getIDNotaXPath(nfe, true), "NFe43180906929383000163550010000000261000010301");
  EXPECT_EQ(TkrvNFeXmlUtils::getIDNotaXPath(RetEnviNFe("110"), false), "");
}

TEST(NFeXmlUtils, AttributeByLocalNameInAnyNamespace) {
  test::TempDir dir;
  const std::string xml = std::string("<r><x:infEvento xmlns:x=\"") + kNs +
                          "\" Id=\"ID1\"/><infEvento Id=\"ID2\"/><infEvento/></r>";
  // Three elements share the local name: one with a prefix, one in no namespace and one without
  // the attribute. The first in document order answers, whatever its namespace.
  EXPECT_EQ(TkrvNFeXmlUtils::GetXMLAttribute(xml, "infEvento", "Id", dir.Path()), "ID1");
  EXPECT_EQ(TkrvNFeXmlUtils::GetXMLAttribute("<r><infEvento/><infEvento Id=\"ID2\"/></r>", "infEvento", "Id",
                                             dir.Path()),
            "") << "the attribute of the first element, not of a later one";
  EXPECT_EQ(TkrvNFeXmlUtils::GetXMLAttribute(xml, "detEvento", "Id", dir.Path()), "");
  try {
    // Unlike an absent tag or attribute, which gives an empty text, XML that cannot be parsed is
    // raised as an exception.
    TkrvNFeXmlUtils::GetXMLAttribute("<r><unclosed></r>", "infEvento", "Id", dir.Path());
    FAIL() << "malformed XML must raise";
  } catch (const EkrvNFeException& e) {
    EXPECT_STREQ(e.what(), "Problema ao localizar o atributo : Id  na tag: infEvento do Xml");
    // Checks the exact class, since the catch above would also accept a derived one.
    EXPECT_STREQ(e.ClassName(), "EkrvNFeException");
  }
}

TEST(NFeXmlUtils, AttributeQueryTakesOnlyXmlNames) {
  test::TempDir dir;
  // Hyphen, dot and underscore are legal inside an XML name, so the name check must let them pass.
  EXPECT_EQ(TkrvNFeXmlUtils::GetXMLAttribute("<r><a-b.c_d x_y.z-w=\"1\"/></r>", "a-b.c_d", "x_y.z-w", dir.Path()), "1");
  const std::string xml = "<r><infEvento Id=\"ID1\" segredo=\"s\"/></r>";
  // Placed between the quotes of an XPath that compares local-name(), this text would close the
  // comparison and select the segredo attribute too. It has to be refused as a name.
  const std::string injecao = "infEvento\"])[1]/@segredo | (//*[local-name()=\"infEvento";
  struct Caso {
    std::string tag, atributo, invalido;  // the name the message gives
  } casos[] = {
      {injecao, "Id", injecao},
      {"infEvento", "Id | //@segredo", "Id | //@segredo"},
      {"infEvento", "", ""},
      {"", "Id", ""},
      {"1infEvento", "Id", "1infEvento"},
      {"infEvento", "*", "*"},
  };
  // Beyond the two texts that carry XPath, the rows refuse an empty name, a leading digit and "*".
  // The last is valid in XPath but is not a name. The message repeats the offending name, be it
  // tag or attribute.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tag + " / " + c.atributo);
    try {
      TkrvNFeXmlUtils::GetXMLAttribute(xml, c.tag, c.atributo, dir.Path());
      ADD_FAILURE() << "a name that is not an XML name must be refused";
    } catch (const EkrvNFeException& e) {
      EXPECT_EQ(std::string(e.what()), "Nome de tag ou de atributo inválido: " + c.invalido);
    }
  }
}

TEST(NFeXmlUtils, CancellationEventOfTheKey) {
  auto evento = [](const std::string& chave, const std::string& tp) {
    return "<evento><infEvento Id=\"ID" + tp + chave + "01\"><chNFe>" + chave + "</chNFe><tpEvento>" + tp +
           "</tpEvento></infEvento></evento>";
  };
  struct Caso {
    std::string texto;
    bool cancelado;
  } casos[] = {
      {evento(kK1, "110110") + evento(kK1, "110111"), true},
      {evento(kK2, "110111") + evento(kK1, "110110"), false},
      {evento(kK1, "110110"), false},
      {"", false},
  };
  // Only 110111 for the very key asked about counts. In the second row another key has that event
  // and kK1 has just a 110110, so the answer is false.
  for (const auto& c : casos) EXPECT_EQ(TkrvNFeXmlUtils::NFeIsCancelado(kK1, c.texto), c.cancelado) << c.texto;
}

TEST(NFeXmlUtils, NotesOfABatchByTextSkipTheSupplementaryGroup) {
  // An NFC-e carries infNFeSupl, which is not a second NF-e.
  std::string nfce = Amostra("nfce_com_qrcode.xml");
  // Drops what stands before the NFe element, such as an XML declaration, which may not appear
  // inside enviNFe.
  nfce = nfce.substr(nfce.find("<NFe"));
  const std::string lote = EnviNFe({nfce, NFe(kK1)});
  // The batch holds two notes, but a text search for "<infNFe" would also hit "<infNFeSupl" and
  // count three. The count by XPath, next, must agree.
  EXPECT_EQ(TkrvNFeXmlUtils::GetNumNotas(lote), 2);
  EXPECT_EQ(TkrvNFeXmlUtils::GetNumNotasXPath(lote), 2);
  // Notes are numbered from 0, so 1 is the second. The text form returns the infNFe element alone,
  // without the NFe around it or the signature.
  const std::string segunda = TkrvNFeXmlUtils::GetNota(1, lote, false);
  EXPECT_EQ(segunda.rfind("<infNFe Id=\"NFe" + std::string(kK1), 0), 0u) << segunda;
  EXPECT_TRUE(segunda.ends_with("</infNFe>"));
  EXPECT_EQ(TkrvNFeXmlUtils::GetNota(2, lote, false), "");
  EXPECT_EQ(TkrvNFeXmlUtils::GetNota(0, lote, true), "") << "no protNFe in the batch";
  // All of them in one pass, as one by one; an NF-e without its end tag is an empty entry.
  EXPECT_EQ(TkrvNFeXmlUtils::GetNotas(lote, false),
            (std::vector<std::string>{TkrvNFeXmlUtils::GetNota(0, lote, false), segunda}));
  // Cutting at the last end tag leaves the second note open. Its entry stays in the list as an
  // empty text, so positions still match the notes of the batch.
  const std::string cortado = lote.substr(0, lote.rfind("</infNFe>"));
  EXPECT_EQ(TkrvNFeXmlUtils::GetNotas(cortado, false),
            (std::vector<std::string>{TkrvNFeXmlUtils::GetNota(0, lote, false), ""}));

  const std::string proc = Amostra("nfe_layout4_com_prot.xml");
  // With the flag set, the piece runs from the start of infNFe to the end of protNFe. It is a
  // stretch of text and not one balanced element, so it should not be handed to an XML parser.
  const std::string aprovada = TkrvNFeXmlUtils::GetNota(0, proc, true);
  EXPECT_TRUE(aprovada.starts_with("<infNFe Id=")) << aprovada.substr(0, 40);
  EXPECT_TRUE(aprovada.ends_with("</protNFe>"));
  EXPECT_EQ(TkrvNFeXmlUtils::GetNota(1, proc, true), "");
}

TEST(NFeXmlUtils, NotesOfABatchByXPath) {
  const std::string proc = Amostra("nfe_layout4_com_prot.xml");
  // By XPath the same flag gives the complete nfeProc element, protocol included. Without it, the
  // call returns a note of the batch.
  const std::string nfeProc = TkrvNFeXmlUtils::getNotaXPath(0, proc, true);
  EXPECT_TRUE(nfeProc.starts_with("<nfeProc")) << nfeProc.substr(0, 40);
  EXPECT_NE(nfeProc.find("<protNFe"), std::string::npos);
  EXPECT_EQ(TkrvNFeXmlUtils::getNotaXPath(1, proc, true), "");
  const std::string lote = EnviNFe({NFe(kK1), NFe(kK2)});
  EXPECT_NE(TkrvNFeXmlUtils::getNotaXPath(1, lote, false).find(kK2), std::string::npos);
  EXPECT_EQ(TkrvNFeXmlUtils::getNotaXPath(2, lote, false), "");
}

// ======== TkrvNFeXMLLogs over a log folder ========

class NFeXMLLogs : public ::testing::Test {
protected:
  void SetUp() override {
    logDir = dir / "Log/";
    rtl::ForceDirectories(logDir);
    // The send log was written with a byte-order mark, as some tools do.
    rtl::WriteTextFile(logDir + "1-env-lot.xml", EnviNFe({NFe(kK1, kK2), NFe(kK2)}), true);
    // Two authorised keys around a rejected one. kK3 has a protocol here but no NF-e in the send
    // log, so it serves as the absent key for that log and as the last hit in this one.
    rtl::WriteTextFile(logDir + "351000000000001-pro-rec.xml",
                       RetConsReci({ProtNFe(kK1, "100"), ProtNFe(kK2, "204"), ProtNFe(kK3, "100")}));
    rtl::WriteTextFile(logDir + "k1-sit.xml", std::string("<retConsSitNFe xmlns=\"") + kNs +
                                                 "\" versao=\"4.00\"><cStat>100</cStat>" + ProtNFe(kK1, "100") +
                                                 "</retConsSitNFe>");
    // The same kind of reply twice, with a denial status for kK2 and a rejection status for kK3.
    // The lookup has to treat the two differently.
    rtl::WriteTextFile(logDir + "k2-rec-sinc.xml", RetEnviNFe("302"));
    rtl::WriteTextFile(logDir + "k3-rec-sinc.xml", RetEnviNFe("225"));
  }

  test::TempDir dir;
  std::string logDir;
};

TEST_F(NFeXMLLogs, LoadLogFromTheFolderOrAsText) {
  const std::string envio = TkrvNFeXMLLogs::LoadLog("1-env-lot.xml", logDir);
  EXPECT_TRUE(envio.starts_with("<enviNFe")) << "byte-order mark removed";
  // Only the file-name part of a relative name is looked up, and only in the log folder.
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog("../elsewhere/1-env-lot.xml", logDir), envio);
  // The backslash counts as a separator too, so a Windows path is cut down to its last part in the
  // same way.
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog("subdir\\1-env-lot.xml", logDir), envio);
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog("1-ENV-LOT.XML", logDir), envio) << "names match without regard to case";
  // A full path needs no log folder, which may then be empty.
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog(logDir + "1-env-lot.xml", ""), envio);
  const std::string texto = RetEnviNFe("302");
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog(texto, logDir), texto);
  // The byte-order mark is taken off a text handed over directly, just as it is off a file.
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog("\xEF\xBB\xBF" + texto, logDir), texto);
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog("missing.xml", logDir), "missing.xml") << "a relative name not found is text";
}

TEST_F(NFeXMLLogs, ALogsTextIsNeverTakenForAFileNamedByItsTail) {
  // A reply ends in markup: what follows its last "/" is no name a log file can have, even where the file
  // system holds one.
  const std::string texto = RetEnviNFe("302");
  // The text ends in "</retEnviNFe>", and cutting it at the last slash leaves "retEnviNFe>", the
  // name of this file. The file holds status 110 and the text 302, so a mistaken lookup would show
  // in the result.
  rtl::WriteTextFile(logDir + "retEnviNFe>", RetEnviNFe("110"));
  rtl::WriteTextFile(logDir + "b>", RetEnviNFe("110"));
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog(texto, logDir), texto);
  // An empty name means that the argument is the log's text itself, so there is no file to read
  // ahead or to name.
  EXPECT_EQ(TkrvNFeXMLLogs::ArquivoDoLog(texto, logDir), "");
  EXPECT_EQ(TkrvNFeXMLLogs::LoadLog("<a/><b/>", logDir), "<a/><b/>");
}

TEST_F(NFeXMLLogs, LoadLogOfAMissingAbsoluteNameFails) {
  // A path with a drive letter counts as absolute. The log folder does hold a 1-env-lot.xml, yet
  // it is not taken as a substitute: a full name either exists or fails.
  for (const std::string& nome : {logDir + "missing-env-lot.xml", std::string("C:\\Log\\1-env-lot.xml")}) {
    try {
      TkrvNFeXMLLogs::LoadLog(nome, logDir);
      FAIL() << nome;
    } catch (const EkrvNFeLogNotFoundException& e) {
      EXPECT_EQ(std::string(e.what()), "Arquivo de Log " + nome + " não existe.");
    }
  }
  // Raised with no error-log folder: the line goes to the program folder.
  EXPECT_NE(rtl::ReadTextFile(dir / "nfe_exception.log").find("EkrvNFeLogNotFoundException"), std::string::npos);
}

TEST_F(NFeXMLLogs, MissingLogIsLoggedInTheCallersErrorFolder) {
  const std::string erros = dir / "Erros/";
  rtl::ForceDirectories(erros);
  const std::string nome = logDir + "missing-env-lot.xml";
  const std::function<void()> chamadas[] = {
      [&] { TkrvNFeXMLLogs::LoadLog(nome, logDir, erros); },
      [&] { TkrvNFeXMLLogs::AchaNFeAssinadaLogEnvio(kK1, nome, logDir, erros); },
      [&] { TkrvNFeXMLLogs::AchaInfProtLogConsRec(kK1, nome, logDir, erros); },
  };
  // The two lookups load the log through the same rule, so type and text of the failure match
  // those of LoadLog.
  for (const auto& chamada : chamadas)
    EXPECT_EQ(test::MessageOf<EkrvNFeLogNotFoundException>(chamada), "Arquivo de Log " + nome + " não existe.");
  const std::string linhas = rtl::ReadTextFile(erros + "nfe_exception.log");
  std::size_t n = 0;
  // Counts the class name through the whole log, going on one character after each hit. Three hits
  // for three calls mean that a failure passing through a lookup is not logged a second time.
  for (std::size_t p = linhas.find("EkrvNFeLogNotFoundException"); p != std::string::npos;
       p = linhas.find("EkrvNFeLogNotFoundException", p + 1))
    ++n;
  EXPECT_EQ(n, 3u) << linhas;
  EXPECT_FALSE(rtl::FileExists(dir / "nfe_exception.log")) << "nothing in the program folder";
}

TEST_F(NFeXMLLogs, NotesOfASendLogByKeyFromOneParse) {
  const auto notas = TkrvNFeXMLLogs::NFeAssinadasLogEnvio("1-env-lot.xml", logDir, dir.Path());
  ASSERT_EQ(notas.size(), 2u);
  EXPECT_EQ(notas[0].Chave, kK1);
  EXPECT_EQ(notas[1].Chave, kK2);
  // The element comes back character for character. This matters because rewriting a signed note
  // could break its signature.
  EXPECT_EQ(notas[1].Xml, NFe(kK2));

  // An NF-e wrapped in another element named NFe: each key still finds its own note.
  const std::string aninhado =
      std::string("<lote><NFe xmlns=\"") + kNs + "\">" + NFe(kK1) + "</NFe>" + NFe(kK2) + "</lote>";
  const auto lista = TkrvNFeXMLLogs::NFeAssinadasLogEnvio(aninhado, logDir, dir.Path());
  // Each element named NFe gives an entry, the wrapper included: wrapper, kK1, kK2. There are only
  // two infNFe, so pairing the two lists by position would hand the note of kK1 to kK2. The key
  // has to come from within each element.
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_EQ(lista[1].Chave, kK1);
  EXPECT_EQ(lista[2].Chave, kK2);
  EXPECT_EQ(TkrvNFeXMLLogs::AchaNFeAssinadaLogEnvio(kK2, aninhado, logDir, dir.Path()), NFe(kK2));

  const auto protocolos = TkrvNFeXMLLogs::ProtocolosLogRecibo("351000000000001-pro-rec.xml", logDir, dir.Path());
  ASSERT_EQ(protocolos.size(), 3u);
  EXPECT_EQ(protocolos[1].Chave, kK2);
  EXPECT_EQ(protocolos[1].CStat, "204");
  // In the reply, infProt took its namespace from the root. Once cut out it has to declare it, or
  // it would end up in no namespace.
  EXPECT_TRUE(protocolos[1].InfProt.starts_with("<infProt xmlns=\"" + std::string(kNs) + "\">"))
      << protocolos[1].InfProt;
}

TEST_F(NFeXMLLogs, LookupsTable) {
  using Lookup = std::function<std::string(const std::string& chave, const std::string& log)>;
  const Lookup envio = [&](const std::string& k, const std::string& l) {
    return TkrvNFeXMLLogs::AchaNFeAssinadaLogEnvio(k, l, logDir, dir.Path());
  };
  const Lookup recibo = [&](const std::string& k, const std::string& l) {
    return TkrvNFeXMLLogs::AchaInfProtLogConsRec(k, l, logDir, dir.Path());
  };
  // This lookup takes no error folder and accepts two kinds of reply. From a query it returns the
  // infProt. From a synchronous reply without protocol it returns the whole retEnviNFe for a
  // denial (302) and nothing for a rejection (225).
  const Lookup consulta = [&](const std::string& k, const std::string& l) {
    return TkrvNFeXMLLogs::AchaInfProtLogConsNF(k, l, logDir);
  };
  struct Caso {
    const char* nome;
    Lookup busca;
    std::string chave, log;
    std::string inicio;  // what the result starts with ("" for an empty result)
    std::string contem;
  } casos[] = {
      // K1 references K2: the lookup of K2 must give K2's own NF-e, not the first that mentions it.
      {"send log, referenced key", envio, kK2, "1-env-lot.xml", "<NFe", std::string("NFe") + kK2 + "\""},
      {"send log, first note", envio, kK1, "1-env-lot.xml", "<NFe", std::string("NFe") + kK1 + "\""},
      {"send log, absent key", envio, kK3, "1-env-lot.xml", "", ""},
      {"receipt, third protocol", recibo, kK3, "351000000000001-pro-rec.xml", "<infProt", kK3},
      {"receipt, absent key", recibo, "35240112345678000195550010000000991000000990", "351000000000001-pro-rec.xml",
       "", ""},
      {"query by key", consulta, kK1, "k1-sit.xml", "<infProt", kK1},
      {"synchronous denial", consulta, kK2, "k2-rec-sinc.xml", "<retEnviNFe", "<cStat>302</cStat>"},
      {"synchronous rejection", consulta, kK3, "k3-rec-sinc.xml", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string r = c.busca(c.chave, c.log);
    // An empty start stands for "not found", which these lookups report with an empty text and no
    // exception. The remaining checks need a result and are skipped.
    if (c.inicio.empty()) {
      EXPECT_EQ(r, "");
      continue;
    }
    EXPECT_TRUE(r.starts_with(c.inicio)) << r.substr(0, 80);
    EXPECT_NE(r.find(c.contem), std::string::npos) << r;
    // What is cut out stands on its own: it carries the NF-e namespace.
    EXPECT_NE(r.substr(0, r.find('>')).find(std::string("xmlns=\"") + kNs + "\""), std::string::npos) << r;
  }
}

TEST_F(NFeXMLLogs, LookupFailures) {
  // The key with its "NFe" prefix, as it stands in the Id attribute. The lookups want the bare
  // digits and must raise, because an empty result would read as "not in this log".
  const std::string chaveN = std::string("NFe") + kK1;
  EXPECT_THROW(TkrvNFeXMLLogs::AchaNFeAssinadaLogEnvio(chaveN, "1-env-lot.xml", logDir, dir.Path()), rtl::Exception);
  EXPECT_THROW(TkrvNFeXMLLogs::AchaInfProtLogConsRec(chaveN, "351000000000001-pro-rec.xml", logDir, dir.Path()),
               EkrvChaveNFeException);
  EXPECT_THROW(TkrvNFeXMLLogs::AchaInfProtLogConsNF(chaveN, "k1-sit.xml", logDir), rtl::Exception);

  // A log that exists but is empty is a failure with its own message. It must not look like a log
  // in which the key is missing.
  rtl::WriteTextFile(logDir + "vazio-env-lot.xml", "");
  rtl::WriteTextFile(logDir + "ruim-env-lot.xml", "<enviNFe><NFe></enviNFe>");
  struct Caso {
    const char* log;
    const char* mensagem;
  } casos[] = {
      {"vazio-env-lot.xml", "Arquivo de Log Vazio"},
      {"ruim-env-lot.xml", "Arquivo Log não contém Chave de NFe ou é inválido."},
  };
  for (const auto& c : casos) {
    try {
      TkrvNFeXMLLogs::AchaNFeAssinadaLogEnvio(kK1, c.log, logDir, dir.Path());
      FAIL() << c.log;
    } catch (const EkrvNFeCheckParams& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
  }
}

TEST_F(NFeXMLLogs, KeysOfReceiptAndSendLogs) {
  rtl::TStringList lista;
  lista.Add("anterior");
  // The filter is the cStat of each protocol, not the 104 of the batch. Asking for 100 picks kK1
  // and kK3, in the order of the reply.
  TkrvNFeXMLLogs::ListaChavesLogRecibo("351000000000001-pro-rec.xml", 100, &lista, logDir, dir.Path());
  EXPECT_EQ(lista.Text(), std::string("anterior\r\n") + kK1 + "\r\n" + kK3 + "\r\n") << "appended, not cleared";
  lista.Clear();
  TkrvNFeXMLLogs::ListaChavesLogRecibo("351000000000001-pro-rec.xml", 204, &lista, logDir, dir.Path());
  EXPECT_EQ(lista.Text(), std::string(kK2) + "\r\n");

  lista.Clear();
  TkrvNFeXMLLogs::ListaChavesLogEnv("1-env-lot.xml", &lista, logDir, dir.Path());
  // kK1 also mentions kK2 in its refNFe, yet kK2 is listed once: keys are taken from the notes
  // themselves and not from their references.
  EXPECT_EQ(lista.Text(), std::string(kK1) + "\r\n" + kK2 + "\r\n");

  try {
    // A status of 0 counts as not given and is refused. It does not mean "any status".
    TkrvNFeXMLLogs::ListaChavesLogRecibo("351000000000001-pro-rec.xml", 0, &lista, logDir, dir.Path());
    FAIL();
  } catch (const EkrvNFeCheckParams& e) {
    EXPECT_STREQ(e.what(), "O cStat deve ser informado.");
  }
  // The caller owns the list and has to pass one. A null pointer is met with an exception by both
  // functions.
  for (auto chamada : {std::function<void()>([&] {
                         TkrvNFeXMLLogs::ListaChavesLogRecibo("351000000000001-pro-rec.xml", 100, nullptr, logDir,
                                                              dir.Path());
                       }),
                       std::function<void()>(
                           [&] { TkrvNFeXMLLogs::ListaChavesLogEnv("1-env-lot.xml", nullptr, logDir, dir.Path()); })}) {
    try {
      chamada();
      FAIL();
    } catch (const EkrvNFeCheckParams& e) {
      EXPECT_STREQ(e.what(), "Lista não foi instanciada.");
    }
  }
}

// A send log read ahead serves the file it was read from while that file stands unchanged, whatever name
// reaches it, once; anything else is read again. A log that cannot be read ahead leaves no trace.
TEST_F(NFeXMLLogs, SendLogReadAheadServesOnlyTheUnchangedFile) {
  using Notas = std::vector<TkrvNFeAssinada>;
  auto iguais = [](const Notas& a, const Notas& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
             return x.Chave == y.Chave && x.Xml == y.Xml;
           });
  };
  // Gives the name as it is on disk, in lower case here, although it was asked for in capitals.
  // The read-ahead is started with this resolved path.
  const std::string arquivo = TkrvNFeXMLLogs::ArquivoDoLog("1-ENV-LOT.XML", logDir);
  ASSERT_EQ(arquivo, logDir + "1-env-lot.xml");
  const Notas doLog = TkrvNFeXMLLogs::NFeAssinadasLogEnvio("1-env-lot.xml", logDir, dir.Path());

  TkrvLeituraEnvio leitura;
  leitura.Iniciar(arquivo);
  // The same file by another spelling, through "..". The read-ahead is matched by the file reached
  // and not by the text of the path.
  const std::optional<Notas> lidas = leitura.Tomar(dir / "Log/../Log/1-env-lot.xml");
  ASSERT_TRUE(lidas);
  EXPECT_TRUE(iguais(*lidas, doLog));
  EXPECT_FALSE(leitura.Tomar(arquivo)) << "taken once";

  // Replaced after it was read: the new text is read from the file.
  leitura.Iniciar(arquivo);
  // The new text has one note where the old had two. Serving the old reading would give kK1 first,
  // while the check below expects kK3.
  rtl::WriteTextFile(arquivo, EnviNFe({NFe(kK3)}));
  EXPECT_FALSE(leitura.Tomar(arquivo));
  EXPECT_EQ(TkrvNFeXMLLogs::NFeAssinadasLogEnvio("1-env-lot.xml", logDir, dir.Path())[0].Chave, kK3);

  // Another file, a missing one and one that is not XML.
  leitura.Iniciar(arquivo);
  EXPECT_FALSE(leitura.Tomar(logDir + "351000000000001-pro-rec.xml"));
  // A failed read-ahead is silent. The caller gets no result, reads the log in the normal way, and
  // that reading raises and logs the failure.
  leitura.Iniciar(logDir + "faltando-env-lot.xml");
  EXPECT_FALSE(leitura.Tomar(logDir + "faltando-env-lot.xml"));
  rtl::WriteTextFile(logDir + "2-env-lot.xml", "<enviNFe><NFe>");
  leitura.Iniciar(logDir + "2-env-lot.xml");
  EXPECT_FALSE(leitura.Tomar(logDir + "2-env-lot.xml"));
  EXPECT_FALSE(rtl::FileExists(dir / "nfe_exception.log")) << "a read-ahead raises nothing";

  // A host's name of the log is mapped on the calling thread only; the worker reads the mapped file.
  const std::thread::id eu = std::this_thread::get_id();
  // Atomic because a call from the worker would come while this thread is running. The calls are
  // counted and checked once the mapper has been removed.
  std::atomic<int> deOutraLinha{0};
  rtl::SetForeignPathMapper([&](std::string_view aPath) -> std::string {
    if (std::this_thread::get_id() != eu) ++deOutraLinha;
    // Seven characters, "C:\\Log\\" as the string holds it with single backslashes, are cut off,
    // which leaves "1-env-lot.xml" to be placed in the log folder.
    return logDir + std::string(aPath.substr(7));
  });
  leitura.Iniciar("C:\\Log\\1-env-lot.xml");
  EXPECT_TRUE(leitura.Tomar("C:\\Log\\1-env-lot.xml"));
  // The mapper is global and its lambda refers to locals of this test, so it has to be removed
  // before they go out of scope.
  rtl::SetForeignPathMapper(nullptr);
  EXPECT_EQ(deOutraLinha, 0);

  // Batches in flight beyond the limit: the oldest read-ahead goes.
  std::vector<std::string> lotes;
  // The loop runs one time more than kMaximo, so exactly one of these batches is over the limit.
  // The first to start has to give way, and the last must still be there.
  for (std::size_t i = 0; i <= TkrvLeituraEnvio::kMaximo; ++i) {
    lotes.push_back(logDir + "lote" + std::to_string(i) + "-env-lot.xml");
    rtl::WriteTextFile(lotes.back(), EnviNFe({NFe(kK1)}));
    leitura.Iniciar(lotes.back());
  }
  EXPECT_FALSE(leitura.Tomar(lotes.front()));
  EXPECT_TRUE(leitura.Tomar(lotes.back()));
}

}  // namespace
}  // namespace krv

namespace krv {
namespace {

// The log names of a send: a name that a send under way holds, or that a link of the recipient folder names,
// is passed over for the next Id; names are free again once their send ends, and a process that dies
// holding one holds nothing.
TEST(LogsDoEnvio, ANameHeldOrLinkedIsPassedOverUntilItsSendEnds) {
  test::TempDir dir;
  const std::string log = dir / "log/", dest = dir / "dest/";
  rtl::ForceDirectories(dest);
  // The object holds its name for as long as it lives. A call such as logs()->Id() builds a
  // temporary that lets go at the end of the statement, so it probes for the next free Id without
  // keeping it.
  auto logs = [&](bool aSalvar = true) {
    return std::make_unique<TkrvLogsDoEnvio>(log, dest, "1", std::vector<std::string>{"env-lot", "rec"}, aSalvar);
  };
  {
    const auto a = logs();
    EXPECT_EQ(a->Id(), "1");
    EXPECT_EQ(a->Nome("rec"), "1-rec.xml");
    const auto b = logs();
    // "1" is held by a, so the second send gets the suffix _2. The Id is chosen for the send as a
    // whole, and its log names all share it.
    EXPECT_EQ(b->Nome("env-lot"), "1_2-env-lot.xml");
    rtl::WriteTextFile(dest + kK1, "env-lot=1_3-env-lot.xml\r\n");
    // 1 and 1_2 are held by a and b, and 1_3 is named in the link file though no such log exists.
    // The first free Id is therefore 1_4.
    EXPECT_EQ(logs()->Id(), "1_4");
    EXPECT_EQ(logs(false)->Id(), "1");  // nothing written, nothing chosen
  }
  // Both holders ended with the block above, so "1" is free again. The link to 1_3 stays but does
  // not stand in the way.
  EXPECT_EQ(logs()->Id(), "1");

  // Another process holds "1" and dies holding it.
  int canal[2];
  ASSERT_EQ(::pipe(canal), 0);
  const pid_t filho = ::fork();
  if (filho == 0) {
    const auto segura = logs();
    // The byte tells the parent two things: that the child now holds a name, and whether that name
    // is "1".
    const char ok = segura->Id() == "1" ? 'y' : 'n';
    (void)!::write(canal[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child has written, so the check for "1_2" cannot run before the name is
  // taken.
  ASSERT_EQ(::read(canal[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(logs()->Id(), "1_2");
  ::kill(filho, SIGKILL);
  ::waitpid(filho, nullptr, 0);
  ::close(canal[0]);
  ::close(canal[1]);
  // SIGKILL lets no destructor run in the child, so the hold must end with the process itself. The
  // parent has waited for the child's end before asking, which keeps this check from racing with
  // it.
  EXPECT_EQ(logs()->Id(), "1");
}

}  // namespace
}  // namespace krv
