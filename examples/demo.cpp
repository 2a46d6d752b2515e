// The main road of a business program that issues NF-e, against a local authority simulator started
// here with a test certificate made on the spot: the service status, then an NF-e signed, sent in an
// asynchronous batch, its receipt queried until processed, and its recipient distribution file checked
// against the official procNFe schema and with xmlsec1.
//
//   demo               sends a built-in NF-e of layout 4.00 through the engine itself
//   demo --nfe FILE    signs and sends that NF-e instead (any signature it carries is removed)
//   demo --ambiente FOLDER WINFOLDER [--nfe FILE]
//                      the setting of a business program for the automation object instead: the
//                      simulator, the certificate, the schema folder, the NF-e to send (nfe.txt, UTF-16)
//                      and an INI file written with Windows paths (WINFOLDER is how the host names
//                      FOLDER) are made ready in FOLDER; "pronto" is printed, and once standard input
//                      closes (the host is done) the files the host had written are checked
//
// Every answer of the authority is shown with its cStat and xMotivo, and every file written with its
// full path. The exit status is 0 only for an authorised NF-e whose distribution file passes the checks.
//
// The certificate, the simulator and the NF-e come from the test tools (tests/support): the official
// schemas are read from the shared folder beside the repository, or from KRV_SHARED_DIR.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "common/krvNFeUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "engine/krvNFe.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace {

using namespace krv;

constexpr int kConsultasRecibo = 10;

void Resposta(const char* aEtapa, const std::string& aXml) {
  std::printf("%s: cStat=%s xMotivo=%s\n", aEtapa, ObterValorTag("cStat", aXml).c_str(),
              ObterValorTag("xMotivo", aXml).c_str());
}

void Arquivo(const char* aQue, const std::string& aCaminho) { std::printf("    %s: %s\n", aQue, aCaminho.c_str()); }

// The NF-e of a file as it goes to signing: without its signature and without the blanks that only
// indent it (the authority refuses formatting between tags, and signing would seal it).
std::string NFeDoArquivo(const std::string& aArquivo) {
  std::string nfe = rtl::ReadTextFile(aArquivo);
  const std::size_t inicio = nfe.find("<Signature");
  const std::size_t fim = nfe.find("</Signature>", inicio);
  if (inicio != std::string::npos && fim != std::string::npos) {
    nfe.erase(inicio, fim + 12 - inicio);
    std::printf("    a assinatura que o arquivo trazia foi removida\n");
  }
  // Blanks between two tags go; blanks inside text stay.
  std::string compacta;
  compacta.reserve(nfe.size());
  for (std::size_t i = 0; i < nfe.size(); ++i) {
    compacta += nfe[i];
    if (nfe[i] != '>') continue;
    std::size_t j = i + 1;
    while (j < nfe.size() && std::isspace(static_cast<unsigned char>(nfe[j]))) ++j;
    if (j > i + 1 && j < nfe.size() && nfe[j] == '<') i = j - 1;
  }
  return compacta;
}

// Who issued the NF-e to send and where: it is sent to its own state's authority, signed with a test
// certificate of its issuer's CNPJ (an authority refuses another company's), and an NF-e issued long ago
// (a real one of a file) is sent with the simulator's emission-date rules (228, 703) turned off, alone.
struct TEmitente {
  std::string UF = "SP", CNPJ = "12345678000195";
  std::string Certificado, Nome;  // the PKCS#12 and its subject
  std::string DhEmi;              // set when the NF-e is older than the authority accepts
};

TEmitente EmitenteDa(const std::string& aNota) {
  static const char* const kUFs[] = {"RO", "AC", "AM", "RR", "PA", "AP", "TO", "MA", "PI", "CE", "RN", "PB", "PE", "AL",
                                     "SE", "BA", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "MS", "MT", "GO", "DF"};
  TEmitente e;
  const std::string cuf = ObterValorTag("cUF", aNota);
  for (const char* uf : kUFs)
    if (CodigoIBGEUF(uf) == cuf) e.UF = uf;
  const std::string cnpj = ObterValorTagFilho("emit", "CNPJ", aNota);
  if (!cnpj.empty()) e.CNPJ = cnpj;
  const test::TTestPki& pki = test::TestPki();
  if (e.CNPJ == "12345678000195") {
    e.Certificado = pki.ClientP12, e.Nome = pki.ClientName;
  } else {
    const test::TTestClient& c = test::TestClient(e.CNPJ);
    e.Certificado = c.P12, e.Nome = c.Name;
  }
  const std::string dhEmi = ObterValorTag("dhEmi", aNota);
  if (dhEmi.substr(0, 10) < rtl::FormatDateTime("yyyy-mm-dd", rtl::Now() - 30)) e.DhEmi = dhEmi;
  return e;
}

