// The items' own records: XML attribute texts and binary element bytes
// written once here, read back; copying, reset and the measurement helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "SFHTestSupport.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSFHTexts.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

using namespace KRV;
using SFHTesting::Bytes;
using SFHTesting::WrittenElement;

namespace {

// The item's binary record as a string, so that it can be compared with expected bytes, patched,
// or handed to readFrom().
std::string written(const Base& item) {
  BinarySerializerOutputStream out;
  item.writeBinary(out);
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<std::size_t>(out.getSize()));
}

// Reads a record into an item that may already hold values. The end-of-file check catches a reader
// that takes fewer bytes than the writer put out, which the values alone might not show.
template <typename T>
void readFrom(T& item, const std::string& bytes) {
  BinarySerializerInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                                 false);
  item.readBinary(in);
  EXPECT_TRUE(in.isEndOfFile());
}

}  // namespace

// The number texts read back as a C-locale stream reads them, whether the
// text is in the writer's form or not.
TEST(SFHTexts, NumbersReadAsTheStreamReadsThem) {
  // One text with the characters to skip between numbers, the expected result, and the array
  // contents afterwards. The contents are checked for failures as well, since callers can see
  // them.
  struct Case {
    const char* text;
    const char* skip;
    bool ok;
    std::vector<double> values;  // after the call; the array starts as 7s
  };
  // The smallest positive double. It must survive reading, while 1e-400 in the table is too small
  // for any double and becomes 0 without an error.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<Case> cases = {
      {"[0.10000000000000001 -2.5 1 ]", "[ ", true, {0.1, -2.5, 1}},
      {"[1e-05 2E+300 -.5]", "[ ", true, {1e-05, 2e300, -0.5}},
      {"[ 1;  2  ; 3]", "[ ;", true, {1, 2, 3}},
      {"[\t1\n2 3", "[ ", true, {1, 2, 3}},
      {"[+1 2 3 ]", "[ ", true, {1, 2, 3}},               // a plus sign
      {"[4.9406564584124654e-324 0 1]", "[ ", true, {tiny, 0, 1}},
      {"[1e-400 1 1]", "[ ", true, {0, 1, 1}},            // below the smallest value
      {"[1 2]", "[ ", false, {1, 2, 0}},                  // too few
      {"[1 x 3]", "[ ", false, {1, 0, 7}},
      {"[1ex 2 3]", "[ ", false, {0, 7, 7}},              // an exponent without digits
      {"[inf 2 3]", "[ ", false, {0, 7, 7}},
      {"[1;2;3]", "[ ", false, {1, 0, 7}},                // ';' not skipped here
      {"[1e999 2 3]", "[ ", false, {std::numeric_limits<double>::max(), 7, 7}},
  };
  for (const Case& c : cases) {
    // The 7s show how far the parser came. "[1 x 3]" leaves 1, 0, 7: the number that failed is set
    // to 0 and the one after it is not touched. A number that is too large gives the largest
    // double instead of 0.
    std::vector<double> values(3, 7.0);
    EXPECT_EQ(SFHTexts::parseNumbers(c.text, values.data(), 3, c.skip), c.ok) << c.text;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(values[i], c.values[i]) << c.text << " value " << i;
  }
}

TEST(SFHRelationFeatureRecords, DefaultCovarianceFeatureTextsAndBytes) {
  SFHHomgPointCovRelationFeature feature;
  // Writes the feature as XML and enters the element of that name. The attribute checks mean
  // nothing unless it was found, so the test stops otherwise.
  WrittenElement e(feature, "SFHHomgPointCovRelationFeature");
  ASSERT_TRUE(e.entered);
  EXPECT_EQ(e.attribute("MatchingState"), "0");
  EXPECT_EQ(e.attribute("ReprojectionError"), "0");
  EXPECT_EQ(e.attribute("Inlier"), "1");
  EXPECT_EQ(e.childAttribute("Pt2D", "HomgPoint2"), "[0 0 1 ]");
  // A new feature has the identity as its covariance. The text ends each row with a semicolon and
  // each number with a space, and is compared character by character.
  EXPECT_EQ(e.childAttribute("Cov", "Matrix2x2"), "[1  0  ; 0  1  ]");
  EXPECT_EQ(e.children(), (std::vector<std::string>{"Pt2D", "Cov"}));

  Bytes expected;
  // The record starts with the matching state, the reprojection error and the inlier flag, the
  // same order as the XML attributes. Changing an order or a width here breaks records already
  // stored.
  expected.i32(0).dbl(0.0).boolean(true).i16(1).doubles({0, 0, 1}).dbl(0).dbl(0).doubles({1, 0, 0, 1});
  for (int i = 0; i < 8; ++i) expected.dbl(0.0);
  EXPECT_EQ(written(feature), expected.str());

  SFHHomgPointCovRelationFeature other;
  // Every value differs from its default, so the checks after reading fail for a member the reader
  // leaves alone.
  other.MatchingState = 3;
  other.ReprojectionError = 2.5;
  other.Inlier = false;
  other.imagePoint = HomgPoint2T<double>(4, 5, 2);
  other.getCovariance() = {2, 3, 4, 5};
  readFrom(other, expected.str());
  EXPECT_EQ(other.MatchingState, 0);
  EXPECT_EQ(other.ReprojectionError, 0.0);
  EXPECT_TRUE(other.Inlier);
  EXPECT_EQ(other.imagePoint.x(), 0.0);
  EXPECT_EQ(other.imagePoint.w(), 1.0);
  EXPECT_EQ(other.getCovariance(), (std::array<double, 4>{1, 0, 0, 1}));
}

