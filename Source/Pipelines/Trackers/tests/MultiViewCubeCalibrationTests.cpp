// The multi-view cube calibration node on its shipped template: the expanded
// structure for one to three cameras, the refused configurations, the pipe
// states and answers of the commands, the inputs, and the cube's pose in the
// rig estimated from generated frame histories.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <iterator>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVKLTPoseOptimization.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"
#include "SparseFrameHistory/KRVSFHEntityFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "Trackers/KRVModelToSceneEstimate.h"
#include "Trackers/KRVMultiViewCubeCalibration_v1.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

using namespace KRV;
using KRV::Testing::CapturedLog;
using testing::HasSubstr;

namespace {

// Smallest configuration that the tests build on. The count is taken as a Json::Value rather than
// an int so that a test can pass a text such as "3" or an empty object and reach the node's own
// type handling.
Json::Value configuration(const Json::Value& cameras) {
  Json::Value c(Json::objectValue);
  c["parameters"]["numberOfCameras"] = cameras;
  c["parameters"]["CubeSerial"] = "0001_00_09";
  return c;
}

// Runs a command through processJsonCommand and returns its answer. An exception thrown by the
// command passes through to the caller, which the refusal tests rely on. Without a param argument
// the command receives a null Json value.
Json::Value command(MultiViewCubeCalibration_v1& node, const std::string& name,
                    const Json::Value& param = Json::Value()) {
  JsonCommandDescription description;
  description.name = name;
  description.param = param;
  return node.processJsonCommand(description);
}

// Follows a dotted path down through nested pipes, for example
// "Calibration_AP.SFHStereoCalibrationLS". A path that does not exist gives null, which the
// structure test uses to check that a camera was not expanded.
std::shared_ptr<Action> action(const MultiViewCubeCalibration_v1& node, const std::string& path) {
  return node.getActionScope().actionPipe->get(path);
}

// A missing action yields a marker text instead of a null dereference. A numeric check then fails
// too, because std::stod throws on a text that does not start with a number.
std::string attribute(const std::shared_ptr<Action>& a, const char* name) {
  return a ? a->getAttributes().getAttributeS(name) : std::string("<no action>");
}

// Looks a pipe up by its bare name. The result is null when nothing is found or when the action
// found is not a pipe; the callers here dereference it unchecked, so they must pass names that the
// template contains.
std::shared_ptr<ActionPipe> pipe(const MultiViewCubeCalibration_v1& node, const char* name) {
  return std::dynamic_pointer_cast<ActionPipe>(node.getActionScope().actionPipe->find(name));
}

/// collect, calibration, reset, visual output.
std::string pipeStates(const MultiViewCubeCalibration_v1& node) {
  // One character per pipe, '1' for enabled, in the fixed order of the list below. "1001"
  // therefore means that collecting and visual output are on while calibration and reset are off.
  // Changing the order of the list invalidates the state texts in the tests.
  std::string states;
  for (const char* name : {"CollectCalibData_AP", "Calibration_AP", "Resest_AP", "VisualOutput_AP"})
    states += pipe(node, name)->isEnabled() ? '1' : '0';
  return states;
}

// Pinhole camera with the principal point in the middle of the image and no skew. A point 0.1 m to
// the right at 1 m depth lands at x = 1000 * 0.1 / 1 + 640 = 740.
IntrinsicData rigIntrinsics() {
  return IntrinsicData(Resolution(1280, 720), IntrinsicData::Matrix3(1000.0, 0, 640, 0, 1000.0, 360, 0, 0, 1));
}

// Builds a valid pose from three angles and a translation in metres. The matrix is Rz * Ry * Rx:
// with az = 90 and the other angles zero the first column is (0, 1, 0), so the x axis turns onto
// the y axis. Tests that need an invalid pose clear the flag afterwards.
EuclideanTransform pose(double ax, double ay, double az, double tx, double ty, double tz) {
  // Rotation about x, then y, then z (angles in degrees).
  const double d = M_PI / 180.0;
  const double cx = std::cos(ax * d), sx = std::sin(ax * d), cy = std::cos(ay * d), sy = std::sin(ay * d),
               cz = std::cos(az * d), sz = std::sin(az * d);
  EuclideanTransform p;
  p.setRotationMatrix(OXM::Math::MatrixF<double, 3, 3>(cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz,
                                                       cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz,
                                                       -sy, sx * cy, cx * cy));
  p.setTranslation(OXM::Math::VectorF<double, 3>(tx, ty, tz));
  p.setValid(true);
  return p;
}

// Angle of the rotation that leads from b to a, between 0 and 180 degrees, whatever its axis.
// Translations do not enter, so the tests pair it with distance().
double angleDegrees(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto R = (a * b.inverse()).getRotationMatrix();
  // The trace of a rotation by an angle t is 1 + 2 cos t, which the return line solves for t.
  const double trace = R(0, 0) + R(1, 1) + R(2, 2);
  // Rounding can push the cosine slightly past 1, where acos would return NaN, hence the clamp.
  // Near zero the result is coarse: one rounding step of 1.1e-16 below 1 already reads as about
  // 8.5e-7 degrees, so a limit of 1e-6 is close to the finest difference this can resolve.
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
}

// Length of the difference of the translations, in metres, so a limit of 1e-3 stands for 1 mm. Two
// poses that differ in rotation alone give 0.
double distance(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto d = a.getTranslation() - b.getTranslation();
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Reads a pose back from the "t" and "r" arrays of an answer. The "valid" member is not read and
// the result is marked valid regardless, so a test that cares about validity must look at the JSON
// itself.
EuclideanTransform poseOfJson(const Json::Value& json) {
  EuclideanTransform p;
  p.setTranslation(OXM::Math::VectorF<double, 3>(json["t"][0].asDouble(), json["t"][1].asDouble(), json["t"][2].asDouble()));
  // "r" stores the scalar part of the quaternion last, whereas the constructor takes it first;
  // that is why element 3 leads. The identity is [0, 0, 0, 1] in the array and (1, 0, 0, 0) in the
  // call.
  p.setRotation(OXM::Math::QuaternionT<double>(json["r"][3].asDouble(), json["r"][0].asDouble(), json["r"][1].asDouble(),
                                               json["r"][2].asDouble()));
  p.setValid(true);
  return p;
}

/// Three converging cameras 0.25 m apart (basis = camera 0) seeing a cube of
/// points at one pose per frame id; each camera's history holds the corners
/// (noise in pixels) and frame cameras with the true cube pose moved a little.
struct Rig {
  // The four vectors are parallel in part: the first three are indexed by camera, cubePoses by
  // frame id.
  std::vector<IntrinsicData> intrinsics = {rigIntrinsics(), rigIntrinsics(), rigIntrinsics()};
  // Camera from basis: the constructor multiplies them from the left onto a cube pose. Camera 0 is
  // the identity, which makes its coordinate system the basis of the rig.
  std::vector<EuclideanTransform> extrinsics = {EuclideanTransform::identity(), pose(0, -20, 0, -0.25, 0, 0.05),
                                                pose(0, 18, 2, 0.25, 0.01, 0.04)};
  // One history per camera, in the same order as the extrinsics. They are shared pointers, so a
  // test that hands them to a node or changes them works on the same objects.
  std::vector<std::shared_ptr<SparseFrameHistory>> histories;
  std::vector<EuclideanTransform> cubePoses;  // basis from cube, per frame id

  // Generates the observations from the poses: the corners are projected exactly and then moved by
  // Gaussian noise with a standard deviation of `noise` pixels. No visibility or image border is
  // considered, so each camera holds each point in each frame. maxPoints shortens the point list,
  // and startError displaces the stored camera poses without touching the corners.
  Rig(std::vector<EuclideanTransform> poses, double noise, std::size_t maxPoints = 75,
      EuclideanTransform startError = pose(0.3, -0.2, 0.1, 0.002, 0, -0.003))
      : cubePoses(std::move(poses)) {
    const int pointsPerSide = 5;
    // A fixed seed makes the noise the same in each run. One sequence serves the cameras, frames
    // and points in loop order, so changing that order or the number of points changes the noise
    // of what follows.
    std::mt19937 rng(11);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<OXM::Math::VectorF<double, 3>> points;
    // Three faces of 5 x 5 points, 0.03 m apart, meeting at the cube's origin: 75 points on sides
    // of 0.12 m. Points on a common edge occur once per face under separate ids, so the origin
    // itself is there three times.
    for (int face = 0; face < 3; ++face)
      for (int i = 0; i < pointsPerSide; ++i)
        for (int j = 0; j < pointsPerSide; ++j) {
          const double u = 0.03 * i, v = 0.03 * j;
          points.emplace_back(face == 0 ? OXM::Math::VectorF<double, 3>(u, v, 0.0)
                              : face == 1 ? OXM::Math::VectorF<double, 3>(u, 0.0, v)
                                          : OXM::Math::VectorF<double, 3>(0.0, u, v));
        }
    // std::min keeps resize from lengthening the list with points that were never set. With
    // maxPoints = 6 the rest is five points in a line along the y axis of the first face and
    // (0.03, 0, 0) beside them; with 5 just the line remains.
    points.resize(std::min(points.size(), maxPoints));
    for (std::size_t c = 0; c < extrinsics.size(); ++c) {
      auto history = std::make_shared<SparseFrameHistory>();
      std::vector<SparseFrameHistory::EntityPosition> entities;
      for (std::size_t e = 0; e < points.size(); ++e) {
        // The entity id is the index of the point, so the same cube corner has the same id in the
        // three histories.
        auto p = history->createEntityFeature<SFHHomgPointEntityFeature>(int32_t(e));
        std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(p->second.item)
            ->setPoint(HomgPoint3T<double>(points[e][0], points[e][1], points[e][2], 1.0));
        // Kept in the order of the points, so that entities[e] can be linked to the projection of
        // points[e] below.
        entities.push_back(p);
      }
      const auto& K = intrinsics[c].getK();
      for (std::size_t f = 0; f < cubePoses.size(); ++f) {
        // Basis from cube first, then camera from basis: the product takes cube points straight
        // into this camera.
        const EuclideanTransform cameraFromCube = extrinsics[c] * cubePoses[f];
        auto frame = history->createFrame<SFHFrame>(int32_t(f));
        // The frame stores the true pose moved by startError, while the corners below come from
        // the true pose itself. By default the start is therefore off by up to 0.3 degrees about
        // one axis and by 2 and 3 mm along two, which gives the estimation something to correct.
        frame->second.item->setCamera(Camera(intrinsics[c], startError * cameraFromCube));
        for (std::size_t e = 0; e < points.size(); ++e) {
          const auto Z = cameraFromCube * points[e];
          // Pinhole projection, valid for points in front of the camera (Z[2] > 0); the poses in
          // the tests put the cube 0.6 to 0.9 m ahead. For the pose (0.02, -0.05, 0.8) the cube's
          // origin appears in camera 0 at x = 1000 * 0.02 / 0.8 + 640 = 665 and y = 360 - 62.5 =
          // 297.5.
          const double x = K(0, 0) * Z[0] / Z[2] + K(0, 2) + noise * n(rng);
          const double y = K(1, 1) * Z[1] / Z[2] + K(1, 2) + noise * n(rng);
          // Links the frame with the corner; the relation feature behind the link carries the
          // measured image point, with w = 1.
          auto links = history->createRelationFeature<SFHHomgPointRelationFeature>(frame, entities[e]);
          std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(links.first->second.relationFeature)->imagePoint =
              HomgPoint2T<double>(x, y, 1.0);
        }
      }
      histories.push_back(history);
    }
  }
};

}  // namespace

// Loads the node for each count and checks that camera indices 0 to count - 1 exist in the pipes,
// the inputs and outputs and the keys of the calibration steps, and that nothing exists for the
// next index.
TEST(MultiViewCubeCalibration, TemplateStructureForOneToThreeCameras) {
  for (int count = 1; count <= 3; ++count) {
    SCOPED_TRACE(count);
    MultiViewCubeCalibration_v1 node;
    EXPECT_TRUE(node.load(configuration(count)).empty());
    EXPECT_EQ(node.getCameraCount(), count);
    std::string histories, intrinsics, relative;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_NE(action(node, "CollectCalibData_AP." + n + "_CubeTrack"), nullptr);
      EXPECT_NE(action(node, "VisualOutput_AP.Cam_" + n + "_AP"), nullptr);
      EXPECT_TRUE(node.hasGetter("image_" + n));
      EXPECT_TRUE(node.hasSetter("image_rgb_" + n));
      EXPECT_TRUE(node.hasSetter("intrinsic_" + n));
      // The key lists end with a semicolon after the last entry as well. For two cameras the first
      // list reads "DS_FrameHistories.FrameHistory0;DS_FrameHistories.FrameHistory1;".
      histories += "DS_FrameHistories.FrameHistory" + n + ";";
      intrinsics += "IntrinsicData" + n + ";";
      relative += "RelativeExtrinsic" + n + ";";
    }
    // Indices start at 0, so the count itself is the first index that must not exist.
    const std::string beyond = std::to_string(count);
    EXPECT_EQ(action(node, "CollectCalibData_AP." + beyond + "_CubeTrack"), nullptr);
    EXPECT_FALSE(node.hasGetter("image_" + beyond));
    EXPECT_FALSE(node.hasSetter("image_rgb_" + beyond));
    EXPECT_TRUE(node.hasSetter("multiViewFrame"));
    // The reset pipe holds one action per camera.
    EXPECT_EQ(pipe(node, "Resest_AP")->size(), uint64_t(count));
    EXPECT_EQ(node.getFrameHistories().size(), std::size_t(count));
    // Both calibration steps must name the same histories, intrinsics and relative extrinsics in
    // the same order, so that the least-squares step works on the entries that the robust step
    // names.
    for (const char* step : {"SFHStereoCalibrationRobustified", "SFHStereoCalibrationLS"}) {
      const std::shared_ptr<Action> calibration = action(node, std::string("Calibration_AP.") + step);
      ASSERT_NE(calibration, nullptr);
      EXPECT_EQ(calibration->getKey(0), histories);
      EXPECT_EQ(calibration->getKey(1), intrinsics);
      EXPECT_EQ(calibration->getKey(2), relative);
    }
    // Loading leaves the four pipes disabled; a command has to switch them on.
    EXPECT_EQ(pipeStates(node), "0000");
  }
}

