/*
 * Checks how the pipeline turns a list of records, each with an image, a camera and two template
 * containers, into templates in the learned container. The training runs as a task, so a test
 * reads the containers only after get(), which waits for the end and rethrows an error from the
 * task. Each record has its own camera offset, which identifies the templates that were learned.
 */
#include <gtest/gtest.h>

#include "DOTReinitTestFrames.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "ModelTracker/KRVDOTCreationPipeline.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

using Record = DOTCreationPipeline::DOTTrainerFrame;

Camera cameraAt(double x) {
  return Camera(IntrinsicData(Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0), DOTReinitTest::poseAt(x));
}

TEST(DOTCreationPipeline, TrainerSettings) {
  const DOTCreationPipeline pipeline;
  EXPECT_EQ(pipeline.settingsRatio, 0.83f);
  EXPECT_EQ(pipeline.settingsWidth, 22);
  EXPECT_EQ(pipeline.settingsHeight, 22);
  EXPECT_EQ(pipeline.classNr, 0);
  EXPECT_EQ(pipeline.gradientThreshold, 14);
  EXPECT_TRUE(pipeline.hasBinaryImage);
  EXPECT_TRUE(pipeline.useReliabilityFlag);
  EXPECT_FALSE(pipeline.skipClustering);
}

// Only the first and the last of the five records are complete. The offsets 0.0 and 0.4 in the
// result show that an incomplete record is skipped without ending the loop, and that templates
// keep the order of the records.
TEST(DOTCreationPipeline, LearnsOneCentredTemplatePerCompleteRecord) {
  auto learned = std::make_shared<DOTTemplateContainer>(22, 22, 7);
  auto loaded = std::make_shared<DOTTemplateContainer>(22, 22, 7);
  const auto image = DOTReinitTest::shapesImage();
  const std::vector<Record> records{
      {image, cameraAt(0.0), learned, loaded, nullptr},
      {image, cameraAt(0.1), nullptr, loaded, nullptr},   // no learned container
      {image, cameraAt(0.2), learned, nullptr, nullptr},  // no loaded container
      {nullptr, cameraAt(0.3), learned, loaded, nullptr}, // no image
      {image, cameraAt(0.4), learned, loaded, nullptr},
  };
  DOTCreationPipeline pipeline;
  Task<void> task = pipeline.asyncTrainDOT(records);
  task.get();
  ASSERT_EQ(learned->getNumberOfTemplates(), 2u);
  // A record needs its loaded container to be learned from, yet no template is put into it.
  EXPECT_EQ(loaded->getNumberOfTemplates(), 0u);
  EXPECT_TRUE(learned->isClustered());
  const auto poses = learned->getTemplatePoses();
  EXPECT_DOUBLE_EQ(poses[0].getTranslation()[0], 0.0);
  EXPECT_DOUBLE_EQ(poses[1].getTranslation()[0], 0.4);
  float x = 0, y = 0;
  learned->getTemplateList()[0]->dotTemplate->getBoundingBoxCenter(x, y);
  // Half of 640 × 480: the template's position is in coordinates of the full image, not of the
  // area cut out around its centre.
  EXPECT_EQ(x, 320.0f);
  EXPECT_EQ(y, 240.0f);
}

TEST(DOTCreationPipeline, SmallImagesAndMissingContainersLearnNothingAndEndCleanly) {
  auto learned = std::make_shared<DOTTemplateContainer>(22, 22, 7);
  auto loaded = std::make_shared<DOTTemplateContainer>(22, 22, 7);
  DOTCreationPipeline pipeline;
  // The capture has to exist before the training starts, since the messages checked below are
  // logged during it.
  Testing::CapturedLog log;
  // 160 × 120 is smaller than the 163-pixel template view: the centre area is
  // the whole image with its warning, and the trainer refuses the image.
  pipeline.asyncTrainDOT({{DOTReinitTest::shapesImage(160, 120), cameraAt(0.0), learned, loaded, nullptr},
                          {DOTReinitTest::shapesImage(), cameraAt(0.0), nullptr, nullptr, nullptr}})
      .get();
  EXPECT_EQ(learned->getNumberOfTemplates(), 0u);
  EXPECT_NE(log.lines.find("getImageCenterArea: The image dimensions (160, 120) are smaller than the required area "
                           "(163, 163)"),
            std::string::npos)
      << log.lines;
  EXPECT_NE(log.lines.find("DOTTrainer::apply: Image too small to generate dots from."), std::string::npos);
}

TEST(DOTCreationPipeline, AFailingRecordEndsTheLoopAndBecomesTheTaskError) {
  auto learned = std::make_shared<DOTTemplateContainer>(22, 22, 7);
  auto loaded = std::make_shared<DOTTemplateContainer>(22, 22, 7);
  // The smoothing has no form for 16-bit grey images.
  auto deep = std::make_shared<ImageGREY16>();
  deep->allocate(Resolution(640, 480));
  DOTCreationPipeline pipeline;
  // The second record could be learned on its own, so the count of zero at the end shows that the
  // loop did not go on after the error.
  Task<void> task = pipeline.asyncTrainDOT({{deep, cameraAt(0.0), learned, loaded, nullptr},
                                            {DOTReinitTest::shapesImage(), cameraAt(0.1), learned, loaded, nullptr}});
  try {
    task.get();
    // Reached only if get() returns normally; without it a lost error would go unnoticed here.
    ADD_FAILURE() << "no error";
  } catch (const InternalError& e) {
    EXPECT_NE(std::string(e.what()).find("Incompatible image types"), std::string::npos) << e.what();
  }
  EXPECT_EQ(learned->getNumberOfTemplates(), 0u);
}

}  // namespace
}  // namespace KRV
