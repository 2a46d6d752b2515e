// Batch authorisation, the receipt query and the distribution files against the authority simulator:
// the main road, every refusal of the authority, and the checks that stop a batch before it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <memory>
#include <mutex>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "common/krvNFeException.h"
#include "rtl/IniFile.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "engine/SimuladorEnv.h"
#include "engine/krvTelemetria.h"

namespace krv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class EnvioTest : public SimuladorTest {
protected:
  std::vector<std::string> ArquivosDestinatario() const { return rtl::ListFiles(Modulo() + "XmlDestinatario"); }
  static std::string ProcNFeXsd() { return SchemasDir() + "PL_009_V4/procNFe_v4.00.xsd"; }
  // The decision on the (only) NF-e of a reply.
  static std::string CStatNota(const std::string& aResposta) { return ObterValorTagFilho("infProt", "cStat", aResposta); }
  static std::string MotivoNota(const std::string& aResposta) {
    return ObterValorTagFilho("infProt", "xMotivo", aResposta);
  }
};

TEST_F(EnvioTest, BatchIsAuthorisedAndItsDistributionFilesAreBuiltOnceTheReceiptIsProcessed) {
  TkrvNFe nfe;
  Configurar(nfe);
  std::vector<std::string> avisos;
  nfe.SetOnXmlDestinatario([&](const std::string& aArquivo) { avisos.push_back(aArquivo); });
  const std::string primeira = NovaNFe(), segunda = NovaNFe(TNFeExemploOpcoes().ComItens(10));
  const std::string chaves[] = {Chave(primeira), Chave(segunda)};
  FSim.SetFaults(R"({"NFeAutorizacao4": {"pending": "1"}})");  // the first query finds it in processing

  const std::string resposta = nfe.EnviarNF("7", nfe.AssinarNota(primeira + segunda), false);
  EXPECT_EQ(ObterValorTag("cStat", resposta), "103") << resposta;
  EXPECT_EQ(ObterValorTag("xMotivo", resposta), "Lote recebido com sucesso");
  const std::string recibo = ObterNumeroRecibo(resposta);
  ASSERT_EQ(recibo.size(), 15u);
  EXPECT_TRUE(rtl::FileExists(Log("7-env-lot.xml")));
  EXPECT_TRUE(rtl::FileExists(Log("7-rec.xml")));
  for (const std::string& vinculo : {chaves[0], chaves[1], recibo})
    EXPECT_EQ(Texto(Destinatario(vinculo)), "env-lot=7-env-lot.xml\r\n") << vinculo;

  const std::string emProcessamento = nfe.ConsultarRecibo(recibo);
  EXPECT_EQ(ObterValorTag("cStat", emProcessamento), "105");
  EXPECT_EQ(ObterValorTag("xMotivo", emProcessamento), "Lote em processamento");
  EXPECT_EQ(ArquivosDestinatario().size(), 3u);  // the link files wait for the next query

  const std::string processado = nfe.ConsultarRecibo(recibo);
  EXPECT_EQ(ObterValorTag("cStat", processado), "104") << processado;
  EXPECT_TRUE(rtl::FileExists(Log(recibo + "-pro-rec.xml")));
  const std::vector<std::string> esperados{Destinatario(chaves[0] + "-nfe.xml"), Destinatario(chaves[1] + "-nfe.xml")};
  EXPECT_EQ(avisos, esperados);
  for (const std::string& arquivo : esperados) {
    const std::string xml = Texto(arquivo);
    std::string saida;
    EXPECT_TRUE(XmllintValidates(xml, ProcNFeXsd(), &saida)) << saida;
    EXPECT_TRUE(XmlsecVerifies(xml, "infNFe", TestPki().CaCert, &saida)) << saida;
    rtl::TStringList erros;
    erros.Add("anterior");
    EXPECT_TRUE(nfe.ValidarArquivoXmlDestinatario(xml, &erros));
    EXPECT_EQ(erros.Count(), 0);
  }
  // The link files have served.
  EXPECT_EQ(ArquivosDestinatario(), (std::vector<std::string>{chaves[0] + "-nfe.xml", chaves[1] + "-nfe.xml"}));
}

TEST_F(EnvioTest, EveryRefusalOfTheAuthorityReachesTheCallerAndNothingIsWrittenAsAuthorised) {
  enum TComo { Falsificada, ForaDoEsquema, Normal };
  struct TCaso {
    const char* Decisao;  // the simulator's verdict switch
    TComo Como;
    const char* CStat;
    const char* Motivo;
    const char* Arquivo;  // the distribution file that must exist, or ""
  };
  const TCaso casos[] = {
      {"110", Normal, "110", "Uso Denegado", "-den.xml"},
      {"301", Normal, "301", "Uso Denegado: Irregularidade fiscal do emitente", "-den.xml"},
      {"302", Normal, "302", "Uso Denegado: Irregularidade fiscal do destinatário", "-den.xml"},
      {"100", Falsificada, "297", "Rejeição: Assinatura difere do calculado", ""},
      {"100", ForaDoEsquema, "225", "Rejeição: Falha no Schema XML do lote de NFe", ""},
  };
  TkrvNFe nfe;
  Configurar(nfe);
  for (const TCaso& c : casos) {
    for (const bool sincrono : {false, true}) {
      const std::string onde = std::string(c.CStat) + (sincrono ? " síncrono" : " assíncrono");
      FSim.SetFaults(std::string(R"({"*": {"verdict": ")") + c.Decisao + "\"}}");
      std::string nota = NovaNFe(TNFeExemploOpcoes().ComItens(1));
      if (c.Como == ForaDoEsquema)
        nota = rtl::StringReplace(nota, "<natOp>VENDA DE MERCADORIA</natOp>", "<natOp></natOp>");
      std::string assinada = nfe.AssinarNota(nota);
      // Changed after signing: the signature no longer matches.
      if (c.Como == Falsificada) assinada = rtl::StringReplace(assinada, "<vOutro>0.00</vOutro>", "<vOutro>1.00</vOutro>");
      std::string resposta = sincrono ? nfe.EnviarNFSincrono("8", assinada, false) : nfe.EnviarNF("8", assinada, false);
      if (!sincrono && ObterValorTag("cStat", resposta) == "103")
        resposta = nfe.ConsultarRecibo(ObterNumeroRecibo(resposta));
      if (c.Como == ForaDoEsquema) {
        // Refused as a whole: the batch's own status.
        EXPECT_EQ(ObterValorTag("cStat", resposta), c.CStat) << onde << resposta;
        EXPECT_THAT(ObterValorTag("xMotivo", resposta), StartsWith(c.Motivo)) << onde;
      } else {
        EXPECT_EQ(ObterValorTag("cStat", resposta), "104") << onde << resposta;
        EXPECT_EQ(CStatNota(resposta), c.CStat) << onde << resposta;
        EXPECT_EQ(MotivoNota(resposta), c.Motivo) << onde;
      }
      const std::string chave = Chave(nota);
      EXPECT_FALSE(rtl::FileExists(Destinatario(chave + "-nfe.xml"))) << onde;
      if (*c.Arquivo) {
        const std::string xml = Texto(Destinatario(chave + c.Arquivo));
        EXPECT_EQ(ObterValorTagFilho("infProt", "cStat", xml), c.CStat) << onde;
        std::string saida;
        EXPECT_TRUE(XmllintValidates(xml, ProcNFeXsd(), &saida)) << onde << saida;
      } else {
        EXPECT_FALSE(rtl::FileExists(Destinatario(chave + "-den.xml"))) << onde;
      }
    }
  }
}