test::TSefazSimOptions OpcoesDoSimulador(const TEmitente& aEmitente) {
  test::TSefazSimOptions o;
  if (!aEmitente.DhEmi.empty()) {
    o.RulesOff = {"228", "703"};
    std::printf("    NF-e emitida em %s: o simulador não aplica as regras da data de emissão (228 e 703)\n",
                aEmitente.DhEmi.c_str());
  }
  return o;
}

// UTF-16LE with a byte-order mark: a script host reads it as text whatever its code page.
std::string Utf16(const std::string& aUtf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < aUtf8.size();) {
    const unsigned char c = static_cast<unsigned char>(aUtf8[i]);
    std::uint32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0) cp = c & 0x07, n = 4;
    else if (c >= 0xE0) cp = c & 0x0F, n = 3;
    else if (c >= 0xC0) cp = c & 0x1F, n = 2;
    for (std::size_t k = 1; k < n && i + k < aUtf8.size(); ++k) cp = (cp << 6) | (aUtf8[i + k] & 0x3F);
    i += n;
    auto unidade = [&out](std::uint32_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unidade(0xD800 + (cp >> 10));
      unidade(0xDC00 + (cp & 0x3FF));
    } else {
      unidade(cp);
    }
  }
  return out;
}

// The distribution files the host's run left in the folder: the nfeProc valid by the official schema
// with a signature that verifies, the CC-e and the cancellation registered.
int Conferir(const std::string& aPasta) {
  const test::TTestPki& pki = test::TestPki();
  const std::string destino = aPasta + "XmlDestinatario/";
  std::string nfeProc, cce, cancelamento;
  for (const std::string& nome : rtl::ListFiles(destino, "*.xml")) {
    if (nome.size() > 8 && nome.compare(nome.size() - 8, 8, "-nfe.xml") == 0) nfeProc = destino + nome;
    if (nome.size() > 8 && nome.compare(nome.size() - 8, 8, "-cce.xml") == 0) cce = destino + nome;
    if (nome.size() > 11 && nome.compare(nome.size() - 11, 11, "-caneve.xml") == 0) cancelamento = destino + nome;
  }
  std::printf("\nConferência dos arquivos que o programa recebeu\n");
  if (nfeProc.empty()) {
    std::printf("    nenhum arquivo de distribuição da NF-e em %s\n", destino.c_str());
    return 1;
  }
  const std::string xml = rtl::ReadTextFile(nfeProc);
  std::string saida;
  const std::string xsd = test::SchemasDir() + "PL_009_V4/procNFe_v4.00.xsd";
  const bool esquema = test::XmllintValidates(xml, xsd, &saida);
  std::printf("    %s\n    xmllint --schema procNFe_v4.00.xsd: %s\n", nfeProc.c_str(), esquema ? "válido" : "INVÁLIDO");
  if (!esquema) std::printf("%s\n", saida.c_str());
  const bool assinatura = test::XmlsecVerifies(xml, "infNFe", pki.CaCert, &saida);
  std::printf("    xmlsec1 --verify: %s\n", assinatura ? "assinatura válida" : "FALHOU");
  // A cancellation of an NF-e issued more than a day ago (one of a file) is registered out of time (155).
  const auto registrado = [](const std::string& aArquivo, const char* aQue) {
    const std::string cStat = aArquivo.empty() ? std::string() : ObterValorTag("cStat", rtl::ReadTextFile(aArquivo));
    const bool ok = cStat == "135" || cStat == "155";
    std::printf("    %s: %s\n", aQue, ok ? (aArquivo + " (cStat " + cStat + ")").c_str() : "não encontrado");
    return ok;
  };
  const bool ok = esquema && assinatura && registrado(cce, "CC-e registrada") &&
                  registrado(cancelamento, "cancelamento registrado");
  std::printf("\n%s\n", ok ? "Concluído: NF-e autorizada, CC-e e cancelamento registrados, arquivos válidos."
                           : "Concluído com falhas.");
  return ok ? 0 : 1;
}

