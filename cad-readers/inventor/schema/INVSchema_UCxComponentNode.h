#pragma once

#include <memory>

#include "INVSchema_Entity.h"
#include "INVSchema_SMxGroupNode.h"
#include "PairList.h"

namespace ferrox::internal {

// A group node with one more link and a pair list, which visitors do not
// see.
class INVSchema_UCxComponentNode : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "UCxComponentNode";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (GroupNode) {
        GroupNode->Accept(visitor);
      }
      if (Reference) {
        Reference->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxGroupNode> GroupNode;
  INVSchema_EntityPtr Reference;
  std::unique_ptr<PairList> Pairs;
};

}  // namespace ferrox::internal
