/*
 * Finds the shape an entity's paste gave and follows it through a reshape record. Both entity
 * overloads unwrap the stored result and pass it to the shape overload, which alone reads the
 * record and decides on split. Nothing is pasted here, so the paste must have finished before.
 */
#include "kit/Generator/Base_GeneratorHelper.h"

#include <TopoDS_HShape.hxx>
#include <TopoDS_Iterator.hxx>

namespace ferrox::internal {

namespace {

TopoDS_Shape ShapeOfResult(const Handle(Standard_Transient)& result) {
  // The cast gives null both for no result and for a result of another type.
  const Handle(TopoDS_HShape) shape = Handle(TopoDS_HShape)::DownCast(result);
  return shape.IsNull() ? TopoDS_Shape() : shape->Shape();
}

}  // namespace

TopoDS_Shape Base_GeneratorHelper::ResultingShape(const TopoDS_Shape& shape, const Handle(BRepTools_ReShape)& reshape,
                                                  bool& split) {
  split = false;
  if (shape.IsNull() || reshape.IsNull()) {
    return shape;
  }
  const TopoDS_Shape value = reshape->Value(shape);
  // Null is tested first because ShapeType throws on a null shape, and a removed shape has a null
  // value.
  if (!value.IsNull() && value.ShapeType() == TopAbs_COMPOUND && shape.ShapeType() != TopAbs_COMPOUND) {
    int count = 0;
    // Counting stops at two; a compound around a single shape is no split.
    for (TopoDS_Iterator it(value); it.More() && count < 2; it.Next()) ++count;
    split = count > 1;
  }
  return value;
}

TopoDS_Shape Base_GeneratorHelper::ResultingShape(const Base_HandledEntity& entity, const Base_GeneratorV2& generator,
                                                  const Handle(BRepTools_ReShape)& reshape, bool& split) {
  split = false;
  if (generator.IsNull()) return TopoDS_Shape();
  return ResultingShape(ShapeOfResult(generator.Impl()->PastedResult(entity)), reshape, split);
}

TopoDS_Shape Base_GeneratorHelper::ResultingShape(const Base_TransientEntity& entity, const Base_GeneratorV2& generator,
                                                  const Handle(BRepTools_ReShape)& reshape, bool& split) {
  split = false;
  if (generator.IsNull()) return TopoDS_Shape();
  return ResultingShape(ShapeOfResult(generator.Impl()->PastedResult(entity)), reshape, split);
}

}  // namespace ferrox::internal
