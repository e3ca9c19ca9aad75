#pragma once

#include <cstdint>
#include <unordered_map>

#include "INVRM_BaseSegment.h"
#include "schema/INVSchema_AmRxComponentInstance.h"

namespace ferrox::internal {

// An assembly's placement segment: the component placements by placement
// id, the last instance of an id winning.
class INVRM_AmRxSegment : public INVRM_BaseSegment {
public:
  INVRM_AmRxSegment() { Placements.max_load_factor(1.0f); }
  const char* SegmentName() const override { return "AmRxSegment"; }
  void AddRootEntity(const INVSchema_EntityPtr& entity) override {
    if (auto* instance = dynamic_cast<INVSchema_AmRxComponentInstance*>(entity.get())) {
      Placements[instance->PlacementId] = instance->Transform;
    }
  }

  std::unordered_map<std::uint32_t, boost::intrusive_ptr<INVSchema_AcGeMatrix3d>> Placements;
};

}  // namespace ferrox::internal
