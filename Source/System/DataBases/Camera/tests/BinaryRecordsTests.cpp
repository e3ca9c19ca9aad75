/*
 * Pins down the binary records of poses, intrinsics and cameras by writing them to a stream in
 * memory and reading them back. Alongside the round trips, the tests build records of other
 * versions element by element, so the readers face layouts fixed here rather than whatever the
 * writers produce. A refused record is judged twice: by the exact text of the error or log line,
 * and by whether the target object still holds its former value.
 */
#include <gtest/gtest.h>

#include "DataBases/Camera/KRVBinaryRecords.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using KRV::Testing::LogCapture;

EuclideanTransform samplePose() {
  // The squares of the four quaternion parts are 0.25 each and add up to 1, so this is already a
  // unit rotation and the round trip can be compared with exact equality.
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(0.1, -2, 3e5),
                            OXM::Math::QuaternionT<double>(0.5, 0.5, -0.5, 0.5), true);
}

IntrinsicData sampleIntrinsics() {
  IntrinsicData i(Resolution(640, 480), 1.1, 1.4, 0.51, 0.49, 0.001);
  i.setCalibrationError(0.25);
  // The last three coefficients are deliberately not zero: the record drops them, and only
  // non-zero inputs make that loss visible after reading.
  i.setDistortionParameters(LensDistortionPerspective(0.1, -0.2, 0.01, 0.02, 0.3, 0.4, 0.5, 0.6));
  return i;
}

std::string errorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  // A body that finishes normally yields this marker, so comparing the result with an expected
  // message also fails when nothing was thrown.
  return "<no error>";
}

}  // namespace

TEST(BinaryRecords, PoseRecordBytesAndRoundTrip) {
  BinarySerializerOutputStream out;
  out << samplePose();
  // Every element starts with a two-byte type tag, and arrays add a four-byte length. That gives 4
  // for the version, 3 for the flag, 2 + 4 + 32 for the rotation and 2 + 4 + 24 for the
  // translation: 75 bytes.
  ASSERT_EQ(out.getSize(), 75);
  const std::vector<uint8_t> head(out.getData(), out.getData() + 13);
  // Read in little-endian pairs: tag 4 with version 2, tag 2 with the flag 1, then tag 15 with the
  // array length 0x20, which counts bytes (four doubles), not elements.
  EXPECT_EQ(head, (std::vector<uint8_t>{0x04, 0x00, 0x02, 0x00, 0x02, 0x00, 0x01, 0x0F, 0x00, 0x20, 0, 0, 0}));
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  EuclideanTransform back;
  in >> back;
  EXPECT_EQ(back, samplePose());
  EXPECT_TRUE(in.isEndOfFile());
}

TEST(BinaryRecords, OlderPoseLayouts) {
  for (bool withVersion : {true, false}) {
    for (bool block : {false, true}) {
      BinarySerializerOutputStream out;
      // Without a version the record begins with a double instead of a 16-bit integer, and the
      // reader has to tell the two layouts apart by that first element.
      if (withVersion) out.writeInt16(int16_t(1));
      out.writeDouble(123.0);
      out.writeBool(true);
      out.writeBool(block);
      const double r[4] = {1, 0, 0, 0};
      const double t[3] = {4, 5, 6};
      out.writeDoubleArray(r, 4);
      out.writeDoubleArray(t, 3);
      // The second flag announces 36 more doubles. They have to be consumed even though the pose
      // offers nothing here to compare them with.
      if (block) {
        const double cov[36] = {};
        out.writeDoubleArray(cov, 36);
      }
      if (withVersion) {
        out.writeInt32(0);
        out.writeInt32(0);
      }
      // The string behind the record shows that the reader stopped exactly at its end. One element
      // too few or too many, such as the two trailing integers of version 1, would make readString
      // fail.
      out.writeString("next");
      BinarySerializerInputStream in(out.getData(), out.getSize(), false);
      EuclideanTransform pose;
      in >> pose;
      EXPECT_TRUE(pose.isValid());
      EXPECT_EQ(pose.getTranslation()[2], 6);
      EXPECT_EQ(in.readString(), "next") << withVersion << block;
    }
  }
  BinarySerializerOutputStream three;
  three.writeInt16(int16_t(3));
  BinarySerializerInputStream in(three.getData(), three.getSize(), false);
  EuclideanTransform untouched = samplePose();
  // Only the version is in this stream, so the refusal must come before any further element is
  // read, and the pose must not have been touched by then.
  EXPECT_EQ(errorOf([&] { in >> untouched; }), "Cannot deserialize EuclideanTransform: Unsupported version 3");
  EXPECT_EQ(untouched, samplePose());
}

