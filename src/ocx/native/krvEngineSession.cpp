#include "ocx/native/krvEngineSession.h"

#include <exception>

#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeMarquellAdapter.h"
#include "engine/krvNFeDPEC.h"
#include "engine/krvNFeSCAN.h"
#include "engine/krvNFeTiposLog.h"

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
    TMemberIndex index = quelbix;
    Index(index, NFeSCANMembers());
    return index;
  }();
  static const TMemberIndex dpec = [] {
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

}  // namespace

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
  for (const TLogKind& kind : LogKinds())
    if (aNome == kind.Kind) FLastLogs[kind.DispId] = aFileName;
}

const TMemberRow& TkrvEngineSession::Find(std::int32_t aDispId, TMemberKind aKind) const {
  const auto found = FMembers.find(aDispId);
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
  return Guarded([&] {
    const std::lock_guard<std::mutex> lock(FLock);
    aBody();
  });
}

TBridgeStatus OpenSession(TEngineKind aKind, std::shared_ptr<const THostPaths> aPaths,
                          const TEngineFactory& aCreateEngine, std::unique_ptr<TEngineSession>& aSession) noexcept {
  aSession.reset();
  return Guarded([&] {
    auto session = std::make_unique<TkrvEngineSession>(aKind, std::move(aPaths), aCreateEngine());
    session->Initialize();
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
