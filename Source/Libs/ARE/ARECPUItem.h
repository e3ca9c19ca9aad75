#pragma once

// CPU-side records that the GPU needs carry a version counter; the back-end
// object made for them on first use (their GPU item) uploads the data again
// whenever the version has moved on.

#include <cstdint>
#include <memory>
#include <mutex>

#include "Base/KRVExport.h"

namespace ARE {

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

/// Creates the GPU item of `item` once, under `mutex`, through the current
/// device. A device error leaves `slot` null, so the next request tries again.
template <class Item, class GPU>
GPU* lazyGPUItem(std::unique_ptr<GPU>& slot, std::mutex& mutex, Item* item);

}  // namespace Detail

}  // namespace ARE
