#pragma once

// Our model tracker as a row of the side-by-side: the model-tracker pipeline
// run synchronously on each frame, one tracking step per frame, starting from
// the pose it is given. Frames come in BGR with the sequence's calibration in
// the SDK's pixel convention, which the pipeline takes unchanged.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "DataBases/KRVImage.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVPipelineData.h"
#include "SideBySideTable.h"

namespace KRV::Bench {

/// The demo tracker's parameters from "boxTracker.json" in `demoFolder`,
/// tracking "box.obj" beside it (millimetres). Without `withAutoInit` its
/// auto-init and workspace are left out: the side-by-side starts from the
/// true first pose and never searches. With it, the auto-init reads its
/// templates from "autoInitCache/" beside the configuration.
/// Throws std::runtime_error naming the file when it cannot be read or parsed.
ModelTrackerConfig demoTrackerConfig(const std::filesystem::path& demoFolder, bool withAutoInit = false);

/// The tracker's defaults for a model in metres: only "modelURI" and
/// "metric" set, run synchronously as every row of the side-by-side is.
ModelTrackerConfig defaultTrackerConfig(const std::filesystem::path& objInMetres);

class PipelineFrameTracker : public FrameTracker {
 public:
  /// `config` must be synchronous; poses are handed in and out in metres,
  /// the pipeline's in the model's unit ("metric").
  explicit PipelineFrameTracker(ModelTrackerConfig config);
  ~PipelineFrameTracker() override;

  std::string name() const override { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  /// A new pipeline whose init pose is `cameraFromModel` (metres).
  void start(const Sequence& sequence, const EuclideanTransform& cameraFromModel) override;
  /// The step's pose in metres; nothing when the step found no pose.
  std::optional<EuclideanTransform> track(const SequenceFrame& frame) override;
  /// The same on a frame converted before, for timing the tracker alone.
  std::optional<EuclideanTransform> track(const CameraFrameReference& view);
  /// The BGR frame as the pipeline's input: new colour and grey images with
  /// the sequence's calibration (after start).
  CameraFrameReference convert(const cv::Mat& image) const;

  /// The last step's state was "tracked" (not predicted).
  bool reportedTracked() const override { return last_.status == TrackingStatus::Tracked; }

  /// The last step's result, e.g. for its status.
  const ModelTrackerPipeline::PipelineResult& lastResult() const { return last_; }

 private:
  ModelTrackerConfig config_;
  /// Model units per metre.
  double unitsPerMetre_ = 1.0;
  IntrinsicData intrinsics_;
  std::unique_ptr<ModelTrackerPipeline> pipeline_;
  ModelTrackerPipeline::PipelineResult last_;
  std::string name_ = "Korvelle model tracker";
};

}  // namespace KRV::Bench
