#pragma once

// Binary records of the camera value types on the element streams: a pose
// (EuclideanTransform), camera intrinsics (IntrinsicData) and a camera
// (intrinsics plus pose). Every record starts with its INT16 version; the
// writers write the newest version, the readers also accept the older ones.
//
//   pose v2 (75 bytes):        INT16 2, BOOL valid, DOUBLE_ARRAY[4] w x y z, DOUBLE_ARRAY[3] t
//   intrinsics v2 (125 bytes): INT16 2, BOOL calibrated, INT32 width, INT32 height, DOUBLE cx, cy,
//                              calibration error, fx, fy, skew (normalised), DOUBLE_ARRAY[5] k1 k2 p1 p2 k3
//   camera v1 (204 bytes):     INT16 1, intrinsics record, pose record

#include "FileIO/KRVBinarySerializer.h"
#include "Base/KRVExport.h"

namespace KRV {

class EuclideanTransform;
class IntrinsicData;
class Camera;

/// Pose record version 2.
KW_EXPORT BinarySerializerOutputStream& operator<<(BinarySerializerOutputStream& out, const EuclideanTransform& pose);
/// Pose record of version 2, 1 or without version; another version throws
/// InternalError before the target changes.
KW_EXPORT BinarySerializerInputStream& operator>>(BinarySerializerInputStream& in, EuclideanTransform& pose);

/// Intrinsics record version 2 (only the first five distortion coefficients).
KW_EXPORT BinarySerializerOutputStream& operator<<(BinarySerializerOutputStream& out, const IntrinsicData& intrinsics);
/// Intrinsics record of version 2 or 1; the target changes only when the whole record was read.
KW_EXPORT BinarySerializerInputStream& operator>>(BinarySerializerInputStream& in, IntrinsicData& intrinsics);

/// Camera record version 1.
KW_EXPORT BinarySerializerOutputStream& operator<<(BinarySerializerOutputStream& out, const Camera& camera);
/// Camera record of version 1 or without version; another version is logged
/// and leaves the camera unchanged.
KW_EXPORT BinarySerializerInputStream& operator>>(BinarySerializerInputStream& in, Camera& camera);

}  // namespace KRV
