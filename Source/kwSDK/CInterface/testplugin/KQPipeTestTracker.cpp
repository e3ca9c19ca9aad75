/*
 * Runs a pipe read from a configured document and turns selected data set entries into JSON.
 * load() checks the configuration, creates the scope, reads the pipe document and then the
 * optional data document, and remembers which keys to report. apply() waits for the image and
 * intrinsics, initialises the scope and runs it. The pose getter and the tracking state then read
 * the same data set by the remembered keys, so what they return is whatever the entries hold at
 * that moment.
 */
#include "KQPipeTestTracker.h"

#include <exception>
#include <sstream>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "FileIO/KRVXMLSupport.h"
#include "Marker/KRVMarker.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "QR/KRVQRCode.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KQ {

namespace {

using Correspondences = KRV::CorrespondencyContainerT<KRV::HomgPointsCovCorrespondency>;

/// Reads the "DataSet" children (and, with `pipe`, the "ActionPipe"
/// children) of the document at `uri` into the scope.
void readDocument(const std::string& uri, KRV::ActionScope& scope, bool pipe) {
  std::string text;
  // Only a failure to read the file is turned into a LoadingException here; what the parser throws
  // further down passes through unchanged.
  try {
    text = KRV::FileSystemUtils::readProjectFile(uri);
  } catch (const std::exception& error) {
    throw KRV::LoadingException("PipeTestTracker: " + std::string(error.what()));
  }
  std::istringstream document(text);
  KRV::XMLSupport xml;
  xml.parse(document);
  if (xml.hasChildren()) {
    std::string name;
    while (xml.nextElement(name)) {
      // Other elements are skipped, and so are action pipes when `pipe` is false, so a data
      // document cannot change the pipe.
      if (name == "DataSet")
        scope.dataSet->read(xml);
      else if (pipe && name == "ActionPipe")
        scope.actionPipe->read(xml);
    }
    xml.leaveElement();
  }
  xml.close();
}

Json::Value stateOf(const std::shared_ptr<KRV::DataBase>& entry) {
  // Starts as JSON null and becomes an object with the first member set. A null entry fails every
  // cast, so it stays null, as does an entry of a type not listed here. A container of 12
  // correspondences gives {"size": 12}.
  Json::Value state;
  if (const auto marker = std::dynamic_pointer_cast<KRV::Marker>(entry)) {
    state["detected"] = marker->isDetected();
    state["inlier"] = marker->isInlier();
  } else if (const auto object = std::dynamic_pointer_cast<KRV::TrackedObject>(entry)) {
    state["hasAlternativeSolution"] = object->hasAlternativeSolution();
  } else if (const auto code = std::dynamic_pointer_cast<KRV::QRCode>(entry)) {
    state["valid"] = code->isValid();
    state["format"] = code->getFormat();
    state["value"] = code->getValue();
  } else if (const auto pose = std::dynamic_pointer_cast<KRV::ExtrinsicData>(entry)) {
    state["valid"] = pose->isValid();
  } else if (const auto correspondences = std::dynamic_pointer_cast<Correspondences>(entry)) {
    state["size"] = static_cast<Json::UInt64>(correspondences->size());
  }
  return state;
}

}  // namespace

PipeTestTracker::PipeTestTracker() {
  namespace Keys = KRV::Pipeline::AutoConnect::Keys;
  addInput(Keys::image, "CurrentImageRGBA");
  addInput(Keys::intrinsic, "IntrinsicData");
  addGetter("extrinsic", [this]() -> std::shared_ptr<KRV::DataBase> { return getExtrinsicData(); });
}

KRV::InitIssueList PipeTestTracker::load(const Json::Value& definition) {
  // Indexing a const Json::Value yields null for an absent member, so a configuration without
  // "parameters" reaches the exception below.
  const Json::Value& parameters = definition["parameters"];
  if (!parameters.isObject() || !parameters["pipe"].isString())
    throw KRV::LoadingException("PipeTestTracker: 'parameters' must name the 'pipe' document");
  // Comes after the check, so a refused configuration leaves the scope as it was, and before the
  // reading, which needs the data set and pipe objects.
  scope_.create();
  readDocument(parameters["pipe"].asString(), scope_, true);
  if (parameters["dataSet"].isString()) readDocument(parameters["dataSet"].asString(), scope_, false);
  if (parameters["pose"].isString()) poseKey_ = parameters["pose"].asString();
  // An absent "state" is null and gives no iterations; entries that are not strings are skipped.
  for (const Json::Value& key : parameters["state"])
    if (key.isString()) stateKeys_.push_back(key.asString());
  return KRV::InitIssueList();
}

bool PipeTestTracker::apply() {
  if (!scope_.dataSet) return true;
  for (const char* key : {"CurrentImageRGBA", "IntrinsicData"})
    if (!scope_.dataSet->get<KRV::DataBase>(key)) return true;
  // Retried on later frames until init() reports success, then not repeated.
  if (!initialised_) initialised_ = scope_.init();
  // A frame the pipe cannot use (no marker, no code) stops it early; the
  // tracker runs on.
  scope_.apply();
  return true;
}

Json::Value PipeTestTracker::processJsonCommand(const KRV::JsonCommandDescription& command) {
  throw KRV::CommandNotSupported(command.name);
}

std::shared_ptr<KRV::ExtrinsicData> PipeTestTracker::getExtrinsicData() {
  // An empty key means that the configuration named no pose.
  if (!scope_.dataSet || poseKey_.empty()) return nullptr;
  return scope_.dataSet->get<KRV::ExtrinsicData>(poseKey_);
}

Json::Value PipeTestTracker::getTrackingStateJsonInternal() {
  // Made an object explicitly, so that a tracker without state keys reports {} and not null.
  Json::Value state(Json::objectValue);
  for (const std::string& key : stateKeys_)
    state[key] = scope_.dataSet ? stateOf(scope_.dataSet->get(key)) : Json::Value();
  return state;
}

}  // namespace KQ
