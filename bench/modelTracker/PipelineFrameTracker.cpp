/*
 * Turns JSON tracker parameters into configurations and runs the model-tracker pipeline on one
 * image at a time. Poses cross this boundary in metres and are scaled to the model's unit on the
 * way in and back on the way out. A run has to begin with start, which builds the pipeline and
 * stores the calibration that convert copies into each frame; track then advances that pipeline by
 * one step and keeps its result for the status queries.
 */
#include "PipelineFrameTracker.h"

#include <fstream>
#include <stdexcept>
#include <utility>

#include <json/reader.h>
#include <opencv2/imgproc.hpp>

#include "Base/KRVInitIssueList.h"
#include "DataBases/KRVImageCvMat.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV::Bench {

namespace {

/// Millimetres per metre: the configuration's "metric" gives the model's
/// unit in millimetres (1 for "mm", 1000 for "m"), the table compares in
/// metres.
constexpr double kMmPerMetre = 1000.0;

// Only the translation carries a length, so the rotation passes through unchanged.
EuclideanTransform scaled(const OXM::Math::VectorF<double, 3>& translation,
                          const OXM::Math::QuaternionT<double>& rotation, double factor) {
  return EuclideanTransform(
      OXM::Math::VectorF<double, 3>(translation[0] * factor, translation[1] * factor, translation[2] * factor), rotation,
      true);
}

}  // namespace

ModelTrackerConfig demoTrackerConfig(const std::filesystem::path& demoFolder, bool withAutoInit) {
  const std::filesystem::path file = demoFolder / "boxTracker.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Json::Value document;
  std::string errors;
  Json::CharReaderBuilder builder;
  if (!Json::parseFromStream(builder, in, &document, &errors))
    throw std::runtime_error(file.string() + ": " + errors);
  // A missing key yields a null value here, which the object check below rejects. This is a copy,
  // so the edits that follow leave the document alone.
  Json::Value parameters = document["tracker"]["parameters"];
  if (!parameters.isObject()) throw std::runtime_error(file.string() + ": no \"tracker\" \"parameters\"");
  if (withAutoInit) {
    parameters["autoInit"]["cacheDir"] = "file:" + std::filesystem::absolute(demoFolder / "autoInitCache").string() + "/";
  } else {
    parameters.removeMember("workSpaceDefinition");
    parameters.removeMember("autoInit");
  }
  // Replaces any model named in the file, so the box beside the configuration is the one tracked.
  parameters["modelURI"] = "file:" + std::filesystem::absolute(demoFolder / "box.obj").string();
  try {
    return ModelTrackerConfig::parseModelTrackerConfig(parameters, ModelTrackerConfig()).first;
  } catch (const std::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

ModelTrackerConfig defaultTrackerConfig(const std::filesystem::path& objInMetres) {
  Json::Value parameters(Json::objectValue);
  parameters["modelURI"] = "file:" + std::filesystem::absolute(objInMetres).string();
  parameters["metric"] = "m";
  // The PipelineFrameTracker constructor throws on a configuration without this.
  parameters["synchronous"] = true;
  try {
    return ModelTrackerConfig::parseModelTrackerConfig(parameters, ModelTrackerConfig()).first;
  } catch (const std::exception& e) {
    throw std::runtime_error(objInMetres.string() + ": " + e.what());
  }
}

PipelineFrameTracker::PipelineFrameTracker(ModelTrackerConfig config)
    : config_(std::move(config)) {
  if (!config_.synchronous) throw std::invalid_argument("the side-by-side tracker runs synchronously");
  // Written as a negated comparison so that NaN is rejected along with zero and negative values,
  // before the division below.
  if (!(config_.metric > 0.0f)) throw std::invalid_argument("the side-by-side tracker's metric must be positive");
  // A metric of 1 (mm) gives 1000 units per metre, so 0.5 m becomes 500 units; a metric of 1000
  // (m) gives 1.
  unitsPerMetre_ = kMmPerMetre / double(config_.metric);
}

PipelineFrameTracker::~PipelineFrameTracker() = default;

void PipelineFrameTracker::start(const Sequence& sequence, const EuclideanTransform& cameraFromModel) {
  intrinsics_ = sequence.intrinsics;
  config_.initPose = scaled(cameraFromModel.getTranslation(), cameraFromModel.getRotation(), unitsPerMetre_);
  InitIssueList issues;
  // Each start gets a new pipeline and a new model cache, so neither is carried over from an
  // earlier run.
  pipeline_ = std::make_unique<ModelTrackerPipeline>(config_, std::make_shared<ModelCache>(), issues);
  // As a started tracker node does: the render device is made before the
  // first frame.
  pipeline_->prepareRendering();
  // Keeps reportedTracked from answering with the status of the previous run.
  last_ = {};
}

CameraFrameReference PipelineFrameTracker::convert(const cv::Mat& image) const {
  CameraFrameReference reference;
  reference.colorImage = std::make_shared<ImageRGB>();
  reference.greyImage = std::make_shared<ImageGREY>();
  reference.displayImage = std::make_shared<ImageRGBA>();
  reference.colorImage->allocate(unsigned(image.cols), unsigned(image.rows));
  reference.greyImage->allocate(unsigned(image.cols), unsigned(image.rows));
  // cvtColor keeps a destination whose size and type already match, so the images must be
  // allocated to the frame's size before these views are taken.
  cv::Mat colourView = imageToCvMat(*reference.colorImage), greyView = imageToCvMat(*reference.greyImage);
  cv::cvtColor(image, colourView, cv::COLOR_BGR2RGB);
  cv::cvtColor(image, greyView, cv::COLOR_BGR2GRAY);
  reference.intrinsic = intrinsics_;
  reference.displayIntrinsic = intrinsics_;
  reference.cameraPose = EuclideanTransform::identity();
  return reference;
}

std::optional<EuclideanTransform> PipelineFrameTracker::track(const SequenceFrame& frame) {
  return track(convert(frame.image));
}

std::optional<EuclideanTransform> PipelineFrameTracker::track(const CameraFrameReference& view) {
  if (!pipeline_) throw std::logic_error("track before start");
  last_ = pipeline_->trackFrame(config_, prepareTrackingFrames({view}, false), EuclideanTransform::identity());
  // A predicted pose is still returned, so a caller can receive a pose while reportedTracked is
  // false.
  if (last_.status == TrackingStatus::NoPose || !last_.pose.isValid()) return std::nullopt;
  return scaled(last_.pose.getTranslation(), last_.pose.getRotation(), 1.0 / unitsPerMetre_);
}

}  // namespace KRV::Bench
