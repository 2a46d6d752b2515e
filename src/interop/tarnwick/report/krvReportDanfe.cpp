#include <algorithm>
#include <string>

#include "interop/tarnwick/report/krvCode128.h"
#include "interop/tarnwick/report/krvReportFormato.h"
#include "interop/tarnwick/report/krvReportLayouts.h"

namespace krv::report {

namespace {

constexpr double kLinha = 7;         // height of a row of fields
constexpr double kTitulo = 3.2;      // height of a block's title
constexpr double kAdicionais = 32;   // height of the additional data block
constexpr double kLinhaItemMin = 3;  // smallest item row
constexpr double kCanhoto = 19;      // the receipt stub and the cut below it
constexpr double kCabecalho = 47;    // issuer, DANFE, key, nature of the operation, registrations

struct TColuna {
  const char* Legenda;
  double Largura;  // share of a 200 mm wide table
  TAlinhamento Alinhamento;
};

constexpr TColuna kColunas[] = {
    {"CÓDIGO", 15, TAlinhamento::Esquerda},       {"DESCRIÇÃO DO PRODUTO / SERVIÇO", 52, TAlinhamento::Esquerda},
    {"NCM/SH", 12, TAlinhamento::Centro},         {"O/CST", 8, TAlinhamento::Centro},
    {"CFOP", 8, TAlinhamento::Centro},            {"UN", 7, TAlinhamento::Centro},
    {"QUANT.", 13, TAlinhamento::Direita},        {"VALOR UNIT.", 14, TAlinhamento::Direita},
    {"VALOR TOTAL", 14, TAlinhamento::Direita},   {"B.CÁLC. ICMS", 13, TAlinhamento::Direita},
    {"VALOR ICMS", 12, TAlinhamento::Direita},    {"VALOR IPI", 11, TAlinhamento::Direita},
    {"ALÍQ. ICMS", 10, TAlinhamento::Direita},    {"ALÍQ. IPI", 11, TAlinhamento::Direita}};
constexpr std::size_t kNumColunas = std::size(kColunas);

std::string ValorColuna(const TRecord& aItem, std::size_t aColuna) {
  static constexpr const char* kCampos[kNumColunas] = {
      "ItemCodigo", "ItemDescricao", "ItemNCM",     "",          "ItemCFOP",     "ItemUnidade", "ItemQuantidade",
      "ItemVUnit",  "ItemVTotal",    "ItemBCalcIcms", "ItemVIcms", "ItemVIPI", "ItemAliqIcms", "ItemAliqIPI"};
  if (aColuna == 3) return aItem.Get("ItemORIG") + aItem.Get("ItemCST");
  if (aColuna == 1 && !aItem.Get("ItemObs").empty()) return aItem.Get("ItemDescricao") + "\n" + aItem.Get("ItemObs");
  return aItem.Get(kCampos[aColuna]);
}

class TDanfe {
public:
  TDanfe(TCanvas& aCanvas, const TRecord& aNota, const TModelo& aModelo, cairo_surface_t* aLogo)
      : C(aCanvas), N(aNota), M(aModelo), Logo(aLogo), X0(aModelo.Margem), W(aCanvas.Largura() - 2 * aModelo.Margem) {}

  void Desenhar(bool aPrimeiroDocumento) {
    const std::vector<TRecord>& itens = N.Detail("DadosItens");
    Paginar(itens);
    std::size_t item = 0;
    for (std::size_t pagina = 0; pagina < FPaginas.size(); ++pagina) {
      if (pagina || !aPrimeiroDocumento) C.NovaPagina();
      double y = M.Margem;
      if (pagina == 0) y = Canhoto(y);
      y = Cabecalho(y, pagina + 1);
      if (pagina == 0) {
        y = Destinatario(y);
        y = Faturas(y);
        y = Imposto(y);
        y = Transporte(y);
      }
      const double fimItens = FPaginas[pagina].FimItens;
      const double inicioItens = y;
      y = CabecalhoItens(y);
      for (; item < FPaginas[pagina].UltimoItem; ++item) y = Item(y, itens[item]);
      Faixas(inicioItens, fimItens - inicioItens);
      if (pagina == 0) {
        Issqn(fimItens);
        Adicionais(fimItens + IssqnAltura(), "DADOS ADICIONAIS", N.Get("ObsContribuinte"), kAdicionais);
      }
      else if (pagina == 1 && !N.Get("ContinuaObsContribuinte").empty())
        Adicionais(fimItens, "DADOS ADICIONAIS (CONTINUAÇÃO)", N.Get("ContinuaObsContribuinte"), FContinuacao);
      Rodape();
    }
  }

private:
  struct TPaginaItens {
    std::size_t UltimoItem;  // one past the last item on the page
    double FimItens;         // where the item area ends
  };

