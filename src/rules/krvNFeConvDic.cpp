// A descriptor d of the dictionary and the value v of the same position give, in this order of tests:
//
//   d is "infNFe Id*"          <infNFe Id=KEY >       (KEY: "NFe" + key, and the layout version)
//   d ends with "*"            <X attr="v">           (d is "X attr*")
//   d is "cDV"                 <cDV>DV</cDV>          (DV: the key's check digit)
//   d is "??" or "/??"         <v>                    (v names the element: ICMS00, /ICMS00)
//   d equals v                 <v>                    (a group opened by its own name)
//   v begins with "/"          <v>                    (a closing tag)
//   v is not empty             <d>v</d>
//   v is empty                 nothing
//
// In the last five rows the values "%CNPJ", "%UF" and "%nNF" stand for the issuer, state and number of
// GeraNFs_Random, and the key parts are recorded: cUF and CNPJ up to the descriptor "dest", mod, serie,
// cNF, nNF, dEmi or dhEmi and tpEmis always.
#include "rules/krvNFeConvDic.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string_view>

#include "common/krvNFeException.h"
#include "common/krvNFeUtils.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "rtl/Format.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rules/krvConteudoLote.h"

namespace krv {

namespace {

constexpr std::array<std::string_view, 9> kGruposICMS = {"ICMS00", "ICMS10", "ICMS20", "ICMS30", "ICMS40",
                                                         "ICMS51", "ICMS60", "ICMS70", "ICMS90"};

std::vector<std::string> Linhas(const std::string& aTexto) {
  rtl::TStringList linhas;
  linhas.SetText(aTexto);
  return linhas.Items();
}

// The fields of a line, each ended by "|"; what follows the last "|" is not a field.
std::vector<std::string> Campos(const std::string& aLinha) {
  std::vector<std::string> campos;
  std::size_t inicio = 0;
  for (std::size_t p = aLinha.find('|'); p != std::string::npos; p = aLinha.find('|', inicio)) {
    campos.push_back(aLinha.substr(inicio, p - inicio));
    inicio = p + 1;
  }
  return campos;
}

int Separadores(const std::string& aLinha) { return static_cast<int>(std::count(aLinha.begin(), aLinha.end(), '|')); }

// An element name as the data may give it: an XML name, after an optional "/".
bool NomeDeElemento(std::string_view aNome) {
  if (aNome.starts_with('/')) aNome.remove_prefix(1);
  if (aNome.empty() || !(std::isalpha(static_cast<unsigned char>(aNome[0])) || aNome[0] == '_')) return false;
  for (char c : aNome)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

}  // namespace

std::string CaminhoConversor(const std::string& aDiretorioTemplates, std::string_view aArquivo) {
  // Joined in the folder's own form: a host's Windows folder is read back as it wrote it.
  return rtl::ResolveCaseInsensitive(
      TkrvTarnUtils::ExpandPath(rtl::JoinPath(aDiretorioTemplates, "Conversor/" + std::string(aArquivo))));
}

TkrvNFeConvDic::TkrvNFeConvDic(std::uint32_t aSemente)
    : fAleatorio(aSemente != 0 ? aSemente : std::random_device{}()) {}

void TkrvNFeConvDic::SetDiretorioTemplates(const std::string& aValue) {
  fDiretorioTemplates = aValue;
}

std::string TkrvNFeConvDic::Caminho(const char* aArquivo) const {
  return CaminhoConversor(fDiretorioTemplates, aArquivo);
}

void TkrvNFeConvDic::AbrirBloco(const std::string& aBloco) {
  const std::string& anterior = fBlocoAnterior;
  const char* erro = nullptr;
  if (anterior.empty() && aBloco.empty())
    erro = "Não é permitido iniciar Linha sem Caracter válido.";
  else if (anterior.empty() && aBloco != "C|")
    erro = "O Arquivo deve ser iniciado com cabecalho - C.";
  else if (anterior == "C|" && aBloco != "D|")
    erro = "O Cabecalho deve possuir pelo menos um registro de detalhe - D.";
  if (erro) throw EkrvNFeCheckTXT(erro, fDiretorioLogErro);
  if (anterior == "D|" && aBloco != "R|" && aBloco != "D|")
    throw EkrvNFeCheckTXT::CreateFmt("A NF: %s não foi finalizada com o registro de Rodape - R", {fChave.NRNota},
                                     fDiretorioLogErro);
  fBlocoAnterior = aBloco;
  fDicCampo = nullptr;
  const char* arquivo = aBloco == "C|" ? "dicCabecalho.txt" : aBloco == "D|" ? "dicDetalhe.txt" : aBloco == "R|" ? "dicRodape.txt" : nullptr;
  const auto lido = fDicionarios.find(aBloco);
  if (lido != fDicionarios.end()) {
    fDicCampo = &lido->second;
  } else if (arquivo) {
    const std::string caminho = Caminho(arquivo);
    if (!rtl::FileStamp(caminho).regular)
      throw EkrvNFeCheckTXT::CreateFmt("Não foi possível carregar o dicionário para o layout %s", {aBloco},
                                       fDiretorioLogErro);
    try {
      fDicCampo = &fDicionarios.emplace(aBloco, Linhas(TkrvTarnUtils::LoadFromFile(caminho))).first->second;
    } catch (const std::exception&) {
      throw EkrvNFeCheckTXT::CreateFmt("Não foi possível carregar o dicionário para o layout %s", {aBloco},
                                       fDiretorioLogErro);
    }
  }
  fContador = 1;
  fSaltoICMS = -1;
}

void TkrvNFeConvDic::ProcessarLinha(const std::string& aLinha) {
  for (std::size_t i = 0; i < kGruposICMS.size(); ++i)
    if (std::string_view(aLinha).substr(0, 6) == kGruposICMS[i]) {
      fContador += i;
      fSaltoICMS = static_cast<int>(fContador);
      break;
    }
  if (!fDicCampo || fDicCampo->empty())
    throw EkrvNFeCheckTXT("Arquivo TXT inválido. Não foi possível identificar início de Bloco (C/D/R).", fDiretorioLogErro);
  if (fContador >= fDicCampo->size())
    throw EkrvNFeCheckTXT::CreateFmt("O dicionário do bloco %s não descreve a linha %s: %s",
                                     {fBlocoAnterior, rtl::IntToStr(static_cast<std::int64_t>(fContador)), aLinha},
                                     fDiretorioLogErro);
  const std::string& dicionario = (*fDicCampo)[fContador];
  if (Separadores(aLinha) != Separadores(dicionario))
    throw EkrvNFeCheckTXT::CreateFmt("%s\rPossui %d.\rQuando deveria ter: %d",
                                     {aLinha, Separadores(aLinha), Separadores(dicionario)}, fDiretorioLogErro);
  const std::vector<std::string> descritores = Campos(dicionario), valores = Campos(aLinha);
  for (std::size_t n = 0; n < valores.size(); ++n) Escrever(descritores[n], valores[n]);
  if (fSaltoICMS >= 0) {
    fContador = 0;
    for (std::size_t i = 0; i < fDicCampo->size(); ++i)
      if ((*fDicCampo)[i].starts_with("PIS")) {
        fContador = i;
        break;
      }
    fSaltoICMS = -1;
  } else {
    ++fContador;
  }
}

void TkrvNFeConvDic::Escrever(const std::string& d, std::string v) {
  if (d.find('*') != std::string::npos) {
    const std::string nome = d.substr(0, d.size() - 1);
    if (nome == "infNFe Id") {
      fSxml += "<infNFe Id=";
      fPosChave.push_back(fSxml.size());
      fSxml += " >";
    } else {
      fSxml += "<" + nome + "=\"" + TkrvTarnUtils::EscapeValue(v) + "\">";
    }
    return;
  }
  if (d == "cDV") {
    fSxml += "<cDV>";
    fPosDV.push_back(fSxml.size());
    fSxml += "</cDV>";
    return;
  }
  if (v == "%CNPJ") v = fCNPJ;
  else if (v == "%UF") v = fUF;
  else if (v == "%nNF") v = fNRNota;
  if (d == "??" || d == "/??" || d == v || v.starts_with('/')) {
    if (!NomeDeElemento(v))
      throw EkrvNFeCheckTXT::CreateFmt("Nome de elemento inválido no arquivo TXT: %s", {v}, fDiretorioLogErro);
    fSxml += "<" + v + ">";
  } else if (!v.empty()) {
    fSxml += "<" + d + ">" + TkrvTarnUtils::EscapeValue(v) + "</" + d + ">";
  }
  if (fFlagEmit && d == "cUF") fChave.UF = v;
  if (fFlagEmit && d == "CNPJ") fChave.CNPJ = v;
  if (d == "mod") fChave.Modelo = v;
  if (d == "serie") fChave.Serie = v;
  if (d == "cNF") fChave.Codigo = v;
  if (d == "nNF") fChave.NRNota = v;
  if (d == "dEmi" || d == "dhEmi") fChave.DtEmissao = v;
  if (d == "tpEmis") fChave.TpEmis = v;
  if (d == "dest") fFlagEmit = false;
}

void TkrvNFeConvDic::FecharNFe(const std::string& aVersao) {
  if (fPosChave.empty() && fPosDV.empty()) return;
  const std::string chave =
      MontarChaveNFe(fChave.DtEmissao, fChave.UF, fChave.CNPJ, fChave.Modelo, fChave.Serie, fChave.NRNota,
                     fChave.TpEmis.empty() ? "1" : fChave.TpEmis, fChave.Codigo, fDiretorioLogErro);
  const std::string id = "\"NFe" + chave + "\" versao=\"" + aVersao + "\"", dv = chave.substr(43, 1);
  // From the end, so the offsets before each insertion still hold.
  std::vector<std::pair<std::size_t, const std::string*>> insercoes;
  for (std::size_t p : fPosChave) insercoes.emplace_back(p, &id);
  for (std::size_t p : fPosDV) insercoes.emplace_back(p, &dv);
  std::sort(insercoes.begin(), insercoes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [p, texto] : insercoes) fSxml.insert(p, *texto);
  fPosChave.clear();
  fPosDV.clear();
}

void TkrvNFeConvDic::Converter(const std::string& aVersao, std::string& aXML) {
  aXML.clear();
  fDicionarios.clear();
  ConverterTexto(rtl::EnsureUtf8(ConteudoDoLote(fArquivo)), aVersao, aXML);
}

void TkrvNFeConvDic::ConverterTexto(const std::string& aTexto, const std::string& aVersao, std::string& aXML) {
  fSxml.clear();
  fFlagEmit = true;
  fChave = {};
  fPosChave.clear();
  fPosDV.clear();
  fBlocoAnterior.clear();
  fDicCampo = nullptr;
  fContador = 0;
  fSaltoICMS = -1;
  for (const std::string& linha : Linhas(aTexto)) {
    const std::string_view inicio = std::string_view(linha).substr(0, 2);
    if (linha.empty() || inicio == "C|" || inicio == "D|" || inicio == "R|") {
      AbrirBloco(std::string(inicio.substr(0, linha.empty() ? 0 : 2)));
      // Each NF-e has its own key: the previous one is closed when the next header starts.
      if (inicio == "C|") {
        FecharNFe(aVersao);
        fChave = {};
        fFlagEmit = true;
      }
      continue;
    }
    ProcessarLinha(linha);
  }
  FecharNFe(aVersao);
  aXML = std::move(fSxml);
  fSxml.clear();
}

void TkrvNFeConvDic::GeraNFs_Random(int aQuantidade, const std::string& aUF, const std::string& aCNPJ,
                                    const std::string& aVersao, std::string& aXML) {
  aXML.clear();
  if (aQuantidade <= 0) throw EkrvNFeCheckTXT("Quantidade de Nfs Inválido ", fDiretorioLogErro);
  std::int64_t uf = 0;
  if (!rtl::TryStrToInt(rtl::Trim(aUF), uf)) throw EkrvNFeCheckTXT("Valor para UF inválido. ", fDiretorioLogErro);
  if (aCNPJ.size() != 14) throw EkrvNFeCheckTXT("CNPJ deve conter 14 dígitos. ", fDiretorioLogErro);
  const std::string modelo = Caminho("template.txt");
  if (!rtl::FileStamp(modelo).regular)
    throw EkrvTemplateNotFoundException::CreateFmt("Arquivo de template do conversor não encontrado: %s", {modelo},
                                                   fDiretorioLogErro);
  fUF = rtl::IntToStr(uf);
  fCNPJ = aCNPJ;
  // Numbers are drawn from one generator and never repeat within a call, so each NF-e has its own key.
  std::uniform_int_distribution<int> numeros(1, 9999998);
  std::set<int> usados;
  std::string resultado, xml;
  // The template and the dictionaries are read once for all the NF-e.
  fDicionarios.clear();
  const std::string texto = rtl::EnsureUtf8(ConteudoDoLote(modelo));
  for (int i = 0; i < aQuantidade; ++i) {
    int n = numeros(fAleatorio);
    while (!usados.insert(n).second) n = numeros(fAleatorio);
    fNRNota = rtl::IntToStr(n);
    ConverterTexto(texto, aVersao, xml);
    resultado += xml;
  }
  aXML = std::move(resultado);
}

}  // namespace krv
