/*
 * Covers rigid poses and the similarity transform wrapper: their algebra, their XML and binary
 * forms, and the conversion to view matrices. Much of it fixes tolerance towards odd input, such
 * as elements out of order, numbers outside the double range and records of other versions. Where
 * a reader reports a problem without throwing, a captured log shows the message and the object
 * shows what was kept. Tests that save to disk use a fixture with a scratch folder.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestXml.h"

using KRV::ExtrinsicData;
using Vector3 = OXM::Math::VectorF<double, 3>;
using Quaternion = OXM::Math::QuaternionT<double>;
using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;

namespace {

using KRV::Testing::CapturedLog;
using KRV::Testing::readElement;
using KRV::Testing::writeElement;

// Quaternions are given as w, x, y, z and hold half the angle: a quarter turn becomes about
// (0.7071, 0, 0, 0.7071).
Quaternion aboutZ(double radians) { return Quaternion(std::cos(radians / 2), 0, 0, std::sin(radians / 2)); }

// Files are saved into a scratch folder of this process and test.
class PoseFiles : public KRV::Testing::ScratchFolderTest {
 protected:
  PoseFiles() : ScratchFolderTest("kw_pose_files_") {}
};

}  // namespace

TEST(ExtrinsicData, DefaultsCacheAndMatrices) {
  ExtrinsicData pose;
  EXPECT_FALSE(pose.isValid());
  EXPECT_EQ(pose.getRotationMatrix(), Matrix3::identity());
  EXPECT_EQ(pose.getCamPosWorld(), Vector3());
  EXPECT_TRUE(ExtrinsicData::identity().isValid());

  Matrix3 skewed = Matrix3::identity();
  skewed(0, 1) = 0.01;
  pose.setRotationMatrix(skewed);
  // The matrix comes back exactly as it was set, although it is no true rotation, while the
  // quaternion derived from it is normalised. The two may therefore differ slightly.
  EXPECT_EQ(pose.getRotationMatrix(), skewed);
  EXPECT_NEAR(pose.getR().norm(), 1.0, 1e-15);

  pose.setRotationVector(Vector3(1e-7, 0, 0));
  // An angle this small is treated as no rotation at all. Otherwise x would be about 5e-8 and the
  // exact comparison would fail.
  EXPECT_EQ(pose.getR(), Quaternion(1, 0, 0, 0));
  pose.setRotationVector(Vector3(3.141592653589793, 0, 0));
  EXPECT_NEAR(pose.getR().x, 1.0, 1e-15);

  ExtrinsicData moved(Vector3(0, 0, 5), Quaternion());
  double mv[16];
  moved.getModelViewMatrix(mv);
  EXPECT_EQ(mv[3], 0.0);
  // The view matrix is laid out by rows, so index 11 is the z translation. It is negated because
  // the y and z rows are flipped, which index 5 shows as well.
  EXPECT_EQ(mv[11], -5.0);
  EXPECT_EQ(mv[5], -1.0);
  EXPECT_EQ(mv[15], 1.0);
  const auto column = moved.toColumnMajorMatrix();
  // By columns the same translation sits at index 14, and this matrix has no flip.
  EXPECT_EQ(column[14], 5.0);
}

TEST(ExtrinsicData, ProductsInverseAndMean) {
  const ExtrinsicData a(Vector3(1, 0, 0), aboutZ(3.141592653589793 / 2));
  const ExtrinsicData b(Vector3(0, 2, 0), aboutZ(0.3));
  const ExtrinsicData ab = a * b;
  const Vector3 p(0.5, -1, 2);
  // In a product the right-hand pose acts first, so a * b must agree with applying b and then a.
  const Vector3 direct = a * (b * p);
  const Vector3 composed = ab * p;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(composed[i], direct[i], 1e-12);
  const Vector3 back = a.inverse() * (a * p);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-12);
  ExtrinsicData invalid = b;
  invalid.setValid(false);
  ExtrinsicData product = a;
  product *= invalid;
  // One invalid factor is enough to make the product invalid, even though the left side was valid.
  EXPECT_FALSE(product.isValid());

  ExtrinsicData mean;
  ExtrinsicData onlyValid(Vector3(4, 5, 6), aboutZ(0.2));
  ExtrinsicData skip1 = onlyValid, skip2 = onlyValid;
  skip1.setValid(false);
  skip2.setValid(false);
  // This far-off translation would pull the mean away from (4, 5, 6) if invalid poses were
  // counted.
  skip1.setT(Vector3(100, 0, 0));
  mean.setToMean({skip1, onlyValid, skip2});
  EXPECT_TRUE(mean.isValid());
  EXPECT_EQ(mean.getT(), Vector3(4, 5, 6));
  // The sign is dropped because a quaternion and its negative describe the same rotation. The
  // angle of 0.2 appears halved in z.
  EXPECT_NEAR(std::fabs(mean.getR().z), std::sin(0.1), 1e-12);
  mean.setToMean({});
  // The mean of nothing is invalid, and this also overwrites the valid result of the call before.
  EXPECT_FALSE(mean.isValid());

  ExtrinsicData named = a;
  named.setTimeStamp(7.0);
  ExtrinsicData target;
  // The copy constructor and the assignment below are checked separately, since both have to carry
  // the time stamp along.
  EXPECT_EQ(ExtrinsicData(named).getTimeStamp(), 7.0);
  target = named;
  EXPECT_EQ(target.getTimeStamp(), 7.0);
  EXPECT_TRUE(target == named);
}

TEST(ExtrinsicData, XmlTextAndRoundTrip) {
  ExtrinsicData pose(Vector3(1, 2, 3), Quaternion(1, 0, 0, 0));
  pose.setTimeStamp(1.5);
  const std::string text = writeElement(pose, "ExtrinsicData");
  EXPECT_NE(text.find("<ExtrinsicData bUseQuaternion='1' calibrated='1' t='1.5'>"), std::string::npos) << text;
  EXPECT_NE(text.find("<R rotation='1 0 0 0'/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<t translation='[1 2 3 ]'/>"), std::string::npos) << text;
  ExtrinsicData back;
  readElement(back, text, "ExtrinsicData");
  EXPECT_TRUE(back == pose);
  EXPECT_EQ(back.getTimeStamp(), 1.5);

  // A rotation vector without "bUseQuaternion"; a translation without the last blank.
  ExtrinsicData fromVector;
  readElement(fromVector,
              "<Korvelle2><E calibrated='1'><R rotation='[0 0 1.5707963267948966 ]'/><t translation='[1 2 3]'/></E>"
              "</Korvelle2>",
              "E");
  // The vector's length is the angle, here a quarter turn, so w and z hold the cosine and sine of
  // an eighth of a circle.
  EXPECT_NEAR(fromVector.getR().w, std::cos(3.141592653589793 / 4), 1e-15);
  EXPECT_NEAR(fromVector.getR().z, std::sin(3.141592653589793 / 4), 1e-15);
  EXPECT_EQ(fromVector.getT(), Vector3(1, 2, 3));

  CapturedLog log;
  ExtrinsicData wrongOrder;
  readElement(wrongOrder, "<Korvelle2><E><t translation='[1 2 3 ]'/></E></Korvelle2>", "E");
  EXPECT_NE(log.lines.find("ExtrinsicData::read expected \"R\" and got \"t\"!!!!!"), std::string::npos);
  // Without a sibling the child just read is looked at again: it is "t".
  EXPECT_EQ(wrongOrder.getT(), Vector3(1, 2, 3));
  EXPECT_EQ(log.lines.find("expected \"t\""), std::string::npos);
}

TEST(ExtrinsicData, CalibratedFlagReadsAsAStreamReadsABool) {
  // A text without a leading integer reads as false, any integer other than 0
  // as true; a text with nothing but blanks leaves the flag alone.
  struct Case {
    const char* text;
    bool before;
    bool expected;
  };
  // Apart from the two blank texts, the flag starts out as the opposite of the expected value, so
  // a reader that did nothing would be noticed. "0x1" is false because reading stops at the x
  // after a 0, and "1.9" is true because it stops after the 1. The last text overflows, which
  // still leaves a non-zero integer.
  const Case cases[] = {
      {"1", false, true},      {"0", true, false},     {"true", true, false}, {"false", true, false},
      {"x", true, false},      {"2", false, true},     {"-1", false, true},   {" 1", false, true},
      {"1.9", false, true},    {"0x1", true, false},   {"", true, true},      {"  ", false, false},
      {"99999999999999999999", false, true},
  };
  for (const Case& c : cases) {
    ExtrinsicData pose;
    pose.setValid(c.before);
    readElement(pose, std::string("<Korvelle2><E calibrated='") + c.text + "'/></Korvelle2>", "E");
    EXPECT_EQ(pose.isValid(), c.expected) << "'" << c.text << "'";
  }
}

TEST(ExtrinsicData, NumbersBeyondTheDoubleRangeReadAsAStreamReadsThem) {
  // Underflow gives the correctly rounded value, overflow the largest double.
  ExtrinsicData pose;
  readElement(pose,
              "<Korvelle2><E t='1e-400' bUseQuaternion='1'><R rotation='1 -1e-400 4e-320 1e400'/>"
              "<t translation='[-1e999 2.5e-310 -0 ]'/></E></Korvelle2>",
              "E");
  EXPECT_EQ(pose.getTimeStamp(), 0.0);
  EXPECT_EQ(pose.getR().x, 0.0);
  // Negative zero compares equal to zero, so the sign kept from "-1e-400" needs a check of its
  // own.
  EXPECT_TRUE(std::signbit(pose.getR().x));
  EXPECT_EQ(pose.getR().y, 4e-320);
  // The quaternion is stored as read. Normalising it would not have left this value in place.
  EXPECT_EQ(pose.getR().z, DBL_MAX);
  EXPECT_EQ(pose.getT(), Vector3(-DBL_MAX, 2.5e-310, 0.0));
}

TEST(ExtrinsicData, BinaryRecordVersionsAndText) {
  ExtrinsicData pose(Vector3(1, 2, 3), Quaternion(0.5, 0.5, 0.5, 0.5));
  pose.setTimeStamp(2.0);
  KRV::BinarySerializerOutputStream out;
  pose.writeBinary(out);
  // Ten bytes more than the 75 of a plain pose record, for the time stamp's tag and its eight
  // bytes.
  ASSERT_EQ(out.getSize(), 85);
  // Version 2, then the time stamp 2.0, whose only non-zero byte is the final 0x40, then the valid
  // flag and the header of a 32-byte array.
  const uint8_t expectedStart[] = {4, 0, 2, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 2, 0, 1, 15, 0, 32, 0, 0, 0};
  for (std::size_t i = 0; i < sizeof expectedStart; ++i) EXPECT_EQ(out.getData()[i], expectedStart[i]) << i;
  KRV::BinarySerializerInputStream in;
  in.setData(out.getData(), out.getSize());
  ExtrinsicData back;
  back.readBinary(in);
  EXPECT_TRUE(back == pose);
  EXPECT_EQ(back.getTimeStamp(), 2.0);

  const double q[4] = {1, 0, 0, 0}, t[3] = {4, 5, 6};
  double block[36] = {};
  KRV::BinarySerializerOutputStream v1;
  v1.writeInt16(int16_t(1));
  v1.writeDouble(3.0);
  v1.writeBool(true);
  // This second flag says that the block of 36 doubles follows the translation.
  v1.writeBool(true);
  v1.writeDoubleArray(q, 4);
  v1.writeDoubleArray(t, 3);
  v1.writeDoubleArray(block, 36);
  v1.writeInt32(int32_t(0));
  v1.writeInt32(int32_t(0));
  KRV::BinarySerializerInputStream v1in;
  v1in.setData(v1.getData(), v1.getSize());
  ExtrinsicData fromV1;
  fromV1.readBinary(v1in);
  EXPECT_EQ(fromV1.getT(), Vector3(4, 5, 6));
  // Reaching the end shows that the block and the two closing integers were consumed, not just
  // skipped over in the result.
  EXPECT_TRUE(v1in.isEndOfFile());

  KRV::BinarySerializerOutputStream v0;
  // The oldest layout has no version in front and no integers at the end. With its second flag
  // false, the translation closes the record.
  v0.writeDouble(3.0);
  v0.writeBool(false);
  v0.writeBool(false);
  v0.writeDoubleArray(q, 4);
  v0.writeDoubleArray(t, 3);
  KRV::BinarySerializerInputStream v0in;
  v0in.setData(v0.getData(), v0.getSize());
  ExtrinsicData fromV0;
  fromV0.readBinary(v0in);
  EXPECT_EQ(fromV0.getT(), Vector3(4, 5, 6));

  CapturedLog log;
  KRV::BinarySerializerOutputStream v3;
  v3.writeInt16(int16_t(3));
  KRV::BinarySerializerInputStream v3in;
  v3in.setData(v3.getData(), v3.getSize());
  ExtrinsicData unchanged = pose;
  // An unknown version is only logged here, so a caller gets no exception and has to expect the
  // old pose.
  unchanged.readBinary(v3in);
  EXPECT_TRUE(unchanged == pose);
  EXPECT_NE(log.lines.find("ExtrinsicData::readBinary: Unsupported version '3'"), std::string::npos);

  // A record that ends early throws and leaves the pose as it was.
  KRV::BinarySerializerInputStream shortIn;
  // The version, time stamp and flag take 17 bytes and the rotation runs to byte 55, so a cut at
  // 40 falls inside the rotation array.
  shortIn.setData(out.getData(), 40);
  EXPECT_THROW(unchanged.readBinary(shortIn), KRV::BinarySerializerError);
  EXPECT_TRUE(unchanged == pose);

  std::ostringstream textForm;
  textForm << ExtrinsicData::identity();
  EXPECT_EQ(textForm.str(), "calibrated       = 1\nrot (quaternion) = 1 0 0 0\ntranslation      = [0 0 0 ]\n");
}

TEST_F(PoseFiles, ExtrinsicDataSavedAndLoaded) {
  const std::string path = file("pose.xml");
  ExtrinsicData pose(Vector3(0.1, 0.2, 0.3), aboutZ(0.7));
  ASSERT_TRUE(pose.save(path));
  ExtrinsicData back;
  ASSERT_TRUE(back.load(path));
  EXPECT_TRUE(back == pose);
  // Both failures below are reported through the return value. Capturing stderr keeps whatever
  // they print out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(back.load(file("missing.xml")));
  EXPECT_FALSE(pose.save("/nonexistent-folder/x/pose.xml"));
  testing::internal::GetCapturedStderr();
}

TEST(ExtrinsicData, CameraFramesAndLookAt) {
  ExtrinsicData identity = ExtrinsicData::identity();
  double mv[16];
  identity.getModelViewMatrix(mv);
  // The camera looks along +z with y pointing down, while the view matrix follows the OpenGL habit
  // of looking along -z with y up. Even the identity pose therefore flips y and z.
  const double expected[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mv[i], expected[i]);

  const double origin[3] = {0, 0, 0}, forward[3] = {0, 0, -1}, up[3] = {0, 1, 0};
  // The target comes first, then the eye, then the up vector. Swapping the first two would turn
  // the camera round and give R(0, 0) = -1.
  const KRV::EuclideanTransform look = KRV::lookAt(forward, origin, up);
  const auto R = look.getRotationMatrix();
  EXPECT_NEAR(R(0, 0), 1.0, 1e-7);
  EXPECT_NEAR(R(1, 1), -1.0, 1e-7);
  EXPECT_NEAR(R(2, 2), -1.0, 1e-7);
  // The view direction is parallel to up, so their cross product vanishes and gives no sideways
  // axis. A unit rotation must still come out.
  const double parallelTarget[3] = {0, 0, 1}, parallelUp[3] = {0, 0, 1};
  const auto parallel = KRV::lookAt(parallelTarget, origin, parallelUp);
  EXPECT_NEAR(parallel.getRotation().norm(), 1.0, 1e-12);
  const double eye[3] = {1, 2, 3};
  const auto same = KRV::lookAt(eye, eye, up);
  // With eye and target equal there is no view direction. The result falls back to a half turn
  // about x, the same as looking along -z with y up, and the camera centre stays at the eye.
  EXPECT_EQ(same.getRotation(), Quaternion(0, 1, 0, 0));
  const Vector3 centre = same.getInverseTranslation();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], eye[i], 1e-12);
}

TEST_F(PoseFiles, SimilarityTransformWrapperAttributesRecordsAndProducts) {
  KRV::SimilarityTransformDatabaseWrapper s;
  EXPECT_FALSE(s.getValid());
  EXPECT_EQ(s.getScale(), 1.0);
  // The combined attribute lists scale, quaternion and translation, separated by commas. A text
  // with only the scale is refused.
  EXPECT_EQ(s.getAttributes().getAttributeS("sRt"), "1,1 0 0 0,[0 0 0 ]");
  EXPECT_FALSE(s.getAttributes().setAttributeS("sRt", "2"));
  s.setR(aboutZ(3.141592653589793 / 2));
  const std::string rText = s.getAttributes().getAttributeS("R");
  KRV::SimilarityTransformDatabaseWrapper t;
  EXPECT_TRUE(t.getAttributes().setAttributeS("R", rText));
  // The value has passed through attribute text, so a small loss of digits is allowed.
  EXPECT_NEAR(t.getR().z, s.getR().z, 1e-5);
  EXPECT_TRUE(t.getAttributes().setAttributeS("isValid", "1"));
  EXPECT_TRUE(t.getValid());
  EXPECT_TRUE(t.getAttributes().setAttributeS("t", "[1 2 3 ]"));
  EXPECT_EQ(t.getT(), Vector3(1, 2, 3));

  KRV::SimilarityTransformDatabaseWrapper scaled(Quaternion(), Vector3(2, 4, 6), 2.0, true);
  // The rigid pose divides the translation by the scale: (2, 4, 6) / 2 = (1, 2, 3).
  EXPECT_EQ(scaled.getExtrinsicData().getT(), Vector3(1, 2, 3));
  KRV::SimilarityTransformDatabaseWrapper other = scaled;
  other.setValid(false);
  // Equality ignores the valid flag, which is why the reading tests below check getValid
  // separately.
  EXPECT_TRUE(other == scaled);

  scaled.setTimeStamp(4.0);
  const std::string text = writeElement(scaled, "SimilarityTransform");
  EXPECT_NE(text.find("<s scale='2'/>"), std::string::npos) << text;
  KRV::SimilarityTransformDatabaseWrapper back;
  readElement(back, text, "SimilarityTransform");
  EXPECT_TRUE(back == scaled);
  EXPECT_TRUE(back.getValid());
  EXPECT_EQ(back.getTimeStamp(), 4.0);

  CapturedLog log;
  KRV::SimilarityTransformDatabaseWrapper partial;
  // R is missing. The reader moves on to the next sibling after each mismatch, so this one gap
  // produces two messages: "t" in place of "R", then "s" in place of "t".
  readElement(partial, "<K><S><t translation='[1 2 3 ]'/><s scale='2'/></S></K>", "S");
  EXPECT_NE(log.lines.find("read expected \"R\" and got \"t\"!!!!!"), std::string::npos);
  EXPECT_NE(log.lines.find("read expected \"t\" and got \"s\"!!!!!"), std::string::npos);

  KRV::BinarySerializerOutputStream out;
  scaled.writeBinary(out);
  KRV::BinarySerializerInputStream in;
  in.setData(out.getData(), out.getSize());
  KRV::SimilarityTransformDatabaseWrapper fromBinary;
  fromBinary.readBinary(in);
  EXPECT_TRUE(fromBinary == scaled);
  // The binary record does not bring the valid flag back: scaled is valid, yet the object read
  // keeps its default of false. The XML form above does restore it.
  EXPECT_FALSE(fromBinary.getValid());

  const ExtrinsicData pose(Vector3(0, 0, 1), aboutZ(0.4));
  const KRV::SimilarityTransformDatabaseWrapper product = pose * scaled;
  const Vector3 p(1, -1, 0.5);
  // The similarity acts first and the pose second, and the product has to give the same point in
  // one step.
  const Vector3 expected = pose * (scaled.getSimilarityTransform() * p);
  const Vector3 actual = product.getSimilarityTransform() * p;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12);

  const std::string path = file("similarity.xml");
  ASSERT_TRUE(scaled.save(path));
  KRV::SimilarityTransformDatabaseWrapper loaded;
  ASSERT_TRUE(loaded.load(path));
  EXPECT_TRUE(loaded == scaled);
}
