// The side-by-side's own parts: the ".cao" faces made from model meshes,
// the pose errors and the table's figures, and the sequence readers' errors.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "ARE/AREModel.h"
#include "CaoModel.h"
#include "RealFootageReader.h"
#include "SequenceReader.h"
#include "SideBySideTable.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TestSupport/KRVTestWarpedBox.h"

using namespace KRV;
using namespace KRV::Bench;
using namespace KRV::Testing;

namespace {

/// One mesh of the given triangles, its transform `offset` along x.
ARE::Model modelOf(const std::vector<float>& vertices, const std::vector<uint32_t>& triangles, float offset = 0) {
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = std::make_shared<ARE::Shape>();
  mesh->shape->setVertices(vertices);
  mesh->shape->setTriangleIndices(triangles);
  mesh->transform = Eigen::Translation3f(offset, 0, 0) * Eigen::Affine3f::Identity();
  ARE::Model model;
  model.addChild(mesh);
  return model;
}

/// The unit cube [0, 1]^3 as the textured box's OBJ has it: four corners
/// per face, counter-clockwise seen from outside, two triangles each;
/// `split` adds each face's centre and cuts the face into four triangles.
ARE::Model cube(bool split, bool reversed = false) {
  std::vector<float> v;
  std::vector<uint32_t> t;
  for (const TexturedBox::Face& face : TexturedBox::faces()) {
    const uint32_t first = uint32_t(v.size() / 3);
    float centre[3] = {0, 0, 0};
    for (const auto& c : face.corners)
      for (size_t k = 0; k < 3; ++k) {
        const float x = c[k] > 0 ? 1.0f : 0.0f;
        v.push_back(x);
        centre[k] += x / 4;
      }
    std::vector<uint32_t> face3;
    if (split) {
      v.insert(v.end(), centre, centre + 3);
      for (uint32_t c = 0; c < 4; ++c) face3.insert(face3.end(), {first + c, first + (c + 1) % 4, first + 4});
    } else {
      face3 = {first, first + 1, first + 2, first, first + 2, first + 3};
    }
    if (reversed)
      for (size_t i = 0; i < face3.size(); i += 3) std::swap(face3[i + 1], face3[i + 2]);
    t.insert(t.end(), face3.begin(), face3.end());
  }
  return modelOf(v, t);
}

}  // namespace

// Coplanar triangles become one quad of the 8 corners; interior points of a
// subdivided face are left out; the order is counter-clockwise from outside.
TEST(CaoModel, BoxMeshesGiveEightPointsAndSixOutwardQuads) {
  for (bool split : {false, true}) {
    const PolyhedronFaces box = polyhedronFaces(cube(split));
    ASSERT_EQ(box.points.size(), 8u) << split;
    ASSERT_EQ(box.faces.size(), 6u) << split;
    for (const auto& face : box.faces) EXPECT_EQ(face.size(), 4u);
    EXPECT_TRUE(facesPointOutwards(box)) << split;
  }
  // Triangles wound the other way make faces that are seen from inside.
  EXPECT_FALSE(facesPointOutwards(polyhedronFaces(cube(false, true))));
}

TEST(CaoModel, TextHasViSPsSectionsAndTheMeshTransformApplies) {
  // One triangle of zero area and one unit right triangle, moved by 2 in x.
  const ARE::Model model = modelOf({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2, 3, 3, 3}, 2.0f);
  const PolyhedronFaces triangle = polyhedronFaces(model);
  ASSERT_EQ(triangle.faces.size(), 1u);
  EXPECT_EQ(caoText(triangle),
            "V1\n# 3D points\n3\n2 0 0\n3 0 0\n2 1 0\n# 3D lines\n0\n# Faces from 3D lines\n0\n"
            "# Faces from 3D points\n1\n3 0 1 2\n# 3D cylinders\n0\n# 3D circles\n0\n");
  // An index beyond the vertices is refused, not read.
  EXPECT_THROW(polyhedronFaces(modelOf({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3})), std::runtime_error);
}