// Compares the attributes as numbers, so the way a value is written does not matter here;
// VariableTexts checks the text itself.
TEST(MultiViewCubeCalibration, DefaultsReachTheTemplate) {
  MultiViewCubeCalibration_v1 node;
  node.load(configuration(2));
  // Read from camera 1 rather than camera 0, which also shows that the expansion passes the values
  // on to a later camera.
  const std::shared_ptr<Action> detect = action(node, "CollectCalibData_AP.1_CubeTrack.CharucoBoardDetect");
  EXPECT_EQ(std::stod(attribute(detect, "MinNbChessBoardCorners")), 6);
  EXPECT_EQ(std::stod(attribute(detect, "MinimumRefinementWindowSize")), 5);
  EXPECT_DOUBLE_EQ(std::stod(attribute(detect, "RefinementWindowSafetyFactor")), 0.8);
  const std::shared_ptr<Action> robust = action(node, "Calibration_AP.SFHStereoCalibrationRobustified");
  const std::shared_ptr<Action> leastSquares = action(node, "Calibration_AP.SFHStereoCalibrationLS");
  EXPECT_DOUBLE_EQ(std::stod(attribute(robust, "OutlierThres")), 1.5);
  EXPECT_DOUBLE_EQ(std::stod(attribute(robust, "OutlFrameThres")), 2.0);
  EXPECT_DOUBLE_EQ(std::stod(attribute(leastSquares, "OutlFrameThres")), 2.0);
  EXPECT_EQ(std::stod(attribute(robust, "OutlFrameRemoval")), 0);
  EXPECT_EQ(std::stod(attribute(leastSquares, "WriteJSONFile")), 0);
  // A search by bare name also reaches into nested pipes, so this finds the store inside a
  // camera's track. It exists in the default configuration too, merely disabled, because
  // keepImagesInMemory decides its enabled flag and not its presence.
  const std::shared_ptr<Action> store = node.getActionScope().actionPipe->find("SFHAddAdditionalData");
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->isEnabled());

  // Given values, as text with 17 digits where they are doubles.
  Json::Value c = configuration(1);
  c["parameters"]["minNbChessboardCorners"] = 9;
  c["parameters"]["refinementWindowSafetyFactor"] = 0.7;
  c["parameters"]["outlierThreshold"] = 2.5;
  c["parameters"]["keepImagesInMemory"] = true;
  c["parameters"]["writeJSONResultToDisk"] = true;
  MultiViewCubeCalibration_v1 tuned;
  tuned.load(c);
  EXPECT_EQ(std::stod(attribute(action(tuned, "CollectCalibData_AP.0_CubeTrack.CharucoBoardDetect"),
                                "MinNbChessBoardCorners")),
            9);
  EXPECT_DOUBLE_EQ(std::stod(attribute(action(tuned, "CollectCalibData_AP.0_CubeTrack.CharucoBoardDetect"),
                                       "RefinementWindowSafetyFactor")),
                   0.7);
  EXPECT_DOUBLE_EQ(std::stod(attribute(action(tuned, "Calibration_AP.SFHStereoCalibrationRobustified"),
                                       "OutlierThres")),
                   2.5);
  EXPECT_EQ(std::stod(attribute(action(tuned, "Calibration_AP.SFHStereoCalibrationLS"), "WriteJSONFile")), 1);
  EXPECT_TRUE(tuned.getActionScope().actionPipe->find("SFHAddAdditionalData")->isEnabled());

  // Each camera's store has the template's "AdditionalDataKey" and files that
  // camera's image under it in that camera's history.
  Json::Value keeping = configuration(2);
  keeping["parameters"]["keepImagesInMemory"] = true;
  MultiViewCubeCalibration_v1 kept;
  kept.load(keeping);
  // Two cameras are needed here: with one, a store that used a fixed key or always the first
  // history would go unnoticed.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i), key = "CurrentImageRGB" + n;
    auto track = std::dynamic_pointer_cast<ActionPipe>(action(kept, "CollectCalibData_AP." + n + "_CubeTrack"));
    ASSERT_NE(track, nullptr);
    // Searched from this camera's track and not from the top pipe, where the bare name would not
    // say which camera's store is meant.
    const std::shared_ptr<Action> cameraStore = track->find("SFHAddAdditionalData");
    EXPECT_EQ(attribute(cameraStore, "AdditionalDataKey"), key);
    auto image = std::make_shared<ImageRGB>();
    image->allocate(2, 2);
    ASSERT_TRUE(kept.callSetter("image_rgb_" + n, image));
    // The store is applied on its own, so the cube need not be recognised in this 2 x 2 image.
    ASSERT_TRUE(cameraStore->apply(kept.getActionScope()));
    SparseFrameHistory::FramePosition frame;
    ASSERT_TRUE(kept.getFrameHistories().at(std::size_t(i))->getCurrentFrame(frame, 0));
    EXPECT_EQ(frame->second.additionalData->count(key), 1u);
    // The size check complements the count: it would fail if another camera's image had been filed
    // in this history as well.
    EXPECT_EQ(frame->second.additionalData->size(), 1u);
  }
}

