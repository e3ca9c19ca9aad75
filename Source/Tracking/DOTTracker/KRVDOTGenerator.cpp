/*
 * Learns DOT templates from a model rendered at a list of poses. Each pose is rendered to an edge
 * image, binarised and turned into gradients; the first pass learns one template at the view
 * centre, and an optional second pass adds templates at textured spots. The container is clustered
 * once after both passes. Progress and cancellation go through atomics, while the edge and
 * smoothing images are shared by all renders of a generator, so renders on the same object must
 * not overlap.
 */
#include "DOTTracker/KRVDOTGenerator.h"

#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "Base/KRVLog.h"
#include "DOTTracker/KRVDOTCornerTemplates.h"
#include "DOTTracker/KRVDOTHelper.h"
#include "DOTTracker/KRVDOTTrainer.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVDOTGenerator";
// Edge pixels of the renderer's edge image are bright; everything below is dropped.
constexpr int32_t kEdgeThreshold = 140;
constexpr uint32_t kGradientThreshold = 1;

void clearTo(ImageGREY& image, uint64_t width, uint64_t height) {
  image.allocate(width, height);
  image.clear();
}

}  // namespace

DOTGenerator::DOTGenerator(const Configuration& settings) : configuration(settings) {}

DOTGenerator::~DOTGenerator() = default;

// The last 5 percent are held back until clustering is done. With 10 poses and two passes, 5
// processed poses give 5 / 20 · 0.95 = 0.2375. A total of 0, as with an empty pose list, reads as
// 0.95 instead of dividing by zero.
double DOTGenerator::getProgress() const {
  if (finished.load()) return 1.0;
  const uint64_t total = totalPoses.load();
  if (total == 0) return 0.95;
  return static_cast<double>(processedPoses.load()) / static_cast<double>(total) * 0.95;
}

// Only sets a flag, which generate looks at after each pose; the pose in progress is still
// completed.
void DOTGenerator::cancel() { cancelRequested.store(true); }

IntrinsicData DOTGenerator::makeTemplateIntrinsics(const IntrinsicData& real, uint32_t width, uint32_t height) {
  IntrinsicData intrinsics = IntrinsicData::makeGuessed(Resolution(width, height));
  // The view has the real camera's horizontal field of view and square
  // pixels: the normalised fy is brought from the real camera's aspect ratio
  // to the view's.
  const double realAspect = static_cast<double>(real.getWidth()) / static_cast<double>(real.getHeight());
  const double viewAspect = static_cast<double>(width) / static_cast<double>(height);
  intrinsics.setFxNorm(real.getFxNorm());
  // For a 640 × 480 camera with fx 1 and fy 4/3 in normalised units, a square view gets fy 4/3 /
  // (4/3) · 1 = 1, so both focal lengths are equal in pixels.
  intrinsics.setFyNorm(real.getFyNorm() / realAspect * viewAspect);
  return intrinsics;
}

DOTGenerator::RenderedView DOTGenerator::render(const Camera& camera, const ModelMap& models,
                                                const EdgeRenderParameters& parameters, FrameSequenceWriter* writer) {
  RenderedView view;
  EdgeRenderOutputs outputs;
  outputs.edgeDebug = &renderedEdges;
  outputs.depth = &view.depth;
  if (!renderer.renderOneFrame(outputs, camera, models, parameters)) {
    // Nothing was rendered for this camera: an empty view, never the edges of the previous one.
    const IntrinsicData& intrinsics = camera.getIntrinsicData();
    clearTo(renderedEdges, intrinsics.getWidth(), intrinsics.getHeight());
    view.depth.allocate(intrinsics.getWidth(), intrinsics.getHeight());
    view.depth.clear();
  }
  // The gradients are taken from the binarised edges, not from the renderer's grey values, so this
  // order matters.
  ImageHelper::binarize(renderedEdges, kEdgeThreshold, view.edges);
  DOTHelper::preprocessInputImage(view.edges, kGradientThreshold, view.gradients, smoothed);
  if (writer) {
    ColorDepthImagePair frame;
    frame.image.allocate(view.edges.getWidth(), view.edges.getHeight());
    const PixelGREY* grey = view.edges.getPixels();
    PixelRGBA* rgba = frame.image.getPixels();
    // Debug frames show the binarised edges: the grey value is repeated in all three colour
    // channels with full opacity.
    for (std::size_t i = 0; i < view.edges.getPixelCount(); ++i) rgba[i] = PixelRGBA{grey[i].value, grey[i].value, grey[i].value, 255};
    writer->writeFrames({frame});
  }
  return view;
}

