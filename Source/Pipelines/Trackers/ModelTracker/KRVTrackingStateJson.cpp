/*
 * Turns the per-frame tracking record into JSON. Model entries are first gathered from the
 * validation statistics; the record and two further validation results are then flattened into a
 * list of key-value pairs, which is finally moved into the single object of the "objects" array.
 * Optional parts of the record are left out when unset rather than written as null, so a reader
 * has to test for their keys.
 */
#include "ModelTracker/KRVTrackingStateJson.h"

#include "Managers/KRVAutoInitManager.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

namespace {

Json::Value modelsToJson(const std::vector<ModelTrackingInfo>& models) {
  Json::Value array(Json::arrayValue);
  for (const ModelTrackingInfo& model : models) array.append(modelTrackingInfoToJson(model));
  return array;
}

}  // namespace

// The overall quality and the full validation entry come from `info`, whereas `initValidation` and
// `trackingValidation` contribute just their quality and correspondence count.
TrackingStateEntry makeTrackingStateEntry(const TrackingStateInfo& info,
                                          const EdgeTrackingValidationResult& initValidation,
                                          const EdgeTrackingValidationResult& trackingValidation) {
  // toJson refreshes the cached spread statistics, so it works on a copy.
  EdgeTrackingValidationResult validation = info.validation;
  const std::array<double, 2> conditioning = info.poseConditioning.ratios();

  TrackingStateEntry entry;
  // Room for the fullest entry: 21 unconditional pairs, 4 for auto-init and 3 optional ones at the
  // end. A number that is too small costs a reallocation, not correctness.
  entry.reserve(28);
  entry.emplace_back("name", "TrackedObject");
  entry.emplace_back("state", trackingStateToString(info.state));
  entry.emplace_back("quality", validation.getQuality());
  entry.emplace_back("_InitInlierRatio", initValidation.getQuality());
  entry.emplace_back("_InitNumOfCorresp", initValidation.getNumOfCorresp());
  entry.emplace_back("_TrackingInlierRatio", trackingValidation.getQuality());
  entry.emplace_back("_TrackingNumOfCorresp", trackingValidation.getNumOfCorresp());
  entry.emplace_back("_SFHFrameDist", info.frameDistance);
  entry.emplace_back("_NumberOfTemplates", info.numberOfTemplatesStatic + info.numberOfTemplatesDynamic);
  entry.emplace_back("_NumberOfTemplatesDynamic", info.numberOfTemplatesDynamic);
  entry.emplace_back("_NumberOfTemplatesStatic", info.numberOfTemplatesStatic);
  entry.emplace_back("_NumberOfLineModels", info.numberOfLineModels);
  entry.emplace_back("_NumberOfLooks", info.numberOfLooks);
  entry.emplace_back("_TrackingImageWidth", Json::UInt(info.trackingImageWidth));
  entry.emplace_back("_TrackingImageHeight", Json::UInt(info.trackingImageHeight));
  entry.emplace_back("_EdgeTrackingValidationResult", validation.toJson());
  entry.emplace_back("_mbmvSuccessful", info.multiViewSuccessful);
  entry.emplace_back("timeStamp", info.timeStamp);
  entry.emplace_back("models", modelsToJson(info.models));
  if (info.autoInit) {
    entry.emplace_back("_AutoInitFPS", info.autoInit->trackerValue);
    entry.emplace_back("_AutoInitSetupProgress", info.autoInit->progress);
    entry.emplace_back("_AutoInitSetupState", AutoInitManager::getStateName(info.autoInit->state));
    entry.emplace_back("_AutoInitSuccessfullyLearnedPosesRatio", info.autoInit->templateRatio);
  }
  // The two ratios are told apart by position alone, so the order in which ratios() returns them
  // must match these keys.
  entry.emplace_back("_PoseSingularValueRatio", conditioning[0]);
  entry.emplace_back("_PoseInverseConditionNumber", conditioning[1]);
  if (info.initRefusal) {
    Json::Value refusal(Json::objectValue);
    refusal["reason"] = info.initRefusal->reason;
    refusal["quality"] = info.initRefusal->quality;
    refusal["minInitQuality"] = info.initRefusal->minInitQuality;
    refusal["numOfCorresp"] = info.initRefusal->correspondences;
    refusal["minNumOfCorrespondences"] = info.initRefusal->minCorrespondences;
    // For other reasons the two correlation fields are omitted, since their default 0.0 would read
    // like a measurement. The test is an exact string match, so the word must stay the same where
    // the reason is set.
    if (info.initRefusal->reason == "appearance") {
      refusal["appearance"] = info.initRefusal->appearance;
      refusal["minAppearance"] = info.initRefusal->minAppearance;
    }
    entry.emplace_back("_InitRefused", std::move(refusal));
  }
  if (!info.criticalReason.empty()) entry.emplace_back("_CriticalReason", info.criticalReason);
  // Tests whether a value is present, not its size: a measured correlation of 0 is still written.
  if (info.appearance) entry.emplace_back("_Appearance", *info.appearance);
  return entry;
}

