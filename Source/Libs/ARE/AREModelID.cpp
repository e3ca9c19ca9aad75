/*
 * Keeps an id together with the GPU items made for it on demand. The helper that makes them
 * receives this object's address, so copies and moves hand over the id alone.
 */
#include "ARE/AREModelID.h"

#include "ARE/AREDevice.h"

namespace ARE {

ModelID::ModelID(uint32_t id) : id_(id) {}

ModelID::ModelID(const ModelID& other) : CPUItem(), id_(other.id_) {}

ModelID& ModelID::operator=(const ModelID& other) {
  id_ = other.id_;
  return *this;
}

ModelID::ModelID(ModelID&& other) noexcept : CPUItem(), id_(other.id_) { other.gpuItems_.clear(); }

ModelID& ModelID::operator=(ModelID&& other) noexcept {
  // Without this early return a self-move would drop the object's own GPU items.
  if (this == &other) return *this;
  id_ = other.id_;
  gpuItems_.clear();
  other.gpuItems_.clear();
  return *this;
}

ModelID::~ModelID() = default;

GPUItem<ModelID>* ModelID::getGPUItem() { return getGPUItem(Device::get()); }

GPUItem<ModelID>* ModelID::getGPUItem(const std::shared_ptr<Device>& device) {
  return Detail::lazyGPUItem(gpuItems_, gpuMutex_, this, device);
}

}  // namespace ARE
