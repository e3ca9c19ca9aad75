#include "kit/Algo/Algo_Shape.h"

#include <ShapeBuild_ReShape.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Shape.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <algorithm>
#include <vector>

#include "kit/Algo/Algo_TangentCircles.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"

namespace ferrox {

TopoDS_Shape Algo_Shape::FixShape(const TopoDS_Shape& shape, double tolerance,
                                  const Handle(BRepTools_ReShape)& history) {
  if (shape.IsNull()) return shape;
  Base_Helper::InitStatic();
  try {
    const Handle(ShapeBuild_ReShape) context = new ShapeBuild_ReShape();
    ShapeFix_Shape fix;
    fix.Init(shape);
    fix.SetContext(context);
    fix.SetPrecision(tolerance);
    fix.SetMinTolerance(std::min(tolerance, 1e-7));
    fix.SetMaxTolerance(std::max(tolerance, 1e-7));
    // Wires of one face that cross or touch each other are left as they
    // are. The pairwise search that would mend them runs without bound on
    // some faces (minutes on a plate whose two holes touch), and where it
    // ends it can split an edge next to its vertex and leave an edge far
    // shorter than the precision, valid in memory but written to STEP as
    // the whole curve again. The CAD systems' own faces hold such wires
    // only where the design has holes that touch.
    fix.FixFaceTool()->FixIntersectingWiresMode() = 0;
    fix.Perform();
    TopoDS_Shape fixed = fix.Shape();
    // Circles of a plane's wires that touch each other by design get a
    // common vertex where they touch, found without the search above.
    if (Algo_TangentCircles::Split(fixed, context) > 0) {
      fixed = context->Apply(fixed);
    }

    // What changed, collected before the history is touched, so that a
    // failure leaves it as it was.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> changes;
    for (const TopAbs_ShapeEnum type : {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE, TopAbs_WIRE, TopAbs_EDGE, TopAbs_VERTEX}) {
      TopTools_IndexedMapOfShape subshapes;
      TopExp::MapShapes(shape, type, subshapes);
      for (int i = 1; i <= subshapes.Extent(); ++i) {
        const TopoDS_Shape& subshape = subshapes(i);
        TopoDS_Shape value = context->Value(subshape);
        if (!value.IsNull() && value.IsSame(subshape)) {
          value = context->Apply(subshape);
        }
        if (value.IsNull() || !value.IsEqual(subshape)) {
          changes.emplace_back(subshape, value);
        }
      }
    }
    if (!history.IsNull()) {
      for (const auto& [original, value] : changes) {
        if (value.IsNull()) {
          history->Remove(original);
        } else {
          history->Replace(original, value);
        }
      }
    }
    return fixed;
  } catch (const Standard_Failure& failure) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Warning)) {
      const char* text = failure.GetMessageString();
      logger.ForcedLog(Base_Logger::Warning,
                       Base_UTF16String("Shape repair failed, the shape is kept as it was: ") +
                           Base_UTF16String(text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name()),
                       {__FILE__, __func__, __LINE__});
    }
    return shape;
  }
}

}  // namespace ferrox
