#pragma once

// The OpenGL GPU items of the model records: vertex and index buffers with
// the draw call, appearance colours, the texture object and the model-id
// uniform. They upload again when their CPU item's version has moved on and
// skip every input the active program lacks (location -1). They refer to
// their device weakly: a model can outlive the device that first drew it (the
// device is reset while models stay loaded), and its OpenGL objects then went
// with that device's context.

#include "ARE/AREAppearance.h"
#include "ARE/AREModelID.h"
#include "ARE/AREShape.h"
#include "ARE/ARETexture.h"
#include <memory>

#include "ARE/opengl/GLHeaders.h"

namespace ARE {

class GLDevice;

class KW_EXPORT GLShape : public GPUShape {
 public:
  GLShape(GLDevice* device, Shape* shape);
  ~GLShape() override;
  void updateBuffers(Drawer* drawer) override;
  void drawTriangles(Drawer* drawer) override;

 private:
  GLuint positionBuffer = 0;
  GLuint indexBuffer = 0;
  GLuint normalBuffer = 0;
  GLuint textureCoordinateBuffer = 0;
  std::weak_ptr<GLDevice> device;
};

class KW_EXPORT GLAppearance : public GPUItem<Appearance> {
 public:
  GLAppearance(GLDevice* device, Appearance* appearance);
  /// Sets the colours on every call; updates and binds the texture where the
  /// program reads texture coordinates.
  void updateBuffers(Drawer* drawer) override;

 private:
  std::weak_ptr<GLDevice> device;
};

class KW_EXPORT GLTexture : public GPUItem<Texture> {
 public:
  GLTexture(GLDevice* device, Texture* texture);
  ~GLTexture() override;
  /// Uploads the image when it changed, then binds it to texture unit 0.
  void updateBuffers(Drawer* drawer) override;
  void bindTexture(GLenum unit);

 private:
  GLuint textureName = 0;
  std::weak_ptr<GLDevice> device;
};

class KW_EXPORT GLModelID : public GPUItem<ModelID> {
 public:
  GLModelID(GLDevice* device, ModelID* modelID);
  void updateBuffers(Drawer* drawer) override;

 private:
  std::weak_ptr<GLDevice> device;
};

}  // namespace ARE