TEST_F(EnvioTest, DuplicateIsRefusedAndTheFirstAuthorisationStands) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string nota = NovaNFe();
  const std::string chave = Chave(nota);
  const std::string assinada = nfe.AssinarNota(nota);
  EXPECT_EQ(CStatNota(nfe.EnviarNFSincrono("9", assinada, false)), "100");
  const std::string original = Texto(Destinatario(chave + "-nfe.xml"));

  const std::string recebido = nfe.EnviarNF("10", assinada, false);
  const std::string resposta = nfe.ConsultarRecibo(ObterNumeroRecibo(recebido));
  EXPECT_EQ(CStatNota(resposta), "204") << resposta;
  EXPECT_THAT(MotivoNota(resposta), StartsWith("Duplicidade de NF-e [nRec:"));
  EXPECT_EQ(Texto(Destinatario(chave + "-nfe.xml")), original);
}

TEST_F(EnvioTest, SynchronousSendIsAnsweredAtOnceWithTheProtocol) {
  TkrvNFe nfe;
  Configurar(nfe);
  std::vector<std::string> avisos;
  nfe.SetOnXmlDestinatario([&](const std::string& aArquivo) { avisos.push_back(aArquivo); });
  const std::string nota = NovaNFe();
  const std::string chave = Chave(nota);
  const std::string assinada = nfe.AssinarNota(nota);

  const std::string resposta = nfe.EnviarNFSincrono("11", assinada, false);
  EXPECT_EQ(ObterValorTag("cStat", resposta), "104") << resposta;
  EXPECT_EQ(CStatNota(resposta), "100");
  EXPECT_EQ(MotivoNota(resposta), "Autorizado o uso da NF-e");
  ASSERT_EQ(Pedidos("NFeAutorizacao4").size(), 1u);
  EXPECT_THAT(Pedidos("NFeAutorizacao4")[0], HasSubstr("<indSinc>1</indSinc>"));
  EXPECT_TRUE(rtl::FileExists(Log(chave + "-env-sinc-lot.xml")));
  EXPECT_TRUE(rtl::FileExists(Log(chave + "-env-sinc-ret.xml")));
  EXPECT_EQ(avisos, std::vector<std::string>{Destinatario(chave + "-nfe.xml")});
  EXPECT_EQ(ArquivosDestinatario(), std::vector<std::string>{chave + "-nfe.xml"});

  // One NF-e, from the layout 3.10 manual on; nothing leaves otherwise.
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { nfe.EnviarNFSincrono("12", assinada + assinada, false); }),
            "O lote de notas para envio síncrono deve conter somente uma NF-e");
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { nfe.EnviarNFSincrono("12", " \r\n", false); }),
            "Favor preencher o parâmetro aLoteNota");
  nfe.SetVersaoManual(vm50);
  EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { nfe.EnviarNFSincrono("12", assinada, false); }),
            "Só é possível fazer o envio síncrono de NF-e com versão manual 5.0a ou superior.");
  EXPECT_EQ(Pedidos("NFeAutorizacao4").size(), 1u);
}

TEST_F(EnvioTest, TransportFailureLeavesTheRequestLogAndTheKeyLinksButNoReply) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string nota = NovaNFe();
  const std::string assinada = nfe.AssinarNota(nota);
  FSim.SetFaults(R"({"NFeAutorizacao4": {"fault": "404"}})");
  const std::string mensagem = MensagemDe<EkrvNFeException>([&] { nfe.EnviarNF("13", assinada, false); });
  EXPECT_THAT(mensagem, StartsWith("Erro ao enviar NF-e: "));
  EXPECT_THAT(mensagem, HasSubstr("Not Found (404)"));
  EXPECT_TRUE(rtl::FileExists(Log("13-env-lot.xml")));
  EXPECT_FALSE(rtl::FileExists(Log("13-rec.xml")));
  EXPECT_EQ(ArquivosDestinatario(), std::vector<std::string>{Chave(nota)});

  FSim.SetFaults(R"({"NFeRetAutorizacao4": {"fault": "soapfault"}})");
  EXPECT_THAT(MensagemDe<EkrvNFeException>([&] { nfe.ConsultarRecibo("351000000000001"); }),
              StartsWith("Erro ao consultar recibo: "));
  EXPECT_TRUE(rtl::FileExists(Log("351000000000001-ped-rec.xml")));
  EXPECT_FALSE(rtl::FileExists(Log("351000000000001-pro-rec.xml")));
}

