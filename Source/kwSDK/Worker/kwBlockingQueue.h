#pragma once

// A first-in-first-out queue of exclusively owned items for one producer side
// and one or more consumers. Push takes a capacity: when the queue already
// holds that many items, the oldest one is handed back to the caller (so the
// caller decides what a dropped item means, for example answering a dropped
// command) instead of being destroyed silently. The open flag is a general
// purpose switch the owner reads and writes under the queue's mutex (the
// worker's event queue uses it as its events-enabled flag).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace KRV {
namespace kwSDK {

template <typename T>
class BlockingQueue {
 public:
  using Item = std::unique_ptr<T>;

  BlockingQueue() = default;
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;
  ~BlockingQueue() {
    std::deque<Item> rest;
    std::lock_guard<std::mutex> lock(mutex_);
    rest.swap(items_);
  }

  /// Appends `item`; returns the items removed from the front to keep at most
  /// `capacity` items (at most one when the capacity never changes). Wakes one waiter.
  std::vector<Item> push(Item item, std::size_t capacity) {
    std::vector<Item> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (!items_.empty() && items_.size() >= capacity) {
        dropped.push_back(std::move(items_.front()));
        items_.pop_front();
      }
      items_.push_back(std::move(item));
    }
    condition_.notify_one();
    return dropped;
  }

  /// The front item, or null when the queue is empty.
  Item pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    return popLocked();
  }

  /// Takes every queued item out, in order.
  std::deque<Item> takeAll() {
    std::deque<Item> all;
    std::lock_guard<std::mutex> lock(mutex_);
    all.swap(items_);
    return all;
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }

  bool isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }

  /// Sets the open flag; closing wakes every waiter.
  void setOpen(bool open) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = open;
    }
    if (!open) condition_.notify_all();
  }

  enum class WaitResult { Item, Closed, Timeout };

  /// Waits until an item is queued, the queue is closed or `deadline` passes.
  /// A closed queue wins over a queued item; an item is taken into `item`.
  template <typename Clock, typename Duration>
  WaitResult waitPop(Item& item, const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!open_) return WaitResult::Closed;
      if (!items_.empty()) {
        item = popLocked();
        return WaitResult::Item;
      }
      if (Clock::now() >= deadline) break;
      condition_.wait_until(lock, deadline);
    }
    if (!open_) return WaitResult::Closed;
    if (!items_.empty()) {
      item = popLocked();
      return WaitResult::Item;
    }
    return WaitResult::Timeout;
  }

 private:
  Item popLocked() {
    if (items_.empty()) return nullptr;
    Item front = std::move(items_.front());
    items_.pop_front();
    return front;
  }

  bool open_ = true;
  std::deque<Item> items_;
  std::condition_variable condition_;
  mutable std::mutex mutex_;
};

}  // namespace kwSDK
}  // namespace KRV
