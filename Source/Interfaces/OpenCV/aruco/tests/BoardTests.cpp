/*
 * Checks board configurations and boards in three ways: storage files written and read back,
 * hand-written YAML that the readers accept or refuse, and id look-ups and pose conversions in
 * memory. The file tests share a fixture that puts their files in a scratch folder and supplies a
 * sample configuration. Expected errors are compared by code, text, function and unit. Where a
 * file-name reader wraps the error of the open-storage reader, the test first provokes the inner
 * error and builds the expected text from it, so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "ArucoErrorExpectation.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "aruco/board.h"

using ArucoTest::expectArucoError;

namespace {

const char* const kUnit = "board";

class BoardFilesTest : public KRV::Testing::ScratchFolderTest {
 protected:
  BoardFilesTest() : ScratchFolderTest("kw_aruco_board_") {}

  std::string path(const std::string& name) const { return (dir / name).string(); }
  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file before the path is handed to a reader. Writing a name again replaces the old content, so
  // loops can reuse one file name.
  std::string writeFile(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return path(name);
  }

  // Three markers with ids 7, 17 and 27, starting at x = 0, 0.125 and 0.25. Values such as 0.1f
  // and 1e-7f have no short exact decimal form, so a writer that drops digits fails the exact
  // comparison after a round trip.
  static aruco::BoardConfiguration sampleConfiguration() {
    aruco::BoardConfiguration config;
    config.mInfoType = aruco::BoardConfiguration::INFO_METERS;
    for (int k = 0; k < 3; ++k) {
      aruco::MarkerInfo info(10 * k + 7);
      const float x = 0.125f * k;
      info.push_back({x, 0.5f, 0});
      info.push_back({x + 0.1f, 0.5f, 0});
      info.push_back({x + 0.1f, 0.6f, -0.25f});
      info.push_back({x, 0.6f, 1e-7f});
      config.push_back(info);
    }
    return config;
  }
};

// The text of the error a call raises, without OpenCV's closing newline.
template <typename Call>
std::string errorText(Call&& call) {
  // A call that throws nothing is recorded as a failure but still returns an empty string, so the
  // test goes on. Callers that build on the text have to check it first.
  try {
    call();
  } catch (const std::exception& e) {
    std::string text = e.what();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  ADD_FAILURE() << "no exception";
  return {};
}

void expectSameConfiguration(const aruco::BoardConfiguration& a, const aruco::BoardConfiguration& b) {
  EXPECT_EQ(a.mInfoType, b.mInfoType);
  // The size check leaves only this function, not the calling test. It has to come before the
  // loop, which indexes both lists by the size of the first.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].id, b[i].id);
    // The casts select the corner lists alone, which is why the id is compared separately above.
    // Points are compared exactly, without a tolerance.
    EXPECT_EQ(static_cast<const std::vector<cv::Point3f>&>(a[i]), static_cast<const std::vector<cv::Point3f>&>(b[i]));
  }
}

TEST_F(BoardFilesTest, ConfigurationAndBoardRoundTripInEveryStorageFormat) {
  const aruco::BoardConfiguration config = sampleConfiguration();
  aruco::Board board;
  board.config = config;
  board.rvec = (cv::Mat_<float>(3, 1) << 0.25f, -1.5f, 3e-3f);
  board.tvec = (cv::Mat_<float>(3, 1) << -0.1f, 0.2f, 1.75f);
  // The ids 17 and 7 are not in ascending order, so a reader or writer that sorted the markers
  // would be noticed.
  board.push_back(aruco::Marker({{1.5f, 2.25f}, {100, 2}, {101.125f, 99}, {0, 98.5f}}, 17));
  board.push_back(aruco::Marker({{-3, 4}, {5, 6}, {7, 8}, {9, 10}}, 7));

  // cv::FileStorage picks the format from the file extension, so the same calls cover XML, YAML
  // and JSON.
  for (const char* extension : {".xml", ".yml", ".json"}) {
    SCOPED_TRACE(extension);
    const std::string configPath = path(std::string("config") + extension);
    config.writeToFile(configPath);
    // Reading replaces what the object held.
    aruco::BoardConfiguration readConfig = sampleConfiguration();
    // With marker 99 the object holds four entries before the read. A reader that appended would
    // end with seven instead of three.
    readConfig.push_back(aruco::MarkerInfo(99));
    readConfig.readFromFile(configPath);
    expectSameConfiguration(readConfig, config);
    expectSameConfiguration(aruco::BoardConfiguration(configPath), config);

    const std::string boardPath = path(std::string("board") + extension);
    board.writeToFile(boardPath);
    aruco::Board readBoard;
    // The same trap for the board: a leftover marker with id 3 and a single corner must be gone
    // after the read.
    readBoard.push_back(aruco::Marker({{0, 0}}, 3));
    readBoard.readFromFile(boardPath);
    ASSERT_EQ(readBoard.size(), 2u);
    for (size_t k = 0; k < board.size(); ++k) {
      EXPECT_EQ(readBoard[k].id, board[k].id);
      EXPECT_EQ(static_cast<const std::vector<cv::Point2f>&>(readBoard[k]),
                static_cast<const std::vector<cv::Point2f>&>(board[k]));
    }
    // NORM_INF is the largest absolute difference of any element, so 0.0 means that no float
    // changed on its way through the file.
    EXPECT_EQ(cv::norm(readBoard.rvec, board.rvec, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(readBoard.tvec, board.tvec, cv::NORM_INF), 0.0);
    expectSameConfiguration(readBoard.config, config);
  }
}

TEST_F(BoardFilesTest, ConfigurationReaderCases) {
  // No unit: pixels. A count above the listed markers leaves empty entries.
  aruco::BoardConfiguration config(writeFile("pixels.yml",
                                             "%YAML:1.0\naruco_bc_nmarkers: 3\naruco_bc_markers:\n"
                                             "  - { id: 4, corners: [ [ 1, 2, 3 ], [ 4, 5, 6 ] ] }\n"));
  EXPECT_EQ(config.mInfoType, aruco::BoardConfiguration::INFO_PIXELS);
  ASSERT_EQ(config.size(), 3u);
  EXPECT_EQ(config[0].id, 4);
  EXPECT_EQ(config[0].size(), 2u);
  EXPECT_EQ(config[0][1], cv::Point3f(4, 5, 6));
  // Entries that no listed marker fills keep the id -1 and have no corners, so code walking such a
  // configuration meets them as ordinary elements.
  EXPECT_EQ(config[1].id, -1);
  EXPECT_TRUE(config[2].empty());

  // A count below the listed markers: the list's own range error, turned
  // into 81818 by the file-name reader.
  cv::FileStorage fewer("%YAML:1.0\naruco_bc_nmarkers: 1\naruco_bc_markers:\n  - { id: 1, corners: [] }\n"
                        "  - { id: 2, corners: [] }\n",
                        cv::FileStorage::READ | cv::FileStorage::MEMORY);
  aruco::BoardConfiguration target;
  // The count sizes the list to one entry, and the second listed marker then falls at index 1. The
  // open-storage overload lets this standard exception through, so its callers cannot rely on
  // catching cv::Exception alone.
  EXPECT_THROW(target.readFromFile(fewer), std::out_of_range);
  const std::string fewerPath = writeFile("fewer.yml", "%YAML:1.0\naruco_bc_nmarkers: 1\naruco_bc_markers:\n"
                                                       "  - { id: 1, corners: [] }\n  - { id: 2, corners: [] }\n");
  // Caught by hand because the front of the text is the standard library's own wording, which
  // differs between implementations. Only the code and the appended path are fixed.
  try {
    target.readFromFile(fewerPath);
    ADD_FAILURE() << "no exception";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, 81818);
    EXPECT_NE(e.err.find(" file=)" + fewerPath), std::string::npos);
  }

  // A configuration corner needs three values and this one has two. The board reader's cases below
  // have the reverse, three values where an image corner takes two.
  const std::string twoValues =
      "%YAML:1.0\naruco_bc_nmarkers: 1\naruco_bc_markers:\n  - { id: 1, corners: [ [ 1, 2 ] ] }\n";
  cv::FileStorage twoStorage(twoValues, cv::FileStorage::READ | cv::FileStorage::MEMORY);
  expectArucoError([&] { target.readFromFile(twoStorage); },
                   {81818, "invalid file type 3", "BoardConfiguration::readFromFile", kUnit});
  // Reading the same open storage again gives the complete inner text, which the file-name reader
  // repeats in front of " file=)" and the path.
  const std::string inner = errorText([&] { target.readFromFile(twoStorage); });
  expectArucoError([&] { aruco::BoardConfiguration c(writeFile("two.yml", twoValues)); },
                   {81818, inner + " file=)" + path("two.yml"), "BoardConfiguration::readFromFile", kUnit});
}

TEST_F(BoardFilesTest, RefusedFilesAndTheirTexts) {
  // Open storage: the plain texts. Counts out of 0..65536 are refused before
  // anything is sized.
  struct Case {
    std::string document;
    std::string message;
  };
  // No count at all, one step outside each end of the range, the smallest int, and a real number
  // that no int can hold. All five share one text.
  const Case cases[] = {
      {"%YAML:1.0\nsomething: 1\n", "invalid file type"},
      {"%YAML:1.0\naruco_bc_nmarkers: -1\n", "invalid file type"},
      {"%YAML:1.0\naruco_bc_nmarkers: 65537\n", "invalid file type"},
      {"%YAML:1.0\naruco_bc_nmarkers: -2147483648\n", "invalid file type"},
      {"%YAML:1.0\naruco_bc_nmarkers: 1e300\n", "invalid file type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    cv::FileStorage storage(c.document, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    aruco::BoardConfiguration config;
    expectArucoError([&] { config.readFromFile(storage); },
                     {81818, c.message, "BoardConfiguration::readFromFile", kUnit});
  }
  {
    // The upper limit itself is accepted, and a missing marker list is no error: the result is
    // 65536 empty entries.
    cv::FileStorage storage("%YAML:1.0\naruco_bc_nmarkers: 65536\n", cv::FileStorage::READ | cv::FileStorage::MEMORY);
    aruco::BoardConfiguration config;
    config.readFromFile(storage);
    EXPECT_EQ(config.size(), 65536u);
  }

  // A missing file: the text of the open-storage error, " file=)" and the path.
  cv::FileStorage none;
  const std::string unopened = errorText([&] { aruco::BoardConfiguration().readFromFile(none); });
  ASSERT_NE(unopened.find("invalid file type"), std::string::npos);
  const std::string missing = path("missing.yml");
  expectArucoError([&] { aruco::BoardConfiguration c(missing); },
                   {81818, unopened + " file=)" + missing, "BoardConfiguration::readFromFile", kUnit});

  // Board files.
  const Case boardCases[] = {
      {"%YAML:1.0\naruco_bc_nmarkers: 0\n", "invalid file type:"},
      {"%YAML:1.0\naruco_bo_nmarkers: -5\n", "invalid file type:"},
      {"%YAML:1.0\naruco_bo_nmarkers: 70000\n", "invalid file type:"},
      {"%YAML:1.0\naruco_bo_nmarkers: 1\naruco_bo_markers:\n  - { id: 1, corners: [ [ 1, 2, 3 ] ] }\n",
       "invalid file type 2"},
  };
  // Each round overwrites board.yml and starts with a new board. The first document has only the
  // configuration's count, aruco_bc_nmarkers, which does not stand in for the board's
  // aruco_bo_nmarkers.
  for (const Case& c : boardCases) {
    SCOPED_TRACE(c.document);
    aruco::Board board;
    expectArucoError([&] { board.readFromFile(writeFile("board.yml", c.document)); },
                     {81818, c.message, "Board::readFromFile", kUnit});
  }
  // Board keys without configuration keys: the configuration reader's error.
  aruco::Board board;
  expectArucoError(
      [&] {
        board.readFromFile(writeFile("noconfig.yml", "%YAML:1.0\naruco_bo_nmarkers: 1\naruco_bo_markers:\n"
                                                     "  - { id: 3, ncorners: 4, corners: [ [ 1, 2 ], [ 3, 4 ], "
                                                     "[ 5, 6 ], [ 7, 8 ] ] }\n"));
      },
      {81818, "invalid file type", "BoardConfiguration::readFromFile", kUnit});
  // What was read before stays: the marker with its "ncorners" and four corners.
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].id, 3);
  EXPECT_EQ(board[0].size(), 4u);
  // The document has no pose, and the rotation ends up empty. Code that catches this error must
  // not go on to use the board's pose.
  EXPECT_TRUE(board.rvec.empty());

  // The writers report nothing when the file cannot be created.
  EXPECT_NO_THROW(sampleConfiguration().writeToFile(path("no/such/folder/c.yml")));
  EXPECT_NO_THROW(aruco::Board().writeToFile(path("no/such/folder/b.yml")));
}

TEST(BoardConfiguration, LookUpsAndIds) {
  aruco::BoardConfiguration config;
  EXPECT_EQ(config.mInfoType, aruco::BoardConfiguration::INFO_NONE);
  EXPECT_EQ(config.indexOfMarkerId(0), -1);
  expectArucoError([&] { config.getMarkerInfo(0); },
                   {111, "Marker with the id given is not found", "BoardConfiguration::getMarkerInfo", kUnit});

  // Duplicate ids are allowed. Only the third entry gets a corner, so an empty result for id 5
  // shows that the search stopped at index 0 and not at index 2.
  for (int id : {5, 9, 5}) config.push_back(aruco::MarkerInfo(id));
  config[2].push_back({1, 1, 1});
  EXPECT_EQ(config.indexOfMarkerId(9), 1);
  EXPECT_EQ(config.indexOfMarkerId(5), 0);
  EXPECT_TRUE(config.getMarkerInfo(5).empty());  // the first match
  // The result is a reference into the configuration: the corner added through it appears in
  // config[1].
  config.getMarkerInfo(9).push_back({2, 2, 2});
  EXPECT_EQ(config[1].size(), 1u);

  // The old content shows what the flag does: false replaces 1, 2, 3, while true appends, giving 3
  // + 3 = 6 ids. Duplicates are kept in list order.
  std::vector<int> ids = {1, 2, 3};
  config.collectIds(ids, false);
  EXPECT_EQ(ids, (std::vector<int>{5, 9, 5}));
  config.collectIds(ids, true);
  EXPECT_EQ(ids, (std::vector<int>{5, 9, 5, 5, 9, 5}));
}

TEST(Board, PoseConversionsAndSharedPoseStorage) {
  aruco::Board board;
  EXPECT_EQ(board.rvec.type(), CV_32FC1);
  EXPECT_EQ(board.tvec.at<float>(2), -999999.0f);
  EXPECT_EQ(board.config.mInfoType, aruco::BoardConfiguration::INFO_NONE);

  board.rvec = (cv::Mat_<float>(3, 1) << 0, 0, 0);
  board.tvec = (cv::Mat_<float>(3, 1) << 1, 2, 3);
  double mv[16];
  board.getModelViewMatrix(mv);
  // Column order as OpenGL expects it, with the translation in elements 12 to 14. The z row is
  // negated because OpenGL's camera looks along negative z, so z = 3 becomes -3 and element 10
  // becomes -1.
  const double expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 2, -3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mv[i], expected[i]) << i;

  double position[3], orientation[4];
  board.getPoseParameters(position, orientation);
  // Here x and y change sign and z stays, unlike in the model view matrix above, so the two
  // results cannot be mixed without converting.
  EXPECT_EQ(position[0], -1);
  EXPECT_EQ(position[1], -2);
  EXPECT_EQ(position[2], 3);
  const double q[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(orientation[i], q[i], 1e-12) << i;

  // A copy shares the pose storage with its source.
  aruco::Board copy = board;
  // Copying a cv::Mat copies only its header, so writing an element reaches both boards. Assigning
  // a new matrix, as below, detaches this board; an independent pose needs clone().
  board.tvec.at<float>(0) = 42;
  EXPECT_EQ(copy.tvec.at<float>(0), 42.0f);

  // A pose read from a file may have any shape: refused, not read past.
  board.tvec = cv::Mat();
  EXPECT_THROW(board.getModelViewMatrix(mv), cv::Exception);
  board.tvec = cv::Mat::zeros(3, 1, CV_64F);
  // Now the translation has three elements, but the rotation has only two.
  board.rvec = cv::Mat::zeros(1, 2, CV_32F);
  EXPECT_THROW(board.getPoseParameters(position, orientation), cv::Exception);
}

}  // namespace