TEST_F(EnvioTest, BatchChecksStopTheBatchBeforeAnythingLeaves) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string assinada = nfe.AssinarNota(NovaNFe());
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { nfe.EnviarNF("14", "  ", false); }),
            "Favor preencher o parâmetro aLoteNotas");
  EXPECT_EQ(MensagemDe<EkrvSignatureException>([&] { nfe.EnviarNF("14", NovaNFe(), false); }),
            "A nota não possui assinatura");
  nfe.SetMaxSizeLoteEnvio(2);
  const std::string tamanho = rtl::Format("%g", {static_cast<double>(rtl::Utf8Length(assinada)) / 1000.0});
  EXPECT_EQ(MensagemDe<EkrvNFeMaxSizeException>([&] { nfe.EnviarNF("14", assinada, false); }),
            "O Lote de NFes possui " + tamanho + " KB ultrapassando o limite de 2 KB.");
  // The lot number is checked before the size.
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { nfe.EnviarNF("lotê", assinada, false); }),
            "Numero do Lote não pode conter acento: lotê");
  nfe.SetMaxSizeLoteEnvio(500);
  nfe.SetValidarEsquemaAntesEnvio(true);
  const std::string foraDoEsquema =
      nfe.AssinarNota(rtl::StringReplace(NovaNFe(), "<natOp>VENDA DE MERCADORIA</natOp>", "<natOp></natOp>"));
  EXPECT_THROW(nfe.EnviarNF("14", foraDoEsquema, false), EkrvSchemaValidationException);
  EXPECT_TRUE(Pedidos("NFeAutorizacao4").empty());
  EXPECT_TRUE(rtl::ListFiles(Modulo() + "Log", "*-env-lot.xml").empty());

  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { nfe.ConsultarRecibo("35100000000000"); }),
            "Número do Recibo deve ter exatamente 15 dígitos: 35100000000000");
  EXPECT_EQ(MensagemDe<EkrvNFeCheckParams>([&] { nfe.ConsultarRecibo("35100000000000ã"); }),
            "Número do Recibo não pode conter acentos: 35100000000000ã");
  EXPECT_TRUE(Pedidos("NFeRetAutorizacao4").empty());

  // With the schema check on, a valid batch goes.
  EXPECT_EQ(ObterValorTag("cStat", nfe.EnviarNF("15", assinada, true)), "103");
}

TEST_F(EnvioTest, BlankBatchIsCountedOnceUnderItsUsageName) {
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetDiagnosticMode(true);
  nfe.SetCnpjSoftwareHouse("11222333000181");
  nfe.SetDiretorioLog("Log\\");
  EXPECT_THROW(nfe.EnviarNF("20", "", false), EkrvNFeCheckParams);
  rtl::TStringList contagens;
  rtl::TMemIniFile(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()))
      .ReadSectionValues("DIAGNOSTIC", contagens);
  EXPECT_EQ(contagens.Text(), "EnviarNF=1\r\nEnviarNF.EkrvNFeException=1\r\n");
}

TEST_F(EnvioTest, SizeLimitCountsThousandsOfCharacters) {
  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);
  EXPECT_EQ(MensagemDe<EkrvNFeMaxSizeException>([&] { nfe.ValidarTamanhoArquivoEnvio(""); }),
            "O Lote de NFes informado está vazio");
  EXPECT_NO_THROW(nfe.ValidarTamanhoArquivoEnvio(std::string(500000, 'a')));
  EXPECT_EQ(MensagemDe<EkrvNFeMaxSizeException>([&] { nfe.ValidarTamanhoArquivoEnvio(std::string(500001, 'a')); }),
            "O Lote de NFes possui 500,001 KB ultrapassando o limite de 500 KB.");
  nfe.SetMaxSizeLoteEnvio(1);
  std::string cedilhas;
  for (int i = 0; i < 1000; ++i) cedilhas += "ç";
  EXPECT_NO_THROW(nfe.ValidarTamanhoArquivoEnvio(cedilhas));
  EXPECT_EQ(MensagemDe<EkrvNFeMaxSizeException>([&] { nfe.ValidarTamanhoArquivoEnvio(cedilhas + "ç"); }),
            "O Lote de NFes possui 1,001 KB ultrapassando o limite de 1 KB.");
}

