#pragma once

#include <cstdint>
#include <memory>

#include "INVSchema_Entity.h"
#include "INVSchema_SMxBodyDisplayList.h"
#include "INVSchema_SMxSceneNode.h"
#include "PairList.h"

namespace ferrox::internal {

// One B-rep body in the graphics tree: its scene-node part, the id of its
// static entry in the result segment, its display list and the body's id.
class INVSchema_PMxBodyNode : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "PMxBodyNode";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (SceneNode) {
        SceneNode->Accept(visitor);
      }
      if (DisplayList) {
        DisplayList->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxSceneNode> SceneNode;
  INVSchema_EntityPtr FirstReference;
  std::uint32_t StaticEntryId = 0;
  std::uint8_t Flag = 0;
  INVSchema_EntityPtr SecondReference;
  boost::intrusive_ptr<INVSchema_SMxBodyDisplayList> DisplayList;
  std::unique_ptr<PairList> Pairs;
  std::uint32_t Number = 0;
  std::uint32_t BodyId = 0;
};

}  // namespace ferrox::internal