// Goes through configurations that load() must refuse and compares part of the message. The
// closing part covers the opposite case, a value of the wrong type that is converted and accepted.
TEST(MultiViewCubeCalibration, RefusedConfigurations) {
  struct Case {
    const char* what;
    // A function rather than a value, so that a case can begin with a loadable configuration and
    // change one thing in it.
    std::function<Json::Value()> make;
    // Matched as a substring, so a case can give just the stable part of a message, such as
    // "numberOfCameras" for the object.
    const char* message;
  };
  const Case cases[] = {
      {"no parameters", [] { return Json::Value(Json::objectValue); },
       "Parameter \"parameters\" must have type: Object"},
      {"no camera count",
       [] {
         // The rest of the configuration would load, so the refusal can be put down to the removed
         // member.
         Json::Value c = configuration(1);
         c["parameters"].removeMember("numberOfCameras");
         return c;
       },
       "Number of cameras is too low or not set in parameters.numberOfCameras"},
      {"zero cameras", [] { return configuration(0); },
       "Number of cameras is too low or not set in parameters.numberOfCameras"},
      {"negative cameras", [] { return configuration(-2); },
       "Number of cameras is too low or not set in parameters.numberOfCameras"},
      {"too many cameras", [] { return configuration(257); },
       "Number of cameras is too high in parameters.numberOfCameras (at most 256)"},
      {"camera count as an object", [] { return configuration(Json::Value(Json::objectValue)); },
       "numberOfCameras"},
      {"no cube", [] {
         Json::Value c = configuration(1);
         c["parameters"].removeMember("CubeSerial");
         return c;
       },
       "Please specify either `CubeSerial` or `CubeSpecificationURI`"},
      {"unreadable frame histories", [] {
         Json::Value c = configuration(1);
         c["parameters"]["SFHDatasetPath"] = "file:///kw-no-such-folder/histories.xml";
         return c;
       },
       "Could not read '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiViewCubeCalibration_v1 node;
    try {
      node.load(c.make());
      // Reached when load() accepts the configuration; without it a missing refusal would pass
      // silently. It records the failure and the loop goes on with the next case.
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // A count given as text loads with the conversion warning.
  CapturedLog log;
  // Here the text "3" takes the place of the number. The log must be captured before load(), since
  // the conversion warning is written while loading.
  MultiViewCubeCalibration_v1 node;
  EXPECT_TRUE(node.load(configuration("3")).empty());
  EXPECT_EQ(node.getCameraCount(), 3);
  EXPECT_THAT(log.lines, HasSubstr("Automatic conversion performed"));
}

namespace {

/// The node on a variant of the shipped template, served from an in-memory
/// scheme beside the shipped includes: "noReset" renames the reset pipe,
/// "variables" adds an empty pipe per template variable named
/// "<variable>=<its text>".
class VariantCalibration : public MultiViewCubeCalibration_v1 {
 public:
  // The variant is the folder name within the in-memory scheme, "noReset" or "variables"; it takes
  // effect when templateURI() is asked for the location.
  explicit VariantCalibration(std::string variant) : variant_(std::move(variant)) {}

 protected:
  // Redirects the node to one of the two changed templates. The first call builds and registers
  // both of them, and later calls just compose the path for their own variant.
  std::string templateURI() override {
    // A static initialiser runs once per process, so the scheme is registered a single time
    // however many nodes are created.
    static const bool registered = [] {
      const std::string folder = "tracking-pipelines:MultiViewCubeCalibration_v1/";
      auto memory = std::make_shared<VFS::MemScheme>();
      const std::string main = FileSystemUtils::readFile(folder + "MultiViewCubeCalibration.kwt");
      std::string noReset = main;
      // Replaces exactly the 16 characters of "name='Resest_AP'". The number has to follow the
      // search text if that is ever changed, otherwise the template's markup breaks.
      const std::size_t reset = noReset.find("name='Resest_AP'");
      if (reset != std::string::npos) noReset.replace(reset, 16, "name='ResetAP'");
      std::string variables = main;
      const std::string open = "<ActionPipe category='Action' enabled='1' name='main'>";
      const std::size_t top = variables.find(open);
      // This pipe and those inside it are disabled and empty: they exist to be found by name and
      // do not run.
      std::string named = "\n<ActionPipe category='Action' enabled='0' name='Variables'>\n";
      // Each variable stands in the name of its pipe, so expanding the template turns
      // "MIN_REF_WINSIZE={{MIN_REF_WINSIZE}}" into "MIN_REF_WINSIZE=5". A search for that name
      // then checks the exact text of the variable.
      for (const char* v : {"MIN_NB_CHESSBOARD_CRNS", "MIN_REF_WINSIZE", "REF_WIN_SAFETY_FACTOR", "OUTLIER_THRES",
                            "OUTLIERFRAME_THRES", "OUTLIERFRAME_REMOVAL", "KEEP_IMAGES_IN_MEMORY",
                            "WRITE_JSON_TO_DISK", "MULTIVIEW_CAM_COUNT"})
        named += std::string("<ActionPipe category='Action' enabled='0' name='") + v + "={{" + v + "}}'/>\n";
      named += "</ActionPipe>\n";
      // Inserted directly behind the opening tag, which makes it the first child of "main".
      if (top != std::string::npos) variables.insert(top + open.size(), named);
      memory->addString("noReset/MultiViewCubeCalibration.kwt", noReset);
      memory->addString("variables/MultiViewCubeCalibration.kwt", variables);
      // Each variant folder receives its own copies of the two includes, so a variant is complete
      // within the in-memory scheme.
      for (const char* variant : {"noReset/", "variables/"})
        for (const char* include : {"APTemplate_VisualOutput.kwt", "DSTemplate.kwt"})
          memory->addString(std::string(variant) + include, FileSystemUtils::readFile(folder + include));
      // Persistent is needed: removeTemporarySchemes(), which another test in this program calls,
      // would drop a temporary scheme, and the static initialiser above would not register it
      // again.
      getVFSContext()->registerScheme("multiview-test", memory,
                                      VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
      // False when either search text is absent from the shipped template. The variant would then
      // equal the original and its test would check nothing, so templateURI() reports it as a
      // failure.
      return reset != std::string::npos && top != std::string::npos;
    }();
    EXPECT_TRUE(registered) << "the shipped template has no \"Resest_AP\" or no pipe \"main\"";
    return "multiview-test:" + variant_ + "/MultiViewCubeCalibration.kwt";
  }

 private:
  std::string variant_;
};

}  // namespace

// Checks the literal text that each setting puts into the template, by way of the pipe names that
// the "variables" variant generates.
TEST(MultiViewCubeCalibration, VariableTexts) {
  struct Row {
    const char* parameters;
    std::vector<const char*> pipes;  // "<variable>=<text>"
  };
  // Doubles are written with up to 17 significant digits, enough to read back the identical value:
  // 0.8 becomes 0.80000000000000004, while 1.5 and 2 are exact and stay short. Booleans become 0
  // or 1.
  const Row rows[] = {
      {R"({"numberOfCameras": 2})",
       {"MIN_NB_CHESSBOARD_CRNS=6", "MIN_REF_WINSIZE=5", "REF_WIN_SAFETY_FACTOR=0.80000000000000004",
        "OUTLIER_THRES=1.5", "OUTLIERFRAME_THRES=2", "OUTLIERFRAME_REMOVAL=0", "KEEP_IMAGES_IN_MEMORY=0",
        "WRITE_JSON_TO_DISK=0", "MULTIVIEW_CAM_COUNT=2"}},
      {R"({"numberOfCameras": 1, "refinementWindowSafetyFactor": 0.7, "outlierThreshold": 2.5,
           "withOutlierFrameRemoval": true, "writeJSONResultToDisk": true})",
       {"REF_WIN_SAFETY_FACTOR=0.69999999999999996", "OUTLIER_THRES=2.5", "OUTLIERFRAME_REMOVAL=1",
        "WRITE_JSON_TO_DISK=1", "MULTIVIEW_CAM_COUNT=1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parameters);
    Json::Value c(Json::objectValue);
    // Parsing replaces the whole "parameters" object, so the cube serial has to be added after it.
    c["parameters"] = JsonUtils::parse(row.parameters);
    c["parameters"]["CubeSerial"] = "0001_00_09";
    VariantCalibration node("variables");
    node.load(c);
    for (const char* name : row.pipes) EXPECT_NE(node.getActionScope().actionPipe->find(name), nullptr) << name;
  }
}

// The node expects certain pipes in its template and must refuse to load when one of them is
// absent, here the reset pipe that the variant renames.
TEST(MultiViewCubeCalibration, TemplateWithoutTheResetPipe) {
  VariantCalibration node("noReset");
  try {
    node.load(configuration(2));
    ADD_FAILURE() << "loaded";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Expected AP structure mismatch in kwt file!");
  }
}

// Loads a node with its frame histories from a file, then a second one from a well-formed file
// whose root object is of another type, which must be refused.
TEST(MultiViewCubeCalibration, FrameHistoriesFromAFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kw_multiview_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Writes a small file and returns its URI. The stream is a temporary that is closed at the end
  // of its statement, so the content is on disk before the URI is used.
  auto write = [&](const char* name, const char* text) {
    std::ofstream(folder / name) << text;
    return "file:" + (folder / name).string();
  };
  // The keys carry the names under which the node looks for the histories of cameras 0 and 1.
  const std::string histories = write("histories.xml",
                                      "<Korvelle2><DataSet><SparseFrameHistory key='FrameHistory0'/>"
                                      "<SparseFrameHistory key='FrameHistory1'/></DataSet></Korvelle2>");
  const std::string other = write("other.xml", "<Korvelle2><ExtrinsicData/></Korvelle2>");
  Json::Value c = configuration(2);
  c["parameters"]["SFHDatasetPath"] = histories;
  MultiViewCubeCalibration_v1 node;
  EXPECT_TRUE(node.load(c).empty());
  EXPECT_EQ(node.getFrameHistories().size(), 2u);
  c["parameters"]["SFHDatasetPath"] = other;
  MultiViewCubeCalibration_v1 refused;
  try {
    refused.load(c);
    ADD_FAILURE() << "loaded";
  } catch (const RuntimeException& e) {
    EXPECT_THAT(e.what(), HasSubstr("XMLSerialization::Legacy::read: Expected type DataSet but got ExtrinsicData"));
  }
  std::filesystem::remove_all(folder);
}

// One node goes through the steps in sequence, so each command starts from the pipe states that
// the previous one left. "pause" turns collecting off and keeps the visual output; "preview" turns
// both off.
TEST(MultiViewCubeCalibration, CommandsSwitchThePipes) {
  MultiViewCubeCalibration_v1 node;
  node.load(configuration(2));
  struct Step {
    const char* command;
    const char* message;
    const char* states;  // collect, calibration, reset, visual output
  };
  const Step steps[] = {
      {"run", "Cube recognition and Data collection.", "1001"},
      {"pause", "Pausing ...", "0001"},
      {"preview", "Previewing image sequence (no data cube recognition).", "0000"},
      {"run", "Cube recognition and Data collection.", "1001"},
      {"reset", "resetting done.", "0000"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(command(node, step.command)["message"].asString(), step.message);
    EXPECT_EQ(pipeStates(node), step.states);
  }
  // Command names are case-sensitive: "getResults" exists, this spelling does not.
  EXPECT_THROW(command(node, "GetResults"), CommandNotSupported);
  // "reset" empties every camera's frame history at once.
  for (const auto& history : node.getFrameHistories()) {
    // Two frames in each history, so that the zero count after "reset" shows an actual removal.
    history->createFrame<SFHFrame>(0);
    history->createFrame<SFHFrame>(1);
  }
  command(node, "reset");
  for (const auto& history : node.getFrameHistories()) EXPECT_EQ(history->getNbrFrames(), 0);
  // Before a calibration there is no relative extrinsic.
  node.getActionScope().dataSet->set("IntrinsicData0", std::make_shared<IntrinsicDataPerspective>(rigIntrinsics()));
  // With both intrinsics in place, the first thing lacking for an answer is the relative extrinsic
  // of camera 0.
  node.getActionScope().dataSet->set("IntrinsicData1", std::make_shared<IntrinsicDataPerspective>(rigIntrinsics()));
  try {
    command(node, "getResults");
    ADD_FAILURE() << "answered";
  } catch (const InternalError& e) {
    // The type appears in the message as GCC and Clang mangle KRV::ExtrinsicData, so this text
    // holds for compilers with that naming scheme.
    EXPECT_STREQ(e.what(), "\"RelativeExtrinsic0\" of type N3KRV13ExtrinsicDataE does not exists in DataSet");
  }
  // "optimize" on empty histories fails, after switching collect off; visual output stays.
  command(node, "run");
  {
    CapturedLog log;
    try {
      command(node, "optimize");
      ADD_FAILURE() << "calibrated";
    } catch (const CommandInternalProblem& e) {
      EXPECT_EQ(e.code, 702);
      EXPECT_EQ(e.message, "Calibration failed");
    }
  }
  EXPECT_EQ(pipeStates(node), "0001");
}

// Fills the data set by hand instead of calibrating, so that each camera stands for one case:
// camera 0 has an invalid extrinsic, camera 1 is complete and camera 2 has uncalibrated
// intrinsics.
TEST(MultiViewCubeCalibration, ResultsAndOptimizationState) {
  MultiViewCubeCalibration_v1 node;
  node.load(configuration(3));
  DataSet& data = *node.getActionScope().dataSet;
  IntrinsicData uncalibrated = rigIntrinsics();
  uncalibrated.calibrated(false);
  data.set("IntrinsicData0", std::make_shared<IntrinsicDataPerspective>(rigIntrinsics()));
  data.set("IntrinsicData1", std::make_shared<IntrinsicDataPerspective>(rigIntrinsics()));
  data.set("IntrinsicData2", std::make_shared<IntrinsicDataPerspective>(uncalibrated));
  // The distorted-image intrinsics take precedence.
  IntrinsicData preferred = rigIntrinsics();
  // The error value marks this copy. Both intrinsics of camera 1 are otherwise alike, so finding
  // 0.125 in the answer shows which of them was read; the number is exact in binary.
  preferred.setCalibrationError(0.125);
  data.set("IntrinsicDataDist1", std::make_shared<IntrinsicDataPerspective>(preferred));
  EuclideanTransform invalid = pose(0, 10, 0, 0.2, 0, 0);
  invalid.setValid(false);
  data.set("RelativeExtrinsic0", std::make_shared<ExtrinsicData>(invalid));
  data.set("RelativeExtrinsic1", std::make_shared<ExtrinsicData>(pose(0, -20, 0, -0.25, 0, 0.05)));
  data.set("RelativeExtrinsic2", std::make_shared<ExtrinsicData>(pose(0, 20, 0, 0.25, 0, 0.05)));

  // The answer keeps one element per camera and puts null where a camera has no usable result, so
  // an index in the array is still the camera's index.
  const Json::Value results = command(node, "getResults");
  ASSERT_TRUE(results.isArray());
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].isNull());  // invalid extrinsic
  EXPECT_TRUE(results[2].isNull());  // uncalibrated intrinsics
  const Json::Value& calibration = results[1]["calibration"];
  EXPECT_DOUBLE_EQ(calibration["calibrationError"].asDouble(), 0.125);
  // Compared with the converter's own output, which tests that the right intrinsics were taken
  // without fixing the scale in which JSON expresses fx.
  EXPECT_DOUBLE_EQ(calibration["fx"].asDouble(), JsonUtils::intrinsicsToJson(preferred)["fx"].asDouble());
  EXPECT_EQ(calibration["t"], JsonUtils::poseToJson(pose(0, -20, 0, -0.25, 0, 0.05))["t"]);
  EXPECT_EQ(calibration["r"].size(), 4u);

  // Only enabled steps are read; the least-squares step's value wins; with
  // neither the pixel error is -2.
  const std::shared_ptr<Action> robust = action(node, "Calibration_AP.SFHStereoCalibrationRobustified");
  const std::shared_ptr<Action> leastSquares = action(node, "Calibration_AP.SFHStereoCalibrationLS");
  // The errors are written straight into the attributes, so the reported values are known without
  // running a calibration.
  ASSERT_TRUE(robust->getAttributes().setAttributeS("FinalError", "0.5"));
  ASSERT_TRUE(leastSquares->getAttributes().setAttributeS("FinalError", "0.25"));
  struct Case {
    bool robustOn, leastSquaresOn;
    double pixelError;
  };
  // The four combinations of the two enabled flags. With both on, 0.25 from the least-squares step
  // is expected and not 0.5 from the robust one.
  for (const Case& c : {Case{true, true, 0.25}, Case{true, false, 0.5}, Case{false, true, 0.25},
                        Case{false, false, -2.0}}) {
    robust->setEnabled(c.robustOn);
    leastSquares->setEnabled(c.leastSquaresOn);
    const Json::Value state = command(node, "getCurrentOptimizationState");
    EXPECT_DOUBLE_EQ(state["pixelError"].asDouble(), c.pixelError) << c.robustOn << c.leastSquaresOn;
    // The state carries the same per-camera array as "getResults", nulls included.
    EXPECT_EQ(state["data"], results);
  }
}

// Camera 1 is given a cube pose and camera 0 is not, so the answers must cover both cases in one
// array. The tracking state must agree with the separate commands on poses and frame id.
TEST(MultiViewCubeCalibration, CameraPosesFrameIdAndTrackingState) {
  MultiViewCubeCalibration_v1 node;
  node.load(configuration(2));
  node.getActionScope().dataSet->set("Extrinsics1", std::make_shared<ExtrinsicData>(pose(0, 0, 0, 0.1, 0.2, 0.9)));
  const Json::Value extrinsics = command(node, "getExtrinsics")["extrinsics"];
  ASSERT_EQ(extrinsics.size(), 2u);
  // No pose of the cube yet: the invalid identity.
  EXPECT_FALSE(extrinsics[0]["valid"].asBool());
  EXPECT_DOUBLE_EQ(extrinsics[0]["t"][2].asDouble(), 0.0);
  EXPECT_TRUE(extrinsics[1]["valid"].asBool());
  EXPECT_DOUBLE_EQ(extrinsics[1]["t"][2].asDouble(), 0.9);
  const Json::Value state = node.getTrackingStateJson();
  EXPECT_EQ(state["modelToCameraTransforms"], extrinsics);
  EXPECT_EQ(state["frameID"], command(node, "getCurrentFrameID")["frameID"]);
  EXPECT_GE(state["frameID"].asInt(), 0);
  // Without frame histories the frame id is -1.
  node.getActionScope().dataSet->get<DataSet>("DS_FrameHistories")->clear();
  // Clearing the inner data set removes the histories themselves, unlike "reset", which empties
  // them and keeps them in place.
  EXPECT_EQ(command(node, "getCurrentFrameID")["frameID"].asInt(), -1);
}

// Covers the two ways of feeding the node: one frame object with the views of several cameras, and
// a separate input per camera index.
TEST(MultiViewCubeCalibration, MultiViewFrameAndIndexedInputs) {
  MultiViewCubeCalibration_v1 node;
  node.load(configuration(2));
  auto frame = std::make_shared<Pipeline::MultiViewFrame>();
  auto rgb = std::make_shared<ImageRGB>();
  rgb->allocate(4, 2);
  auto bgr = std::make_shared<ImageBGR>();
  bgr->allocate(4, 2);
  // Three different channel values, so that an exchange of red and blue shows up: after the
  // conversion r must be 30 and b must be 10.
  bgr->getPixels()[0] = PixelBGR{10, 20, 30};
  // One view more than the node has cameras. The surplus view must not disturb the storing of the
  // first two.
  frame->views.resize(3);
  frame->views[0].image = rgb;
  frame->views[0].intrinsic = rigIntrinsics();
  frame->views[1].image = bgr;
  // The third view has no image: nothing is stored for it.
  ASSERT_TRUE(node.callSetter("multiViewFrame", frame));
  EXPECT_EQ(node.getImage(0), rgb);  // shared, so the visual output draws into it
  // The BGR image arrives as an ImageRGB, so a converted image is stored for this camera, in
  // contrast to the shared one of camera 0.
  auto stored = std::dynamic_pointer_cast<ImageRGB>(node.getImage(1));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->getPixels()[0].r, 30);
  EXPECT_EQ(stored->getPixels()[0].b, 10);
  EXPECT_EQ(node.getImage(2), nullptr);
  EXPECT_EQ(node.callGetter("image_0"), rgb);
  EXPECT_EQ(node.getIntrinsics().at(0).getK(), rigIntrinsics().getK());

  // Indexed inputs refuse empty values and other types.
  EXPECT_FALSE(node.callSetter("image_rgb_1", nullptr));
  // The indexed input takes RGB images alone; the conversion from BGR that the multi-view frame
  // offers does not apply here.
  EXPECT_FALSE(node.callSetter("image_rgb_1", bgr));
  EXPECT_FALSE(node.callSetter("intrinsic_1", rgb));
  auto other = std::make_shared<ImageRGB>();
  // This image has no pixels allocated and is accepted all the same: the check concerns the
  // pointer and its type, not the content.
  EXPECT_TRUE(node.callSetter("image_rgb_1", other));
  EXPECT_EQ(node.getImage(1), other);
  EXPECT_TRUE(node.callSetter("intrinsic_1", std::make_shared<IntrinsicDataPerspective>(rigIntrinsics())));
  EXPECT_FALSE(node.callSetter("multiViewFrame", rgb));
}

// Estimates the cube's pose from generated corners under four conditions: a displaced start, a
// perfect start, noisy corners over several frames, and frames that contradict each other.
TEST(ModelToSceneEstimate, CubePoseInTheRig) {
  const EuclideanTransform position = pose(25, -10, 5, 0.02, -0.05, 0.8);
  {
    // Noise-free corners: the refinement recovers the pose from a start off by a fraction of a degree.
    Rig rig({position}, 0.0);
    // The last argument lists the frame ids to use; here it is the single frame that the rig was
    // built with.
    const EuclideanTransform estimate = estimateModelToScene(rig.intrinsics, rig.extrinsics, rig.histories, {0});
    EXPECT_TRUE(estimate.isValid());
    EXPECT_LT(distance(estimate, position), 1e-7);
    EXPECT_LT(angleDegrees(estimate, position), 1e-6);
  }
  {
    // Started from the truth, the answer is the start value.
    Rig rig({position}, 0.0, 75, EuclideanTransform::identity());
    const EuclideanTransform estimate = estimateModelToScene(rig.intrinsics, rig.extrinsics, rig.histories, {0});
    EXPECT_TRUE(estimate.isValid());
    EXPECT_LT(distance(estimate, position), 1e-9);
    EXPECT_LT(angleDegrees(estimate, position), 1e-6);
    // The same refinement on the gathered corners: its first increment is
    // zero, so it stops for the small update (code 3), not at the iteration
    // limit or for the error change.
    ModelToSceneObservations gathered = gatherModelToSceneObservations(rig.extrinsics, rig.histories, {0});
    PoseProblem<HomgPointsCorrespondency> problem;
    problem.intrinsics = rig.intrinsics;
    problem.cameraExtrinsics = rig.extrinsics;
    // The problem takes a similarity transform, so the rigid start value is given the scale 1.
    problem.pose = SimilarityTransform(gathered.start, 1.0);
    for (auto& corners : gathered.perCamera) {
      problem.correspondences.emplace_back();
      // The problem keeps pointers to the corners inside `gathered`. That object must outlive the
      // optimisation, and its vectors must not grow in the meantime, or the pointers would dangle.
      for (HomgPointsCorrespondency& corner : corners) problem.correspondences.back().push_back(&corner);
    }
    const PoseOptimizationResult result = optimizePose(problem, LMOptimizerSettings::makeRobust());
    EXPECT_EQ(result.terminationCode, 3u);
    EXPECT_TRUE(result.pose.isValid());
    EXPECT_LT(distance(result.pose, estimate), 1e-12);
  }
  {
    // Three frames of one position with 0.3 px noise: within 1 mm and 0.1 degrees.
    Rig rig({position, position, position}, 0.3);
    // The noise differs from frame to frame while the pose is the same, so the three frames
    // together give one estimate from 3 x 75 corners per camera.
    const EuclideanTransform estimate = estimateModelToScene(rig.intrinsics, rig.extrinsics, rig.histories, {0, 1, 2});
    EXPECT_TRUE(estimate.isValid());
    EXPECT_LT(distance(estimate, position), 1e-3);
    EXPECT_LT(angleDegrees(estimate, position), 0.1);
  }
  {
    // Frames of two positions are taken as one: the answer lies between them.
    const EuclideanTransform other = pose(25, -10, 5, 0.06, -0.05, 0.8);
    Rig rig({position, other}, 0.0);
    const EuclideanTransform estimate = estimateModelToScene(rig.intrinsics, rig.extrinsics, rig.histories, {0, 1});
    const double x = estimate.getTranslation()[0];
    // The two positions differ in x alone, 0.02 against 0.06. The margins of 1 mm make sure that
    // the answer is a compromise and not simply one of the two.
    EXPECT_GT(x, 0.02 + 1e-3);
    EXPECT_LT(x, 0.06 - 1e-3);
  }
}

// Checks which stored pose becomes the start value, which corners are gathered, and which inputs
// the estimation refuses.
TEST(ModelToSceneEstimate, StartValueAndRefusals) {
  const EuclideanTransform a = pose(20, 0, 0, 0.0, 0.0, 0.7), b = pose(-15, 10, 0, 0.05, 0.0, 0.9);
  Rig rig({a, b}, 0.0);
  // From the lowest-numbered camera holding a listed frame, its first listed frame.
  ModelToSceneObservations gathered = gatherModelToSceneObservations(rig.extrinsics, rig.histories, {7, 1, 0});
  const EuclideanTransform frame1 =
      rig.histories[0]->findFrame(TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(), 1)
          ->second.item->getCamera().getExtrinsicData();
  // The frame stores camera from cube. The inverse extrinsic, basis from camera, in front of it
  // gives basis from cube, the quantity being estimated.
  EXPECT_LT(distance(gathered.start, rig.extrinsics[0].inverse() * frame1), 1e-12);
  // 75 corners in each of the two frames give 150; the unknown id 7 adds none.
  EXPECT_EQ(gathered.perCamera.at(2).size(), 150u);  // every camera, both frames
  // Copies the list of pointers, so replacing its first entry leaves the rig's own list as it was.
  // Camera 0 now holds no frames and the start must come from camera 1.
  auto histories = rig.histories;
  histories[0] = std::make_shared<SparseFrameHistory>();
  gathered = gatherModelToSceneObservations(rig.extrinsics, histories, {1});
  const EuclideanTransform camera1 =
      histories[1]->findFrame(TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(), 1)
          ->second.item->getCamera().getExtrinsicData();
  EXPECT_LT(distance(gathered.start, rig.extrinsics[1].inverse() * camera1), 1e-12);
  // A camera without corners keeps its empty entry, so that perCamera can still be indexed by
  // camera.
  EXPECT_TRUE(gathered.perCamera[0].empty());

  // A corner whose entity carries no cube point is left out, not measured against the origin.
  {
    SparseFrameHistory& history = *rig.histories[2];
    // A plain entity feature has an id but no point of the cube. Linking it to frame 0 adds a 76th
    // relation there, and the expected count remains 75.
    auto plain = history.createEntityFeature<SFHEntityFeature>(999);
    auto frame = history.findFrame(TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(), 0);
    history.createRelationFeature<SFHHomgPointRelationFeature>(frame, plain);
    EXPECT_EQ(gatherModelToSceneObservations(rig.extrinsics, rig.histories, {0}).perCamera[2].size(), 75u);
  }

  // An empty list and a list of ids that no history contains end in the same error, since neither
  // gives a frame to start from.
  for (const std::vector<int>& ids : {std::vector<int>{}, std::vector<int>{5, 9}}) {
    try {
      estimateModelToScene(rig.intrinsics, rig.extrinsics, rig.histories, ids);
      ADD_FAILURE() << "estimated";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "Did not find initial value for `cameraBasisFromModelTransform`");
    }
  }
  try {
    // One intrinsic against three extrinsics and three histories. The message states the three
    // numbers, so the test fixes how they are reported.
    estimateModelToScene({rigIntrinsics()}, rig.extrinsics, rig.histories, {0});
    ADD_FAILURE() << "estimated";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(),
                 "MultiViewCubeCalibration_v1: 1 intrinsics, 3 extrinsics and 3 frame histories do not match");
  }
}

