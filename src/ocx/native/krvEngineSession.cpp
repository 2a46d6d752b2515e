/*
 * Answers a host's reads, writes and method calls by finding the DISPID in the member index of the
 * object's kind and running that row against the engine. OpenSession builds a session and runs
 * Initialize before handing it out, so hooks and default folders are in place before the first
 * member call. Get, Put and Call run inside Guard, which holds the session's lock, turns
 * exceptions into a status and has HostSpelling rewrite file names in the message. The last-log
 * texts are shared state: DoOnLog stores them from the engine's log hook and the member rows reach
 * them through TMemberContext.
 */
#include "ocx/native/krvEngineSession.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>

#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeMarquellAdapter.h"
#include "engine/krvNFeDPEC.h"
#include "engine/krvNFeSCAN.h"
#include "common/krvNFeTiposLog.h"

namespace krv::ocx {

namespace {

// Why an object has no engine to act on: krvCustomNFe creates none.
const char* SemEngine(TEngineKind aKind) {
  if (aKind == TEngineKind::ekCustomNFe)
    return "O objeto krvCustomNFe não possui componente NF-e próprio: utilize o objeto krvQuelbix.";
  return "O objeto não possui componente NF-e.";
}

// The engine taken as the class a member needs.
template <class T>
T& EngineAs(TkrvCustomNFe& aEngine, const char* aClassName) {
  auto* engine = dynamic_cast<T*>(&aEngine);
  if (!engine) throw rtl::Exception(rtl::Format("Conversão de tipo inválida: o componente não é um %s.", {aClassName}));
  return *engine;
}

using TMemberIndex = std::map<std::int32_t, const TMemberRow*>;

// A DISPID already in the index is overwritten, so the table added last wins and a derived
// interface can replace a base row. The stored pointers stay valid because the tables are static
// vectors.
void Index(TMemberIndex& aIndex, const std::vector<TMemberRow>& aRows) {
  for (const TMemberRow& row : aRows) aIndex[row.DispId] = &row;
}

// The members each coclass answers: its default interface and every interface that one derives from.
const TMemberIndex& MembersOf(TEngineKind aKind) {
  static const TMemberIndex custom = [] {
    TMemberIndex index;
    Index(index, CustomNFeMembers());
    return index;
  }();
  static const TMemberIndex quelbix = [] {
    TMemberIndex index;
    Index(index, CustomNFeMembers());
    Index(index, LastLogMembers());
    Index(index, QuelbixMembers());
    return index;
  }();
  static const TMemberIndex scan = [] {
    // Copies the finished quelbix index, which must therefore be declared above this one. Only
    // pointers are copied; the rows themselves are shared.
    TMemberIndex index = quelbix;
    Index(index, NFeSCANMembers());
    return index;
  }();
  static const TMemberIndex dpec = [] {
    // Starts from custom, not from quelbix, so numbers found only in the last-log or Quelbix
    // tables are unknown to this kind.
    TMemberIndex index = custom;
    Index(index, NFeDPECXMembers());
    return index;
  }();
  switch (aKind) {
    case TEngineKind::ekNFe:
      return quelbix;
    case TEngineKind::ekNFeSCAN:
      return scan;
    case TEngineKind::ekNFeDPEC:
      return dpec;
    case TEngineKind::ekCustomNFe:
      break;
  }
  return custom;
}

// A name of the engine starts with "/" and a name character: a lone "/" between words is text.
bool InicioDeCaminho(const std::string& aTexto, std::size_t i) {
  if (aTexto[i] != '/' || i + 1 >= aTexto.size()) return false;
  const char depois = aTexto[i + 1];
  if (depois == '/' || depois == ' ' || depois == '"' || depois == '\'' || depois == '\r' || depois == '\n' ||
      depois == '\t')
    return false;
  if (i == 0) return true;
  // The character before decides: in "erro em /tmp/a.xml" the slash follows a blank and opens a
  // name, while in "e/ou" it follows a letter and stays text.
  const char antes = aTexto[i - 1];
  return antes == ' ' || antes == '"' || antes == '\'' || antes == '(' || antes == '=' || antes == '\t' ||
         antes == '\n';
}

bool FimDeCaminho(char c) { return c == '"' || c == '\'' || c == '\r' || c == '\n' || c == '\t'; }

bool SeparadorDePalavra(char c) { return c == ' ' || FimDeCaminho(c); }

// The sentence's own punctuation after a name is not part of it.
std::string_view SemPontuacaoFinal(std::string_view aTexto) {
  // Stops at one character, so a name never shrinks to nothing and the loop in HostSpelling moves
  // forward on each pass.
  while (aTexto.size() > 1 && std::string_view(".,;:)").find(aTexto.back()) != std::string_view::npos)
    aTexto.remove_suffix(1);
  return aTexto;
}

}  // namespace

std::string HostSpelling(const THostPaths& aPaths, const std::string& aMessage) {
  const std::size_t n = aMessage.size();
  std::string saida;
  saida.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    if (!InicioDeCaminho(aMessage, i)) {
      saida += aMessage[i++];
      continue;
    }
    std::size_t fim = i;
    while (fim < n && !FimDeCaminho(aMessage[fim])) {
      if (aMessage[fim] == ' ') {
        // A blank inside a name: the next word goes on with a folder separator and holds no markup.
        const std::size_t palavra = fim + 1;
        std::size_t fimPalavra = palavra;
        while (fimPalavra < n && !SeparadorDePalavra(aMessage[fimPalavra])) ++fimPalavra;
        const std::string_view texto =
            SemPontuacaoFinal(std::string_view(aMessage).substr(palavra, fimPalavra - palavra));
        // In "/home/meus dados/nota.xml" the word after the blank holds a "/", so the name goes
        // on. In "/tmp/a.xml não existe" the next word has none, and the name ends before the
        // blank.
        if (texto.find('/') == std::string_view::npos || texto.find_first_of("<>:|*?") != std::string_view::npos)
          break;
      }
      ++fim;
    }
    const std::string caminho(SemPontuacaoFinal(std::string_view(aMessage).substr(i, fim - i)));
    // Advances by the trimmed length, not to fim, so the final "." of a sentence is still copied
    // as plain text.
    i += caminho.size();
    // A folder and a name in it at least: "/s" alone is more likely an option than a file.
    if (caminho.find('/', 1) == std::string::npos) {
      saida += caminho;
      continue;
    }
    const std::string host = aPaths.ToHost(caminho);
    // Only a result with a drive letter, such as "C:\nota.xml", replaces the name; any other
    // result keeps the engine's spelling.
    const bool unidade = host.size() >= 2 && std::isalpha(static_cast<unsigned char>(host[0])) && host[1] == ':';
    saida += unidade ? host : caminho;
  }
  return saida;
}


