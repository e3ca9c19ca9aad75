/*
 * Checks the two result records of the model tracker: what they hold right after construction and
 * what a copy shares with its source. An AnchorTrackingResult takes its shape from a
 * ModelTrackerConfig, so the camera list, debug level and texture switch decide which images
 * exist. Images are held through shared pointers, so a copy and its source see the same pixels,
 * while the correspondence containers of the pipeline result are separate in each copy. A
 * ModelTrackerPipelineResult is built without a configuration and filled by hand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ModelTracker/KRVAnchorTrackingResult.h"
#include "ModelTracker/KRVModelTrackerPipelineResult.h"

using namespace KRV;

namespace {

// Sets just the three settings these tests vary; the rest of the configuration keeps its defaults.
// The camera list is taken by value so that it can be moved in.
ModelTrackerConfig configWith(std::vector<int32_t> cameras, int32_t debugLevel, bool textureMapping) {
  ModelTrackerConfig config;
  config.trackingCameras = std::move(cameras);
  config.debugLevel = debugLevel;
  config.textureMappingEnabled = textureMapping;
  return config;
}

// Before the first frame an anchor publishes no pose and placeholder images:
// one entry per tracking camera, every entry of a kind the same empty image.
TEST(AnchorTrackingResult, PlaceholdersForEveryTrackingCamera) {
  // Two cameras and debug level 1, so both image lists are expected to have two entries; with
  // texture mapping off, mappedTexture stays null.
  const AnchorTrackingResult result(configWith({0, 1}, 1, false));
  EXPECT_FALSE(result.pose.isValid());
  EXPECT_EQ(result.pose.getScale(), 1.0);
  EXPECT_TRUE(result.pose == SimilarityTransform::identity());
  EXPECT_EQ(result.status, TrackingStatus::NoPose);
  EXPECT_EQ(result.trackingState.state, 2);
  EXPECT_FALSE(result.trackingState.autoInit.has_value());

  EXPECT_TRUE(result.debugImages.debugImagesEnabled);
  ASSERT_EQ(result.debugImages.images.size(), 2u);
  ASSERT_NE(result.debugImages.images[0], nullptr);
  EXPECT_EQ(result.debugImages.images[0], result.debugImages.images[1]);
  EXPECT_NE(dynamic_cast<ImageRGBA*>(result.debugImages.images[0].get()), nullptr);
  EXPECT_EQ(result.debugImages.images[0]->getWidth(), 0u);

  ASSERT_EQ(result.lineModelImages.size(), 2u);
  ASSERT_NE(result.lineModelImages[0], nullptr);
  EXPECT_EQ(result.lineModelImages[0], result.lineModelImages[1]);
  EXPECT_EQ(result.lineModelImages[0]->getWidth(), 0u);
  EXPECT_EQ(result.mappedTexture, nullptr);
}

TEST(AnchorTrackingResult, DebugImagesAndTextureFollowTheConfiguration) {
  struct Case {
    std::vector<int32_t> cameras;
    int32_t debugLevel;
    bool textureMapping;
  };
  // The second case has three cameras at debug level 0: no debug images, yet three line-model
  // entries. The third has one camera at level 2, which shows that any of the non-zero levels
  // tried here switches debug images on.
  for (const Case& c : {Case{{0}, 0, false}, Case{{2, 0, 1}, 0, true}, Case{{0}, 2, true}}) {
    const AnchorTrackingResult result(configWith(c.cameras, c.debugLevel, c.textureMapping));
    EXPECT_EQ(result.debugImages.debugImagesEnabled, c.debugLevel != 0);
    EXPECT_EQ(result.debugImages.images.size(), c.debugLevel != 0 ? c.cameras.size() : 0u);
    // Line-model entries exist whatever the debug level.
    EXPECT_EQ(result.lineModelImages.size(), c.cameras.size());
    // ASSERT, not EXPECT, because the next check dereferences the texture and must not run when
    // the pointer is unexpectedly null.
    ASSERT_EQ(result.mappedTexture != nullptr, c.textureMapping);
    if (c.textureMapping) {
      EXPECT_EQ(result.mappedTexture->getWidth(), 0u);
    }
  }
}

// Copies share their images: what is drawn into a copy's line-model image
// is what the original shows.
TEST(AnchorTrackingResult, CopiesShareImages) {
  AnchorTrackingResult original(configWith({0}, 1, true));
  const AnchorTrackingResult copy = original;
  // The placeholder has width 0, so it must be allocated before a pixel can be written. The copy
  // is const, but that protects its pointers and not the image they refer to.
  copy.lineModelImages[0]->allocate(4, 3);
  copy.lineModelImages[0]->getPixels()[0].r = 200;
  EXPECT_EQ(original.lineModelImages[0]->getWidth(), 4u);
  EXPECT_EQ(original.lineModelImages[0]->getPixels()[0].r, 200);
  EXPECT_EQ(copy.debugImages.images[0], original.debugImages.images[0]);
  EXPECT_EQ(copy.mappedTexture, original.mappedTexture);

  // Compared with the copy, because the moved-from original may no longer hold its image pointers.
  const AnchorTrackingResult moved = std::move(original);
  EXPECT_EQ(moved.lineModelImages[0], copy.lineModelImages[0]);
}

// The pipeline result copies its correspondence containers as values and
// shares its images.
TEST(ModelTrackerPipelineResult, CopiesContainersAndSharesImages) {
  ModelTrackerPipelineResult result;
  EXPECT_EQ(result.status, TrackingStatus::NoPose);
  EXPECT_FALSE(result.correspondenceSets.has_value());
  result.mappedTexture = std::make_shared<ImageRGBA>();
  // Creates the optional container with one empty inner list, so that front() is valid in both the
  // result and its copy.
  result.correspondenceSets.emplace(1);
  result.modelIds = {3, 1};

  ModelTrackerPipelineResult copy = result;
  copy.correspondenceSets->front().push_back(LineControlPointCorrespondency());
  EXPECT_EQ(result.correspondenceSets->front().size(), 0u);
  EXPECT_EQ(copy.correspondenceSets->front().size(), 1u);
  EXPECT_EQ(copy.mappedTexture, result.mappedTexture);
  // The ids were assigned as 3, 1; a std::set orders them, so the order of assignment does not
  // matter.
  EXPECT_EQ(copy.modelIds, (std::set<uint32_t>{1, 3}));
}

}  // namespace
