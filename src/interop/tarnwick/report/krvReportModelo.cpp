/*
 * Turns a template path and a document kind into the layout, margin and font size to draw with.
 * LerModelo first asks Descritor for the values of a descriptor file, then settles the layout: the
 * kind decides it for events and summaries, while a DANFE takes the descriptor's choice or,
 * failing that, a word in the file name. A file or value that does not pass the checks leaves the
 * defaults of TModelo in place.
 */
#include "rtl/Paths.h"
#include "interop/tarnwick/report/krvReportModelo.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>

#include "rtl/Strings.h"

namespace krv::report {

namespace {

constexpr std::size_t kDescritorMax = 64 * 1024;

struct TNomeLayout {
  const char* Nome;
  TLayout Layout;
};
constexpr std::array<TNomeLayout, 6> kLayouts{{{"DanfeRetrato", TLayout::DanfeRetrato},
                                               {"DanfePaisagem", TLayout::DanfePaisagem},
                                               {"DanfeSimplificado", TLayout::DanfeSimplificado},
                                               {"CCe", TLayout::CCe},
                                               {"Cancelamento", TLayout::Cancelamento},
                                               {"Resumo", TLayout::Resumo}}};

bool EhDanfe(TLayout aLayout) {
  return aLayout == TLayout::DanfeRetrato || aLayout == TLayout::DanfePaisagem ||
         aLayout == TLayout::DanfeSimplificado;
}

// The whole text must be a number within the limits, both included, or aPadrao comes back. For
// Fonte "8" passes, "8pt" is not consumed to its end, "13" is over 12, and an empty text makes
// stod throw.
double Numero(const std::string& aTexto, double aPadrao, double aMin, double aMax) {
  try {
    std::size_t usado = 0;
    const double valor = std::stod(aTexto, &usado);
    if (usado == aTexto.size() && valor >= aMin && valor <= aMax) return valor;
  } catch (const std::exception&) {
  }
  return aPadrao;
}

// The descriptor's fields, or nothing when the file is not one of ours.
std::optional<TModelo> Descritor(const std::string& aArquivo) {
  const std::string caminho = rtl::NativePath(aArquivo);
  struct stat info {};
  // Only a regular file within the cap is opened, so a folder or a pipe is not read.
  if (caminho.empty() || stat(caminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kDescritorMax)
    return std::nullopt;
  std::ifstream arquivo(caminho, std::ios::binary);
  bool nosso = false;
  TModelo lido;
  std::string linha;
  while (std::getline(arquivo, linha)) {
    const std::size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    const std::string chave = rtl::Trim(linha.substr(0, igual)), valor = rtl::Trim(linha.substr(igual + 1));
    if (chave == "Layout") {
      for (const TNomeLayout& l : kLayouts)
        if (valor == l.Nome) {
          lido.Layout = l.Layout;
          // Only a known layout name makes the file a descriptor; margin and font lines without
          // one are discarded.
          nosso = true;
        }
    } else if (chave == "Margem") {
      lido.Margem = Numero(valor, lido.Margem, 0, 20);
    } else if (chave == "Fonte") {
      lido.Fonte = Numero(valor, lido.Fonte, 4, 12);
    }
  }
  if (!nosso) return std::nullopt;
  return lido;
}

TLayout LayoutDoTipo(TDocumentKind aKind) {
  switch (aKind) {
    case TDocumentKind::CCe: return TLayout::CCe;
    case TDocumentKind::Cancelamento: return TLayout::Cancelamento;
    case TDocumentKind::Resumo: return TLayout::Resumo;
    case TDocumentKind::Danfe: break;
  }
  return TLayout::DanfeRetrato;
}

}  // namespace

TModelo LerModelo(const std::string& aArquivo, TDocumentKind aKind) {
  std::optional<TModelo> descritor = Descritor(aArquivo);
  TModelo modelo = descritor.value_or(TModelo{});
  if (aKind != TDocumentKind::Danfe) {
    // The descriptor's Margem and Fonte stay in force; only its layout gives way to the kind.
    modelo.Layout = LayoutDoTipo(aKind);
  } else if (!descritor || !EhDanfe(descritor->Layout)) {
    // Without a separator, npos + 1 wraps to 0 and the whole text is the name. "paisagem" is
    // tested first, so it wins when both words appear.
    const std::string nome = rtl::LowerCase(aArquivo.substr(aArquivo.find_last_of("/\\") + 1));
    modelo.Layout = nome.find("paisagem") != std::string::npos        ? TLayout::DanfePaisagem
                    : nome.find("simplificado") != std::string::npos ? TLayout::DanfeSimplificado
                                                                      : TLayout::DanfeRetrato;
  }
  return modelo;
}

}  // namespace krv::report
