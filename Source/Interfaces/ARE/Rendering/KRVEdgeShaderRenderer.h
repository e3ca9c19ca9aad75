#pragma once

// Renders the edges of a tracked object's models, seen by a camera, through
// the render engine's edge renderer and copies the results the caller asks
// for into SDK images. The trackers own one each and call it once per frame
// or learned pose; it is used by one thread at a time.
//
// Edge depth: the camera distance of the near side of every depth, normal or
// colour edge (positive), of the far side (negative), 0 elsewhere.

#include <cstdint>
#include <memory>

#include "ARE/ARERenderer.h"
#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Rendering/KRVEdgeRenderModels.h"
#include "Rendering/KRVEdgeRenderParameters.h"

namespace KRV {

/// The images a render fills; a null target is not produced. Depth images
/// get the camera, the render's near and far distances and the format
/// LINEAR_DEPTH.
struct KW_EXPORT EdgeRenderOutputs {
  /// Signed camera distance of the edge pixels.
  ImageZBuffer* edgeDepth = nullptr;
  /// The first byte of the engine's edge debug image.
  ImageGREY* edgeDebug = nullptr;
  /// The normals as colours, byte = trunc(c · 127.5 + 127.5).
  ImageRGB* normalDebug = nullptr;
  /// Normal x, y, z and camera distance per pixel.
  Image3Df* normals = nullptr;
  /// The camera distance of the nearest model surface.
  ImageZBuffer* depth = nullptr;
  /// The camera distance of the nearest occluder (only with occluders).
  ImageZBuffer* occluderDepth = nullptr;
  /// The model id per pixel.
  ImageGREY32* modelIDs = nullptr;
};

class KW_EXPORT EdgeShaderRenderer {
 public:
  /// Plain edge renderer.
  static constexpr int32_t PlainMode = 0;
  /// Occluding edge renderer.
  static constexpr int32_t OccluderMode = 1;

  explicit EdgeShaderRenderer(bool verifyLaplaceResult);
  ~EdgeShaderRenderer();
  EdgeShaderRenderer(const EdgeShaderRenderer&) = delete;
  EdgeShaderRenderer& operator=(const EdgeShaderRenderer&) = delete;

  /// Makes the engine renderer for this mode unless the current one has it; a
  /// current one of another size is resized, so its shaders are not compiled
  /// again. False (logged) when the engine gives none.
  bool init(uint64_t width, uint64_t height, int32_t mode);

  /// One render at the intrinsics' resolution. Without enabled models the
  /// present outputs are cleared (the normal debug image to 128) and true is
  /// returned. False, with no output touched, when no renderer can be made or
  /// the camera pose is not valid.
  bool renderOneFrame(EdgeRenderOutputs& outputs, const Camera& camera, const EdgeRenderModels& models,
                      const EdgeRenderParameters& parameters);
  /// The same for the models of a tracked object's model map.
  bool renderOneFrame(EdgeRenderOutputs& outputs, const Camera& camera, const ModelMap& models,
                      const EdgeRenderParameters& parameters) {
    return renderOneFrame(outputs, camera, EdgeRenderModels::fromModelMap(models), parameters);
  }

  /// The engine renderer in use; null before the first render.
  const ARE::EdgeRenderer* getRenderer() const { return renderer.get(); }
  int32_t getMode() const { return mode; }

 private:
  void copyOutputs(EdgeRenderOutputs& outputs, const Camera& camera, float nearPlane, float farPlane);

  uint64_t width = 0;
  uint64_t height = 0;
  std::unique_ptr<ARE::EdgeRenderer> renderer;
  int32_t mode = PlainMode;
  bool verifyLaplaceResult;
};

}  // namespace KRV
