// The built-in type table: every entry present creates an object whose
// registered type round-trips name, category and type identity; names and
// classes occur once; the entries that are present carry the name and
// category of the full table of the SDK.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "Base/KRVBase.h"
#include "DataBases/KRVDataBase.h"
#include "Base/KRVException.h"
#include "Math/KRVHomgPoint.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Base/KRVTypeFactory.h"

using namespace KRV;

namespace {

// Checks the descriptors from makeInitList against two hand-written tables of name and category
// pairs, one for the shared vocabulary and one for the platform. Helpers turn each table into a
// map keyed by name, so a test can look up a descriptor and compare its category. The first test
// checks the tables themselves, the second walks the descriptors and creates an object from each,
// and the last two call TypeFactory::create with chosen names. In the second test a vocabulary
// name may be absent from the list, but a descriptor found in neither table ends the test.
struct Entry {
  const char* name;
  const char* category;
};

// The complete built-in vocabulary (195 names), with the category of each.
const Entry kFullTable[] = {
    {"VideoSourceAppleAction", "Action"},
    {"CharucoBoardDetectAction", "Action"},
    {"CharucoCubeImageDrawer", "Action"},
    {"AdaptIntrinsicDataToImageAction", "Action"},
    {"ImageConvertAction_BGR_FLOAT", "Action"},
    {"ImageConvertAction_BGR_GREY", "Action"},
    {"ImageConvertAction_COMPLEX_GREY", "Action"},
    {"ImageConvertAction_COMPLEX_RGB", "Action"},
    {"ImageConvertAction_FLOAT_BGR", "Action"},
    {"ImageConvertAction_FLOAT_GREY", "Action"},
    {"ImageConvertAction_GREY16_GREY", "Action"},
    {"ImageConvertAction_GREY_BGR", "Action"},
    {"ImageConvertAction_GREY_COMPLEX", "Action"},
    {"ImageConvertAction_GREY_FLOAT", "Action"},
    {"ImageConvertAction_GREY_RGB", "Action"},
    {"ImageConvertAction_GREY_RGBA", "Action"},
    {"ImageConvertAction_RGBA_GREY", "Action"},
    {"ImageConvertAction_RGBA_RGB", "Action"},
    {"ImageConvertAction_RGB_BGR", "Action"},
    {"ImageConvertAction_RGB_COMPLEX", "Action"},
    {"ImageConvertAction_RGB_FLOAT", "Action"},
    {"ImageConvertAction_RGB_GREY", "Action"},
    {"ImageConvertAction_RGB_RGBA", "Action"},
    {"ImageConvertAction_USHORT_RGB", "Action"},
    {"ImageConvertAction_ZBUFFERFLOAT_USHORT", "Action"},
    {"ImageCropToFitFovAction", "Action"},
    {"SmartImageResizeAction", "Action"},
    {"ImageUndistortActionOCV", "Action"},
    {"OCVCornerRefinementAction", "Action"},
    {"OCVFindChessboardCornersAction", "Action"},
    {"OCVMarkerDetectAction", "Action"},
    {"ImageConvertAction_ZBUFFERFLOAT_IMAGE3DFLOAT", "Action"},
    {"ImageConvertAction_ZBUFFERFLOAT_IMAGE3DDOUBLE", "Action"},
    {"SFHMarkerBundleAdjustAction", "Action"},
    {"SFHMarkerKeyFrameTaggingAction", "Action"},
    {"SFHStereoCalibrationAction", "Action"},
    {"ClearSFHAction", "Action"},
    {"CorrespondencyContainerToSFHAction", "Action"},
    {"MarkerWorldToSFHAction", "Action"},
    {"SFHAddAdditionalDataAction", "Action"},
    {"SFHAddAlternativeSolutionCameraAction", "Action"},
    {"SFHAddCameraAction", "Action"},
    {"SFHMarkerAlignAction", "Action"},
    {"SFHRemoveNonKeyFramesAction", "Action"},
    {"ActionPipe", "Action"},
    {"ComputeCameraAction", "Action"},
    {"DataBaseCopyActionT__ImageRGB", "Action"},
    {"DataBaseCopyActionT__ImageRGBA", "Action"},
    {"DataBaseCopyActionT__ImageGREY", "Action"},
    {"DataBaseCopyActionT__ExtrinsicData", "Action"},
    {"DataBaseCopyActionT__IntrinsicDataPerspective", "Action"},
    {"DataBaseCopyActionT__CameraPerspective", "Action"},
    {"DataBaseCopyActionT__DataT__bool", "Action"},
    {"ExtrinsicDataCopyAction", "Action"},
    {"IfAction", "Action"},
    {"SetDatabaseAttributeAction", "Action"},
    {"VideoSourceAction_RGB", "Action"},
    {"VideoSourceAction_RGBA", "Action"},
    {"VideoSourceAction_GREY", "Action"},
    {"CollectAlignedMarkersAction", "Action"},
    {"MarkerLocalPoseAction", "Action"},
    {"MarkerPoseRansacAction", "Action"},
    {"MarkersToCorrespondenciesAction", "Action"},
    {"QRDecodeAction", "Action"},
    {"RescaleCorrespondenciesAction", "Action"},
    {"PointPoseAction", "Action"},
    {"PoseIterAction", "Action"},
    {"PoseLMAction", "Action"},
    {"PosePlanarAction", "Action"},
    {"DrawGeometryContainerIntoImageAction", "Action"},
    {"DataBaseCopyActionT__EdgeTrackingValidationResult", "Action"},
    {"SimilarityTransform", "DataBase"},
    {"CharucoBoard", "DataBase"},
    {"CharucoCube", "DataBase"},
    {"DataT__OrientedPoint3DContainer", "DataBase"},
    {"SparseFrameHistory", "DataBase"},
    {"CameraPerspective", "DataBase"},
    {"ExtrinsicData", "DataBase"},
    {"IntrinsicDataPerspective", "DataBase"},
    {"DataBase", "DataBase"},
    {"DataContainer__int", "DataBase"},
    {"DataContainer__float", "DataBase"},
    {"DataContainer__double", "DataBase"},
    {"DataContainer__unsignedint", "DataBase"},
    {"DataContainer__char", "DataBase"},
    {"DataContainer__bool", "DataBase"},
    {"DataSet", "DataBase"},
    {"DataT__int", "DataBase"},
    {"DataT__float", "DataBase"},
    {"DataT__double", "DataBase"},
    {"DataT__unsignedint", "DataBase"},
    {"DataT__char", "DataBase"},
    {"DataT__bool", "DataBase"},
    {"DataT__Vector3", "DataBase"},
    {"ImageGREY", "DataBase"},
    {"ImageGREY16", "DataBase"},
    {"ImageGREY32", "DataBase"},
    {"ImageRGB", "DataBase"},
    {"ImageBGR", "DataBase"},
    {"ImageRGBA", "DataBase"},
    {"ImageBGRA", "DataBase"},
    {"ImageCOMPLEX", "DataBase"},
    {"ImageFLOAT", "DataBase"},
    {"ImageDOUBLE", "DataBase"},
    {"ImageUSHORT", "DataBase"},
    {"Image3Dd", "DataBase"},
    {"Image3Df", "DataBase"},
    {"ImageZBuffer_FLOAT", "DataBase"},
    {"BoundingBox", "DataBase"},
    {"Circle", "DataBase"},
    {"Contour", "DataBase"},
    {"EdgeStructure", "DataBase"},
    {"Ellipse", "DataBase"},
    {"GeometryContainer", "DataBase"},
    {"Line", "DataBase"},
    {"Plane", "DataBase"},
    {"Point", "DataBase"},
    {"Polygon", "DataBase"},
    {"Primitive", "DataBase"},
    {"Segment", "DataBase"},
    {"Text", "DataBase"},
    {"HomgPoint2Container", "DataBase"},
    {"DataContainerPtr__HomgPoint2d", "DataBase"},
    {"DataContainer__HomgPoint2", "DataBase"},
    {"DataContainer__HomgPoint2Covd", "DataBase"},
    {"Point2Container", "DataBase"},
    {"Adapter", "DataBase"},
    {"Marker", "DataBase"},
    {"QRCode", "DataBase"},
    {"Match", "DataBase"},
    {"ObjectModel", "DataBase"},
    {"TrackedObject", "DataBase"},
    {"World", "DataBase"},
    {"CorrespondencyContainer", "DataBase"},
    {"HomgPointsCorrespondencyContainer", "DataBase"},
    {"HomgPointsCovCorrespondencyContainer", "DataBase"},
    {"LineControlPointCorrespondencyContainer", "DataBase"},
    {"DOTemplate", "DataBase"},
    {"DOTDataModel", "DataBase"},
    {"DotCandidateContainer", "DataBase"},
    {"DOTHypothesesContainer", "DataBase"},
    {"DOTTemplateContainer", "DataBase"},
    {"InitDataModel", "DataBase"},
    {"KLTCorrespondencyContainer", "DataBase"},
    {"KLTModel", "DataBase"},
    {"EdgeTrackingValidationResult", "DataBase"},
    {"CalibrationCubeReconstruction_v1", "PipelineInterface"},
    {"MultiViewCubeCalibration_v1", "PipelineInterface"},
    {"DeviceCamera_v1", "PipelineInterface"},
    {"DeviceEventTest_v1", "PipelineInterface"},
    {"DeviceImageSequenceMultiView_v1", "PipelineInterface"},
    {"DeviceImageSequence_v1", "PipelineInterface"},
    {"DeviceInjectMultiView_v1", "PipelineInterface"},
    {"DeviceInject_v1", "PipelineInterface"},
    {"DeviceVideo_v1", "PipelineInterface"},
    {"BarCodeReader_v1", "PipelineInterface"},
    {"CameraCalibration_v1", "PipelineInterface"},
    {"EventTestTracker_v1", "PipelineInterface"},
    {"HoloLensModelTracker_v1", "PipelineInterface"},
    {"HoloLensPosterTracker_v1", "PipelineInterface"},
    {"ImageRecorder_v1", "PipelineInterface"},
    {"ModelTrackerMultiView_v1", "PipelineInterface"},
    {"ModelTracker_v1", "PipelineInterface"},
    {"MultiMarkerSLAM_v1", "PipelineInterface"},
    {"MultiModelTracker_v1", "PipelineInterface"},
    {"NullTracker_v1", "PipelineInterface"},
    {"PosterTracker_v1", "PipelineInterface"},
    {"CubeTracker_v1", "PipelineInterface"},
    {"SFHAdapterRelationFeature", "Undefined"},
    {"SFHEntityFeature", "Undefined"},
    {"SFHMarkerEntityFeature", "Undefined"},
    {"SFHEFTAdapter", "Undefined"},
    {"SFHFrame", "Undefined"},
    {"SFHHomgPointCovEntityFeature", "Undefined"},
    {"SFHHomgPointCovRelationFeature", "Undefined"},
    {"SFHHomgPointEntityFeature", "Undefined"},
    {"SFHHomgPointRelationFeature", "Undefined"},
    {"SFHMarkerRelationFeature", "Undefined"},
    {"SFHPointEntityFeature", "Undefined"},
    {"SFHPointRelationFeature", "Undefined"},
    {"SFHRelationFeature", "Undefined"},
    {"CalibratedImage", "Undefined"},
    {"HomgPoint2d", "Undefined"},
    {"HomgPoint2f", "Undefined"},
    {"HomgPoint2Cov", "Undefined"},
    {"HomgPoint3d", "Undefined"},
    {"HomgPoint3f", "Undefined"},
    {"HomgPoint3Covd", "Undefined"},
    {"HomgPoint3Covf", "Undefined"},
    {"Correspondency", "Undefined"},
    {"HomgPointsCorrespondency", "Undefined"},
    {"HomgPointsCovCorrespondency", "Undefined"},
    {"LineControlPointCorrespondency", "Undefined"},
    {"DotCandidateList", "Undefined"},
    {"KLTCorrespondency", "Undefined"},
};

// The platform's own video sources, registered on top of that vocabulary.
const Entry kPlatformTable[] = {
    {"VideoV4L2", "VideoBase"},
};

// Rows with the same name collapse into one map entry and the later category wins. The map's size
// is therefore the number of distinct names, which the consistency test relies on to notice a
// repeated row.
std::map<std::string, std::string> fullTable() {
  std::map<std::string, std::string> table;
  for (const Entry& e : kFullTable) table[e.name] = e.category;
  return table;
}

// Kept apart from fullTable() so that the round-trip test can tell which table a descriptor came
// from and count the platform entries separately.
std::map<std::string, std::string> platformTable() {
  std::map<std::string, std::string> table;
  for (const Entry& e : kPlatformTable) table[e.name] = e.category;
  return table;
}

}  // namespace

