/*
 * Binds render passes, clears their targets and uploads the transforms. useRenderPass comes first:
 * it records the pass that clear walks over and activates the program whose locations
 * updateModelViewProjectionMatrix uses. Methods here post work that may itself post work, so
 * runOnThread must accept calls made from the command thread.
 */
#include "ARE/opengl/GLDrawer.h"

#include <Eigen/SVD>

namespace ARE {

GLDrawer::GLDrawer(uint64_t drawerWidth, uint64_t drawerHeight, std::shared_ptr<GLDevice> glDevice,
                   std::vector<std::shared_ptr<GLRenderPass>> passes)
    : Drawer(drawerWidth, drawerHeight), device(std::move(glDevice)), renderPasses(std::move(passes)) {}

void GLDrawer::clear(const float colour[4]) {
  device->runOnThread([&] {
    if (!boundPass) return;
    // glClear is undefined on integer targets: every target is cleared by
    // its own type.
    const GLfloat zeros[4] = {0, 0, 0, 0};
    const GLuint integerZeros[4] = {0, 0, 0, 0};
    const GLfloat farDepth = 1.0f;
    // Counts colour targets only, as the depth target takes no draw buffer. The number is a
    // position in the current glDrawBuffers list, so a position set to GL_NONE is left uncleared.
    GLint drawBuffer = 0;
    for (const GLSubBuffer& target : boundPass->getSubBuffers()) {
      if (target.attachment == GL_DEPTH_ATTACHMENT) continue;
      if (target.isInteger())
        glClearBufferuiv(GL_COLOR, drawBuffer, integerZeros);
      else
        glClearBufferfv(GL_COLOR, drawBuffer, drawBuffer == 0 ? colour : zeros);
      ++drawBuffer;
    }
    glClearBufferfv(GL_DEPTH, 0, &farDepth);
  });
}

void GLDrawer::useRenderPass(const std::shared_ptr<GLRenderPass>& pass, size_t program) {
  device->runOnThread([&] {
    glBindFramebuffer(GL_FRAMEBUFFER, pass->getFrameBufferName());
    // A plain pointer that does not keep the pass alive; the pass must outlive its use by clear.
    boundPass = pass.get();
    device->setActiveProgram(pass->getProgram(program));
  });
}

// The new size is stored last, so if a pass throws, width and height keep their old values.
void GLDrawer::resize(uint64_t newWidth, uint64_t newHeight) {
  for (const std::shared_ptr<GLRenderPass>& pass : renderPasses) pass->resize(newWidth, newHeight);
  width = newWidth;
  height = newHeight;
}

Eigen::Matrix3f rotationPart(const Eigen::Matrix3f& linear) {
  Eigen::JacobiSVD<Eigen::Matrix3f> svd(linear, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Matrix3f U = svd.matrixU(), V = svd.matrixV();
  // U·Vᵀ may be a reflection. Negating the direction of the smallest singular value then gives a
  // proper rotation: diag(3, 2, −1) has U·Vᵀ = diag(1, 1, −1), so s = −1 and the result is the
  // identity.
  const float s = (U * V.transpose()).determinant() < 0 ? -1.0f : 1.0f;
  return U * Eigen::Vector3f(1, 1, s).asDiagonal() * V.transpose();
}

void GLDrawer::updateModelViewProjectionMatrix(const Eigen::Affine3f& modelView,
                                               const Eigen::Projective3f& projection) {
  if (renderPasses.empty()) return;
  device->runOnThread([&] {
    const GLProgramLocations& locations = device->getLocations();
    const Eigen::Matrix4f flip = Eigen::Vector4f(1, -1, 1, 1).asDiagonal();
    const Eigen::Matrix4f combined = flip * projection.matrix() * modelView.matrix();
    // Eigen stores these matrices by column, as OpenGL expects, hence no transpose.
    glUniformMatrix4fv(locations.modelViewProjection, 1, GL_FALSE, combined.data());
    if (locations.modelView != -1) {
      const Eigen::Matrix4f matrix = modelView.matrix();
      glUniformMatrix4fv(locations.modelView, 1, GL_FALSE, matrix.data());
    }
    if (locations.normalMatrix != -1) {
      const Eigen::Matrix3f rotation = rotationPart(modelView.linear());
      const Eigen::Matrix3f normalMatrix = rotation.inverse().transpose();
      glUniformMatrix3fv(locations.normalMatrix, 1, GL_FALSE, normalMatrix.data());
    }
  });
}

}  // namespace ARE
