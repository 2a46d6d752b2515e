// A layout 4.00 NF-e made for a test, the demo or a benchmark: valid against the official PL_009_V4
// schema, unsigned, issued in homologation by the test PKI's client company, with its access key and
// check digit computed. The NFe element declares the NF-e namespace and holds no line breaks.
//
//   std::string nfe = krv::test::NFeExemplo(krv::test::TNFeExemploOpcoes().ComNumero(7).ComItens(12));
//
// Uses the access-key routines of src/common: a program that calls it links krv_common.
#pragma once

#include <string>
#include <utility>

namespace krv::test {

struct TNFeExemploOpcoes {
  int Numero = 1;                          // nNF (and, with the series, the key)
  int Itens = 3;                           // det elements; about 1 KB each
  std::string CNPJEmitente = "12345678000195";
  std::string Destinatario = "99999999000191";  // the recipient's CNPJ (14 digits) or CPF (11)
  std::string TpEmis = "1";
  std::string Justificativa;               // when given: dhCont and xJust of a contingency
  bool RespTecnico = false;                // an infRespTec block (CNPJ, contact, e-mail, phone)
  std::string CUF = "35";                  // the issuer's state code (cUF and the key)
  std::string DhEmi;                       // the emission date-time; empty: now, on Brasília's clock
  std::string CNF;                         // the key's code; empty: one derived from the number

  TNFeExemploOpcoes& ComNumero(int aValor) { Numero = aValor; return *this; }
  TNFeExemploOpcoes& ComItens(int aValor) { Itens = aValor; return *this; }
  TNFeExemploOpcoes& ComTpEmis(std::string aValor, std::string aJustificativa = "") {
    TpEmis = std::move(aValor);
    Justificativa = std::move(aJustificativa);
    return *this;
  }
  TNFeExemploOpcoes& ComRespTecnico() { RespTecnico = true; return *this; }
  TNFeExemploOpcoes& ComCNPJEmitente(std::string aValor) { CNPJEmitente = std::move(aValor); return *this; }
  TNFeExemploOpcoes& ComDestinatario(std::string aValor) { Destinatario = std::move(aValor); return *this; }
  TNFeExemploOpcoes& ComCUF(std::string aValor) { CUF = std::move(aValor); return *this; }
  TNFeExemploOpcoes& ComDhEmi(std::string aValor) { DhEmi = std::move(aValor); return *this; }
  TNFeExemploOpcoes& ComCNF(std::string aValor) { CNF = std::move(aValor); return *this; }
};

std::string NFeExemplo(const TNFeExemploOpcoes& aOpcoes = {});

// Now as Brasília's clock shows it ("2026-01-10T10:00:00-03:00"), whatever this machine's zone: an
// authority refuses an emission time ahead of its own.
std::string AgoraEmBrasilia();

}  // namespace krv::test
