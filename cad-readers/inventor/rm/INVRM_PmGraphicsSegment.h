#pragma once

#include "INVRM_BaseSegment.h"
#include "schema/INVSchema_PMxPartNode.h"

namespace ferrox::internal {

// The graphics segment: its root is the last part node of the section.
class INVRM_PmGraphicsSegment : public INVRM_BaseSegment {
public:
  const char* SegmentName() const override { return "PmGraphicsSegment"; }
  void AddRootEntity(const INVSchema_EntityPtr& entity) override {
    if (auto* root = dynamic_cast<INVSchema_PMxPartNode*>(entity.get())) {
      Root = root;
    }
  }

  boost::intrusive_ptr<INVSchema_PMxPartNode> Root;
};

}  // namespace ferrox::internal
