// TX2 and JSON batches through the converter the engine uses: realistic sales become their datasets
// and their infNFe XML; a line that cannot be applied names itself and leaves nothing converted.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/krvNFeException.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "rules/krvJsonParaTx2.h"
#include "rules/krvNFeConvTXTDataSet.h"
#include "rules/krvNFeConverterLotes.h"
#include "datasets/EsquemaICMS.h"
#include "support/TestEnv.h"
#include "Conversores.h"
#include "LoteTX2.h"

using namespace krv;
using krv::test::MessageOf;
using krv::test::NFeTX2;
using krv::test::Conversor;
using krv::test::Dicionario;
using krv::test::InfNFe;
using krv::test::Templates;

namespace {

// The tags appear in this order in the text.
void EmOrdem(const std::string& aXml, std::initializer_list<std::string> aTags) {
  // Each search starts behind the previous match, so a tag listed twice needs two occurrences,
  // while other content may lie between. The fatal assertion leaves only this helper; the calling
  // test goes on.
  std::size_t pos = 0;
  for (const std::string& tag : aTags) {
    const std::size_t at = aXml.find(tag, pos);
    ASSERT_NE(at, std::string::npos) << tag << "\n" << aXml;
    pos = at + tag.size();
  }
}

TEST(LinhaTX2, EachLineIsACommandAFieldOrNothing) {
  using T = TTipoLinhaTX2;
  using C = TComandoTX2;
  // Commands match in any case, with blanks and control characters around them ignored. An
  // argument is kept, blanks included, only for the PARTE commands; `SALVAR=xyz` drops it. A field
  // splits at its first `=`, so `xObs_Z03=a=b` has the value `a=b`. Names keep a leading blank,
  // whereas values lose tabs and outer blanks. Without an `=` the line is still a field, but its
  // name and value are empty.
  const struct {
    const char* Linha;
    T Tipo;
    C Comando;
    const char *Argumento, *Nome, *Valor;
  } casos[] = {
      {"incluir", T::tlComando, C::ctIncluir, "", "", ""},
      {"  SALVAR  ", T::tlComando, C::ctSalvar, "", "", ""},
      {"SALVAR=xyz", T::tlComando, C::ctSalvar, "", "", ""},
      {"\tIncluirItem\x01", T::tlComando, C::ctIncluirItem, "", "", ""},
      {"INCLUIRPARTE=VOL", T::tlComando, C::ctIncluirParte, "VOL", "", ""},
      {"salvarparte= VOL", T::tlComando, C::ctSalvarParte, " VOL", "", ""},
      {"xObs_Z03=a=b", T::tlCampo, C::ctNenhum, "", "xObs_Z03", "a=b"},
      {"xNome_E04=  Foo\tBar \t ", T::tlCampo, C::ctNenhum, "", "xNome_E04", "FooBar"},
      {" xNome_E04=x", T::tlCampo, C::ctNenhum, "", " xNome_E04", "x"},
      {"INCLUIRX", T::tlCampo, C::ctNenhum, "", "", ""},
      {"natOp_B04", T::tlCampo, C::ctNenhum, "", "", ""},
      {"   ", T::tlVazia, C::ctNenhum, "", "", ""},
      {" \t ", T::tlVazia, C::ctNenhum, "", "", ""},
      {"", T::tlVazia, C::ctNenhum, "", "", ""},
  };
  for (const auto& c : casos) {
    const TLinhaTX2 l = ClassificarLinhaTX2(c.Linha);
    EXPECT_EQ(l.Tipo, c.Tipo) << c.Linha;
    EXPECT_EQ(l.Comando, c.Comando) << c.Linha;
    EXPECT_EQ(l.Argumento, c.Argumento) << c.Linha;
    EXPECT_EQ(l.Nome, c.Nome) << c.Linha;
    EXPECT_EQ(l.Valor, c.Valor) << c.Linha;
  }
}

TEST(ConversorTX2, ABatchOfSalesFillsTheDatasetsOfEachNFe) {
  krv::test::TempDir dir;
  TkrvNFeConvTXTDataSet conversor;
  conversor.SetXMLDicionario(Dicionario());
  conversor.SetDiretorioLogErro(dir / "log");
  // A byte-order mark, line ends of every kind, empty lines and lines of blanks, commands in any case.
  std::string lote = "\xEF\xBB\xBF" + NFeTX2(1, 5, false) + "\n\n \t\r\n" + NFeTX2(2, 4, true);
  // The replacement adds leading blanks, mixed case and a lone CR as line end, which the converter
  // must read as the same command.
  lote = rtl::StringReplace(lote, "SALVARITEM\r\n", "  salvarItem \r");
  conversor.SetTXT(lote);
  // This overload hands out the converter's own datasets through the pointer, so `ds` must not be
  // used after `conversor` is gone.
  TkrvNFeDataSets* ds = nullptr;
  conversor.Converter(ds);
  ASSERT_NE(ds, nullptr);
  // The batch list keeps both NF-e, although the datasets themselves hold only the last one.
  ASSERT_EQ(ds->LoteNFe().Count(), 2);
  // Browse state means that no NF-e was left open for editing.
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  // The datasets hold the last NF-e: its four items with their CSOSN, carrier, volume, duplicate, payment.
  TXmlDataSetNFe& h = *ds->DataSetItens();
  EXPECT_EQ(h.RecordCount(), 4);
  // `Campo` reads the current item, so the cursor has to start at the first record and move once
  // per expected code.
  h.First();
  for (const char* csosn : krv::test::kCSOSNVenda) {
    EXPECT_EQ(ds->Campo("CSOSN_N12a").AsString(), csosn);
    h.Next();
  }
  // The dataset already holds the value in escaped form, which is why the ampersand appears as an
  // entity here.
  EXPECT_EQ(ds->Campo("xNome_E04").AsString(), "CLIENTE &amp; FILHOS LTDA");
  EXPECT_EQ(ds->Campo("xNome_X06").AsString(), "TRANSPORTES RAPIDOS");
  EXPECT_EQ(ds->Campo("esp_X28").AsString(), "CAIXA");
  EXPECT_EQ(ds->Campo("vDup_Y10").AsString(), "400.00");
  EXPECT_EQ(ds->Campo("tPag_YA02").AsString(), "15");
  EXPECT_EQ(ds->Campo("vPag_YA03").AsString(), "400.00");
  // One payment record only: nothing from the first sale may remain in the group.
  EXPECT_EQ(ds->FindDataSet("YA").RecordCount(), 1);
}

TEST(ConversorTX2, ABatchOfSalesBecomesTheInfNFeOfEachThroughTheEnginesConverter) {
  krv::test::TempDir dir;
  auto conversor = Conversor(dir / "log");
  const std::string lote = NFeTX2(1, 5, false) + NFeTX2(2, 4, true) + NFeTX2(3, 10, false);
  // One converter object serves all four schema packages in turn, so a setting left over from one
  // package would show in the next.
  for (TVersaoEsquema pacote : {pl_006u, pl_008i2, pl_009, pl_010b}) {
    const std::string xml = conversor->ConvertToXml(lote, "4.00", lkTXTDataSet, pacote, false);
    const std::vector<std::string> notas = InfNFe(xml);
    // Fatal, because the lines below index three NF-e.
    ASSERT_EQ(notas.size(), 3u) << pacote;
    // The output is nothing but the infNFe elements, each followed by CRLF, with no envelope
    // around them.
    EXPECT_EQ(xml, notas[0] + "\r\n" + notas[1] + "\r\n" + notas[2] + "\r\n");
    for (const std::string& nota : notas) {
      EXPECT_TRUE(TkrvTarnUtils().IsValidXml(nota)) << nota;
      EmOrdem(nota, {"<ide>", "<emit>", "<dest>", "<xNome>CLIENTE &amp; FILHOS LTDA</xNome>", "<det nItem=\"1\">",
                     "<total><ICMSTot>", "<transp><modFrete>0</modFrete><transporta>", "<vol><qVol>2</qVol>",
                     "</transp>", "<cobr><fat>", "<dup><nDup>001</nDup>", "</infNFe>"});
    }
    // The first sale has five items, each with a different ICMS group, and the groups must come
    // out in item order.
    EmOrdem(notas[0], {"<ICMS00>", "<ICMS10>", "<vICMSST>7.20</vICMSST>", "<ICMS20>", "<pRedBC>10.00</pRedBC>",
                       "<ICMS40>", "<ICMS60>"});
    // The second sale, created with `true`, uses the CSOSN groups instead of the CST ones.
    EmOrdem(notas[1], {"<ICMSSN101>", "<vCredICMSSN>2.50</vCredICMSSN>", "<ICMSSN102>", "<ICMSSN500>", "<ICMSSN900>"});
    EXPECT_NE(notas[2].find("<det nItem=\"10\">"), std::string::npos);
    EXPECT_NE(notas[1].find("<nNF>2</nNF>"), std::string::npos);
  }
  // Every ICMS group of the layout 4.00 NF-e is one the layout's schema accepts.
  const std::string xsd = krv::test::EsquemaICMS400(dir);
  // An empty path means that there is no schema to validate against, so the test stops here.
  ASSERT_FALSE(xsd.empty());
  const std::string xml = conversor->ConvertToXml(lote, "4.00", lkTXTDataSet, pl_010b, false);
  int grupos = 0;
  // The closing bracket in the search text keeps ICMS00 and ICMSTot from matching; 7 is the length
  // of the closing ICMS tag.
  for (std::size_t at = xml.find("<ICMS>"); at != std::string::npos; at = xml.find("<ICMS>", at + 1), ++grupos) {
    const std::string icms = xml.substr(at, xml.find("</ICMS>", at) + 7 - at);
    EXPECT_EQ(krv::test::ErrosICMS(icms, xsd), "") << icms;
  }
  // One group per item: 5 + 4 + 10 = 19. Without this count the loop would also pass if it found
  // no group.
  EXPECT_EQ(grupos, 19);
  // The same batch from a file (UTF-8 with a BOM) converts alike.
  const std::string acentos = rtl::StringReplace(lote, "VENDA DE MERCADORIA", "VENDA À VISTA DE AÇÚCAR");
  rtl::WriteTextFile(dir / "lote.tx2", acentos, true);
  const std::string doArquivo = conversor->ConvertToXml(dir / "lote.tx2", "4.00", lkTXTDataSet, pl_010b, false);
  // File and text must give identical output, so the BOM must not end up in the first command.
  EXPECT_EQ(doArquivo, conversor->ConvertToXml(acentos, "4.00", lkTXTDataSet, pl_010b, false));
  EXPECT_NE(doArquivo.find("<natOp>VENDA À VISTA DE AÇÚCAR</natOp>"), std::string::npos);
}

// Each case: the batch, and the message naming the line that fails. Nothing converted is returned, also
// when NF-e before the failing line were saved.
TEST(ConversorTX2, ALineThatCannotBeAppliedNamesItselfAndNothingIsReturned) {
  krv::test::TempDir dir;
  const std::string venda = NFeTX2(7, 2, false);
  // The whole natOp line is removed, its CRLF included (the + 2), so no empty line remains to
  // shift the numbering.
  const std::size_t natOp = venda.find("natOp_B04=");
  const std::string semNatOp = venda.substr(0, natOp) + venda.substr(venda.find("\r\n", natOp) + 2);
  // Lines are numbered from 0 in the messages. A text of n lines that each end in a line feed has
  // its last line, SALVAR, at n - 1.
  const int linhaSalvar = static_cast<int>(std::count(semNatOp.begin(), semNatOp.end(), '\n')) - 1;
  const std::string nome61(61, 'N');
  // Byte 0x80 is the euro sign in Windows-1252 and takes three bytes in UTF-8. The message
  // therefore quotes 61 characters in 183 bytes, and the limit of 60 is exceeded by one character.
  std::string euros61;
  for (int i = 0; i < 61; ++i) euros61 += "€";
  const struct {
    std::string Lote, Mensagem;
  } casos[] = {
      {"INCLUIR\r\ncUF_B02=35\r\nxFoo_B99=1\r\nSALVAR", "[2] xFoo_B99=1\rErro: Campo xFoo_B99 não encontrado"},
      {semNatOp, "[" + std::to_string(linhaSalvar) +
                     "] SALVAR\rErro: O Campo [natOp_B04] referente a [Natureza da operação] deve ser preenchido."},
      {"INCLUIR\r\nxNome_C03=" + nome61 + "\r\nSALVAR",
       "[1] xNome_C03=" + nome61 + "\rErro: O conteúdo do campo xNome_C03 excede o tamanho máximo de 60 caracteres."},
      // A text that is not UTF-8 is Windows-1252: its characters are counted, not its bytes.
      {"INCLUIR\r\nxNome_C03=" + std::string(61, '\x80') + "\r\nSALVAR",
       "[1] xNome_C03=" + euros61 + "\rErro: O conteúdo do campo xNome_C03 excede o tamanho máximo de 60 caracteres."},
      {"INCLUIR\r\nnNF_B08=1234567890\r\nSALVAR",
       "[1] nNF_B08=1234567890\rErro: O conteúdo do campo nNF_B08 excede o tamanho máximo de 9 caracteres."},
      {"INCLUIR\r\ncUF_B02 35\r\nSALVAR", "[1] cUF_B02 35\rErro: Campo  não encontrado"},
      {"INCLUIR\r\nnatOp_B04\r\nSALVAR", "[1] natOp_B04\rErro: Campo  não encontrado"},
      {"INCLUIR\r\n \tcUF_B02=35\r\nSALVAR", "[1]  \tcUF_B02=35\rErro: Campo  \tcUF_B02 não encontrado"},
      {"cUF_B02=35\r\nINCLUIR\r\nSALVAR", "[0] cUF_B02=35\rErro: Dataset not in edit or insert mode: B"},
      {"INCLUIR\r\nINCLUIRPARTE= VOL\r\nSALVAR", "[1] INCLUIRPARTE= VOL\rErro: Parte  VOL não encontrada."},
      {venda + "INCLUIR\r\nxFoo_B99=1\r\nSALVAR",
       "[" + std::to_string(std::count(venda.begin(), venda.end(), '\n') + 1) +
           "] xFoo_B99=1\rErro: Campo xFoo_B99 não encontrado"},
  };
  for (const auto& c : casos) {
    auto conversor = Conversor(dir / "log");
    const std::string mensagem = MessageOf<EkrvNFeConvTX2>(
        [&] { conversor->ConvertToXml(c.Lote, "4.00", lkTXTDataSet, pl_010b, false); });
    // Only the start is compared, so the message may continue after the expected text.
    EXPECT_TRUE(mensagem.starts_with("Não foi possível converter a Linha: " + c.Mensagem)) << mensagem;

    // The converter's own facade holds neither the NF-e saved before the line nor the open one.
    TkrvNFeConvTXTDataSet tx2;
    tx2.SetXMLDicionario(Dicionario());
    // A good batch goes first and leaves one NF-e in the list; only then does a count of 0 after
    // the failure prove that the list was emptied.
    tx2.SetTXT(NFeTX2(1, 1, false));
    TkrvNFeDataSets* ds = nullptr;
    tx2.Converter(ds);
    ASSERT_EQ(ds->LoteNFe().Count(), 1);
    tx2.SetTXT(c.Lote);
    TkrvNFeDataSets* falhou = nullptr;
    EXPECT_THROW(tx2.Converter(falhou), EkrvNFeConvTX2) << c.Lote;
    // The pointer is assigned only on success, so callers can't pick up half-filled datasets
    // through it.
    EXPECT_EQ(falhou, nullptr);
    // `ds` still points at the datasets of `tx2`, which lets the test look inside after the
    // failure.
    EXPECT_EQ(ds->LoteNFe().Count(), 0) << c.Lote;
    // Insert or edit state would mean that the failed NF-e is still open and could leak into the
    // next batch.
    EXPECT_TRUE(ds->State() != TDataSetState::dsInsert && ds->State() != TDataSetState::dsEdit) << c.Lote;
  }
}

TEST(ConversorTX2, AHugeLineIsQuotedAsAnExcerpt) {
  // One line of 8 MiB, as a field name and as a value: the message and the error-log line stay small.
  krv::test::TempDir dir;
  // 8 << 20 is 8,388,608 characters.
  const std::string enorme(8u << 20, 'x');
  // The three shapes fail in different ways: no `=` at all, an unknown name of that length, and a
  // known field whose value is too long.
  for (const std::string& linha : {enorme, enorme + "=1", "xNome_C03=" + enorme}) {
    auto conversor = Conversor(dir / "log");
    const std::string mensagem = MessageOf<EkrvNFeConvTX2>(
        [&] { conversor->ConvertToXml("INCLUIR\r\n" + linha + "\r\nSALVAR", "4.00", lkTXTDataSet, pl_010b, false); });
    EXPECT_TRUE(mensagem.starts_with("Não foi possível converter a Linha: [1] " + linha.substr(0, 20))) << mensagem.substr(0, 80);
    // The limit covers the whole message, including any part in which the error text repeats the
    // field name.
    EXPECT_LT(mensagem.size(), 2000u);
    // The closing bracket tells the excerpt's size note from the ordinary length error, which ends
    // in `caracteres.` with a full stop.
    EXPECT_NE(mensagem.find(" caracteres]"), std::string::npos) << mensagem.substr(0, 300);
  }
  std::uintmax_t tamanho = 0;
  // The log sizes of the three failures are added up, in subfolders as well. The lower bound shows
  // that something was logged, the upper one that no huge line was written out.
  for (const auto& arquivo : std::filesystem::recursive_directory_iterator(dir / "log"))
    if (arquivo.is_regular_file()) tamanho += arquivo.file_size();
  EXPECT_GT(tamanho, 0u);
  EXPECT_LT(tamanho, 10000u);
}

TEST(ConversorTX2, ABatchThatEndsWithAnOpenNFeOrHoldsNothingFails) {
  krv::test::TempDir dir;
  TkrvNFeConvTXTDataSet tx2;
  tx2.SetXMLDicionario(Dicionario());
  tx2.SetDiretorioLogErro(dir.Path());
  const std::string venda = NFeTX2(1, 1, false);
  // `rfind` cuts the second copy just before its final SALVAR, so the batch ends while that NF-e
  // is still open.
  tx2.SetTXT(venda + venda.substr(0, venda.rfind("SALVAR")));
  std::string xml = "antes";
  EXPECT_EQ(MessageOf<EkrvNFeDataSetException>([&] { tx2.Converter(xml); }), "NFe não foi Salva.");
  // The output string is left as it was when the conversion fails, even though the first NF-e had
  // been saved.
  EXPECT_EQ(xml, "antes");
  // An empty text is refused as soon as it is set, before any conversion is started.
  EXPECT_EQ(MessageOf<EkrvNFeDataSetException>([&] { tx2.SetTXT(""); }), "Conteúdo a ser convertido é inválido.");
}

TEST(ConversorTX2, AValueOutsideTheHostsCodePageComesBackAsAQuestionMark) {
  krv::test::TempDir dir;
  auto conversor = Conversor(dir / "log");
  const std::string lote =
      rtl::StringReplace(NFeTX2(1, 1, false), "xProd_I04=PRODUTO 1", "xProd_I04=CAFÉ € ŁÓDŹ");
  const std::string xml = conversor->ConvertToXml(lote, "4.00", lkTXTDataSet, pl_010b, false);
  // Windows-1252 has É, € and Ó but neither Ł nor Ź. Each of those two becomes one question mark,
  // though it takes two bytes in UTF-8, so the replacement works on characters.
  EXPECT_NE(xml.find("<xProd>CAFÉ € ?ÓD?</xProd>"), std::string::npos) << xml;
}

// ---- JSON ----------------------------------------------------------------------------------------------

const char kVendaJson[] = R"({"NFe": [{
  "versao_A02": "4.00", "cUF_B02": 35, "cNF_B03": "9", "natOp_B04": "VENDA", "mod_B06": "55", "serie_B07": "1",
  "nNF_B08": 9, "dhEmi_B09": "2024-05-10T10:00:00-03:00", "tpNF_B11": "1", "tpEmis_B22": "1", "tpAmb_B24": "2", "verProc_B27": null,
  "CNPJ_C02": "12345678000195", "xNome_C03": "EMPRESA TESTE LTDA", "CRT_C21": "3",
  "CNPJ_E02": "11222333000181", "xNome_E04": "CLIENTE", "UF_E12": "SP",
  "itens": [
    {"nItem_H02": 1, "cProd_I02": "P1", "xProd_I04": "UM", "CFOP_I08": "5102", "vProd_I11": "10.00",
     "orig_N11": "0", "CST_N12": "40", "DI": [{"nDI_I19": "123", "ADI": [{"nAdicao_I26": "1"}]}]},
    {"nItem_H02": 2, "cProd_I02": "P2", "xProd_I04": "DOIS", "CFOP_I08": "5102", "vProd_I11": 20.50, "qCom_I10": 1E2,
     "orig_N11": "0", "CST_N12": "60"}],
  "vProd_W07": "30.50", "vNF_W16": "30.50", "modFrete_X02": "9",
  "VOL": [{"qVol_X27": 1, "esp_X28": "CAIXA"}],
  "cobranca": [{"nDup_Y08": "001", "vDup_Y10": "30.50"}]
}]})";

