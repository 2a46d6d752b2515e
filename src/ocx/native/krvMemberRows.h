// Builders of member rows. A property that reads and writes one member of the engine, of its DANFE
// settings or of its e-mail settings is named by its two accessors; the target object follows from the
// accessors' class, and the calls go through them (virtual accessors stay virtual).
#pragma once

#include <type_traits>

#include "common/krvNFeData.h"
#include "rtl/Exception.h"
#include "engine/krvNFe.h"
#include "engine/krvNFeDPEC.h"
#include "engine/krvNFeMarquellAdapter.h"
#include "engine/krvNFeSCAN.h"
#include "ocx/native/krvEngineSession.h"

namespace krv::ocx {

inline constexpr bool kPath = true;

// A method's arguments as the host passed them, by their place.
using TArgumentos = std::vector<TBridgeValue>;

template <class M>
struct TMemberClass;
template <class R, class C, class... A>
struct TMemberClass<R (C::*)(A...)> {
  using Type = C;
};
template <class R, class C, class... A>
struct TMemberClass<R (C::*)(A...) const> {
  using Type = C;
};

template <class C>
C& TargetOf(TMemberContext& aContext);
template <>
inline TkrvCustomNFe& TargetOf<TkrvCustomNFe>(TMemberContext& aContext) {
  return aContext.Engine();
}
template <>
inline TkrvNFe& TargetOf<TkrvNFe>(TMemberContext& aContext) {
  return aContext.EngineNFe();
}
template <>
inline TDanfeSettings& TargetOf<TDanfeSettings>(TMemberContext& aContext) {
  return aContext.Engine().DanfeSettings();
}
template <>
inline TkrvEmailSettings& TargetOf<TkrvEmailSettings>(TMemberContext& aContext) {
  return aContext.Engine().EmailSettings();
}

template <>
inline TkrvNFeSCAN& TargetOf<TkrvNFeSCAN>(TMemberContext& aContext) {
  return aContext.EngineSCAN();
}
template <>
inline TkrvNFeDPEC& TargetOf<TkrvNFeDPEC>(TMemberContext& aContext) {
  return aContext.EngineDPEC();
}

template <>
inline TkrvMarquellX& TargetOf<TkrvMarquellX>(TMemberContext& aContext) {
  return aContext.Validador();
}

template <auto Get>
using TTargetOf = typename TMemberClass<decltype(Get)>::Type;

template <auto Get, auto Set>
TMemberRow TextProp(std::int32_t aDispId, const char* aName, bool aPath = false) {
  return {aDispId, aName, TMemberKind::mkProperty, aPath,
          [](TMemberContext& c) { return TBridgeValue::OfText((TargetOf<TTargetOf<Get>>(c).*Get)()); },
          [](TMemberContext& c, const TBridgeValue& v) { (TargetOf<TTargetOf<Set>>(c).*Set)(v.Text); },
          nullptr};
}

template <auto Get, auto Set>
TMemberRow BoolProp(std::int32_t aDispId, const char* aName) {
  return {aDispId, aName, TMemberKind::mkProperty, false,
          [](TMemberContext& c) { return TBridgeValue::OfBool((TargetOf<TTargetOf<Get>>(c).*Get)()); },
          [](TMemberContext& c, const TBridgeValue& v) { (TargetOf<TTargetOf<Set>>(c).*Set)(v.Bool); },
          nullptr};
}

template <auto Get, auto Set>
TMemberRow IntProp(std::int32_t aDispId, const char* aName) {
  return {aDispId, aName, TMemberKind::mkProperty, false,
          [](TMemberContext& c) {
            return TBridgeValue::OfInt(static_cast<std::int32_t>((TargetOf<TTargetOf<Get>>(c).*Get)()));
          },
          [](TMemberContext& c, const TBridgeValue& v) { (TargetOf<TTargetOf<Set>>(c).*Set)(v.Int); },
          nullptr};
}

// An enumeration property through one of the checked conversions.
template <auto Get, auto Set, const auto& Conversion>
TMemberRow EnumProp(std::int32_t aDispId, const char* aName) {
  return {aDispId, aName, TMemberKind::mkProperty, false,
          [](TMemberContext& c) { return TBridgeValue::OfInt(Conversion.ParaCom((TargetOf<TTargetOf<Get>>(c).*Get)())); },
          [](TMemberContext& c, const TBridgeValue& v) {
            const auto value = Conversion.ParaEngine(v.Int);  // checked before anything changes
            (TargetOf<TTargetOf<Set>>(c).*Set)(value);
          },
          nullptr};
}

// Any other member: its own accessors or call.
inline TMemberRow Prop(std::int32_t aDispId, const char* aName, bool aPath,
                       std::function<TBridgeValue(TMemberContext&)> aGet,
                       std::function<void(TMemberContext&, const TBridgeValue&)> aPut) {
  return {aDispId, aName, aPut ? TMemberKind::mkProperty : TMemberKind::mkReadOnly, aPath, std::move(aGet),
          std::move(aPut), nullptr};
}

// The arguments of a method, by their place; a missing one (a client that left out an argument without
// default) fails with a clear message.
inline const TBridgeValue& ArgAt(const TArgumentos& aArgs, std::size_t aIndex) {
  if (aIndex >= aArgs.size()) throw rtl::Exception("Argumento ausente.");
  return aArgs[aIndex];
}
inline const std::string& ArgText(const TArgumentos& aArgs, std::size_t aIndex) {
  return ArgAt(aArgs, aIndex).Text;
}
inline std::int32_t ArgInt(const TArgumentos& aArgs, std::size_t aIndex) {
  return ArgAt(aArgs, aIndex).Int;
}
inline bool ArgBool(const TArgumentos& aArgs, std::size_t aIndex) {
  return ArgAt(aArgs, aIndex).Bool;
}

inline TMemberRow Method(std::int32_t aDispId, const char* aName,
                         std::function<TBridgeValue(TMemberContext&, TArgumentos&)> aCall) {
  return {aDispId, aName, TMemberKind::mkMethod, false, nullptr, nullptr, std::move(aCall)};
}

// A member whose operation on the engine taken as E returns a text.
template <class E = TkrvNFe, class F>
TMemberRow Texto(std::int32_t aDispId, const char* aName, F aCall) {
  return Method(aDispId, aName, [aCall](TMemberContext& c, TArgumentos& a) {
    return TBridgeValue::OfText(aCall(TargetOf<E>(c), a));
  });
}
// A member whose operation returns nothing: its text result is null, its void result none.
template <class E = TkrvNFe, class F>
TMemberRow Vazio(std::int32_t aDispId, const char* aName, F aCall) {
  return Method(aDispId, aName, [aCall](TMemberContext& c, TArgumentos& a) {
    aCall(TargetOf<E>(c), a);
    return TBridgeValue{};
  });
}

}  // namespace krv::ocx
