/*
 * Holds four floats, zero by default, and shows itself to a visitor as a leaf without children.
 */
#pragma once

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// A colour of four channels.
class INVSchema_GRxColor : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "GRxColor";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  // Index 0 is red.
  float Channels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace ferrox::internal
