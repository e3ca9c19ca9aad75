// The cube reconstruction node without images: the boards of
// "CubeSpecification", the refinement windows of its detection, its inputs
// and outputs, and the cube description it writes, read back by the cube
// users' loader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVException.h"
#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCubeSpecification.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "Trackers/KRVCalibrationCubeReconstruction_v1.h"

using namespace KRV;
using KRV::Testing::CapturedLog;
using testing::HasSubstr;

namespace {

// A 3 x 3 board that the node accepts as it stands; the tests change one field at a time.
// "EdgeFieldSizeFactor" is left out so that the node's default applies. The callers space the
// first markers by 8, which keeps the marker ranges of these small boards apart.
Json::Value board(int firstMarker) {
  Json::Value b(Json::objectValue);
  b["DictionaryType"] = "DICT_4X4_50";
  b["FirstMarkerIdx"] = firstMarker;
  b["NbSquaresX"] = 3;
  b["NbSquaresY"] = 3;
  b["MarkerSize"] = 0.03;
  b["SquaresSize"] = 0.04;
  b["CheckerBoardBorderSz"] = 1;
  return b;
}

// The order of `boards` matters: position i becomes "CharucoBoard_i" in the node's cube. An empty
// list still writes the key, as an empty array, which is what the empty-specification cases need.
Json::Value configuration(std::initializer_list<Json::Value> boards) {
  Json::Value c(Json::objectValue);
  c["parameters"]["CubeSpecification"] = Json::arrayValue;
  for (const Json::Value& b : boards) c["parameters"]["CubeSpecification"].append(b);
  return c;
}

// Null before a load and for an index past the last board. The pointer does not own the board, so
// use it only while the node still holds that cube.
CharucoBoard* boardAt(const CalibrationCubeReconstruction_v1& node, int i) {
  return node.getCube() ? node.getCube()->get<CharucoBoard>("CharucoBoard_" + std::to_string(i)).get() : nullptr;
}

}  // namespace

TEST(CalibrationCubeReconstruction, BoardsOfTheSpecification) {
  CalibrationCubeReconstruction_v1 node;
  // Only the third board sets the factor: boards 0 and 1 must show the default 0.35, board 2 its
  // own 0.5.
  Json::Value third = board(16);
  third["EdgeFieldSizeFactor"] = 0.5;
  EXPECT_TRUE(node.load(configuration({board(0), board(8), third})).empty());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(boardAt(node, i), nullptr);
    EXPECT_EQ(boardAt(node, i)->getUseForInit(), i == 0);
    EXPECT_EQ(boardAt(node, i)->getFirstMarkerIdx(), 8 * i);
    EXPECT_DOUBLE_EQ(boardAt(node, i)->getCheckerBoardOutmostRatio(), i == 2 ? 0.5 : 0.35);
  }
  // One index past the end, so that a surplus board would be noticed.
  EXPECT_EQ(boardAt(node, 3), nullptr);
  // The detection's refinement windows are set, not the zero of an undefined variable.
  const std::shared_ptr<Action> detect = node.getActionScope().actionPipe->find("CharucoBoardDetect");
  ASSERT_NE(detect, nullptr);
  // The attributes are texts; std::stod throws on an empty one, so an unset window size fails the
  // test too.
  EXPECT_EQ(std::stod(detect->getAttributes().getAttributeS("MinimumRefinementWindowSize")), 5.0);
  EXPECT_DOUBLE_EQ(std::stod(detect->getAttributes().getAttributeS("RefinementWindowSafetyFactor")), 0.8);
  // No outputs, a null tracking state, no attributes.
  EXPECT_EQ(node.getImage(), nullptr);
  EXPECT_EQ(node.getExtrinsicData(), nullptr);
  EXPECT_EQ(node.getIntrinsicData(), nullptr);
  EXPECT_TRUE(node.getTrackingStateJson().isNull());
  // A refused lookup must leave the caller's string untouched.
  std::string value = "kept";
  EXPECT_FALSE(node.getAttribute("x", &value));
  EXPECT_EQ(value, "kept");
}

