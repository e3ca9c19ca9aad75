/*
 * Draws a frame's models with a cached engine renderer and copies the requested buffers into the
 * caller's images. A frame without a valid box is answered by clearing images, with no engine
 * involved. Otherwise init settles which renderer is used and at what size, the matrices, output
 * flags, clip planes and thresholds are set on it, and only then does it render. copyOutputs comes
 * last because it reads the results of that render and takes the image size from the members init
 * stored. The mode member also records which concrete renderer class is held, which decides the
 * cast used for rendering.
 */
#include "Rendering/KRVEdgeShaderRenderer.h"

#include <algorithm>
#include <cstring>

#include <Eigen/Geometry>

#include "Base/KRVLog.h"
#include "ImageProcessing/KRVGLProjection.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Interfaces/ARE/Rendering/KRVEdgeShaderRenderer";

void logError(const char* text) { KRV_LOG(LOG_ERROR, kSource, "%s", text); }

// Gives a depth image what is needed to interpret its values: the camera, the clip distances and
// the linear format.
void setDepthCamera(ImageZBuffer& image, const Camera& camera, float nearPlane, float farPlane) {
  image.setCamera(camera, nearPlane, farPlane);
  image.setFormat(LINEAR_DEPTH);
}

/// Copies one float of every `stride` floats, starting at `offset`.
void copyChannel(ImageZBuffer& target, const float* source, size_t pixels, size_t stride, size_t offset) {
  PixelFLOAT* out = target.getPixels();
  for (size_t i = 0; i < pixels; ++i) out[i].value = source[i * stride + offset];
}

uint8_t normalDebugByte(float component) {
  // Unit normals map to 0..255; anything else (a NaN included) is held inside.
  const float value = component * 127.5f + 127.5f;
  // The negated comparison also catches a NaN, which fails every comparison, so it returns 0
  // before reaching the cast. Of the regular values, −1 gives 0, 0 gives 127 (127.5 truncated) and
  // 1 gives 255.
  if (!(value >= 0.0f)) return 0;
  return static_cast<uint8_t>(std::min(value, 255.0f));
}

template <class ImageType>
void allocateAndClear(ImageType* image, uint32_t w, uint32_t h) {
  // A null image is an output the caller did not ask for.
  if (!image) return;
  image->allocate(w, h);
  image->clear();
}

}  // namespace

EdgeShaderRenderer::EdgeShaderRenderer(bool verifyLaplaceResult) : verifyLaplaceResult(verifyLaplaceResult) {}

EdgeShaderRenderer::~EdgeShaderRenderer() = default;

bool EdgeShaderRenderer::init(uint64_t newWidth, uint64_t newHeight, int32_t newMode) {
  // Another mode needs another renderer class, so a resize is tried only when the mode is
  // unchanged.
  if (renderer && newMode == mode) {
    if (newWidth == width && newHeight == height) return true;
    // The zoomed renders change size from frame to frame: the renderer keeps
    // its compiled shaders and only makes new targets. One that cannot is
    // made anew below.
    if (renderer->resize(newWidth, newHeight)) {
      width = newWidth, height = newHeight;
      return true;
    }
  }
  // Stored before creation is known to succeed. After a failure the renderer is null, so a
  // repeated call with the same values does not take the early return above but tries again.
  width = newWidth, height = newHeight, mode = newMode;
  // Releases the old renderer first, so that the two never exist side by side.
  renderer.reset();
  if (mode == OccluderMode) {
    renderer = ARE::OccludingEdgeRenderer::create(width, height, verifyLaplaceResult);
    if (!renderer) logError("EdgeShaderRenderer::init: Failed to create \"OcculisionEdgePreciseRenderer\"\n");
  } else {
    renderer = ARE::PlainEdgeRenderer::create(width, height, verifyLaplaceResult);
    if (!renderer) logError("EdgeShaderRenderer::init: Failed to create \"EdgePreciseRenderer\"\n");
  }
  return renderer != nullptr;
}

