#include "ARE/AREModelID.h"

namespace ARE {

ModelID::ModelID(uint32_t id) : id_(id) {}

ModelID::ModelID(const ModelID& other) : CPUItem(), id_(other.id_) {}

ModelID& ModelID::operator=(const ModelID& other) {
  id_ = other.id_;
  return *this;
}

ModelID::ModelID(ModelID&& other) noexcept : CPUItem(), id_(other.id_) { other.gpuItem_.reset(); }

ModelID& ModelID::operator=(ModelID&& other) noexcept {
  if (this == &other) return *this;
  id_ = other.id_;
  gpuItem_.reset();
  other.gpuItem_.reset();
  return *this;
}

ModelID::~ModelID() = default;

GPUItem<ModelID>* ModelID::getGPUItem() { return Detail::lazyGPUItem(gpuItem_, gpuMutex_, this); }

}  // namespace ARE
