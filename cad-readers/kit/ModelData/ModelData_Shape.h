#pragma once

#include <TopoDS_Shape.hxx>

namespace ferrox {

// A shape of a B-rep representation: an OpenCASCADE shape.
class ModelData_Shape {
public:
  ModelData_Shape() = default;
  explicit ModelData_Shape(const TopoDS_Shape& shape) : myShape(shape) {}

  bool IsNull() const { return myShape.IsNull(); }
  const TopoDS_Shape& Shape() const noexcept { return myShape; }

private:
  TopoDS_Shape myShape;
};

}  // namespace ferrox
