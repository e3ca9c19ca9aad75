#pragma once

// A texture: an RGBA image and its lazily made GPU item.

#include <memory>
#include <mutex>

#include "ARE/ARECPUItem.h"
#include "ARE/AREImage.h"
#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT Texture : public CPUItem {
 public:
  /// A 1 x 1 opaque white image.
  Texture();
  explicit Texture(Image&& image);
  /// Copies and moves take the image (never the GPU item) and advance the version.
  Texture(const Texture& other);
  Texture(Texture&& other) noexcept;
  Texture& operator=(const Texture& other);
  Texture& operator=(Texture&& other) noexcept;
  ~Texture() override;

  const Image& getImage() const { return image_; }

  /// This texture's GPU item, made through the current device on first use.
  /// The GPU item for the process-wide device.
  GPUItem<Texture>* getGPUItem();
  /// The GPU item for `device`, made on first use.
  GPUItem<Texture>* getGPUItem(const std::shared_ptr<Device>& device);

 private:
  Image image_;
  Detail::GPUItems<GPUItem<Texture>> gpuItems_;
  std::mutex gpuMutex_;
};

}  // namespace ARE
