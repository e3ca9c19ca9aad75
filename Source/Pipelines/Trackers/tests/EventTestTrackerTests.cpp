/*
 * Tests a tracker node that detects nothing and gives out fixed data instead. The first test pins
 * the values a new node holds, the second the rules by which inputs replace them, and the last the
 * answers to commands, attributes and init data calls. Outputs are compared as pointers where the
 * node must hand on the very object it was given.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Trackers/KRVEventTestTracker.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Base/KRVInitIssueList.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "Base/KRVTypeFactory.h"

using namespace KRV;

TEST(EventTestTracker, CreatedByNameWithItsFixedOutputs) {
  // Created by its registered name rather than by its class, so the registration is tested along
  // with the defaults.
  std::unique_ptr<PipelineInterface> node = TypeFactory::createPipelineInterface("EventTestTracker_v1");
  ASSERT_NE(node, nullptr);
  EXPECT_NE(dynamic_cast<EventTestTracker_v1*>(node.get()), nullptr);
  EXPECT_EQ(node->getName(), "");
  EXPECT_EQ(node->getTemplateURIBase(), "tracking-pipelines:");

  auto image = std::dynamic_pointer_cast<ImageRGBA>(node->callGetter("image"));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->getWidth(), 1u);
  ASSERT_EQ(image->getHeight(), 1u);
  const PixelRGBA pixel = image->getPixels()[0];
  EXPECT_EQ(pixel.r, 0);
  EXPECT_EQ(pixel.g, 0);
  EXPECT_EQ(pixel.b, 0);
  EXPECT_EQ(pixel.a, 255);
  // The named getter and the direct one must return the same object, not merely equal images.
  EXPECT_EQ(node->getImage(), image);

  auto extrinsic = std::dynamic_pointer_cast<ExtrinsicData>(node->callGetter("extrinsic"));
  ASSERT_NE(extrinsic, nullptr);
  EXPECT_EQ(extrinsic->getT(), (OXM::Math::VectorF<double, 3>(0.0, 1.0, 2.0)));
  // The pose carries the translation (0, 1, 2) and is still marked invalid, so a consumer has to
  // look at the flag and not at the numbers.
  EXPECT_FALSE(extrinsic->isValid());
  EXPECT_EQ(node->getExtrinsicData(), extrinsic);

  auto transform = std::dynamic_pointer_cast<SimilarityTransformDatabaseWrapper>(node->callGetter("similarityTransform"));
  ASSERT_NE(transform, nullptr);
  EXPECT_TRUE(transform->getValid());
  EXPECT_EQ(transform->getScale(), 2.0);
  EXPECT_EQ(node->getIntrinsicData(), nullptr);
}

TEST(EventTestTracker, InputsReplaceOrDrop) {
  EventTestTracker_v1 node;
  const auto firstImage = node.getImage();

  auto rgba = std::make_shared<ImageRGBA>();
  EXPECT_TRUE(node.callSetter("imageRGBA", rgba));
  EXPECT_EQ(node.callGetter("image"), rgba) << "the same object, no copy";

  // Under the key imageRGBA an image of another type is refused with false, and the earlier one
  // stays in place.
  EXPECT_FALSE(node.callSetter("imageRGBA", std::make_shared<ImageRGB>()));
  EXPECT_EQ(node.callGetter("image"), rgba);

  // The key image behaves differently: it accepts an image, null and even a pose with true, but
  // drops them all, so the output is still the object set through imageRGBA.
  EXPECT_TRUE(node.callSetter("image", std::make_shared<ImageRGBA>()));
  EXPECT_TRUE(node.callSetter("image", nullptr));
  EXPECT_TRUE(node.callSetter("image", std::make_shared<ExtrinsicData>()));
  EXPECT_EQ(node.callGetter("image"), rgba);

  const auto pose = node.getExtrinsicData();
  // Null is accepted but does not clear the pose. Only a real object replaces it.
  EXPECT_TRUE(node.callSetter("extrinsic", nullptr));
  EXPECT_EQ(node.getExtrinsicData(), pose);
  auto newPose = std::make_shared<ExtrinsicData>();
  EXPECT_TRUE(node.callSetter("extrinsic", newPose));
  EXPECT_EQ(node.callGetter("extrinsic"), newPose);

  auto transform = std::make_shared<SimilarityTransformDatabaseWrapper>();
  EXPECT_TRUE(node.callSetter("similarityTransform", transform));
  EXPECT_EQ(node.callGetter("similarityTransform"), transform);
  // A wrong type is reported with false here, as for imageRGBA and unlike image.
  EXPECT_FALSE(node.callSetter("similarityTransform", newPose));
  (void)firstImage;
}

TEST(EventTestTracker, NeverDeclinesCommandsOrAttributes) {
  EventTestTracker_v1 node;
  // An empty configuration is enough, as the node needs no parameters and reports no issues.
  InitIssueList issues = node.load(Json::Value(Json::objectValue));
  EXPECT_TRUE(issues.empty());
  EXPECT_TRUE(node.init());
  EXPECT_TRUE(node.apply());

  Json::Value enable(Json::objectValue);
  enable["name"] = "setEnabled";
  // Disabling the node has no visible effect: the command is answered with null and the state
  // below is still tracked.
  enable["param"] = false;
  const Json::Value answer = node.processJsonCommand(JsonCommandDescription::fromJson(enable));
  EXPECT_TRUE(answer.isNull());
  EXPECT_TRUE(node.getTrackingStateJson().isString());
  EXPECT_EQ(node.getTrackingStateJson().asString(), "tracked");

  std::string value = "unchanged";
  // Success is reported for any name, but the output is left untouched, so the caller keeps
  // whatever the string held before.
  EXPECT_TRUE(node.getAttribute("anything", &value));
  EXPECT_EQ(value, "unchanged");
  InitIssueList setIssues;
  EXPECT_TRUE(node.setAttribute("x", "y", setIssues));
  EXPECT_TRUE(setIssues.empty());
  // The init data calls are the exception to the otherwise agreeable answers: they report false,
  // as there is nothing to read, write or reset.
  EXPECT_FALSE(node.readInitData("a"));
  EXPECT_FALSE(node.writeInitData("a"));
  EXPECT_FALSE(node.resetInitData());
}
