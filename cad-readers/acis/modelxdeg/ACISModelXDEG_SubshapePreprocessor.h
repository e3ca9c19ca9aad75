#pragma once

#include <BRepTools_ReShape.hxx>
#include <boost/shared_ptr.hpp>

#include "base/ACISBase_Entity.h"
#include "kit/Generator/Base_GeneratorV2.h"

namespace ferrox::internal {

// Called once for every body the converter has converted, with the body,
// the record of the replacements the repair made and the generator that
// maps the body and each of its faces to the shapes made from them
// (Base_GeneratorHelper::ResultingShape finds a face's final shape through
// both). What the answer means is the caller's own; the converter ignores it.
class ACISModelXDEG_SubshapePreprocessor {
public:
  virtual ~ACISModelXDEG_SubshapePreprocessor() = default;
  virtual bool ProcessSubshapes(const opencascade::handle<ACISBase_Entity>& entity,
                                const Handle(BRepTools_ReShape)& reshape,
                                const boost::shared_ptr<Base_GeneratorV2>& generator) = 0;
};

}  // namespace ferrox::internal