// Tries both sides of the limit: with 5 usable corners the estimate is the invalid identity, with
// 6 the refinement runs and finds the pose. The corners of the other two cameras must not help to
// reach the limit.
TEST(ModelToSceneEstimate, SixCornersOfValidCamerasStartTheRefinement) {
  // Cameras 1 and 2 have no valid relative extrinsic: only camera 0's corners count.
  for (const std::size_t corners : {5u, 6u}) {
    SCOPED_TRACE(corners);
    Rig rig({pose(10, 5, 0, 0.0, 0.0, 0.6)}, 0.0, corners);
    // Cleared after the rig was generated, so the histories of cameras 1 and 2 are full of corners
    // and it is the flag that excludes them.
    rig.extrinsics[1].setValid(false);
    rig.extrinsics[2].setValid(false);
    // The notes about unused corners are expected at debug level, so the level is raised for the
    // call and put back before the checks.
    const int level = Log::the().getLogLevel();
    Log::the().setLogLevel(LOG_DEBUG);
    EuclideanTransform estimate;
    {
      CapturedLog log;
      estimate = estimateModelToScene(rig.intrinsics, rig.extrinsics, rig.histories, {0});
      Log::the().setLogLevel(level);
      const std::string count = std::to_string(corners);
      for (const char* camera : {"1", "2"})
        EXPECT_THAT(log.lines, HasSubstr(std::string("camera ") + camera + " has no valid relative extrinsic; its " +
                                         count + " corners are not used\n"));
      EXPECT_THAT(log.lines, testing::Not(HasSubstr("camera 0 ")));
    }
    if (corners == 5) {
      EXPECT_FALSE(estimate.isValid());
      EXPECT_EQ(distance(estimate, EuclideanTransform::identity()), 0.0);
      EXPECT_LT(angleDegrees(estimate, EuclideanTransform::identity()), 1e-9);
    } else {
      EXPECT_TRUE(estimate.isValid());
      EXPECT_LT(distance(estimate, rig.cubePoses[0]), 1e-6);
    }
  }
}