TEST(ConversorJson, AJsonBatchConvertsExactlyAsItsTX2) {
  krv::test::TempDir dir;
  const std::string tx2 = GerarJsonParaTx2(kVendaJson, dir.Path());
  // Members become lines in the order they are written, and the number 35 gives the same line as a
  // text would.
  EXPECT_TRUE(tx2.starts_with("INCLUIR\r\nversao_A02=4.00\r\ncUF_B02=35\r\ncNF_B03=9\r\n")) << tx2;
  // A null member produces no line at all, rather than a field with an empty value.
  EXPECT_EQ(tx2.find("verProc_B27"), std::string::npos);
  EXPECT_NE(tx2.find("\r\nvProd_I11=20.50\r\nqCom_I10=1E2\r\n"), std::string::npos);  // numbers as written
  // The list named itens is special: its objects become INCLUIRITEM blocks instead of named parts.
  EXPECT_NE(tx2.find("INCLUIRITEM\r\nnItem_H02=1\r\n"), std::string::npos);
  // Other lists become parts under their own name, and nesting decides the closing order: ADI
  // closes before DI, and DI before the item that holds both.
  EXPECT_NE(tx2.find("CST_N12=40\r\nINCLUIRPARTE=DI\r\nnDI_I19=123\r\nINCLUIRPARTE=ADI\r\nnAdicao_I26=1\r\n"
                     "SALVARPARTE=ADI\r\nSALVARPARTE=DI\r\nSALVARITEM\r\n"),
            std::string::npos)
      << tx2;
  // The list cobranca also has a command pair of its own, without an argument. Lists at the level
  // of the NF-e are closed before the final SALVAR.
  EXPECT_NE(tx2.find("INCLUIRPARTE=VOL\r\nqVol_X27=1\r\nesp_X28=CAIXA\r\nSALVARPARTE=VOL\r\n"
                     "INCLUIRCOBRANCA\r\nnDup_Y08=001\r\nvDup_Y10=30.50\r\nSALVARCOBRANCA\r\nSALVAR\r\n"),
            std::string::npos);

  auto conversor = Conversor(dir / "log");
  const std::string xml = conversor->ConvertToXml(kVendaJson, "4.00", lkTXTJson, pl_010b, false);
  // Both routes must agree byte for byte, so JSON has no conversion rules beyond its translation
  // to TX2.
  EXPECT_EQ(xml, conversor->ConvertToXml(tx2, "4.00", lkTXTDataSet, pl_010b, false));
  EmOrdem(xml, {"<nNF>9</nNF>", "<ICMS40>", "<ICMS60>", "<vol><qVol>1</qVol>", "<dup><nDup>001</nDup>"});
  // A single NF-e or a list of them, from a file too.
  const std::string uma = std::string(kVendaJson).substr(9, std::string(kVendaJson).size() - 11);
  // `uma` is the bare NF-e object: the 9 characters that open the envelope and the 2 that close it
  // are cut off, 11 in all.
  EXPECT_EQ(conversor->ConvertToXml(uma, "4.00", lkTXTJson, pl_010b, false), xml);
  // This file holds a plain list without the NFe envelope; its two equal entries must give the
  // same XML twice.
  rtl::WriteTextFile(dir / "lote.json", "[" + uma + "," + uma + "]");
  EXPECT_EQ(conversor->ConvertToXml(dir / "lote.json", "4.00", lkTXTJson, pl_010b, false), xml + xml);
  // A field that fails is reported by its TX2 line.
  EXPECT_TRUE(MessageOf<EkrvNFeConvTX2>([&] {
                conversor->ConvertToXml(R"([{"cUF_B02": "35", "xFoo": "1"}])", "4.00", lkTXTJson, pl_010b, false);
              }).starts_with("Não foi possível converter a Linha: [2] xFoo=1\rErro: Campo xFoo não encontrado"));
}

