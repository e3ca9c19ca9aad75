#pragma once

#include <BRepTools_ReShape.hxx>
#include <TopoDS_Shape.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/Generator/Base_GeneratorImplV2.h"

namespace ferrox::internal {

// What the readers ask of a generator's results once the generation is done.
class FERROX_EXPORT Base_GeneratorHelper {
public:
  // The shape that the generator's result for the entity (a TopoDS_HShape)
  // became after the reshape record's changes (the record's Value; the shape
  // itself without a record). split is set when the record made a shape
  // that was not a compound into a compound of several (a split face), so
  // that what was meant for the shape goes to the compound's direct
  // sub-shapes. An entity without such a result gives a null shape.
  static TopoDS_Shape ResultingShape(const Base_HandledEntity& entity, const Base_GeneratorV2& generator,
                                     const Handle(BRepTools_ReShape)& reshape, bool& split);
  static TopoDS_Shape ResultingShape(const Base_TransientEntity& entity, const Base_GeneratorV2& generator,
                                     const Handle(BRepTools_ReShape)& reshape, bool& split);
  // The same for a shape the caller holds.
  static TopoDS_Shape ResultingShape(const TopoDS_Shape& shape, const Handle(BRepTools_ReShape)& reshape, bool& split);
};

}  // namespace ferrox::internal
