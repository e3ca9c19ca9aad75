#pragma once

#include "INVRM_BaseSegment.h"
#include "schema/INVSchema_RSeAcisEntityContainer.h"

namespace ferrox::internal {

// The B-rep segment: its root is the first ACIS entity container.
class INVRM_PmBRepSegment : public INVRM_BaseSegment {
public:
  const char* SegmentName() const override { return "PmBRepSegment"; }
  void AddRootEntity(const INVSchema_EntityPtr& entity) override {
    auto* container = dynamic_cast<INVSchema_RSeAcisEntityContainer*>(entity.get());
    if (container && !Root) {
      Root = container;
    }
  }

  boost::intrusive_ptr<INVSchema_RSeAcisEntityContainer> Root;
};

}  // namespace ferrox::internal