// Counts rows per category from the array but distinct names from the map, and the two must agree:
// 71 + 75 + 22 + 27 = 195. If one Action row were overwritten with a copy of another, the Action
// count would stay at 71 while the map shrank to 194, so the size check would fail. When a row is
// added, both its category count and the total have to change, here and in the round-trip test.
TEST(TypeTable, FullVocabularyIsConsistent) {
  std::map<std::string, int> counts;
  for (const Entry& e : kFullTable) ++counts[e.category];
  EXPECT_EQ(fullTable().size(), 195u);
  EXPECT_EQ(counts["Action"], 71);
  EXPECT_EQ(counts["DataBase"], 75);
  EXPECT_EQ(counts["PipelineInterface"], 22);
  EXPECT_EQ(counts["Undefined"], 27);
  // Reading a missing key through operator[] inserts it with the value 0, so this passes just when
  // no row of the shared vocabulary uses the category.
  EXPECT_EQ(counts["VideoBase"], 0);
  // The two tables must not overlap, because the round-trip test adds their sizes to decide
  // whether the list is complete.
  for (const Entry& e : kPlatformTable) EXPECT_EQ(fullTable().count(e.name), 0u) << e.name;
  for (const Entry& e : kFullTable) {
    // The category is a C string, so it is wrapped in std::string to compare characters and not
    // pointers. The suffix rule works in both directions: CubeTracker_v1 has to be a
    // PipelineInterface, and a DataBase row ending in _v1 would fail.
    if (std::string(e.category) == "PipelineInterface")
      EXPECT_TRUE(std::string(e.name).ends_with("_v1")) << e.name;
    else
      EXPECT_FALSE(std::string(e.name).ends_with("_v1")) << e.name;
  }
}

