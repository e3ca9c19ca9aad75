#pragma once

// The tracker node "PipeTestTracker_v1" of the test plug-in: runs the action
// pipe of a document its configuration names on the images and intrinsics of
// its image source, and reports what the pipe wrote. Its "parameters":
//   "pipe"    URI of a document whose "ActionPipe" and "DataSet" children
//             become the tracker's pipe and data (required);
//   "dataSet" URI of a document whose "DataSet" children are read into the
//             same data set afterwards (optional);
//   "pose"    key of the pose offered as "extrinsic" (optional);
//   "state"   keys reported in the tracking state (optional).
// The image goes under "CurrentImageRGBA", the intrinsics under
// "IntrinsicData". The tracking state holds one member per "state" key: a
// Marker gives {"detected", "inlier"}, a TrackedObject
// {"hasAlternativeSolution"}, a QRCode {"valid", "format", "value"}, a pose
// {"valid"}, a container of point correspondences {"size"}; an absent entry
// gives null.

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Actions/KRVAction.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KQ {

class PipeTestTracker : public KRV::TrackerPipelineInterface {
 public:
  PipeTestTracker();

  /// Reads the documents of the configuration; a missing or unreadable
  /// document throws LoadingException.
  KRV::InitIssueList load(const Json::Value& definition) override;
  /// Runs the pipe once an image and intrinsics have arrived; true.
  bool apply() override;
  Json::Value processJsonCommand(const KRV::JsonCommandDescription& command) override;
  bool getAttribute(const std::string&, std::string*) const override { return false; }
  bool setAttribute(const std::string&, const std::string&, KRV::InitIssueList&) override { return false; }
  std::shared_ptr<KRV::Image> getImage() override { return nullptr; }
  std::shared_ptr<KRV::ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<KRV::IntrinsicDataPerspective> getIntrinsicData() override { return nullptr; }

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  /// A setter storing what the source hands over under `key` of the data set.
  void addInput(const std::string& port, const std::string& key);

  KRV::ActionScope scope_;
  std::string poseKey_;
  std::vector<std::string> stateKeys_;
  bool initialised_ = false;
};

}  // namespace KQ