// Once the authority has decided, a missing distribution file is a failure that says the NF-e was
// decided, under which protocol and where the answer is; put right, the next query builds the file.
TEST_F(EnvioTest, DistributionFileThatCannotBeBuiltAfterTheAnswerIsAFailureNamingTheNFeItsProtocolAndItsLog) {
  struct TCaso {
    const char* Nome;
    std::function<void(const std::string& aLogEnvio)> Estragar;
    const char* Motivo;
    bool ArquivoErro;  // the builder leaves its reason beside the files
  };
  const TCaso casos[] = {
      {"signature changed after the send",
       [](const std::string& aLog) {
         const std::string envio = Texto(aLog);
         Escrever(aLog, rtl::StringReplace(envio, ObterValorTag("DigestValue", envio), "AAAAAAAAAAAAAAAAAAAAAAAAAAA="));
       },
       "difere do digVal", true},
      {"send log removed", [](const std::string& aLog) { rtl::DeleteFile(aLog); }, "-env-lot.xml não existe", false},
  };
  int lote = 160;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    TkrvNFe nfe;
    Configurar(nfe);
    nfe.SetDiagnosticMode(true);
    nfe.SetCnpjSoftwareHouse("11222333000181");
    nfe.SetDiretorioLog("Log\\");
    nfe.SetDiretorioLogErro("");  // the default folder, created
    const std::string nota = NovaNFe(), chave = Chave(nota), numero = std::to_string(++lote);
    const std::string recibo = ObterNumeroRecibo(nfe.EnviarNF(numero, nfe.AssinarNota(nota), false));
    const std::string logEnvio = Log(numero + "-env-lot.xml");
    const std::string guardado = Texto(logEnvio);
    c.Estragar(logEnvio);

    const std::string msg = MensagemDe<EkrvNFeXmlDestinatario>([&] { nfe.ConsultarRecibo(recibo); });
    const std::string resposta = Texto(Log(recibo + "-pro-rec.xml"));
    EXPECT_EQ(CStatNota(resposta), "100");
    const std::string protocolo = ObterValorTagFilho("infProt", "nProt", resposta);
    ASSERT_FALSE(protocolo.empty());
    EXPECT_THAT(msg, HasSubstr("A SEFAZ processou a NF-e " + chave + " (protocolo " + protocolo + ", cStat 100)"));
    EXPECT_THAT(msg, HasSubstr(c.Motivo));
    EXPECT_THAT(msg, HasSubstr("A resposta da SEFAZ está no log " + nfe.DiretorioLog() + recibo + "-pro-rec.xml."));
    EXPECT_FALSE(rtl::FileExists(Destinatario(chave + "-nfe.xml")));
    if (c.ArquivoErro) {
      EXPECT_THAT(Texto(Destinatario("Erro-" + chave)), HasSubstr(c.Motivo));
    }
    EXPECT_TRUE(rtl::FileExists(Destinatario(recibo)));  // kept: the file can be built again
    EXPECT_THAT(Texto(Modulo() + "LogErro/nfe_exception.log"), HasSubstr("EkrvNFeXmlDestinatario"));
    const rtl::TMemIniFile contagens(Modulo() + "Log/diagnosticmode/nfe/" +
                                     TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));
    EXPECT_EQ(contagens.ReadString("DIAGNOSTIC", "ConsultarRecibo.EkrvNFeXmlDestinatario", ""), "1");
    rtl::DeleteFile(Modulo() + "Log/diagnosticmode/nfe/" + TkrvTelemetria::NomeArquivoPeriodo(rtl::Date()));

    // The send log put back, the next query builds the file, and the stale reason goes.
    Escrever(logEnvio, guardado);
    EXPECT_EQ(CStatNota(nfe.ConsultarRecibo(recibo)), "100");
    EXPECT_TRUE(nfe.ValidarArquivoXmlDestinatario(Texto(Destinatario(chave + "-nfe.xml")), nullptr));
    EXPECT_FALSE(rtl::FileExists(Destinatario("Erro-" + chave)));
  }
}

// The same for the file of one key, after a synchronous send or a query: the send log goes once the
// authority has answered.
TEST_F(EnvioTest, FileOfAKeyThatCannotBeBuiltAfterTheAnswerIsAFailureNamingTheNFeItsProtocolAndItsLog) {
  struct TCaso {
    const char* Nome;
    std::function<void(TkrvNFe&, const std::string& aNota)> Chamar;
    const char* Prefixo;  // of the send log
    const char* Resposta;  // the reply log's kind and file
    const char* ArquivoResposta;
  };
  const TCaso casos[] = {
      {"EnviarNFSincrono", [](TkrvNFe& n, const std::string& aNota) { n.EnviarNFSincrono("50", aNota, false); },
       "-env-sinc-lot.xml", "rec-sinc", "-env-sinc-ret.xml"},
      {"ConsultarNF",
       [](TkrvNFe& n, const std::string& aNota) {
         n.EnviarNF("51", aNota, false);
         n.ConsultarNF(ExtrairChaveNFe(aNota));
       },
       "", "sit", "-sit.xml"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    TkrvNFe nfe;
    Configurar(nfe);
    const std::string nota = nfe.AssinarNota(NovaNFe()), chave = Chave(nota);
    std::string logEnvio;
    nfe.SetOnLog([&](const std::string& aTipo, const std::string&, const std::string& aArquivo) {
      if (aTipo == "env-lot" || aTipo == "env-sinc-lot") logEnvio = aArquivo;
      if (aTipo == c.Resposta) rtl::DeleteFile(logEnvio);
    });
    const std::string msg = MensagemDe<EkrvNFeXmlDestinatario>([&] { c.Chamar(nfe, nota); });
    const std::string resposta = Texto(Log(chave + c.ArquivoResposta));
    const std::string protocolo = ObterValorTagFilho("infProt", "nProt", resposta);
    ASSERT_FALSE(protocolo.empty()) << resposta;
    EXPECT_THAT(msg, HasSubstr("A SEFAZ processou a NF-e " + chave + " (protocolo " + protocolo + ", cStat 100)"));
    EXPECT_THAT(msg, HasSubstr("não existe"));
    EXPECT_THAT(msg, HasSubstr("A resposta da SEFAZ está no log " + nfe.DiretorioLog() + chave + c.ArquivoResposta));
    EXPECT_FALSE(rtl::FileExists(Destinatario(chave + "-nfe.xml")));
    EXPECT_TRUE(rtl::FileExists(Destinatario(chave)));
  }
}

// A receipt whose link cannot be written would never give its files: the host is told, with the receipt.
TEST_F(EnvioTest, ReceiptLinkThatCannotBeWrittenIsAFailureNamingTheLotTheReceiptAndTheLog) {
  TkrvNFe nfe;
  Configurar(nfe);
  std::string recibo;
  nfe.SetOnLog([&](const std::string& aTipo, const std::string&, const std::string& aArquivo) {
    if (aTipo != "rec") return;
    // Something of the host's own stands where the link file goes.
    recibo = ObterNumeroRecibo(Texto(aArquivo));
    rtl::ForceDirectories(Destinatario(recibo + "/"));
  });
  const std::string msg =
      MensagemDe<EkrvNFeXmlDestinatario>([&] { nfe.EnviarNF("52", nfe.AssinarNota(NovaNFe()), false); });
  ASSERT_EQ(recibo.size(), 15u);
  EXPECT_THAT(msg, StartsWith("O lote 52 foi recebido pela SEFAZ com o recibo " + recibo +
                              ", mas o vínculo do recibo com o log de envio não foi gravado: "));
  EXPECT_THAT(msg, HasSubstr("A resposta da SEFAZ está no log " + nfe.DiretorioLog() + "52-rec.xml."));
}

// Lot numbers come from the host, which may use one again: a send log still named by a link file is
// never replaced, so an NF-e decided while its call was lost still gets its file.
TEST_F(EnvioTest, LotNumberUsedAgainKeepsTheSendLogOfAnNFeWhoseCallWasLost) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string a = NovaNFe(), b = NovaNFe();
  FSim.SetFaults(R"({"NFeAutorizacao4": {"fault": "lost"}})");
  EXPECT_THAT(MensagemDe<EkrvNFeException>([&] { nfe.EnviarNF("1", nfe.AssinarNota(a), false); }),
              StartsWith("Erro ao enviar NF-e: "));
  EXPECT_EQ(Texto(Destinatario(Chave(a))), "env-lot=1-env-lot.xml\r\n");

  FSim.SetFaults("{}");
  const std::string resposta = nfe.EnviarNF("1", nfe.AssinarNota(b), false);
  ASSERT_EQ(ObterValorTag("cStat", resposta), "103") << resposta;
  const std::string recibo = ObterNumeroRecibo(resposta);
  for (const std::string& vinculo : {Chave(b), recibo})
    EXPECT_EQ(Texto(Destinatario(vinculo)), "env-lot=1_2-env-lot.xml\r\n") << vinculo;
  EXPECT_EQ(ExtrairChaveNFe(Texto(Log("1-env-lot.xml"))), Chave(a));
  EXPECT_EQ(CStatNota(nfe.ConsultarRecibo(recibo)), "100");

  const std::string consulta = nfe.ConsultarNF(Chave(a));
  EXPECT_EQ(ObterValorTagFilho("infProt", "cStat", consulta), "100") << consulta;
  for (const std::string& nota : {a, b}) {
    rtl::TStringList erros;
    EXPECT_TRUE(nfe.ValidarArquivoXmlDestinatario(Texto(Destinatario(Chave(nota) + "-nfe.xml")), &erros))
        << erros.Text();
  }
  // Both links have served; the Part's name is free again for the next send of lot "1".
  EXPECT_FALSE(rtl::FileExists(Destinatario(Chave(a))));
  const std::string outra = NovaNFe();
  nfe.EnviarNF("1", nfe.AssinarNota(outra), false);
  EXPECT_EQ(Texto(Destinatario(Chave(outra))), "env-lot=1-env-lot.xml\r\n");
}