// The setting of a business program for the automation object, kept while the host runs.
int PrepararAmbiente(const std::string& aPasta, const std::string& aPastaWindows, const std::string& aArquivoNFe) {
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(aPasta);
  const std::string win = aPastaWindows.back() == '\\' ? aPastaWindows : aPastaWindows + "\\";
  rtl::ForceDirectories(pasta);
  const test::TTestPki& pki = test::TestPki();
  const std::string nota = aArquivoNFe.empty() ? test::NFeExemplo(test::TNFeExemploOpcoes().ComNumero(1).ComItens(5))
                                               : NFeDoArquivo(aArquivoNFe);
  const TEmitente emitente = EmitenteDa(nota);
  test::TSefazSim sefaz(OpcoesDoSimulador(emitente));
  sefaz.SetFaults(R"({"NFeAutorizacao4": {"pending": "1"}})");
  // The installed tree holds the schemas and the authorities' servers files; the simulator's addresses go
  // into a file of the shop's own, so nothing installed is replaced.
  rtl::WriteTextFile(pasta + "servidoresSimulador.ini", sefaz.ServersIni(emitente.UF));
  rtl::WriteBinaryFile(pasta + "empresa.pfx", rtl::ReadBinaryFile(emitente.Certificado));
  rtl::WriteBinaryFile(pasta + "cadeia.pem", rtl::ReadBinaryFile(pki.CaCert));
  rtl::WriteBinaryFile(pasta + "nfe.txt", Utf16(nota));
  // As the program's installer writes it on Windows.
  const std::string ini = "[NFE]\r\n"
                          "CaminhoCertificado=" + win + "empresa.pfx\r\n"
                          "SenhaCertificado=" + pki.Password + "\r\n"
                          "ArquivoCadeiaCertificados=" + win + "cadeia.pem\r\n"
                          "ArquivoServidoresHom=" + win + "servidoresSimulador.ini\r\n"
                          "DiretorioLog=" + win + "Log\\\r\n"
                          "DiretorioLogErro=" + win + "LogErro\\\r\n"
                          "DiretorioXmlDestinatario=" + win + "XmlDestinatario\\\r\n"
                          "Ambiente=2\r\nUF=" + emitente.UF + "\r\nCNPJ=" + emitente.CNPJ + "\r\nVersaoManual=6.0\r\n"
                          "DiagnosticMode=0\r\nAtualizarArquivoServidores=0\r\nSalvarLogsEmDisco=1\r\n";
  rtl::WriteBinaryFile(pasta + "nfe.ini", ini);
  std::printf("Certificado de teste: %s\n", emitente.Nome.c_str());
  std::printf("Simulador da SEFAZ (%s, homologação): https://127.0.0.1:%d\n", emitente.UF.c_str(), sefaz.Port());
  std::printf("pronto\n");
  std::fflush(stdout);
  // The host runs now; the simulator lives until it is done.
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
  }
  return Conferir(pasta);
}