// Takes each descriptor through the factory and back: look up its name, create an object by
// category and name, compare the object's own descriptor, then create a second object from the
// first. EXPECT checks let the loop go on to the next descriptor, while ASSERT checks end the
// whole test where later lines would dereference a bad iterator or pointer.
TEST(TypeTable, EveryEntryIsKnownUniqueAndRoundTrips) {
  // Both maps are held in locals because the loop keeps iterators into them. Each call of
  // fullTable() builds a new map, and an iterator from one can't be compared with the end() of
  // another.
  const std::map<std::string, std::string> full = fullTable();
  const std::map<std::string, std::string> platform = platformTable();
  const std::vector<TypeDescriptor> table = TypeFactory::Detail::makeInitList();
  std::size_t platformEntries = 0;
  std::set<std::string> names;
  std::set<std::type_index> classes;
  for (const TypeDescriptor& d : table) {
    // Adds the descriptor's name to failure messages from this iteration, since most checks below
    // don't print it themselves.
    SCOPED_TRACE(d.getName());
    EXPECT_TRUE(names.insert(d.getName()).second) << "name listed twice";
    // std::type_info can't be copied or ordered by <, so it is wrapped in std::type_index to serve
    // as a set key. This catches one class registered under two different names, which the name
    // check above would let through.
    EXPECT_TRUE(classes.insert(std::type_index(d.getTypeInfo())).second) << "class listed twice";
    auto known = full.find(d.getName());
    if (known == full.end()) {
      known = platform.find(d.getName());
      // Has to be an ASSERT: known is dereferenced for the category check below, which is invalid
      // for an end iterator.
      ASSERT_NE(known, platform.end()) << "neither a built-in name nor a platform entry";
      ++platformEntries;
    }
    EXPECT_EQ(d.getCategory(), known->second);

    std::unique_ptr<Base> object = TypeFactory::create(d.getCategory(), d.getName());
    ASSERT_NE(object, nullptr);
    // typeid on the dereferenced pointer yields the dynamic class of the object, not Base, so a
    // factory that builds the wrong class is caught even if it reports the right name.
    EXPECT_EQ(std::type_index(typeid(*object)), std::type_index(d.getTypeInfo()));
    const TypeDescriptor& back = object->getType();
    EXPECT_EQ(back.getName(), d.getName());
    EXPECT_EQ(back.getCategory(), d.getCategory());
    EXPECT_EQ(std::type_index(back.getTypeInfo()), std::type_index(d.getTypeInfo()));
    // Creates through the object itself and not through the factory's lookup by name, and must
    // arrive at the same class.
    std::unique_ptr<Base> again = object->create();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::type_index(typeid(*again)), std::type_index(d.getTypeInfo()));
  }
  // Two calls give equal, independent tables.
  const std::vector<TypeDescriptor> second = TypeFactory::Detail::makeInitList();
  // Stops here on different sizes, because the loop below uses indexes of the first table to read
  // the second.
  ASSERT_EQ(second.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(second[i].getName(), table[i].getName());
  // Every platform entry is always there.
  EXPECT_EQ(platformEntries, platform.size());
  // Once every subsystem has landed the table is the full vocabulary plus the
  // platform entries.
  if (table.size() == full.size() + platform.size()) {
    // Reached only with 195 + 1 = 196 descriptors; a shorter list skips these counts. VideoBase is
    // 1 here but 0 in the vocabulary test, because the platform entry is now included.
    std::map<std::string, int> counts;
    for (const TypeDescriptor& d : table) ++counts[d.getCategory()];
    EXPECT_EQ(counts["Action"], 71);
    EXPECT_EQ(counts["DataBase"], 75);
    EXPECT_EQ(counts["PipelineInterface"], 22);
    EXPECT_EQ(counts["Undefined"], 27);
    EXPECT_EQ(counts["VideoBase"], 1);
  }
}

