/*
 * Checks what the report engine receives for a correction letter, a cancellation and a list of
 * document summaries. A test hands over XML with SetXml, either as a file path or as the text
 * itself, calls PopulaDataSet, and then reads a record back through Registro, which goes by way of
 * the same JSON the engine gets. The fill works on what was set before it, so the XML and the line
 * delimiter have to come first. Several tests reuse one object for further documents and so also
 * expect each fill to replace the records of the previous one.
 */
#include <gtest/gtest.h>

#include "DanfeTestUtil.h"
#include "danfe/krvEventoDadosImpressao.h"
#include "rtl/Exception.h"

namespace krv::test {
namespace {

std::string Arquivo(const std::string& aNome) { return SourceDir() + "tests/danfe/data/" + aNome; }
std::string Texto(const std::string& aNome) { return rtl::ReadTextFile(Arquivo(aNome)); }

// The fields of the one record the report engine gets, by name.
std::map<std::string, std::string> Registro(TkrvEventoDadosImpressao& aDados, std::size_t aIndice = 0) {
  // LerJson is needed because a value may hold raw line breaks, as xCorrecao does, which a strict
  // parser rejects inside a string.
  const nlohmann::json json = LerJson(DataSetsParaJson({&aDados.DataSet()}));
  std::map<std::string, std::string> campos;
  // Index 0 is the single dataset passed above; at() throws when the record index does not exist,
  // so a missing record fails the test instead of reading as empty.
  for (const auto& campo : json.at(0).at("Items").at(aIndice)) campos[campo["Name"]] = campo["Value"];
  return campos;
}

TEST(CCeDadosImpressao, FillsFromTheEventWithTheHighestSequence) {
  const struct {
    const char* Documento;  // fixture file, given by name or as text
    bool PorNome;
    const char* Delimitador;
    const char* Seq;
    const char* Correcao;
    const char* Motivo;
    const char* Protocolo;
    const char* Registro;
  } casos[] = {
      {"cce.xml", false, "|", "3", "Peso bruto: 12,5 kg\r\nVolumes: 2 & caixas",
       "Evento registrado e vinculado a NF-e (seq 3)", "135240000000003", "13/01/2024 10:23:30"},
      {"cce.xml", true, "", "3", "Peso bruto: 12,5 kg|Volumes: 2 & caixas",
       "Evento registrado e vinculado a NF-e (seq 3)", "135240000000003", "13/01/2024 10:23:30"},
  };
  TkrvTarnUtils utils;
  for (const auto& caso : casos) {
    // Both rows use the same document, so the delimiter tells which one failed.
    SCOPED_TRACE(caso.Delimitador);
    TkrvCCeDadosImpressao cce(utils);
    cce.SetXml(caso.PorNome ? Arquivo(caso.Documento) : Texto(caso.Documento));
    // With "|" as delimiter the correction is expected with CR LF at that place; with an empty one
    // the "|" stays in the text.
    cce.SetLineDelimiter(caso.Delimitador);
    cce.PopulaDataSet();
    EXPECT_EQ(cce.DataSet().RecordCount(), 1);
    auto r = Registro(cce);
    EXPECT_EQ(r["nSeqEvento"], caso.Seq);
    EXPECT_EQ(r["xCorrecao"], caso.Correcao);
    EXPECT_EQ(r["xMotivo"], caso.Motivo);
    EXPECT_EQ(r["nProt"], caso.Protocolo);
    EXPECT_EQ(r["dhRegEvento"], caso.Registro);
    EXPECT_EQ(r["CNPJ"], "12345678000195");
    EXPECT_EQ(r["CPFCNPJDest"], "12345678909");
    EXPECT_EQ(r["chNFe"], "35240112345678000195550010000001231000012348");
    EXPECT_EQ(r["cOrgao"], "35");
    EXPECT_EQ(r["tpEvento"], "110110");
    EXPECT_EQ(r["LogotipoEmitente"], "");
  }
}

TEST(CCeDadosImpressao, SequenceChoiceAndConversion) {
  const std::string todos = Texto("cce.xml");
  const std::size_t inicio = todos.find("<procEventoNFe");
  const std::string fim = "</procEventoNFe>";
  // Cuts the first event out, closing tag included. The length is the end of that tag minus the
  // start: with inicio 40 and the closing tag at 900, 900 + 16 - 40 = 876.
  const std::string um = todos.substr(inicio, todos.find(fim) + fim.size() - inicio);
  auto comSeq = [&](const std::string& aSeq, const std::string& aCorrecao) {
    // Both replacements depend on the first event of the fixture having sequence 1 and the text
    // "Correcao um"; changing either there leaves the built events without their intended values.
    std::string e = rtl::StringReplace(um, "<nSeqEvento>1</nSeqEvento>", "<nSeqEvento>" + aSeq + "</nSeqEvento>");
    return rtl::StringReplace(e, "Correcao um", aCorrecao);
  };
  TkrvTarnUtils utils;
  TkrvCCeDadosImpressao cce(utils);
  // Equal numbers keep the earlier event; a chosen 0 gives way to the next.
  cce.SetXml("<eventos>" + comSeq("2", "primeiro") + comSeq("2", "segundo") + "</eventos>");
  cce.PopulaDataSet();
  EXPECT_EQ(Registro(cce)["xCorrecao"], "primeiro");
  cce.SetXml("<eventos>" + comSeq("0", "zero") + comSeq("1", "um") + "</eventos>");
  cce.PopulaDataSet();
  EXPECT_EQ(Registro(cce)["xCorrecao"], "um");
  // The reason is the answer's also when its infEvento carries no Id.
  cce.SetXml(rtl::StringReplace(um, "<infEvento Id=\"ID13512400000001\">", "<infEvento>"));
  cce.PopulaDataSet();
  EXPECT_EQ(Registro(cce)["xMotivo"], "Evento registrado e vinculado a NF-e (seq 1)");
  cce.SetXml("<eventos>" + comSeq("1", "um") + comSeq("x", "dois") + "</eventos>");
  // The sequence is converted during the fill, so the error is expected here and not from SetXml.
  EXPECT_THROW(cce.PopulaDataSet(), rtl::EConvertError);
}

TEST(CancDadosImpressao, RequestAndAnswer) {
  TkrvTarnUtils utils;
  TkrvCancDadosImpressao canc(utils);
  canc.SetXml(Arquivo("cancelamento.xml"));
  canc.PopulaDataSet();
  auto r = Registro(canc);
  // The event's Id is "ID", the event type 110111, the 44 digits of the key and the sequence in
  // two digits, here 01. Dates are expected as they stand in ISO form, unlike the reformatted
  // dhRegEvento of the correction letter.
  const std::map<std::string, std::string> esperado{
      {"ChaveCancelamento", "ID110111" "35240112345678000195550010000001231000012348" "01"},
      {"CodOrgao", "35"},
      {"ChaveNFe", "35240112345678000195550010000001231000012348"},
      {"DataHoraPedido", "2024-01-15T09:00:00-03:00"},
      {"NumSeqEvento", "1"},
      {"NumProtAutorizacaoNFe", "135240000012345"},
      {"Justificativa", "Erro de digitação no pedido & no valor"},
      {"TipoEvento", "110111"},
      {"Motivo", "Evento registrado e vinculado a NF-e"},
      {"DataHoraRegistro", "2024-01-15T09:00:05-03:00"},
      {"NumProtCancelamento", "135240000099999"}};
  // Comparing whole maps also catches an extra or absent field, which reading one name with
  // operator[] would turn into an empty string.
  EXPECT_EQ(r, esperado);

  // A request without its answer still fills the request's fields; those of the answer must be
  // empty, not left over from the document before.
  canc.SetXml(Texto("cancelamento_pedido.xml"));
  canc.PopulaDataSet();
  r = Registro(canc);
  EXPECT_EQ(r["NumProtAutorizacaoNFe"], "135240000012345");
  EXPECT_EQ(r["NumProtCancelamento"], "");
  EXPECT_EQ(r["Motivo"], "");
}

TEST(ResumoDadosImpressao, OneRowPerSummary) {
  TkrvTarnUtils utils;
  TkrvResumoDadosImpressao resumo(utils);
  resumo.SetXml(Texto("resumos.xml"));
  resumo.PopulaDataSet();
  // Stops the test here, since the loop below reads records 0 to 2.
  ASSERT_EQ(resumo.DataSet().RecordCount(), 3);
  const struct {
    const char* Cnpj;
    const char* Valor;
    const char* Emissao;
    const char* Recebimento;
  } linhas[] = {{"12345678000195", "1.234,50", "01/01/2024", "01/01/2024 14:15:16"},
                {"12345678909", "0,99", "02/01/2024", "02/01/2024 14:15:16"},
                {"98765432000198", "1.234.567,89", "03/01/2024", "03/01/2024 14:15:16"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto r = Registro(resumo, i);
    EXPECT_EQ(r["CNPJ"], linhas[i].Cnpj);
    EXPECT_EQ(r["vNF"], linhas[i].Valor);
    EXPECT_EQ(r["dhEmi"], linhas[i].Emissao);
    EXPECT_EQ(r["dhRecbto"], linhas[i].Recebimento);
    EXPECT_EQ(r["xNome"], "Fornecedor " + std::to_string(i + 1) + " Ltda");
    EXPECT_EQ(r["cSitNFe"], "1");
  }
  // An unconvertible value prints as zero; a document without summaries leaves the dataset empty, which
  // the report still receives as one record of empty values.
  resumo.SetXml(rtl::StringReplace(Texto("resumos.xml"), "<vNF>1234.5</vNF>", "<vNF>abc</vNF>"));
  // Registro reads record 0 by default, the one whose 1234.5 was replaced.
  resumo.PopulaDataSet();
  EXPECT_EQ(Registro(resumo)["vNF"], "0,00");
  resumo.SetXml("<retDistDFeInt/>");
  resumo.PopulaDataSet();
  EXPECT_EQ(resumo.DataSet().RecordCount(), 0);
  // Values of the earlier fill such as "12345678000195" would begin with 1, so finding none shows
  // that they are gone.
  EXPECT_EQ(DataSetsParaJson({&resumo.DataSet()}).find("\"Value\":\"1"), std::string::npos);
  // The empty record still carries its 11 field names.
  EXPECT_EQ(Registro(resumo).size(), 11u);
}

}  // namespace
}  // namespace krv::test
