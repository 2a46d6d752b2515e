#include <string>

#include "interop/tarnwick/report/krvCode128.h"
#include "interop/tarnwick/report/krvReportFormato.h"
#include "interop/tarnwick/report/krvReportLayouts.h"

namespace krv::report {

namespace {

constexpr double kLinha = 9;

constexpr const char* kCondicoesCCe =
    "A Carta de Correção é disciplinada pelo § 1º-A do art. 7º do Convênio S/N, de 15 de dezembro de 1970, e pode "
    "ser utilizada para regularização de erro ocorrido na emissão de documento fiscal, desde que o erro não esteja "
    "relacionado com: I - as variáveis que determinam o valor do imposto tais como: base de cálculo, alíquota, "
    "diferença de preço, quantidade, valor da operação ou da prestação; II - a correção de dados cadastrais que "
    "implique mudança do remetente ou do destinatário; III - a data de emissão ou de saída.";

struct TPosicao {
  TCanvas& C;
  double X, W, Y;

  void Titulo(const std::string& aTexto, const std::string& aSubtitulo) {
    Y += C.Texto(X, Y, W, 10, aTexto, {13, true, TAlinhamento::Centro}) + 1;
    if (!aSubtitulo.empty()) Y += C.Texto(X, Y, W, 8, aSubtitulo, {8, false, TAlinhamento::Centro}) + 3;
  }
  void Chave(const std::string& aChave) {
    C.Barras(X + W * 0.15, Y, W * 0.7, 12, Code128C(aChave));
    Y += 13;
    C.Campo(X, Y, W, kLinha, "CHAVE DE ACESSO DA NF-e", EmGruposDeQuatro(aChave), TAlinhamento::Centro, 10);
    Y += kLinha;
  }
  // Fields side by side in equal widths.
  void Linha(std::initializer_list<std::pair<const char*, std::string>> aCampos) {
    const double w = W / static_cast<double>(aCampos.size());
    double x = X;
    for (const auto& [legenda, valor] : aCampos) {
      C.Campo(x, Y, w, kLinha, legenda, valor, TAlinhamento::Esquerda, 9);
      x += w;
    }
    Y += kLinha;
  }
  // A framed text as tall as it needs, below a caption.
  void Bloco(const char* aLegenda, const std::string& aTexto, double aTamanho = 9) {
    const double h = C.AlturaTexto(W - 2, aTexto, {aTamanho}) + 5;
    C.Caixa(X, Y, W, h);
    C.Texto(X + 0.6, Y + 0.3, W - 1.2, 2.4, aLegenda, {4.5});
    C.Texto(X + 1, Y + 3, W - 2, h - 3, aTexto, {aTamanho});
    Y += h;
  }
};

void CCe(TPosicao& p, const TRecord& r) {
  const bool homologacao = r.Get("tpAmb") == "2";
  p.Titulo("CARTA DE CORREÇÃO ELETRÔNICA", "Documento auxiliar do evento de correção da NF-e");
  if (homologacao)
    p.Y += p.C.Texto(p.X, p.Y, p.W, 6, "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL",
                     {9, true, TAlinhamento::Centro}) + 2;
  p.Chave(r.Get("chNFe"));
  p.Linha({{"CNPJ / CPF DO EMITENTE", CnpjCpf(r.Get("CNPJ"))},
           {"CNPJ / CPF DO DESTINATÁRIO", CnpjCpf(r.Get("CPFCNPJDest"))},
           {"ÓRGÃO", r.Get("cOrgao")}});
  p.Linha({{"SEQUÊNCIA DO EVENTO", r.Get("nSeqEvento")},
           {"DATA E HORA DO REGISTRO", DataHora(r.Get("dhRegEvento"))},
           {"PROTOCOLO", r.Get("nProt")}});
  if (!r.Get("xMotivo").empty()) p.Linha({{"SITUAÇÃO", r.Get("xMotivo")}});
  p.Bloco("CORREÇÃO", r.Get("xCorrecao"), 10);
  p.Bloco("CONDIÇÕES DE USO", kCondicoesCCe, 7);
  // A letter registered in the test environment bears the mark below its blocks, where it hides no text.
  if (homologacao) p.C.Faixa(p.X, p.Y + 10, p.W, 60, "SEM VALOR FISCAL");
}

void Cancelamento(TPosicao& p, const TRecord& r) {
  p.Titulo("CANCELAMENTO DE NF-e", "Documento auxiliar do evento de cancelamento da NF-e");
  p.Chave(r.Get("ChaveNFe"));
  p.Linha({{"PROTOCOLO DE AUTORIZAÇÃO DA NF-e", r.Get("NumProtAutorizacaoNFe")},
           {"ÓRGÃO", r.Get("CodOrgao")},
           {"SEQUÊNCIA DO EVENTO", r.Get("NumSeqEvento")}});
  p.Linha({{"TIPO DO EVENTO", r.Get("TipoEvento")}, {"DATA E HORA DO PEDIDO", r.Get("DataHoraPedido")}});
  p.Bloco("JUSTIFICATIVA", r.Get("Justificativa"));
  p.Linha({{"PROTOCOLO DO CANCELAMENTO", r.Get("NumProtCancelamento")},
           {"DATA E HORA DO REGISTRO", r.Get("DataHoraRegistro")}});
  if (!r.Get("Motivo").empty()) p.Linha({{"SITUAÇÃO", r.Get("Motivo")}});
  p.Linha({{"IDENTIFICAÇÃO DO EVENTO", r.Get("ChaveCancelamento")}});
}

const char* Situacao(const std::string& aCodigo) {
  if (aCodigo == "1") return "Autorizada";
  if (aCodigo == "2") return "Denegada";
  if (aCodigo == "3") return "Cancelada";
  return "";
}

void Resumo(TPosicao& p, const TRecord& r) {
  if (p.Y + 3 * kLinha > p.C.Altura() - p.X) {
    p.C.NovaPagina();
    p.Y = p.X;
  }
  p.C.Texto(p.X, p.Y, p.W, 5, "NF-e " + EmGruposDeQuatro(r.Get("chNFe")), {8, true});
  p.Y += 5;
  p.Linha({{"EMITENTE", r.Get("xNome")}, {"CNPJ / CPF", CnpjCpf(r.Get("CNPJ"))}, {"IE", r.Get("IE")}});
  p.Linha({{"EMISSÃO", r.Get("dhEmi")},
           {"TIPO", r.Get("tpNF") == "0" ? "0 - ENTRADA" : r.Get("tpNF") == "1" ? "1 - SAÍDA" : r.Get("tpNF")},
           {"VALOR TOTAL", r.Get("vNF")},
           {"SITUAÇÃO", Situacao(r.Get("cSitNFe"))}});
  p.Linha({{"PROTOCOLO", r.Get("nProt")}, {"AUTORIZAÇÃO", r.Get("dhRecbto")}, {"DIGEST", r.Get("digVal")}});
  p.Y += 3;
}

}  // namespace

void DesenharEvento(TCanvas& aCanvas, const TReportData& aDados, const TModelo& aModelo, cairo_surface_t* aLogo) {
  TPosicao p{aCanvas, aModelo.Margem + 5, aCanvas.Largura() - 2 * (aModelo.Margem + 5), aModelo.Margem + 5};
  if (aLogo) {
    aCanvas.Imagem(p.X, p.Y, 30, 15, aLogo);
    p.Y += 17;
  }
  if (aDados.Kind == TDocumentKind::Resumo) p.Titulo("RESUMO DE NF-e", "Notas fiscais eletrônicas de interesse do destinatário");
  bool primeiro = true;
  for (const TRecord& r : aDados.Dados()) {
    if (aDados.Kind == TDocumentKind::Resumo) {
      Resumo(p, r);
      continue;
    }
    if (!primeiro) {
      aCanvas.NovaPagina();
      p.Y = aModelo.Margem + 5;
    }
    primeiro = false;
    if (aDados.Kind == TDocumentKind::CCe) CCe(p, r);
    else Cancelamento(p, r);
  }
}

}  // namespace krv::report
