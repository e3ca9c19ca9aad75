#pragma once

// The events of one frame. Every event owns its payload: a data handle (an
// owning handle over a copy made for this event, deleted with the event) or a
// JSON text. An EventSet owns the events of one frame and is delivered to the
// listeners in the host's thread, then destroyed.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Worker/kwListenerTables.h"
#include "Handles/kwWrapperInterfaces.h"

namespace KRV {
namespace kwSDK {

template <typename T>
class EventDataOwner {
 public:
  explicit EventDataOwner(T payload) : data(std::move(payload)) {}
  EventDataOwner(EventDataOwner&& other) noexcept : data(std::move(other.data)) {
    if constexpr (std::is_pointer_v<T>) other.data = nullptr;
  }
  EventDataOwner& operator=(EventDataOwner&& other) noexcept {
    if (this != &other) {
      release();
      data = std::move(other.data);
      if constexpr (std::is_pointer_v<T>) other.data = nullptr;
    }
    return *this;
  }
  EventDataOwner(const EventDataOwner&) = delete;
  EventDataOwner& operator=(const EventDataOwner&) = delete;
  virtual ~EventDataOwner() { release(); }

  T data;

 private:
  void release() {
    if constexpr (std::is_pointer_v<T>) {
      delete data;  // through the handle's virtual destructor
      data = nullptr;
    }
  }
};

template <typename T>
class Event : public EventDataOwner<T> {
 public:
  using EventDataOwner<T>::EventDataOwner;
};

template <typename Key, typename T>
class NamedEvent : public EventDataOwner<T> {
 public:
  NamedEvent(Key key, T payload) : EventDataOwner<T>(std::move(payload)), name(std::move(key)) {}
  Key name;
};

struct EventSet {
  std::unique_ptr<Event<ImageWrapperInterface*>> image;
  std::unique_ptr<Event<ExtrinsicDataWrapperInterface*>> extrinsicData;
  std::unique_ptr<Event<IntrinsicDataWrapperInterface*>> intrinsicData;
  std::unique_ptr<Event<CalibratedImageWrapperInterface*>> calibratedImage;
  std::unique_ptr<Event<std::string>> trackingState;
  std::unique_ptr<Event<std::string>> performanceInfo;
  std::vector<NamedEvent<std::string, std::string>> nodeTrackingStates;
  std::vector<NamedEvent<NodeDataKey, ImageWrapperInterface*>> nodeImages;
  std::vector<NamedEvent<NodeDataKey, ExtrinsicDataWrapperInterface*>> nodeExtrinsicData;
  std::vector<NamedEvent<NodeDataKey, SimilarityTransformWrapperInterface*>> nodeSimilarityTransforms;
  std::vector<NamedEvent<NodeDataKey, IntrinsicDataWrapperInterface*>> nodeIntrinsicData;
};

}  // namespace kwSDK
}  // namespace KRV
