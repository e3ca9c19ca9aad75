/*
 * Appends one descriptor per data type to the caller's list, pairing a C++ type with the name and
 * category it is registered under. Those names reach the files: DataSet::write names each child
 * element after its object's type, and DataSet::readEntries hands the element name back to
 * TypeFactory::create. A changed name therefore no longer matches the elements in files written
 * before the change. Entries are only appended, so whatever the list already holds stays in front.
 */
#include "DataBases/KRVDataBasesTypeList.h"

#include "DataBases/Camera/KRVCameraPerspective.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/KRVCalibratedImage.h"
#include "DataBases/KRVDataContainer.h"
#include "DataBases/KRVDataContainerPtr.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVDataTemplate.h"
#include "DataBases/KRVHomgPoint2Container.h"
#include "DataBases/KRVImageZBuffer.h"
#include "DataBases/KRVOrientedPoint3DContainer.h"
#include "DataBases/KRVPoint2Container.h"
#include "Math/KRVHomgPoint.h"

namespace KRV::TypeList {

void appendDataBasesTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<DataBase>("DataBase", "DataBase"));
  list.push_back(makeTypeDescriptor<DataSet>("DataSet", "DataBase"));
  list.push_back(makeTypeDescriptor<ExtrinsicData>("ExtrinsicData", "DataBase"));
  // The registered name is not the class name here: the wrapper class appears as
  // SimilarityTransform, and lookups by name must use that.
  list.push_back(makeTypeDescriptor<SimilarityTransformDatabaseWrapper>("SimilarityTransform", "DataBase"));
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
  // The name carries a _FLOAT suffix that the C++ type lacks, so a search for plain ImageZBuffer
  // does not match it.
  list.push_back(makeTypeDescriptor<ImageZBuffer>("ImageZBuffer_FLOAT", "DataBase"));
  list.push_back(makeTypeDescriptor<CalibratedImage>("CalibratedImage", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint2Container>("HomgPoint2Container", "DataBase"));
  list.push_back(makeTypeDescriptor<Point2Container>("Point2Container", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT__OrientedPoint3DContainer>("DataT__OrientedPoint3DContainer", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<bool>>("DataT__bool", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<int>>("DataT__int", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<float>>("DataT__float", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<double>>("DataT__double", "DataBase"));
  // Written without a space because the name also serves as an XML element name, which cannot
  // contain one.
  list.push_back(makeTypeDescriptor<DataT<unsigned int>>("DataT__unsignedint", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<char>>("DataT__char", "DataBase"));
  list.push_back(makeTypeDescriptor<DataT<Vector3d>>("DataT__Vector3", "DataBase"));
  // A container needs its element type registered as well: DataContainer names its children with
  // elementTypeName(), which asks the factory for T. For this entry the children take the name of
  // DataT<int>, registered above as DataT__int.
  list.push_back(makeTypeDescriptor<DataContainer<DataT<int>>>("DataContainer__int", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<float>>>("DataContainer__float", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<double>>>("DataContainer__double", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<unsigned int>>>("DataContainer__unsignedint", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<char>>>("DataContainer__char", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<DataT<bool>>>("DataContainer__bool", "DataBase"));
  list.push_back(makeTypeDescriptor<DataContainer<HomgPoint2d>>("DataContainer__HomgPoint2", "DataBase"));
  // Same element type as the entry before, but held by pointer, and the name ends in HomgPoint2d
  // instead of HomgPoint2. The two names are not interchangeable when a file is read.
  list.push_back(makeTypeDescriptor<DataContainerPtr<HomgPoint2d>>("DataContainerPtr__HomgPoint2d", "DataBase"));
}

}  // namespace KRV::TypeList
