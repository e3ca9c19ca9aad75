#pragma once

// The single-pass OpenGL renderers: a lit colour image, a camera-distance
// image and a texture-coordinate image with a viewing-angle score.

#include "ARE/ARERenderer.h"
#include "ARE/opengl/GLDrawer.h"

namespace ARE {

class KW_EXPORT GLColorRenderer : public ColorRenderer {
 public:
  GLColorRenderer(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height);
  void render(const std::vector<Model>& models) override;
  unsigned char* getImage() override;

 private:
  GLDrawer drawer;
};

class KW_EXPORT GLDepthRenderer : public DepthRenderer {
 public:
  GLDepthRenderer(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height);
  float* getImage() override;
  void render(const std::vector<Model>& models) override;

 private:
  GLDrawer drawer;
};

class KW_EXPORT GLUVRenderer : public UVRenderer {
 public:
  GLUVRenderer(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height);
  float* getImage() override;
  void render(const std::vector<Model>& models) override;

 private:
  GLDrawer drawer;
};

/// Draws `models` into the drawer's first pass, cleared to `clearColor`, all
/// with one model id 0; later models win depth ties.
void renderSinglePass(GLDrawer& drawer, const float clearColor[4], const std::vector<Model>& models,
                      const Eigen::Affine3f& view, const Eigen::Projective3f& projection);

/// Sets the named sampler of the pass's program `program`
/// (GLRenderPass::getProgram) to texture `unit` (0, 1, …); nothing when that
/// program has no such sampler.
void setSampler(const std::shared_ptr<GLDevice>& device, GLRenderPass& pass, const char* name, GLint unit,
                size_t program = 0);

}  // namespace ARE