// A CC-e on the lot of a batch whose call was lost takes logs of its own: the NF-e's send log stays, so the
// NF-e gets its file once it is queried.
TEST_F(EnvioTest, ACCeOnTheLotOfABatchWhoseCallWasLostKeepsThatBatchsSendLog) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string a = NovaNFe();
  FSim.SetFaults(R"({"NFeAutorizacao4": {"fault": "lost"}})");
  EXPECT_THROW(nfe.EnviarNF("1", nfe.AssinarNota(a), false), EkrvNFeException);
  FSim.SetFaults("{}");

  const std::string cce = nfe.EnviarCCe(Chave(a), "Correção do endereço de entrega", "", "35", "1", 1, "");
  ASSERT_EQ(ObterValorTagFilho("infEvento", "cStat", cce), "135") << cce;
  EXPECT_EQ(Texto(Destinatario(Chave(a))), "env-lot=1-env-lot.xml\r\n");
  EXPECT_EQ(ExtrairChaveNFe(Texto(Log("1-env-lot.xml"))), Chave(a));
  EXPECT_NE(Texto(Log("1_2-env-lot.xml")).find("<tpEvento>110110</tpEvento>"), std::string::npos);
  EXPECT_NE(Texto(Destinatario(Chave(a) + "-cce.xml")).find("Correção do endereço de entrega"), std::string::npos);

  const std::string consulta = nfe.ConsultarNF(Chave(a));
  EXPECT_EQ(ObterValorTagFilho("infProt", "cStat", consulta), "100") << consulta;
  rtl::TStringList erros;
  EXPECT_TRUE(nfe.ValidarArquivoXmlDestinatario(Texto(Destinatario(Chave(a) + "-nfe.xml")), &erros)) << erros.Text();
}

