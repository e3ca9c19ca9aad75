/*
 * Walks up to four colours as children of one material, and calls VisitLeave even when VisitEnter
 * declines them.
 */
#pragma once

#include "INVSchema_Entity.h"
#include "INVSchema_GRxColor.h"

namespace ferrox::internal {

// A material: ambient, diffuse, specular and emission colours and a
// shininess.
class INVSchema_GRxMaterial : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "GRxMaterial";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      // Takes the addresses of the pointers, so no reference counts change; a visitor meets the
      // colours in this order, with unset ones left out.
      for (const auto* colour : {&Ambient, &Diffuse, &Specular, &Emission}) {
        if (*colour) {
          (*colour)->Accept(visitor);
        }
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_GRxColor> Ambient;
  boost::intrusive_ptr<INVSchema_GRxColor> Diffuse;
  boost::intrusive_ptr<INVSchema_GRxColor> Specular;
  boost::intrusive_ptr<INVSchema_GRxColor> Emission;
  float Shininess = 0.0f;
};

}  // namespace ferrox::internal
