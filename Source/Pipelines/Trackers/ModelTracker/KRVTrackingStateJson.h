#pragma once

// The model tracker's tracking-state document: {"objects": [entry]} with one
// entry for the tracked object, written from its TrackingStateInfo and the
// validation results of its last initialisation and last tracking step.
// Every double is written unchanged; how NaN and infinity appear in the text
// is the JSON writer's choice (jsoncpp writes null and 1e+9999).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVResolution.h"
#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"
#include "ModelTracker/KRVTrackingStateInfo.h"

namespace KRV {

/// The keys and values of a tracked object's entry in the order they are
/// written. A Json::Value object does not keep the order of its keys, so the
/// order is kept here.
using TrackingStateEntry = std::vector<std::pair<std::string, Json::Value>>;

/// "name", "state", "quality", "_InitInlierRatio", "_InitNumOfCorresp",
/// "_TrackingInlierRatio", "_TrackingNumOfCorresp", "_SFHFrameDist",
/// "_NumberOfTemplates" (static plus dynamic), "_NumberOfTemplatesDynamic",
/// "_NumberOfTemplatesStatic", "_NumberOfLineModels", "_NumberOfLooks" (the
/// looks remembered), "_TrackingImageWidth", "_TrackingImageHeight",
/// "_EdgeTrackingValidationResult", "_mbmvSuccessful", "timeStamp", "models",
/// then only with an auto-init status "_AutoInitFPS", "_AutoInitSetupProgress",
/// "_AutoInitSetupState" (the state's name),
/// "_AutoInitSuccessfullyLearnedPosesRatio", and last
/// "_PoseSingularValueRatio" (c5 / c3) and "_PoseInverseConditionNumber"
/// (sqrt(c5 / c0)).
KW_EXPORT TrackingStateEntry makeTrackingStateEntry(const TrackingStateInfo& info,
                                                    const EdgeTrackingValidationResult& initValidation,
                                                    const EdgeTrackingValidationResult& trackingValidation);

/// {"objects": [the entry as an object]}.
KW_EXPORT Json::Value getTrackingStateJson(const TrackingStateInfo& info,
                                           const EdgeTrackingValidationResult& initValidation,
                                           const EdgeTrackingValidationResult& trackingValidation);

/// {"modelName", "numberOfCorrespondences", "quality", "modelPosition":
/// {"minX", "minY", "maxX", "maxY"}}; the empty box (minX above maxX or minY
/// above maxY; NaN compares as not above) is written as four integers -1.
KW_EXPORT Json::Value modelTrackingInfoToJson(const ModelTrackingInfo& model);

/// One entry per name of `modelNames`, in ascending id order. A model with
/// statistics gets their count, quality and box divided by the image size;
/// one without keeps the defaults (no correspondences, empty box).
KW_EXPORT std::vector<ModelTrackingInfo> collectModelTrackingInfo(const ModelValidationResults& statistics,
                                                                  const std::map<uint32_t, std::string>& modelNames,
                                                                  const Resolution& trackingImage);

}  // namespace KRV
