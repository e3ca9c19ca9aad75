#pragma once

// The name of the file that caches the templates learned for a workspace. It
// changes with everything the learned templates depend on: the models and
// their properties, the camera poses, the learning camera and the rendering
// and scale settings. Three FNV-style 64-bit folds condense the poses, the
// camera and the settings; XXH64 (seed 0) of the whole key text gives the
// decimal number in the name, stable across runs, machines and versions.

#include <cstdint>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

class ModelMap;

namespace AutoInitCacheName {

inline constexpr uint64_t kFoldBasis = 14695981039346656037ull;
inline constexpr uint64_t kFoldPrime = 1099511628211ull;

/// h = (h XOR v) × prime, modulo 2^64.
constexpr uint64_t fold(uint64_t h, uint64_t v) { return (h ^ v) * kFoldPrime; }
/// The bit pattern a double contributes; 0 for either zero.
KW_EXPORT uint64_t pattern(double value);
/// The 32-bit pattern a float contributes, widened; 0 for either zero.
KW_EXPORT uint64_t pattern(float value);

/// The 16 elements of the pose's homogeneous matrix row by row, then its valid flag.
KW_EXPORT uint64_t hashPose(const EuclideanTransform& pose);
/// The hash of each pose in order.
KW_EXPORT uint64_t hashPoses(const std::vector<EuclideanTransform>& poses);
/// The 9 elements of the camera matrix K row by row.
KW_EXPORT uint64_t hashIntrinsics(const IntrinsicData& intrinsics);

/// The settings the learned templates depend on beside models, poses and camera.
struct KW_EXPORT HashedSettings {
  float metric = 1.0f;
  double laplaceThreshold = 0.0;
  double normalThreshold = 0.0;
  int32_t scaleLevels = 0;
  int32_t scaleMethod = 0;
};
/// metric << 2, laplaceThreshold and normalThreshold << 1 (both as floats)
/// XORed into the basis where not zero, one multiplication by the prime,
/// then scaleLevels and scaleMethod folded in.
KW_EXPORT uint64_t hashSettings(const HashedSettings& settings);

/// The models in name order, each its properties with "name", as jsoncpp's styled text.
KW_EXPORT std::string describeModels(const ModelMap& models);
/// The models' description followed by the three hashes in decimal.
KW_EXPORT std::string makeKey(const ModelMap& models, const std::vector<EuclideanTransform>& poses,
                              const IntrinsicData& learningIntrinsics, const HashedSettings& settings);
/// XXH64 with seed 0.
KW_EXPORT uint64_t hashKey(const std::string& key);
/// cacheDir + "initData_" + decimal hashKey(makeKey(…)) + ".binz".
KW_EXPORT std::string makeFileName(const std::string& cacheDir, const ModelMap& models,
                                   const std::vector<EuclideanTransform>& poses,
                                   const IntrinsicData& learningIntrinsics, const HashedSettings& settings);

}  // namespace AutoInitCacheName
}  // namespace KRV
