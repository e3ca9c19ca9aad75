/*
 * Holds a mesh's colours and texture and hands out its GPU item for a device. The colour setters
 * advance the version, which tells the GPU item to upload again; replacing the texture leaves the
 * appearance's own version alone.
 */
#include "ARE/AREAppearance.h"

#include <utility>

#include "ARE/AREDevice.h"

namespace ARE {

Appearance::Appearance() : diffuse_{0, 0, 0, 1}, specular_{0, 0, 0, 1}, ambient_{0, 0, 0, 1} {}

Appearance::~Appearance() = default;

void Appearance::setDiffuseColor(float r, float g, float b, float a) {
  diffuse_ = {r, g, b, a};
  advanceVersion();
}

void Appearance::setSpecularColor(float r, float g, float b, float a) {
  specular_ = {r, g, b, a};
  advanceVersion();
}

void Appearance::setAmbientColor(float r, float g, float b, float a) {
  ambient_ = {r, g, b, a};
  advanceVersion();
}

void Appearance::setTexture(Texture&& texture) { texture_ = std::move(texture); }

void Appearance::setTexture(const Texture& texture) { texture_ = texture; }

// One side above 1 is enough: a 1 x 256 strip counts as a texture, an empty image does not.
bool Appearance::hasTexture() const {
  const Image& image = texture_.getImage();
  return image.getWidth() > 1 || image.getHeight() > 1;
}

GPUItem<Appearance>* Appearance::getGPUItem() { return getGPUItem(Device::get()); }

GPUItem<Appearance>* Appearance::getGPUItem(const std::shared_ptr<Device>& device) {
  return Detail::lazyGPUItem(gpuItems_, gpuMutex_, this, device);
}

}  // namespace ARE
