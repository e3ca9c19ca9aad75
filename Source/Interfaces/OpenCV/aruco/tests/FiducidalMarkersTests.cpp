/*
 * Draws fiducial markers for ids 0 to 1023 and checks them cell by cell, against OpenCV's
 * drawings, and by reading them back in four orientations. Drawing and reading share one layout:
 * seven cells a side, a black ring around a 5×5 code, so the tests place their rectangles and
 * samples in multiples of the cell size. Reading reports the id as its return value and the turn
 * through a reference argument, which the tests preset to impossible values to see whether it was
 * written. The random id lists are drawn inside new threads, because their order depends on a
 * per-thread engine state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include "ArucoErrorExpectation.h"
#include "Base/KRVRandomSampling.h"
#include "aruco/arucofidmarkers.h"

using aruco::FiducidalMarkers;
using ArucoTest::expectArucoError;

namespace {

// Expected as the last field of each error below that is spelled out in full.
const char* const kUnit = "arucofidmarkers";

// The code rows of a drawn marker (0/1 per cell), read at the cell centres.
std::vector<std::string> codeRows(const cv::Mat& image, int sw) {
  // Cells 1 to 5 are the code; 0 and 6 are the ring and are skipped. With sw = 10 the first sample
  // is pixel (15, 15). The image must be 8-bit single-channel and reach at least the centre of
  // cell 5, since at() is not a checked read in release builds.
  std::vector<std::string> rows;
  for (int y = 1; y <= 5; ++y) {
    std::string row;
    for (int x = 1; x <= 5; ++x) row += image.at<uchar>(y * sw + sw / 2, x * sw + sw / 2) ? '1' : '0';
    rows.push_back(row);
  }
  return rows;
}

cv::Mat turnClockwise(const cv::Mat& image, int quarterTurns) {
  // The copy matters even for zero turns: reading may binarise its input in place, and the caller
  // reuses the same marker for the next turn.
  cv::Mat out = image.clone();
  for (int k = 0; k < quarterTurns; ++k) cv::rotate(out, out, cv::ROTATE_90_CLOCKWISE);
  return out;
}

TEST(FiducidalMarkers, DrawsTheCodeWordsInSevenCells) {
  const cv::Mat zero = FiducidalMarkers::createMarker(0, 70, false, false);
  ASSERT_EQ(zero.size(), cv::Size(70, 70));
  ASSERT_EQ(zero.type(), CV_8UC1);
  // Each row encodes two bits of the id as one of four words: 00 is 10000, 01 is 10111, 10 is
  // 01001 and 11 is 01110. Id 0 therefore repeats the first word and id 1023 the last.
  EXPECT_EQ(codeRows(zero, 10), std::vector<std::string>(5, "10000"));
  EXPECT_EQ(codeRows(FiducidalMarkers::createMarker(1023, 70, false, false), 10),
            std::vector<std::string>(5, "01110"));
  // Row 0 carries the two high bits: 0b01'10'11'00'10 = 434.
  EXPECT_EQ(codeRows(FiducidalMarkers::createMarker(434, 70, false, false), 10),
            (std::vector<std::string>{"10111", "01001", "01110", "10000", "01001"}));

  // A size that is no multiple of 7 leaves black strips right and bottom.
  const cv::Mat odd = FiducidalMarkers::createMarker(1023, 75, false, false);
  // 75 / 7 gives cells of 10 pixels in integer division, so the marker covers 70 pixels and 5
  // remain.
  EXPECT_EQ(cv::countNonZero(odd(cv::Rect(70, 0, 5, 75))), 0);
  EXPECT_EQ(cv::countNonZero(odd(cv::Rect(0, 70, 75, 5))), 0);

  // At 700 pixels a cell is 100 wide, so this rectangle is the bottom left ring cell. It is black
  // in a plain marker; any lit pixel comes from the third argument.
  const cv::Mat marked = FiducidalMarkers::createMarker(0, 700, true, false);
  EXPECT_GT(cv::countNonZero(marked(cv::Rect(0, 600, 100, 100))), 0);
}

TEST(FiducidalMarkers, LockedMarkerHasWhiteMarginWithBlackCorners) {
  // The margin is a quarter of the marker size on each side: 25 + 100 + 25 = 150.
  const cv::Mat locked = FiducidalMarkers::createMarker(5, 100, false, true);
  ASSERT_EQ(locked.size(), cv::Size(150, 150));
  for (const cv::Point corner : {cv::Point(0, 0), cv::Point(0, 125), cv::Point(125, 125), cv::Point(125, 0)})
    EXPECT_EQ(cv::countNonZero(locked(cv::Rect(corner, cv::Size(25, 25)))), 0);
  EXPECT_EQ(cv::countNonZero(locked(cv::Rect(25, 0, 100, 25))), 100 * 25);
  // The middle must be pixel for pixel the unlocked marker, so locking adds only the surround.
  EXPECT_EQ(cv::norm(locked(cv::Rect(25, 25, 100, 100)), FiducidalMarkers::createMarker(5, 100, false, false),
                     cv::NORM_INF),
            0.0);
}

TEST(FiducidalMarkers, RejectsIdsOutsideTheTable) {
  // The nearest invalid ids on either side of the valid range 0 to 1023.
  for (int id : {1024, -1}) {
    SCOPED_TRACE(id);
    expectArucoError([&] { FiducidalMarkers::createMarker(id, 70); }, {9004, "id invalid", "createMarker", kUnit});
    // The matrix function has its own range check with its own code and text, so the two errors
    // must stay distinguishable.
    expectArucoError([&] { FiducidalMarkers::createMarkerMat(id); },
                     {9189, "Invalid marker id", "aruco::fiducidal::createMarkerMat", kUnit});
  }
  // Id 1 has only its lowest bit set, so the last row holds the pair 01, word 10111. Cells are 0
  // or 1 here, not 0 or 255, and an undamaged code has distance 0.
  const cv::Mat bits = FiducidalMarkers::createMarkerMat(1);
  EXPECT_EQ(cv::norm(bits.row(4), cv::Mat((cv::Mat_<uchar>(1, 5) << 1, 0, 1, 1, 1)), cv::NORM_INF), 0.0);
  EXPECT_EQ(FiducidalMarkers::codeDistance(bits), 0);
}

// OpenCV's original marker dictionary is the same code table: every id must
// draw identically at a size that is a multiple of the 7 cells.
TEST(FiducidalMarkers, EveryIdDrawsLikeOpenCVsOriginalDictionary) {
  const cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
  int differing = 0;
  for (int id = 0; id < 1024; ++id) {
    cv::Mat reference;
    cv::aruco::drawMarker(dictionary, id, 70, reference, 1);
    const cv::Mat ours = FiducidalMarkers::createMarker(id, 70, false, false);
    const int diff = cv::countNonZero(ours != reference);
    // The counter rises only for ids that differ, and just the first four are reported singly, so
    // a broken table does not flood the log. The total is checked after the loop.
    if (diff != 0 && ++differing < 5) ADD_FAILURE() << "id " << id << ": " << diff << " pixels differ";
  }
  EXPECT_EQ(differing, 0);
}

TEST(FiducidalMarkers, ReadsEveryIdBackInAllFourTurns) {
  for (int id = 0; id < 1024; ++id) {
    const cv::Mat marker = FiducidalMarkers::createMarker(id, 56, false, false);
    for (int k = 0; k < 4; ++k) {
      // A marker turned k times clockwise needs (4 − k) mod 4 more turns to stand upright: one
      // turn reads as 3. Id 1023 has five equal palindromic rows, so 1 and 3 both fit there and 1
      // is reported.
      cv::Mat turned = turnClockwise(marker, k);
      int rotations = -7;
      const int read = FiducidalMarkers::getMarkerId(turned, rotations);
      ASSERT_EQ(read, id) << "turns " << k;
      // The symmetric id reads upright also after a half turn, and the
      // earlier of its two rotation counts wins.
      const int expected = id == 1023 ? (4 - k) % 2 : (4 - k) % 4;
      ASSERT_EQ(rotations, expected) << "id " << id << " turns " << k;
    }
  }
  // A colour image is read through its grey conversion.
  cv::Mat colour;
  cv::cvtColor(FiducidalMarkers::createMarker(77, 70, false, false), colour, cv::COLOR_GRAY2BGR);
  int rotations = -1;
  EXPECT_EQ(FiducidalMarkers::getMarkerId(colour, rotations), 77);
  EXPECT_EQ(rotations, 0);
}

TEST(FiducidalMarkers, BrokenRingAndFlippedBit) {
  const cv::Mat marker = FiducidalMarkers::createMarker(300, 70, false, false);
  cv::Mat ring = marker.clone();
  // Column 6, row 3 is a ring cell on the right edge. A broken ring is rejected before any
  // rotation is reported, so the preset 42 survives.
  ring(cv::Rect(60, 30, 10, 10)).setTo(255);
  int rotations = 42;
  EXPECT_EQ(FiducidalMarkers::readMarkerCode(ring, rotations), -1);
  EXPECT_EQ(rotations, 42);

  // Code cell (2, 2) of id 300 flipped: no turn has distance 0, and the
  // upright one stays the nearest.
  cv::Mat flipped = marker.clone();
  // The ring shifts code cell (2, 2) to cell (3, 3), hence pixel 30. The rectangle is a view into
  // flipped, so setting it changes that image.
  cv::Mat cell = flipped(cv::Rect(30, 30, 10, 10));
  cell.setTo(cell.at<uchar>(0, 0) ? 0 : 255);
  rotations = 42;
  EXPECT_EQ(FiducidalMarkers::readMarkerCode(flipped, rotations), -1);
  // Unlike with a broken ring, the rotation is written although the read fails, so callers must go
  // by the return value.
  EXPECT_EQ(rotations, 0);

  // The binarisation works in place on an 8-bit grey input.
  cv::Mat grey = marker.clone();
  grey.setTo(100, grey == 0);
  grey.setTo(200, grey == 255);
  EXPECT_EQ(FiducidalMarkers::getMarkerId(grey, rotations), 300);
  // No pixel of value 100 is left, which shows that the caller's own image was overwritten;
  // callers needing the grey values must pass a copy.
  EXPECT_EQ(cv::countNonZero(grey == 100), 0);
}

TEST(FiducidalMarkers, RotateCodeClockwise) {
  // The left column, read from the bottom up, becomes the top row: 3, 1.
  const cv::Mat m = (cv::Mat_<uchar>(2, 2) << 1, 2, 3, 4);
  const cv::Mat r = FiducidalMarkers::rotateCodeClockwise(m);
  EXPECT_EQ(cv::norm(r, cv::Mat((cv::Mat_<uchar>(2, 2) << 3, 1, 4, 2)), cv::NORM_INF), 0.0);
}

TEST(FiducidalMarkers, RandomIdLists) {
  // A fresh thread starts from the engine's seed, so the list is repeatable.
  std::vector<int> all;
  std::thread([&] { all = FiducidalMarkers::getListOfValidMarkersIds_random(1024); }).join();
  std::vector<int> again;
  std::thread([&] { again = FiducidalMarkers::getListOfValidMarkersIds_random(1024); }).join();
  EXPECT_EQ(all, again);
  std::vector<int> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> identity(1024);
  std::iota(identity.begin(), identity.end(), 0);
  // Asking for all 1024 ids must give a permutation, with no id repeated or left out.
  EXPECT_EQ(sorted, identity);
  EXPECT_NE(all, identity);

  // The shuffle draws with the engine's unbiased index, k = 0 ... 1022.
  std::vector<int> expected(1024);
  std::iota(expected.begin(), expected.end(), 0);
  std::thread([&] {
    KRV::RandomEngine& engine = KRV::getThreadLocalRandomEngine();
    // Step k swaps position k with one of the 1024 − k positions from k on; the last position has
    // no choice left and takes no draw. Another order or number of draws would change every seeded
    // list.
    for (int k = 0; k < 1023; ++k)
      std::swap(expected[k], expected[k + KRV::randomIndexBelow(engine, static_cast<size_t>(1024 - k))]);
  }).join();
  EXPECT_EQ(all, expected);

  std::vector<int> thirty(30);
  std::iota(thirty.begin(), thirty.end(), 0);
  // 1000 requested plus 30 excluded makes 1030, more than the 1024 ids there are.
  expectArucoError([&] { FiducidalMarkers::getListOfValidMarkersIds_random(1000, &thirty); },
                   {8888, "Number of possible markers is exceeded",
                    "FiducidalMarkers::getListOfValidMarkersIds_random", kUnit});
  expectArucoError([&] { FiducidalMarkers::getListOfValidMarkersIds_random(1025); },
                   {8888, "Number of possible markers is exceeded",
                    "FiducidalMarkers::getListOfValidMarkersIds_random", kUnit});

  std::vector<int> allButOne;
  for (int id = 0; id < 1024; ++id)
    if (id != 617) allButOne.push_back(id);
  // With 1023 ids excluded, exactly one is left, so the result is certain whatever the engine
  // draws.
  EXPECT_EQ(FiducidalMarkers::getListOfValidMarkersIds_random(1, &allButOne), std::vector<int>{617});
  EXPECT_TRUE(FiducidalMarkers::getListOfValidMarkersIds_random(0).empty());

  // Ids outside the table exclude nothing but count towards the limit.
  const std::vector<int> outside = {-5, 4000};
  // 1022 + 2 just reaches 1024 and passes; one more id makes 1025 and fails.
  EXPECT_EQ(FiducidalMarkers::getListOfValidMarkersIds_random(1022, &outside).size(), 1022u);
  expectArucoError([&] { FiducidalMarkers::getListOfValidMarkersIds_random(1023, &outside); },
                   {8888, "Number of possible markers is exceeded",
                    "FiducidalMarkers::getListOfValidMarkersIds_random", kUnit});
}

}  // namespace