Json::Value getTrackingStateJson(const TrackingStateInfo& info, const EdgeTrackingValidationResult& initValidation,
                                 const EdgeTrackingValidationResult& trackingValidation) {
  Json::Value object(Json::objectValue);
  // The range expression's temporary list lives until the loop ends, so its values can be moved
  // out instead of copied. A key occurring twice in the list would keep its last value, because
  // assignment overwrites.
  for (auto& [key, value] : makeTrackingStateEntry(info, initValidation, trackingValidation))
    object[key] = std::move(value);
  Json::Value root(Json::objectValue);
  // The new member starts as a null value, which append() turns into an array with this one
  // element.
  root["objects"].append(std::move(object));
  return root;
}

Json::Value modelTrackingInfoToJson(const ModelTrackingInfo& model) {
  Json::Value json(Json::objectValue);
  json["modelName"] = model.modelName;
  json["numberOfCorrespondences"] = Json::Int(model.numberOfCorrespondences);
  json["quality"] = model.quality;
  Json::Value position(Json::objectValue);
  // A minimum above the maximum on either axis marks an empty box, and all four values become -1
  // so that the float-limit defaults don't reach the output. Equal values still count as a box:
  // 0.5 for both `minX` and `maxX` is written unchanged.
  if (model.minX > model.maxX || model.minY > model.maxY) {
    for (const char* key : {"minX", "minY", "maxX", "maxY"}) position[key] = -1;
  } else {
    position["minX"] = double(model.minX);
    position["minY"] = double(model.minY);
    position["maxX"] = double(model.maxX);
    position["maxY"] = double(model.maxY);
  }
  json["modelPosition"] = std::move(position);
  return json;
}

std::vector<ModelTrackingInfo> collectModelTrackingInfo(const ModelValidationResults& statistics,
                                                        const std::map<uint32_t, std::string>& modelNames,
                                                        const Resolution& trackingImage) {
  std::vector<ModelTrackingInfo> models;
  models.reserve(modelNames.size());
  // The names decide which models are reported, in the map's ascending id order. With names for
  // ids 1 and 4 and statistics for 4 and 7, the result has two entries: 1 with default values and
  // 4 with its results, while 7 is ignored.
  for (const auto& [id, name] : modelNames) {
    ModelTrackingInfo& model = models.emplace_back();
    model.modelName = name;
    const auto found = statistics.find(id);
    // The entry has already been added, so a model without statistics stays listed with count 0,
    // quality 0 and the empty box that modelTrackingInfoToJson writes as -1.
    if (found == statistics.end()) continue;
    const ModelValidationResult& result = found->second;
    model.numberOfCorrespondences = result.getNumOfCorresp();
    model.quality = result.getQuality();
    const std::array<float, 4> box = result.getNormalizedBoundingBox(trackingImage);
    model.minX = box[0];
    model.minY = box[1];
    model.maxX = box[2];
    model.maxY = box[3];
  }
  return models;
}

}  // namespace KRV
