// Data attached near a pose, with the renumbering of the matched frame, and
// the anchor transform.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Math/KRVRotationFunctions.h"
#include "SparseFrameHistory/KRVSFHDataExtraction.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

using namespace KRV;

namespace {

// Frames are looked up by the id of their container item type. It is resolved once, during static
// initialisation, before any test runs.
const int32_t kFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();

// The application object and its step count are shared by the whole process. Clearing them at both
// ends keeps the steps of one test, or of one table row, out of the next.
struct Counter {
  Counter() { AbstractApplication::the()->clear(); }
  ~Counter() { AbstractApplication::the()->clear(); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) AbstractApplication::the()->step();
  }
};

// Returns the text of the InternalError that f throws, or an empty string if it throws nothing.
// Other exceptions pass through and fail the test.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const InternalError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(SFHDataExtraction, ArgumentsAndEmptyHistory) {
  Counter counter;
  SparseFrameHistory h;
  EuclideanTransform pose;
  // Two keys with one type are refused even though the history has no frame to search.
  EXPECT_EQ(messageOf([&] { getFrameDataNearPose(h, pose, {"a", "b"}, {"ExtrinsicData"}, 5, 1, 500, 0.1); }),
            "Number of sfhDataKeys (2) and sfhDataTypes (1) does not match");
  // Without a frame the result still has one entry for each requested type: a new object where the
  // type name is known, a null pointer where it is not.
  FrameDataMatch m = getFrameDataNearPose(h, pose, {"a", "b"}, {"ExtrinsicData", "NoSuchType"}, 5, 1, 500, 0.1);
  ASSERT_EQ(m.data.size(), 2u);
  EXPECT_NE(std::dynamic_pointer_cast<ExtrinsicData>(m.data[0]), nullptr);
  EXPECT_EQ(m.data[1], nullptr);
  // The root of the largest double, about 1.3e154, stands for "no frame found". Callers should
  // look at matched rather than expect a negative or zero distance.
  EXPECT_EQ(m.distance, std::sqrt(std::numeric_limits<double>::max()));
  EXPECT_FALSE(m.matched);
}

TEST(SFHDataExtraction, RenumbersTheMatchedFrame) {
  // Each row lists the frame ids before the call and, at the same places, the ids the same frame
  // objects must have afterwards. In the second row frame 3 gives way to 2 and frame 0 becomes 3,
  // hence {3, 2}.
  struct Row {
    std::vector<int32_t> frames;  // ids, the first is the nearest
    std::vector<int32_t> after;   // id of each frame afterwards
  } rows[] = {
      {{0, 1}, {3, 1}},     // no frame at the current id 3: the match takes it
      {{0, 3}, {3, 2}},     // 3 moves to 2, the match takes 3
      {{0, 2, 3}, {0, 2, 3}},  // 3 and 2 exist: nothing moves
      {{3, 0}, {3, 0}},     // the match is the current frame already
  };
  for (const Row& r : rows) {
    // Made anew for each row, so that the three steps count from zero.
    Counter counter;
    counter.steps(3);
    SparseFrameHistory h;
    // With an offset of zero the current frame id equals the step count, 3.
    h.setFrameIDOffset(0);
    std::vector<std::shared_ptr<SFHFrame>> objects;
    for (std::size_t k = 0; k < r.frames.size(); ++k) {
      auto f = h.createFrame<SFHFrame>(r.frames[k]);
      // The first frame sits at the origin like the reference pose, the others 5 units away along
      // x. The match is therefore the first one, at distance 0.
      f->second.item->getCamera().getExtrinsicData().setTranslation(
          OXM::Math::VectorF<double, 3>(k == 0 ? 0.0 : 5.0, 0.0, 0.0));
      f->second.item->getCamera().getExtrinsicData().setValid(true);
      objects.push_back(f->second.item);
      // Every frame carries the key, so whichever one is matched can answer the request.
      ExtrinsicData data;
      f->second.addData("pose", data);
    }
    EuclideanTransform reference;
    reference.setValid(true);
    FrameDataMatch m = getFrameDataNearPose(h, reference, {"pose"}, {"ExtrinsicData"}, 10, 1.0, 0, 0);
    EXPECT_TRUE(m.matched);
    EXPECT_EQ(m.distance, 0.0);
    ASSERT_EQ(m.data.size(), 1u);
    for (std::size_t k = 0; k < objects.size(); ++k) {
      auto found = h.findFrame(kFrames, r.after[k]);
      // Stops before the end position would be dereferenced.
      ASSERT_NE(found, h.framesEnd(kFrames)) << r.after[k];
      // Comparing pointers shows that the frame object itself was moved to its new id, not copied
      // or made again.
      EXPECT_EQ(found->second.item, objects[k]) << r.after[k];
    }
  }
}

