#pragma once

// The DOT re-initialiser's trainer: a DOT trainer with a learning loop that
// learns one template per learning record, at the centre of the record's
// image, on the calling thread or as a background task.

#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DOTTracker/KRVDOTTrainer.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "PlatformUtils/KRVTask.h"

namespace KRV {

class KW_EXPORT DOTCreationPipeline : public DOTTrainer {
 public:
  /// One learning record, copied into the task.
  struct DOTTrainerFrame {
    std::shared_ptr<Image> image;
    /// The view's intrinsics at the image's resolution and the learning pose.
    Camera camera;
    /// Receives the new templates.
    std::shared_ptr<DOTTemplateContainer> learnedTemplates;
    /// The owner's loaded container; the loop only requires it to be present.
    std::shared_ptr<DOTTemplateContainer> loadedTemplates;
    /// Points to learn at instead of the image centre; empty for one template at the centre.
    std::shared_ptr<const DOTCenterPoints> centerSource;
  };

  DOTCreationPipeline();
  ~DOTCreationPipeline() override;

  /// Learns the records in order on the calling thread. Records without an
  /// image or without both containers are skipped; the first failure ends
  /// the loop and passes to the caller.
  void trainDOT(const std::vector<DOTTrainerFrame>& frames);

  /// trainDOT on a copy of the records as a background task; a failure
  /// becomes the task's exception. The pipeline must outlive the task.
  Task<void> asyncTrainDOT(std::vector<DOTTrainerFrame> frames);
};

}  // namespace KRV
