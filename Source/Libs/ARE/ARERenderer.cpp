/*
 * Creates the OpenGL renderers for the process-wide device and holds the small shared parts of the
 * renderer base classes. All five factories go through one template, which fetches the device,
 * switches on its type and constructs the matching class. Standard exceptions on that path end as
 * a log entry and a null result, so callers must test the pointer.
 */
#include "ARE/ARERenderer.h"

#include <exception>

#include "ARE/AREDevice.h"
#include "ARE/AREException.h"
#include "ARE/ARELog.h"
#include "ARE/opengl/GLEdgeRenderers.h"
#include "ARE/opengl/GLImageRenderers.h"

namespace ARE {

namespace {

const SourceLocation kFactoryLocation{"Source/Libs/ARE/source/base/Renderer.cpp", 40};

// The renderer of the process-wide device's back end; null when no device can
// be had (the error is logged) or its type has no such renderer.
template <class Result, class GLRenderer, class... Args>
std::unique_ptr<Result> makeRenderer(Args... args) {
  // Covers the renderer's constructor as well as the device, so a standard exception from either
  // is logged.
  try {
    std::shared_ptr<Device> device = Device::get(0);
    switch (device->getType()) {
      case Device::OpenGL:
      case Device::OpenGLES:
        // The unchecked cast relies on the switch: a device that reports either of these types
        // must be a GLDevice.
        return std::make_unique<GLRenderer>(std::static_pointer_cast<GLDevice>(device), args...);
      default:
        // Unlike a caught exception, an unsupported device type gives null without a log entry.
        return nullptr;
    }
  } catch (const std::exception& error) {
    log(1, &kFactoryLocation, "Could not create a renderer: %s\n", error.what());
    return nullptr;
  }
}

}  // namespace

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

// The projection matrix stays as it is, so new planes change no projection until the caller sets
// one.
void Renderer::setClipPlanes(float nearValue, float farValue) {
  nearPlane = nearValue;
  farPlane = farValue;
}

void EdgeRenderer::checkModelIDs(const std::vector<Model>& models, const std::vector<ModelID>& modelIds) {
  // Models and ids are paired by index, so 3 models need exactly 3 ids; two empty vectors pass.
  if (models.size() != modelIds.size())
    throw Exception("The size of models vector and modelIds vector does not match");
}

std::unique_ptr<ColorRenderer> ColorRenderer::create(unsigned long width, unsigned long height) {
  // The first template argument is the interface returned, the second the class constructed; the
  // constructor's argument types are deduced from the call.
  return makeRenderer<ColorRenderer, GLColorRenderer>(width, height);
}

std::unique_ptr<DepthRenderer> DepthRenderer::create(unsigned long width, unsigned long height) {
  return makeRenderer<DepthRenderer, GLDepthRenderer>(width, height);
}

std::unique_ptr<UVRenderer> UVRenderer::create(unsigned long width, unsigned long height) {
  return makeRenderer<UVRenderer, GLUVRenderer>(width, height);
}

std::unique_ptr<PlainEdgeRenderer> PlainEdgeRenderer::create(unsigned long width, unsigned long height,
                                                             bool verifyLaplaceResult) {
  // The flag travels behind the device, width and height, the order in which the constructor
  // receives them.
  return makeRenderer<PlainEdgeRenderer, GLPlainEdgeRenderer>(width, height, verifyLaplaceResult);
}

std::unique_ptr<OccludingEdgeRenderer> OccludingEdgeRenderer::create(unsigned long width, unsigned long height,
                                                                     bool verifyLaplaceResult) {
  return makeRenderer<OccludingEdgeRenderer, GLOccludingEdgeRenderer>(width, height, verifyLaplaceResult);
}

}  // namespace ARE
