// Number-range voiding: the voiding's Id, the checks of its parts and the send against the simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "rtl/DateTime.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/SimuladorEnv.h"
#include "engine/krvTelemetria.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kCNPJ = "12345678000195";
// Longer than the 15 characters the rule asks for, and accented, so it also goes through the
// encoding on its way to the signed request.
constexpr const char* kJustificativa = "Numeração pulada por falha no sistema";

class InutilizacaoTest : public SimuladorTest {
protected:
  // The two-digit year, read from the clock at each call, because the accepted range of years ends
  // with the current one.
  static std::string AnoAtual() { return rtl::FormatDateTime("yy", rtl::Now()); }
  // A range no other call has voided.
  static std::string NovaFaixa() { return std::to_string(NovoNumero() * 100); }
};

// The Id is state 35, year, issuer, model 55, series padded to three digits and both numbers
// padded to nine, so series 1 and range 1 to 10 give 55 001 000000001 000000010. Version vm30
// leaves the year out, and an 11-digit CPF is padded with zeros to 14.
TEST_F(InutilizacaoTest, TheIdFollowsTheManualVersion) {
  const std::string ano = AnoAtual();
  struct TCaso {
    TVersaoManual Versao;
    std::string Documento, Id;
  };
  for (const TCaso& c : {TCaso{vm60, kCNPJ, "35" + ano + kCNPJ + "55001000000001000000010"},
                         TCaso{vm30, kCNPJ, std::string("35") + kCNPJ + "55001000000001000000010"},
                         TCaso{vm60, "12345678909", "35" + ano + "00012345678909" + "55001000000001000000010"}}) {
    // A new engine for each case, so no manual version carries over from the one before.
    TkrvNFe nfe;
    Configurar(nfe);
    nfe.SetVersaoManual(c.Versao);
    EXPECT_EQ(nfe.CalculaChaveInutilizacao(ano, c.Documento, "55", "1", "1", "10"), c.Id);
  }
}

// The year is compared as a number before its length is looked at: "2026" fails the range, while a
// zero before the current year passes it and is stopped by the two-digit check.
TEST_F(InutilizacaoTest, ThePartsAreCheckedInOrder) {
  const std::string ano = AnoAtual();
  // The first year past the upper bound; in year 25 this gives 26.
  const std::string proximo = std::to_string(std::stoi(ano) + 1);
  const std::string entre = "O Ano da Inutilização deve ser entre 06 e " + ano;
  struct TCaso {
    std::string Ano, Serie, Mensagem;
  };
  for (const TCaso& c : {
           TCaso{"", "1",
                 "Os Campos: Ano de inutilização =  \rCNPJ/CPF do Emitente = 12345678000195 \rCódigo do Modelo do "
                 "Documento Fiscal = 55 \rSérie do Documento Fiscal = 1\rNúmero da Nota Fiscal Inicial = 1\r"
                 "Número da Nota Fiscal Final = 10\rsão campos obrigatórios para o cálculo da chave de inutilização."},
           TCaso{ano, "1a", "A Série do Documento Fiscal \"1a\" deve ser um número Inteiro."},
           TCaso{"05", "1", entre},
           TCaso{proximo, "1", entre},
           TCaso{"2026", "1", entre},
           TCaso{"0" + ano, "1", "O Ano informado na Inutilização deve possuir exatamente 2 dígitos."},
           TCaso{ano, "1000", "A Série do Documento Fiscal não pode ser maior que 999"},
       }) {
    TkrvNFe nfe;
    Configurar(nfe);
    EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.CalculaChaveInutilizacao(c.Ano, kCNPJ, "55", c.Serie, "1", "10"); }),
              c.Mensagem)
        << c.Ano << " " << c.Serie;
  }
}

// Both limits stop the call before anything is posted, each with its own exception type.
TEST_F(InutilizacaoTest, RangeSizeAndJustificationAreCheckedBeforeSending) {
  TkrvNFe nfe;
  Configurar(nfe);
  std::string id;
  // The limit applies to the difference of the two numbers: 10002 - 1 is 10001, one above 10000. A
  // range whose ends differ by exactly 10000 is accepted in the next test.
  EXPECT_EQ(MensagemDe<EkrvNFeRuleException>([&] {
              nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", "1", "10002", kJustificativa);
            }),
            "[I04]: 201 - Rejeição: Número máximo de numeração a inutilizar ultrapassou o limite (10000).");
  // Characters are counted, not bytes: 14 with accents fails, 15 passes the rule.
  EXPECT_THAT(MensagemDe<EkrvNFeCheckParams>([&] {
                nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", "1", "2", "ação ação ação");
              }),
              HasSubstr("Justificativa deve conter no mínimo 15 caracteres: ação ação ação"));
  // The simulator received no voiding request from either call.
  EXPECT_TRUE(Pedidos("NFeInutilizacao4").empty());
}

