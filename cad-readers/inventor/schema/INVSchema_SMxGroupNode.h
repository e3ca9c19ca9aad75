/*
 * Carries a visitor into the scene-node head, then over the two type codes and the children in
 * list order. VisitLeave is called even when VisitEnter refuses the contents.
 */
#pragma once

#include <vector>

#include "INVSchema_Entity.h"
#include "INVSchema_RSeTypeCode.h"
#include "INVSchema_SMxSceneNode.h"

namespace ferrox::internal {

// A scene node with a typed list of child links.
class INVSchema_SMxGroupNode : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxGroupNode";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (SceneNode) {
        SceneNode->Accept(visitor);
      }
      ListType.Accept(visitor);
      ElementType.Accept(visitor);
      for (const INVSchema_EntityPtr& child : Children) {
        // A child link may be null; it keeps its place in Children but gives the visitor no call.
        if (child) {
          child->Accept(visitor);
        }
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxSceneNode> SceneNode;
  INVSchema_RSeTypeCode ListType;
  INVSchema_RSeTypeCode ElementType;
  std::vector<INVSchema_EntityPtr> Children;
};

}  // namespace ferrox::internal
