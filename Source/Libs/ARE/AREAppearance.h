#pragma once

// A mesh's material: diffuse, specular and ambient colours (RGBA) and a texture.

#include <array>
#include <memory>
#include <mutex>

#include "ARE/ARECPUItem.h"
#include "ARE/ARETexture.h"
#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT Appearance : public CPUItem {
 public:
  Appearance();
  ~Appearance() override;
  Appearance(const Appearance&) = delete;
  Appearance& operator=(const Appearance&) = delete;

  const float* getDiffuseColor() const { return diffuse_.data(); }
  const float* getSpecularColor() const { return specular_.data(); }
  const float* getAmbientColor() const { return ambient_.data(); }
  void setDiffuseColor(float r, float g, float b, float a);
  void setSpecularColor(float r, float g, float b, float a);
  void setAmbientColor(float r, float g, float b, float a);

  const Texture& getTexture() const { return texture_; }
  Texture& getTexture() { return texture_; }
  /// Move-assigns the held texture: its version advances, the appearance's does not.
  void setTexture(Texture&& texture);
  void setTexture(const Texture& texture);
  /// False for the 1 x 1 placeholder.
  bool hasTexture() const;

  /// The GPU item for the process-wide device.
  GPUItem<Appearance>* getGPUItem();
  /// The GPU item for `device`, made on first use.
  GPUItem<Appearance>* getGPUItem(const std::shared_ptr<Device>& device);

 private:
  using Colour = std::array<float, 4>;
  Colour diffuse_;
  Colour specular_;
  Colour ambient_;
  Texture texture_;
  Detail::GPUItems<GPUItem<Appearance>> gpuItems_;
  std::mutex gpuMutex_;
};

}  // namespace ARE
