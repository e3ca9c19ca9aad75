#include "KRVTypeFactory.h"

// Actions
#include "KRVActionPipe.h"
#include "KRVComputeCameraAction.h"
#include "KRVExtrinsicDataCopyAction.h"
#include "KRVIfAction.h"
#include "KRVSetDatabaseAttributeAction.h"

// Data model
#include "KRVBoundingBox.h"
#include "KRVCameraPerspective.h"
#include "KRVCircle.h"
#include "KRVContour.h"
#include "KRVDataSet.h"
#include "KRVEdgeStructure.h"
#include "KRVExtrinsicData.h"
#include "KRVGeometryContainer.h"
#include "KRVImageZBuffer.h"
#include "KRVIntrinsicDataPerspective.h"
#include "KRVLine.h"
#include "KRVPolygon.h"
#include "KRVSegment.h"
#include "KRVSimilarityTransformDatabaseWrapper.h"

namespace KRV::TypeFactory::Detail {

std::vector<TypeDescriptor> makeInitList() {
  std::vector<TypeDescriptor> list;
  // Actions and pipes (Source/System/Actions).
  list.push_back(makeTypeDescriptor<ActionPipe>("ActionPipe", "Action"));
  list.push_back(makeTypeDescriptor<IfAction>("IfAction", "Action"));
  list.push_back(makeTypeDescriptor<ComputeCameraAction>("ComputeCameraAction", "Action"));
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
  list.push_back(makeTypeDescriptor<Segment>("Segment", "DataBase"));
  list.push_back(makeTypeDescriptor<IntrinsicDataPerspective>("IntrinsicDataPerspective", "DataBase"));
  list.push_back(makeTypeDescriptor<CameraPerspective>("CameraPerspective", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageRGB>("ImageRGB", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageBGR>("ImageBGR", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageRGBA>("ImageRGBA", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageBGRA>("ImageBGRA", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageGREY>("ImageGREY", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageGREY16>("ImageGREY16", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageGREY32>("ImageGREY32", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageUSHORT>("ImageUSHORT", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageFLOAT>("ImageFLOAT", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageDOUBLE>("ImageDOUBLE", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageCOMPLEX>("ImageCOMPLEX", "DataBase"));
  list.push_back(makeTypeDescriptor<Image3Df>("Image3Df", "DataBase"));
  list.push_back(makeTypeDescriptor<Image3Dd>("Image3Dd", "DataBase"));
  list.push_back(makeTypeDescriptor<ImageZBuffer>("ImageZBuffer_FLOAT", "DataBase"));

  return list;
}

}  // namespace KRV::TypeFactory::Detail