DOTGenerator::RenderedView DOTGenerator::renderView(const Camera& camera, const ModelMap& models,
                                                    FrameSequenceWriter* writer) {
  return render(camera, models, configuration.renderParameters(), writer);
}

// Passes no writer, so views rendered with explicit parameters never appear in the debug sequence.
DOTGenerator::RenderedView DOTGenerator::renderView(const Camera& camera, const ModelMap& models,
                                                    const EdgeRenderParameters& parameters) {
  return render(camera, models, parameters, nullptr);
}

std::unique_ptr<DOTTemplateContainer> DOTGenerator::generate(const ModelMap& models,
                                                             const std::vector<EuclideanTransform>& poses,
                                                             const IntrinsicData& intrinsics) {
  std::unique_ptr<FrameSequenceWriter> writer;
  if (configuration.writeDebug)
    writer = std::make_unique<FrameSequenceWriter>(makeUniqueDirectoryName(configuration.debugDirectory),
                                                   configuration.debugFilePrefix, configuration.debugFileType);

  // Both passes count into the progress, so that it stays within [0, 1].
  const uint64_t passes = configuration.useCornerDetector ? 2 : 1;
  // The counter is cleared before finished, so that a reader polling at the start of a second run
  // doesn't see the old count as nearly done. A cancel request made before this point is
  // discarded.
  processedPoses.store(0);
  finished.store(false);
  cancelRequested.store(false);
  totalPoses.store(poses.size() * passes);

  auto container = std::make_unique<DOTTemplateContainer>(22, 22, 7);
  const uint32_t width = container->getRenderWidth(), height = container->getRenderHeight();
  const IntrinsicData templateIntrinsics = makeTemplateIntrinsics(intrinsics, width, height);
  const Point centre(width * 0.5, height * 0.5, 0.0, 1.0);

  // Counts the pose just handled, then consumes a pending cancel request. On true, generate
  // returns nullptr and finished stays false.
  auto cancelled = [&] {
    processedPoses.fetch_add(1);
    if (!cancelRequested.load()) return false;
    cancelRequested.store(false);
    return true;
  };

  for (const EuclideanTransform& pose : poses) {
    const Camera camera(templateIntrinsics, pose);
    const RenderedView view = renderView(camera, models, writer.get());
    const float depth = getDepth(view.depth, static_cast<int>(centre.getX()), static_cast<int>(centre.getY()), 0);
    const std::shared_ptr<DOTemplate> learned =
        DOTTrainer::createTemplate(22, 22, 0, view.gradients, camera, centre, configuration.useReliabilityFlag, depth,
                                   1.0f / 255.0f);
    // Poses whose view gave no valid template are skipped silently here and show up only in the
    // ratio logged below.
    if (learned->isValid()) container->addTemplate(learned, true);
    if (cancelled()) return nullptr;
  }
  // The share of poses that gave a template is that of the first pass.
  const uint32_t learnedFromPoses = container->getNumberOfTemplates();

  if (configuration.useCornerDetector)
    for (const EuclideanTransform& pose : poses) {
      // Renders with the given intrinsics rather than the template ones: here the whole camera
      // view is searched for spots, and findCornerCenters finds none in a view smaller than 168
      // pixels either way.
      const Camera camera(intrinsics, pose);
      const RenderedView view = renderView(camera, models, writer.get());
      createCornerTemplates(*container, view.gradients, view.depth, camera, configuration.useReliabilityFlag);
      if (cancelled()) return nullptr;
    }

  KRV_LOG(LOG_DEBUG, kSource, "%d of %zu Poses have successfully been learned\n", static_cast<int>(learnedFromPoses),
          poses.size());
  if (!poses.empty()) {
    const double ratio = static_cast<double>(learnedFromPoses) / static_cast<double>(poses.size());
    // Exactly three quarters is still accepted: 75 of 100 poses give no warning, 74 do. The empty
    // check above keeps the ratio from being 0 / 0.
    if (0.75 > ratio)
      KRV_LOG(LOG_WARNING, kSource,
              "AutoInit: Only %4.2f %% of the poses of the WorkSpace could be used. Please adjust your WorkSpace in a "
              "way, that the object is always visible and not too far away.\n",
              ratio * 100.0);
  }
  // Clustering waits until here because createCornerTemplates adds its templates without
  // clustering. finished is set only afterwards, so a progress of 1 means that the clustering is
  // over too.
  container->cluster(4);
  finished.store(true);
  writer.reset();
  return container;
}

}  // namespace KRV