  double Fonte() const { return M.Fonte; }
  double LarguraColuna(std::size_t i) const { return kColunas[i].Largura * W / 200; }
  double AlturaItem(const TRecord& aItem) {
    return std::max(kLinhaItemMin, C.AlturaTexto(LarguraColuna(1) - 1, ValorColuna(aItem, 1), {Fonte()}) + 0.8);
  }
  bool Simplificado() const { return M.Layout == TLayout::DanfeSimplificado; }

  // Fixes which items go on each page: the first page has the party and tax blocks, the next ones the
  // header only, and the second keeps room for the continued complementary information.
  void Paginar(const std::vector<TRecord>& aItens) {
    const double alturaPrimeira = kCanhoto + kCabecalho + (kTitulo + 3 * kLinha) + FaturasAltura() +
                                  (kTitulo + 2 * kLinha) + (kTitulo + 3 * kLinha);
    const std::string& continua = N.Get("ContinuaObsContribuinte");
    FContinuacao = continua.empty() ? 0
                                    : std::min(C.Altura() / 2, C.AlturaTexto(W - 2, continua, {6.5}) + kTitulo + 4);
    const double base = C.Altura() - M.Margem - 4;  // the footer's line
    std::size_t i = 0;
    do {
      const std::size_t pagina = FPaginas.size();
      const double fim = pagina == 0 ? base - kAdicionais - IssqnAltura() : base - (pagina == 1 ? FContinuacao : 0);
      double y = M.Margem + (pagina == 0 ? alturaPrimeira : kCabecalho) + kTitulo + 4;
      const std::size_t inicio = i;
      while (i < aItens.size() && (y + AlturaItem(aItens[i]) <= fim || i == inicio)) y += AlturaItem(aItens[i++]);
      FPaginas.push_back({i, fim});
    } while (i < aItens.size() || (FPaginas.size() == 1 && FContinuacao > 0));
  }

