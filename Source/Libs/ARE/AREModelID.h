#pragma once

// The 32-bit model identity that edge renderers write per pixel.

#include <cstdint>
#include <memory>
#include <mutex>

#include "ARE/ARECPUItem.h"
#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT ModelID : public CPUItem {
 public:
  explicit ModelID(uint32_t id = 0);
  /// Copies take only the id: the copy makes its own GPU item on first use;
  /// assignment keeps the target's version and GPU item.
  ModelID(const ModelID& other);
  ModelID& operator=(const ModelID& other);
  /// Moves take the id. The source's GPU item, which serves the source, is
  /// released, as is the target's, so the target makes a new one on first use
  /// and no GPU item outlives the model id it reads.
  ModelID(ModelID&& other) noexcept;
  ModelID& operator=(ModelID&& other) noexcept;
  ~ModelID() override;

  uint32_t getID() const { return id_; }

  /// The GPU item for the process-wide device.
  GPUItem<ModelID>* getGPUItem();
  /// The GPU item for `device`, made on first use.
  GPUItem<ModelID>* getGPUItem(const std::shared_ptr<Device>& device);

 private:
  uint32_t id_;
  Detail::GPUItems<GPUItem<ModelID>> gpuItems_;
  std::mutex gpuMutex_;
};

}  // namespace ARE
