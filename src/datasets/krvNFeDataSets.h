// The dataset model of one NF-e batch. The converter fills one from an NF-e XML and hands it to its
// caller, who owns it; the engine passes it on without looking inside.
#pragma once

namespace krv {

class TkrvNFeDataSets {
public:
  TkrvNFeDataSets() = default;
  virtual ~TkrvNFeDataSets() = default;
  TkrvNFeDataSets(const TkrvNFeDataSets&) = delete;
  TkrvNFeDataSets& operator=(const TkrvNFeDataSets&) = delete;
};

}  // namespace krv