// No value or name can forge a TX2 line: a line break inside a value, a member that reads as a command
// or as another field, and shapes that are not a batch are refused before anything converts.
TEST(ConversorJson, NoJsonValueOrNameCanAddALineOfItsOwn) {
  krv::test::TempDir dir;
  // List names are checked like field names, as the case with a break inside VOL shows. `true` is
  // refused, whereas null is merely skipped. Nested lists are accepted down to the fourth level:
  // A, B, C and D pass, and E is the first to be refused.
  const struct {
    const char* Json;
    const char* Mensagem;
  } casos[] = {
      {R"({"xNome_E04": "A\r\nCNPJ_E02=99999999999999"})",
       "O valor do membro xNome_E04 do JSON contém uma quebra de linha."},
      {R"({"xNome_E04": "A\nSALVAR"})", "O valor do membro xNome_E04 do JSON contém uma quebra de linha."},
      {R"({"infCpl_Z03": "fim\r"})", "O valor do membro infCpl_Z03 do JSON contém uma quebra de linha."},
      {R"({"SALVAR": "1"})", "Nome de membro inválido no JSON: SALVAR"},
      {R"({"incluirParte": "VOL"})", "Nome de membro inválido no JSON: incluirParte"},
      {R"({"xNome_E04=CNPJ_E02": "1"})", "Nome de membro inválido no JSON: xNome_E04=CNPJ_E02"},
      {R"({" cUF_B02": "35"})", "Nome de membro inválido no JSON:  cUF_B02"},
      {R"({"VOL\r\nSALVAR": [{}]})", "Nome de membro inválido no JSON: VOL\r\nSALVAR"},
      {R"({"itens": [{"cProd_I02": true}]})",
       "O membro cProd_I02 do JSON deve ser um texto, um número ou uma lista de objetos."},
      {R"({"emit": {"CNPJ_C02": "1"}})",
       "O membro emit do JSON deve ser um texto, um número ou uma lista de objetos."},
      {R"([[{}]])", "Cada NF-e do JSON deve ser um objeto."},
      {R"({"itens": ["x"]})", "Os elementos da lista itens do JSON devem ser objetos."},
      {R"({"A": [{"B": [{"C": [{"D": [{"E": [{}]}]}]}]}]})", "O membro E do JSON está aninhado em níveis demais."},
      {R"(["x"])", "Cada NF-e do JSON deve ser um objeto."},
      {R"({"NFe": [], "cUF_B02": "35"})", "O envelope do JSON deve ter só o membro NFe."},
      {R"({"cUF_B02": )", "Conteúdo JSON inválido: o texto não é um documento JSON."},
  };
  auto conversor = Conversor(dir / "log");
  for (const auto& c : casos) {
    EXPECT_EQ(MessageOf<EkrvNFeDataSetException>([&] { GerarJsonParaTx2(c.Json, dir.Path()); }), c.Mensagem) << c.Json;
    // The converter must give the same message, without the prefix that names a TX2 line, since
    // the refusal comes before any line is applied.
    EXPECT_EQ(MessageOf<EkrvNFeDataSetException>(
                  [&] { conversor->ConvertToXml(c.Json, "4.00", lkTXTJson, pl_010b, false); }),
              c.Mensagem);
  }
}

