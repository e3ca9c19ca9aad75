/*
 * Declares the point entity, which adds a position to the common entity and contributes no pointer
 * fields of its own.
 */
#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A point: a vertex's position.
class ACISGeom_Point : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_Point, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

  gp_XYZ Position;
};

}  // namespace ferrox::internal
