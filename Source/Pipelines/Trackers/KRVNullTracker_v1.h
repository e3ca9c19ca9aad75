#pragma once

// NullTracker_v1: a node that does nothing per frame and has no ports. It
// answers the command "ping" with {"value": "pong"} and the attribute "ping"
// with "pong", so hosts can check that a configuration runs. A tracker node
// (the configuration importer loads only those), though it tracks nothing.

#include <memory>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class KW_EXPORT NullTracker_v1 : public TrackerPipelineInterface {
 public:
  ~NullTracker_v1() override;
  InitIssueList load(const Json::Value& configuration) override;
  bool apply() override;
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

 protected:
  Json::Value getTrackingStateJsonInternal() override;
};

}  // namespace KRV