// ---- The converter's settings and the layouts it does not convert --------------------------------------

TEST(ConversorLotes, TheDictionaryIsFoundBelowTheTemplateFolderByTheExportFlag) {
  krv::test::TempDir dir;  // also the program folder
  TkrvNFeConverterLotes c;
  c.SetDiretorioLogErro(dir / "log");
  c.SetDiretorioTemplates(Templates());
  // The setter adds a trailing backslash if there is none; a folder that already ends in one, as
  // in the next call, does not get a second.
  EXPECT_EQ(c.DiretorioTemplates(), Templates() + "\\");
  c.SetDiretorioTemplates(Templates() + "\\");
  EXPECT_EQ(c.DiretorioTemplates(), Templates() + "\\");
  EXPECT_EQ(c.LocalizarDicionario(false), Dicionario());
  // The located path is joined with forward slashes even though the property reports a backslash,
  // and the export flag changes only the file name.
  EXPECT_EQ(c.LocalizarDicionario(true), Templates() + "/Conversor/NFeDataSets_Exportacao.xml");
  // The last argument is the export flag, so this conversion reads the export dictionary.
  EXPECT_FALSE(c.ConvertToXml(NFeTX2(1, 1, false), "4.00", lkTXTDataSet, pl_010b, true).empty());

  // An empty folder stays empty: the dictionary is then looked for in the program folder.
  c.SetDiretorioTemplates("");
  EXPECT_EQ(c.DiretorioTemplates(), "");
  EXPECT_EQ(MessageOf<EkrvTemplateNotFoundException>([&] { c.LocalizarDicionario(false); }),
            "Arquivo de template do conversor não encontrado: " + dir.Path() + "Conversor/NFeDataSets.xml");
  // Folder and file are written in lower case while the message above names them in mixed case:
  // the lookup ignores case and returns the name found on disk.
  rtl::ForceDirectories(dir / "conversor");
  rtl::WriteTextFile(dir / "conversor/nfedatasets.xml", rtl::ReadTextFile(Dicionario()));
  EXPECT_EQ(c.LocalizarDicionario(false), dir / "conversor/nfedatasets.xml");
  // Only the ordinary dictionary exists in this folder, and it must not stand in for the export
  // one.
  EXPECT_EQ(MessageOf<EkrvTemplateNotFoundException>(
                [&] { c.ConvertToXml(NFeTX2(1, 1, false), "4.00", lkTXTDataSet, pl_010b, true); }),
            "Arquivo de template do conversor não encontrado: " + dir.Path() + "Conversor/NFeDataSets_Exportacao.xml");
}

