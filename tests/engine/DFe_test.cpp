// The documents of a distribution DF-e reply: real gzip docZips saved by key and kind, corrupt and
// oversized ones (each, or all of a reply together) refused with nothing written, names from the reply confined; and the query by key,
// handed to the events component after the configuration push.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/EngineTestEnv.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"

namespace krv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Must be the key of the NF-e in the sample file as well, because the first test expects that
// document under this name. It also contains the CNPJ 06929383000163 used in the summaries and in
// the query.
constexpr const char* kChave = "43180906929383000163550010000000261000010301";
constexpr const char* kNs = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// Compresses in a single call. The buffer is sized by deflateBound, asked after the initialisation
// so that it accounts for the chosen format, and Z_FINISH must therefore reach the end of the
// stream at once. The string is then cut to the bytes really written.
std::string Gzip(const std::string& aTexto) {
  z_stream z{};
  // In zlib, 15 is the largest window and adding 16 selects a gzip header and trailer instead of
  // the zlib ones.
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string saida(deflateBound(&z, aTexto.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aTexto.data()));
  z.avail_in = static_cast<uInt>(aTexto.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  saida.resize(z.total_out);
  deflateEnd(&z);
  return saida;
}

std::string Base64(const std::string& aDados) {
  // Base64 turns every 3 bytes, or a last partial group, into 4 characters; the extra byte is for
  // the terminating null EVP_EncodeBlock writes. For 5 bytes that is 4 * 2 + 1 = 9, and the call
  // returns 8, the length kept below.
  std::string saida(4 * ((aDados.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                reinterpret_cast<const unsigned char*>(aDados.data()), static_cast<int>(aDados.size()));
  saida.resize(static_cast<std::size_t>(n));
  return saida;
}

std::string DocZip(const std::string& aDocumento) { return Base64(Gzip(aDocumento)); }

// Builds a reply around documents that are already encoded, so a test can pass a broken one as it
// is. The NSU is fourteen zeros and a counter, which keeps its 15 digits for up to nine documents;
// ultNSU and maxNSU stay at 3 whatever the list holds.
std::string Resposta(const std::string& aCStat, const std::vector<std::string>& aDocZips) {
  std::string lote;
  int nsu = 0;
  for (const std::string& d : aDocZips)
    lote += "<docZip NSU=\"00000000000000" + std::to_string(++nsu) + "\" schema=\"x_v1.01.xsd\">" + d + "</docZip>";
  return std::string("<retDistDFeInt ") + kNs + " versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>1</verAplic><cStat>" +
         aCStat + "</cStat><xMotivo>x</xMotivo><dhResp>2024-01-01T00:00:00-03:00</dhResp><ultNSU>000000000000003</ultNSU>"
                  "<maxNSU>000000000000003</maxNSU><loteDistDFeInt>" +
         lote + "</loteDistDFeInt></retDistDFeInt>";
}

std::string Resumo(const std::string& aChave) {
  return std::string("<resNFe ") + kNs + " versao=\"1.01\"><chNFe>" + aChave + "</chNFe><CNPJ>06929383000163</CNPJ></resNFe>";
}
// The root element tells a full event (procEventoNFe) from an event summary (resEvento). Key and
// type go in unchecked, which lets a test put a path in either.
std::string Evento(const std::string& aRaiz, const std::string& aChave, const std::string& aTipo) {
  return "<" + aRaiz + " " + kNs + " versao=\"1.00\"><evento><infEvento><chNFe>" + aChave + "</chNFe><tpEvento>" + aTipo +
         "</tpEvento></infEvento></evento></" + aRaiz + ">";
}

class DFeTest : public EngineTest {
protected:
  DFeTest() { FNFe.SetDiagnosticMode(false); }
  // Every file under a folder, relative to it.
  static std::vector<std::string> Arquivos(const std::string& aPasta) {
    std::vector<std::string> nomes;
    for (const std::string& n : rtl::ListFiles(aPasta)) nomes.push_back(n);
    // Resumo is the one subfolder looked into, and its files keep the prefix so that a summary
    // cannot be mistaken for a document of the main folder.
    for (const std::string& n : rtl::ListFiles(aPasta + "Resumo/")) nomes.push_back("Resumo/" + n);
    return nomes;
  }
  static std::string Amostra() { return rtl::ReadTextFile(SamplesDir() + "nfe_layout4_com_prot.xml"); }
  TkrvNFe FNFe;
};

TEST_F(DFeTest, EachDocumentIsSavedByItsKeyAndKind) {
  const std::string chave = kChave;
  // Six documents give five files. The summary goes to Resumo, event 110112 keeps its number in
  // the name, 110111 becomes caneve, 210200 becomes co-mde and the sample becomes nfe. The last
  // summary has no key, so it yields no file and does not stop the others.
  const std::string resposta = Resposta(
      "138", {DocZip(Resumo(chave)), DocZip(Evento("procEventoNFe", chave, "110112")),
              DocZip(Evento("resEvento", chave, "110111")), DocZip(Evento("procEventoNFe", chave, "210200")),
              DocZip(Amostra()), DocZip(std::string("<resNFe ") + kNs + "><CNPJ>1</CNPJ></resNFe>")});
  // A folder that does not exist yet, given without its separator: the files go inside it.
  FNFe.TratarXMLRetornoDFe(resposta, Arquivo("dfe"));
  EXPECT_THAT(Arquivos(Arquivo("dfe/")),
              UnorderedElementsAre(chave + "-110112.xml", chave + "-caneve.xml", chave + "-co-mde.xml",
                                   chave + "-nfe.xml", "Resumo/" + chave + ".xml"));
  // Had the separator not been added, the files would stand beside the folder with names beginning
  // with dfe.
  EXPECT_TRUE(rtl::ListFiles(Modulo(), "dfe*").empty());
  // Read as bytes, so that a byte-order mark or a changed line ending would be seen.
  const std::string nfe = rtl::ReadBinaryFile(Arquivo("dfe/") + chave + "-nfe.xml");
  EXPECT_EQ(nfe.substr(0, 5), "<?xml");  // no byte-order mark
  EXPECT_TRUE(nfe.ends_with("\r\n"));
  EXPECT_EQ(nfe.find("\r\n") , nfe.find('\n') - 1);  // lines end in CR LF
  // A summary is stored as it came, with only a line end added.
  EXPECT_EQ(rtl::ReadBinaryFile(Arquivo("dfe/Resumo/") + chave + ".xml"), Resumo(chave) + "\r\n");
}

TEST_F(DFeTest, WithoutDocumentsNothingIsWrittenAndTheDefaultFolderIsUnderTheRecipientFiles) {
  FNFe.SetDiretorioXmlDestinatario(Arquivo("dest"));
  // The reply carries a document on purpose: with status 137 it must be ignored, and not even the
  // folder is created. Status 138 then writes the same document, below the recipient folder
  // because no folder was passed.
  FNFe.TratarXMLRetornoDFe(Resposta("137", {DocZip(Resumo(kChave))}), "");
  EXPECT_FALSE(rtl::DirectoryExists(Arquivo("dest/DFe")));
  FNFe.TratarXMLRetornoDFe(Resposta("138", {DocZip(Resumo(kChave))}), "");
  EXPECT_THAT(Arquivos(Arquivo("dest/DFe/")), ElementsAre(std::string("Resumo/") + kChave + ".xml"));
}

TEST_F(DFeTest, ACorruptOrOversizedDocZipIsRefusedWithNothingWritten) {
  const std::string gzip = Gzip(Resumo(kChave));
  // Half of the gzip stream, encoded afterwards: the Base64 is well formed, so the failure has to
  // come from the decompression.
  const std::string truncado = Base64(gzip.substr(0, gzip.size() / 2));
  // One byte over the limit. Repeated spaces compress to very little, so the reply itself stays
  // small.
  const std::string bomba = DocZip(std::string(TkrvTarnUtils::MaxDecompressedSize + 1, ' '));
  // Each under the cap, three of them over it together.
  const std::string grande = DocZip(Resumo(kChave) + std::string(TkrvTarnUtils::MaxDecompressedSize / 3 + 1, ' '));
  const std::string bom = DocZip(Resumo(kChave));
  struct {
    std::vector<std::string> DocZips;
    std::string Motivo;
  } casos[] = {
      {{"isto não é base64"}, "Verifique se o conteúdo informado é um xml compactado válido"},
      {{truncado}, "Verifique se o conteúdo informado é um xml compactado válido"},
      {{bomba}, "O conteúdo descompactado ultrapassa o limite de 64 MB"},
      // A good document before the bad one is not written either.
      {{bom, truncado}, "Verifique se o conteúdo informado é um xml compactado válido"},
      {{bom, grande, grande, grande},
       "os documentos compactados da resposta passam de 64 MB juntos ao serem descompactados; nada foi gravado."},
  };
  for (const auto& c : casos) {
    // The loop variable is a reference into the array, so the subtraction gives the row's index.
    // Each row gets its own folder, and files of one row cannot affect the check of another.
    const std::string pasta = Arquivo("dfe" + std::to_string(&c - casos) + "/");
    EXPECT_EQ(MensagemDe<EkrvNFeDescompactarXMLException>(
                  [&] { FNFe.TratarXMLRetornoDFe(Resposta("138", c.DocZips), pasta); }),
              "Ocorreu um erro ao descompactar o XML: " + c.Motivo);
    // In the rows that begin with a good document, this holds only if the whole reply is
    // decompressed before the first file is written.
    EXPECT_TRUE(Arquivos(pasta).empty());
  }
  // Its error line is in the events family's log.
  EXPECT_THAT(Texto(FNFe.DiretorioLogErro() + "nfeeventos_exception.log"), HasSubstr("ultrapassa o limite"));
}

TEST_F(DFeTest, NamesFromTheReplyNeverLeaveTheFolder) {
  // The first row puts the path in the access key and the second in the event type, since both
  // become part of a file name. The message repeats the refused value.
  struct {
    std::string Documento, Mensagem;
  } casos[] = {
      {Resumo("../../fora"), "Documento DF-e com chave de acesso inválida: ../../fora"},
      {Evento("resEvento", kChave, "../../x"), std::string("Evento DF-e da chave ") + kChave + " com tipo inválido: ../../x"},
  };
  for (const auto& c : casos) {
    // From a/b/dfe/, two steps up lead to a/, so a file that got out would still land below the
    // module folder, where the checks after the loop look.
    EXPECT_EQ(MensagemDe<EkrvNFeDFeException>(
                  [&] { FNFe.TratarXMLRetornoDFe(Resposta("138", {DocZip(c.Documento)}), Arquivo("a/b/dfe/")); }),
              c.Mensagem);
  }
  EXPECT_TRUE(Arquivos(Arquivo("a/b/dfe/")).empty());
  EXPECT_TRUE(rtl::ListFiles(Arquivo("a/"), "*").empty());
  EXPECT_TRUE(rtl::ListFiles(Modulo(), "*.xml").empty());
}

TEST_F(DFeTest, DecompressingGivesTheTextOrTheCause) {
  // Blanks and line ends around the Base64 text are accepted, and the result is the exact original
  // text.
  EXPECT_EQ(FNFe.DescompactarXMLZip("  " + DocZip(Resumo(kChave)) + "\r\n"), Resumo(kChave));
  EXPECT_EQ(MensagemDe<EkrvNFeDescompactarXMLException>([&] { FNFe.DescompactarXMLZip("abc"); }),
            "Ocorreu um erro ao descompactar o XML: Verifique se o conteúdo informado é um xml compactado válido");
}

// The events component as the query by key reaches it.
class TNFeComEventos : public TkrvNFe {
public:
  // Both overrides write to this one list, so it shows the order of the calls as well as their
  // arguments.
  std::vector<std::string> Passos;

protected:
  void EntregarConfiguracaoEventos(const TkrvNFeEventosConfig& aConfig) override {
    Passos.push_back("configuracao " + aConfig.CNPJ);
  }
  std::string ConsultarDistribuicaoDFeEventos(const std::string& aCodigoUF, const std::string& aCNPJCPF,
                                              const std::string& aNSU, TNSUKind aTipoNSU,
                                              const std::string& aChave) override {
    // The kind of NSU is written as its enum number, so the expected text below has a 2 where the
    // query is by key.
    Passos.push_back(rtl::Join(" ", {"consulta", aCodigoUF, aCNPJCPF, aNSU, std::to_string(aTipoNSU), aChave}));
    return "<retDistDFeInt/>";
  }
};

TEST_F(DFeTest, TheQueryByKeyGoesToTheEventsComponentAfterTheConfiguration) {
  TNFeComEventos nfe;
  nfe.SetDiagnosticMode(false);
  nfe.SetCNPJ("12345678000195");
  // The engine's own CNPJ differs from the one queried, so mixing them up would show in the steps.
  // The caller gives no NSU; the engine fills it with fifteen zeros.
  EXPECT_EQ(nfe.ConsultarDistribuicaoDFeChave("43", "06929383000163", kChave), "<retDistDFeInt/>");
  EXPECT_THAT(nfe.Passos, ElementsAre("configuracao 12345678000195",
                                      std::string("consulta 43 06929383000163 000000000000000 2 ") + kChave));
  // The real component is reached only after the checks of the web-service object.
  EXPECT_THAT(MensagemDe<EkrvNFeConfigException>([&] { FNFe.ConsultarDistribuicaoDFeChave("43", "06929383000163", kChave); }),
              HasSubstr("servidores"));
}

}  // namespace
}  // namespace krv::test