int Executar(const std::string& aArquivoNFe) {
  // The program folder of the engine: settings, logs and distribution files go here and stay.
  const std::string pasta = rtl::IncludeTrailingPathDelimiter(rtl::MakePrivateTempDir("quelbix-demo"));
  rtl::SetModuleDir(pasta);
  std::printf("Pasta de trabalho: %s\n", pasta.c_str());

  const test::TTestPki& pki = test::TestPki();
  std::string nota;
  if (aArquivoNFe.empty()) {
    nota = test::NFeExemplo(test::TNFeExemploOpcoes().ComNumero(1).ComItens(5));
  } else {
    std::printf("NF-e do arquivo %s\n", aArquivoNFe.c_str());
    nota = NFeDoArquivo(aArquivoNFe);
  }
  const TEmitente emitente = EmitenteDa(nota);
  std::printf("Certificado de teste: %s\n", emitente.Nome.c_str());
  test::TSefazSim sefaz(OpcoesDoSimulador(emitente));
  // As a real authority often does, the batch is still in processing at the first query.
  sefaz.SetFaults(R"({"NFeAutorizacao4": {"pending": "1"}})");
  std::printf("Simulador da SEFAZ (%s, homologação): https://127.0.0.1:%d\n", emitente.UF.c_str(), sefaz.Port());
  rtl::WriteTextFile(pasta + "nfeServidoresHom.ini", sefaz.ServersIni(emitente.UF));
  Arquivo("arquivo de servidores", pasta + "nfeServidoresHom.ini");
  test::LinkSchemaFolder(pasta + "Esquemas/vm60");
  Arquivo("pasta de esquemas (PL_009_V4)", pasta + "Esquemas/vm60/");

  TkrvNFe nfe;
  nfe.SetDiagnosticMode(false);  // no usage counters in this run
  nfe.SetAtualizarArquivoServidores(false);
  nfe.SetUF(emitente.UF);
  nfe.SetCNPJ(emitente.CNPJ);
  nfe.SetAmbiente(akHomologacao);
  nfe.SetArquivoServidoresHom("nfeServidoresHom.ini");
  nfe.SetCaminhoCertificado(emitente.Certificado);
  nfe.SetSenhaCertificado(pki.Password);
  nfe.SetArquivoCadeiaCertificados(pki.CaCert);
  nfe.SetOnLog([](const std::string&, const std::string&, const std::string& aArquivo) { Arquivo("log", aArquivo); });
  std::string distribuicao;
  nfe.SetOnXmlDestinatario([&](const std::string& aArquivo) {
    distribuicao = aArquivo;
    Arquivo("arquivo de distribuição", aArquivo);
  });

  std::printf("\n1. Status do serviço\n");
  Resposta("   Resposta", nfe.StatusDoServico());

  std::printf("\n2. Assinatura\n");
  std::printf(aArquivoNFe.empty() ? "    NF-e de exemplo embutida (leiaute 4.00)\n" : "    NF-e do arquivo\n");
  const std::string assinada = nfe.AssinarNota(nota);
  const std::string chave = ExtrairChaveNFe(assinada);
  std::printf("    chave de acesso %s assinada (%zu caracteres)\n", chave.c_str(), rtl::Utf8Length(assinada));

  std::printf("\n3. Envio do lote (assíncrono)\n");
  const std::string retorno = nfe.EnviarNF("1", assinada, false);
  Resposta("   Resposta", retorno);
  const std::string recibo = ObterNumeroRecibo(retorno);
  if (recibo.empty()) return 1;
  std::printf("    recibo %s\n", recibo.c_str());
  const std::string pastaDestinatario = rtl::IncludeTrailingPathDelimiter(nfe.DiretorioXmlDestinatario());
  for (const std::string& vinculo : {chave, recibo})
    if (rtl::FileExists(pastaDestinatario + vinculo)) Arquivo("vínculo com o log de envio", pastaDestinatario + vinculo);

  std::printf("\n4. Consulta do recibo\n");
  std::string processado;
  for (int i = 0; i < kConsultasRecibo; ++i) {
    const std::string resposta = nfe.ConsultarRecibo(recibo);
    Resposta("   Resposta", resposta);
    if (ObterValorTag("cStat", resposta) != "105") {
      processado = resposta;
      break;
    }
    // In processing: ask again after the mean time the authority gave.
    const int segundos = static_cast<int>(rtl::StrToIntDef(ObterValorTag("tMed", retorno), 1));
    std::printf("    nova consulta em %d s\n", segundos);
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
  }
  const std::string protocolo = LerValorTagSimples("infProt", processado);
  std::printf("   NF-e %s: cStat=%s xMotivo=%s nProt=%s\n", ObterValorTag("chNFe", protocolo).c_str(),
              ObterValorTag("cStat", protocolo).c_str(), ObterValorTag("xMotivo", protocolo).c_str(),
              ObterValorTag("nProt", protocolo).c_str());
  if (ObterValorTag("cStat", protocolo) != "100" || distribuicao.empty()) {
    std::printf("\nA NF-e não foi autorizada: nenhum arquivo de distribuição.\n");
    return 1;
  }

  std::printf("\n5. Arquivo de distribuição (nfeProc)\n");
  std::printf("    %s\n", distribuicao.c_str());
  const std::string xml = rtl::ReadTextFile(distribuicao);
  rtl::TStringList erros;
  const bool valido = nfe.ValidarArquivoXmlDestinatario(xml, &erros);
  std::printf("    verificação do componente (assinatura, esquema, digVal): %s\n", valido ? "ok" : "FALHOU");
  for (const std::string& erro : erros.Items()) std::printf("      %s\n", erro.c_str());
  std::string saida;
  const std::string xsd = test::SchemasDir() + "PL_009_V4/procNFe_v4.00.xsd";
  const bool esquema = test::XmllintValidates(xml, xsd, &saida);
  std::printf("    xmllint --schema %s: %s\n", xsd.c_str(), esquema ? "válido" : "INVÁLIDO");
  if (!esquema) std::printf("%s\n", saida.c_str());
  const bool assinatura = test::XmlsecVerifies(xml, "infNFe", pki.CaCert, &saida);
  std::printf("    xmlsec1 --verify (cadeia da AC de teste): %s\n", assinatura ? "assinatura válida" : "FALHOU");
  if (!assinatura) std::printf("%s\n", saida.c_str());

  const bool ok = valido && esquema && assinatura;
  std::printf("\n%s\n", ok ? "Concluído: NF-e autorizada, arquivo de distribuição válido e assinatura verificada."
                           : "Concluído com falhas.");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string arquivo, ambiente, ambienteWindows;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--nfe" && i + 1 < argc) {
      arquivo = argv[++i];
    } else if (arg == "--ambiente" && i + 2 < argc) {
      ambiente = argv[++i];
      ambienteWindows = argv[++i];
    } else {
      std::fprintf(stderr, "uso: %s [--nfe ARQUIVO] [--ambiente PASTA PASTA-WINDOWS]\n", argv[0]);
      return 2;
    }
  }
  try {
    if (!arquivo.empty()) arquivo = std::filesystem::absolute(arquivo).string();
    if (!ambiente.empty()) return PrepararAmbiente(ambiente, ambienteWindows, arquivo);
    return Executar(arquivo);
  } catch (const rtl::Exception& e) {
    std::fprintf(stderr, "\nFalha (%s): %s\n", e.ClassName(), e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\nFalha: %s\n", e.what());
  }
  return 1;
}
