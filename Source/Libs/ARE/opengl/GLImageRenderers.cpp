/*
 * Draws a list of models in one off-screen pass and hands back that pass's first target as a host
 * image. Each renderer owns a GLDrawer whose single pass is built in the constructor, and render
 * and getImage meet only there: render fills the targets, getImage copies target 0 back. An image
 * read before the first render therefore shows no models.
 */
#include "ARE/opengl/GLImageRenderers.h"

namespace ARE {

// Precondition: the drawer holds at least one pass, since front() needs a non-empty list. The pass
// is chosen first because clear and drawNode take no pass argument.
void renderSinglePass(GLDrawer& drawer, const float clearColor[4], const std::vector<Model>& models,
                      const Eigen::Affine3f& view, const Eigen::Projective3f& projection) {
  const std::shared_ptr<GLDevice>& device = drawer.getDevice();
  device->runOnThread([&] {
    drawer.useRenderPass(drawer.getRenderPasses().front());
    drawer.clear(clearColor);
    device->setResolution(drawer.getWidth(), drawer.getHeight());
    ModelID modelID(0);
    for (const Model& model : models) drawer.drawNode(model, modelID, view, projection);
    device->swapWindowBuffers();
  });
}

// glUniform1i writes to the current program, hence glUseProgram first; that program stays current
// afterwards.
void setSampler(const std::shared_ptr<GLDevice>& device, GLRenderPass& pass, const char* name, GLint unit,
                size_t program) {
  device->runOnThread([&] {
    glUseProgram(pass.getProgram(program));
    glUniform1i(glGetUniformLocation(pass.getProgram(program), name), unit);
  });
}

namespace {

// T has to match the target's channel type, as getData only reinterprets bytes: unsigned char for
// RGBA8, float for R32F (one per pixel) and RGB32F (three per pixel).
template <typename T>
T* readFirstTarget(GLDrawer& drawer) {
  if (drawer.getRenderPasses().empty()) return nullptr;
  return drawer.getRenderPasses().front()->getData<T>(0);
}

}  // namespace

GLColorRenderer::GLColorRenderer(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height)
    : drawer(width, height, device, {createColorRenderPass(device, width, height)}) {
  // Unit 0 is where GLTexture::updateBuffers binds an appearance's texture.
  setSampler(device, *drawer.getRenderPasses().front(), "diffuseTexture", 0);
}

void GLColorRenderer::render(const std::vector<Model>& models) {
  renderSinglePass(drawer, clearColor, models, viewMatrix, projectionMatrix);
}

unsigned char* GLColorRenderer::getImage() { return readFirstTarget<unsigned char>(drawer); }

GLDepthRenderer::GLDepthRenderer(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height)
    : drawer(width, height, device, {createDepthRenderPass(device, width, height)}) {}

float* GLDepthRenderer::getImage() { return readFirstTarget<float>(drawer); }

void GLDepthRenderer::render(const std::vector<Model>& models) {
  renderSinglePass(drawer, clearColor, models, viewMatrix, projectionMatrix);
}

GLUVRenderer::GLUVRenderer(std::shared_ptr<GLDevice> device, unsigned long width, unsigned long height)
    : drawer(width, height, device, {createUVRenderPass(device, width, height)}) {}

float* GLUVRenderer::getImage() { return readFirstTarget<float>(drawer); }

void GLUVRenderer::render(const std::vector<Model>& models) {
  renderSinglePass(drawer, clearColor, models, viewMatrix, projectionMatrix);
}

}  // namespace ARE
