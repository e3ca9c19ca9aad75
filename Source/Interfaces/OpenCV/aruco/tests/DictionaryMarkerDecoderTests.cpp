// The dictionary marker decoder: installing dictionaries with their
// correction distance, and reading codes from canonical marker images in
// every rotation, exactly and within the correction distance, and OpenCV's
// own drawings of its 4×4 dictionary.
#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "aruco/codedictionary.h"
#include "aruco/dictionarymarkerdecoder.h"
#include "aruco/rotatedbitcode.h"
#include "DictionaryTestCodes.h"

using aruco::CodeDictionary;
using aruco::DictionaryMarkerDecoder;
using aruco::RotatedBitCode;
using aruco::testing::codeOf;

namespace {

// Three asymmetric 4×4 codes, no two alike in any rotation.
CodeDictionary fourByFour(uint32_t tau0 = 0) {
  CodeDictionary dictionary;
  dictionary.tau0 = tau0;
  for (const char* bits : {"1101001000010111", "0110101111000001", "1000110011101010"})
    dictionary.codes.push_back(codeOf(4, bits));
  return dictionary;
}

// The code image with cells of 8 pixels (as the marker detection warps it),
// turned k quarter turns clockwise.
cv::Mat markerImage(const RotatedBitCode& code, int quarterTurns) {
  cv::Mat image = code.renderImage(8 * static_cast<int>(code.getSide() + 2));
  for (int k = 0; k < quarterTurns; ++k) cv::rotate(image, image, cv::ROTATE_90_CLOCKWISE);
  return image;
}

}  // namespace

TEST(DictionaryMarkerDecoder, NothingInstalledReadsNothing) {
  // Each test runs in a process of its own: no dictionary is installed yet.
  int rotation = 9;
  EXPECT_EQ(DictionaryMarkerDecoder::detect(cv::Mat(48, 48, CV_8UC1, cv::Scalar(0)), rotation), -1);
  EXPECT_EQ(rotation, 9);
  EXPECT_FALSE(DictionaryMarkerDecoder::loadDictionary(CodeDictionary{}, 1.0f));
  EXPECT_FALSE(DictionaryMarkerDecoder::loadDictionary("/nonexistent/dictionary.yml", 1.0f));
  EXPECT_EQ(DictionaryMarkerDecoder::getCellsWithBorder(), 0u);
}

TEST(DictionaryMarkerDecoder, CorrectionDistanceFromTau0AndRate) {
  struct Case {
    uint32_t tau0;
    float rate;
    uint32_t distance;
  };
  // The quotient passes through a 32-bit float: 2147483647 becomes 2^31.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{7, 1.0f, 3}, Case{7, 0.5f, 1}, Case{0, 1.0f, 0}, Case{1, 1.0f, 0}, Case{8, 1.0f, 3},
                        Case{7, 0.0f, 0}, Case{7, -1.0f, 0}, Case{7, nan, 0}, Case{0xffffffffu, 1.0f, 2147483648u},
                        Case{0xffffffffu, 1e30f, 0xffffffffu}}) {
    CodeDictionary dictionary = fourByFour(c.tau0);
    ASSERT_TRUE(DictionaryMarkerDecoder::loadDictionary(dictionary, c.rate));
    EXPECT_EQ(DictionaryMarkerDecoder::getCorrectionDistance(), c.distance) << c.tau0 << " " << c.rate;
    EXPECT_EQ(DictionaryMarkerDecoder::getCodeSide(), 4u);
    EXPECT_EQ(DictionaryMarkerDecoder::getCellsWithBorder(), 6u);
    EXPECT_EQ(DictionaryMarkerDecoder::getDictionary().tau0, c.tau0);
  }
  // An empty dictionary keeps the installed one.
  EXPECT_FALSE(DictionaryMarkerDecoder::loadDictionary(CodeDictionary{}, 0.0f));
  EXPECT_EQ(DictionaryMarkerDecoder::getDictionary().codes.size(), 3u);
}

TEST(DictionaryMarkerDecoder, ReadsEveryCodeInEveryRotation) {
  const CodeDictionary dictionary = fourByFour();
  ASSERT_TRUE(DictionaryMarkerDecoder::loadDictionary(dictionary, 0.0f));
  for (std::size_t i = 0; i < dictionary.codes.size(); ++i) {
    for (int k = 0; k < 4; ++k) {
      // Turned k times clockwise, the read code turned (4 − k) mod 4 more
      // times is the dictionary code.
      int rotation = -1;
      EXPECT_EQ(DictionaryMarkerDecoder::detect(markerImage(dictionary.codes[i], k), rotation), static_cast<int>(i))
          << i << " " << k;
      EXPECT_EQ(rotation, (4 - k) % 4) << i << " " << k;
    }
  }
  // Colour images are read through their grey conversion; wider images by
  // their rows.
  cv::Mat colour;
  cv::cvtColor(markerImage(dictionary.codes[2], 1), colour, cv::COLOR_GRAY2BGR);
  int rotation = -1;
  EXPECT_EQ(DictionaryMarkerDecoder::detect(colour, rotation), 2);
  EXPECT_EQ(rotation, 3);
  cv::Mat wide(48, 60, CV_8UC1, cv::Scalar(0));
  markerImage(dictionary.codes[1], 0).copyTo(wide(cv::Rect(0, 0, 48, 48)));
  EXPECT_EQ(DictionaryMarkerDecoder::detect(wide, rotation), 1);
  EXPECT_EQ(rotation, 0);
}

