// The complementary-information box: the note's own texts, taxpayer observations and the generated
// texts, cut into the part printed on the first page and its continuation.
#include "common/krvNFeUtils.h"
#include "common/krvNFeXmlUtils.h"
#include "danfe/krvDanfeFormat.h"
#include "danfe/krvNFeDanfeDados.h"
#include "interop/tarnwick/report/krvImpressaoNomes.h"
#include "rtl/Strings.h"

namespace krv {

namespace {
// Juntar ends its lines with this, and QuebrarLinhasInfCpl looks for the same pair when it joins
// them again.
constexpr std::string_view kQuebra = "\r\n";

// Drops the markers and keeps the text between them.
std::string RemoverCDATA(const std::string& aTexto) {
  return rtl::StringReplace(rtl::StringReplace(aTexto, "<![CDATA[", ""), "]]>", "");
}
std::string Dinheiro(std::string_view aTag, std::string_view aXml) { return FormatarValor(ObterValorTag(aTag, aXml)); }
// Has no value when the text is not a number, so callers can tell that from a zero.
std::optional<double> Numero(std::string_view aTag, std::string_view aXml) {
  return NumeroPonto(ObterValorTag(aTag, aXml));
}

// Lines split at CR LF, CR or LF; a final line break starts no line.
std::vector<std::string> Linhas(const std::string& aTexto) {
  std::vector<std::string> linhas;
  std::string atual;
  for (std::size_t i = 0; i < aTexto.size(); ++i) {
    const char c = aTexto[i];
    if (c == '\r' || c == '\n') {
      linhas.push_back(atual);
      atual.clear();
      // Steps over the LF of a CR LF pair, which would otherwise count as an additional empty
      // line. "a\r\n\r\nb" gives "a", "" and "b".
      if (c == '\r' && i + 1 < aTexto.size() && aTexto[i + 1] == '\n') ++i;
    } else {
      atual += c;
    }
  }
  // Keeps a last line that has no break after it.
  if (!atual.empty()) linhas.push_back(atual);
  return linhas;
}
// Every line gets a break, the last one too, and no lines give an empty string. DividirInfCpl
// relies on the latter to see that nothing is left over.
std::string Juntar(const std::vector<std::string>& aLinhas) {
  std::string texto;
  for (const std::string& linha : aLinhas) texto += linha + std::string(kQuebra);
  return texto;
}
}  // namespace

// Rewraps the text by words and forgets its original lines. Words are gathered in atual and
// finished lines in linhas; once the box counts as full, the first part is fixed and all further
// words go to Resto. A word is never cut, so one longer than aMaxCol makes a longer line.
TInfCplDividida QuebrarLinhasInfCpl(int aMaxCol, int aMaxRow, const std::string& aTexto) {
  TInfCplDividida saida;
  // Breaks turn into spaces so that the last word of a line does not merge with the first of the
  // next; the double spaces this may create are then reduced.
  const std::string texto = rtl::StringReplace(rtl::StringReplace(aTexto, "\r\n", " "), "  ", " ");
  const std::vector<std::string> palavras = rtl::Split(texto, ' ');
  const auto tamanho = [](const std::string& s) { return static_cast<long long>(rtl::Utf8Length(s)); };
  // Widened before multiplying, so large limits do not overflow an int. The limit is a number of
  // characters, not of lines.
  const long long limite = static_cast<long long>(aMaxCol) * aMaxRow;
  std::vector<std::string> linhas;
  std::string atual;
  bool cheio = false;
  for (std::size_t i = 0; i < palavras.size(); ++i) {
    const std::string& palavra = palavras[i];
    const bool ultima = i + 1 == palavras.size();
    // There is no way back from full: from here on words are collected, and they reach Resto when
    // the last one has been read.
    if (cheio) {
      atual += palavra + " ";
      if (ultima) saida.Resto += atual;
    } else if (tamanho(atual + palavra) < aMaxCol) {
      // The comparison is strict because a space follows the word. With aMaxCol 10, "abcd " plus
      // "efgh" is 9 characters and fits, filling the line to 10; a five-letter word would start a
      // new line.
      atual += palavra + " ";
      if (ultima) {
        linhas.push_back(atual);
        saida.Primeira = Juntar(linhas);
        linhas.clear();
      }
    } else {
      // At the start of the text atual is still empty, and a first word too long for a line must
      // not leave a blank line before it.
      if (!rtl::Trim(atual).empty()) linhas.push_back(atual);
      // The current line is counted again although it is already among the lines.
      cheio = tamanho(Juntar(linhas) + atual + palavra) >= limite;
      // The word that did not fit opens the next line, or the continuation if the box has just
      // become full.
      atual = palavra + " ";
      if (ultima) {
        // No later pass will deliver this word, so it is placed at once: in the continuation when
        // full, otherwise as the last line of the first part.
        if (cheio) saida.Resto = atual;
        else linhas.push_back(atual);
        saida.Primeira = Juntar(linhas);
        linhas.clear();
      } else if (cheio) {
        // Full with no line yet means that the very first word exceeds the box. It is printed on
        // the first page all the same and removed from atual so that it does not appear twice.
        if (rtl::Trim(Juntar(linhas)).empty()) {
          saida.Primeira = atual;
          atual.clear();
        } else {
          saida.Primeira = Juntar(linhas);
          linhas.clear();
        }
      }
    }
  }
  // Wrapping turned the breaks around this heading into spaces; they are put back in the
  // continuation. The wording must match the heading that PreencherInfCpl adds.
  saida.Resto = rtl::StringReplace(saida.Resto, "Observações destinadas ao Fisco: ",
                                   "\r\nObservações destinadas ao Fisco:\r\n");
  return saida;
}

// Splits the text in one of two ways: by words with aQuebrar, otherwise line by line with cuts at
// exactly aMaxCol characters. In both cases lengths are counted in characters, not bytes, so
// accented letters count once.
TInfCplDividida DividirInfCpl(const std::string& aTexto, int aMaxRow, int aMaxCol, bool aQuebrar) {
  std::vector<std::string> linhas = Linhas(aTexto);
  TInfCplDividida saida;
  if (aQuebrar) {
    // Splitting and joining first turns lone CR or LF into CR LF, the one form of break the word
    // wrapping replaces.
    saida = QuebrarLinhasInfCpl(aMaxCol, aMaxRow, Juntar(linhas));
  } else if (aMaxCol < 1) {
    // No line can take a character: everything goes to the continuation, as with no lines at all.
    saida.Resto = Juntar(linhas);
  } else {
    std::vector<std::string> primeira;
    std::size_t proxima = 0;
    // Every pass consumes a line, shortens one or leaves the loop. That needs aMaxCol to be at
    // least 1, which the branch before ensures.
    while (proxima < linhas.size()) {
      // A negative row count is raised to zero before the cast, since it would otherwise become a
      // huge unsigned number.
      if (primeira.size() < static_cast<std::size_t>(std::max(aMaxRow, 0))) {
        std::string& linha = linhas[proxima];
        if (rtl::Utf8Length(linha) <= static_cast<std::size_t>(aMaxCol)) {
          if (!linha.empty()) primeira.push_back(linha);  // an empty line adds no line
          ++proxima;
        } else {
          primeira.push_back(rtl::Utf8LeftStr(linha, static_cast<std::size_t>(aMaxCol)));
          // The remainder stays at the same index and is handled by the next pass. With 10 columns
          // a line of 25 characters gives rows of 10, 10 and 5.
          linha = rtl::Utf8Copy(linha, static_cast<std::size_t>(aMaxCol) + 1, rtl::Utf8Length(linha));
        }
      }
      // Tested after each step, so the remainder of a half-printed line opens the continuation:
      // with 2 rows, the line of 25 characters leaves 5 for it. With aMaxRow zero or below, all
      // lines go there on the first pass.
      if (static_cast<long long>(primeira.size()) >= aMaxRow) {
        saida.Resto = Juntar({linhas.begin() + static_cast<std::ptrdiff_t>(proxima), linhas.end()});
        break;
      }
    }
    saida.Primeira = Juntar(primeira);
  }
  // The heading is added when there is something to continue, so an empty Resto still means that
  // there is no continuation.
  if (!saida.Resto.empty()) saida.Resto = "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES\r\n" + saida.Resto;
  return saida;
}

// Needs the note's nNF and the volume table to be filled already, because the observation rows and
// the volume text read them.
void TkrvNFeDanfeDadosBase::PreencherInfCpl() {
  table::TTable& dados = Dados();
  // Interstate sharing of the ICMS.
  const std::string icmsUFDest = ObterValorTagFilho("total", "vICMSUFDest", fXmlNF);
  const std::string fcpUFDest = ObterValorTagFilho("total", "vFCPUFDest", fXmlNF);
  const std::string icmsUFRemet = ObterValorTagFilho("total", "vICMSUFRemet", fXmlNF);
  dados.FieldByName(impressao::vICMSUFDest).SetAsString(FormatarValor(icmsUFDest));
  dados.FieldByName(impressao::vICMSUFRemet).SetAsString(FormatarValor(icmsUFRemet));
  dados.FieldByName(impressao::vFCPUFDest).SetAsString(FormatarValor(fcpUFDest));
  std::string partilha;
  if (FMensagemPartilhaAutomatica) {
    const auto texto = [](const std::string& aValor, std::string_view aTitulo) {
      // The XML text itself is compared, so an absent amount and one written "0.00" add no line.
      return aValor.empty() || aValor == "0.00" ? std::string() : "\r\n" + std::string(aTitulo) + FormatarValor(aValor);
    };
    partilha = texto(fcpUFDest, "Total do ICMS relativo Fundo de Combate à Pobreza para a UF do destinatário: ") +
               texto(icmsUFDest, "Total do ICMS interestadual para a UF do destinatário: ") +
               texto(icmsUFRemet, "Total do ICMS interestadual para a UF do remetente: ");
  }
  const std::string infAdic = MontarTag("infAdic", fXmlNF, true);
  std::string fisco = RemoverCDATA(ObterValorTag("infAdFisco", infAdic));
  // PreencherObsCont works on escaped text and returns it that way, so it is unescaped here.
  const std::string obs = TkrvTarnUtils::Unescape(RemoverCDATA(PreencherObsCont(infAdic)));
  const std::string dup = !ObterValorTag("nDup", fXmlNF).empty() && FImprimirDuplicata ? MontarTextoDuplicatas() : "";
  const std::string fcp = FMensagemFCP ? MontarTextoFCP() : "";
  const std::string deson = FMensagemIcmsDesonerado ? MontarTextoIcmsDesonerado() : "";
  if (!fisco.empty()) fisco = "\r\nObservações destinadas ao Fisco:\r\n" + fisco;
  const std::string mono = FMensagemIcmsMonofasico ? MontarTextoIcmsMonofasico() : "";
  const std::string texto =
      MontarTextoVolumes() + dup + ObterValorTag("infCpl", infAdic) + fisco + partilha + obs + fcp + deson + mono;
  // The pieces are joined before the split because the row and column limits hold for the whole
  // box. Their order in the sum is the printed order.
  const TInfCplDividida partes = DividirInfCpl(texto, fInfCplMaxRow, fInfCplMaxCol, FInfCplQuebrarLinhaAut);
  // infCpl was joined with its CDATA markers still in place, so they are removed from both parts
  // here.
  dados.FieldByName(impressao::ObsContribuinte).SetAsString(RemoverCDATA(partes.Primeira));
  dados.FieldByName(impressao::ContinuaObsContribuinte).SetAsString(RemoverCDATA(partes.Resto));
}

// Does two jobs: it adds one row per observation to DadosObsCont and returns the text for the
// information box.
std::string TkrvNFeDanfeDadosBase::PreencherObsCont(const std::string& aInfAdic) {
  // The free texts were unescaped with the group; they are escaped back so that the group parses.
  std::string copia = aInfAdic;
  for (std::string_view tag : {"infCpl", "infAdFisco"}) {
    const std::string valor = ObterValorTag(tag, aInfAdic);
    if (!valor.empty()) copia = rtl::StringReplace(copia, valor, EscaparEntidadesXml(valor));
  }
  copia = TkrvTarnUtils::Escape(copia);
  std::vector<std::string> nos;
  try {
    // Parsing comes before the first table access, so a failure leaves no row half written.
    nos = SelecionarPorNome(copia, "obsCont");
  } catch (const ETarnwickException&) {
    return {};  // an observation whose text breaks the group gives no rows
  }
  table::TTable& dados = Dados();
  table::TTable& obsCont = *DataSet(TDanfeDataSet::DadosObsCont);
  std::string texto;
  for (std::size_t indice = 0; indice < nos.size(); ++indice) {
    const std::string xCampo = TkrvNFeXmlUtils::GetXMLAttribute(nos[indice], "obsCont", "xCampo", FDiretorioLogErro);
    const std::string xTexto = ObterValorTag("xTexto", nos[indice]);
    // The switch governs the printed text; the table rows below are written either way.
    if (FImprimirObsCont) texto = " " + (texto + xCampo) + ": " + xTexto + "\r\n";
    // The note's own row has room for one observation and takes the first.
    if (indice == 0) {
      dados.FieldByName(impressao::IdentCampo).SetAsString(xCampo);
      dados.FieldByName(impressao::ContCampo).SetAsString(xTexto);
    }
    obsCont.Append();
    obsCont.FieldByName(impressao::nNF).SetAsString(dados.FieldByName(impressao::nNF).AsString());
    obsCont.FieldByName(impressao::xCampo).SetAsString(xCampo);
    obsCont.FieldByName(impressao::xTexto).SetAsString(xTexto);
    obsCont.Post();
  }
  return texto;
}

std::string TkrvNFeDanfeDadosBase::MontarTextoDuplicatas() {
  std::string texto;
  for (const std::string& dup : SelecionarNaNota("dup")) {
    const std::string dVenc = ObterValorTag("dVenc", dup);
    // The due date is turned round by position: "2024-03-15" gives "15", "03" and "2024", printed
    // as 15/03/2024.
    texto += "Parcela Num.: " + ObterValorTag("nDup", dup) + ", Venc.: " + rtl::Utf8Copy(dVenc, 9, 2) + "/" +
             rtl::Utf8Copy(dVenc, 6, 2) + "/" + rtl::Utf8Copy(dVenc, 1, 4) + ", Valor: " + Dinheiro("vDup", dup) +
             "\r\n";
  }
  return texto;
}

std::string TkrvNFeDanfeDadosBase::MontarTextoVolumes() {
  table::TTable& vol = *DataSet(TDanfeDataSet::vol);
  // A single volume, or none, adds no text; the list starts with the second.
  if (!FImprimirVolume || vol.RecordCount() <= 1) return {};
  std::string texto;
  // Moves the table's cursor and leaves it at the end, so a caller cannot count on the row that
  // was current before.
  for (vol.First(); !vol.Eof(); vol.Next()) {
    const std::string especie = vol.FieldByName(impressao::VolEspecie).AsString(),
                      marca = vol.FieldByName(impressao::VolMarca).AsString(),
                      numeracao = vol.FieldByName(impressao::VolNumeracao).AsString(),
                      quantidade = vol.FieldByName(impressao::VolQuantidade).AsString(),
                      pesoLiquido = vol.FieldByName(impressao::VolPesoLiquido).AsString();
    // A row with none of the five values would print as bare labels and is skipped.
    if ((especie + marca + numeracao + quantidade + pesoLiquido).empty()) continue;
    texto += "Esp.: " + especie + " Marca: " + marca + " Num.: " + numeracao + " Qtd.: " + quantidade +
             " P.Liq.: " + pesoLiquido + "\r\n";
  }
  return texto;
}

std::string TkrvNFeDanfeDadosBase::MontarTextoFCP() {
  const std::string total = MontarTag("total", fXmlNF);
  // The break is returned even when no total is above zero, so this text is never empty.
  std::string texto = "\r\n";
  static constexpr std::pair<std::string_view, std::string_view> kTotais[] = {
      {"vFCP", "Total FCP R$:"}, {"vFCPST", "Total FCP ST R$:"}, {"vFCPSTRet", "Total FCP ST Retido Ant. R$:"}};
  for (const auto& [tag, titulo] : kTotais)
    if (const auto valor = Numero(tag, total); valor && *valor > 0)
      texto += std::string(titulo) + Dinheiro(tag, total) + "\r\n";
  return texto;
}

std::string TkrvNFeDanfeDadosBase::MontarTextoIcmsDesonerado() {
  const std::string desonerado = Dinheiro("vICMSDeson", MontarTag("ICMSTot", fXmlNF));
  // Separators are removed for the comparison with zero alone: "1.234,56" becomes 123456, wrong in
  // scale but right in sign. The text printed is the formatted amount.
  const auto valor = MoedaBR(rtl::StringReplace(rtl::StringReplace(desonerado, ".", ""), ",", ""));
  return valor && *valor > 0 ? " Valor do ICMS Desonerado: " + desonerado : std::string();
}

std::string TkrvNFeDanfeDadosBase::MontarTextoIcmsMonofasico() {
  const std::string total = MontarTag("total", fXmlNF);
  const auto frase = [&](std::string_view aTitulo, std::string_view aTagBase,
                         std::string_view aTagValor) -> std::string {
    const auto base = Numero(aTagBase, total);
    // A missing, zero or negative base gives no sentence, which also keeps the division below from
    // dividing by zero.
    if (!base || *base <= 0) return {};
    const double valor = Numero(aTagValor, total).value_or(0);
    // The rate is worked out from the totals: a base of 1000 and a tax of 1500 give 1.5. It is
    // thus an average over the items, unlike the rate MontarObsItem reads from the item itself.
    return std::string(aTitulo) + ": BC " + FormatarValor(NumeroCurto(*base, '.')) + " (em litros); Alíquota: R$ " +
           FormatarValor(NumeroCurto(valor / *base, '.')) + "; ICMS mono: R$ " + FormatarValor(NumeroCurto(valor, '.'));
  };
  std::string texto;
  if (const std::string propria = frase("ICMS monofásico próprio", "qBCMono", "vICMSMono"); !propria.empty())
    texto = "\r\n" + propria + "\r\n";
  if (const std::string retencao = frase("ICMS monofásico sujeito a retenção", "qBCMonoReten", "vICMSMonoReten");
      !retencao.empty())
    texto += retencao + "\r\n";
  // MontarTag gives the empty pair when the group is absent, so any other result means that an
  // item of the note carries it.
  if (MontarTag("ICMS53", fXmlNF) != "<ICMS53></ICMS53>")
    texto += "ICMS monofásico sobre combustíveis diferido conforme Convênio ICMS 199/2022\r\n";
  if (MontarTag("ICMS61", fXmlNF) != "<ICMS61></ICMS61>")
    texto += "ICMS monofásico sobre combustíveis cobrado anteriormente conforme Convênio ICMS 199/2022";
  return texto;
}

}  // namespace krv
