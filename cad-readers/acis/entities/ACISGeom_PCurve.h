#pragma once

#include <string>

#include <gp_XYZ.hxx>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A curve in a face's parameters; kept for numbering, not used.
class ACISGeom_PCurve : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_PCurve, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }

};

}  // namespace ferrox::internal
