/*
 * Fills the type table with one entry per tracker node, so that a node can be created from its
 * text name. Each entry pairs that name with the base name "PipelineInterface" and a way to
 * construct the class. Most entries leave construction to makeTypeDescriptor, while two model
 * trackers bring a factory of their own because their constructors are given a model cache.
 */
#include "Trackers/KRVTrackersTypeList.h"

#include <memory>

#include "ModelTracker/KRVHoloLensModelTracker_v1.h"
#include "ModelTracker/KRVModelTrackerMultiView_v1.h"
#include "ModelTracker/KRVModelTracker_v1.h"
#include "TrackingFramework/Base/KRVModelCache.h"
#include "Trackers/KRVBarCodeReader_v1.h"
#include "Trackers/KRVCalibrationCubeReconstruction_v1.h"
#include "Trackers/KRVCameraCalibration_v1.h"
#include "Trackers/KRVCubeTracker_v1.h"
#include "Trackers/KRVEventTestTracker.h"
#include "Trackers/KRVImageRecorder_v1.h"
#include "Trackers/KRVMultiMarkerSLAM_v1.h"
#include "Trackers/KRVMultiModelTracker_v1.h"
#include "Trackers/KRVMultiViewCubeCalibration_v1.h"
#include "Trackers/KRVNullTracker_v1.h"
#include "Trackers/KRVPosterTracker_v1.h"

namespace KRV::TypeList {

// Appends to the caller's list and leaves entries already in it alone. The text name and the class
// are written separately in each entry and the compiler does not compare them, so a renamed class
// needs both changed.
void appendTrackersTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<CalibrationCubeReconstruction_v1>("CalibrationCubeReconstruction_v1",
                                                                      "PipelineInterface"));
  list.push_back(makeTypeDescriptor<CameraCalibration_v1>("CameraCalibration_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<EventTestTracker_v1>("EventTestTracker_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<ImageRecorder_v1>("ImageRecorder_v1", "PipelineInterface"));
  // Derives from PosterTracker_v1 but needs its own entry, because it overrides load and
  // getExtrinsicData.
  list.push_back(makeTypeDescriptor<HoloLensPosterTracker_v1>("HoloLensPosterTracker_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<PosterTracker_v1>("PosterTracker_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<NullTracker_v1>("NullTracker_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<CubeTracker_v1>("CubeTracker_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<BarCodeReader_v1>("BarCodeReader_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<HoloLensModelTracker_v1>("HoloLensModelTracker_v1", "PipelineInterface"));
  // Every model tracker created by name loads its models into a cache of its own.
  list.push_back(TypeDescriptor("ModelTracker_v1", "PipelineInterface", typeid(ModelTracker_v1), [] {
    // The cache is made inside the lambda, so it is new on each call; made outside and captured,
    // it would be shared by all trackers from this entry.
    return std::unique_ptr<Base>(new ModelTracker_v1(std::make_shared<ModelCache>()));
  }));
  list.push_back(TypeDescriptor("ModelTrackerMultiView_v1", "PipelineInterface", typeid(ModelTrackerMultiView_v1), [] {
    // As above, two multi-view trackers created by this factory never receive the same cache
    // object.
    return std::unique_ptr<Base>(new ModelTrackerMultiView_v1(std::make_shared<ModelCache>()));
  }));
  list.push_back(makeTypeDescriptor<MultiMarkerSLAM_v1>("MultiMarkerSLAM_v1", "PipelineInterface"));
  list.push_back(makeTypeDescriptor<MultiViewCubeCalibration_v1>("MultiViewCubeCalibration_v1", "PipelineInterface"));
  // Makes its own model cache, shared by its anchors.
  list.push_back(makeTypeDescriptor<MultiModelTracker_v1>("MultiModelTracker_v1", "PipelineInterface"));
}

}  // namespace KRV::TypeList
