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

#include "KQScopeTestTracker.h"

namespace KQ {

class PipeTestTracker : public ScopeTestTracker {
 public:
  PipeTestTracker();

  /// Reads the documents of the configuration; a missing or unreadable
  /// document throws LoadingException.
  KRV::InitIssueList load(const Json::Value& definition) override;
  /// Runs the pipe once an image and intrinsics have arrived; true.
  bool apply() override;
  Json::Value processJsonCommand(const KRV::JsonCommandDescription& command) override;
  std::shared_ptr<KRV::ExtrinsicData> getExtrinsicData() override;

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  std::string poseKey_;
  std::vector<std::string> stateKeys_;
};

}  // namespace KQ