// Each row builds its configuration when it is run and loads it into a fresh node, so no refusal
// can influence the next. `message` needs to be only a part of the exception's text.
TEST(CalibrationCubeReconstruction, RefusedParameters) {
  struct Row {
    const char* name;
    std::function<Json::Value()> configuration;
    const char* message;
  };
  const Row rows[] = {
      {"no parameters", [] { return Json::Value(Json::objectValue); }, "Parameter \"parameters\" must have type: Object"},
      {"empty specification", [] { return configuration({}); }, "\"CubeSpecification\""},
      {"specification not an array",
       [] {
         Json::Value c = configuration({});
         c["parameters"]["CubeSpecification"] = board(0);
         return c;
       },
       "\"CubeSpecification\""},
      {"squares as an object",
       [] {
         // An object has no conversion to an integer, unlike the text "2" further down, which
         // loads with a warning.
         Json::Value b = board(0);
         b["NbSquaresX"] = Json::objectValue;
         return configuration({b});
       },
       "\"NbSquaresX\" must have type: Int32"},
      {"marker size missing",
       [] {
         Json::Value b = board(0);
         b.removeMember("MarkerSize");
         // The faulty board comes second, so a check of the first entry alone would not pass.
         return configuration({board(8), b});
       },
       "\"MarkerSize\""},
      // The board's own size bounds, before anything is allocated.
      {"more markers than the dictionary holds",
       [] {
         // Every second square carries a marker: 12 x 10 = 120 squares need 60 markers, above the
         // 50 of the dictionary.
         Json::Value b = board(0);
         b["NbSquaresX"] = 12;
         b["NbSquaresY"] = 10;
         return configuration({board(0), b});
       },
       "CharucoBoard: the board needs 60 markers but DICT_4X4_50 holds 50"},
      {"a corner grid beyond the sample bound",
       [] {
         Json::Value b = board(0);
         // The border counts on both sides: 3 + 2 * 600000 = 1200003 squares in a row have 1200002
         // corners between them. Their square, about 1.44e12, also exceeds a 32-bit integer, so
         // the bound has to hold without overflow.
         b["CheckerBoardBorderSz"] = 600000;
         return configuration({b});
       },
       "CharucoBoard: the corner grid of 1200002 x 1200002 corners exceeds 1000000 samples"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CalibrationCubeReconstruction_v1 node;
    try {
      node.load(row.configuration());
      // Reached only when load did not throw; it records the failure and lets the remaining rows
      // run.
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      EXPECT_THAT(std::string(e.what()), HasSubstr(row.message));
    }
  }
  CalibrationCubeReconstruction_v1 node;
  // The table compares texts only; this pins the exception's type.
  EXPECT_THROW(node.load(configuration({})), ParameterArrayEmpty);
  // A convertible text is accepted with the conversion warning.
  Json::Value text = board(0);
  text["NbSquaresX"] = "2";
  // The capture has to exist before the load, or the warning would be missed.
  CapturedLog log;
  EXPECT_NO_THROW(node.load(configuration({text})));
  EXPECT_THAT(log.lines, HasSubstr("Automatic conversion performed"));
  EXPECT_EQ(boardAt(node, 0)->getNbSquaresX(), 2);
}

TEST(CalibrationCubeReconstruction, ImageInputGivesRgbAndGrey) {
  CalibrationCubeReconstruction_v1 node;
  auto before = std::make_shared<ImageRGBA>();
  before->allocate(3, 1);
  // True here does not mean that the image was used: the setter also returns true for images it
  // ignores.
  EXPECT_TRUE(node.callSetter("image", before));  // before a load: ignored
  node.load(configuration({board(0)}));
  auto rgba = std::make_shared<ImageRGBA>();
  rgba->allocate(3, 1);
  rgba->setTimeStamp(4.5);
  rgba->getPixels()[0] = PixelRGBA{255, 0, 0, 255};
  rgba->getPixels()[1] = PixelRGBA{0, 255, 0, 255};
  // White with alpha 0: the grey value must not depend on alpha.
  rgba->getPixels()[2] = PixelRGBA{255, 255, 255, 0};
  ASSERT_TRUE(node.callSetter("image", rgba));
  const DataSet& data = *node.getActionScope().dataSet;
  auto rgb = data.get<ImageRGB>("CurrentImageRGB");
  auto grey = data.get<ImageGREY>("CurrentImageGrey");
  ASSERT_NE(rgb, nullptr);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(rgb->getPixels()[0].r, 255);
  EXPECT_EQ(rgb->getPixels()[0].g, 0);
  // These fit (r + 2g + b) / 4 rounded down: red 255 / 4 = 63, green 510 / 4 = 127, white 1020 / 4
  // = 255.
  const int expected[3] = {63, 127, 255};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grey->getPixels()[i].value, expected[i]) << i;
  EXPECT_DOUBLE_EQ(grey->getTimeStamp(), 4.5);
  // An RGB image is ignored.
  auto other = std::make_shared<ImageRGB>();
  other->allocate(2, 2);
  EXPECT_TRUE(node.callSetter("image", other));
  // Still the width of the 3 x 1 image, not the 2 of the ignored one.
  EXPECT_EQ(data.get<ImageGREY>("CurrentImageGrey")->getWidth(), 3u);

  auto intrinsic = std::make_shared<IntrinsicDataPerspective>();
  intrinsic->getIntrinsicData() =
      IntrinsicData(Resolution(1280, 720), IntrinsicData::Matrix3(1000.0, 0, 640, 0, 1000.0, 360, 0, 0, 1));
  ASSERT_TRUE(node.callSetter("intrinsic", intrinsic));
  EXPECT_DOUBLE_EQ(data.get<IntrinsicDataPerspective>("IntrinsicData")->getIntrinsicData().getFx(), 1000.0);
  // In contrast to the ignored image above, a wrong type for "intrinsic" is reported as false.
  EXPECT_FALSE(node.callSetter("intrinsic", rgba));
}

