#pragma once

#include "INVRM_BaseSegment.h"
#include "schema/INVSchema_NMxBodyManager.h"

namespace ferrox::internal {

// The result segment: its root is the last body manager of the section.
class INVRM_PmResultSegment : public INVRM_BaseSegment {
public:
  const char* SegmentName() const override { return "PmResultSegment"; }
  void AddRootEntity(const INVSchema_EntityPtr& entity) override {
    if (auto* root = dynamic_cast<INVSchema_NMxBodyManager*>(entity.get())) {
      Root = root;
    }
  }

  boost::intrusive_ptr<INVSchema_NMxBodyManager> Root;
};

}  // namespace ferrox::internal
