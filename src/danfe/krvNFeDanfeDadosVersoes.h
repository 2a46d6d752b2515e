// The print data of each manual version: each class changes single fillers of its parent. 5.0a differs
// from 5.0 only by its stored version; 6.0 derives from 5.0.
#pragma once

#include <memory>

#include "danfe/krvNFeDanfeDados.h"

namespace krv {

class TkrvNFeDanfeDados202 : public TkrvNFeDanfeDadosBase {
public:
  TkrvNFeDanfeDados202() : TkrvNFeDanfeDados202(vm202a) {}
  int ObterTpEmis() override { return 1; }
  void ValidarAutorizacao() override;

protected:
  explicit TkrvNFeDanfeDados202(TVersaoManual aVersao) : TkrvNFeDanfeDadosBase(aVersao) {}
  void PreencherIdentificacao() override;
  void PreencherTransporte() override;
};

class TkrvNFeDanfeDados30 : public TkrvNFeDanfeDados202 {
public:
  TkrvNFeDanfeDados30() : TkrvNFeDanfeDados30(vm30) {}
  int ObterTpEmis() override;
  void ValidarAutorizacao() override;

protected:
  explicit TkrvNFeDanfeDados30(TVersaoManual aVersao) : TkrvNFeDanfeDados202(aVersao) {}
  void PreencherIdentificacao() override;
  void PreencherCodBarra() override;
};

class TkrvNFeDanfeDados40 : public TkrvNFeDanfeDados30 {
public:
  TkrvNFeDanfeDados40() : TkrvNFeDanfeDados40(vm40) {}

protected:
  explicit TkrvNFeDanfeDados40(TVersaoManual aVersao) : TkrvNFeDanfeDados30(aVersao) {}
  void PreencherIdentificacao() override;
  void PreencherTransporte() override;
  void PreencherItens(const std::string& aDet, const std::string& anItem) override;
};

class TkrvNFeDanfeDados50 : public TkrvNFeDanfeDados40 {
public:
  TkrvNFeDanfeDados50() : TkrvNFeDanfeDados50(vm50) {}

protected:
  explicit TkrvNFeDanfeDados50(TVersaoManual aVersao) : TkrvNFeDanfeDados40(aVersao) {}
};

class TkrvNFeDanfeDados50a : public TkrvNFeDanfeDados50 {
public:
  TkrvNFeDanfeDados50a() : TkrvNFeDanfeDados50(vm50a) {}
};

class TkrvNFeDanfeDados60 : public TkrvNFeDanfeDados50 {
public:
  TkrvNFeDanfeDados60() : TkrvNFeDanfeDados50(vm60) {}

protected:
  void PreencherItens(const std::string& aDet, const std::string& anItem) override;
  void PreencherMedicamentos(const std::string&) override {}
  void PreencherMedicamentoItem(const std::string& aDet) override;
  virtual void PreencherRastro(const std::string& aProd);
  virtual void PreencherDeclaracoesImportacao(const std::string& aProd);
};

// The print data of a manual version.
std::unique_ptr<TkrvNFeDanfeDadosBase> CriarDanfeDados(TVersaoManual aVersao);
// Installs the layout 3.0 print data as the one the engine creates for the contingency barcode.
void InstalarDanfeDados30();

}  // namespace krv