// Two engines sharing the folders send on one lot at once, the second while the first waits for its
// answer: each send's request and answer logs carry one Id of their own and hold its own request and
// answer, whichever send (a batch or a correction letter) came first.
TEST_F(EnvioTest, TwoSendsOnOneLotAtOnceEachKeepTheirOwnLogs) {
  // A send: its call on a lot, the key its request carries and what only its answer holds.
  struct TEnvio {
    std::function<std::string(TkrvNFe&, const std::string&)> Enviar;
    std::string Chave;
    std::function<std::string(const std::string&)> MarcaDaResposta;
  };
  auto lote = [this] {
    const std::string nota = NovaNFe();
    return TEnvio{
        [nota](TkrvNFe& n, const std::string& aLote) { return n.EnviarNF(aLote, n.AssinarNota(nota), false); },
        Chave(nota), [](const std::string& r) { return "<nRec>" + ObterNumeroRecibo(r) + "</nRec>"; }};
  };
  auto carta = [this](TkrvNFe& aNFe) {
    // A letter needs an authorised NF-e.
    const std::string nota = NovaNFe();
    const std::string recibo = ObterNumeroRecibo(aNFe.EnviarNF("60", aNFe.AssinarNota(nota), false));
    EXPECT_EQ(ObterValorTagFilho("infProt", "cStat", aNFe.ConsultarRecibo(recibo)), "100");
    const std::string chave = Chave(nota);
    return TEnvio{[chave](TkrvNFe& n, const std::string& aLote) {
                    return n.EnviarCCe(chave, "Correção do endereço de entrega", "", "35", aLote, 1, "");
                  },
                  chave,
                  [](const std::string& r) {
                    return "<nProt>" + ObterValorTagFilho("infEvento", "nProt", r) + "</nProt>";
                  }};
  };
  struct TCaso {
    const char* Nome;
    const char* Lote;
    const char* ServicoDoPrimeiro;  // answers late, so the second send runs while the first holds its names
    bool PrimeiroCarta, SegundoCarta;
  };
  const TCaso casos[] = {
      {"letter, then batch", "61", "NFeRecepcaoEvento4", true, false},
      {"batch, then batch", "62", "NFeAutorizacao4", false, false},
      {"batch, then letter", "63", "NFeAutorizacao4", false, true},
  };
  TkrvNFe a, b;
  Configurar(a);
  Configurar(b);
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    FSim.SetFaults("{}");
    const TEnvio primeiro = c.PrimeiroCarta ? carta(a) : lote();
    const TEnvio segundo = c.SegundoCarta ? carta(b) : lote();
    FSim.SetFaults(std::string(R"({")") + c.ServicoDoPrimeiro + R"(": {"delay": "1500"}})");
    std::string respostaPrimeiro, respostaSegundo;
    std::atomic<bool> fim{false};
    std::thread t([&] {
      try {
        respostaPrimeiro = primeiro.Enviar(a, c.Lote);
      } catch (const std::exception& e) {
        respostaPrimeiro = e.what();
      }
      fim = true;
    });
    while (!fim && !rtl::FileExists(Log(std::string(c.Lote) + "-env-lot.xml")))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    try {
      respostaSegundo = segundo.Enviar(b, c.Lote);
    } catch (const std::exception& e) {
      respostaSegundo = e.what();
    }
    t.join();

    std::vector<std::string> ids;
    for (const auto& [envio, resposta] :
         {std::pair{&primeiro, respostaPrimeiro}, std::pair{&segundo, respostaSegundo}}) {
      const std::string marca = envio->MarcaDaResposta(resposta);
      ASSERT_THAT(resposta, HasSubstr(marca));
      for (const std::string& id : {std::string(c.Lote), std::string(c.Lote) + "_2"}) {
        if (!rtl::FileExists(Log(id + "-env-lot.xml")) ||
            Texto(Log(id + "-env-lot.xml")).find(envio->Chave) == std::string::npos)
          continue;
        ids.push_back(id);
        ASSERT_TRUE(rtl::FileExists(Log(id + "-rec.xml"))) << id;
        EXPECT_THAT(Texto(Log(id + "-rec.xml")), HasSubstr(marca)) << id;
      }
    }
    // The first keeps the names it would have alone.
    EXPECT_THAT(ids, ::testing::ElementsAre(std::string(c.Lote), std::string(c.Lote) + "_2"));
  }
}