TEST(BinaryRecords, IntrinsicsRecordKeepsFiveCoefficients) {
  BinarySerializerOutputStream out;
  out << sampleIntrinsics();
  // 125 bytes fit a version (4), a flag (3), two 32-bit integers (6 each), six doubles (10 each)
  // and an array of five doubles (2 + 4 + 40).
  ASSERT_EQ(out.getSize(), 125);
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  IntrinsicData back;
  in >> back;
  EXPECT_EQ(back.getWidth(), 640u);
  EXPECT_EQ(back.getHeight(), 480u);
  EXPECT_EQ(back.getFxNorm(), 1.1);
  EXPECT_EQ(back.getCyNorm(), 0.49);
  EXPECT_EQ(back.getSkewNorm(), 0.001);
  EXPECT_EQ(back.getCalibrationError(), 0.25);
  EXPECT_TRUE(back.getCalibrated());
  const auto& d = back.getDistortionParameters();
  EXPECT_EQ(d.getK3(), 0.3);
  EXPECT_EQ(d.getK4(), 0);
  EXPECT_EQ(d.getK5(), 0);
  EXPECT_EQ(d.getK6(), 0);
}

TEST(BinaryRecords, IntrinsicsVersionsAndRefusals) {
  // Builds a version 1 record. The two arguments are the nested version numbers that stand before
  // the focal lengths and before the distortion array, so a test can spoil either one and leave
  // the rest valid.
  const auto versionOne = [](int16_t basePart, int16_t dataPart) {
    BinarySerializerOutputStream out;
    out.writeInt16(int16_t(1));
    out.writeBool(false);
    out.writeInt32(320);
    out.writeInt32(240);
    out.writeDouble(0.5);
    out.writeDouble(0.5);
    out.writeString("any");
    out.writeString("text");
    out.writeDouble(0.75);
    out.writeInt16(basePart);
    out.writeDouble(1.0);
    out.writeDouble(1.2);
    out.writeDouble(0.0);
    out.writeInt16(dataPart);
    const double k[5] = {0.1, 0, 0, 0, 0};
    out.writeDoubleArray(k, 5);
    return out;
  };
  {
    const auto out = versionOne(1, 1);
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    IntrinsicData back;
    in >> back;
    EXPECT_EQ(back.getWidth(), 320u);
    EXPECT_FALSE(back.getCalibrated());
    EXPECT_EQ(back.getCalibrationError(), 0.75);
    EXPECT_EQ(back.getFyNorm(), 1.2);
  }
  struct Case {
    BinarySerializerOutputStream out;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({versionOne(2, 1), "Version of IntrinsicDataBase part is '2', but only version '1' is supported"});
  // This record fails only at its second nested version, after the size, error and focal lengths
  // were read. The target can stay unchanged only if the reader assigns nothing before the whole
  // record is accepted.
  cases.push_back({versionOne(1, 3), "Version of IntrinsicData part is '3', but only version '1' is supported"});
  BinarySerializerOutputStream noVersion;
  // A flag where the version should be marks the oldest layout. Unlike a pose without a version,
  // it is refused.
  noVersion.writeBool(true);
  cases.push_back({noVersion, "Old format of binary IntrinsicData is no longer supported"});
  BinarySerializerOutputStream nine;
  nine.writeInt16(int16_t(9));
  cases.push_back({nine, "Unsupported version '9' of IntrinsicData"});
  for (const Case& c : cases) {
    BinarySerializerInputStream in(c.out.getData(), c.out.getSize(), false);
    IntrinsicData target = sampleIntrinsics();
    EXPECT_EQ(errorOf([&] { in >> target; }), c.message);
    EXPECT_EQ(target, sampleIntrinsics());  // unchanged
  }
}

TEST(BinaryRecords, CameraRecord) {
  const Camera camera(sampleIntrinsics(), samplePose());
  BinarySerializerOutputStream out;
  out << camera;
  // A version of 4 bytes plus the 125 bytes of the intrinsics and the 75 bytes of the pose.
  ASSERT_EQ(out.getSize(), 204);
  {
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    Camera back;
    in >> back;
    EXPECT_EQ(back.getExtrinsicData(), samplePose());
    EXPECT_EQ(back.getIntrinsicData().getFxNorm(), 1.1);
  }
  BinarySerializerOutputStream two;
  two.writeInt16(int16_t(2));
  // An unknown camera version is logged instead of thrown, and only the version itself is
  // consumed, so this string must still be readable afterwards.
  two.writeString("rest");
  BinarySerializerInputStream in(two.getData(), two.getSize(), false);
  Camera untouched(sampleIntrinsics(), samplePose());
  LogCapture log;
  in >> untouched;
  EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR: Camera::readBinary: Unsupported version '2'\n"});
  EXPECT_EQ(untouched.getExtrinsicData(), samplePose());
  EXPECT_EQ(in.readString(), "rest");

  IntrinsicData uncalibrated = sampleIntrinsics();
  uncalibrated.calibrated(false);
  Camera written;
  // The setters accept uncalibrated intrinsics, and writing such a camera works too. The
  // combination is refused only when the record is read back.
  written.setIntrinsicData(uncalibrated);
  written.setPose(samplePose());
  BinarySerializerOutputStream bad;
  bad << written;
  BinarySerializerInputStream badIn(bad.getData(), bad.getSize(), false);
  Camera target;
  EXPECT_EQ(errorOf([&] { badIn >> target; }), "Cannot create camera from extrinsic and intrinsic data");
}
