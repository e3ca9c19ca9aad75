/*
 * Reads and writes poses, intrinsic data and whole cameras as versioned binary records. Each
 * writer puts an Int16 version first and then the fields in a fixed order, and the matching reader
 * has to take them in exactly that order. The pose and intrinsics readers also accept an older
 * layout, chosen by the version or, for poses, by its absence. A camera is its own version
 * followed by the intrinsics record and the pose record, so a change to either of these changes
 * stored cameras too.
 */
#include "DataBases/Camera/KRVBinaryRecords.h"

#include "DataBases/Camera/KRVCamera.h"
#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/Camera/KRVLensDistortionPerspective.h"
#include "Base/KRVLog.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/FileIO/KRVBinaryRecords";

// Body of a version 2 pose: valid flag, rotation as w, x, y, z, then translation, in the order the
// writer puts them out.
void readPoseBody(BinarySerializerInputStream& in, EuclideanTransform& pose) {
  pose.setValid(in.readBool());
  double rotation[4];
  in.readDoubleArray(rotation, 4);
  pose.setRotation(OXM::Math::QuaternionT<double>(rotation[0], rotation[1], rotation[2], rotation[3]));
  double translation[3];
  in.readDoubleArray(translation, 3);
  pose.setTranslation(OXM::Math::VectorF<double, 3>(translation[0], translation[1], translation[2]));
}

// The older layout: DOUBLE (dropped), BOOL valid, BOOL block flag, rotation,
// translation, and 36 dropped doubles when the block flag is set.
void readOldPoseBody(BinarySerializerInputStream& in, EuclideanTransform& pose) {
  in.readDouble();
  pose.setValid(in.readBool());
  const bool block = in.readBool();
  double rotation[4];
  in.readDoubleArray(rotation, 4);
  pose.setRotation(OXM::Math::QuaternionT<double>(rotation[0], rotation[1], rotation[2], rotation[3]));
  double translation[3];
  in.readDoubleArray(translation, 3);
  pose.setTranslation(OXM::Math::VectorF<double, 3>(translation[0], translation[1], translation[2]));
  if (block) {
    double dropped[36];
    // Read only to move the stream past the block; left there, its doubles would be taken for
    // whatever comes next.
    in.readDoubleArray(dropped, 36);
  }
}

}  // namespace

BinarySerializerOutputStream& operator<<(BinarySerializerOutputStream& out, const EuclideanTransform& pose) {
  // This number has to change together with the field order below, because the reader picks the
  // layout by it.
  out.writeInt16(int16_t(2));
  out.writeBool(pose.isValid());
  const auto& q = pose.getRotation();
  const double rotation[4] = {q.w, q.x, q.y, q.z};
  out.writeDoubleArray(rotation, 4);
  const auto t = pose.getTranslation();
  const double translation[3] = {t[0], t[1], t[2]};
  out.writeDoubleArray(translation, 3);
  return out;
}

BinarySerializerInputStream& operator>>(BinarySerializerInputStream& in, EuclideanTransform& pose) {
  // The oldest records have no version and start directly with a double, so the type of the next
  // element tells them apart.
  if (!in.isNextElementOfType(INT16_ELEMENT)) {
    readOldPoseBody(in, pose);
    return in;
  }
  // Held unsigned, so a stored -1 shows up as 65535 and ends in the unsupported branch.
  const uint16_t version = in.readInt16();
  if (version == 2) {
    readPoseBody(in, pose);
  } else if (version == 1) {
    readOldPoseBody(in, pose);
    // Version 1 is the old body followed by two integers, which are not kept but must be consumed.
    in.readInt32();
    in.readInt32();
  } else {
    throw InternalError("Cannot deserialize EuclideanTransform: Unsupported version " + std::to_string(version));
  }
  return in;
}