TEST(SideBySideTable, PoseErrorsAndRowFigures) {
  const EuclideanTransform truth = TexturedBox::pose(0.1, 0.2, 0.3, 0.01, 0.02, 0.45);
  // 3 degrees about z, 4 mm along y after the truth.
  const EuclideanTransform off =
      TexturedBox::pose(0, 0, 3 * std::numbers::pi / 180, 0, 0.004, 0) * truth;
  const PoseError error = poseError(off, truth);
  EXPECT_NEAR(error.rotationDeg, 3.0, 1e-6);
  const auto a = off.getTranslation(), b = truth.getTranslation();
  EXPECT_NEAR(error.translationMm,
              1000 * std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                               (a[2] - b[2]) * (a[2] - b[2])),
              1e-9);
  EXPECT_NEAR(poseError(truth, truth).rotationDeg, 0.0, 1e-5);

  // A tracker that loses every second frame and is off by 2 mm otherwise:
  // the errors count only the tracked frames, the fraction all of them.
  struct Alternating : FrameTracker {
    std::string name() const override { return "alternating"; }
    void start(const Sequence&, const EuclideanTransform&) override { started = true; }
    std::optional<EuclideanTransform> track(const SequenceFrame& frame) override {
      if (frame.index % 2) return std::nullopt;
      EuclideanTransform pose = frame.truth;
      auto t = pose.getTranslation();
      t[0] += 0.002;
      pose.setTranslation(t);
      return pose;
    }
    bool started = false;
  } tracker;
  Sequence sequence;
  for (const GroundTruthPose& pose : WarpedBox::orbit(4)) sequence.frames.push_back({pose.frame, {}, pose.cameraFromModel});
  const TableRow row = runTracker(tracker, sequence);
  EXPECT_TRUE(tracker.started);
  EXPECT_EQ(row.frames, 4u);
  EXPECT_EQ(row.tracked, 2u);
  EXPECT_NEAR(row.meanTranslationMm, 2.0, 1e-9);
  EXPECT_NEAR(row.maxTranslationMm, 2.0, 1e-9);
  EXPECT_NEAR(row.maxRotationDeg, 0.0, 1e-5);
  const std::string table = formatTable({row});
  EXPECT_NE(table.find("alternating"), std::string::npos);
  EXPECT_NE(table.find("50.0%"), std::string::npos);
}

// The shares, the wrong "tracked" frames and the re-inits: a scripted
// tracker per frame gives nothing (lost) or a pose some millimetres off
// along x, reported tracked or not.
TEST(SideBySideTable, CountsWrongTrackedFramesAndReinits) {
  struct Scripted : FrameTracker {
    struct Step {
      double offMm;  // < 0: no pose
      bool tracked;
    };
    std::vector<Step> steps = {{1, true}, {-1, false}, {30, true}, {-1, false}, {60, true}, {1, false}, {1, true}};
    size_t at = 0;
    std::string name() const override { return "scripted"; }
    void start(const Sequence&, const EuclideanTransform&) override { at = 0; }
    std::optional<EuclideanTransform> track(const SequenceFrame& frame) override {
      const Step step = steps[at++];
      last = step.tracked;
      if (step.offMm < 0) return std::nullopt;
      EuclideanTransform pose = frame.truth;
      auto t = pose.getTranslation();
      t[0] += step.offMm / 1000.0;
      pose.setTranslation(t);
      return pose;
    }
    bool reportedTracked() const override { return last; }
    bool last = false;
  } tracker;
  Sequence sequence;
  for (const GroundTruthPose& pose : WarpedBox::orbit(7)) sequence.frames.push_back({pose.frame, {}, pose.cameraFromModel});
  const TableRow row = runTracker(tracker, sequence);
  EXPECT_EQ(row.frames, 7u);
  EXPECT_EQ(row.tracked, 5u);
  EXPECT_EQ(row.lost, 2u);
  EXPECT_EQ(row.within2, 3u);  // 1 mm three times
  EXPECT_EQ(row.within5, 4u);  // and 30 mm
  EXPECT_EQ(row.reportedTracked, 4u);
  EXPECT_EQ(row.wrongTracked, 2u);  // 30 and 60 mm
  // Frames 2 and 4 follow lost frames, frame 6 a frame not reported tracked.
  EXPECT_EQ(row.reinits, 3u);
  EXPECT_EQ(row.wrongReinits, 1u);  // 60 mm
  EXPECT_NEAR(row.medianTranslationMm, 1.0, 1e-6);
  EXPECT_NEAR(row.maxTranslationMm, 60.0, 1e-6);
  EXPECT_LE(row.medianMs, row.p95Ms);
  EXPECT_LE(row.p95Ms, row.maxMs);
  const std::string table = formatTable({row, row}, 1);
  EXPECT_NE(table.find("2 (50.0%)"), std::string::npos) << table;
  EXPECT_NE(table.find("3 (  1)"), std::string::npos) << table;
}

