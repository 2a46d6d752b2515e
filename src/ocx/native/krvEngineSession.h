// The native side of an automation object: its engine (owned), what it hands the engine, its last-log
// fields and the member frame. A member is a row of a table keyed by its DISPID; the frame converts the
// values, takes the target and turns every failure into a status with the Portuguese message.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ocx/krvEngineBridge.h"

namespace krv {
class TkrvCustomNFe;
class TkrvNFe;
class TkrvNFeSCAN;
class TkrvNFeDPEC;
class TkrvMarquellX;
}  // namespace krv

namespace krv::ocx {

class TkrvEngineSession;

// A failure's message with each of the engine's file names in it spelt as the host spells it (a Windows
// form under Wine): a name starts with "/" after a blank, a quote, "(" or "=", and runs to a quote or a
// line end, over a blank only when the next word goes on with a folder separator.
std::string HostSpelling(const THostPaths& aPaths, const std::string& aMessage);

// What a member reaches: the engine (taken as the class the member needs), the object's own fields.
class TMemberContext {
public:
  TMemberContext(TkrvEngineSession& aSession, const THostPaths& aPaths) : FSession(aSession), FPaths(aPaths) {}
  TkrvCustomNFe& Engine();  // fails with a clear message on an object that has no engine
  TkrvNFe& EngineNFe();
  TkrvNFeSCAN& EngineSCAN();
  TkrvNFeDPEC& EngineDPEC();
  // The engine's validator adapter; a clear failure when it has none.
  TkrvMarquellX& Validador();
  std::string& LastLog(std::int32_t aDispId);
  std::string ToEngine(const std::string& aPath) const { return FPaths.ToEngine(aPath); }

private:
  TkrvEngineSession& FSession;
  const THostPaths& FPaths;
};

enum class TMemberKind { mkProperty, mkReadOnly, mkMethod };

struct TMemberRow {
  std::int32_t DispId;
  const char* Name;
  TMemberKind Kind;
  bool Path;  // the property's value is a path: converted between host and engine forms
  std::function<TBridgeValue(TMemberContext&)> Get;
  std::function<void(TMemberContext&, const TBridgeValue&)> Put;
  std::function<TBridgeValue(TMemberContext&, std::vector<TBridgeValue>&)> Call;  // may set in/out arguments
};

// The member tables: IkrvCustomNFe, the last-log fields of the objects with a log hook, the members
// of IkrvQuelbix built so far, and the members the contingency interfaces add.
const std::vector<TMemberRow>& CustomNFeMembers();
const std::vector<TMemberRow>& LastLogMembers();
const std::vector<TMemberRow>& QuelbixMembers();
const std::vector<TMemberRow>& NFeSCANMembers();
const std::vector<TMemberRow>& NFeDPECXMembers();

// The log kinds that DoOnLog keeps, each with the DISPID of its last-log property.
struct TLogKind {
  const char* Kind;
  std::int32_t DispId;
};
const std::vector<TLogKind>& LogKinds();

class TkrvEngineSession final : public TEngineSession {
public:
  // aEngine may be empty (an object without engine); the session owns it.
  TkrvEngineSession(TEngineKind aKind, std::shared_ptr<const THostPaths> aPaths,
                    std::unique_ptr<TkrvCustomNFe> aEngine);
  ~TkrvEngineSession() override;

  // The steps of Initialize for the coclass: log hook and initial folders, as the kind has them.
  void Initialize();

  TBridgeStatus Get(std::int32_t aDispId, TBridgeValue& aValue) noexcept override;
  TBridgeStatus Put(std::int32_t aDispId, const TBridgeValue& aValue) noexcept override;
  TBridgeStatus Call(std::int32_t aDispId, std::vector<TBridgeValue>& aArgs,
                     TBridgeValue& aResult) noexcept override;
  // Arguments the caller does not read back.
  TBridgeStatus Call(std::int32_t aDispId, std::vector<TBridgeValue>&& aArgs, TBridgeValue& aResult) noexcept {
    return Call(aDispId, aArgs, aResult);
  }

  // The engine's OnLog handler: keeps the path of the newest log file of each kind.
  void DoOnLog(const std::string& aNome, const std::string& aID, const std::string& aFileName);

  TEngineKind Kind() const { return FKind; }
  TkrvCustomNFe* Engine() const { return FEngine.get(); }
  std::string& LastLog(std::int32_t aDispId) { return FLastLogs[aDispId]; }

private:
  const TMemberRow& Find(std::int32_t aDispId, TMemberKind aKind) const;
  template <class F>
  TBridgeStatus Guard(F&& aBody) noexcept;

  TEngineKind FKind;
  std::shared_ptr<const THostPaths> FPaths;
  const std::map<std::int32_t, const TMemberRow*>& FMembers;
  // The validator adapter the engine borrows: made before the engine's use and freed after the engine.
  std::unique_ptr<TkrvMarquellX> FValidador;
  std::unique_ptr<TkrvCustomNFe> FEngine;
  std::map<std::int32_t, std::string> FLastLogs;
  // Threading models Both and Neutral let COM call one object from several threads: one call at a time.
  std::mutex FLock;
};

// Creates the session of a coclass over the engine that aCreateEngine makes (none for an object without
// engine) and runs its Initialize; a failure comes back as a status with the message, and no session is
// handed out.
using TEngineFactory = std::function<std::unique_ptr<TkrvCustomNFe>()>;
TBridgeStatus OpenSession(TEngineKind aKind, std::shared_ptr<const THostPaths> aPaths,
                          const TEngineFactory& aCreateEngine, std::unique_ptr<TEngineSession>& aSession) noexcept;

}  // namespace krv::ocx
