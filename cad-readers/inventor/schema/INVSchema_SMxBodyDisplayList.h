#pragma once

#include "INVSchema_Entity.h"
#include "INVSchema_SMxBodyDLBuilder.h"

namespace ferrox::internal {

// The display list a body node holds: one link and its builder.
class INVSchema_SMxBodyDisplayList : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxBodyDisplayList";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Reference) {
        Reference->Accept(visitor);
      }
      if (Builder) {
        Builder->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  INVSchema_EntityPtr Reference;
  boost::intrusive_ptr<INVSchema_SMxBodyDLBuilder> Builder;
};

}  // namespace ferrox::internal
