/*
 * Finds or makes the GPU item that belongs to a CPU item on a given device. The template's body is
 * visible only here, so each record class needs its explicit instantiation below to link.
 */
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
GPU* lazyGPUItem(GPUItems<GPU>& items, std::mutex& mutex, Item* item, const std::shared_ptr<Device>& device) {
  std::lock_guard<std::mutex> lock(mutex);
  std::erase_if(items, [](const GPUItemEntry<GPU>& entry) { return entry.device.expired(); });
  for (GPUItemEntry<GPU>& entry : items) {
    // Neither owner ordered before the other means the same control block, compared without
    // locking the weak pointer.
    const bool sameDevice = !entry.device.owner_before(device) && !device.owner_before(entry.device);
    if (sameDevice) return entry.item.get();
  }
  items.push_back({device, device->createGPUItem(item)});
  // The pointer stays valid when the vector grows, because the entry owns its item through a
  // unique_ptr.
  return items.back().item.get();
}

template GPUItem<Appearance>* lazyGPUItem(GPUItems<GPUItem<Appearance>>&, std::mutex&, Appearance*,
                                          const std::shared_ptr<Device>&);
template GPUShape* lazyGPUItem(GPUItems<GPUShape>&, std::mutex&, Shape*, const std::shared_ptr<Device>&);
template GPUItem<Texture>* lazyGPUItem(GPUItems<GPUItem<Texture>>&, std::mutex&, Texture*,
                                       const std::shared_ptr<Device>&);
template GPUItem<ModelID>* lazyGPUItem(GPUItems<GPUItem<ModelID>>&, std::mutex&, ModelID*,
                                       const std::shared_ptr<Device>&);

}  // namespace Detail

}  // namespace ARE