  double Canhoto(double y) {
    const double h = kCanhoto - 6, wNumero = 30;
    C.Caixa(X0, y, W - wNumero, h);
    C.Texto(X0 + 1, y + 0.5, W - wNumero - 2, 5,
            "RECEBEMOS DE " + N.Get("EmitNome") + " OS PRODUTOS E/OU SERVIÇOS CONSTANTES DA NOTA FISCAL ELETRÔNICA "
            "INDICADA AO LADO. EMISSÃO: " + N.Get("DtEmissao") + "  VALOR TOTAL: R$ " + N.Get("ValorTotNota") +
            "  DESTINATÁRIO: " + N.Get("DestNome"),
            {5.5});
    C.Campo(X0, y + 6, 40, h - 6, "DATA DE RECEBIMENTO", "");
    C.Campo(X0 + 40, y + 6, W - wNumero - 40, h - 6, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", "");
    C.Caixa(X0 + W - wNumero, y, wNumero, h);
    C.Texto(X0 + W - wNumero, y + 1, wNumero, h, "NF-e\nNº " + NumeroNota(N.Get("nNF")) + "\nSÉRIE " + N.Get("Serie"),
            {8, true, TAlinhamento::Centro});
    return y + kCanhoto;
  }

  double Cabecalho(double y, std::size_t aPagina) {
    const double h = 32, wEmit = W * 0.40, wDanfe = W * 0.17, wChave = W - wEmit - wDanfe;
    // Issuer.
    C.Caixa(X0, y, wEmit, h);
    double xTexto = X0 + 1, wTexto = wEmit - 2;
    if (Logo) {
      C.Imagem(X0 + 1, y + 1, 24, h - 2, Logo);
      xTexto += 25;
      wTexto -= 25;
    }
    C.Texto(xTexto, y + 1, wTexto, 10, N.Get("EmitNome"), {9, true, TAlinhamento::Centro});
    C.Texto(xTexto, y + 11, wTexto, h - 12,
            N.Get("EmitEnd") + (N.Get("EmitComplemento").empty() ? "" : " " + N.Get("EmitComplemento")) + "\n" +
                N.Get("EmitBairro") + " - " + N.Get("EmitCep") + "\n" + N.Get("EmitMun") + " - " + N.Get("EmitUF") +
                "  Fone: " + N.Get("EmitFone"),
            {7, false, TAlinhamento::Centro});
    // DANFE, operation, number and page.
    const double xDanfe = X0 + wEmit;
    C.Caixa(xDanfe, y, wDanfe, h);
    C.Texto(xDanfe, y + 1, wDanfe, 6, "DANFE", {12, true, TAlinhamento::Centro});
    C.Texto(xDanfe + 1, y + 6.5, wDanfe - 2, 6, "DOCUMENTO AUXILIAR DA NOTA FISCAL ELETRÔNICA",
            {5.5, false, TAlinhamento::Centro});
    C.Texto(xDanfe + 2, y + 13, wDanfe - 10, 6, "0 - ENTRADA\n1 - SAÍDA", {6});
    C.Caixa(xDanfe + wDanfe - 8, y + 13, 6, 5.5);
    const std::string& tpNF = N.Get("nTpNF");
    C.Texto(xDanfe + wDanfe - 8, y + 13.3, 6, 5.5, tpNF == "2" ? "1" : tpNF == "1" ? "0" : tpNF,
            {10, true, TAlinhamento::Centro});
    C.Texto(xDanfe, y + 20, wDanfe, 12,
            "Nº " + NumeroNota(N.Get("nNF")) + "\nSÉRIE " + N.Get("Serie") + "\nFOLHA " + std::to_string(aPagina) + "/" +
                std::to_string(FPaginas.size()),
            {7.5, true, TAlinhamento::Centro});
    // Barcode, key and the consultation note.
    const double xChave = xDanfe + wDanfe;
    C.Caixa(xChave, y, wChave, 12);
    C.Barras(xChave + 4, y + 1.5, wChave - 8, 9, Code128C(N.Get("CodBarra")));
    C.Campo(xChave, y + 12, wChave, 7, "CHAVE DE ACESSO", EmGruposDeQuatro(N.Get("CodBarra")), TAlinhamento::Centro,
            8);
    C.Caixa(xChave, y + 19, wChave, 13);
    if (!N.Get("CodBarraDadosNFe").empty()) {
      C.Barras(xChave + 4, y + 19.7, wChave - 8, 8, Code128C(N.Get("CodBarraDadosNFe")));
      C.Texto(xChave + 1, y + 28, wChave - 2, 4, EmGruposDeQuatro(N.Get("CodBarraDadosNFe")),
              {6, false, TAlinhamento::Centro});
    } else {
      C.Texto(xChave + 1, y + 21, wChave - 2, 10,
              "Consulta de autenticidade no portal nacional da NF-e www.nfe.fazenda.gov.br/portal ou no site da "
              "Sefaz Autorizadora",
              {7, false, TAlinhamento::Centro});
    }
    y += h;
    // Nature of the operation and protocol.
    const bool epec = !N.Get("nProtEpec").empty();
    const std::string protocolo = epec ? N.Get("nProtEpec") : N.Get("nProt");
    C.Campo(X0, y, W * 0.57, kLinha, "NATUREZA DA OPERAÇÃO", N.Get("NatOper"));
    C.Campo(X0 + W * 0.57, y, W * 0.43, kLinha, epec ? "PROTOCOLO DE AUTORIZAÇÃO DO EPEC" : "PROTOCOLO DE AUTORIZAÇÃO DE USO",
            protocolo.empty() ? "" : protocolo + " - " + N.Get("dhRecbto"), TAlinhamento::Centro);
    y += kLinha;
    const double w3 = W / 3;
    C.Campo(X0, y, w3, kLinha, "INSCRIÇÃO ESTADUAL", N.Get("EmitIE"));
    C.Campo(X0 + w3, y, w3, kLinha, "INSCRIÇÃO ESTADUAL DO SUBST. TRIB.", N.Get("EmitIEST"));
    C.Campo(X0 + 2 * w3, y, w3, kLinha, "CNPJ / CPF", CnpjCpf(N.Get("EmitCNPJ")));
    return y + kLinha + (kCabecalho - h - 2 * kLinha);
  }

  double Titulo(double y, const char* aTitulo) {
    C.Texto(X0, y, W, kTitulo, aTitulo, {6, true});
    return y + kTitulo;
  }

  // A row of fields whose widths are shares of the width.
  struct TCampo {
    const char* Legenda;
    std::string Valor;
    double Parte;
    TAlinhamento Alinhamento = TAlinhamento::Esquerda;
  };
  double Linha(double y, std::initializer_list<TCampo> aCampos) {
    double total = 0, x = X0;
    for (const TCampo& c : aCampos) total += c.Parte;
    for (const TCampo& c : aCampos) {
      const double w = W * c.Parte / total;
      C.Campo(x, y, w, kLinha, c.Legenda, c.Valor, c.Alinhamento);
      x += w;
    }
    return y + kLinha;
  }

  double Destinatario(double y) {
    y = Titulo(y, "DESTINATÁRIO / REMETENTE");
    const auto D = TAlinhamento::Direita;
    y = Linha(y, {{"NOME / RAZÃO SOCIAL", N.Get("DestNome"), 60},
                  {"CNPJ / CPF", CnpjCpf(N.Get("DestCNPJ")), 22},
                  {"DATA DA EMISSÃO", N.Get("DtEmissao"), 18, D}});
    y = Linha(y, {{"ENDEREÇO", N.Get("DestEnd") + (N.Get("DestComplemento").empty() ? "" : " " + N.Get("DestComplemento")), 50},
                  {"BAIRRO / DISTRITO", N.Get("DestBairro"), 20},
                  {"CEP", N.Get("DestCep"), 12},
                  {"DATA DA SAÍDA/ENTRADA", N.Get("DtSaida"), 18, D}});
    return Linha(y, {{"MUNICÍPIO", N.Get("DestMun"), 40},
                     {"FONE / FAX", N.Get("DestFoneFax"), 18},
                     {"UF", N.Get("DestUF"), 6},
                     {"INSCRIÇÃO ESTADUAL", N.Get("DestIE"), 18},
                     {"HORA DA SAÍDA/ENTRADA", N.Get("hSaida"), 18, D}});
  }

  double FaturasAltura() const {
    const std::size_t n = N.Get("imprimirDuplicata") == "0" ? 0 : N.Detail("DadosCobranca").size();
    return n == 0 ? 0 : kTitulo + 9.0 * static_cast<double>((n + 5) / 6);
  }

  double Faturas(double y) {
    if (FaturasAltura() == 0) return y;
    y = Titulo(y, "FATURA / DUPLICATAS");
    const std::vector<TRecord>& duplicatas = N.Detail("DadosCobranca");
    const double w = W / 6;
    for (std::size_t i = 0; i < duplicatas.size(); ++i) {
      const double x = X0 + w * static_cast<double>(i % 6), yd = y + 9.0 * static_cast<double>(i / 6);
      C.Caixa(x, yd, w, 9);
      C.Texto(x + 1, yd + 0.5, w - 2, 8.5,
              "Núm.: " + duplicatas[i].Get("NumDuplicata") + "\nVenc.: " + duplicatas[i].Get("DtVencimento") +
                  "\nValor: R$ " + duplicatas[i].Get("ValorDuplicata"),
              {6});
    }
    return y + FaturasAltura() - kTitulo;
  }

  double Imposto(double y) {
    y = Titulo(y, "CÁLCULO DO IMPOSTO");
    const auto D = TAlinhamento::Direita;
    y = Linha(y, {{"BASE DE CÁLC. DO ICMS", N.Get("BaseCalcIcms"), 1, D},
                  {"VALOR DO ICMS", N.Get("ValorIcms"), 1, D},
                  {"BASE DE CÁLC. ICMS S.T.", N.Get("BaseCalcIcmsSubs"), 1, D},
                  {"VALOR DO ICMS SUBST.", N.Get("ValorIcmsSubs"), 1, D},
                  {"V. IMP. IMPORTAÇÃO", N.Get("ValorII"), 1, D},
                  {"V. FCP", N.Get("ValorFCP"), 1, D},
                  {"V. TOTAL PRODUTOS", N.Get("ValorTotProd"), 1, D}});
    return Linha(y, {{"VALOR DO FRETE", N.Get("ValorFrete"), 1, D},
                     {"VALOR DO SEGURO", N.Get("ValorSeguro"), 1, D},
                     {"DESCONTO", N.Get("Desconto"), 1, D},
                     {"OUTRAS DESPESAS", N.Get("OutrasDesp"), 1, D},
                     {"VALOR TOTAL IPI", N.Get("ValorIPI"), 1, D},
                     {"V. APROX. TRIBUTOS", N.Get("ValorTotTrib"), 1, D},
                     {"V. TOTAL DA NOTA", N.Get("ValorTotNota"), 1, D}});
  }

  double Transporte(double y) {
    y = Titulo(y, "TRANSPORTADOR / VOLUMES TRANSPORTADOS");
    const auto D = TAlinhamento::Direita;
    y = Linha(y, {{"NOME / RAZÃO SOCIAL", N.Get("TraNome"), 40},
                  {"FRETE POR CONTA", N.Get("TraDescMod"), 18},
                  {"CÓDIGO ANTT", N.Get("VeiCodigoANTT"), 12},
                  {"PLACA DO VEÍCULO", N.Get("VeiPlaca"), 12},
                  {"UF", N.Get("VeiUF"), 5},
                  {"CNPJ / CPF", CnpjCpf(N.Get("TraCNPJ")), 18}});
    y = Linha(y, {{"ENDEREÇO", N.Get("TraEnd"), 45},
                  {"MUNICÍPIO", N.Get("TraMun"), 30},
                  {"UF", N.Get("TraUF"), 5},
                  {"INSCRIÇÃO ESTADUAL", N.Get("TraIE"), 20}});
    return Linha(y, {{"QUANTIDADE", N.Get("VolQuantidade"), 1, D},
                     {"ESPÉCIE", N.Get("VolEspecie"), 1},
                     {"MARCA", N.Get("VolMarca"), 1},
                     {"NUMERAÇÃO", N.Get("VolNumeracao"), 1},
                     {"PESO BRUTO", N.Get("VolPesoBruto"), 1, D},
                     {"PESO LÍQUIDO", N.Get("VolPesoLiquido"), 1, D}});
  }

  double CabecalhoItens(double y) {
    y = Titulo(y, "DADOS DOS PRODUTOS / SERVIÇOS");
    double x = X0;
    for (std::size_t i = 0; i < kNumColunas; ++i) {
      C.Caixa(x, y, LarguraColuna(i), 4);
      C.Texto(x + 0.3, y + 0.5, LarguraColuna(i) - 0.6, 3.5, kColunas[i].Legenda, {4.5, false, TAlinhamento::Centro});
      x += LarguraColuna(i);
    }
    return y + 4;
  }

  double Item(double y, const TRecord& aItem) {
    const double h = AlturaItem(aItem);
    double x = X0;
    for (std::size_t i = 0; i < kNumColunas; ++i) {
      C.Texto(x + 0.5, y + 0.4, LarguraColuna(i) - 1, h, ValorColuna(aItem, i), {Fonte(), false, kColunas[i].Alinhamento});
      x += LarguraColuna(i);
    }
    C.Caixa(X0, y, W, h, 0.05);
    return y + h;
  }

  // The services block, for a note that has services.
  double IssqnAltura() const {
    const std::string& servicos = N.Get("ValorTotServ");
    return servicos.empty() || servicos == "0,00" ? 0 : kTitulo + kLinha;
  }
  void Issqn(double y) {
    if (IssqnAltura() == 0) return;
    y = Titulo(y, "CÁLCULO DO ISSQN");
    const auto D = TAlinhamento::Direita;
    Linha(y, {{"INSCRIÇÃO MUNICIPAL", N.Get("EmitIM"), 1},
              {"VALOR TOTAL DOS SERVIÇOS", N.Get("ValorTotServ"), 1, D},
              {"BASE DE CÁLCULO DO ISSQN", N.Get("BaseCalcISSQN"), 1, D},
              {"VALOR DO ISSQN", N.Get("ValorTotISSQN"), 1, D}});
  }

  void Faixas(double y, double h) {
    std::string faixas;
    for (const char* campo : {"FraseHomologacao", "TarjaCancelada", "TarjaDenegada"})
      if (!N.Get(campo).empty()) faixas += (faixas.empty() ? "" : "\n") + N.Get(campo);
    if (!faixas.empty()) C.Faixa(X0, y, W, h, faixas);
  }

  void Adicionais(double y, const char* aTitulo, const std::string& aTexto, double h) {
    y = Titulo(y, aTitulo);
    const double wFisco = W * 0.3, wInf = W - wFisco;
    C.Caixa(X0, y, wInf, h - kTitulo);
    C.Texto(X0 + 0.6, y + 0.3, wInf - 1.2, 2.4, "INFORMAÇÕES COMPLEMENTARES", {4.5});
    C.Texto(X0 + 1, y + 2.8, wInf - 2, h - kTitulo - 3, aTexto, {6.5});
    C.Caixa(X0 + wInf, y, wFisco, h - kTitulo);
    C.Texto(X0 + wInf + 0.6, y + 0.3, wFisco - 1.2, 2.4, "RESERVADO AO FISCO", {4.5});
  }

  void Rodape() {
    const double y = C.Altura() - M.Margem - 3;
    std::string contingencia = N.Get("FraseContingencia");
    C.Texto(X0, y, W * 0.5, 3, contingencia.empty() ? N.Get("ConfigTextoRodapeEsq") : contingencia, {5.5});
    C.Texto(X0 + W * 0.5, y, W * 0.5, 3, N.Get("ConfigTextoRodapeDir"), {5.5, false, TAlinhamento::Direita});
  }

  TCanvas& C;
  const TRecord& N;
  const TModelo& M;
  cairo_surface_t* Logo;
  double X0, W;
  std::vector<TPaginaItens> FPaginas;
  double FContinuacao = 0;
};

// The simplified DANFE: identification, key and barcode, the parties and the total, items in short.
void Simplificado(TCanvas& C, const TRecord& N, const TModelo& M) {
  const double x = M.Margem, w = C.Largura() - 2 * M.Margem;
  double y = M.Margem;
  y += C.Texto(x, y, w, 8, "DANFE SIMPLIFICADO", {11, true, TAlinhamento::Centro}) + 1;
  y += C.Texto(x, y, w, 20,
               std::string(N.Get("nTpNF") == "1" ? "0 - ENTRADA" : "1 - SAÍDA") + "   Nº " + NumeroNota(N.Get("nNF")) +
                   "   SÉRIE " + N.Get("Serie") + "   EMISSÃO " + N.Get("DtEmissao"),
               {8, false, TAlinhamento::Centro}) + 1;
  C.Barras(x + 5, y, w - 10, 12, Code128C(N.Get("CodBarra")));
  y += 13;
  C.Campo(x, y, w, 7, "CHAVE DE ACESSO", EmGruposDeQuatro(N.Get("CodBarra")), TAlinhamento::Centro, 9);
  y += 7;
  C.Campo(x, y, w, 7, "PROTOCOLO DE AUTORIZAÇÃO DE USO", N.Get("nProt") + " - " + N.Get("dhRecbto"), TAlinhamento::Centro);
  y += 7;
  C.Campo(x, y, w, 10, "EMITENTE", N.Get("EmitNome") + " - " + CnpjCpf(N.Get("EmitCNPJ")) + " - IE " + N.Get("EmitIE"));
  y += 10;
  C.Campo(x, y, w, 10, "DESTINATÁRIO", N.Get("DestNome") + " - " + CnpjCpf(N.Get("DestCNPJ")) + " - " + N.Get("DestMun") + "/" + N.Get("DestUF"));
  y += 10;
  for (const TRecord& item : N.Detail("DadosItens")) {
    const std::string linha = item.Get("ItemCodigo") + "  " + item.Get("ItemDescricao") + "  " +
                              item.Get("ItemQuantidade") + " " + item.Get("ItemUnidade") + " x " + item.Get("ItemVUnit") +
                              " = " + item.Get("ItemVTotal");
    if (y + 4 > C.Altura() - M.Margem - 12) {
      C.NovaPagina();
      y = M.Margem;
    }
    y += C.Texto(x, y, w, 8, linha, {M.Fonte});
  }
  C.Campo(x, y + 1, w, 8, "VALOR TOTAL DA NOTA", "R$ " + N.Get("ValorTotNota"), TAlinhamento::Direita, 10);
  std::string faixas;
  for (const char* campo : {"FraseHomologacao", "TarjaCancelada", "TarjaDenegada", "FraseContingencia"})
    if (!N.Get(campo).empty()) faixas += (faixas.empty() ? "" : "\n") + N.Get(campo);
  if (!faixas.empty()) C.Faixa(x, y + 10, w, 30, faixas);
}

}  // namespace

TPagina PaginaDoLayout(TLayout aLayout) {
  if (aLayout == TLayout::DanfePaisagem) return {297, 210};
  if (aLayout == TLayout::DanfeSimplificado) return {105, 148};
  return {210, 297};
}

void DesenharDanfe(TCanvas& aCanvas, const TReportData& aDados, const TModelo& aModelo, cairo_surface_t* aLogo) {
  bool primeiro = true;
  for (const TRecord& nota : aDados.Dados()) {
    if (aModelo.Layout == TLayout::DanfeSimplificado) {
      if (!primeiro) aCanvas.NovaPagina();
      Simplificado(aCanvas, nota, aModelo);
    } else {
      TDanfe(aCanvas, nota, aModelo, aLogo).Desenhar(primeiro);
    }
    primeiro = false;
  }
}

}  // namespace krv::report