TEST(SFHRelationFeatureRecords, InlierTexts) {
  // Only the exact text "0" makes an outlier. "00" and "false" count as inliers, and so does a
  // missing attribute.
  struct Row {
    const char* text;  // nullptr: absent
    bool inlier;
  } rows[] = {{"0", false}, {"1", true}, {"x", true}, {"00", true}, {"false", true}, {nullptr, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text ? r.text : "absent");
    std::string doc = "<root><F MatchingState=\"2\"";
    if (r.text) doc += std::string(" Inlier=\"") + r.text + "\"";
    doc += "/></root>";
    SFHPointRelationFeature f;
    // Starts at the opposite of the expected value, so the read has to set the flag even when the
    // attribute is absent.
    f.Inlier = !r.inlier;
    Testing::readElement(f, doc, "F");
    EXPECT_EQ(f.Inlier, r.inlier);
    EXPECT_EQ(f.MatchingState, 2);
  }
}

TEST(SFHRelationFeatureRecords, XmlRoundTripKeepsValues) {
  SFHHomgPointCovRelationFeature f;
  f.MatchingState = 7;
  f.ReprojectionError = 0.125;
  f.Inlier = false;
  // Neither 0.1 nor 1/3 is exact in binary, so a text with too few digits would read back as a
  // different double.
  f.imagePoint = HomgPoint2T<double>(0.1, 1.0 / 3.0, 2.0);
  // These covariance values have short exact decimal forms and come back unchanged however many
  // digits are written.
  f.getCovariance() = {0.5, 0.25, 0.25, 2};
  const std::string doc = Testing::writeElement(f, "F");
  SFHHomgPointCovRelationFeature back;
  Testing::readElement(back, doc, "F");
  EXPECT_EQ(back.MatchingState, 7);
  EXPECT_EQ(back.ReprojectionError, 0.125);
  EXPECT_FALSE(back.Inlier);
  EXPECT_EQ(back.imagePoint.y(), 1.0 / 3.0) << "17 digits give the same double";
  EXPECT_EQ(back.getCovariance(), f.getCovariance());
}

