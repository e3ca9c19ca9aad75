// A plug-in for the C-interface pose tests: the tracker node "PoseTestTracker_v1"
// runs the action pipe of a pipeline template on the 2D-3D correspondences a
// host sends in its "setCorrespondences" command, with the intrinsics its
// image source hands over, and offers the pose the pipe computes as
// "extrinsic". The pipe tracker ("PipeTestTracker_v1") runs the pipe and data documents
// its configuration names on camera images.

#include <memory>
#include <string>

#include <json/value.h>

#include "KQPipeTestTracker.h"

#include "ApplicationFramework/KRVPipelineTemplates.h"
#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

#ifndef KQ_TEST_HASH
#error "KQ_TEST_HASH must be defined"
#endif
#ifndef KQ_POSE_PIPE
#error "KQ_POSE_PIPE must name the pipeline template"
#endif

namespace {

using Correspondences = KRV::CorrespondencyContainerT<KRV::HomgPointsCovCorrespondency>;

// Computes a pose from correspondences sent by command instead of from images. The setter stores
// the intrinsics as "K", the command stores the points as "C", and apply() runs the template's
// pipe once both are present; the pose is read from "Pose". All of these live in the data set that
// load() brings in with the scope.
class PoseTestTracker : public KRV::TrackerPipelineInterface {
 public:
  PoseTestTracker() {
    addSetter(KRV::Pipeline::AutoConnect::Keys::intrinsic, [this](std::shared_ptr<KRV::DataBase> value) {
      // The cast also yields null for a null value, so both a missing and a wrongly typed input
      // are refused.
      auto intrinsic = std::dynamic_pointer_cast<KRV::IntrinsicDataPerspective>(value);
      if (!intrinsic) return false;
      // Stores a copy, so the data set does not share the intrinsics object with the source.
      if (scope_.dataSet) scope_.dataSet->set("K", std::make_shared<KRV::IntrinsicDataPerspective>(*intrinsic));
      return true;
    });
    // Accepts the image and drops it: the pipe is fed by correspondences, yet a source that
    // delivers images can still be connected.
    addSetter(KRV::Pipeline::AutoConnect::Keys::image, [](std::shared_ptr<KRV::DataBase>) { return true; });
    addGetter("extrinsic", [this]() -> std::shared_ptr<KRV::DataBase> { return getExtrinsicData(); });
  }

  KRV::InitIssueList load(const Json::Value&) override {
    // Replaces the whole scope, so correspondences and intrinsics stored under an earlier one are
    // gone and must be supplied again.
    scope_ = KRV::loadPipelineTemplate(KQ_POSE_PIPE, cpptempl::data_map());
    return KRV::InitIssueList();
  }
  bool apply() override {
    if (!scope_.dataSet || !scope_.dataSet->get<Correspondences>("C") || !scope_.dataSet->get<KRV::DataBase>("K"))
      return true;
    // Initialises on every call, unlike the pipe trackers, which do so until it succeeds. A failed
    // init() skips the run, and either failure is returned to the caller.
    return scope_.init() && scope_.apply();
  }
  /// "setCorrespondences" {"correspondences": [[u, v, x, y, z], ...]}.
  Json::Value processJsonCommand(const KRV::JsonCommandDescription& command) override {
    if (command.name != "setCorrespondences") throw KRV::CommandNotSupported(command.name);
    const Json::Value& list = command.param["correspondences"];
    // Each command fills a new container, so its list takes the place of the previous one and is
    // not added to it.
    auto container = std::make_shared<Correspondences>();
    // The trailing 1 makes each point homogeneous: [320, 240, 0.1, 0.2, 0] becomes the image point
    // (320, 240, 1) and the object point (0.1, 0.2, 0, 1).
    for (const Json::Value& c : list)
      container->push_back(KRV::HomgPointsCovCorrespondency(KRV::HomgPoint2d(c[0].asDouble(), c[1].asDouble(), 1),
                                                            KRV::HomgPoint3d(c[2].asDouble(), c[3].asDouble(),
                                                                             c[4].asDouble(), 1)));
    scope_.dataSet->set("C", container);
    return Json::Value();
  }
  bool getAttribute(const std::string&, std::string*) const override { return false; }
  bool setAttribute(const std::string&, const std::string&, KRV::InitIssueList&) override { return false; }
  std::shared_ptr<KRV::Image> getImage() override { return nullptr; }
  std::shared_ptr<KRV::ExtrinsicData> getExtrinsicData() override {
    return scope_.dataSet ? scope_.dataSet->get<KRV::ExtrinsicData>("Pose") : nullptr;
  }
  std::shared_ptr<KRV::IntrinsicDataPerspective> getIntrinsicData() override { return nullptr; }

 protected:
  // A fixed text that does not depend on the last run; the outcome shows in the result of apply()
  // and in the pose.
  Json::Value getTrackingStateJsonInternal() override { return Json::Value("tracked"); }

 private:
  KRV::ActionScope scope_;
};

}  // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up by name, and default
// visibility keeps it exported even when the build hides symbols.
extern "C" __attribute__((visibility("default"))) std::string getVersionHash() { return KQ_TEST_HASH; }

extern "C" __attribute__((visibility("default"))) void registerAllTypes() {
  // The first text is the type name under which the tracker is registered, so renaming it affects
  // whoever asks for the tracker by that name.
  KRV::TypeFactory::registerType(KRV::makeTypeDescriptor<PoseTestTracker>("PoseTestTracker_v1", "PipelineInterface"));
  KRV::TypeFactory::registerType(
      KRV::makeTypeDescriptor<KQ::PipeTestTracker>("PipeTestTracker_v1", "PipelineInterface"));
}
