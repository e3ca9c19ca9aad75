/*
 * Checks cube loading from JSON parameters, the gathering of correspondences over a cube's boards,
 * and the drawing of a cube into an image. The drawer tests pass everything through a DataSet:
 * cube and camera go in under fixed keys, and the result comes back under "ImageCube". What was
 * drawn is judged by counting pixels of exact colours, so the drawing colours are part of what is
 * tested. Messages are caught either by redirecting std::cout or by a log capture, depending on
 * where the drawer writes them.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Actions/KRVAction.h"
#include "Base/KRVException.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCharucoCubeImageDrawer.h"
#include "ChArUco/KRVCubeSpecification.h"
#include "DataBases/Camera/KRVCameraPerspective.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

Json::Value serial(const std::string& s) {
  Json::Value p(Json::objectValue);
  p["CubeSerial"] = s;
  return p;
}

// Walks the cube in its own iteration order and keeps the keys whose object casts to a board.
// Other entries, such as the extrinsic data, drop out, and comparing the result with a list checks
// the order too.
std::vector<std::string> boardKeys(const CharucoCube& cube) {
  std::vector<std::string> keys;
  for (const auto& [key, object] : cube)
    if (std::dynamic_pointer_cast<CharucoBoard>(object)) keys.push_back(key);
  return keys;
}

}  // namespace

// Built-in descriptions by serial; the URI wins over the serial.
TEST(CubeSpecification, LoadsBuiltInDescriptions) {
  const auto cube = loadCubeSpecification(serial("0011_0515253545"));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(boardKeys(*cube),
            (std::vector<std::string>{"CharucoBoard_0", "CharucoBoard_1", "CharucoBoard_2", "CharucoBoard_3",
                                      "CharucoBoard_4"}));
  std::vector<int> firstIds;
  for (CharucoBoard* b : getCharucoBoards(*cube)) firstIds.push_back(b->getFirstMarkerIdx());
  EXPECT_EQ(firstIds, (std::vector<int>{5, 15, 25, 35, 45}));
  EXPECT_DOUBLE_EQ(getCharucoBoards(*cube)[0]->getSquaresSize(), 0.05);
  EXPECT_NE(cube->get<ExtrinsicData>("ExtrinsicData"), nullptr);
  EXPECT_EQ(getCharucoBoards(*cube).size(), 5u);

  const auto omvard = loadCubeSpecification(serial("Omvard_01"));
  EXPECT_EQ(getCharucoBoards(*omvard).size(), 6u);
  EXPECT_EQ(getCharucoBoards(*omvard)[0]->getNbCornersX(), 8);

  Json::Value both = serial("no_such_cube");
  // The serial names a cube that cannot be loaded, so the load succeeds only if the URI is taken
  // and the serial ignored.
  both["CubeSpecificationURI"] = "tracking-pipelines:MultiViewCubeCalibration_v1/CalibrationCubes/Cube_A4_2x2.xml";
  const auto a4 = loadCubeSpecification(both);
  EXPECT_EQ(getCharucoBoards(*a4).size(), 1u);
  EXPECT_EQ(getCharucoBoards(*a4)[0]->getSamples().size(), 9u);
}

TEST(CubeSpecification, RefusesWhatIsNoCube) {
  try {
    loadCubeSpecification(Json::Value(Json::objectValue));
    ADD_FAILURE();
  } catch (const LoadingException& e) {
    EXPECT_STREQ(e.what(), "Please specify either `CubeSerial` or `CubeSpecificationURI`");
  }
  Json::Value nulls(Json::objectValue);
  // Members that are present but null count as not given, so this ends in the same exception type
  // as the empty object.
  nulls["CubeSerial"] = Json::Value();
  nulls["CubeSpecificationURI"] = Json::Value();
  EXPECT_THROW(loadCubeSpecification(nulls), LoadingException);

  Json::Value number(Json::objectValue);
  // A value of the wrong JSON type is a ParameterException, not a LoadingException, and its text
  // must name both the key and the expected type.
  number["CubeSerial"] = 11;
  try {
    loadCubeSpecification(number);
    ADD_FAILURE();
  } catch (const ParameterException& e) {
    EXPECT_NE(std::string(e.what()).find("CubeSerial"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("String"), std::string::npos) << e.what();
  }

  try {
    loadCubeSpecification(serial("no_such_cube"));
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(),
                 "Could not read 'tracking-pipelines:MultiViewCubeCalibration_v1/CalibrationCubes/Cube_no_such_cube.xml'");
  }
  // The document element is the cube itself: its first child is a board.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kwCubeTest_" + std::to_string(::getpid()) + ".xml");
  {
    // The stream lives in its own block so that it is flushed and closed before the file is
    // loaded. The process id in the file name keeps test processes running at the same time apart.
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<CharucoCube key='CharucoCube'><CharucoBoard key='CharucoBoard'/>"
           "</CharucoCube>\n";
  }
  Json::Value uri(Json::objectValue);
  uri["CubeSpecificationURI"] = file.string();
  try {
    loadCubeSpecification(uri);
    ADD_FAILURE();
  } catch (const RuntimeException& e) {
    EXPECT_STREQ(e.what(), "XMLSerialization::Legacy::read: Expected type CharucoCube but got CharucoBoard");
  }
  std::filesystem::remove(file);
}

// The union of the detected boards' correspondences, in key order.
TEST(CharucoCube, CollectsCorrespondencesOfDetectedBoards) {
  CharucoCube cube;
  auto first = std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), 0, 0.05, 0.1, 2, 2, 1);
  // A board of 2 x 2 squares carries two markers, so the first board uses ids 0 and 1 and this one
  // starts at 2.
  auto second = std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), 2, 0.05, 0.1, 2, 2, 1);
  cube.set("A", first);
  cube.set("B", second);
  cube.set("Pose", std::make_shared<ExtrinsicData>());
  EXPECT_EQ(collectCorrespondencies(cube).size(), 0u);
  EXPECT_EQ(getCharucoBoards(cube).size(), 2u);
  // The correspondences must exist before one can be given the id 77. Finding 77 in front of the
  // union later shows that key "A" comes first and that ids are carried over.
  first->updateCorrespondencies();
  (*first->getCorrespondences())[0].setID(77);
  for (auto* b : {first.get(), second.get()}) {
    b->setDetected(true);
    b->setInlier(true);
  }
  const auto all = collectCorrespondencies(cube);
  ASSERT_EQ(all.size(), 18u);
  EXPECT_EQ(all[0].getID(), 77u);
  // Being detected is not enough: without the inlier flag the board's 9 correspondences drop out,
  // and 18 - 9 = 9 remain.
  second->setInlier(false);
  EXPECT_EQ(collectCorrespondencies(cube).size(), 9u);
}

namespace {

/// A camera 1.2 m in front of the cube's centre looking at it.
std::shared_ptr<CameraPerspective> cameraOn(bool valid) {
  auto camera = std::make_shared<CameraPerspective>();
  // Focal lengths are fractions of the image size: 600 / 640 = 0.9375 and 600 / 480 = 1.25 both
  // mean 600 pixels. The principal point 0.5, 0.5 is the image centre.
  const IntrinsicData intrinsics(Resolution(640, 480), 600.0 / 640, 600.0 / 480, 0.5, 0.5, 0.0);
  // The quaternion has w first: cos 10° = 0.9848 and sin 10° = 0.1736 make a turn of 20 degrees
  // about x. `valid` changes only the pose's flag, not its numbers.
  const EuclideanTransform pose(OXM::Math::VectorF<double, 3>{-0.05, -0.05, 1.2},
                                OXM::Math::QuaternionT<double>(0.9848077530, 0.1736481777, 0.0, 0.0), valid);
  camera->getCamera() = Camera(intrinsics, pose);
  return camera;
}

struct Counts {
  std::size_t grid = 0, undetectedGrid = 0, outline = 0, red = 0;
};

// Colours must match exactly, so blended pixels are not counted. An image without pixels gives
// zero for every count, because the loop condition tests the pointer first.
Counts countColours(const ImageRGB& image) {
  Counts c;
  const PixelRGB* p = image.getPixels();
  for (std::size_t i = 0; p && i < image.getWidth() * image.getHeight(); ++i) {
    if (p[i].r == 255 && p[i].g == 128 && p[i].b == 0) ++c.undetectedGrid;
    if (p[i].r == 255 && p[i].g == 0 && p[i].b == 0) ++c.red;
    if (p[i].r == 0 && p[i].g == 0 && p[i].b == 255) ++c.outline;
  }
  return c;
}

}  // namespace

// The drawer: grids in the detection colour; the outline of a box cube;
// seven boards: the message and no outline; missing inputs: an error line.
TEST(CharucoCubeImageDrawer, DrawsGridsAndOutline) {
  auto data = std::make_shared<DataSet>();
  auto cube = loadCubeSpecification(serial("0001_00_09"));
  data->set("CharucoCube", cube);
  data->set("CameraPerspective", cameraOn(true));
  CharucoCubeImageDrawer drawer;
  ASSERT_TRUE(drawer.apply(ActionScope(data, nullptr)));
  // The test put no "ImageCube" into the data set; the drawer supplies it, in the camera's
  // resolution.
  auto image = data->get<ImageRGB>("ImageCube");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getWidth(), 640u);
  EXPECT_EQ(image->getHeight(), 480u);
  const Counts plain = countColours(*image);
  EXPECT_GT(plain.undetectedGrid, 200u);
  EXPECT_GT(plain.outline, 200u);

  // A detected board draws in red; an invalid camera draws the outline red.
  getCharucoBoards(*cube)[0]->setDetected(true);
  // An empty image before each further run keeps pixels of the previous drawing out of the counts.
  data->set("ImageCube", std::make_shared<ImageRGB>());
  data->set("CameraPerspective", cameraOn(false));
  drawer.apply(ActionScope(data, nullptr));
  const Counts invalid = countColours(*data->get<ImageRGB>("ImageCube"));
  EXPECT_EQ(invalid.outline, 0u);
  // Red comes from the detected board's grid as well as from the outline, so only a lower bound is
  // checked.
  EXPECT_GT(invalid.red, plain.outline / 2);

  // No outline for a negative width.
  drawer.LineWidth = -1;
  data->set("ImageCube", std::make_shared<ImageRGB>());
  data->set("CameraPerspective", cameraOn(true));
  drawer.apply(ActionScope(data, nullptr));
  EXPECT_EQ(countColours(*data->get<ImageRGB>("ImageCube")).outline, 0u);
  drawer.LineWidth = 1;

  // Seven boards: grids and the message, no outline.
  for (int i = 0; i < 2; ++i)
    cube->set("Extra" + std::to_string(i),
              std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), 20 + 2 * i, 0.05, 0.1, 2, 2, 1));
  data->set("ImageCube", std::make_shared<ImageRGB>());
  std::ostringstream out;
  // The old buffer must be put back before `out` is destroyed, or std::cout would point to a dead
  // buffer. Hence no ASSERT, which could return early, stands between the two calls.
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  drawer.apply(ActionScope(data, nullptr));
  std::cout.rdbuf(old);
  EXPECT_EQ(out.str(), "Cube outline drawing skipped because more than 6 boards detected!\n");
  EXPECT_EQ(countColours(*data->get<ImageRGB>("ImageCube")).outline, 0u);

  Testing::LogCapture log;
  // An object of the wrong type under the key counts as a missing input. The drawer logs an error
  // but still returns true; the camera is treated the same way below.
  data->set("CharucoCube", std::make_shared<DataSet>());
  EXPECT_TRUE(drawer.apply(ActionScope(data, nullptr)));
  data->set("CharucoCube", cube);
  data->set("CameraPerspective", std::make_shared<ImageRGB>());
  EXPECT_TRUE(drawer.apply(ActionScope(data, nullptr)));
  std::vector<std::string> errors;
  for (const auto& line : log.take())
    if (line.find("can not draw") != std::string::npos) errors.push_back(line);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("ERROR: Got no cube - can not draw."), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("ERROR: Got no cam - can not draw."), std::string::npos) << errors[1];
}

// Four boards of which none face each other give no outline, and nothing
// on standard output; with one pair among them the outline is drawn.
TEST(CharucoCubeImageDrawer, OutlineNeedsOppositeFaces) {
  using Q = OXM::Math::QuaternionT<double>;
  const double r = std::sqrt(0.5);
  struct Case {
    std::vector<Q> rotations;
    bool outline;
  };
  // Normals: +z; +x (90 degrees about y); +y (-90 degrees about x); and
  // either a diagonal or -z (180 degrees about x).
  const Q z(1, 0, 0, 0), x(r, 0, r, 0), y(r, -r, 0, 0);
  // The diagonal rotation turns +z to about (0.70, -0.41, 0.58), which is opposite to none of +z,
  // +x and +y. The half turn in the second case gives -z, which pairs with the first board.
  const Case cases[] = {{{z, x, y, Q(0.88, 0.28, 0.36, 0.12)}, false}, {{z, x, y, Q(0, 1, 0, 0)}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outline);
    auto cube = std::make_shared<CharucoCube>();
    for (std::size_t i = 0; i < c.rotations.size(); ++i) {
      auto board = std::make_shared<CharucoBoard>(DictionaryType("DICT_4X4_50"), int(2 * i), 0.05, 0.1, 2, 2, 1);
      Q q = c.rotations[i];
      // The diagonal quaternion is rounded: its squares add up to 0.9968, so it is normalised
      // before use as a rotation.
      const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
      board->getSRt().getSimilarityTransform().setRotation(Q(q.w / n, q.x / n, q.y / n, q.z / n));
      // Only the -z board is moved, 0.2 behind the others, so that the opposite pair has a depth
      // between its faces.
      board->getSRt().getSimilarityTransform().setTranslation(
          OXM::Math::VectorF<double, 3>{0.0, 0.0, i == 3 && c.outline ? -0.2 : 0.0});
      // The pose was edited in place, so correspondences computed from an earlier pose have to be
      // marked as stale.
      board->setCorrespondencesDirty();
      cube->set("CharucoBoard_" + std::to_string(i), board);
    }
    auto data = std::make_shared<DataSet>();
    data->set("CharucoCube", cube);
    data->set("CameraPerspective", cameraOn(true));
    CharucoCubeImageDrawer drawer;
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    drawer.apply(ActionScope(data, nullptr));
    std::cout.rdbuf(old);
    EXPECT_TRUE(out.str().empty());
    const Counts counts = countColours(*data->get<ImageRGB>("ImageCube"));
    EXPECT_EQ(counts.outline > 0, c.outline) << counts.outline;
    // The grids are drawn in both cases; lacking an opposite pair suppresses the outline alone.
    EXPECT_GT(counts.undetectedGrid, 100u);
  }
}