bool EdgeShaderRenderer::renderOneFrame(EdgeRenderOutputs& outputs, const Camera& camera,
                                        const EdgeRenderModels& models, const EdgeRenderParameters& parameters) {
  const IntrinsicData& intrinsics = camera.getIntrinsicData();
  const uint32_t w = intrinsics.getWidth();
  const uint32_t h = intrinsics.getHeight();

  // Tested before init and before the pose check, so a frame with nothing enabled succeeds even
  // without an engine renderer or a valid pose.
  if (!ARE::isValidBoundingBox(models.boundingBox)) {
    // Widened to 64 bits before multiplying: 65536 · 65536 would wrap to 0 in 32 bits and pass for
    // an empty image.
    if (static_cast<uint64_t>(w) * h == 0) return true;
    if (outputs.normalDebug) {
      outputs.normalDebug->allocate(w, h);
      std::memset(outputs.normalDebug->getData(), 128, static_cast<size_t>(w) * h * sizeof(PixelRGB));
    }
    allocateAndClear(outputs.normals, w, h);
    allocateAndClear(outputs.edgeDebug, w, h);
    for (ImageZBuffer* image : {outputs.edgeDepth, outputs.depth}) {
      if (!image) continue;
      image->allocate(w, h);
      // There is no box to derive the planes from, so fixed distances stand in for them.
      setDepthCamera(*image, camera, 1.0f, 1000.0f);
      image->clear();
    }
    allocateAndClear(outputs.modelIDs, w, h);
    return true;
  }

  // The metric is millimetres per model unit, so its inverse converts millimetres to model units:
  // models in metres have metric 1000 and pass 0.001. The box also covers the enabled occluders.
  const NearFarPlanes planes = computeNearFarPlanes(camera, models.boundingBox, 1.0f / parameters.metric);
  // Must precede every setter below, since it may replace the renderer and settings made earlier
  // would be lost with the old one.
  if (!init(w, h, models.hasOccluder ? OccluderMode : PlainMode)) {
    logError("EdgeShaderRenderer::renderOneFrame: Could not initialize the renderer\n");
    return false;
  }
  // Checked after init, so a frame refused here may already have resized or replaced the renderer,
  // though no output image has changed.
  if (!camera.getExtrinsicData().isValid()) {
    KRV_LOG(LOG_DEBUG, kSource, "%s", "EdgeShaderRenderer::renderOneFrame: Camera from Model transform is not valid!\n");
    return false;
  }

  const std::array<float, 16> view = makeGLViewMatrix(camera.getExtrinsicData());
  const std::array<float, 16> projection = makeGLProjectionMatrix(intrinsics, planes);
  // The array is column-major, as is Eigen's default matrix storage, so it is mapped without a
  // transpose. The projection needs the Projective type because its last row is not 0, 0, 0, 1.
  renderer->setViewMatrix(Eigen::Affine3f(Eigen::Map<const Eigen::Matrix4f>(view.data())));
  renderer->setProjectionMatrix(Eigen::Projective3f(Eigen::Map<const Eigen::Matrix4f>(projection.data())));

  // Edge depth is requested on every render, even when the caller passes no image for it.
  uint32_t flags = ARE::EdgeRenderer::EdgeDepth;
  // These four images share one flag because normals and distance come as four floats per pixel.
  if (outputs.normalDebug || outputs.normals || outputs.depth || outputs.occluderDepth)
    flags |= ARE::EdgeRenderer::NormalsAndDepth;
  if (outputs.edgeDebug) flags |= ARE::EdgeRenderer::EdgeDebugImage;
  if (outputs.modelIDs) flags |= ARE::EdgeRenderer::ModelIDs;
  renderer->setOutputs(flags);

  renderer->setClipPlanes(planes.nearPlane, planes.farPlane);
  // Background pixels of the normals-and-depth image lie beyond any surface.
  const float clear[4] = {0.0f, 0.0f, 0.0f, 2.0f * planes.farPlane};
  // The fourth value belongs to the distance channel, read later at offset 3: a far plane of 500
  // clears it to 1000.
  std::copy(clear, clear + 4, renderer->clearColor);

  const EdgeThresholds thresholds = makeEdgeThresholds(parameters);
  renderer->setLaplaceThreshold(thresholds.laplace);
  renderer->setNormalThreshold(thresholds.normal);
  renderer->setColorEdgeThreshold(thresholds.colorEdge);

  // init creates the occluding class for this mode and the plain class otherwise; both casts below
  // rely on that pairing.
  if (mode == OccluderMode) {
    auto* occluding = dynamic_cast<ARE::OccludingEdgeRenderer*>(renderer.get());
    occluding->render(models.nodes, models.modelIds, models.occluders);
    // Filled here and not in copyOutputs because the image comes from the occluding class. A plain
    // render leaves this target untouched.
    if (outputs.occluderDepth) {
      ImageZBuffer& target = *outputs.occluderDepth;
      target.allocate(w, h);
      if (const float* image = occluding->getOccluderNormalsAndDepth())
        copyChannel(target, image, static_cast<size_t>(w) * h, 4, 3);
      setDepthCamera(target, camera, planes.nearPlane, planes.farPlane);
    }
  } else {
    static_cast<ARE::PlainEdgeRenderer*>(renderer.get())->render(models.nodes, models.modelIds);
  }

  // Returns no status, so a copy that fails does not change the result of the frame.
  copyOutputs(outputs, camera, planes.nearPlane, planes.farPlane);
  return true;
}