// A lookup must match category and name together, and a miss throws instead of returning null. The
// cases cover a class name without its registered suffix, a name in no table, a real name under
// the wrong category, and a category that neither table has.
TEST(TypeTable, UnknownNamesAndCategories) {
  EXPECT_THROW(TypeFactory::create("DataBase", "ImageZBuffer"), RuntimeException);
  EXPECT_THROW(TypeFactory::create("DataBase", "NoSuchType"), RuntimeException);
  EXPECT_THROW(TypeFactory::create("VideoBase", "DataSet"), RuntimeException);
  EXPECT_THROW(TypeFactory::create("Loader", "DataSet"), RuntimeException);
  // A name exists in one category only.
  EXPECT_THROW(TypeFactory::create("Action", "DataSet"), RuntimeException);
  std::unique_ptr<Base> plain = TypeFactory::create("DataBase", "DataBase");
  ASSERT_NE(plain, nullptr);
  // Compares the exact class, so an object of a class derived from DataBase would fail here,
  // though a dynamic_cast would accept it.
  EXPECT_EQ(typeid(*plain), typeid(DataBase));
}

// Covers entries whose category, name or base class layout differs from the usual pattern. The
// casts start from Base pointers, and each result is checked for null before it is used.
TEST(TypeTable, EntriesWithSpecialForms) {
  // A data object registered under "Undefined" only.
  EXPECT_THROW(TypeFactory::create("DataBase", "CalibratedImage"), RuntimeException);
  // The temporary unique_ptr destroys the object within this statement, so the cast result is only
  // compared with null and never stored.
  EXPECT_NE(dynamic_cast<DataBase*>(TypeFactory::create("Undefined", "CalibratedImage").get()), nullptr);
  // The depth image carries its format in the name.
  std::unique_ptr<Base> depth = TypeFactory::create("DataBase", "ImageZBuffer_FLOAT");
  // The cast pointer doesn't own anything: depth keeps the object alive and must outlast zbuffer.
  auto* zbuffer = dynamic_cast<ImageZBuffer*>(depth.get());
  ASSERT_NE(zbuffer, nullptr);
  EXPECT_EQ(zbuffer->getFormat(), ZBUFFER_VALUES);
  // A point's factory hands out its Base part; the cast back finds the point.
  std::unique_ptr<Base> point = TypeFactory::create("Undefined", "HomgPoint2d");
  auto* homg = dynamic_cast<HomgPoint2d*>(point.get());
  ASSERT_NE(homg, nullptr);
  // A newly created point starts with w at 1, not 0. The value 1.0 is exact in floating point, so
  // plain equality needs no tolerance.
  EXPECT_EQ(homg->w(), 1.0);
}
