// The shop around an installed tree, for the installed-tree test: what a shop has of its own and the
// authority's side, never a file of the tree itself.
//
//   krv_loja_teste <shop folder> <installed tree>
//
// In the shop folder: the company's certificate and the chain of the authority's servers, the servers file
// (the installed one with every address it names taken to the local simulator, and the older manuals'
// services the layout 4.00 file does not name), the NF-e to send (nfe.txt, UTF-16), TX2 batches of the
// three layouts, a sale of layout 2.00 and one of 3.10 to audit (auditoria50.tx2, auditoria50a.xml). The simulator and a loopback SMTP server run; "SMTP <port>" and "pronto" are printed. Once
// standard input closes (the host is done), the messages the SMTP server received are checked: one at
// least, each with a PDF attached; the exit status says so.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "common/krvNFeUtils.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/TextFile.h"
#include "rules/LoteTX2.h"
#include "support/LoopbackServers.h"
#include "support/NFeExemplo.h"
#include "support/SefazSim.h"
#include "support/TestEnv.h"
#include "support/TestPki.h"

namespace {

using namespace krv;

// The servers-file keys the installed file names, each with the simulator's service that answers it.
const std::map<std::string, std::string> kServicos = {
    {"NfeStatusServico4", "NFeStatusServico4"},   {"NfeRecepcao4", "NFeAutorizacao4"},
    {"NfeRetRecepcao4", "NFeRetAutorizacao4"},    {"NfeConsulta4", "NFeConsultaProtocolo4"},
    {"NfeInutilizacao4", "NFeInutilizacao4"},     {"CadConsulta4", "CadConsultaCadastro4"},
    {"nfeRecepcaoEvento4", "NFeRecepcaoEvento4"}, {"NfeConsulta2", "NFeConsultaProtocolo4"},
    {"GTINConsulta1", "ccgConsGTIN"},             {"nfeDistDFeInteresse", "NFeDistribuicaoDFe"},
    {"nfeConsultaDFe", "NFeDistribuicaoDFe"},     {"NFeDownloadNf", "NfeDownloadNF"},
};
// The services of the older manuals (layouts 2.00 and 3.10), gone from the authorities and so from the
// installed file.
const std::pair<const char*, const char*> kServicosManuaisAntigos[] = {
    {"NfeStatusServico2", "NfeStatusServico2"}, {"NfeRecepcao2", "NfeRecepcao2"},
    {"NfeRetRecepcao2", "NfeRetRecepcao2"},     {"NfeStatusServico3", "NfeStatusServico3"},
    {"NfeRecepcao3", "NfeAutorizacao"},         {"NfeRetRecepcao3", "NfeRetAutorizacao"},
    {"NfeConsulta3", "NfeConsulta3"},           {"nfeRecepcaoEvento", "NFeRecepcaoEvento4"},
};

// The installed servers file as it reaches the simulator: each key it names and the simulator answers
// goes there; a key the simulator has no service for is left out, so nothing leaves this machine.
std::string ServidoresNoSimulador(const std::string& aInstalado, const test::TSefazSim& aSim) {
  std::string saida, secao;
  const auto fecharSecao = [&] {
    if (secao != "[SP]") return;
    for (const auto& [chave, servico] : kServicosManuaisAntigos) saida += std::string(chave) + "=" + aSim.Url(servico) + "\r\n";
  };
  std::istringstream texto(rtl::ReadTextFile(aInstalado));
  for (std::string linha; std::getline(texto, linha);) {
    linha = rtl::Trim(linha);
    if (!linha.empty() && linha[0] == '[') {
      fecharSecao();
      secao = linha;
      saida += linha + "\r\n";
      continue;
    }
    const std::size_t igual = linha.find('=');
    if (igual == std::string::npos || secao == "[PORTAL]") {
      saida += linha + "\r\n";
      continue;
    }
    const auto servico = kServicos.find(linha.substr(0, igual));
    if (servico != kServicos.end()) saida += servico->first + "=" + aSim.Url(servico->second) + "\r\n";
  }
  fecharSecao();
  return saida;
}

// UTF-16LE with a byte-order mark: a script host reads it as text whatever its code page.
std::string Utf16(const std::string& aAscii) {
  std::string out = "\xFF\xFE";
  for (char c : aAscii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Two sales issued now (an authority refuses an NF-e issued long ago).
std::string Lote(int aNumero, const std::string& aVersao) {
  return test::EmitidoAgora(test::NFeTX2(aNumero, 3, false, aVersao) + test::NFeTX2(aNumero + 1, 2, true, aVersao));
}

int Executar(const std::string& aLoja, const std::string& aInstalado) {
  const std::string loja = rtl::IncludeTrailingPathDelimiter(aLoja);
  rtl::ForceDirectories(loja);
  const test::TTestPki& pki = test::TestPki();
  test::TSefazSim sim;
  test::TSmtpTestServer smtp(test::TSmtpServerOptions{});
  rtl::WriteBinaryFile(loja + "empresa.pfx", rtl::ReadBinaryFile(pki.ClientP12));
  rtl::WriteBinaryFile(loja + "cadeia.pem", rtl::ReadBinaryFile(pki.CaCert));
  rtl::WriteTextFile(loja + "servidores.ini",
                     ServidoresNoSimulador(rtl::IncludeTrailingPathDelimiter(aInstalado) + "nfeServidoresHom.ini", sim));
  // The NF-e is plain ASCII: its accents would only be written twice here.
  rtl::WriteBinaryFile(loja + "nfe.txt", Utf16(test::NFeExemplo(test::TNFeExemploOpcoes().ComNumero(1).ComItens(3))));
  rtl::WriteTextFile(loja + "lote60.tx2", Lote(20, "4.00"));
  rtl::WriteTextFile(loja + "lote50a.tx2", Lote(30, "3.10"));
  rtl::WriteTextFile(loja + "lote50.tx2", Lote(40, "2.00"));
  // A sale the authority's rules of manual 5.0 take as it is, for the audit.
  rtl::WriteTextFile(loja + "auditoria50.tx2", test::EmitidoAgora(test::NFeTX2Regras(50, 5, "2.00")));
  // An interstate sale of layout 3.10 to a final consumer, issued in 2016 as that layout was, for the audit
  // of manual 5.0a.
  rtl::WriteBinaryFile(loja + "auditoria50a.xml",
                       rtl::ReadBinaryFile(test::SourceDir() + "tests/rules/data/nfe310_interestadual.xml"));
  std::printf("SENHA %s\nSMTP %d\npronto\n", pki.Password.c_str(), smtp.Port());
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
  }
  const std::vector<std::string> mensagens = smtp.Messages();
  int comPdf = 0;
  for (const std::string& m : mensagens)
    if (m.find(".pdf\"") != std::string::npos && m.find("application/pdf") != std::string::npos) ++comPdf;
  std::printf("e-mails recebidos: %zu, com PDF anexado: %d\n", mensagens.size(), comPdf);
  return !mensagens.empty() && comPdf == static_cast<int>(mensagens.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: %s PASTA-DA-LOJA PASTA-INSTALADA\n", argv[0]);
    return 2;
  }
  try {
    return Executar(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "falha: %s\n", e.what());
  }
  return 1;
}