TEST(ConversorLotes, AConverterKeptBetweenCallsConvertsAsANewOneAlsoAfterAFailureOrAChangedDictionary) {
  krv::test::TempDir dir;
  rtl::ForceDirectories(dir / "Templates/Conversor");
  // The test works on its own copy, because it overwrites the dictionary further down and other
  // tests read the shared file.
  rtl::WriteTextFile(dir / "Templates/Conversor/NFeDataSets.xml", rtl::ReadTextFile(Dicionario()));
  auto conversor = Conversor(dir / "log");
  conversor->SetDiretorioTemplates(dir / "Templates");
  auto converter = [&](TkrvNFeConverter& c, const std::string& aLote) {
    return c.ConvertToXml(aLote, "4.00", lkTXTDataSet, pl_010b, false);
  };
  const std::string lote = NFeTX2(1, 3, false) + NFeTX2(2, 2, true);
  // This output is the reference for the call after the failure.
  const std::string primeira = converter(*conversor, lote);
  ASSERT_EQ(InfNFe(primeira).size(), 2u);
  // The kept converter has just handled two sales, yet it must return the third alone. Comparing
  // with element 0 of a new converter's result plus CRLF also excludes leftovers.
  EXPECT_EQ(converter(*conversor, NFeTX2(3, 1, false)), InfNFe(converter(*Conversor(dir / "log"), NFeTX2(3, 1, false)))[0] + "\r\n");
  EXPECT_THROW(converter(*conversor, "INCLUIR\r\nxFoo_B99=1\r\nSALVAR"), EkrvNFeConvTX2);
  // The failed batch in between had opened an NF-e, and nothing of it may show in this result.
  EXPECT_EQ(converter(*conversor, lote), primeira);
  // The dictionary replaced (the issuer's name now at most 5 characters) is what the next call reads.
  const std::string dicionario = rtl::ReadTextFile(Dicionario());
  // If the attribute text were not found, the replacement below would change nothing and the test
  // would fail for a misleading reason.
  ASSERT_NE(dicionario.find(R"(nome="xNome_C03" tamanho="60")"), std::string::npos);
  rtl::WriteTextFile(dir / "Templates/Conversor/NFeDataSets.xml",
                     rtl::StringReplace(dicionario, R"(nome="xNome_C03" tamanho="60")", R"(nome="xNome_C03" tamanho="5")"));
  // The same object reports the new limit, so a dictionary kept from earlier calls must not be
  // used once the file has changed.
  EXPECT_NE(MessageOf<EkrvNFeConvTX2>([&] { converter(*conversor, lote); }).find("tamanho máximo de 5 caracteres"),
            std::string::npos);
}