void EdgeShaderRenderer::copyOutputs(EdgeRenderOutputs& outputs, const Camera& camera, float nearPlane,
                                     float farPlane) {
  // Both members were set from 32-bit image sizes in renderOneFrame, so narrowing them loses
  // nothing.
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const size_t pixels = static_cast<size_t>(w) * h;

  // Outputs kept in the engine's layout are read straight into the images.
  if (outputs.edgeDepth) {
    outputs.edgeDepth->allocate(w, h);
    renderer->copyOutput(ARE::EdgeRenderer::EdgeDepth, outputs.edgeDepth->getData(), pixels * sizeof(float));
    setDepthCamera(*outputs.edgeDepth, camera, nearPlane, farPlane);
  }

  if (outputs.edgeDebug) {
    outputs.edgeDebug->allocate(w, h);
    if (const unsigned char* image = renderer->getEdgeDebugImage()) {
      PixelGREY* out = outputs.edgeDebug->getPixels();
      // The engine image has four bytes per pixel, so pixel 2 is taken from byte 8.
      for (size_t i = 0; i < pixels; ++i) out[i].value = image[i * 4];
    } else {
      logError("EdgeShaderRenderer::copyDebugImage: Could not acquire edge debug image from edgeShader!\n");
    }
  }

  // The normals image is the engine's image unchanged, read straight into
  // it; the debug and depth images take channels of it, or of the engine's
  // host copy without it, so the image is read back once.
  bool normalsCopied = false;
  // Points into the caller's normals image or the engine's host copy. Null tells the debug and
  // depth steps below that there is nothing to read.
  const float* normalsAndDepth = nullptr;
  if (outputs.normals) {
    outputs.normals->allocate(w, h);
    // The reads below step four floats per pixel through this image, so Pixel3Df has to stay four
    // floats in size.
    normalsCopied = renderer->copyOutput(ARE::EdgeRenderer::NormalsAndDepth, outputs.normals->getData(),
                                         pixels * sizeof(Pixel3Df));
    if (normalsCopied) normalsAndDepth = static_cast<const float*>(outputs.normals->getData());
  } else if (outputs.normalDebug || outputs.depth) {
    normalsAndDepth = renderer->getNormalsAndDepth();
  }

  if (outputs.normalDebug) {
    if (normalsAndDepth) {
      outputs.normalDebug->allocate(w, h);
      PixelRGB* out = outputs.normalDebug->getPixels();
      for (size_t i = 0; i < pixels; ++i) {
        out[i].r = normalDebugByte(normalsAndDepth[i * 4]);
        out[i].g = normalDebugByte(normalsAndDepth[i * 4 + 1]);
        out[i].b = normalDebugByte(normalsAndDepth[i * 4 + 2]);
      }
    } else {
      logError("EdgeShaderRenderer::copyNormalDebugImage: Could not acquire normal image from edgeShader!\n");
    }
  }

  if (outputs.normals && !normalsCopied)
    logError("EdgeShaderRenderer::copyNormalImage: Could not acquire normal image from edgeShader!\n");

  if (outputs.depth) {
    outputs.depth->allocate(w, h);
    if (normalsAndDepth) {
      // Distance is the last of each four floats: pixel 0 reads float 3, pixel 1 reads float 7.
      copyChannel(*outputs.depth, normalsAndDepth, pixels, 4, 3);
      setDepthCamera(*outputs.depth, camera, nearPlane, farPlane);
    } else {
      logError("copyDepthChannel: Image was empty.\n");
    }
  }

  if (outputs.modelIDs) {
    outputs.modelIDs->allocate(w, h);
    if (!renderer->copyOutput(ARE::EdgeRenderer::ModelIDs, outputs.modelIDs->getData(), pixels * sizeof(uint32_t)))
      logError("EdgeShaderRenderer::copyModelIDImage: Could not acquire modelID image from edgeShader!\n");
  }
}

}  // namespace KRV
