#pragma once

// The OpenGL drawer: binds a renderer's render passes, clears them and sets
// the transform uniforms of the active program. All of it runs on the
// device's command thread.

#include <memory>
#include <vector>

#include "ARE/AREDrawer.h"
#include "ARE/opengl/GLRenderPass.h"

namespace ARE {

class KW_EXPORT GLDrawer : public Drawer {
 public:
  GLDrawer(uint64_t width, uint64_t height, std::shared_ptr<GLDevice> device,
           std::vector<std::shared_ptr<GLRenderPass>> renderPasses);

  /// Clears every colour target of the bound pass to 0 and the depth to 1,
  /// then the first colour target to `colour`.
  void clear(const float colour[4]);
  /// Binds the pass for drawing and reading and makes its program `program`
  /// (GLRenderPass::getProgram) active.
  void useRenderPass(const std::shared_ptr<GLRenderPass>& pass, size_t program = 0);
  /// Resizes the drawer and each of its passes (GLRenderPass::resize).
  void resize(uint64_t width, uint64_t height);

  /// Sets modelViewProjection = diag(1, −1, 1, 1) · projection · modelView
  /// (the flip makes read-back rows come top row first), and modelView and
  /// normalMatrix where the program has them.
  void updateModelViewProjectionMatrix(const Eigen::Affine3f& modelView,
                                       const Eigen::Projective3f& projection) override;

  const std::shared_ptr<GLDevice>& getDevice() const { return device; }
  std::shared_ptr<Device> getItemDevice() const override { return device; }
  const std::vector<std::shared_ptr<GLRenderPass>>& getRenderPasses() const { return renderPasses; }

 private:
  std::shared_ptr<GLDevice> device;
  std::vector<std::shared_ptr<GLRenderPass>> renderPasses;
  GLRenderPass* boundPass = nullptr;
};

/// The rotation part of a linear map (its polar factor, by SVD), which keeps
/// normals free of scale and shear.
KW_EXPORT Eigen::Matrix3f rotationPart(const Eigen::Matrix3f& linear);

}  // namespace ARE