TkrvCustomNFe& TMemberContext::Engine() {
  TkrvCustomNFe* engine = FSession.Engine();
  if (!engine) throw rtl::Exception(SemEngine(FSession.Kind()));
  return *engine;
}

TkrvNFe& TMemberContext::EngineNFe() { return EngineAs<TkrvNFe>(Engine(), "TkrvNFe"); }
TkrvNFeSCAN& TMemberContext::EngineSCAN() { return EngineAs<TkrvNFeSCAN>(Engine(), "TkrvNFeSCAN"); }
TkrvNFeDPEC& TMemberContext::EngineDPEC() { return EngineAs<TkrvNFeDPEC>(Engine(), "TkrvNFeDPEC"); }

TkrvMarquellX& TMemberContext::Validador() {
  TkrvMarquellX* validador = Engine().ComponentePruvor();
  if (!validador) throw rtl::Exception("Este objeto não possui o validador de XML.");
  return *validador;
}

std::string& TMemberContext::LastLog(std::int32_t aDispId) { return FSession.LastLog(aDispId); }

const std::vector<TLogKind>& LogKinds() {
  // Kinds compare whole and case-sensitively; each sets one last-log property.
  static const std::vector<TLogKind> kinds = {
      {kLogEnvioLote, 501},
      {kLogEnvioLoteSincrono, 501},
      {kLogRecibo, 304},
      {kLogProcessamentoRecibo, 502},
      {kLogSituacao, 502},
      {kLogCancelamento, 383},
      {kLogRetornoCancelamentoEvento, 383},
      {kLogPedidoCancelamento, 929},
      {kLogEnvioCancelamentoEvento, 929},
      {kLogRetornoDFe, 360},
      {kLogInutilizacao, 366},
      {kLogPedidoInutilizacao, 368},
      {kLogEnvioManifestacao, 373},
      {kLogRetornoManifestacao, 374},
  };
  return kinds;
}

TkrvEngineSession::TkrvEngineSession(TEngineKind aKind, std::shared_ptr<const THostPaths> aPaths,
                                     std::unique_ptr<TkrvCustomNFe> aEngine)
    : FKind(aKind), FPaths(std::move(aPaths)), FMembers(MembersOf(aKind)), FEngine(std::move(aEngine)) {}

TkrvEngineSession::~TkrvEngineSession() = default;

