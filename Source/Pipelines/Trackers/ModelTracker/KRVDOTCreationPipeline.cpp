/*
 * Sets the trainer's fixed settings and feeds it learning records one by one, either directly or
 * inside a task that runs the same loop.
 */
#include "ModelTracker/KRVDOTCreationPipeline.h"

#include "ImageProcessing/KRVImageHelper.h"

namespace KRV {

DOTCreationPipeline::DOTCreationPipeline() {
  settingsRatio = 0.83f;
  settingsWidth = 22;
  settingsHeight = 22;
  classNr = 0;
  gradientThreshold = 14;
  hasBinaryImage = true;
  useReliabilityFlag = true;
  skipClustering = false;
}

DOTCreationPipeline::~DOTCreationPipeline() = default;

void DOTCreationPipeline::trainDOT(const std::vector<DOTTrainerFrame>& frames) {
  for (const DOTTrainerFrame& frame : frames) {
    if (!frame.learnedTemplates || !frame.loadedTemplates || !frame.image) continue;
    const DOTTemplateContainer& learned = *frame.learnedTemplates;
    // The area takes its size from the container being filled, so the templates fit its render
    // size.
    const BoundingBox area =
        ImageHelper::getImageCenterArea(*frame.image, learned.getRenderWidth(), learned.getRenderHeight());
    apply(*frame.image, frame.camera, area, frame.centerSource, *frame.learnedTemplates);
  }
}

Task<void> DOTCreationPipeline::asyncTrainDOT(std::vector<DOTTrainerFrame> frames) {
  // The closure owns the records, which keeps their images and containers alive until the task is
  // done; the pipeline itself is held only by pointer.
  return Task<void>([this, frames = std::move(frames)] { trainDOT(frames); });
}

}  // namespace KRV
