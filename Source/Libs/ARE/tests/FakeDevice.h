#pragma once

// A device without a back end for the model-data tests: it counts the GPU
// items it makes and can be told to fail.

#include <memory>
#include <stdexcept>
#include <utility>

#include "ARE/AREAppearance.h"
#include "ARE/AREDevice.h"
#include "ARE/AREModelID.h"
#include "ARE/AREShape.h"
#include "ARE/ARETexture.h"

namespace ARE::Testing {

template <class Item>
class FakeItem : public GPUItem<Item> {
 public:
  using GPUItem<Item>::GPUItem;
  void updateBuffers(Drawer*) override {
    if (this->needsUpload()) {
      ++uploads;
      this->markUploaded();
    }
  }
  int uploads = 0;
};

class FakeShape : public GPUShape {
 public:
  FakeShape(Shape* shape, std::shared_ptr<int> live) : GPUShape(shape), live(std::move(live)) { ++*this->live; }
  ~FakeShape() override { --*live; }
  void updateBuffers(Drawer*) override { markUploaded(); }
  void drawTriangles(Drawer*) override {}

 private:
  std::shared_ptr<int> live;
};

class FakeDevice : public Device {
 public:
  FakeDevice() : Device(OpenGL) {}

  /// Makes a fake device the process-wide one.
  static std::shared_ptr<FakeDevice> install() {
    auto device = std::make_shared<FakeDevice>();
    std::lock_guard<std::mutex> lock(sharedMutex());
    shared() = device;
    return device;
  }

  void deinit() override {}
  void setCurrent() override { ++setCurrentCalls; }
  std::unique_ptr<GPUItem<Appearance>> createGPUItem(Appearance* a) override { return make<Appearance>(a); }
  std::unique_ptr<GPUShape> createGPUItem(Shape* s) override {
    check();
    return std::make_unique<FakeShape>(s, liveShapes);
  }
  std::unique_ptr<GPUItem<Texture>> createGPUItem(Texture* t) override { return make<Texture>(t); }
  std::unique_ptr<GPUItem<ModelID>> createGPUItem(ModelID* m) override { return make<ModelID>(m); }

  int created = 0;
  /// The number of shape items of this device that exist.
  std::shared_ptr<int> liveShapes = std::make_shared<int>(0);
  int setCurrentCalls = 0;
  bool fail = false;

 private:
  void check() {
    if (fail) throw std::runtime_error("device failed");
    ++created;
  }
  template <class Item>
  std::unique_ptr<GPUItem<Item>> make(Item* item) {
    check();
    return std::make_unique<FakeItem<Item>>(item);
  }
};

}  // namespace ARE::Testing