// Real footage has frames without a reference pose and a start of its own:
// those frames count their time and whether they have a pose, but no error.
TEST(SideBySideTable, FramesWithoutATruePoseAreNotJudged) {
  struct FarOffWhereUnjudged : FrameTracker {
    std::string name() const override { return "far off where unjudged"; }
    void start(const Sequence&, const EuclideanTransform& pose) override { started = pose; }
    std::optional<EuclideanTransform> track(const SequenceFrame& frame) override {
      EuclideanTransform pose = frame.truth;
      auto t = pose.getTranslation();
      if (!frame.judged) t[0] += 0.1;
      pose.setTranslation(t);
      return pose;
    }
    EuclideanTransform started;
  } tracker;
  Sequence sequence;
  for (const GroundTruthPose& pose : WarpedBox::orbit(4)) sequence.frames.push_back({pose.frame, {}, pose.cameraFromModel});
  sequence.frames[1].judged = sequence.frames[2].judged = false;
  EuclideanTransform start = sequence.frames[0].truth;
  auto t = start.getTranslation();
  t[2] += 0.01;
  start.setTranslation(t);
  sequence.start = start;
  const TableRow row = runTracker(tracker, sequence);
  EXPECT_NEAR(poseError(tracker.started, start).translationMm, 0.0, 1e-9);
  EXPECT_EQ(row.frames, 4u);
  EXPECT_EQ(row.tracked, 4u);
  EXPECT_EQ(row.judged, 2u);
  EXPECT_EQ(row.judgedTracked, 2u);
  EXPECT_EQ(row.within2, 2u);
  EXPECT_EQ(row.wrongTracked, 0u);
  EXPECT_NEAR(row.maxTranslationMm, 0.0, 1e-6);
  const std::string table = formatTable({row}, 1);
  EXPECT_NE(table.find("100.0%    100.0%    100.0%"), std::string::npos) << table;
}

