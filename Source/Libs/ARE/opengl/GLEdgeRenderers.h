#pragma once

// The OpenGL edge renderers. A model pass draws every model into normals and
// camera distance, texture colour, model id and depth; an edge pass then runs
// the edge classification over a full-screen rectangle. The occluding
// renderer also draws its occluders into a pass of their own and drops the
// edges behind them.

#include <array>
#include <atomic>
#include <cstdint>

#include "ARE/ARERenderer.h"
#include "ARE/opengl/GLDrawer.h"

namespace ARE {

/// The passes and the full-screen rectangle both edge renderers share.
class KW_EXPORT GLEdgeRendering {
 public:
  GLEdgeRendering(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height, bool verify,
                  bool occluding);
  ~GLEdgeRendering();

  GLEdgeRendering(const GLEdgeRendering&) = delete;
  GLEdgeRendering& operator=(const GLEdgeRendering&) = delete;

  struct Settings {
    const float* clearColor;
    const Eigen::Affine3f& view;
    const Eigen::Projective3f& projection;
    float laplaceThreshold, normalThreshold, colorEdgeThreshold;
    uint32_t outputs;
  };

  /// The render closure: the model pass, then (occluding) the occluder pass,
  /// then the edge pass, as far as the outputs need them.
  void render(const Settings& settings, const std::vector<Model>& models, const std::vector<ModelID>& modelIds,
              const std::vector<Model>* occluders);
  /// EdgeRenderer::resize for both renderers.
  bool resize(unsigned long width, unsigned long height);

  /// How many edge renderings (their passes, targets and buffers) this
  /// process has made.
  static uint64_t renderingsMade() { return madeCount.load(); }

  GLRenderPass& modelPass() { return *drawer.getRenderPasses()[0]; }
  GLRenderPass& occluderPass() { return *drawer.getRenderPasses()[1]; }
  GLRenderPass& edgePass() { return *drawer.getRenderPasses().back(); }

 private:
  /// The edge pass; `colour` chooses the program with the colour test.
  void performShaderOnTexture(const Settings& settings, bool colour);

  static std::atomic<uint64_t> madeCount;

  GLuint quadBuffer = 0;
  static constexpr std::array<float, 12> quadVertices = {-1, 1, 1, 1, 1, -1, 1, -1, -1, -1, -1, 1};
  bool occluding;
  GLDrawer drawer;
};

class KW_EXPORT GLPlainEdgeRenderer : public PlainEdgeRenderer {
 public:
  GLPlainEdgeRenderer(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height,
                      bool verifyLaplaceResult);

  void render(const std::vector<Model>& models, const std::vector<ModelID>& modelIds) override;
  float* getNormalsAndDepth() override;
  float* getEdgeDepth() override;
  unsigned char* getEdgeDebugImage() override;
  uint32_t* getModelIDs() override;
  bool copyOutput(uint32_t flag, void* destination, size_t bytes) override;
  void setOutputs(uint32_t flags) override;
  bool isOutputEnabled(uint32_t flags) const override;
  bool resize(unsigned long width, unsigned long height) override { return rendering.resize(width, height); }

 private:
  GLEdgeRendering rendering;
};

class KW_EXPORT GLOccludingEdgeRenderer : public OccludingEdgeRenderer {
 public:
  GLOccludingEdgeRenderer(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height,
                          bool verifyLaplaceResult);

  void render(const std::vector<Model>& models, const std::vector<ModelID>& modelIds,
              const std::vector<Model>& occluders) override;
  float* getNormalsAndDepth() override;
  float* getEdgeDepth() override;
  unsigned char* getEdgeDebugImage() override;
  uint32_t* getModelIDs() override;
  bool copyOutput(uint32_t flag, void* destination, size_t bytes) override;
  float* getOccluderNormalsAndDepth() override;
  void setOutputs(uint32_t flags) override;
  bool isOutputEnabled(uint32_t flags) const override;
  bool resize(unsigned long width, unsigned long height) override { return rendering.resize(width, height); }

 private:
  GLEdgeRendering rendering;
};

}  // namespace ARE