TEST(SFHRelationFeature, DistanceCopiesAndMessages) {
  SFHHomgPointRelationFeature h;
  // Divided by its last coordinate the point is (1, 2). To (3, 1) the differences are 2 and -1, so
  // the squared distance is 4 + 1 = 5.
  h.imagePoint = HomgPoint2T<double>(2, 4, 2);
  EXPECT_EQ(h.sqrdDistance2d(HomgPoint2T<double>(3, 1, 1)), 5.0);

  // Copies never carry the matching state; the base copy prints once.
  SFHPointRelationFeature p;
  p.MatchingState = 2;
  p.ReprojectionError = 1.5;
  p.Inlier = false;
  testing::internal::CaptureStdout();
  // clone() returns a plain pointer that the caller owns. The copy keeps the error and the inlier
  // flag, but its matching state starts again at 0.
  std::unique_ptr<SFHPointRelationFeature> pc(p.clone());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(pc->MatchingState, 0);
  EXPECT_EQ(pc->ReprojectionError, 1.5);
  EXPECT_FALSE(pc->Inlier);

  SFHRelationFeature base;
  base.MatchingState = 4;
  // Cloning the base class goes through its assignment operator, which prints the warning. The
  // derived clone above must stay silent.
  testing::internal::CaptureStdout();
  std::unique_ptr<SFHRelationFeature> bc(base.clone());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "SFHRelationFeature::operator=() called! Use only if you want to copy the iterators\n");
  EXPECT_EQ(bc->MatchingState, 0);

  SFHHomgPointCovRelationFeature c;
  c.MatchingState = 3;
  c.imagePoint = HomgPoint2T<double>(1, 2, 1);
  c.getCovariance() = {9, 8, 7, 6};
  SFHHomgPointCovRelationFeature target;
  // Assignment leaves the target's own matching state alone: it stays 5 and becomes neither the
  // source's 3 nor 0. The point and the covariance are taken over.
  target.MatchingState = 5;
  target = c;
  EXPECT_EQ(target.MatchingState, 5);
  EXPECT_EQ(target.imagePoint.y(), 2.0);
  EXPECT_EQ(target.getCovariance()[0], 9.0);
  std::unique_ptr<SFHHomgPointCovRelationFeature> cc(c.clone());
  EXPECT_EQ(cc->MatchingState, 0);
  EXPECT_EQ(cc->getCovariance()[3], 6.0);

  testing::internal::CaptureStdout();
  // The base class has no point to measure from and answers with the largest double, so it can
  // never look like a close match.
  EXPECT_EQ(base.sqrdDistance2d(HomgPoint2T<double>()), 1.7976931348623157e308);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "virtual sqrdDistance2d() called!\n");
}

TEST(SFHRelationFeature, CorrespondenceTransfer) {
  // A plain correspondence hands over only what it has, the inlier flag and the error. The point
  // set beforehand must stay as it was.
  Correspondency plain;
  plain.setInlier(false);
  plain.setReprojectionError(3.0);
  SFHHomgPointRelationFeature h;
  h.imagePoint = HomgPoint2T<double>(7, 8, 1);
  h.copyFromCorrespondency(plain);
  EXPECT_FALSE(h.Inlier);
  EXPECT_EQ(h.ReprojectionError, 3.0);
  EXPECT_EQ(h.imagePoint.x(), 7.0) << "a plain correspondence carries no point";

  // With the covariance type on both sides, point and covariance travel in both directions.
  HomgPointsCovCorrespondency cov;
  cov.set2DPoint(1.0, 2.0, 1.0);
  cov.setImageCovariance({4, 0, 0, 4});
  SFHHomgPointCovRelationFeature c;
  c.copyFromCorrespondency(cov);
  EXPECT_EQ(c.imagePoint.y(), 2.0);
  EXPECT_EQ(c.getCovariance()[0], 4.0);
  HomgPointsCovCorrespondency out;
  c.copyToCorrespondency(out);
  EXPECT_EQ(out.get2DPoint().x(), 1.0);
  EXPECT_EQ(out.getImageCovariance()[3], 4.0);
}

TEST(SFHEntityFeatureRecords, DefaultPointAndCovarianceTexts) {
  SFHHomgPointEntityFeature p;
  WrittenElement e(p, "P");
  ASSERT_TRUE(e.entered);
  // -1 marks a feature that has no id yet.
  EXPECT_EQ(e.attribute("FeatureId"), "-1");
  EXPECT_EQ(e.attribute("isKeyFeature"), "0");
  EXPECT_EQ(e.attribute("State3D"), "0");
  EXPECT_EQ(e.attribute("OutlierCount"), "0");
  EXPECT_EQ(e.childAttribute("Pt3D", "HomgPoint3"), "[0 0 0 1 ]");
  EXPECT_EQ(e.children(), std::vector<std::string>{"Pt3D"});

  SFHHomgPointCovEntityFeature c;
  WrittenElement ec(c, "C");
  // Unlike the relation feature's identity, the default covariance of an entity feature is all
  // zeros.
  EXPECT_EQ(ec.childAttribute("Cov", "Matrix3x3"), "[0  0  0  ; 0  0  0  ; 0  0  0  ]");

  Bytes expected;
  // The nine covariance values come last, after the part that starts with the feature id. The
  // point's default is the origin with w = 1.
  expected.i32(-1).i32(1).boolean(false).doubles({0, 0, 0, 1}).boolean(false).i32(0).i32(0).doubles(
      std::vector<double>(9, 0.0));
  EXPECT_EQ(written(c), expected.str());
}

