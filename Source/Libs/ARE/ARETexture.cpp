/*
 * Pairs an image with GPU items made on demand. Copying or moving transfers the image alone, so
 * the target keeps its own item store and mutex.
 */
#include "ARE/ARETexture.h"

#include <utility>

#include "ARE/AREDevice.h"

namespace ARE {

Texture::Texture() : image_(1, 1, 0xFFFFFFFFu) {}

Texture::Texture(Image&& image) : image_(std::move(image)) {}

// The base is default-constructed, not copied from other, and the version then advances from that
// fresh state.
Texture::Texture(const Texture& other) : CPUItem(), image_(other.image_) { advanceVersion(); }

Texture::Texture(Texture&& other) noexcept : CPUItem(), image_(std::move(other.image_)) { advanceVersion(); }

Texture& Texture::operator=(const Texture& other) {
  // Self-assignment leaves the image alone but still advances the version.
  if (this != &other) image_ = other.image_;
  advanceVersion();
  return *this;
}

Texture& Texture::operator=(Texture&& other) noexcept {
  if (this != &other) image_ = std::move(other.image_);
  advanceVersion();
  return *this;
}

Texture::~Texture() = default;

GPUItem<Texture>* Texture::getGPUItem() { return getGPUItem(Device::get()); }

GPUItem<Texture>* Texture::getGPUItem(const std::shared_ptr<Device>& device) {
  return Detail::lazyGPUItem(gpuItems_, gpuMutex_, this, device);
}

}  // namespace ARE
