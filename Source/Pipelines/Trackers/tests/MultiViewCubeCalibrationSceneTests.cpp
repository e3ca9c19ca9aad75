// The multi-view cube calibration node on a rendered rig: three cameras
// (1280 x 720, f = 1000 px) 0.25 m apart converging on a point 0.8 m ahead
// see the five-board cube "0001_00_09", its faces closed into a solid cube
// (closeCubeFaces) and handed to the node as its cube description, at
// changing positions (blur 1, noise 3), the second held for three frames.
// After "run" and the frames, "optimize" calibrates the cameras' poses
// relative to camera 0, which are compared with the rig's truth, and
// "getModelToSceneTransforms" places the cube of one position in the rig.
// KW_RIG_FRAMES sets the number of positions (8 by default; 80 for the
// full run), KW_RIG_SEED another scene (its positions and noise; 0 by
// default), so that the comparison with OpenCV can be repeated over several
// scenes. The measured values are printed.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCubeSpecification.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "TestSupport/KRVTestCharucoCube.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "Trackers/KRVMultiViewCubeCalibration_v1.h"

using namespace KRV;

namespace {

unsigned sceneSeed() {
  const char* value = std::getenv("KW_RIG_SEED");
  return value ? unsigned(std::atoi(value)) : 0u;
}

/* 8 positions, the full run of 80 in the accuracy program (KW_FULL_SEQUENCES). */
int positionCount() {
  const char* value = std::getenv("KW_RIG_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  if (count > 0) return count;
#ifdef KW_FULL_SEQUENCES
  return 80;
#else
  return 8;
#endif
}

Json::Value sceneCommand(MultiViewCubeCalibration_v1& node, const std::string& name,
                    const Json::Value& param = Json::Value()) {
  JsonCommandDescription description;
  description.name = name;
  description.param = param;
  return node.processJsonCommand(description);
}

using Testing::cubeCentre;

double sceneAngleDegrees(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto R = (a * b.inverse()).getRotationMatrix();
  return std::acos(std::clamp((R(0, 0) + R(1, 1) + R(2, 2) - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / CV_PI;
}

double millimetres(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto d = a.getTranslation() - b.getTranslation();
  return 1000.0 * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

EuclideanTransform poseOf(const Json::Value& json) {
  EuclideanTransform pose;
  pose.setTranslation(OXM::Math::VectorF<double, 3>(json["t"][0].asDouble(), json["t"][1].asDouble(),
                                                    json["t"][2].asDouble()));
  pose.setRotation(OXM::Math::QuaternionT<double>(json["r"][3].asDouble(), json["r"][0].asDouble(),
                                                 json["r"][1].asDouble(), json["r"][2].asDouble()));
  pose.setValid(true);
  return pose;
}

std::shared_ptr<ImageRGB> rgbOf(const cv::Mat& grey) {
  auto image = std::make_shared<ImageRGB>();
  image->allocate(uint64_t(grey.cols), uint64_t(grey.rows));
  for (int r = 0; r < grey.rows; ++r)
    for (int c = 0; c < grey.cols; ++c) {
      const uint8_t v = grey.at<uint8_t>(r, c);
      image->getPixels()[size_t(r) * size_t(grey.cols) + size_t(c)] = PixelRGB{v, v, v};
    }
  return image;
}

}  // namespace

TEST(MultiViewCubeCalibrationScene, CalibratesARenderedRig) {
  // The built-in cube closed into a solid one: the scene draws it and the
  // node reads it, so that both hold the same board poses.
  Json::Value serial(Json::objectValue);
  serial["CubeSerial"] = "0001_00_09";
  const std::shared_ptr<CharucoCube> truth = loadCubeSpecification(serial);
  Testing::closeCubeFaces(*truth);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kw_rig_scene_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    std::ofstream file(folder / "cube.xml");
    file << XMLSerialization::writeToString(*truth);
  }
  Json::Value configuration(Json::objectValue);
  configuration["parameters"]["numberOfCameras"] = 3;
  configuration["parameters"]["CubeSpecificationURI"] = "file:" + (folder / "cube.xml").string();
  MultiViewCubeCalibration_v1 node;
  const bool loaded = node.load(configuration).empty();
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(loaded);

  // The renderer draws through `intrinsics` with pixel centres at integers;
  // the node gets the same cameras in the SDK's convention (centres at
  // i + 0.5), their principal points half a pixel further.
  const IntrinsicData intrinsics(Resolution(1280, 720), IntrinsicData::Matrix3(1000, 0, 640, 0, 1000, 360, 0, 0, 1));
  const IntrinsicData sdkIntrinsics(Resolution(1280, 720),
                                    IntrinsicData::Matrix3(1000, 0, 640.5, 0, 1000, 360.5, 0, 0, 1));
  const std::vector<EuclideanTransform> rig = Testing::convergingRig();
  std::mt19937 rng(3 + sceneSeed());

  EXPECT_EQ(sceneCommand(node, "run")["message"].asString(), "Cube recognition and Data collection.");
  const int positions = positionCount();
  std::vector<int> heldIds;
  std::vector<EuclideanTransform> cubePoses;
  int previousId = -1;
  for (int i = 0; i < positions; ++i) {
    const EuclideanTransform basisFromCube = Testing::rigFromCubeOnOrbit(*truth, i, positions, rng);
    cubePoses.push_back(basisFromCube);
    // The second position is held for three frames (new noise each time).
    for (int repeat = 0; repeat < (i == 1 ? 3 : 1); ++repeat) {
      auto frame = std::make_shared<Pipeline::MultiViewFrame>();
      frame->views.resize(3);
      for (std::size_t k = 0; k < 3; ++k) {
        const Testing::CubeFrame view = Testing::renderCube(*truth, rig[k] * basisFromCube, intrinsics, 2, 1.0, 3.0,
                                                            unsigned(100 * i + 10 * repeat + int(k)) + 100000u * sceneSeed());
        frame->views[k].image = rgbOf(view.image);
        frame->views[k].intrinsic = sdkIntrinsics;
      }
      ASSERT_TRUE(node.callSetter("multiViewFrame", frame));
      AbstractApplication::the()->step();
      const int id = sceneCommand(node, "getCurrentFrameID")["frameID"].asInt();
      EXPECT_GT(id, previousId);
      previousId = id;
      if (i == 1) heldIds.push_back(id);
      node.apply();
    }
  }
  // Pausing keeps drawing and stops collecting.
  EXPECT_EQ(sceneCommand(node, "pause")["message"].asString(), "Pausing ...");

  // Most frames are seen by two or three cameras: a camera's history holds
  // a frame only when that camera found the cube's pose in it.
  {
    const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
    std::map<int32_t, int> cameras;
    for (const auto& history : node.getFrameHistories())
      for (auto frame = history->framesBegin(frameClass); frame != history->framesEnd(frameClass); ++frame)
        ++cameras[frame->first];
    int several = 0;
    for (const auto& [id, count] : cameras) several += count >= 2 ? 1 : 0;
    const int frames = positions + 2;  // the held position's two repeats
    std::printf("%d of %d frames seen by two or three cameras\n", several, frames);
    EXPECT_GT(2 * several, frames);
  }

  Json::Value state;
  const auto start = std::chrono::steady_clock::now();
  {
    Testing::CapturedLog log;
    state = sceneCommand(node, "optimize");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(state["message"].asString(), "Calibration succeeded.");
  std::printf("optimize: %.3f s for %d positions, pixel error %.4f\n", seconds, positions,
              state["pixelError"].asDouble());
  EXPECT_LT(state["pixelError"].asDouble(), 0.3);
  const Json::Value results = sceneCommand(node, "getResults");
  ASSERT_EQ(results.size(), 3u);
  for (std::size_t k = 1; k < 3; ++k) {
    ASSERT_TRUE(results[Json::ArrayIndex(k)].isObject()) << k;
    const EuclideanTransform found = poseOf(results[Json::ArrayIndex(k)]["calibration"]);
    const double mm = millimetres(found, rig[k]), degrees = sceneAngleDegrees(found, rig[k]);
    std::printf("camera %zu: %.3f mm, %.4f deg\n", k, mm, degrees);
    EXPECT_LT(mm, 1.0) << k;
    EXPECT_LT(degrees, 0.1) << k;
  }

  // OpenCV's stereo calibration of cameras 0 and 1 on the same corners (the
  // corners both cameras hold in a frame), intrinsics fixed.
  {
    const auto histories = node.getFrameHistories();
    const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
    const int32_t pointClass = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
    const int32_t relationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
    auto cornersOf = [&](SparseFrameHistory& history, const SFHContainerItem<SFHFrame>& frame) {
      std::map<int32_t, cv::Point2f> corners;
      for (auto link = frame.relationMap->begin(relationClass); link != frame.relationMap->end(relationClass); ++link) {
        auto relation = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(link->second.relationFeature);
        if (relation && relation->Inlier && history.findEntityFeature(pointClass, link->first) !=
                                                 history.entityFeaturesEnd(pointClass))
          corners[link->first] = cv::Point2f(float(relation->imagePoint.x() / relation->imagePoint.w()),
                                             float(relation->imagePoint.y() / relation->imagePoint.w()));
      }
      return corners;
    };
    std::vector<std::vector<cv::Point3f>> objects;
    std::vector<std::vector<cv::Point2f>> first, second;
    SparseFrameHistory& h0 = *histories.at(0);
    SparseFrameHistory& h1 = *histories.at(1);
    // The same corners as two histories of their own, for our calibration of
    // cameras 0 and 1 alone: the like-for-like comparison with OpenCV.
    auto shared0 = std::make_shared<SparseFrameHistory>(), shared1 = std::make_shared<SparseFrameHistory>();
    auto addShared = [&](SparseFrameHistory& into, const SFHContainerItem<SFHFrame>& from, int32_t frameId,
                         const std::vector<std::pair<int32_t, cv::Point2f>>& corners) {
      auto frame = into.createFrame<SFHFrame>(frameId);
      frame->second.item->setCamera(from.item->getCamera());
      for (const auto& [id, point] : corners) {
        auto entity = into.findEntityFeature(pointClass, id);
        if (entity == into.entityFeaturesEnd(pointClass)) {
          entity = into.createEntityFeature<SFHHomgPointEntityFeature>(id);
          std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(entity->second.item)
              ->setPoint(std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(h0.findEntityFeature(pointClass, id)->second.item)
                             ->getPoint());
        }
        auto links = into.createRelationFeature<SFHHomgPointRelationFeature>(frame, entity);
        std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(links.first->second.relationFeature)->imagePoint =
            HomgPoint2T<double>(point.x, point.y, 1.0);
      }
    };
    for (auto frame = h0.framesBegin(frameClass); frame != h0.framesEnd(frameClass); ++frame) {
      auto other = h1.findFrame(frameClass, frame->first);
      if (other == h1.framesEnd(frameClass)) continue;
      const auto a = cornersOf(h0, frame->second), b = cornersOf(h1, other->second);
      std::vector<cv::Point3f> o;
      std::vector<cv::Point2f> pa, pb;
      for (const auto& [id, point] : a) {
        const auto found = b.find(id);
        if (found == b.end()) continue;
        const auto& X = std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(
                            h0.findEntityFeature(pointClass, id)->second.item)->getPoint();
        o.emplace_back(float(X.x() / X.w()), float(X.y() / X.w()), float(X.z() / X.w()));
        pa.push_back(point);
        pb.push_back(found->second);
      }
      if (o.size() < 12) continue;
      objects.push_back(o);
      first.push_back(pa);
      second.push_back(pb);
      std::vector<std::pair<int32_t, cv::Point2f>> c0, c1;
      for (const auto& [id, point] : a) {
        const auto found = b.find(id);
        if (found == b.end()) continue;
        c0.emplace_back(id, point);
        c1.emplace_back(id, found->second);
      }
      addShared(*shared0, frame->second, frame->first, c0);
      addShared(*shared1, other->second, frame->first, c1);
    }
    ASSERT_GE(objects.size(), 3u);
    const cv::Matx33d K(1000, 0, 640, 0, 1000, 360, 0, 0, 1);
    cv::Mat K0(K), K1(K), D0 = cv::Mat::zeros(1, 5, CV_64F), D1 = cv::Mat::zeros(1, 5, CV_64F), R, T, E, F;
    const double rms = cv::stereoCalibrate(objects, first, second, K0, D0, K1, D1, cv::Size(1280, 720), R, T, E, F,
                                           cv::CALIB_FIX_INTRINSIC);
    const EuclideanTransform opencv = Testing::rigidTransform(cv::Matx33d(R), cv::Vec3d(T));
    const EuclideanTransform ours = poseOf(results[1]["calibration"]);
    const double oursMm = millimetres(ours, rig[1]), opencvMm = millimetres(opencv, rig[1]);
    const double oursDeg = sceneAngleDegrees(ours, rig[1]), opencvDeg = sceneAngleDegrees(opencv, rig[1]);
    // Five decimals and the ratios: both errors are a few ten-thousandths of
    // a degree, where four decimals hide the comparison.
    std::printf("camera 1 against OpenCV (%zu frames, rms %.3f px): ours %.4f mm %.5f deg, OpenCV %.4f mm %.5f deg, "
                "ratio %.2f and %.2f\n",
                objects.size(), rms, oursMm, oursDeg, opencvMm, opencvDeg, oursMm / opencvMm, oursDeg / opencvDeg);
    // Both well inside the goal; the ratio is printed rather than asserted at
    // these sub-0.1 mm errors, where either side's noise dominates.
    EXPECT_LT(opencvMm, 1.0);
    EXPECT_LT(opencvDeg, 0.1);

    // Our calibration of cameras 0 and 1 on exactly OpenCV's corners.
    Json::Value pair(Json::objectValue);
    pair["parameters"]["numberOfCameras"] = 2;
    pair["parameters"]["CubeSerial"] = "0001_00_09";
    MultiViewCubeCalibration_v1 two;
    ASSERT_TRUE(two.load(pair).empty());
    DataSet& data = *two.getActionScope().dataSet;
    for (int k = 0; k < 2; ++k)
      data.set("IntrinsicData" + std::to_string(k), std::make_shared<IntrinsicDataPerspective>(intrinsics));
    data.get<DataSet>("DS_FrameHistories")->set("FrameHistory0", shared0);
    data.get<DataSet>("DS_FrameHistories")->set("FrameHistory1", shared1);
    {
      Testing::CapturedLog log;
      EXPECT_EQ(sceneCommand(two, "optimize")["message"].asString(), "Calibration succeeded.");
    }
    const EuclideanTransform same = poseOf(sceneCommand(two, "getResults")[1]["calibration"]);
    const double sameMm = millimetres(same, rig[1]), sameDeg = sceneAngleDegrees(same, rig[1]);
    std::printf("camera 1 on OpenCV's corners alone: ours %.4f mm %.5f deg, ratio %.2f and %.2f\n", sameMm, sameDeg,
                sameMm / opencvMm, sameDeg / opencvDeg);
    // On the same corners the two solve the same problem: within 1.1 times
    // OpenCV's errors.
    EXPECT_LE(sameMm, 1.1 * opencvMm);
    EXPECT_LE(sameDeg, 1.1 * opencvDeg);
  }

  // The cube of the held position in the rig's basis, from its three frames.
  Json::Value param(Json::objectValue);
  for (const int id : heldIds) param["frameIds"].append(id);
  const EuclideanTransform placed = poseOf(sceneCommand(node, "getModelToSceneTransforms", param)["extrinsic"]);
  const double mm = millimetres(placed, cubePoses[1]), degrees = sceneAngleDegrees(placed, cubePoses[1]);
  std::printf("cube in the rig: %.3f mm, %.4f deg\n", mm, degrees);
  EXPECT_LT(mm, 1.0);
  EXPECT_LT(degrees, 0.1);
}