TEST(SFHDataExtraction, MissingKeysAndTypes) {
  Counter counter;
  SparseFrameHistory h;
  auto f = h.createFrame<SFHFrame>(0);
  ExtrinsicData data;
  f->second.addData("pose", data);
  EuclideanTransform reference;
  EXPECT_EQ(messageOf([&] { getFrameDataNearPose(h, reference, {"other"}, {"ExtrinsicData"}, 0, 0, 0, 0); }),
            "Key \"other\" not found in SFH");
  // The requested type must be the one stored. Its base class is refused too, although an
  // ExtrinsicData is a DataBase.
  EXPECT_EQ(messageOf([&] { getFrameDataNearPose(h, reference, {"pose"}, {"DataBase"}, 0, 0, 0, 0); }),
            "target type DataBase inconsistent with found type ExtrinsicData");
}

TEST(SFHDataExtraction, AnchorTransform) {
  Counter counter;
  SparseFrameHistory h;
  EXPECT_FALSE(estimateAnchorTransform(h).has_value());
  // The translations are (0, 1, 0), (1, 1, 2) and (2, 1, 4).
  for (int32_t id = 0; id < 3; ++id) {
    auto f = h.createFrame<SFHFrame>(id);
    Camera& camera = f->second.item->getCamera();
    camera.getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(id, 1.0, 2.0 * id));
    camera.getExtrinsicData().setValid(true);
    // Frame 1 gets no anchor and must not disturb the estimate. The other two are anchored at
    // their own cameras, so the transform found has to be the identity.
    if (id != 1) f->second.item->setAnchor(camera);
  }
  auto t = estimateAnchorTransform(h);
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->isValid());
  EXPECT_NEAR(t->getScale(), 1.0, 1e-9);
  EXPECT_NEAR(t->getTranslation().elements[0], 0.0, 1e-9);
}

// Anchors made from a known similarity S (world2 = s R world1 + t): a camera
// with pose (A, a) in world 1 has the pose (A R^T, s a - A R^T t) in world 2.
TEST(SFHDataExtraction, AnchorTransformRecoversAKnownSimilarity) {
  using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
  using Vector3 = OXM::Math::VectorF<double, 3>;
  Counter counter;
  SparseFrameHistory h;
  const double s = 1.3;
  // The four numbers have a squared length of 0.95, so they must be normalised before they
  // describe a rotation.
  const Matrix3 R = quaternionToRotationMatrix(OXM::Math::QuaternionT<double>(0.9, 0.1, -0.3, 0.2).normalized());
  const Vector3 t(0.4, -1.0, 2.5);
  const OXM::Math::QuaternionT<double> rotations[] = {{1, 0, 0, 0}, {0.8, 0.2, 0.1, -0.3}, {0.6, -0.4, 0.5, 0.1},
                                                      {0.7, 0.1, 0.7, 0.2}};
  for (int32_t i = 0; i < 4; ++i) {
    const Matrix3 A = quaternionToRotationMatrix(rotations[i].normalized());
    const Vector3 a(0.1 * i, 1.0 - 0.2 * i, 3.0 + i);
    Matrix3 B;
    Vector3 b;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        double v = 0.0;
        // The indices of R are swapped on purpose: summing A(r, k) * R(c, k) multiplies by the
        // transpose.
        for (int k = 0; k < 3; ++k) v += A(r, k) * R(c, k);
        B(r, c) = v;
      }
    }
    // Runs after the loop above because each row needs the finished B. For i = 0, A is the
    // identity and a is (0, 1, 3), so b is (0, 1.3, 3.9) minus R^T t.
    for (int r = 0; r < 3; ++r) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k) v += B(r, k) * t.elements[k];
      b.elements[r] = s * a.elements[r] - v;
    }
    auto f = h.createFrame<SFHFrame>(i);
    f->second.item->getCamera().getExtrinsicData().setRotationMatrix(A);
    f->second.item->getCamera().getExtrinsicData().setTranslation(a);
    Camera anchor;
    anchor.getExtrinsicData().setRotationMatrix(B);
    anchor.getExtrinsicData().setTranslation(b);
    f->second.item->setAnchor(anchor);
  }
  auto found = estimateAnchorTransform(h);
  ASSERT_TRUE(found.has_value());
  // This also fixes the direction, from the cameras to their anchors. The inverse transform would
  // have the scale 1 / 1.3, about 0.77.
  EXPECT_NEAR(found->getScale(), s, 1e-6);
  const Matrix3 r = found->getRotationMatrix();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(found->getTranslation().elements[i], t.elements[i], 1e-6) << i;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r(i, j), R(i, j), 1e-6) << i << j;
  }
}