TEST(SFHEntityFeatureRecords, RoundTripsAndAnchorRules) {
  // Every member is given a value other than its default, so one that is lost on the way shows up
  // in the comparison.
  SFHHomgPointCovEntityFeature f;
  f.setFeatureId(12);
  f.setKeyFeature(true);
  f.setPoint(HomgPoint3T<double>(0.1, 0.2, 1.0 / 3.0, 1.0));
  f.setAnchorPoint(OXM::Math::VectorF<double, 3>(1.0, 2.0, 3.0));
  f.setState3DFlag(1);
  f.incrementOutlierCount();
  f.getCovariance3D() = {1.23456789, 0, 0, 0, 2, 0, 0, 0, 3};

  SFHHomgPointCovEntityFeature x;
  Testing::readElement(x, Testing::writeElement(f, "E"), "E");
  EXPECT_EQ(x.getFeatureId(), 12);
  EXPECT_TRUE(x.isKeyFeature());
  EXPECT_EQ(x.getPoint().z(), 1.0 / 3.0);
  ASSERT_TRUE(x.hasAnchorPoint());
  EXPECT_EQ(x.getAnchorPoint()->elements[2], 3.0);
  EXPECT_TRUE(x.isState3DFive());
  EXPECT_EQ(x.getOutlierCount(), 1);
  // Only the covariance is shortened in XML: 1.23456789 comes back as 1.23457, while the point's
  // 1/3 above returns exactly. Code that needs the full covariance has to use the binary record.
  EXPECT_EQ(x.getCovariance3D()[0], 1.23457) << "six digits in XML";

  SFHHomgPointCovEntityFeature b;
  readFrom(b, written(f));
  EXPECT_EQ(b.getCovariance3D()[0], 1.23456789) << "exact in binary";
  EXPECT_TRUE(b.hasAnchorPoint());

  // XML without an anchor removes one; binary without one keeps it.
  SFHHomgPointEntityFeature noAnchor;
  SFHHomgPointEntityFeature y;
  y.setAnchorPoint(OXM::Math::VectorF<double, 3>(1.0, 1.0, 1.0));
  Testing::readElement(y, Testing::writeElement(noAnchor, "E"), "E");
  EXPECT_FALSE(y.hasAnchorPoint());
  // Set again because the XML read just before removed it. Reading binary into a used feature can
  // thus leave an old anchor in place, unless reset() is called first.
  y.setAnchorPoint(OXM::Math::VectorF<double, 3>(1.0, 1.0, 1.0));
  readFrom(y, written(noAnchor));
  EXPECT_TRUE(y.hasAnchorPoint());

  // Puts back every default, including the id and w = 1. This differs from SFHFrame, whose reset()
  // keeps the id.
  b.reset();
  EXPECT_EQ(b.getFeatureId(), -1);
  EXPECT_FALSE(b.isKeyFeature());
  EXPECT_FALSE(b.hasAnchorPoint());
  EXPECT_EQ(b.getState3D(), 0);
  EXPECT_EQ(b.getCovariance3D()[0], 0.0);
  EXPECT_EQ(b.getPoint().w(), 1.0);
}

TEST(SFHEntityFeature, CentreAndCorrespondence) {
  SFHPointEntityFeature point;
  testing::internal::CaptureStdout();
  // The base class has no point of its own: it prints a message and returns the origin with w = 1.
  const HomgPoint3T<double> centre = point.getCenterPt3D();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "virtual getCenterPt3D() called: implement this!!\n");
  EXPECT_EQ(centre.w(), 1.0);
  EXPECT_EQ(centre.x(), 0.0);
  SFHHomgPointEntityFeature h;
  // In plain coordinates this is (1, 2, 3). The centre is returned as stored, with x = 2, so a
  // caller who wants plain coordinates has to divide by w.
  h.setPoint(HomgPoint3T<double>(2, 4, 6, 2));
  EXPECT_EQ(h.getCenterPt3D().x(), 2.0) << "not divided by w";

  Correspondency plain;
  plain.setID(77);
  // Only the id is taken from a plain correspondence; the point keeps its value.
  h.copyFromCorrespondency(plain);
  EXPECT_EQ(h.getFeatureId(), 77);
  EXPECT_EQ(h.getPoint().x(), 2.0);
}

