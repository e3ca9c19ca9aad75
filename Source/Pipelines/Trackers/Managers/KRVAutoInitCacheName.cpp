/*
 * Condenses everything that shapes the learned templates into one file name. Poses, camera matrix
 * and settings are each folded to a 64-bit number, the models become JSON text, and the joined
 * text is hashed once more for the name. A change to any step, such as the order of folding or the
 * JSON layout, renames the files, so caches written before it are no longer found.
 */
#include "Managers/KRVAutoInitCacheName.h"

#include <cstring>

#include <json/value.h>
#include <json/writer.h>
#include <xxhash.h>

#include "ARE/KRVModelProperties.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV::AutoInitCacheName {

uint64_t pattern(double value) {
  // Minus zero equals zero here but has its sign bit set, so without this test two equal poses
  // could give different names.
  if (value == 0.0) return 0;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint64_t pattern(float value) {
  if (value == 0.0f) return 0;
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint64_t hashPose(const EuclideanTransform& pose) {
  const OXM::Math::MatrixF<double, 4, 4> matrix = pose.toHomogeneousMatrix();
  uint64_t h = kFoldBasis;
  // Folding depends on order, so the same 16 numbers in another arrangement, such as a transposed
  // matrix, lead to another sequence of folds.
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) h = fold(h, pattern(matrix(r, c)));
  return fold(h, pose.isValid() ? 1u : 0u);
}

uint64_t hashPoses(const std::vector<EuclideanTransform>& poses) {
  // An empty list yields the bare basis.
  uint64_t h = kFoldBasis;
  for (const EuclideanTransform& pose : poses) h = fold(h, hashPose(pose));
  return h;
}

uint64_t hashIntrinsics(const IntrinsicData& intrinsics) {
  const IntrinsicData::Matrix3& K = intrinsics.getK();
  uint64_t h = kFoldBasis;
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) h = fold(h, pattern(K(r, c)));
  return h;
}

uint64_t hashSettings(const HashedSettings& settings) {
  uint64_t h = kFoldBasis;
  // The differing shifts keep equal settings from cancelling out under XOR and tell the two
  // thresholds apart. A metric of 1.0f has the pattern 0x3F800000 and contributes 0xFE000000; the
  // widened 32-bit patterns lose no bits.
  if (settings.metric != 0.0f) h ^= pattern(settings.metric) << 2;
  if (settings.laplaceThreshold != 0.0) h ^= pattern(static_cast<float>(settings.laplaceThreshold));
  if (settings.normalThreshold != 0.0) h ^= pattern(static_cast<float>(settings.normalThreshold)) << 1;
  h *= kFoldPrime;
  // Going through int64_t extends the sign, so -1 is folded in as 64 one bits.
  h = fold(h, static_cast<uint64_t>(static_cast<int64_t>(settings.scaleLevels)));
  return fold(h, static_cast<uint64_t>(static_cast<int64_t>(settings.scaleMethod)));
}

std::string describeModels(const ModelMap& models) {
  Json::Value description(Json::arrayValue);
  for (const auto& [name, entry] : models) {
    Json::Value model = writeModelProperties(entry);
    model["name"] = name;
    description.append(model);
  }
  return description.toStyledString();
}

std::string makeKey(const ModelMap& models, const std::vector<EuclideanTransform>& poses,
                    const IntrinsicData& learningIntrinsics, const HashedSettings& settings) {
  return describeModels(models) + std::to_string(hashPoses(poses)) +
         std::to_string(hashIntrinsics(learningIntrinsics)) + std::to_string(hashSettings(settings));
}

uint64_t hashKey(const std::string& key) { return XXH64(key.data(), key.size(), 0); }

std::string makeFileName(const std::string& cacheDir, const ModelMap& models,
                         const std::vector<EuclideanTransform>& poses, const IntrinsicData& learningIntrinsics,
                         const HashedSettings& settings) {
  // No separator is inserted: "cache/" gives "cache/initData_…", while "cache" gives
  // "cacheinitData_…".
  return cacheDir + "initData_" + std::to_string(hashKey(makeKey(models, poses, learningIntrinsics, settings))) +
         ".binz";
}

}  // namespace KRV::AutoInitCacheName