TEST(CalibrationCubeReconstruction, WritesADescriptionTheLoaderReads) {
  CalibrationCubeReconstruction_v1 node;
  // The process id keeps parallel runs apart. The test never creates this directory; the
  // successful write below depends on the node doing so.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kw_cube_" + std::to_string(::getpid())) / "cube.xml";
  EXPECT_FALSE(node.writeInitData("file:" + file.string()));  // not loaded
  node.load(configuration({board(0), board(8)}));
  // The second board as the reconstruction would leave it.
  CharucoBoard* second = boardAt(node, 1);
  second->getSRt().setT(SimilarityTransformDatabaseWrapper::Vector3(0.1, 0.0, -0.1));
  // The real part comes first: (sqrt(0.5), 0, sqrt(0.5), 0) is a turn of 90 degrees about y.
  second->getSRt().setR(SimilarityTransformDatabaseWrapper::Quaternion(std::sqrt(0.5), 0.0, std::sqrt(0.5), 0.0));
  second->setAlignmentState(Marker::BUNDLED);
  ASSERT_TRUE(node.writeInitData("file:" + file.string()));
  Json::Value parameters(Json::objectValue);
  parameters["CubeSpecificationURI"] = "file:" + file.string();
  const std::shared_ptr<CharucoCube> cube = loadCubeSpecification(parameters);
  ASSERT_NE(cube, nullptr);
  const std::vector<CharucoBoard*> boards = getCharucoBoards(*cube);
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_TRUE(boards[0]->getUseForInit());
  EXPECT_EQ(boards[1]->getFirstMarkerIdx(), 8);
  EXPECT_EQ(boards[1]->getAlignmentState().getId(), Marker::BUNDLED);
  const auto& t = boards[1]->getSRt().getT();
  EXPECT_NEAR(t[0], 0.1, 1e-12);
  EXPECT_NEAR(t[2], -0.1, 1e-12);
  // The tolerance demands nearly full double precision in the file: six digits, 0.707107, would
  // already be off by 2e-7.
  EXPECT_NEAR(boards[1]->getSRt().getR().y, std::sqrt(0.5), 1e-12);
  // Removes the directory with the file; a failed ASSERT above returns earlier and leaves both
  // behind.
  std::filesystem::remove_all(file.parent_path());
}