TEST(SFHFrameRecords, NewFrameTextsAndRoundTrips) {
  SFHFrame frame;
  WrittenElement e(frame, "SFHFrame");
  ASSERT_TRUE(e.entered);
  EXPECT_EQ(e.attribute("FrameId"), "-1");
  EXPECT_EQ(e.attribute("isKeyFrame"), "0");
  // The camera is the only child of a new frame. Elements for the alternative solution and the
  // anchor appear only once these are set.
  EXPECT_EQ(e.children(), std::vector<std::string>{"CameraPerspective"});

  SFHFrame f;
  f.setFrameId(9);
  f.setKeyFrame(true);
  f.getCamera().getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(1.0, 2.0, 3.0));
  Camera alt;
  alt.getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(4.0, 5.0, 6.0));
  // The alternative is set and the anchor is not, so the XML round trip shows both a present and
  // an absent optional camera.
  f.setAlternativeSolution(alt);

  SFHFrame x;
  Testing::readElement(x, Testing::writeElement(f, "SFHFrame"), "SFHFrame");
  EXPECT_EQ(x.getFrameId(), 9);
  EXPECT_TRUE(x.isKeyFrame());
  ASSERT_TRUE(x.hasAlternativeSolution());
  EXPECT_FALSE(x.hasAnchor());
  EXPECT_EQ(x.getAlternativeSolution().getExtrinsicData().getTranslation().elements[0], 4.0);

  SFHFrame b;
  readFrom(b, written(f));
  EXPECT_EQ(b.getFrameId(), 9);
  EXPECT_TRUE(b.isKeyFrame());
  EXPECT_FALSE(b.hasAlternativeSolution()) << "the binary record has no further cameras";
  EXPECT_EQ(b.getCamera().getExtrinsicData().getTranslation().elements[2], 3.0);

  // The first element's value is ignored.
  std::string bytes = written(f);
  const int32_t other = 7;
  // Overwrites four bytes from offset 2, the first element's value. The frame id is still read as
  // 9, so it comes from a later place in the record. Copying bytewise avoids writing an int32_t at
  // an unaligned address.
  std::memcpy(&bytes[2], &other, 4);
  SFHFrame c;
  readFrom(c, bytes);
  EXPECT_EQ(c.getFrameId(), 9);
}

TEST(SFHFrame, SwapResetAndUnknownChildren) {
  SFHFrame f;
  testing::internal::CaptureStdout();
  // Without an alternative the swap prints a message and changes nothing, while asking for the
  // alternative throws. Callers should test hasAlternativeSolution() first.
  f.swapSolutions();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "SFHFrame: swap solutions failed, because no alternative solution defined!\n");
  EXPECT_THROW(f.getAlternativeSolution(), std::bad_optional_access);
  f.getCamera().getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(1.0, 0.0, 0.0));
  Camera alt;
  alt.getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(2.0, 0.0, 0.0));
  f.setAlternativeSolution(alt);
  // The swap exchanges the two cameras and does not drop either: x goes from 1 to 2, and a second
  // swap brings back 1 with 2 as the alternative.
  f.swapSolutions();
  EXPECT_EQ(f.getCamera().getExtrinsicData().getTranslation().elements[0], 2.0);
  f.swapSolutions();
  EXPECT_EQ(f.getCamera().getExtrinsicData().getTranslation().elements[0], 1.0);
  EXPECT_EQ(f.getAlternativeSolution().getExtrinsicData().getTranslation().elements[0], 2.0);

  f.setFrameId(3);
  f.setKeyFrame(true);
  f.setAnchor(alt);
  // Clears the key flag, the alternative and the anchor, but keeps the frame id and the camera
  // pose. Code that reuses a frame has to set those two itself.
  f.reset();
  EXPECT_EQ(f.getFrameId(), 3);
  EXPECT_FALSE(f.isKeyFrame());
  EXPECT_FALSE(f.hasAlternativeSolution());
  EXPECT_FALSE(f.hasAnchor());
  EXPECT_EQ(f.getCamera().getExtrinsicData().getTranslation().elements[0], 1.0);

  Testing::CapturedLog log;
  SFHFrame r;
  // The unknown element stands before the known one on purpose: a reader that stopped at it would
  // miss the anchor. An empty anchor element is enough to make the anchor present.
  Testing::readElement(r, "<root><F FrameId=\"4\"><Odd/><CameraPerspectiveAnchor/></F></root>", "F");
  EXPECT_NE(log.lines.find("SFHFrame::read unknown member \"Odd\"\n"), std::string::npos);
  EXPECT_EQ(r.getFrameId(), 4);
  EXPECT_TRUE(r.hasAnchor()) << "children after the unknown one are still read";
}
