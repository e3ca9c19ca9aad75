#include "KRVTypeFactory.h"

// Actions
#include "KRVActionPipe.h"
#include "KRVExtrinsicDataCopyAction.h"
#include "KRVIfAction.h"
#include "KRVSetDatabaseAttributeAction.h"

// Data model
#include "KRVBoundingBox.h"
#include "KRVCircle.h"
#include "KRVContour.h"
#include "KRVDataSet.h"
#include "KRVEdgeStructure.h"
#include "KRVExtrinsicData.h"
#include "KRVGeometryContainer.h"
#include "KRVLine.h"
#include "KRVPolygon.h"
#include "KRVSimilarityTransformDatabaseWrapper.h"

namespace KRV::TypeFactory::Detail {

std::vector<TypeDescriptor> makeInitList() {
  std::vector<TypeDescriptor> list;
  // Actions and pipes (Source/System/Actions).
  list.push_back(makeTypeDescriptor<ActionPipe>("ActionPipe", "Action"));
  list.push_back(makeTypeDescriptor<IfAction>("IfAction", "Action"));
  list.push_back(makeTypeDescriptor<ExtrinsicDataCopyAction>("ExtrinsicDataCopyAction", "Action"));
  list.push_back(makeTypeDescriptor<SetDatabaseAttributeAction>("SetDatabaseAttributeAction", "Action"));

  // Data model
  list.push_back(makeTypeDescriptor<DataSet>("DataSet", "DataBase"));
  list.push_back(makeTypeDescriptor<ExtrinsicData>("ExtrinsicData", "DataBase"));
  list.push_back(makeTypeDescriptor<SimilarityTransformDatabaseWrapper>("SimilarityTransform", "DataBase"));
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

  return list;
}

}  // namespace KRV::TypeFactory::Detail