// At a frame rate, no frame is handed in before its time, and only the calls
// are timed; without one the frames follow one another.
TEST(SideBySideTable, AFrameRateHandsInFramesNoSoonerThanTheirTime) {
  struct Instant : FrameTracker {
    std::string name() const override { return "instant"; }
    void start(const Sequence&, const EuclideanTransform&) override { calls.clear(); }
    std::optional<EuclideanTransform> track(const SequenceFrame& frame) override {
      calls.push_back(std::chrono::steady_clock::now());
      return frame.truth;
    }
    std::vector<std::chrono::steady_clock::time_point> calls;
  } tracker;
  Sequence sequence;
  for (const GroundTruthPose& pose : WarpedBox::orbit(4)) sequence.frames.push_back({pose.frame, {}, pose.cameraFromModel});
  const auto msAfterFirst = [&](size_t i) {
    return std::chrono::duration<double, std::milli>(tracker.calls[i] - tracker.calls[0]).count();
  };

  const TableRow paced = runTracker(tracker, sequence, 50.0);
  ASSERT_EQ(tracker.calls.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_GE(msAfterFirst(i), 20.0 * double(i) - 0.5) << "frame " << i;
  EXPECT_LT(paced.maxMs, 15.0);

  runTracker(tracker, sequence);
  ASSERT_EQ(tracker.calls.size(), 4u);
  EXPECT_LT(msAfterFirst(3), 15.0);
}

class SequenceReaderFiles : public ScratchFolderTest {
 protected:
  SequenceReaderFiles() : ScratchFolderTest("kw_sidebyside_reader_") {}
};

TEST_F(SequenceReaderFiles, ReadsTheWrittenSequenceAndNamesWhatIsWrong) {
  const std::vector<GroundTruthPose> poses = WarpedBox::orbit(3);
  WarpedBox::writeSequence(dir, poses);
  const Sequence sequence = readSequence(dir, dir / "groundTruth.txt", 2);
  ASSERT_EQ(sequence.frames.size(), 2u);
  EXPECT_EQ(sequence.frames[1].index, 1u);
  EXPECT_EQ(sequence.frames[1].image.size(), cv::Size(640, 480));
  EXPECT_DOUBLE_EQ(sequence.intrinsics.getCx(), 320.0);

  const auto errorOf = [&](unsigned frames) -> std::string {
    try {
      readSequence(dir, dir / "groundTruth.txt", frames);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  };
  const std::string frame2 = (dir / "frame00002").string();
  // Another calibration on frame 2, then a smaller image, then no image.
  std::ofstream(frame2 + "_intrDisp.xml") << "<Korvelle2/>";
  EXPECT_EQ(errorOf(3).rfind(frame2 + "_intrDisp.xml: ", 0), 0u) << errorOf(3);
  std::filesystem::copy_file(dir / "frame00000_intrDisp.xml", frame2 + "_intrDisp.xml",
                             std::filesystem::copy_options::overwrite_existing);
  cv::imwrite(frame2 + ".png", cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(0)));
  EXPECT_EQ(errorOf(3), frame2 + ".png: the image size differs from the intrinsics' resolution");
  std::filesystem::remove(frame2 + ".png");
  EXPECT_EQ(errorOf(3), "cannot read " + frame2 + ".png");
  EXPECT_EQ(errorOf(2), "");
  std::ofstream(dir / "groundTruth.txt") << "# nothing\n";
  EXPECT_EQ(errorOf(2), (dir / "groundTruth.txt").string() + ": no frames");
}

namespace {

/// A real-footage folder of `frames` grey 64 x 48 images: the start, the
/// peer's pose of frame 0 only, and the peer's settings with its camera.
void writeRealFootage(const std::filesystem::path& dir, unsigned frames) {
  std::filesystem::create_directories(dir / "images");
  for (unsigned i = 0; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "image%04u.png", i);
    cv::imwrite((dir / "images" / name).string(), cv::Mat(48, 64, CV_8UC1, cv::Scalar::all(40 * i)));
  }
  // Turned 90 degrees about z, 0.4 m away.
  std::ofstream(dir / "init.txt") << "0 0 -1 0 0.01  1 0 0 -0.02  0 0 1 0.4\n";
  std::ofstream(dir / "visp-edge-klt-poses.txt") << "\n0 1 0 0 0  0 1 0 0  0 0 1 0.41\n";
  std::ofstream(dir / "visp-tracker-settings.xml")
      << "<conf><camera><u0>31.5</u0> <v0>23.5</v0> <px>80</px> <py>82</py></camera></conf>\n";
}

}  // namespace

