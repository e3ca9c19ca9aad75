// The calibration result file written by the stereo calibration action into
// "project-dir:", and a project folder that cannot take it: the action
// fails and says so, the results stay in the data set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include <json/json.h>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "experimental/KRVSFHStereoCalibrationAction.h"
#include "MarkerBATestScene.h"

using namespace KRV;
using namespace MarkerBATest;

namespace {

// Pinhole cameras 0.2 m apart along x see a 6 x 5 board at four poses.
std::vector<std::shared_ptr<SparseFrameHistory>> camerasInARow(int count) {
  std::vector<std::shared_ptr<SparseFrameHistory>> histories;
  for (int c = 0; c < count; ++c) {
    auto h = std::make_shared<SparseFrameHistory>();
    std::vector<SparseFrameHistory::EntityPosition> points;
    for (int e = 0; e < 30; ++e) {
      auto p = h->createEntityFeature<SFHHomgPointEntityFeature>(e);
      std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(p->second.item)
          ->setPoint(HomgPoint3T<double>(0.05 * (e % 6), 0.05 * (e / 6), 0, 1));
      points.push_back(p);
    }
    for (int f = 0; f < 4; ++f) {
      const Eigen::Matrix3d Rb = rodrigues(Eigen::Vector3d(0.2 * f - 0.3, 0.1 * f, 0.05));
      const Eigen::Vector3d tb(-0.12, -0.1, 0.9 + 0.05 * f);
      const Eigen::Vector3d offset(-0.2 * c, 0, 0);
      auto frame = h->createFrame<SFHFrame>(f);
      frame->second.item->setCamera(camera(Rb, tb + offset));
      for (int e = 0; e < 30; ++e) {
        const Eigen::Vector3d Z = Rb * Eigen::Vector3d(0.05 * (e % 6), 0.05 * (e / 6), 0) + tb + offset;
        auto links = h->createRelationFeature<SFHHomgPointRelationFeature>(frame, points[std::size_t(e)]);
        std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(links.first->second.relationFeature)->imagePoint =
            HomgPoint2T<double>(600 * Z.x() / Z.z() + 320, 600 * Z.y() / Z.z() + 240, 1);
      }
    }
    histories.push_back(h);
  }
  return histories;
}

class ResultFileTest : public testing::Test {
 protected:
  void TearDown() override {
    getVFSContext()->removeTemporarySchemes();
    std::filesystem::remove_all(folder);
  }
  void project(const std::filesystem::path& path) {
    getVFSContext()->registerScheme(
        "project-dir", std::make_shared<VFS::RelativeURLScheme>(getVFSContext(), "file:" + path.string()),
        VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});
  }
  bool run(int cameras = 2) {
    const auto histories = camerasInARow(cameras);
    std::string inputs, intrinsics, extrinsics;
    for (int c = 0; c < cameras; ++c) {
      const std::string name(1, char('A' + c));
      data->set(name, histories[std::size_t(c)]);
      inputs += name + ";";
      intrinsics += "IntrinsicData" + std::to_string(c) + ";";
      extrinsics += "RelativeExtrinsic" + std::to_string(c) + ";";
    }
    action.setKey(0, inputs);
    action.setKey(1, intrinsics);
    action.setKey(2, extrinsics);
    EXPECT_TRUE(action.getAttributes().setAttributeS("WriteJSONFile", "1"));
    EXPECT_TRUE(action.getAttributes().setAttributeS("FixedIntrinsics", "1"));
    return action.apply(ActionScope(data, nullptr));
  }
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kwResultFile" + std::to_string(::getpid()));
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  SFHStereoCalibrationAction action;
};

}  // namespace

TEST_F(ResultFileTest, WrittenIntoTheProject) {
  std::filesystem::create_directories(folder);
  project(folder);
  ASSERT_TRUE(run()) << action.getErrorExplanation();
  std::ifstream in(folder / "CalibrationResult.json");
  ASSERT_TRUE(in.good());
  Json::Value root;
  in >> root;
  ASSERT_EQ(root.size(), 2u);
  EXPECT_NEAR(root[1]["calibration"]["t"][0].asDouble(), -0.2, 1e-6);
  EXPECT_EQ(root[0]["calibration"]["width"].asUInt(), 640u);
}