// Engines of one installation (shared folders) that send on the same lot at the same moment: each send
// keeps a log of its own, so every NF-e that is authorised gets its file, holding that NF-e.
TEST_F(EnvioTest, EightEnginesSendingOnLotOneAtOnceLoseNoNFe) {
  constexpr int kMotores = 8;
  constexpr int kRodadas = 3;
  std::vector<std::unique_ptr<TkrvNFe>> motores;
  for (int i = 0; i < kMotores; ++i) Configurar(*motores.emplace_back(std::make_unique<TkrvNFe>()));
  std::vector<std::string> autorizadas, falhas;
  std::mutex trava;
  for (int rodada = 0; rodada < kRodadas; ++rodada) {
    std::vector<std::string> lotes;
    for (auto& motor : motores) lotes.push_back(motor->AssinarNota(NovaNFe() + NovaNFe()));
    std::atomic<int> prontos{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kMotores; ++i)
      threads.emplace_back([&, i] {
        ++prontos;
        while (prontos < kMotores) std::this_thread::yield();
        std::string resposta;
        try {
          resposta = motores[i]->ConsultarRecibo(ObterNumeroRecibo(motores[i]->EnviarNF("1", lotes[i], false)));
        } catch (const std::exception& e) {
          resposta = e.what();
        }
        std::lock_guard<std::mutex> guarda(trava);
        if (AcharInicioTag(resposta, "infProt") == std::string::npos) falhas.push_back(resposta);
        for (std::size_t p = AcharInicioTag(resposta, "infProt"); p != std::string::npos;
             p = AcharInicioTag(resposta, "infProt", p + 1))
          if (ObterValorTag("cStat", resposta.substr(p)) == "100")
            autorizadas.push_back(ObterValorTag("chNFe", resposta.substr(p)));
      });
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(falhas, std::vector<std::string>{});
  ASSERT_EQ(autorizadas.size(), static_cast<std::size_t>(2 * kMotores * kRodadas));
  int arquivos = 0;
  for (const std::string& chave : autorizadas) {
    const std::string arquivo = Destinatario(chave + "-nfe.xml");
    if (!rtl::FileExists(arquivo)) continue;
    ++arquivos;
    EXPECT_NE(Texto(arquivo).find("Id=\"NFe" + chave + "\""), std::string::npos) << chave;
  }
  EXPECT_EQ(arquivos, static_cast<int>(autorizadas.size()));
}

// Engines in threads and in a second process, sharing the folders, send batches and correction letters on
// lot "1" while the second process is killed at a random moment: every NF-e the authority authorised gets
// its file, holding that NF-e, once it is queried, and every letter registered for a live engine has its
// file, holding that letter.
TEST_F(EnvioTest, EnginesOfTwoProcessesOnLotOneLoseNothingWhenOneIsKilled) {
  // Six engines here and two in the process that is killed, over a few rounds.
  constexpr int kMotores = 6, kMotoresDoFilho = 2, kRodadas = 2, kVoltas = 3;
  constexpr int kNotas = (kMotores + kMotoresDoFilho) * kRodadas;
  // One send: the NF-e on lot "1", its receipt, then its letter on lot "1"; the letter's answer.
  auto enviar = [this](TkrvNFe& aNFe, const std::string& aNota) {
    const std::string recibo = ObterNumeroRecibo(aNFe.EnviarNF("1", aNFe.AssinarNota(aNota), false));
    if (ObterValorTagFilho("infProt", "cStat", aNFe.ConsultarRecibo(recibo)) != "100") return std::string();
    return aNFe.EnviarCCe(Chave(aNota), "Correção da nota " + Chave(aNota), "", "35", "1", 1, "");
  };
  // The engine aMotor's rounds over its NF-e of aNotas; the letters registered go to aCartas.
  auto motor = [&](int aMotor, const std::vector<std::string>& aNotas, std::vector<std::string>* aCartas,
                   std::vector<std::string>* aFalhas, std::mutex& aTrava) {
    TkrvNFe nfe;
    Configurar(nfe);
    for (int r = 0; r < kRodadas; ++r) {
      const std::string& nota = aNotas[aMotor * kRodadas + r];
      std::string resposta;
      try {
        resposta = enviar(nfe, nota);
      } catch (const std::exception& e) {
        resposta = e.what();
      }
      if (!aCartas) continue;
      std::lock_guard<std::mutex> guarda(aTrava);
      if (ObterValorTagFilho("infEvento", "cStat", resposta) == "135") aCartas->push_back(Chave(nota));
      else aFalhas->push_back(resposta);
    }
  };
  std::mt19937 sorteio(std::random_device{}());
  for (int volta = 0; volta < kVoltas; ++volta) {
    std::vector<std::string> notas;
    for (int i = 0; i < kNotas; ++i) notas.push_back(NovaNFe());
    std::mutex trava;
    const pid_t filho = ::fork();
    if (filho == 0) {
      std::vector<std::thread> threads;
      for (int m = kMotores; m < kMotores + kMotoresDoFilho; ++m)
        threads.emplace_back([&, m] { motor(m, notas, nullptr, nullptr, trava); });
      for (std::thread& t : threads) t.join();
      ::_exit(0);
    }
    ASSERT_GT(filho, 0);
    std::thread matador([filho, espera = std::uniform_int_distribution<int>(0, 3000)(sorteio)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(espera));
      ::kill(filho, SIGKILL);
    });
    std::vector<std::string> cartas, falhas;
    std::vector<std::thread> threads;
    for (int m = 0; m < kMotores; ++m) threads.emplace_back([&, m] { motor(m, notas, &cartas, &falhas, trava); });
    for (std::thread& t : threads) t.join();
    matador.join();
    ::waitpid(filho, nullptr, 0);
    EXPECT_EQ(falhas, std::vector<std::string>{});

    TkrvNFe nfe;
    Configurar(nfe);
    int autorizadas = 0, arquivos = 0;
    for (const std::string& nota : notas) {
      const std::string chave = Chave(nota);
      if (ObterValorTagFilho("infProt", "cStat", nfe.ConsultarNF(chave)) != "100") continue;
      ++autorizadas;
      const std::string arquivo = Destinatario(chave + "-nfe.xml");
      if (!rtl::FileExists(arquivo)) continue;
      ++arquivos;
      EXPECT_NE(Texto(arquivo).find("Id=\"NFe" + chave + "\""), std::string::npos) << chave;
    }
    int arquivosDeCartas = 0;
    for (const std::string& chave : cartas) {
      const std::string arquivo = Destinatario(chave + "-cce.xml");
      if (!rtl::FileExists(arquivo)) continue;
      ++arquivosDeCartas;
      EXPECT_EQ(ObterValorTag("xCorrecao", Texto(arquivo)), "Correção da nota " + chave);
    }
    std::printf("volta %d: NF-e autorizadas %d, arquivos %d; cartas registradas %d, arquivos %d\n", volta + 1,
                autorizadas, arquivos, static_cast<int>(cartas.size()), arquivosDeCartas);
    EXPECT_GE(autorizadas, kMotores * kRodadas);
    EXPECT_EQ(arquivos, autorizadas);
    EXPECT_EQ(arquivosDeCartas, static_cast<int>(cartas.size()));
  }
}