BinarySerializerOutputStream& operator<<(BinarySerializerOutputStream& out, const IntrinsicData& intrinsics) {
  out.writeInt16(int16_t(2));
  out.writeBool(intrinsics.getCalibrated());
  out.writeInt32(static_cast<int32_t>(intrinsics.getWidth()));
  out.writeInt32(static_cast<int32_t>(intrinsics.getHeight()));
  out.writeDouble(intrinsics.getCxNorm());
  out.writeDouble(intrinsics.getCyNorm());
  out.writeDouble(intrinsics.getCalibrationError());
  out.writeDouble(intrinsics.getFxNorm());
  out.writeDouble(intrinsics.getFyNorm());
  out.writeDouble(intrinsics.getSkewNorm());
  const LensDistortionPerspective& d = intrinsics.getDistortionParameters();
  // The order K1, K2, P1, P2, K3 is part of the format; the reader passes the five values on in
  // this same order.
  const double coefficients[5] = {d.getK1(), d.getK2(), d.getP1(), d.getP2(), d.getK3()};
  out.writeDoubleArray(coefficients, 5);
  return out;
}

BinarySerializerInputStream& operator>>(BinarySerializerInputStream& in, IntrinsicData& intrinsics) {
  if (!in.isNextElementOfType(INT16_ELEMENT)) throw InternalError("Old format of binary IntrinsicData is no longer supported");
  const uint16_t version = in.readInt16();
  bool calibrated = false;
  uint32_t width = 0, height = 0;
  double cx = 0, cy = 0, error = 0, fx = 0, fy = 0, skew = 0;
  double k[5];
  if (version == 2) {
    calibrated = in.readBool();
    width = static_cast<uint32_t>(in.readInt32());
    height = static_cast<uint32_t>(in.readInt32());
    cx = in.readDouble();
    cy = in.readDouble();
    error = in.readDouble();
    fx = in.readDouble();
    fy = in.readDouble();
    skew = in.readDouble();
    in.readDoubleArray(k, 5);
  } else if (version == 1) {
    calibrated = in.readBool();
    width = static_cast<uint32_t>(in.readInt32());
    height = static_cast<uint32_t>(in.readInt32());
    cx = in.readDouble();
    cy = in.readDouble();
    // Version 1 stored two strings between cy and the calibration error; they are read and
    // discarded.
    in.readString();
    in.readString();
    error = in.readDouble();
    // Version 1 nests two more version numbers, one before fx and one before the coefficients, and
    // both must be 1.
    const uint16_t basePart = in.readInt16();
    if (basePart != 1)
      throw BinarySerializerError("Version of IntrinsicDataBase part is '" + std::to_string(basePart) +
                                  "', but only version '1' is supported");
    fx = in.readDouble();
    fy = in.readDouble();
    skew = in.readDouble();
    const uint16_t dataPart = in.readInt16();
    if (dataPart != 1)
      throw BinarySerializerError("Version of IntrinsicData part is '" + std::to_string(dataPart) +
                                  "', but only version '1' is supported");
    in.readDoubleArray(k, 5);
  } else {
    throw InternalError("Unsupported version '" + std::to_string(version) + "' of IntrinsicData");
  }
  IntrinsicData value(Resolution(width, height), fx, fy, cx, cy, skew);
  value.calibrated(calibrated);
  value.setCalibrationError(error);
  value.setDistortionParameters(LensDistortionPerspective(k[0], k[1], k[2], k[3], k[4], 0, 0, 0));
  // Assigned only after everything has been read, so a read that throws leaves the caller's data
  // as it was.
  intrinsics = value;
  intrinsics.updateCachedMatrices();
  return in;
}

BinarySerializerOutputStream& operator<<(BinarySerializerOutputStream& out, const Camera& camera) {
  out.writeInt16(int16_t(1));
  out << camera.getIntrinsicData();
  out << camera.getExtrinsicData();
  return out;
}

BinarySerializerInputStream& operator>>(BinarySerializerInputStream& in, Camera& camera) {
  if (in.isNextElementOfType(INT16_ELEMENT)) {
    const uint16_t version = in.readInt16();
    if (version != 1) {
      // An unknown camera version is logged, not thrown: the camera keeps its old value and the
      // rest of the record stays unread in the stream.
      KRV_LOG(LOG_ERROR, kSource, "Camera::readBinary: Unsupported version '%u'\n", static_cast<unsigned>(version));
      return in;
    }
  }
  IntrinsicData intrinsics;
  in >> intrinsics;
  EuclideanTransform pose;
  in >> pose;
  // Both parts are read into locals first, so an exception from either leaves camera unchanged.
  camera = Camera(intrinsics, pose);
  return in;
}

}  // namespace KRV