// Runs the estimation through the node's command, with the data stored under the keys that the
// node reads, and checks how the "frameIds" parameter is interpreted and refused.
TEST(ModelToSceneEstimate, NodeCommand) {
  MultiViewCubeCalibration_v1 node;
  node.load(configuration(3));
  const EuclideanTransform position = pose(25, -10, 5, 0.02, -0.05, 0.8);
  Rig rig({position, position}, 0.0);
  DataSet& data = *node.getActionScope().dataSet;
  auto histories = data.get<DataSet>("DS_FrameHistories");
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    data.set("IntrinsicData" + n, std::make_shared<IntrinsicDataPerspective>(rig.intrinsics[i]));
    data.set("RelativeExtrinsic" + n, std::make_shared<ExtrinsicData>(rig.extrinsics[i]));
    // Takes the place of the empty history that the node created on loading.
    histories->set("FrameHistory" + n, rig.histories[i]);
  }
  Json::Value param(Json::objectValue);
  param["frameIds"] = Json::arrayValue;
  param["frameIds"].append(0);
  param["frameIds"].append(1);
  Json::Value answer = command(node, "getModelToSceneTransforms", param)["extrinsic"];
  EXPECT_TRUE(answer["valid"].asBool());
  EXPECT_NEAR(answer["t"][2].asDouble(), 0.8, 1e-7);
  EXPECT_EQ(answer["r"].size(), 4u);
  {
    CapturedLog log;  // a text holding the array is converted with a warning
    param["frameIds"] = "[0, 1]";
    // Equality of the whole answer: the text must lead to the same two frame ids and thus to an
    // identical estimate.
    EXPECT_EQ(command(node, "getModelToSceneTransforms", param)["extrinsic"], answer);
    EXPECT_THAT(log.lines, HasSubstr("Automatic conversion performed"));
  }
  param["frameIds"] = Json::arrayValue;
  param["frameIds"].append("zero");
  // The refusals differ by cause: an element that is no integer, an absent list, and, below, a
  // present but empty list, which gets as far as the estimation and fails there for want of a
  // start value.
  EXPECT_THROW(command(node, "getModelToSceneTransforms", param), ParameterArrayElementInvalid<int>);
  EXPECT_THROW(command(node, "getModelToSceneTransforms", Json::Value(Json::objectValue)), ParameterArrayNotIterable);
  param["frameIds"] = Json::arrayValue;
  EXPECT_THROW(command(node, "getModelToSceneTransforms", param), InternalError);
}