// Follows one voiding from the call to the files: the Id handed back, the two logs, and the
// distribution file built from the signed request and the reply.
TEST_F(InutilizacaoTest, AVoidedRangeLeavesASignedValidDistributionFile) {
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetDiretorioLog("Log\\");
  const std::string inicio = NovaFaixa();
  // The widest range passes; the caller's Id is never read.
  const std::string fim = std::to_string(std::stoi(inicio) + 10000);
  std::string id = "X";
  const std::string resposta = nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", inicio, fim, kJustificativa);
  ASSERT_EQ(ObterValorTag("cStat", resposta), "102") << resposta;
  // The Id comes back through the first argument and equals the one computed from the same parts.
  EXPECT_EQ(id, nfe.CalculaChaveInutilizacao(AnoAtual(), kCNPJ, "55", "1", inicio, fim));

  // The log names join year, CNPJ, model 55, series 1 and both numbers without padding, unlike the
  // Id.
  const std::string logs = AnoAtual() + kCNPJ + "551" + inicio + fim;
  EXPECT_EQ(rtl::ListFiles(Modulo() + "Log", "*" + logs + "-ped-inu.xml").size(), 1u);
  // This pattern cannot also match the request's log, because "-inu.xml" must follow the last
  // number directly.
  EXPECT_EQ(rtl::ListFiles(Modulo() + "Log", "*" + logs + "-inu.xml").size(), 1u);

  const std::string arquivo = Destinatario(id + "-inut.xml");
  ASSERT_TRUE(rtl::FileExists(arquivo));
  const std::string xml = Texto(arquivo);
  // The signed request as it was posted, then the reply as it came.
  const std::vector<std::string> pedidos = rtl::ListFiles(Modulo() + "Log", "*" + logs + "-ped-inu.xml");
  ASSERT_EQ(pedidos.size(), 1u);
  const std::string pedido = rtl::TrimRight(Texto(Modulo() + "Log/" + pedidos[0]));  // the log ends its line
  // Request and reply are joined as they are, with no reformatting; a changed character inside the
  // signed part would break its signature.
  EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                 "versao=\"4.00\">" + pedido + resposta + "</ProcInutNFe>");
  // The public method builds the same document from the same two texts, with the reply first and
  // the request second.
  EXPECT_EQ(xml, nfe.MontarXmlInutilizacaoDestinatario(resposta, pedido));
  std::string saida;
  EXPECT_TRUE(XmllintValidates(xml, SchemasDir() + "PL_009_V4/procInutNFe_v4.00.xsd", &saida)) << saida;
  // Checks that the signature over infInut still holds once the request sits inside the larger
  // document.
  EXPECT_TRUE(XmlsecVerifies(xml, "infInut", TestPki().CaCert, &saida)) << saida;
}

