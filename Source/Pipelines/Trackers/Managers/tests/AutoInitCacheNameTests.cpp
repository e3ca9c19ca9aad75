/*
 * Pins how the cache file name is computed: first the exact hashes of its parts, then the reaction
 * of the whole name to its inputs. The first test rebuilds the expected values from fold and
 * pattern, so a changed order, shift or constant shows up. The second makes one baseline name and
 * compares it with names made after a single change. A cache file is found again by this name, so
 * a changed hash leaves the existing files unused.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Managers/KRVAutoInitCacheName.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {
namespace {

using namespace AutoInitCacheName;
using Vector3 = OXM::Math::VectorF<double, 3>;

TEST(AutoInitCacheName, FoldsAndPatterns) {
  // Zeros of either sign contribute 0; other values their bit patterns.
  EXPECT_EQ(pattern(0.0), 0u);
  EXPECT_EQ(pattern(-0.0), 0u);
  EXPECT_EQ(pattern(0.0f), 0u);
  EXPECT_EQ(pattern(-0.0f), 0u);
  EXPECT_EQ(pattern(1.0), 0x3FF0000000000000ull);
  // Sign extension would give 0xFFFFFFFFC0000000 instead.
  EXPECT_EQ(pattern(-2.0f), 0xC0000000ull);  // widened, not sign-extended
  // Basis and prime are those of 64-bit FNV-1a, but a fold takes a whole 64-bit value in one
  // multiplication, not byte by byte.
  EXPECT_EQ(kFoldBasis, 0xCBF29CE484222325ull);
  EXPECT_EQ(kFoldPrime, 0x100000001B3ull);
  EXPECT_EQ(fold(kFoldBasis, 0), kFoldBasis * kFoldPrime);

  // No poses leave the basis; one pose folds its hash once.
  EXPECT_EQ(hashPoses({}), kFoldBasis);
  const EuclideanTransform identity = EuclideanTransform::identity();
  uint64_t h = kFoldBasis;
  // The 16 entries of the 4 × 4 identity matrix: i = 0, 5, 10 and 15 are the diagonal ones. The
  // validity flag is folded last, as 1 or 0.
  for (int i = 0; i < 16; ++i) h = fold(h, i % 5 == 0 ? pattern(1.0) : 0u);
  EXPECT_EQ(hashPose(identity), fold(h, 1));
  EuclideanTransform invalid = identity;
  invalid.setValid(false);
  EXPECT_EQ(hashPose(invalid), fold(h, 0));
  EXPECT_EQ(hashPoses({identity}), fold(kFoldBasis, hashPose(identity)));

  // Settings that are all zero: no XOR, one multiplication, two zero folds.
  EXPECT_EQ(hashSettings(HashedSettings{0.0f, 0.0, 0.0, 0, 0}), fold(fold(kFoldBasis * kFoldPrime, 0), 0));
  // A negative level count is folded as a sign-extended 64-bit value.
  EXPECT_EQ(hashSettings(HashedSettings{0.0f, 0.0, 0.0, -1, 0}),
            fold(fold(kFoldBasis * kFoldPrime, ~0ull), 0));
  // The metric is shifted left by 2, the normal threshold by 1.
  EXPECT_EQ(hashSettings(HashedSettings{1.0f, 0.0, 0.0, 0, 0}),
            fold(fold((kFoldBasis ^ (0x3F800000ull << 2)) * kFoldPrime, 0), 0));
  // 0x3F800000 is 1.0 in single precision, so the thresholds enter as floats although the literals
  // are doubles. The differing shifts make the same value count differently as metric, normal
  // threshold or Laplace threshold.
  EXPECT_EQ(hashSettings(HashedSettings{0.0f, 0.0, 1.0, 0, 0}),
            fold(fold((kFoldBasis ^ (0x3F800000ull << 1)) * kFoldPrime, 0), 0));
  // The Laplace threshold is the one that enters unshifted.
  EXPECT_EQ(hashSettings(HashedSettings{0.0f, 1.0, 0.0, 0, 0}),
            fold(fold((kFoldBasis ^ 0x3F800000ull) * kFoldPrime, 0), 0));

  // XXH64 with seed 0 is fixed by its specification.
  EXPECT_EQ(hashKey(""), 0xEF46DB3751D8E999ull);
}

TEST(AutoInitCacheName, ChangesWithEverythingTheTemplatesDependOn) {
  ModelMap models;
  models.addEntry("box").second.uri = "project-dir:box.obj";
  const std::vector<EuclideanTransform> poses{
      EuclideanTransform(Vector3(0.0, 0.0, 500.0), OXM::Math::QuaternionT<double>(), true),
      EuclideanTransform(Vector3(10.0, 0.0, 500.0), OXM::Math::QuaternionT<double>(), true)};
  const IntrinsicData intrinsics(Resolution(320, 320), 1.2, 1.2, 0.5, 0.5, 0.0);
  const HashedSettings settings{1.0f, 5.0, 8000.0, 4, 0};
  const std::string name = makeFileName("local-storage-dir:/cache/", models, poses, intrinsics, settings);
  EXPECT_EQ(name, makeFileName("local-storage-dir:/cache/", models, poses, intrinsics, settings));
  EXPECT_EQ(name, "local-storage-dir:/cache/initData_" +
                      std::to_string(hashKey(makeKey(models, poses, intrinsics, settings))) + ".binz");
  // The key starts with the models' description, names included.
  const std::string key = makeKey(models, poses, intrinsics, settings);
  // Finding the description at position 0 makes this a test for a prefix.
  EXPECT_EQ(key.rfind(describeModels(models), 0), 0u);
  EXPECT_NE(describeModels(models).find("\"name\" : \"box\""), std::string::npos);

  struct Case {
    const char* what;
    std::function<void(ModelMap&, std::vector<EuclideanTransform>&, IntrinsicData&, HashedSettings&)> change;
  };
  const Case cases[] = {
      {"scaleLevels", [](auto&, auto&, auto&, HashedSettings& s) { s.scaleLevels = 3; }},
      {"scaleMethod", [](auto&, auto&, auto&, HashedSettings& s) { s.scaleMethod = 1; }},
      {"laplaceThreshold", [](auto&, auto&, auto&, HashedSettings& s) { s.laplaceThreshold = 6.0; }},
      {"normalThreshold", [](auto&, auto&, auto&, HashedSettings& s) { s.normalThreshold = 4000.0; }},
      {"metric", [](auto&, auto&, auto&, HashedSettings& s) { s.metric = 10.0f; }},
      {"a pose", [](auto&, std::vector<EuclideanTransform>& p, auto&, auto&) {
         // A shift of 0.001 is enough: poses are hashed by their exact bits, without a tolerance.
         p[1].setTranslation(Vector3(10.0, 0.001, 500.0));
       }},
      {"a pose's flag", [](auto&, std::vector<EuclideanTransform>& p, auto&, auto&) { p[0].setValid(false); }},
      {"the pose order", [](auto&, std::vector<EuclideanTransform>& p, auto&, auto&) { std::swap(p[0], p[1]); }},
      {"the learning camera", [](auto&, auto&, IntrinsicData& k, auto&) { k.setResolution(Resolution(321, 321)); }},
      {"a model property", [](ModelMap& m, auto&, auto&, auto&) { m.findOrThrow("box").useLines = true; }},
      {"a model's name", [](ModelMap& m, auto&, auto&, auto&) {
         // The new entry has the same uri, so the name is what differs.
         m.removeModel("box");
         m.addEntry("box2").second.uri = "project-dir:box.obj";
       }},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case; with shared ones an earlier change would still be in effect and
    // hide an input that the name ignores.
    ModelMap m = models;
    std::vector<EuclideanTransform> p = poses;
    IntrinsicData k = intrinsics;
    HashedSettings s = settings;
    c.change(m, p, k, s);
    EXPECT_NE(makeFileName("local-storage-dir:/cache/", m, p, k, s), name) << c.what;
  }
}

}  // namespace
}  // namespace KRV
