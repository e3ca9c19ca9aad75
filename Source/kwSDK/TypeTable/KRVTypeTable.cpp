#include "KRVTypeFactory.h"

// Actions
#include "KRVActionPipe.h"
#include "KRVComputeCameraAction.h"
#include "KRVDataBaseCopyAction.h"
#include "KRVExtrinsicDataCopyAction.h"
#include "KRVIfAction.h"
#include "KRVImageConvertAction.h"
#include "KRVSetDatabaseAttributeAction.h"
#include "KRVVideoSourceAction.h"

// Data model
#include "KRVBoundingBox.h"
#include "KRVCalibratedImage.h"
#include "KRVCameraPerspective.h"
#include "KRVCircle.h"
#include "KRVContour.h"
#include "KRVDataContainer.h"
#include "KRVDataContainerPtr.h"
#include "KRVDataSet.h"
#include "KRVDataTemplate.h"
#include "KRVEdgeStructure.h"
#include "KRVExtrinsicData.h"
#include "KRVGeometryContainer.h"
#include "KRVHomgPoint.h"
#include "KRVHomgPoint2Container.h"
#include "KRVImageZBuffer.h"
#include "KRVIntrinsicDataPerspective.h"
#include "KRVLine.h"
#include "KRVOrientedPoint3DContainer.h"
#include "KRVPoint2Container.h"
#include "KRVPolygon.h"
#include "KRVSegment.h"
#include "KRVSimilarityTransformDatabaseWrapper.h"

// Tracker and device nodes
#include "KRVDeviceEventTest.h"
#include "KRVEventTestTracker.h"

// Platform video sources
#include "KRVVideoV4L2.h"