TEST_F(InutilizacaoTest, WithoutLogsOnDiskNoFileIsWritten) {
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetSalvarLogsEmDisco(false);
  std::string id;
  const std::string inicio = NovaFaixa();
  // The same number at both ends voids a single number, and the reply is returned as usual
  // although nothing is saved.
  EXPECT_EQ(ObterValorTag("cStat", nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", inicio, inicio, kJustificativa)),
            "102");
  EXPECT_FALSE(rtl::FileExists(Destinatario(id + "-inut.xml")));
}

TEST_F(InutilizacaoTest, AFileThatCannotBeWrittenLeavesTheReplyAndIsCounted) {
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetDiagnosticMode(true);
  nfe.SetCnpjSoftwareHouse("11222333000181");
  nfe.SetDiretorioLog("Log\\");
  // A plain file stands where the folder's parent should be, so the distribution folder cannot be
  // created, whatever rights the test runs with.
  Escrever(Arquivo("bloqueio"), "not a folder");
  nfe.SetDiretorioXmlDestinatario(Arquivo("bloqueio") + "/dest/");
  std::string id;
  const std::string inicio = NovaFaixa();
  // The authority has already registered the voiding by now, so a failed save must not cost the
  // caller the reply.
  const std::string resposta = nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", inicio, inicio, kJustificativa);
  EXPECT_EQ(ObterValorTag("cStat", resposta), "102") << resposta;
  const rtl::TMemIniFile contagens(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
  // The file step is counted as InutilizaNF, without the r of the method's own count,
  // InutilizarNF.
  EXPECT_EQ(contagens.ReadString("DIAGNOSTIC", "InutilizaNF.EkrvSignatureException", ""), "1");
}

// Makes four calls: three that fail before sending and one whose post fails. All four count as
// uses, but only the last counts as a failure of the voiding.
TEST_F(InutilizacaoTest, OnlyAFailedPostIsCountedAsTheVoidingsFailure) {
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetDiagnosticMode(true);
  nfe.SetCnpjSoftwareHouse("11222333000181");
  nfe.SetDiretorioLog("Log\\");
  std::string id;
  // Failures of the parts, of the Id and of the request go to the caller uncounted by the voiding; the Id's
  // own operation counts its failure once.
  EXPECT_THROW(nfe.InutilizarNF(id, "05", kCNPJ, "55", "1", "1", "2", kJustificativa), EkrvNFeCheckParams);
  EXPECT_THROW(nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", "1", "2", "curta"), EkrvNFeCheckParams);
  EXPECT_THROW(nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", "1", "10002", kJustificativa), EkrvNFeRuleException);
  // A post that fails is counted with the message the caller gets.
  std::string servidores = Texto(Arquivo("nfeServidoresHom.ini"));
  const std::size_t chave = servidores.find("NfeInutilizacao");
  ASSERT_NE(chave, std::string::npos) << servidores;
  // Adds the query to the end of that service's line, just before its line break, so only the
  // voiding address makes the simulator fail.
  servidores.insert(servidores.find("\r\n", chave), "?fault=http500");
  Escrever(Arquivo("falha.ini"), servidores);
  nfe.SetArquivoServidoresHom("falha.ini");
  const std::string mensagem = MensagemDe<EkrvNFeException>(
      [&] { nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", NovaFaixa(), NovaFaixa(), kJustificativa); });
  EXPECT_THAT(mensagem, ::testing::StartsWith("Erro ao inutilizar NF-e: "));

  const std::string contagens =
      Texto(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
  EXPECT_THAT(contagens, HasSubstr("InutilizarNF=4"));
  // Comes from the year 05 in the first call; the short justification and the oversized range
  // leave no failure under the Id's calculation.
  EXPECT_THAT(contagens, HasSubstr("CalculaChaveInutilizacao.EkrvNFeCheckParams=1"));
  EXPECT_THAT(contagens, HasSubstr("InutilizarNF.EkrvNFeException=1"));
  EXPECT_THAT(contagens, ::testing::Not(HasSubstr("InutilizarNF.EkrvNFeCheckParams")));
  EXPECT_THAT(contagens, ::testing::Not(HasSubstr("InutilizarNF.EkrvNFeRuleException")));
}

// A refusal is a normal reply and not an exception: the caller reads status 215 in the returned
// text, and no distribution file is written for it.
TEST_F(InutilizacaoTest, TheAuthoritysRejectionReachesTheCallerUnchanged) {
  // A CPF issuer's request is not checked here: a negative number reaches the authority, which refuses it.
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetDiretorioLog("Log\\");
  std::string id;
  const std::string resposta = nfe.InutilizarNF(id, AnoAtual(), "12345678909", "55", "1", "-5", "3", kJustificativa);
  EXPECT_EQ(ObterValorTag("cStat", resposta), "215") << resposta;
  const std::vector<std::string> pedidos = Pedidos("NFeInutilizacao4");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_THAT(pedidos[0], HasSubstr("\"cStat\": \"215\""));
  EXPECT_TRUE(rtl::ListFiles(Modulo() + "XmlDestinatario", "*-inut.xml").empty());

  // A CNPJ issuer's request is checked against the schema before it leaves.
  EXPECT_THROW(nfe.InutilizarNF(id, AnoAtual(), kCNPJ, "55", "1", "-5", "3", kJustificativa),
               EkrvSchemaValidationException);
  // Still the one request from the CPF call, so the CNPJ one never left.
  EXPECT_EQ(Pedidos("NFeInutilizacao4").size(), 1u);
}

TEST_F(InutilizacaoTest, AnIdWithASignNamesNoFile) {
  // An authority that takes a negative number: the Id it confirms holds a sign.
  TSefazSimOptions opcoes;
  // With both checks off, this simulator accepts the negative number and confirms it, which the
  // shared one refuses with 215.
  opcoes.Validate = false;
  opcoes.CheckReplies = false;
  // A second simulator, local to this test. It must stay alive until the voiding has been sent.
  TSefazSim permissivo(opcoes);
  Escrever(Arquivo("permissivo.ini"), permissivo.ServersIni("SP"));
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetArquivoServidoresHom("permissivo.ini");
  nfe.SetDiagnosticMode(true);
  nfe.SetCnpjSoftwareHouse("11222333000181");
  nfe.SetDiretorioLog("Log\\");
  std::string id;
  const std::string resposta = nfe.InutilizarNF(id, AnoAtual(), "12345678909", "55", "1", "-5", "3", kJustificativa);
  ASSERT_EQ(ObterValorTag("cStat", resposta), "102") << resposta;
  EXPECT_THAT(id, HasSubstr("-5"));
  // The voiding itself succeeded with 102, yet its Id with the "-5" is not used as a file name, so
  // the folder stays empty.
  EXPECT_TRUE(rtl::ListFiles(Modulo() + "XmlDestinatario", "*").empty());
  const rtl::TMemIniFile contagens(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
  // Counted under the same key as a file that cannot be written.
  EXPECT_EQ(contagens.ReadString("DIAGNOSTIC", "InutilizaNF.EkrvSignatureException", ""), "1");
}

}  // namespace
}  // namespace krv::test
