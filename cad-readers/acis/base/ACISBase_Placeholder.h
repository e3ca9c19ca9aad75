#pragma once

#include <string>

#include "ACISBase_Entity.h"

namespace ferrox::internal {

// A record the reader steps over (attributes, "asmheader", "wcs" and
// classes it does not read): it keeps the record's number and class name,
// so that pointers to it can be checked, and nothing else.
class ACISBase_Placeholder : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISBase_Placeholder, ACISBase_Entity)
public:
  explicit ACISBase_Placeholder(std::string className) : myClassName(std::move(className)) {}
  const std::string& ClassName() const override { return myClassName; }
  void Pointers(ACISBase_PointerFields&) override {}

private:
  std::string myClassName;
};

}  // namespace ferrox::internal
