#include "ARE/ARECPUItem.h"

#include "ARE/AREAppearance.h"
#include "ARE/AREDevice.h"
#include "ARE/AREModelID.h"
#include "ARE/AREShape.h"
#include "ARE/ARETexture.h"

namespace ARE {

CPUItem::~CPUItem() = default;

namespace Detail {

template <class Item, class GPU>
GPU* lazyGPUItem(std::unique_ptr<GPU>& slot, std::mutex& mutex, Item* item) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!slot) slot = Device::get()->createGPUItem(item);
  return slot.get();
}

template GPUItem<Appearance>* lazyGPUItem(std::unique_ptr<GPUItem<Appearance>>&, std::mutex&, Appearance*);
template GPUShape* lazyGPUItem(std::unique_ptr<GPUShape>&, std::mutex&, Shape*);
template GPUItem<Texture>* lazyGPUItem(std::unique_ptr<GPUItem<Texture>>&, std::mutex&, Texture*);
template GPUItem<ModelID>* lazyGPUItem(std::unique_ptr<GPUItem<ModelID>>&, std::mutex&, ModelID*);

}  // namespace Detail

}  // namespace ARE