TEST(ConversorLotes, ALayoutOutsideTheEnumerationIsRefused) {
  krv::test::TempDir dir;
  auto c = Conversor(dir / "log");
  // The value 7 lies outside the enumeration, and the refusal concerns the layout, not the
  // one-letter text. Callers have to catch EkrvNFEConvertDateException here, although no date is
  // involved.
  EXPECT_EQ(MessageOf<EkrvNFEConvertDateException>(
                [&] { c->ConvertToXml("x", "4.00", static_cast<TLayoutConvKind>(7), pl_010b, false); }),
            "Layout de Conversão Inválido.");
}

// Installed, the converter's facades run the rules their flags ask for around Salvar.
TEST(ConversorLotes, InstallingTheConverterMakesTheFacadesRunTheirRules) {
  // The installation comes before `Salvar`, which is where the rules run.
  InstalarConversorNFe();
  TkrvNFeDataSets nfe;
  nfe.SetXMLDicionario(Dicionario());
  // The rules are requested per object, so installing the converter is not enough by itself.
  nfe.SetValidaRegrasNegocioKorva(true);
  nfe.Incluir();
  // Only the first entry spells out `std::pair`; it fixes the element type from which the braced
  // entries after it are built.
  for (auto [campo, valor] : {std::pair{"cUF_B02", "35"}, {"natOp_B04", "VENDA"}, {"mod_B06", "55"}, {"serie_B07", "1"},
                              {"nNF_B08", "77"}, {"tpNF_B11", "1"}, {"tpEmis_B22", "1"}, {"tpAmb_B24", "2"}, {"dhEmi_B09", "2024-01-01T10:00:00-03:00"},
                              {"CNPJ_C02", "12345678000195"}, {"xNome_C03", "E"}})
    nfe.Campo(campo).SetAsString(valor);
  nfe.Salvar();
  // verProc is not among the fields set above, so its value in the saved XML can only come from
  // the rules run around `Salvar`.
  EXPECT_NE(nfe.LoteNFe()[0].find("<verProc>1.0</verProc>"), std::string::npos) << nfe.LoteNFe()[0];
}

}  // namespace