namespace KRV::TypeFactory::Detail {

std::vector<TypeDescriptor> makeInitList() {
  std::vector<TypeDescriptor> list;
  // Actions and pipes (Source/System/Actions).
  list.push_back(makeTypeDescriptor<ActionPipe>("ActionPipe", "Action"));
  list.push_back(makeTypeDescriptor<IfAction>("IfAction", "Action"));
  list.push_back(makeTypeDescriptor<ComputeCameraAction>("ComputeCameraAction", "Action"));
  list.push_back(makeTypeDescriptor<ExtrinsicDataCopyAction>("ExtrinsicDataCopyAction", "Action"));
  list.push_back(makeTypeDescriptor<SetDatabaseAttributeAction>("SetDatabaseAttributeAction", "Action"));

  // Image conversions (Source/System/Actions).
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageBGR, ImageFLOAT>>("ImageConvertAction_BGR_FLOAT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageBGR, ImageGREY>>("ImageConvertAction_BGR_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageCOMPLEX, ImageGREY>>("ImageConvertAction_COMPLEX_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageCOMPLEX, ImageRGB>>("ImageConvertAction_COMPLEX_RGB", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageFLOAT, ImageBGR>>("ImageConvertAction_FLOAT_BGR", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageFLOAT, ImageGREY>>("ImageConvertAction_FLOAT_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY16, ImageGREY>>("ImageConvertAction_GREY16_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageBGR>>("ImageConvertAction_GREY_BGR", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageCOMPLEX>>("ImageConvertAction_GREY_COMPLEX", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageFLOAT>>("ImageConvertAction_GREY_FLOAT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageRGB>>("ImageConvertAction_GREY_RGB", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageRGBA>>("ImageConvertAction_GREY_RGBA", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGBA, ImageGREY>>("ImageConvertAction_RGBA_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGBA, ImageRGB>>("ImageConvertAction_RGBA_RGB", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageBGR>>("ImageConvertAction_RGB_BGR", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageCOMPLEX>>("ImageConvertAction_RGB_COMPLEX", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageFLOAT>>("ImageConvertAction_RGB_FLOAT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageGREY>>("ImageConvertAction_RGB_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageRGBA>>("ImageConvertAction_RGB_RGBA", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageUSHORT, ImageRGB>>("ImageConvertAction_USHORT_RGB", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageZBuffer, ImageUSHORT>>("ImageConvertAction_ZBUFFERFLOAT_USHORT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageZBuffer, Image3Df>>("ImageConvertAction_ZBUFFERFLOAT_IMAGE3DFLOAT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageZBuffer, Image3Dd>>("ImageConvertAction_ZBUFFERFLOAT_IMAGE3DDOUBLE", "Action"));

  // Data-object copies (Source/System/Actions).
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<ImageRGB>>("DataBaseCopyActionT__ImageRGB", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<ImageRGBA>>("DataBaseCopyActionT__ImageRGBA", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<ImageGREY>>("DataBaseCopyActionT__ImageGREY", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<ExtrinsicData>>("DataBaseCopyActionT__ExtrinsicData", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<IntrinsicDataPerspective>>("DataBaseCopyActionT__IntrinsicDataPerspective", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<CameraPerspective>>("DataBaseCopyActionT__CameraPerspective", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<DataT<bool>>>("DataBaseCopyActionT__DataT__bool", "Action"));

  // Video sources (Source/System/Actions).
  list.push_back(makeTypeDescriptor<VideoSourceAction_RGB>("VideoSourceAction_RGB", "Action"));
  list.push_back(makeTypeDescriptor<VideoSourceAction_RGBA>("VideoSourceAction_RGBA", "Action"));
  list.push_back(makeTypeDescriptor<VideoSourceAction_GREY>("VideoSourceAction_GREY", "Action"));

  // Data model
  list.push_back(makeTypeDescriptor<DataBase>("DataBase", "DataBase"));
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

  // A data object, but registered under "Undefined".
  list.push_back(makeTypeDescriptor<CalibratedImage>("CalibratedImage", "Undefined"));

  // Homogeneous points (Source/System/Math).
  list.push_back(makeTypeDescriptor<HomgPoint2d>("HomgPoint2d", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint3d>("HomgPoint3d", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint3Covd>("HomgPoint3Covd", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint2f>("HomgPoint2f", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint3f>("HomgPoint3f", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint3Covf>("HomgPoint3Covf", "Undefined"));

  // Point containers (Source/System/Math).
  list.push_back(makeTypeDescriptor<HomgPoint2Container>("HomgPoint2Container", "DataBase"));
  list.push_back(makeTypeDescriptor<Point2Container>("Point2Container", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT__OrientedPoint3DContainer>("DataT__OrientedPoint3DContainer", "DataBase"));

  // Typed scalar data objects and data containers (Source/System/DataBases).
  list.push_back(makeTypeDescriptor<DataT<bool>>("DataT__bool", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<int>>("DataT__int", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<float>>("DataT__float", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<double>>("DataT__double", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<unsigned int>>("DataT__unsignedint", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<char>>("DataT__char", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<Vector3d>>("DataT__Vector3", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<int>>>("DataContainer__int", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<float>>>("DataContainer__float", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<double>>>("DataContainer__double", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<unsigned int>>>("DataContainer__unsignedint", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<char>>>("DataContainer__char", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<bool>>>("DataContainer__bool", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<HomgPoint2d>>("DataContainer__HomgPoint2", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainerPtr<HomgPoint2d>>("DataContainerPtr__HomgPoint2d", "DataBase"));

  // Tracker nodes (Source/Pipelines/Trackers).
  list.push_back(makeTypeDescriptor<EventTestTracker_v1>("EventTestTracker_v1", "PipelineInterface"));
  // Device nodes (Source/Pipelines/Devices).
  list.push_back(makeTypeDescriptor<DeviceEventTest_v1>("DeviceEventTest_v1", "PipelineInterface"));

  // Platform video sources (Source/System/ApplicationFramework): the Linux
  // camera source, also what "ds" URLs open.
  list.push_back(makeTypeDescriptor<VideoV4L2>("VideoV4L2", "VideoBase"));

  return list;
}

}  // namespace KRV::TypeFactory::Detail
