/*
 * Reports success for every frame without keeping any state, and handles a single name, "ping",
 * leaving other commands to PipelineInterface and refusing other attributes.
 */
#include "Trackers/KRVNullTracker_v1.h"

#include "Pipelines/KRVJsonCommandDescription.h"

namespace KRV {

NullTracker_v1::~NullTracker_v1() = default;
InitIssueList NullTracker_v1::load(const Json::Value&) { return InitIssueList(); }
bool NullTracker_v1::apply() { return true; }

Json::Value NullTracker_v1::processJsonCommand(const JsonCommandDescription& command) {
  if (command.name != "ping") return PipelineInterface::processJsonCommand(command);
  Json::Value answer(Json::objectValue);
  answer["value"] = "pong";
  return answer;
}

bool NullTracker_v1::getAttribute(const std::string& name, std::string* value) const {
  if (name != "ping") return false;
  // A null pointer is allowed, so a caller can ask whether the attribute exists without fetching
  // it.
  if (value) *value = "pong";
  return true;
}

bool NullTracker_v1::setAttribute(const std::string& name, const std::string&, InitIssueList&) {
  // The written value is discarded: after setting "ping" to "x" the attribute still reads "pong".
  return name == "ping";
}

std::shared_ptr<Image> NullTracker_v1::getImage() { return nullptr; }
std::shared_ptr<ExtrinsicData> NullTracker_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<IntrinsicDataPerspective> NullTracker_v1::getIntrinsicData() { return nullptr; }
Json::Value NullTracker_v1::getTrackingStateJsonInternal() { return Json::Value(Json::objectValue); }

}  // namespace KRV
