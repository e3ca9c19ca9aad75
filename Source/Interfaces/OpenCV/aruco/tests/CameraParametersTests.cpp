/*
 * Checks camera parameters from setting and validation through both file formats to resizing,
 * OpenGL projection and pose matrices. Most tests start from one sample object and keep their
 * files in the fixture's scratch folder. The two formats need different comparisons: the text
 * format rounds to six digits and holds four coefficients, so its values are compared with a
 * tolerance, while the storage format returns five coefficients and is compared exactly. Several
 * tests also look at the object after a refused call, because some failures leave it partly
 * changed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>

#include "ArucoErrorExpectation.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "aruco/cameraparameters.h"

using ArucoTest::expectArucoError;

namespace {

class CameraParametersTest : public KRV::Testing::ScratchFolderTest {
 protected:
  CameraParametersTest() : ScratchFolderTest("kw_aruco_camera_") {}

  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string writeFile(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is complete and closed before its path is returned.
    std::ofstream(dir / name) << text;
    return path(name);
  }

  // The input is double on purpose, so that the conversion to float can be seen. 498.0625 and the
  // coefficients have more than six significant digits, which makes the rounding of the text
  // format visible.
  static aruco::CameraParameters sample(int coefficients = 5) {
    const cv::Mat K = (cv::Mat_<double>(3, 3) << 512.125, 0, 321.5, 0, 498.0625, 239.75, 0, 0, 1);
    cv::Mat D(1, coefficients, CV_64F);
    // The signs alternate: index 0 gives 0.0123456789 and index 1 gives -0.0246913578, so a
    // swapped or unsigned coefficient is noticed.
    for (int i = 0; i < coefficients; ++i) D.at<double>(i) = 0.0123456789 * (i + 1) * (i % 2 ? -1 : 1);
    return aruco::CameraParameters(K, D, cv::Size(640, 480));
  }
};

const char* const kUnit = "cameraparameters";

TEST_F(CameraParametersTest, SetParamsChecksShapesAndConvertsToFloat) {
  aruco::CameraParameters p = sample();
  EXPECT_TRUE(p.isValid());
  EXPECT_EQ(p.cameraMatrix.type(), CV_32FC1);
  EXPECT_EQ(p.distorsionCoeff.type(), CV_32FC1);
  // cv::Size takes the width first: (5, 1) is one row of five. The row layout of the input is
  // kept.
  EXPECT_EQ(p.distorsionCoeff.size(), cv::Size(5, 1));

  // The coefficients are acceptable here, so the 3x4 matrix is the only reason for the refusal.
  expectArucoError([&] { p.setParams(cv::Mat::eye(3, 4, CV_32F), cv::Mat::zeros(4, 1, CV_32F), cv::Size(1, 1)); },
                   {9000, "invalid input cameraMatrix", "CameraParameters::setParams", kUnit});
  // The new camera matrix is stored before the coefficients are refused.
  const cv::Mat twice = cv::Mat::eye(3, 3, CV_32F) * 2;
  // Three is too few, and seven is refused although it is more than the accepted four and five, so
  // the check is not a plain minimum.
  for (int count : {3, 7})
    expectArucoError([&] { p.setParams(twice, cv::Mat::zeros(count, 1, CV_32F), cv::Size(1, 1)); },
                     {9000, "invalid input distorsionCoeff", "CameraParameters::setParams", kUnit});
  // After the refusal the object is mixed: the new matrix with the old coefficients and image
  // size. A caller that catches the error has to set all three again before using it.
  EXPECT_EQ(p.cameraMatrix.at<float>(0, 0), 2.0f);
  EXPECT_EQ(p.distorsionCoeff.total(), 5u);
  EXPECT_EQ(p.imageSize, cv::Size(640, 480));
}

TEST_F(CameraParametersTest, DefaultObjectIsInvalidAndRefused) {
  aruco::CameraParameters p;
  EXPECT_FALSE(p.isValid());
  double m[16];
  // The path could be written, so the refusal comes from the object itself. The same code 9006
  // also reports a file that cannot be opened; only the text tells the two apart.
  expectArucoError([&] { p.saveToFile(path("x.yml"), true); },
                   {9006, "invalid object", "CameraParameters::saveToFile", kUnit});
  expectArucoError([&] { p.resize(cv::Size(10, 10)); }, {9007, "invalid object", "CameraParameters::resize", kUnit});
  expectArucoError([&] { p.glGetProjectionMatrix(cv::Size(640, 480), cv::Size(640, 480), m, 0.01, 100, true); },
                   {9100, "invalid camera parameters", "CameraParameters::glGetProjectionMatrix", kUnit});
  // Zero sizes pass; only -1 marks an unset dimension.
  p = sample();
  p.imageSize = cv::Size(0, 0);
  EXPECT_TRUE(p.isValid());
}

TEST_F(CameraParametersTest, TextFormatRoundTripKeepsSixDigitsAndFourCoefficients) {
  const aruco::CameraParameters written = sample();
  // The second argument chooses the format: false writes the plain text lines, true an OpenCV
  // storage document.
  written.saveToFile(path("camera.txt"), false);
  std::ifstream in(path("camera.txt"));
  std::stringstream text;
  text << in.rdbuf();
  // Six significant digits are the default precision of a C++ stream: 498.0625 becomes 498.062.
  // The fifth coefficient has no line and is lost without an error.
  EXPECT_EQ(text.str(),
            "# Aruco 1.0 CameraParameters\nfx = 512.125\ncx = 321.5\nfy = 498.062\ncy = 239.75\n"
            "k1 = 0.0123457\nk2 = -0.0246914\np1 = 0.037037\np2 = -0.0493827\nwidth = 640\nheight = 480\n");

  aruco::CameraParameters read;
  read.readFromFile(path("camera.txt"));
  // Reading back gives a column of four, while the written object held a row of five. Code that
  // indexes coefficients must not assume five.
  EXPECT_EQ(read.distorsionCoeff.size(), cv::Size(1, 4));
  // The tolerance is relative, because six significant digits leave an error that grows with the
  // value. For 498.0625 it allows about 0.005, and rounding to 498.062 costs 0.0005.
  for (auto [r, c] : {std::pair{0, 0}, {0, 2}, {1, 1}, {1, 2}})
    EXPECT_NEAR(read.cameraMatrix.at<float>(r, c), written.cameraMatrix.at<float>(r, c),
                1e-5 * std::abs(written.cameraMatrix.at<float>(r, c)));
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(read.distorsionCoeff.at<float>(i), written.distorsionCoeff.at<float>(i), 1e-6);
  EXPECT_EQ(read.imageSize, cv::Size(640, 480));
  // The file has no line for this element, so the 1 has to come from the reader's own matrix.
  EXPECT_EQ(read.cameraMatrix.at<float>(2, 2), 1.0f);
}

TEST_F(CameraParametersTest, TextReaderMatchesNameBlankEqualsValue) {
  struct Case {
    const char* text;
    float fx;
    cv::Size size;
  };
  // An expected fx of 1 is the default object's value and means that no line set it. A size of 7
  // or 8 likewise means that the dimension was left alone.
  const Case cases[] = {
      {"fx=500\n", 1.0f, {7, 8}},          // name glued to '=': skipped
      {"fx =500\n", 500.0f, {7, 8}},       // blank before '=' only
      {"fx = 500\nfx = 250\n", 250.0f, {7, 8}},  // the later line wins
      {"# comment\n\nFX = 3\nwidth = 12.9\n", 1.0f, {12, 8}},  // case-sensitive, truncated size
      {"width = -3.7\nheight = 1e30\n", 1.0f, {-3, 8}},  // a size beyond int is skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    aruco::CameraParameters p;
    // Set before reading, so that a skipped width or height can be told from one that was read.
    p.imageSize = cv::Size(7, 8);
    std::istringstream in(c.text);
    p.readFromFile(in);
    EXPECT_EQ(p.cameraMatrix.at<float>(0, 0), c.fx);
    // Sizes are cut toward zero: 12.9 gives 12 and -3.7 gives -3. A negative size is taken over as
    // it is; only a value that no int can hold is skipped.
    EXPECT_EQ(p.imageSize, c.size);
    EXPECT_EQ(cv::countNonZero(p.distorsionCoeff), 0);
  }
}

TEST_F(CameraParametersTest, TextReaderStopsAtOverlongLineAndBoundsTheName) {
  // A 2000-character name on the first line: the bounded name read cannot
  // overflow, and the over-long line ends reading.
  aruco::CameraParameters p;
  std::istringstream in("fx = 10\n" + std::string(2000, 'a') + " = 1\nfy = 20\n");
  p.readFromFile(in);
  EXPECT_EQ(p.cameraMatrix.at<float>(0, 0), 10.0f);
  // The line after the over-long one is not read, so fy keeps its default of 1, while fx from the
  // line before it stays set. No error reports the early end.
  EXPECT_EQ(p.cameraMatrix.at<float>(1, 1), 1.0f);

  aruco::CameraParameters q;
  // This line has 1004 characters and is still read whole. Its unknown name is passed over and
  // reading goes on, so fy arrives as 20.
  std::istringstream longName(std::string(1000, 'b') + " = 1\nfy = 20\n");
  q.readFromFile(longName);
  EXPECT_EQ(q.cameraMatrix.at<float>(1, 1), 20.0f);
}

TEST_F(CameraParametersTest, MissingTextFileIsRefusedAndLeavesObject) {
  aruco::CameraParameters p = sample();
  const std::string missing = path("missing.txt");
  expectArucoError([&] { p.readFromFile(missing); },
                   {9005, "could not open file:" + missing, "CameraParameters::readFromFile", kUnit});
  // Five coefficients are still there, where a completed text read would have left four, so the
  // object was not touched before the file was opened.
  EXPECT_EQ(p.distorsionCoeff.total(), 5u);
  expectArucoError([&] { p.saveToFile((dir / "no" / "such.txt").string(), false); },
                   {9006, "could not open file:" + (dir / "no" / "such.txt").string(),
                    "CameraParameters::saveToFile", kUnit});
}

TEST_F(CameraParametersTest, StorageDocumentRoundTripByFileName) {
  for (const char* name : {"camera.yml", "camera.xml", "camera.json"}) {
    SCOPED_TRACE(name);
    const aruco::CameraParameters written = sample();
    written.saveToFile(path(name), true);
    aruco::CameraParameters read;
    read.readFromXML(path(name));
    EXPECT_EQ(read.imageSize, cv::Size(640, 480));
    // No tolerance is needed here: the storage document keeps enough digits to restore each float.
    EXPECT_EQ(cv::norm(read.cameraMatrix, written.cameraMatrix, cv::NORM_INF), 0.0);
    EXPECT_EQ(read.distorsionCoeff.size(), cv::Size(5, 1));
    EXPECT_EQ(cv::norm(read.distorsionCoeff, written.distorsionCoeff, cv::NORM_INF), 0.0);
  }
}

TEST_F(CameraParametersTest, StorageReaderShapesCoefficientsAndReportsErrors) {
  const std::string K = "camera_matrix: !!opencv-matrix\n  rows: 3\n  cols: 3\n  dt: d\n  data: [1, 0, 2, 0, 3, 4, 0, 0, 1]\n";
  // Builds a column of n coefficients with the values 1 to n, so an element's value tells its
  // original place.
  auto coefficients = [](int n) {
    std::string data;
    for (int i = 0; i < n; ++i) data += (i ? ", " : "") + std::to_string(i + 1);
    return "distortion_coefficients: !!opencv-matrix\n  rows: " + std::to_string(n) +
           "\n  cols: 1\n  dt: d\n  data: [" + data + "]\n";
  };
  const std::string size = "image_width: 640\nimage_height: 480\n";

  aruco::CameraParameters four;
  four.readFromXML(writeFile("four.yml", "%YAML:1.0\n" + size + K + coefficients(4)));
  // Four coefficients are padded with a zero to five, and the column in the file becomes a row.
  EXPECT_EQ(four.distorsionCoeff.size(), cv::Size(5, 1));
  EXPECT_EQ(four.distorsionCoeff.at<float>(3), 4.0f);
  EXPECT_EQ(four.distorsionCoeff.at<float>(4), 0.0f);

  aruco::CameraParameters eight;
  eight.readFromXML(writeFile("eight.yml", "%YAML:1.0\n" + size + K + coefficients(8)));
  // Of eight coefficients the first five are kept and the rest dropped without an error. Element 4
  // holds 5, its original value.
  EXPECT_EQ(eight.distorsionCoeff.size(), cv::Size(5, 1));
  EXPECT_EQ(eight.distorsionCoeff.at<float>(4), 5.0f);

  struct Case {
    const char* label;
    std::string text;
    const char* what;
  };
  // The data matches the declared 2x3 shape, so the document itself is well formed and only the
  // shape can be refused.
  const std::string notSquare =
      "camera_matrix: !!opencv-matrix\n  rows: 2\n  cols: 3\n  dt: d\n  data: [1, 0, 2, 0, 3, 4]\n";
  // A matrix declaring far more elements than its data is refused before
  // anything is reserved for it.
  const std::string huge =
      "camera_matrix: !!opencv-matrix\n  rows: 100000\n  cols: 100000\n  dt: d\n  data: [1, 0, 2, 0, 3, 4, 0, 0, 1]\n";
  const std::string hugeCoefficients =
      "distortion_coefficients: !!opencv-matrix\n  rows: 2000000000\n  cols: 1\n  dt: d\n  data: [1, 2, 3, 4]\n";
  // Apart from the malformed document, each one spoils a single part and keeps the others valid,
  // so the part named in the error shows which check refused it.
  const Case failing[] = {
      {"declared 10^10 elements", "%YAML:1.0\n" + size + huge + coefficients(5), "camera matrix"},
      {"declared 2*10^9 coefficients", "%YAML:1.0\n" + size + K + hugeCoefficients, "distortion_coefficients"},
      {"no matrix", "%YAML:1.0\n" + size + coefficients(5), "camera matrix"},
      // OpenCV's parser throws std::length_error on this one.
      {"malformed document", "%YAML:1.age_height: 4%1YL:AMmaFrix: ix\n  rows: 3\n  cols:3 \n  : 48ac\ne0mra_80\ncma i",
       "camera matrix"},
      {"2x3 matrix", "%YAML:1.0\n" + size + notSquare + coefficients(5), "camera matrix"},
      {"no width", "%YAML:1.0\nimage_height: 480\n" + K + coefficients(5), "camera dimensions"},
      {"height 0", "%YAML:1.0\nimage_width: 640\nimage_height: 0\n" + K + coefficients(5), "camera dimensions"},
      {"three coefficients", "%YAML:1.0\n" + size + K + coefficients(3), "distortion_coefficients"},
  };
  for (const Case& c : failing) {
    SCOPED_TRACE(c.label);
    const std::string file = writeFile("bad.yml", c.text);
    aruco::CameraParameters p;
    expectArucoError([&] { p.readFromXML(file); },
                     {9007, "File :" + file + " does not contains valid " + c.what, "CameraParameters::readFromXML",
                      kUnit});
  }
  // A file that does not exist gives the same code and text as one without a camera matrix, so
  // callers cannot tell the two apart by the error.
  const std::string missing = path("missing.yml");
  aruco::CameraParameters p;
  expectArucoError([&] { p.readFromXML(missing); },
                   {9007, "File :" + missing + " does not contains valid camera matrix",
                    "CameraParameters::readFromXML", kUnit});

  // A missing height passes the reader but leaves the object invalid.
  aruco::CameraParameters noHeight;
  noHeight.readFromXML(writeFile("noheight.yml", "%YAML:1.0\nimage_width: 640\n" + K + coefficients(5)));
  // A height of 0 is refused above, but an absent one is not. Callers therefore have to ask
  // isValid() after a successful read.
  EXPECT_FALSE(noHeight.isValid());
}

TEST_F(CameraParametersTest, ResizeScalesXAndYTermsAndKeepsTheStoredSize) {
  aruco::CameraParameters p = sample();
  // The clone is needed because a plain copy of a cv::Mat shares its data and would follow any
  // change made in place.
  const cv::Mat before = p.cameraMatrix.clone();
  p.resize(cv::Size(640, 480));
  EXPECT_EQ(cv::norm(p.cameraMatrix, before, cv::NORM_INF), 0.0);
  // The width doubles and the height stays, so x terms are multiplied by 1280 / 640 = 2 and y
  // terms by 1: fx goes from 512.125 to 1024.25. Since the stored size remains 640x480, it no
  // longer describes the matrix afterwards.
  p.resize(cv::Size(1280, 480));
  EXPECT_EQ(p.cameraMatrix.at<float>(0, 0), 2 * before.at<float>(0, 0));
  EXPECT_EQ(p.cameraMatrix.at<float>(0, 2), 2 * before.at<float>(0, 2));
  EXPECT_EQ(p.cameraMatrix.at<float>(1, 1), before.at<float>(1, 1));
  EXPECT_EQ(p.cameraMatrix.at<float>(1, 2), before.at<float>(1, 2));
  EXPECT_EQ(p.imageSize, cv::Size(640, 480));
}

TEST_F(CameraParametersTest, OpenGlProjectionMatrix) {
  const cv::Mat K = (cv::Mat_<float>(3, 3) << 500, 0, 320, 0, 500, 240, 0, 0, 1);
  const aruco::CameraParameters p(K, cv::Mat::zeros(4, 1, CV_32F), cv::Size(640, 480));
  double m[16];
  p.glGetProjectionMatrix(cv::Size(640, 480), cv::Size(640, 480), m, 0.01, 100, true);
  const double f = 100, n = 0.01;
  // Column order: element 0 is 2 * 500 / 640 = 1.5625 and element 5 is 2 * 500 / 480. Elements 8
  // and 9 are zero because the principal point (320, 240) lies in the middle of the image.
  const double expected[16] = {1.5625, 0, 0, 0, 0, 500.0 / 240, 0, 0, 0, 0, -(f + n) / (f - n), -1,
                               0, 0, -2 * f * n / (f - n), 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-12) << i;

  p.glGetProjectionMatrix(cv::Size(640, 480), cv::Size(640, 480), m, 0.01, 100, false);
  // With the last argument false, the y scale changes its sign.
  EXPECT_NEAR(m[5], -500.0 / 240, 1e-12);

  // The transposed form: rows, first three columns negated.
  double t[16], g[16];
  p.glGetProjectionMatrix(cv::Size(320, 240), cv::Size(640, 480), g, 0.1, 10, true);
  p.getTransposedProjectionMatrix(cv::Size(320, 240), cv::Size(640, 480), t, 0.1, 10, true);
  for (int r = 0; r < 4; ++r) {
    // The index swap turns columns into rows: t[1] is compared with -g[4]. The fourth column,
    // checked below, keeps its sign, so t[3] equals g[12].
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t[4 * r + c], -g[4 * c + r]);
    EXPECT_EQ(t[4 * r + 3], g[12 + r]);
  }
  // The camera matrix is scaled from 320 to 640 pixels first, which turns the focal length 500
  // into 1000.
  EXPECT_NEAR(g[0], 2 * 1000.0 / 640, 1e-12);
}

TEST_F(CameraParametersTest, ComposePoseMatrixFollowsTheRotationsPrecision) {
  const cv::Mat T = (cv::Mat_<double>(3, 1) << 1, 2, 3);
  // A zero rotation vector gives the identity, and the translation fills the last column, here in
  // row order, unlike the OpenGL arrays above.
  const cv::Mat M = aruco::composePoseMatrix(cv::Mat::zeros(3, 1, CV_64F), T);
  ASSERT_EQ(M.type(), CV_64FC1);
  const cv::Mat expected = (cv::Mat_<double>(4, 4) << 1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
  EXPECT_EQ(cv::norm(M, expected), 0.0);
  const cv::Mat R = (cv::Mat_<float>(3, 3) << 0, -1, 0, 1, 0, 0, 0, 0, 1);
  // A 3x3 rotation matrix is accepted as well as a vector. The third argument asks for doubles
  // although this rotation is float.
  const cv::Mat F = aruco::composePoseMatrix(R, T, CV_64F);
  ASSERT_EQ(F.type(), CV_64FC1);
  EXPECT_EQ(F.at<double>(0, 1), -1.0);
  EXPECT_EQ(F.at<double>(2, 3), 3.0);
  // A rotation of bytes or a translation of two elements yields an empty matrix instead of an
  // exception, so callers must check empty() before reading elements.
  EXPECT_EQ(aruco::composePoseMatrix(cv::Mat::zeros(3, 1, CV_8U), T).empty(), true);
  EXPECT_EQ(aruco::composePoseMatrix(cv::Mat::zeros(3, 1, CV_64F), cv::Mat::zeros(2, 1, CV_64F)).empty(), true);
}

}  // namespace