class RealFootageFiles : public ScratchFolderTest {
 protected:
  RealFootageFiles() : ScratchFolderTest("kw_sidebyside_realdata_") {}
  std::string errorOf(unsigned frames = 10) {
    try {
      readRealFootage(dir, frames);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(RealFootageFiles, ReadsTheFramesTheStartAndThePeersPoses) {
  writeRealFootage(dir, 3);
  const Sequence sequence = readRealFootage(dir, 10);
  ASSERT_EQ(sequence.frames.size(), 3u);
  EXPECT_EQ(sequence.frames[2].index, 2u);
  EXPECT_EQ(sequence.frames[2].image.type(), CV_8UC3);
  EXPECT_EQ(sequence.frames[2].image.at<cv::Vec3b>(0, 0), cv::Vec3b(80, 80, 80));
  // The settings' pixel centres lie at integers, the SDK's half a pixel on.
  EXPECT_DOUBLE_EQ(sequence.intrinsics.getCx(), 32.0);
  EXPECT_DOUBLE_EQ(sequence.intrinsics.getCy(), 24.0);
  EXPECT_DOUBLE_EQ(sequence.intrinsics.getFx(), 80.0);
  EXPECT_DOUBLE_EQ(sequence.intrinsics.getFy(), 82.0);
  EXPECT_TRUE(sequence.frames[0].judged);
  EXPECT_FALSE(sequence.frames[1].judged);
  EXPECT_NEAR(sequence.frames[0].truth.getTranslation()[2], 0.41, 1e-12);
  ASSERT_TRUE(sequence.start.has_value());
  const auto R = sequence.start->getRotationMatrix();
  EXPECT_NEAR(R(0, 1), -1.0, 1e-9);
  EXPECT_NEAR(R(1, 0), 1.0, 1e-9);
  EXPECT_NEAR(sequence.start->getTranslation()[1], -0.02, 1e-12);
  EXPECT_EQ(readRealFootage(dir, 2).frames.size(), 2u);
}

TEST_F(RealFootageFiles, NamesWhatIsWrong) {
  writeRealFootage(dir, 2);
  const std::string poses = (dir / "visp-edge-klt-poses.txt").string();
  const std::string settings = (dir / "visp-tracker-settings.xml").string();
  struct Case {
    const char* name;
    const char* poses;
    std::string error;
  };
  const Case cases[] = {
      {"eleven numbers", "0 1 0 0 0 0 1 0 0 0 0 1\n", poses + ":1: a pose needs 12 finite numbers after the frame index"},
      {"thirteen numbers", "0 1 0 0 0 0 1 0 0 0 0 1 0.4 7\n", poses + ":1: more than 12 numbers after the frame index"},
      {"not a number", "0 1 0 0 0 0 1 0 0 0 0 1 nan\n", poses + ":1: a pose needs 12 finite numbers after the frame index"},
      {"a negative index", "-1 1 0 0 0 0 1 0 0 0 0 1 0.4\n",
       poses + ":1: the frame index is not a whole number up to 1000000"},
      {"a scaled matrix", "0 2 0 0 0 0 2 0 0 0 0 2 0.4\n", poses + ":1: the 3 x 3 part is not a rotation"},
      {"a mirror", "0 -1 0 0 0 0 1 0 0 0 0 1 0.4\n", poses + ":1: the 3 x 3 part is not a rotation"},
      {"a repeated frame", "0 1 0 0 0 0 1 0 0 0 0 1 0.4\n0 1 0 0 0 0 1 0 0 0 0 1 0.4\n",
       poses + ":2: the frame index repeats"},
  };
  for (const Case& c : cases) {
    std::ofstream(poses) << c.poses;
    EXPECT_EQ(errorOf(), c.error) << c.name;
  }
  std::ofstream(poses) << "";
  EXPECT_EQ(errorOf(), "");

  std::ofstream(settings) << "<u0>31.5</u0><v0>23.5</v0><px>80</px>";
  EXPECT_EQ(errorOf(), settings + ": no <py> value");
  std::ofstream(settings) << "<u0>31.5</u0><v0>23.5</v0><px>-80</px><py>82</py>";
  EXPECT_EQ(errorOf(), settings + ": <px> is not a positive number");
  std::ofstream(settings) << "<u0>31.5 px</u0><v0>23.5</v0><px>80</px><py>82</py>";
  EXPECT_EQ(errorOf(), settings + ": <u0> is not a positive number");
  std::filesystem::remove(settings);
  EXPECT_EQ(errorOf(), "cannot read " + settings);
  writeRealFootage(dir, 2);

  const std::string second = (dir / "images" / "image0001.png").string();
  cv::imwrite(second, cv::Mat(10, 10, CV_8UC1, cv::Scalar::all(0)));
  EXPECT_EQ(errorOf(), second + ": the image size differs from the first frame's");
  std::ofstream(second) << "not a picture";
  EXPECT_EQ(errorOf(), "cannot read " + second);
  std::ofstream(dir / "init.txt") << "\n";
  EXPECT_EQ(errorOf(), (dir / "init.txt").string() + ": no pose");
  writeRealFootage(dir, 1);
  std::filesystem::remove(dir / "images" / "image0000.png");
  std::filesystem::remove(second);
  EXPECT_EQ(errorOf(), (dir / "images").string() + ": no image0000.png");
}