// What the distribution files need is checked before the NF-e leaves; without logs on disk there are
// no such files, and nothing of theirs is asked.
TEST_F(EnvioTest, ConfigurationThatDistributionFilesNeedFailsBeforeAnythingIsPosted) {
  struct TCaso {
    const char* Nome;
    std::function<void(TkrvNFe&, const std::string&)> Chamar;
    const char* Servico;
  };
  const TCaso casos[] = {
      {"EnviarNF", [](TkrvNFe& n, const std::string& aNota) { n.EnviarNF("30", aNota, false); }, "NFeAutorizacao4"},
      {"EnviarNFSincrono", [](TkrvNFe& n, const std::string& aNota) { n.EnviarNFSincrono("31", aNota, false); },
       "NFeAutorizacao4"},
      {"ConsultarRecibo", [](TkrvNFe& n, const std::string&) { n.ConsultarRecibo("351000000000001"); },
       "NFeRetAutorizacao4"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    TkrvNFe nfe;
    ConfigurarNoSimulador(nfe, "nfeServidoresHom.ini");  // no CNPJ: sending does not need it
    const std::string nota = nfe.AssinarNota(NovaNFe());
    const std::size_t antes = FSim.Requests().size();
    EXPECT_EQ(MensagemDe<EkrvNFeException>([&] { c.Chamar(nfe, nota); }), "O campo CNPJ está vazio.");
    EXPECT_EQ(FSim.Requests().size(), antes);
    EXPECT_TRUE(ArquivosDestinatario().empty());

    nfe.SetSalvarLogsEmDisco(false);
    c.Chamar(nfe, nota);
    EXPECT_EQ(Pedidos(c.Servico).empty(), false);
  }
}

// A reply of HTTP 200 that says nothing of the NF-e is no result: the host is told that only a query
// will tell, and the reply is kept in its log. A send of unknown outcome stays linked, so the next send on
// its lot or key takes logs of its own, and the log the first message named keeps the first reply.
TEST_F(EnvioTest, ReplyWithoutCStatIsAnUnknownOutcomeNotASuccess) {
  struct TCaso {
    const char* Nome;
    std::function<std::string(TkrvNFe&)> Chamar;
    const char* Prefixo;
    std::string Id;
    const char* TipoResposta;
    bool Vinculado;  // a send, whose logs are passed over while its links stand
  };
  const std::string sincrona = NovaNFe();
  const TCaso casos[] = {
      {"EnviarNF", [](TkrvNFe& n) { return n.EnviarNF("40", n.AssinarNota(NovaNFe()), false); },
       "Erro ao enviar NF-e: ", "40", "rec", true},
      {"EnviarNFSincrono", [&](TkrvNFe& n) { return n.EnviarNFSincrono("41", n.AssinarNota(sincrona), false); },
       "Erro ao enviar NF-e (síncrono): ", Chave(sincrona), "env-sinc-ret", true},
      {"ConsultarRecibo", [](TkrvNFe& n) { return n.ConsultarRecibo("351000000000002"); },
       "Erro ao consultar recibo: ", "351000000000002", "pro-rec", false},
  };
  std::vector<std::string> primeiras;
  const char* falhas[] = {"nocstat", "malformed"};
  for (int rodada = 0; rodada < 2; ++rodada) {
    FSim.SetFaults(std::string(R"({"*": {"fault": ")") + falhas[rodada] + "\"}}");
    for (const TCaso& c : casos) {
      SCOPED_TRACE(std::string(c.Nome) + " " + falhas[rodada]);
      TkrvNFe nfe;
      Configurar(nfe);
      const std::string msg = MensagemDe<EkrvNFeException>([&] { c.Chamar(nfe); });
      EXPECT_THAT(msg, StartsWith(c.Prefixo));
      EXPECT_THAT(msg, HasSubstr("o resultado é desconhecido"));
      EXPECT_THAT(msg, HasSubstr("ConsultarNF"));
      const std::string log = c.Id + (c.Vinculado && rodada > 0 ? "_2" : "") + "-" + c.TipoResposta + ".xml";
      EXPECT_THAT(msg, HasSubstr(nfe.DiretorioLog() + log));
      EXPECT_TRUE(rtl::FileExists(Log(log)));
      if (rodada == 0) primeiras.push_back(Texto(Log(log)));
    }
  }
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(Texto(Log(casos[i].Id + "-" + casos[i].TipoResposta + ".xml")), primeiras[i]) << casos[i].Nome;
}

TEST_F(EnvioTest, LinkFilesAreNamedOnlyByKeysAndReceipts) {
  TkrvNFe nfe;
  Configurar(nfe);
  // A batch signed by the host itself whose Id would climb out of the distribution folder.
  const std::string assinada = nfe.AssinarNota(NovaNFe());
  const std::string forjada =
      rtl::StringReplace(assinada, "Id=\"NFe" + ExtrairChaveNFe(assinada) + "\"", "Id=\"NFe../../../fora\"");
  const std::string resposta = nfe.EnviarNF("17", forjada, false);
  EXPECT_EQ(ObterValorTag("cStat", resposta), "225");
  EXPECT_TRUE(ArquivosDestinatario().empty());
  EXPECT_FALSE(rtl::FileExists(Modulo() + "XmlDestinatario/../../../fora"));
}

TEST_F(EnvioTest, ReceiptQueryLogOfTheHostIsANameInTheLogFolder) {
  TkrvNFe nfe;
  Configurar(nfe);
  // A reply log outside the log folder, which would give distribution files if it were read.
  Escrever(Arquivo("fora-pro-rec.xml"), "<retConsReciNFe><cStat>104</cStat></retConsReciNFe>");
  for (const char* nome : {"../fora-pro-rec.xml", "sub/fora-pro-rec.xml", ".."})
    EXPECT_THAT(MensagemDe<EkrvCheckParams>([&] { nfe.GerarXmlDestinatarioRecibo("351000000000001", nome); }),
                HasSubstr("Log de consulta de Recibo inválido")) << nome;
  EXPECT_TRUE(ArquivosDestinatario().empty());
}

TEST_F(EnvioTest, WithoutLogsOnDiskNoLinkNoLogAndNoFile) {
  TkrvNFe nfe;
  Configurar(nfe);
  nfe.SetSalvarLogsEmDisco(false);
  const std::string recibo = ObterNumeroRecibo(nfe.EnviarNF("18", nfe.AssinarNota(NovaNFe()), false));
  EXPECT_EQ(CStatNota(nfe.ConsultarRecibo(recibo)), "100");
  EXPECT_FALSE(rtl::DirectoryExists(Modulo() + "Log"));
  EXPECT_TRUE(ArquivosDestinatario().empty());
}

TEST_F(EnvioTest, ValidarArquivoXmlDestinatarioListsWhatIsWrong) {
  TkrvNFe nfe;
  Configurar(nfe);
  const std::string nota = NovaNFe();
  nfe.EnviarNFSincrono("19", nfe.AssinarNota(nota), false);
  const std::string arquivo = Texto(Destinatario(Chave(nota) + "-nfe.xml"));
  EXPECT_TRUE(nfe.ValidarArquivoXmlDestinatario(arquivo, nullptr));

  rtl::TStringList erros;
  const std::string semAssinatura = rtl::StringReplace(
      arquivo, arquivo.substr(arquivo.find("<Signature "), arquivo.find("</Signature>") + 12 - arquivo.find("<Signature ")),
      "");
  EXPECT_FALSE(nfe.ValidarArquivoXmlDestinatario(semAssinatura, &erros));
  ASSERT_GE(erros.Count(), 2);
  EXPECT_EQ(erros[0], "A nota não possui assinatura");
  EXPECT_THAT(erros.Text(), HasSubstr("Signature"));  // the schema asks for it too

  const std::string digVal = ObterValorTag("digVal", arquivo);
  const std::string outroDigest =
      rtl::StringReplace(arquivo, "<digVal>" + digVal + "<", "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=<");
  EXPECT_FALSE(nfe.ValidarArquivoXmlDestinatario(outroDigest, &erros));
  EXPECT_EQ(erros.Text(), "O DigestValue da nota assinada, difere do digVal do protocolo processado\r\n");
}

}  // namespace
}  // namespace krv::test
