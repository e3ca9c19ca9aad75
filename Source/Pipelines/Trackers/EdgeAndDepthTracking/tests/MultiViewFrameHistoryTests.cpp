/*
 * Exercises a bounded history of camera views that offers earlier frames, next to the current one,
 * for pose estimation. Collecting first selects views by camera distance and then records the
 * current frame if it moved far enough; the tracking outcome is reported back afterwards and may
 * empty or shorten the history. Selected views are named by index: stored views count from the
 * oldest at 0, and the current view takes the index after the last stored one. Most cases place
 * unrotated cameras along x with the object at the identity, so a stored view can be recognised by
 * its x coordinate.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"
#include "EdgeAndDepthTracking/KRVMultiViewFrameHistory.h"

using namespace KRV;

namespace {

using CameraView = MultiViewFrameHistory::CameraView;
using Parameters = MultiViewFrameHistory::Parameters;
using Vector3 = OXM::Math::VectorF<double, 3>;
using Indices = std::vector<std::size_t>;

// Every pixel gets the same value, so reading one pixel is enough to tell whose buffer an image
// holds.
std::shared_ptr<ImageGREY> greyImage(unsigned char value) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(4, 3);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = value;
  return image;
}

// A view whose camera, unrotated, sits at `centre` (object at the identity).
CameraView viewAt(double x, double y = 0.0, double z = 0.0) {
  CameraView view;
  view.image = greyImage(1);
  view.extrinsic = EuclideanTransform::identity();
  view.extrinsic.setInverseTranslation(Vector3{x, y, z});
  return view;
}

// The remaining fields keep their defaults: no minimum distance, no failure limit and no clearing
// of failed frames, unless a test sets them afterwards.
Parameters parameters(uint64_t viewCount, uint64_t maxHistorySize) {
  Parameters p;
  p.viewCount = viewCount;
  p.maxHistorySize = maxHistorySize;
  return p;
}

std::vector<double> storedCentresX(const MultiViewFrameHistory& history) {
  std::vector<double> xs;
  // The camera centre is read back as the inverse translation of the stored pose. This equals the
  // x given to viewAt as long as the object pose was the identity.
  for (const CameraView& view : history.getViews()) xs.push_back(view.extrinsic.getInverseTranslation()[0]);
  return xs;
}

// A history holding views at the given x positions (recorded oldest first).
MultiViewFrameHistory historyAt(const std::vector<double>& xs, const Parameters& p) {
  MultiViewFrameHistory history;
  // Needs a capacity of at least xs.size() and a minimum distance that the steps between positions
  // satisfy. Otherwise views are dropped or skipped, and the check below reports that the setup
  // itself is wrong.
  for (double x : xs) history.collectViews(viewAt(x), EuclideanTransform::identity(), p);
  EXPECT_EQ(storedCentresX(history), xs);
  return history;
}

TEST(MultiViewFrameHistory, SwitchedOnByTrueUsesTheCurrentAndTheFarthestStoredView) {
  const Parameters on;
  MultiViewFrameHistory history;
  MultiViewSelection first = history.collectViews(viewAt(0), EuclideanTransform::identity(), on);
  EXPECT_EQ(first.candidateIndices, Indices{0});  // nothing stored yet
  MultiViewSelection second = history.collectViews(viewAt(10), EuclideanTransform::identity(), on);
  EXPECT_EQ(second.candidateIndices, (Indices{0, 1}));
  // Stored 0 and 10; from 12 the view at 0 is the farther one. The current view comes last.
  MultiViewSelection third = history.collectViews(viewAt(12), EuclideanTransform::identity(), on);
  // Index 2 is the current view, since two views were stored when the selection was made.
  EXPECT_EQ(third.candidateIndices, (Indices{0, 2}));
  ASSERT_EQ(third.views.size(), 2u);
  EXPECT_EQ(third.views[0].extrinsic.getInverseTranslation()[0], 0.0);
  EXPECT_EQ(third.views[1].extrinsic.getInverseTranslation()[0], 12.0);
  // Recording 12 pushed out the view at 0, yet the selection above still contains it: views are
  // chosen before the history changes.
  EXPECT_EQ(storedCentresX(history), (std::vector<double>{10, 12}));  // capacity 2
}

TEST(MultiViewFrameHistory, FarthestPointSelection) {
  struct Case {
    std::vector<double> stored;
    double current;
    uint64_t viewCount;
    Indices expected;
  };
  // The current view is the starting point, and each further pick maximises the distance to its
  // nearest already chosen view. In the first case 0 is 10 away and goes first; then 5 scores
  // min(5, 5) = 5, while 1 and 9 score 1 each. The indices come back in ascending order, not in
  // order of picking, and a count of 0 still yields the current view.
  const std::vector<Case> cases = {
      // From 10: 0 is farthest; then 5 is farthest from both 10 and 0.
      {{0, 1, 5, 9}, 10, 3, {0, 2, 4}},
      {{0, 1, 5, 9}, 10, 5, {0, 1, 2, 3, 4}},
      {{0, 1, 5, 9}, 10, 9, {0, 1, 2, 3, 4}},  // no more than there are
      {{0, 1, 5, 9}, 10, 1, {4}},
      {{0, 1, 5, 9}, 10, 0, {4}},
      {{-5, 5}, 0, 2, {0, 2}},  // equal distances: the lowest index
      // Coincident centres still give distinct views.
      {{3, 3}, 0, 3, {0, 1, 2}},
      {{0, 0}, 0, 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    // The view count of 1 given here plays no part in the selection under test, which receives its
    // own count. The capacity of 10 keeps all stored positions.
    const MultiViewFrameHistory history = historyAt(c.stored, parameters(1, 10));
    // Selecting alone works on a const history, so unlike collecting it records nothing.
    const MultiViewSelection selection = history.selectViews(viewAt(c.current), EuclideanTransform::identity(), c.viewCount);
    EXPECT_EQ(selection.candidateIndices, c.expected) << ::testing::PrintToString(c.stored) << " " << c.viewCount;
    ASSERT_EQ(selection.views.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      // An index below the stored count refers to a stored view; the one equal to that count is
      // the current view.
      const double x = c.expected[i] < c.stored.size() ? c.stored[c.expected[i]] : c.current;
      EXPECT_EQ(selection.views[i].extrinsic.getInverseTranslation()[0], x);
    }
  }
  // An empty history gives the current view alone.
  EXPECT_EQ(MultiViewFrameHistory().selectViews(viewAt(0), EuclideanTransform::identity(), 5).candidateIndices,
            Indices{0});
}

TEST(MultiViewFrameHistory, RecordingNeedsTheMinimumCameraMovement) {
  Parameters p = parameters(2, 10);
  MultiViewFrameHistory history;
  for (int frame = 0; frame < 3; ++frame) history.collectViews(viewAt(0), EuclideanTransform::identity(), p);
  EXPECT_EQ(history.getViews().size(), 3u);  // a distance is always at least 0

  p.minFrameDistance = 50.0;
  MultiViewFrameHistory moving;
  moving.collectViews(viewAt(0), EuclideanTransform::identity(), p);  // an empty history records
  moving.collectViews(viewAt(0, 49.9), EuclideanTransform::identity(), p);
  EXPECT_EQ(storedCentresX(moving), std::vector<double>{0});
  // The distance is taken in all three axes: sqrt(30² + 40²) = 50. Reaching the minimum exactly is
  // enough to be recorded, while 49.9 above was not.
  moving.collectViews(viewAt(30, 40), EuclideanTransform::identity(), p);  // exactly 50 away
  EXPECT_EQ(storedCentresX(moving), (std::vector<double>{0, 30}));

  MultiViewFrameHistory none;
  // A capacity of 0 is accepted and simply leaves nothing stored, although the history was empty
  // and would otherwise record its first view.
  none.collectViews(viewAt(0), EuclideanTransform::identity(), parameters(2, 0));
  EXPECT_TRUE(none.getViews().empty());
}

TEST(MultiViewFrameHistory, AnotherCapacityEmptiesTheHistoryButKeepsTheFailureCount) {
  Parameters five = parameters(3, 5);
  five.maxFailedFrames = 10;
  MultiViewFrameHistory history = historyAt({0, 1, 2}, five);
  // Three views are stored, so index 3 is the current one. One failure stays below the limit of 10
  // and leaves the views in place.
  history.reportResult(false, {0, 1, 3}, {true, true, true}, five);
  EXPECT_EQ(history.getFailureCount(), 1u);

  Parameters six = five;
  six.maxHistorySize = 6;
  const MultiViewSelection selection = history.collectViews(viewAt(3), EuclideanTransform::identity(), six);
  // The change from 5 to 6 takes effect before the selection: the three old views are already
  // gone, and the current view has index 0.
  EXPECT_EQ(selection.candidateIndices, Indices{0});
  EXPECT_EQ(storedCentresX(history), std::vector<double>{3});
  EXPECT_EQ(history.getViews().capacity(), 6u);
  EXPECT_EQ(history.getFailureCount(), 1u);

  // An impossible capacity is not clamped; the container's length_error reaches the caller.
  try {
    history.collectViews(viewAt(4), EuclideanTransform::identity(),
                         parameters(2, std::numeric_limits<uint64_t>::max()));
    ADD_FAILURE() << "no exception";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "circular_buffer");
  }
}

TEST(MultiViewFrameHistory, StoredViewsOwnTheirImagesAndHoldTheCameraFromObjectPose) {
  CameraView view = viewAt(0, 0, -100);
  auto original = greyImage(7);
  view.image = original;
  view.validationImage = greyImage(9);
  view.intrinsics.setFxNorm(1.25);
  EuclideanTransform objectPose = EuclideanTransform::identity();
  objectPose.setTranslation(Vector3{1, 2, 3});
  // A quarter turn about z. The camera at z = -100 adds 100 to depth, so the combined translation
  // is (1, 2, 103).
  objectPose.setRotationMatrix(OXM::Math::MatrixF<double, 3, 3>(0, -1, 0, 1, 0, 0, 0, 0, 1));

  MultiViewFrameHistory history;
  const MultiViewSelection selection = history.collectViews(view, objectPose, Parameters{});
  ASSERT_EQ(history.getViews().size(), 1u);
  const CameraView& stored = history.getViews().front();

  // History and selection both hold the object pose folded into the extrinsic, so views from
  // different frames share the object's coordinate system even if the object itself moved.
  const EuclideanTransform expected = view.extrinsic * objectPose;
  EXPECT_EQ(stored.extrinsic, expected);
  EXPECT_EQ(selection.views.at(0).extrinsic, expected);
  EXPECT_TRUE(stored.intrinsics == view.intrinsics);

  // Deep: new image objects with the same pixels; an absent image stays absent.
  ASSERT_TRUE(stored.image && stored.validationImage);
  EXPECT_NE(stored.image.get(), original.get());
  // The copy keeps the concrete image type behind the base pointer; the casts below depend on it.
  EXPECT_NE(dynamic_cast<ImageGREY*>(stored.image.get()), nullptr);
  EXPECT_EQ(stored.initImage, nullptr);
  original->getPixels()[0].value = 200;  // a later frame writing the shared buffer
  EXPECT_EQ(static_cast<const ImageGREY&>(*stored.image).getPixels()[0].value, 7);
  EXPECT_EQ(static_cast<const ImageGREY&>(*stored.validationImage).getPixels()[0].value, 9);
  // The returned views only share the images.
  EXPECT_EQ(selection.views.at(0).image.get(), original.get());
}

TEST(MultiViewFrameHistory, FailuresInARowEmptyTheHistoryAfterMaxFailedFrames) {
  Parameters p = parameters(2, 10);
  p.maxFailedFrames = 3;
  MultiViewFrameHistory history = historyAt({0, 1}, p);
  // Reaching the limit is not enough: with a limit of 3 the count goes 1, 2, 3 and both views
  // remain. The next failure exceeds it, clears the views and starts the count again from 0.
  for (int failure = 1; failure <= 3; ++failure) {
    history.reportResult(false, {1, 2}, {true, true}, p);
    EXPECT_EQ(history.getFailureCount(), static_cast<uint64_t>(failure));
  }
  EXPECT_EQ(history.getViews().size(), 2u);
  history.reportResult(false, {1, 2}, {true, true}, p);  // the fourth
  EXPECT_TRUE(history.getViews().empty());
  EXPECT_EQ(history.getFailureCount(), 0u);

  MultiViewFrameHistory recovering = historyAt({0, 1}, p);
  recovering.reportResult(false, {1, 2}, {true, true}, p);
  recovering.reportResult(false, {1, 2}, {true, true}, p);
  // A single valid result ends the run of failures, so only consecutive ones add up.
  recovering.reportResult(true, {1, 2}, {true, true}, p);
  EXPECT_EQ(recovering.getFailureCount(), 0u);

  p.maxFailedFrames = 0;  // never clears by count
  MultiViewFrameHistory kept = historyAt({0, 1}, p);
  for (int failure = 0; failure < 5; ++failure) {
    kept.reportResult(false, {1, 2}, {true, true}, p);
    // With the limit at 0 failures are not even counted.
    EXPECT_EQ(kept.getFailureCount(), 0u);
  }
  EXPECT_EQ(kept.getViews().size(), 2u);
}

TEST(MultiViewFrameHistory, ClearFailureFramesDropsStoredViewsUpToTheLastFailure) {
  struct Case {
    std::vector<bool> flags;
    bool resultValid;
    std::vector<double> kept;
  };
  // Four stored views (x 0..3), the frame used the indices 0, 2 and 4 (current).
  const Indices indices{0, 2, 4};
  // Each flag belongs to the index at the same position. The last false flag at position k removes
  // as many of the oldest views as the index at k + 1 says: for {false, true, true} that is
  // indices[1] = 2, so x 0 and 1 go, including the view at 1 that was not used. If no index
  // follows, everything goes.
  const std::vector<Case> cases = {
      {{false, true, true}, true, {2, 3}},  // i = 2: the two oldest go
      {{false, true, true}, false, {2, 3}},
      {{true, false, true}, true, {}},      // i = 4: every stored view
      {{true, true, false}, true, {}},      // the current view failed
      {{true, true, true}, true, {0, 1, 2, 3}},
      {{false, false, true, false}, true, {}},  // a flag beyond the current view
  };
  Parameters p = parameters(3, 10);
  p.clearFailureFrames = true;
  // A limit of 5 keeps the clearing by count out of the way, as each case reports a single result.
  p.maxFailedFrames = 5;
  for (const Case& c : cases) {
    MultiViewFrameHistory history = historyAt({0, 1, 2, 3}, p);
    // The first two cases differ only in this validity argument and keep the same views, so the
    // flags alone decide what is dropped.
    history.reportResult(c.resultValid, indices, c.flags, p);
    EXPECT_EQ(storedCentresX(history), c.kept) << ::testing::PrintToString(c.flags);
  }

  p.clearFailureFrames = false;
  MultiViewFrameHistory history = historyAt({0, 1, 2, 3}, p);
  // With the option off, failed flags in every position leave a valid result's history untouched.
  history.reportResult(true, indices, {false, false, false}, p);
  EXPECT_EQ(history.getViews().size(), 4u);
}

}  // namespace
