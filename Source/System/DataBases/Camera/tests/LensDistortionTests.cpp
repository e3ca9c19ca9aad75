/*
 * Checks the eight-coefficient lens model on normalised image coordinates, along with the small
 * resolution type. Points are pushed through distort and brought back with undistort, against
 * hand-computed values and against OpenCV. The text and XML tests then cover storage, where the
 * labels k1 to k8 number the constructor positions and so differ from the getter names from the
 * third position on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <sstream>

#include "DataBases/Camera/KRVLensDistortionPerspective.h"
#include "DataBases/Camera/KRVResolution.h"
#include "FileIO/KRVXMLSupport.h"

using KRV::LensDistortionPerspective;

TEST(Resolution, ValuesAndText) {
  EXPECT_TRUE(KRV::Resolution(640, 0).isEmpty());
  EXPECT_TRUE(KRV::Resolution(0, 0).isEmpty());
  EXPECT_FALSE(KRV::Resolution(1, 1).isEmpty());
  EXPECT_NE(KRV::Resolution(640, 480), KRV::Resolution(480, 640));
  EXPECT_EQ(KRV::Resolution(640, 480).getAspectRatio(), 4.0 / 3.0);
  EXPECT_EQ(KRV::Resolution(3, 2).getArea(), 6u);
  std::ostringstream text;
  text << KRV::Resolution(3, 2);
  EXPECT_EQ(text.str(), "3 x 2");
}

TEST(LensDistortion, DefaultIsIdentity) {
  LensDistortionPerspective d;
  EXPECT_FALSE(d.hasDistortion());
  EXPECT_EQ(d.distort(0.3, -0.2), std::make_pair(0.3, -0.2));
  EXPECT_EQ(d.undistort(0.3, -0.2), std::make_pair(0.3, -0.2));
}

TEST(LensDistortion, KnownValuesAndInverse) {
  struct Case {
    LensDistortionPerspective d;
    double x, y, xd, yd;
  };
  // First case: r² = 0.25, so the radial factor is 1 - 0.2 * 0.25 = 0.95 and x becomes 0.475.
  // Second case, tangential with r² = 0.05: x gains 2 * 0.01 * 0.1 * 0.2 = 0.0004 and y gains 0.01
  // * (0.05 + 2 * 0.04) = 0.0013.
  const Case cases[] = {
      {{-0.2, 0, 0, 0, 0, 0, 0, 0}, 0.5, 0.0, 0.475, 0.0},
      {{0, 0, 0.01, 0, 0, 0, 0, 0}, 0.1, 0.2, 0.1004, 0.2013},
  };
  for (const Case& c : cases) {
    const auto [xd, yd] = c.d.distort(c.x, c.y);
    EXPECT_NEAR(xd, c.xd, 1e-15);
    EXPECT_NEAR(yd, c.yd, 1e-15);
    const auto [x, y] = c.d.undistort(xd, yd);
    EXPECT_NEAR(x, c.x, 1e-8);
    EXPECT_NEAR(y, c.y, 1e-8);
  }
  // A denominator term takes the two-dimensional iteration.
  LensDistortionPerspective denominator(0, 0, 0, 0, 0, 0.1, 0, 0);
  // With r² = 0.25 the factor is 1 / (1 + 0.1 * 0.25), about 0.9756, so x is distorted to about
  // 0.2927.
  const auto [xd, yd] = denominator.distort(0.3, -0.4);
  const auto [x, y] = denominator.undistort(xd, yd);
  EXPECT_NEAR(x, 0.3, 1e-8);
  EXPECT_NEAR(y, -0.4, 1e-8);
  // The centre must map to exactly zero even with every coefficient set, so the comparison has no
  // tolerance.
  EXPECT_EQ(LensDistortionPerspective(0.3, 0.1, 0.02, 0.01, 0.05, 0.1, 0.02, 0.01).undistort(0, 0),
            std::make_pair(0.0, 0.0));
}

// The eight-coefficient model equals OpenCV's projectPoints and
// undistortPoints (with a tight termination criterion) for the same
// coefficients in the same order: distortion to 1e-12, the inverse to 1e-8.
TEST(LensDistortion, MatchesOpenCV) {
  const LensDistortionPerspective d(-0.28, 0.09, 0.0012, -0.0007, -0.012, 0.05, -0.01, 0.002);
  // An identity K, zero pose and z = 1 make OpenCV's pixels equal to normalised coordinates, so
  // they can be compared with distort directly.
  const cv::Mat K = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 1, 0, 0, 0, 1);
  const cv::Mat coefficients = (cv::Mat_<double>(1, 8) << d.getK1(), d.getK2(), d.getP1(), d.getP2(), d.getK3(),
                                d.getK4(), d.getK5(), d.getK6());
  std::vector<cv::Point3d> points;
  for (double x = -0.4; x <= 0.4; x += 0.1)
    for (double y = -0.3; y <= 0.3; y += 0.1) points.emplace_back(x, y, 1.0);
  std::vector<cv::Point2d> projected;
  cv::projectPoints(points, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, coefficients, projected);
  std::vector<cv::Point2d> undistorted;
  cv::undistortPoints(projected, undistorted, K, coefficients, cv::noArray(), cv::noArray(),
                      cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-14));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto [xd, yd] = d.distort(points[i].x, points[i].y);
    EXPECT_NEAR(xd, projected[i].x, 1e-12);
    EXPECT_NEAR(yd, projected[i].y, 1e-12);
    const auto [x, y] = d.undistort(xd, yd);
    EXPECT_NEAR(x, undistorted[i].x, 1e-8);
    EXPECT_NEAR(y, undistorted[i].y, 1e-8);
    // Checking against the starting point as well shows that both inverses reached the true
    // solution and do not merely agree with each other.
    EXPECT_NEAR(x, points[i].x, 1e-8);
  }
}

TEST(LensDistortion, TextAndEquality) {
  LensDistortionPerspective d(0.1, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(d.toString(),
            " k1 = 1.0000000000e-01 k2 = 0.0000000000e+00 k3 = 0.0000000000e+00 k4 = 0.0000000000e+00 k5 = "
            "0.0000000000e+00 k6 = 0.0000000000e+00 k7 = 0.0000000000e+00 k8 = 0.0000000000e+00");
  LensDistortionPerspective other = d;
  // K6 sits in the last position, which the text calls k8. Equality has no tolerance here: a
  // difference of 1e-9 is enough.
  other.setK6(1e-9);
  EXPECT_FALSE(d == other);
  LensDistortionPerspective withNaN(std::nan(""), 0, 0, 0, 0, 0, 0, 0);
  // NaN is unequal to itself, so a copy holding NaN differs from its source, yet an object still
  // equals itself. A NaN coefficient also counts as distortion.
  EXPECT_TRUE(withNaN == withNaN);
  EXPECT_FALSE(withNaN == LensDistortionPerspective(withNaN));
  EXPECT_TRUE(withNaN.hasDistortion());
}

TEST(LensDistortion, XmlAttributesByStoragePosition) {
  const LensDistortionPerspective d(0.25, -0.5, 0.001, 0.002, 0.003, 0.004, 0.005, 0.006);
  std::ostringstream text;
  {
    KRV::XMLSupport xml;
    xml.openWriteStream(&text);
    xml.addChild("Lens_Distortion");
    d.write(xml);
    xml.leaveElement();
    xml.close();
  }
  EXPECT_NE(text.str().find("k1='2.5000000000e-01'"), std::string::npos) << text.str();
  // Attribute k3 carries the third constructor value, which getP1 returns, and not the value of
  // getK3.
  EXPECT_NE(text.str().find("k3='1.0000000000e-03'"), std::string::npos) << text.str();
  std::istringstream in(text.str());
  KRV::XMLSupport reader;
  reader.parse(in);
  ASSERT_TRUE(reader.enterChild("Lens_Distortion"));
  LensDistortionPerspective back;
  back.read(reader);
  EXPECT_EQ(back, d);

  // Five coefficients only: k6..k8 keep their values; a non-number reads as 0.
  std::istringstream five("<Korvelle2 version=\"2.0\"><L k1=\"1\" k2=\"2\" k3=\"3\" k4=\"x\" k5=\"5\"/></Korvelle2>");
  KRV::XMLSupport fiveReader;
  fiveReader.parse(five);
  ASSERT_TRUE(fiveReader.enterChild("L"));
  // The starting values 7, 8 and 9 are nonzero so that a kept coefficient can be told from one
  // reset to 0.
  LensDistortionPerspective partial(0, 0, 0, 0, 0, 7, 8, 9);
  partial.read(fiveReader);
  EXPECT_EQ(partial, LensDistortionPerspective(1, 2, 3, 0, 5, 7, 8, 9));
}
