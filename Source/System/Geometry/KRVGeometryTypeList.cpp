/*
 * Supplies this layer's share of the type table: one descriptor per data class, each built from
 * the class as template argument and its name as text.
 */
#include "Geometry/KRVGeometryTypeList.h"

#include "Geometry/KRVBoundingBox.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVContour.h"
#include "Geometry/KRVEdgeStructure.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVLine.h"
#include "Geometry/KRVPoint.h"
#include "Geometry/KRVPolygon.h"
#include "Geometry/KRVPrimitive.h"
#include "Geometry/KRVSegment.h"

namespace KRV::TypeList {

// Entries go to the end of the list and those it already holds stay, so a second call on the same
// list adds each name again. The string must match the template argument, a pairing the compiler
// cannot check.
void appendGeometryTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<BoundingBox>("BoundingBox", "DataBase"));
  list.push_back(makeTypeDescriptor<Circle>("Circle", "DataBase"));
  list.push_back(makeTypeDescriptor<Contour>("Contour", "DataBase"));
  list.push_back(makeTypeDescriptor<EdgeStructure>("EdgeStructure", "DataBase"));
  list.push_back(makeTypeDescriptor<Ellipse>("Ellipse", "DataBase"));
  list.push_back(makeTypeDescriptor<GeometryContainer>("GeometryContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<Primitive>("Primitive", "DataBase"));
  list.push_back(makeTypeDescriptor<Point>("Point", "DataBase"));
  list.push_back(makeTypeDescriptor<Line>("Line", "DataBase"));
  list.push_back(makeTypeDescriptor<Plane>("Plane", "DataBase"));
  list.push_back(makeTypeDescriptor<Polygon>("Polygon", "DataBase"));
  list.push_back(makeTypeDescriptor<Text>("Text", "DataBase"));
  list.push_back(makeTypeDescriptor<Segment>("Segment", "DataBase"));
}

}  // namespace KRV::TypeList
