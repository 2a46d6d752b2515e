// The four normalisation rules: they correct values of the invoice before its XML is written and never
// report a violation. "NULL" marks a field the writers leave out.
#pragma once

#include "rules/krvRule.h"

namespace krv {

// A foreign recipient (UF_E12 "EX") has no CNPJ and no CPF.
class TkrvNFeKorva1 : public TkrvNFeRule {
public:
  using TkrvNFeRule::TkrvNFeRule;
  void execute() override;
};

// A recipient with a CPF has no CNPJ.
class TkrvNFeKorva2 : public TkrvNFeRule {
public:
  using TkrvNFeRule::TkrvNFeRule;
  void execute() override;
};

// A missing numeric code takes the invoice number.
class TkrvNFeKorva3 : public TkrvNFeRule {
public:
  using TkrvNFeRule::TkrvNFeRule;
  void execute() override;
};

// A missing application version becomes "1.0".
class TkrvNFeKorva4 : public TkrvNFeRule {
public:
  using TkrvNFeRule::TkrvNFeRule;
  void execute() override;
};

}  // namespace krv