// Three cameras, keyed as the multi-view template keys them: the file
// describes each of them.
TEST_F(ResultFileTest, DescribesEveryCameraOfTheRig) {
  std::filesystem::create_directories(folder);
  project(folder);
  ASSERT_TRUE(run(3)) << action.getErrorExplanation();
  std::ifstream in(folder / "CalibrationResult.json");
  ASSERT_TRUE(in.good());
  Json::Value root;
  in >> root;
  ASSERT_EQ(root.size(), 3u);
  for (Json::ArrayIndex c = 0; c < 3; ++c) {
    EXPECT_NEAR(root[c]["calibration"]["t"][0].asDouble(), -0.2 * c, 1e-6) << c;
    EXPECT_EQ(root[c]["calibration"]["width"].asUInt(), 640u) << c;
    // Fixed intrinsics: every camera keeps the one they started from.
    EXPECT_EQ(root[c]["calibration"]["fx"].asDouble(), root[0]["calibration"]["fx"].asDouble()) << c;
  }
}

TEST_F(ResultFileTest, UnwritableProjectFails) {
  project(folder / "missing" / "deeper");
  Testing::LogCapture log;
  EXPECT_FALSE(run());
  EXPECT_EQ(action.getErrorExplanation(), "Could not write the calibration result file.\n");
  bool logged = false;
  for (const auto& l : log.lines)
    logged = logged || l.find("SLMOM2StereoCalibration::writeCalibrationResultFile: could not write \"") !=
                           std::string::npos;
  EXPECT_TRUE(logged);
  // The results stay readable in the data set.
  EXPECT_TRUE(data->get<ExtrinsicData>("RelativeExtrinsic1")->isValid());
}

// With WriteBack off the calibration stores no result, yet the requested
// file is still written: it holds what the data set describes, here null
// (relative extrinsic 0 was never made valid).
TEST_F(ResultFileTest, WrittenAlsoWithoutWriteBack) {
  std::filesystem::create_directories(folder);
  project(folder);
  ASSERT_TRUE(action.getAttributes().setAttributeS("WriteBack", "0"));
  ASSERT_TRUE(run()) << action.getErrorExplanation();
  EXPECT_FALSE(data->get<ExtrinsicData>("RelativeExtrinsic1")->isValid());
  std::ifstream in(folder / "CalibrationResult.json");
  ASSERT_TRUE(in.good());
  Json::Value root(Json::objectValue);
  in >> root;
  EXPECT_TRUE(root.isNull());
}

namespace {

// A node that answers no command: as the tracker, "getCurrentOptimizationState"
// raises CommandNotSupported; as the camera, it is the device node the
// application adds to every tracker configuration.
template <typename Interface>
class Silent : public Interface {
 public:
  InitIssueList load(const Json::Value&) override { return {}; }
  bool apply() override { return true; }
  bool getAttribute(const std::string&, std::string*) const override { return false; }
  bool setAttribute(const std::string&, const std::string&, InitIssueList&) override { return false; }
  std::shared_ptr<Image> getImage() override { return nullptr; }
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override { return nullptr; }
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override { return nullptr; }

 protected:
  Json::Value getTrackingStateJsonInternal() override { return Json::Value(); }
};
using SilentTracker = Silent<TrackerPipelineInterface>;
using SilentCamera = Silent<DevicePipelineInterface>;

}  // namespace

// The result file asks the first loaded pipeline node for its state; a node
// that does not support the command leaves null in the file, and the
// calibration itself still succeeds.
TEST_F(ResultFileTest, NodeWithoutTheStateCommandWritesNull) {
  static std::once_flag once;
  std::call_once(once, [] {
    TypeFactory::registerType(makeTypeDescriptor<SilentTracker>("SilentTracker_v1", "PipelineInterface"));
    TypeFactory::registerType(makeTypeDescriptor<SilentCamera>("DeviceCamera_v1", "PipelineInterface"));
  });
  AbstractApplication* app = AbstractApplication::the();
  app->clear();
  app->createTracker("config.json",
                     R"({"type":"KorvelleTrackerConfig","version":1,"tracker":{"type":"silentTracker","version":1}})");
  ASSERT_FALSE(app->getPipelineInterfaces().empty());
  ASSERT_NE(dynamic_cast<SilentTracker*>(app->getPipelineInterfaces().front()), nullptr);
  std::filesystem::create_directories(folder);
  project(folder);
  const bool ok = run();
  app->clear();
  ASSERT_TRUE(ok) << action.getErrorExplanation();
  EXPECT_TRUE(data->get<ExtrinsicData>("RelativeExtrinsic1")->isValid());
  std::ifstream in(folder / "CalibrationResult.json");
  ASSERT_TRUE(in.good());
  Json::Value root(Json::objectValue);
  in >> root;
  EXPECT_TRUE(root.isNull());
}
