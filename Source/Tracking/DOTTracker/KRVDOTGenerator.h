#pragma once

// Learns a DOT template container for automatic initialisation: renders the
// objects' models at every workspace pose with a small square camera of the
// real camera's field of view, computes the gradients of each rendered edge
// image and learns one template per pose at the centre of the view;
// optionally a second pass learns further templates at textured spots of
// full-size renders. Progress can be read and the run cancelled from another
// thread; the rendered edge images can be written to a folder.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImageZBuffer.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "Rendering/KRVEdgeRenderParameters.h"
#include "Rendering/KRVEdgeShaderRenderer.h"

namespace KRV {

class FrameSequenceWriter;
class ModelMap;

class KW_EXPORT DOTGenerator {
 public:
  /// The generator's part of the "autoInit" settings.
  struct KW_EXPORT Configuration {
    /// Keep the reliability bit in the learned templates.
    bool useReliabilityFlag = true;
    /// Run the corner-template pass.
    bool useCornerDetector = false;
    // The rendering parameters, taken from the model tracker's settings.
    double laplaceThreshold = 5.0;
    /// The model tracker's "normalThreshold" times 8.
    double normalThreshold = 8000.0;
    double textureColorSensitivity = 0.0;
    float metric = 1.0f;
    /// Write every rendered edge image.
    bool writeDebug = false;
    /// Kept and written back; the generator does not use it.
    bool writeDebugExtended = false;
    std::string debugDirectory = "local-storage-dir:/Korvelle/AutoInit/DebugImages";
    std::string debugFilePrefix = "EdgeImage_";
    /// With the leading dot.
    std::string debugFileType = ".png";

    /// laplaceThreshold, normalThreshold, textureColorSensitivity and metric.
    EdgeRenderParameters renderParameters() const;
  };

  /// One rendered pose: the edges (0 or 255), their gradient images and the depth.
  struct KW_EXPORT RenderedView {
    ImageGREY edges;
    GradientImages gradients;
    ImageZBuffer depth{LINEAR_DEPTH};
  };

  explicit DOTGenerator(const Configuration& configuration);
  ~DOTGenerator();
  DOTGenerator(const DOTGenerator&) = delete;
  DOTGenerator& operator=(const DOTGenerator&) = delete;

  /// Learns a clustered container from renders of `models` at `poses` (camera
  /// from model) for a camera with `intrinsics`; none when cancelled. Runs on
  /// the caller's thread. Poses whose view gives no valid template are
  /// skipped; a warning reports when fewer than 75 % of the poses gave one.
  std::unique_ptr<DOTTemplateContainer> generate(const ModelMap& models, const std::vector<EuclideanTransform>& poses,
                                                 const IntrinsicData& intrinsics);
  /// 1.0 after a finished run, else the share of the views handled times
  /// 0.95 (0.95 before any run). Both passes count, so it stays in [0, 1].
  double getProgress() const;
  /// Stops the run after the view in progress; may be called from any thread.
  void cancel();
  bool isFinished() const { return finished.load(); }

  /// Renders the models' edges for the camera with the configured rendering
  /// parameters and makes the view's binary edges, gradients and depth; the
  /// edges go to `writer` as one frame when one is given. A render that
  /// cannot be made (no device, a camera pose that is not valid) gives an
  /// empty view of the camera's size, from which no template is learned.
  RenderedView renderView(const Camera& camera, const ModelMap& models, FrameSequenceWriter* writer);
  /// The same with other rendering parameters and no writer.
  RenderedView renderView(const Camera& camera, const ModelMap& models, const EdgeRenderParameters& parameters);

  /// The square learning camera of a template view of `width` × `height`
  /// pixels: guessed intrinsics with the real camera's normalised fx and
  /// its fy divided by the view's aspect ratio.
  static IntrinsicData makeTemplateIntrinsics(const IntrinsicData& real, uint32_t width, uint32_t height);

  /// The settings read from an "autoInit" object over `defaults`. The
  /// rendering parameters come from the model tracker's `rendering` (its
  /// normal threshold times 8); "laplaceThreshold", "normalThreshold" and
  /// "textureColorSensitivity" in the object only add a deprecation issue
  /// (code 20). A value that is null or no object reads as an empty object.
  /// Values of the wrong kind throw the parameter exceptions naming the key.
  static std::pair<Configuration, InitIssueList> parseConfiguration(const Json::Value& autoInit,
                                                                    const EdgeRenderParameters& rendering,
                                                                    const Configuration& defaults);
  /// "writeDebug", "writeDebugExtended", "writeDebugPath" (folder "/" prefix),
  /// "writeDebugFileType" (without the dot), "useCornerDetector", "useReliabilityFlag".
  static Json::Value toJson(const Configuration& configuration);

  /// The depth of a rendered view near pixel (x, y); a depth counts where it
  /// lies strictly between the image's clipping distances. With
  /// r = min(x, W − x, y, H − y): mode 0 averages the valid depths of the
  /// first square window (sides 1, 3, … up to 2r − 2) that has any; mode 1
  /// walks up to 2r − 2 steps left, right, up and down (never past the image
  /// border) and averages the first valid depth of each direction when all
  /// four find one. 0 when nothing is found; other modes log a warning and
  /// give 0.
  static float getDepth(const ImageZBuffer& depth, int x, int y, int mode);

 private:
  RenderedView render(const Camera& camera, const ModelMap& models, const EdgeRenderParameters& parameters,
                      FrameSequenceWriter* writer);

  EdgeShaderRenderer renderer{false};
  ImageGREY renderedEdges;
  ImageGREY smoothed;
  std::atomic<uint64_t> processedPoses{0};
  std::atomic<uint64_t> totalPoses{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelRequested{false};
  Configuration configuration;
};

}  // namespace KRV