TEST(DictionaryMarkerDecoder, OneBitOffCodesNeedTheCorrectionDistance) {
  RotatedBitCode damaged = fourByFour().codes[1];
  damaged.set(5, !damaged.getBits(0)[5]);
  const cv::Mat turned = markerImage(damaged, 1);

  ASSERT_TRUE(DictionaryMarkerDecoder::loadDictionary(fourByFour(7), 0.0f));
  int rotation = 9;
  EXPECT_EQ(DictionaryMarkerDecoder::detect(turned, rotation), -1);
  EXPECT_EQ(rotation, 9);

  ASSERT_TRUE(DictionaryMarkerDecoder::loadDictionary(fourByFour(7), 0.5f));  // distance 1
  EXPECT_EQ(DictionaryMarkerDecoder::detect(turned, rotation), 1);
  EXPECT_EQ(rotation, 3);

  // Two bits off stay beyond distance 1.
  damaged.set(0, !damaged.getBits(0)[0]);
  rotation = 9;
  EXPECT_EQ(DictionaryMarkerDecoder::detect(markerImage(damaged, 0), rotation), -1);
  EXPECT_EQ(rotation, 9);
}

TEST(DictionaryMarkerDecoder, CorrectionNeverReturnsAnUnsetPosition) {
  // A correction distance as large as the code: a read code whose every
  // rotation differs from the dictionary code in all cells finds nothing
  // below n·n and must not be taken for a match.
  CodeDictionary dictionary;
  dictionary.tau0 = 100;
  dictionary.codes = {codeOf(2, "1111")};
  ASSERT_TRUE(DictionaryMarkerDecoder::loadDictionary(dictionary, 1.0f));
  int rotation = 9;
  EXPECT_EQ(DictionaryMarkerDecoder::detect(markerImage(codeOf(2, "0000"), 0), rotation), -1);
  EXPECT_EQ(rotation, 9);
  EXPECT_EQ(DictionaryMarkerDecoder::detect(markerImage(codeOf(2, "1110"), 0), rotation), 0);
  EXPECT_EQ(rotation, 0);
}

TEST(DictionaryMarkerDecoder, ImagesItCannotReadGiveMinusOne) {
  const CodeDictionary dictionary = fourByFour();
  ASSERT_TRUE(DictionaryMarkerDecoder::loadDictionary(dictionary, 0.0f));
  int rotation = 9;
  // Narrower than tall: the cells would reach beyond the image.
  const cv::Mat tall = markerImage(dictionary.codes[0], 0).rowRange(0, 48).colRange(0, 47).clone();
  EXPECT_EQ(DictionaryMarkerDecoder::detect(tall, rotation), -1);
  EXPECT_EQ(DictionaryMarkerDecoder::detect(cv::Mat(), rotation), -1);
  EXPECT_EQ(rotation, 9);
  // Fewer rows than cells: every cell reads as clear, which is no code here.
  EXPECT_EQ(DictionaryMarkerDecoder::detect(cv::Mat(5, 5, CV_8UC1, cv::Scalar(255)), rotation), -1);
  EXPECT_EQ(rotation, 9);
}

TEST(DictionaryMarkerDecoder, ReadCodeAndBlackBorder) {
  const CodeDictionary dictionary = fourByFour();
  ASSERT_TRUE(DictionaryMarkerDecoder::loadDictionary(dictionary, 0.0f));
  cv::Mat binary = markerImage(dictionary.codes[0], 0);
  EXPECT_EQ(DictionaryMarkerDecoder::readCode(binary, 8).toBitString(), dictionary.codes[0].toBitString());
  EXPECT_TRUE(DictionaryMarkerDecoder::hasBlackBorder(binary, 8));
  // A cell of the ring just over half white breaks the border.
  binary(cv::Rect(40, 16, 8, 4)).setTo(255);
  binary.at<uchar>(20, 40) = 255;
  EXPECT_FALSE(DictionaryMarkerDecoder::hasBlackBorder(binary, 8));
  // Cells beyond the image are not read.
  EXPECT_EQ(DictionaryMarkerDecoder::readCode(binary, 9).toBitString(), "0000000000000000");
  EXPECT_FALSE(DictionaryMarkerDecoder::hasBlackBorder(binary, 9));
}

TEST(DictionaryMarkerDecoder, ReadsOpenCVsOwnMarkerImages) {
  // The 50 codes of OpenCV's DICT_4X4_50 as a dictionary, and the markers as
  // OpenCV's marker module draws them, in all four turns.
  const cv::Ptr<cv::aruco::Dictionary> reference = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
  CodeDictionary dictionary;
  for (int i = 0; i < reference->bytesList.rows; ++i) {
    const cv::Mat bits = cv::aruco::Dictionary::getBitsFromByteList(reference->bytesList.row(i), 4);
    RotatedBitCode code(4);
    for (int p = 0; p < 16; ++p) code.set(static_cast<uint32_t>(p), bits.at<uchar>(p / 4, p % 4) != 0);
    dictionary.codes.push_back(code);
  }
  ASSERT_TRUE(DictionaryMarkerDecoder::loadDictionary(dictionary, 0.0f));
  for (int id = 0; id < reference->bytesList.rows; ++id) {
    cv::Mat image;
    cv::aruco::drawMarker(reference, id, 48, image, 1);
    for (int k = 0; k < 4; ++k) {
      int rotation = -1;
      EXPECT_EQ(DictionaryMarkerDecoder::detect(image, rotation), id) << id << " " << k;
      EXPECT_EQ(rotation, (4 - k) % 4) << id << " " << k;
      cv::rotate(image, image, cv::ROTATE_90_CLOCKWISE);
    }
  }
}
