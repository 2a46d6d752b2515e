// The items of an ICMS suspension-extension request (events 111500/111501): entry i of Itens is an item
// number (nItem), entry i of Quantidade its quantity. The events component owns one; its builder reads the
// two lists pairwise.
#pragma once

#include <string>

#include "rtl/StringList.h"

namespace krv {

class TkrvAdicionaPedidoProrrogacao {
public:
  const rtl::TStringList& Itens() const { return FItens; }
  const rtl::TStringList& Quantidade() const { return FQuantidade; }
  // Both lists grow together, so they always have the same length.
  void AdicionarItens(std::string aPedido, std::string aQuantidade) {
    FItens.Add(std::move(aPedido));
    FQuantidade.Add(std::move(aQuantidade));
  }
  void LimparLista() {
    FQuantidade.Clear();
    FItens.Clear();
  }

private:
  rtl::TStringList FItens;
  rtl::TStringList FQuantidade;
};

}  // namespace krv