void TkrvEngineSession::Initialize() {
  if (!FEngine) return;
  // The hook captures this, which stays valid because the session is on the heap and owns the
  // engine.
  if (FKind == TEngineKind::ekNFe || FKind == TEngineKind::ekNFeSCAN)
    FEngine->SetOnLog([this](const std::string& aNome, const std::string& aID, const std::string& aFileName) {
      DoOnLog(aNome, aID, aFileName);
    });
  // The NF-e objects (the SCAN one too) audit through an adapter of their own.
  if (FKind == TEngineKind::ekNFe || FKind == TEngineKind::ekNFeSCAN) {
    FValidador = std::make_unique<TkrvMarquellX>();
    FEngine->SetComponentePruvor(FValidador.get());
  }
  FEngine->SetDiretorioTemplates("Templates\\");
  FEngine->SetDiretorioLog("Log\\");
  if (FKind != TEngineKind::ekNFeDPEC) FEngine->SetDiretorioEsquemas("Esquemas\\");
}

void TkrvEngineSession::DoOnLog(const std::string& aNome, const std::string&, const std::string& aFileName) {
  // Kinds may share a number: both batch kinds write 501, where the later file replaces the
  // earlier. A kind missing from the table changes nothing.
  for (const TLogKind& kind : LogKinds())
    if (aNome == kind.Kind) FLastLogs[kind.DispId] = aFileName;
}

const TMemberRow& TkrvEngineSession::Find(std::int32_t aDispId, TMemberKind aKind) const {
  const auto found = FMembers.find(aDispId);
  // Asking for mkReadOnly means "readable" and also accepts mkProperty. Get can thus read Versao
  // (911), while Put, which asks for mkProperty, is refused.
  const bool matches = found != FMembers.end() &&
                       (aKind == TMemberKind::mkMethod ? found->second->Kind == TMemberKind::mkMethod
                        : aKind == TMemberKind::mkProperty ? found->second->Kind == TMemberKind::mkProperty
                                                           : found->second->Kind != TMemberKind::mkMethod);
  if (!matches) throw rtl::Exception(rtl::Format("Membro %d não encontrado.", {aDispId}));
  return *found->second;
}

// Runs a body that may throw: every failure becomes a status with its message.
template <class F>
TBridgeStatus Guarded(F&& aBody) noexcept {
  try {
    aBody();
    return {};
  } catch (const rtl::Exception& e) {
    return {kResultUnexpected, e.Message()};
  } catch (const std::exception& e) {
    return {kResultUnexpected, e.what()};
  } catch (...) {
    return {kResultUnexpected, "Erro inesperado no componente NF-e."};
  }
}

template <class F>
TBridgeStatus TkrvEngineSession::Guard(F&& aBody) noexcept {
  TBridgeStatus status = Guarded([&] {
    // The mutex is not recursive, so a row must not call Get, Put or Call on its own session.
    // DoOnLog takes no lock, since the engine may fire it inside a member call that already holds
    // this one.
    const std::lock_guard<std::mutex> lock(FLock);
    aBody();
  });
  if (!status.Ok() && FPaths) {
    try {
      status.Message = HostSpelling(*FPaths, status.Message);
    } catch (...) {
      // The engine's spelling is still the failure's message.
    }
  }
  return status;
}

TBridgeStatus OpenSession(TEngineKind aKind, std::shared_ptr<const THostPaths> aPaths,
                          const TEngineFactory& aCreateEngine, std::unique_ptr<TEngineSession>& aSession) noexcept {
  aSession.reset();
  return Guarded([&] {
    auto session = std::make_unique<TkrvEngineSession>(aKind, std::move(aPaths), aCreateEngine());
    session->Initialize();
    // Reached only when Initialize succeeded; after an exception the local session is destroyed
    // and the caller's pointer stays empty.
    aSession = std::move(session);
  });
}

TBridgeStatus TkrvEngineSession::Get(std::int32_t aDispId, TBridgeValue& aValue) noexcept {
  return Guard([&] {
    const TMemberRow& row = Find(aDispId, TMemberKind::mkReadOnly);
    TMemberContext context(*this, *FPaths);
    aValue = row.Get(context);
    if (row.Path) aValue.Text = FPaths->ToHost(aValue.Text);
  });
}

TBridgeStatus TkrvEngineSession::Put(std::int32_t aDispId, const TBridgeValue& aValue) noexcept {
  return Guard([&] {
    const TMemberRow& row = Find(aDispId, TMemberKind::mkProperty);
    TMemberContext context(*this, *FPaths);
    if (!row.Path) return row.Put(context, aValue);
    // The caller's value is const, so the path is converted in a copy.
    TBridgeValue value = aValue;
    value.Text = FPaths->ToEngine(value.Text);
    row.Put(context, value);
  });
}

TBridgeStatus TkrvEngineSession::Call(std::int32_t aDispId, std::vector<TBridgeValue>& aArgs,
                                      TBridgeValue& aResult) noexcept {
  return Guard([&] {
    const TMemberRow& row = Find(aDispId, TMemberKind::mkMethod);
    TMemberContext context(*this, *FPaths);
    aResult = row.Call(context, aArgs);
  });
}

}  // namespace krv::ocx