TEST(MultiViewCubeCalibration, OptimizeCalibratesOnTheThreadOfTheCommand) {
  // "optimize" runs both calibration steps itself, on the thread that
  // executes the command (a worker's), and answers when they are done: each
  // step's optimisation time is logged from that thread before the answer.
  MultiViewCubeCalibration_v1 node;
  node.load(configuration(3));
  Rig rig({pose(25, -10, 5, 0.02, -0.05, 0.8), pose(-10, 20, 0, -0.03, 0.02, 0.7), pose(5, 5, 30, 0.0, 0.04, 0.9)},
          0.1);
  DataSet& data = *node.getActionScope().dataSet;
  for (int i = 0; i < 3; ++i) {
    data.set("IntrinsicData" + std::to_string(i), std::make_shared<IntrinsicDataPerspective>(rig.intrinsics[i]));
    data.get<DataSet>("DS_FrameHistories")->set("FrameHistory" + std::to_string(i), rig.histories[i]);
  }
  // The listener may be called from whichever thread writes to the log, so the list of lines is
  // guarded.
  std::mutex mutex;
  std::vector<std::pair<std::thread::id, std::string>> lines;
  const int level = Log::the().getLogLevel();
  Log::the().setLogLevel(LOG_DEBUG);
  Log::the().setListener([&](const char* text, int length) {
    std::lock_guard<std::mutex> lock(mutex);
    // The id is taken inside the listener, which therefore identifies the thread that logged the
    // line. The text is copied with its given length and does not depend on a terminator.
    lines.emplace_back(std::this_thread::get_id(), std::string(text, std::size_t(length)));
  });
  std::thread::id commandThread;
  Json::Value state;
  std::string failure;
  std::thread worker([&] {
    commandThread = std::this_thread::get_id();
    // An exception that left the thread's function would end the whole program through
    // std::terminate, so its text is kept and checked after the join.
    try {
      state = command(node, "optimize");
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  // After the join the worker's writes to commandThread, state and failure are visible here, so
  // these need no lock.
  worker.join();
  // The listener refers to local variables of this test and must be removed before they go out of
  // scope.
  Log::the().removeListener();
  Log::the().setLogLevel(level);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(state["message"].asString(), "Calibration succeeded.");
  int timed = 0;
  for (const auto& [thread, text] : lines)
    if (text.find("Elapsed time during optimization: ") != std::string::npos) {
      ++timed;
      EXPECT_EQ(thread, commandThread);
    }
  // One timing line from the robust step and one from the least-squares step. Fewer would mean
  // that the answer came before both were done.
  EXPECT_EQ(timed, 2);
}

TEST(MultiViewCubeCalibration, ResultFileInTheProjectFolder) {
  // "project-dir:" in a scratch folder of this test for the file the calibration writes.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kw_multiview_result_" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left behind; an old result file would
  // spoil the check that none is written.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Files addressed through "project-dir:" end up in the scratch folder. The temporary lifetime
  // lets the call at the end of the test take the scheme away again.
  getVFSContext()->registerScheme(
      "project-dir", std::make_shared<VFS::RelativeURLScheme>(getVFSContext(), "file:" + folder.string()),
      VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});
  // The order matters: the run that must write nothing comes first, because the file of the other
  // run stays in the folder until the end.
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write);
    Json::Value c = configuration(3);
    c["parameters"]["writeJSONResultToDisk"] = write;
    MultiViewCubeCalibration_v1 node;
    node.load(c);
    Rig rig({pose(25, -10, 5, 0.02, -0.05, 0.8), pose(-10, 20, 0, -0.03, 0.02, 0.7), pose(5, 5, 30, 0.0, 0.04, 0.9),
             pose(-20, -15, -10, 0.05, 0.0, 0.75)},
            0.1);
    DataSet& data = *node.getActionScope().dataSet;
    auto histories = data.get<DataSet>("DS_FrameHistories");
    for (int i = 0; i < 3; ++i) {
      data.set("IntrinsicData" + std::to_string(i), std::make_shared<IntrinsicDataPerspective>(rig.intrinsics[i]));
      histories->set("FrameHistory" + std::to_string(i), rig.histories[i]);
    }
    Json::Value state;
    {
      CapturedLog log;
      state = command(node, "optimize");
    }
    EXPECT_EQ(state["message"].asString(), "Calibration succeeded.");
    const std::filesystem::path file = folder / "CalibrationResult.json";
    ASSERT_EQ(std::filesystem::exists(file), write);
    if (!write) continue;
    // Without a pipeline graph to ask, the file holds the calibrated cameras
    // in the result file's own form: the poses and intrinsics that the
    // optimisation state reports.
    std::ifstream in(file);
    const Json::Value written = JsonUtils::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(written.isArray());
    ASSERT_EQ(written.size(), 3u);
    for (Json::ArrayIndex k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const Json::Value& ours = written[k]["calibration"];
      const Json::Value& reported = state["data"][k]["calibration"];
      ASSERT_TRUE(reported.isObject());
      // Exact equality, not a tolerance: file and answer must be the same numbers and not two
      // separately rounded versions.
      for (const char* key : {"r", "t", "fx", "fy", "cx", "cy"}) EXPECT_EQ(ours[key], reported[key]) << key;
      // Compared as integers because jsoncpp treats values of different stored number types as
      // unequal, even when they denote the same number.
      EXPECT_EQ(ours["width"].asInt(), reported["width"].asInt());
      EXPECT_EQ(ours["height"].asInt(), reported["height"].asInt());
    }
    // The checks above show that file and answer agree with each other; this one ties the file to
    // the true pose of camera 1, to within 1 mm at 0.1 px of noise.
    EXPECT_LT(distance(poseOfJson(written[1]["calibration"]), rig.extrinsics[1]), 1e-3);
  }
  getVFSContext()->removeTemporarySchemes();
  std::filesystem::remove_all(folder);
}
