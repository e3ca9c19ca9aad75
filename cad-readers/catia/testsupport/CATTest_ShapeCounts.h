// Counts of a rebuilt shape that the geometry tests, the B-rep check tool and
// the benchmarks compare: its distinct sub-shapes of a type, and the edges
// of its free boundary (none for a closed shell). A null shape counts 0.
#pragma once

#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

namespace ferrox::internal::test {

inline int Count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    if (shape.IsNull()) {
        return 0;
    }
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

inline int FreeEdges(const TopoDS_Shape& shape)
{
    if (shape.IsNull()) {
        return 0;
    }
    ShapeAnalysis_FreeBounds bounds(shape, 1e-3, false, false);
    return Count(bounds.GetOpenWires(), TopAbs_EDGE) + Count(bounds.GetClosedWires(), TopAbs_EDGE);
}

} // namespace ferrox::internal::test
