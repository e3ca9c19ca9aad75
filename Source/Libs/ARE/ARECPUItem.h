#pragma once

// CPU-side records that the GPU needs carry a version counter; the back-end
// object made for them on first use (their GPU item) uploads the data again
// whenever the version has moved on.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Base/KRVExport.h"

namespace ARE {

class Device;
class Drawer;

class KW_EXPORT CPUItem {
 public:
  CPUItem() = default;
  CPUItem(const CPUItem&) = default;
  CPUItem& operator=(const CPUItem&) = default;
  virtual ~CPUItem();

  uint64_t getVersion() const { return version_; }
  void advanceVersion() { ++version_; }

 private:
  uint64_t version_ = 1;
};

/// The back-end object of one CPU item of class `Item`. It keeps a plain
/// pointer to its CPU item (which owns it) and the version it last uploaded,
/// 0 at creation so that the first `updateBuffers` always uploads.
template <class Item>
class GPUItem {
 public:
  explicit GPUItem(Item* item) : item_(item) {}
  GPUItem(const GPUItem&) = delete;
  GPUItem& operator=(const GPUItem&) = delete;
  virtual ~GPUItem() = default;

  virtual void updateBuffers(Drawer* drawer) = 0;

  Item* getCPUItem() const { return item_; }
  uint64_t getUploadedVersion() const { return uploadedVersion_; }
  /// True when the CPU item's version differs from the one last uploaded.
  bool needsUpload() const { return item_->getVersion() != uploadedVersion_; }
  void markUploaded() { uploadedVersion_ = item_->getVersion(); }

 private:
  Item* item_;
  uint64_t uploadedVersion_ = 0;
};

class Shape;

class KW_EXPORT GPUShape : public GPUItem<Shape> {
 public:
  using GPUItem<Shape>::GPUItem;
  virtual void drawTriangles(Drawer* drawer) = 0;
};

namespace Detail {

/// One GPU item of a CPU item and the device that made it.
template <class GPU>
struct GPUItemEntry {
  std::weak_ptr<Device> device;
  std::unique_ptr<GPU> item;
};

/// The GPU items of one CPU item, one for each device that drew it: after a
/// device reset, renderers of the old and of the new device may draw the same
/// model, and each needs buffers of its own context.
template <class GPU>
using GPUItems = std::vector<GPUItemEntry<GPU>>;

/// The GPU item of `item` for `device`, made on first use under `mutex`.
/// Items whose device is gone are dropped first (their objects went with its
/// context). A device error leaves none made, so the next request tries again.
template <class Item, class GPU>
GPU* lazyGPUItem(GPUItems<GPU>& items, std::mutex& mutex, Item* item, const std::shared_ptr<Device>& device);

}  // namespace Detail

}  // namespace ARE
