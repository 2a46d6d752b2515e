/*
 * Each rule first runs the base check for a DataSet, then rewrites fields of the invoice in place.
 */
#include "rules/krvRulesKorva.h"

#include "rtl/Strings.h"

namespace krv {

void TkrvNFeKorva1::execute() {
  TkrvNFeRule::execute();
  if (Dados().Campo("UF_E12").AsString() == "EX") {
    Dados().Campo("CNPJ_E02").SetAsString("");
    Dados().Campo("CPF_E03").SetAsString("NULL");
  }
}

void TkrvNFeKorva2::execute() {
  TkrvNFeRule::execute();
  const std::string cpf = Dados().Campo("CPF_E03").AsString();
  // The marker is recognised in any letter case. After Korva1 has marked a foreign recipient's
  // CPF, this test leaves the emptied CNPJ alone.
  if (!cpf.empty() && rtl::UpperCase(cpf) != "NULL") Dados().Campo("CNPJ_E02").SetAsString("NULL");
}

void TkrvNFeKorva3::execute() {
  TkrvNFeRule::execute();
  const std::string cNF = Dados().Campo("cNF_B03").AsString();
  // A code of "0" counts as missing too.
  if (cNF.empty() || cNF == "0") Dados().Campo("cNF_B03").SetAsString(Dados().Campo("nNF_B08").AsString());
}

void TkrvNFeKorva4::execute() {
  TkrvNFeRule::execute();
  if (Dados().Campo("verProc_B27").AsString().empty()) Dados().Campo("verProc_B27").SetAsString("1.0");
}

}  // namespace krv
