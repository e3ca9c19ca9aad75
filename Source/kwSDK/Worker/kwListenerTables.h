#pragma once

// The worker's listener tables, also used for the host's log listeners. A
// listener is a host C function pointer with the host's client data; the pair
// is its identity, and the same pair may be registered more than once.
//
// Delivery copies the registrations under the table's mutex and calls them
// with no lock held, so a listener may add or remove listeners (of its own
// table too) or pump other tables without deadlock. Each call is announced
// under the mutex before it starts and skipped when its registration was
// removed meanwhile, which gives removal its contract:
// - once remove (or clear) returns, the removed registration is not running on
//   any thread and will not be called again, so the host may free its client
//   data: remove waits for the calls of it still running;
// - called from inside a listener call on the delivering thread, remove does
//   not wait (the call on its own stack cannot end first, and a thread inside
//   a listener never waits for another listener, so two of them cannot wait
//   for each other); the registration is then skipped for the rest of that
//   dispatch and every later one.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace KRV {
namespace kwSDK {

template <typename Callback>
struct ListenerEntry {
  Callback callback = nullptr;
  void* clientData = nullptr;
  bool operator==(const ListenerEntry& other) const {
    return callback == other.callback && clientData == other.clientData;
  }
};

namespace detail {

/// Listener calls running on this thread (any table): a remove from inside
/// one of them does not wait.
inline thread_local int tListenerCallDepth = 0;

/// One registration. `removed` and `running` are guarded by the table's mutex.
template <typename Entry>
struct ListenerSlot {
  explicit ListenerSlot(const Entry& e) : entry(e) {}
  const Entry entry;
  bool removed = false;
  int running = 0;
};

/// The call bookkeeping both table kinds share: a table's mutex and the
/// condition a remove waits on for the calls of its registration to end.
class ListenerCalls {
 public:
  std::mutex& mutex() const { return mutex_; }

  /// Calls `slot`'s listener with `payload`, unless the slot was removed.
  template <typename Slot, typename Payload>
  void invoke(Slot& slot, Payload payload) const {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (slot.removed) return;
      ++slot.running;
    }
    struct CallEnd {
      const ListenerCalls& calls;
      Slot& slot;
      ~CallEnd() {
        --tListenerCallDepth;
        std::lock_guard<std::mutex> lock(calls.mutex_);
        if (--slot.running == 0 && slot.removed) calls.ended_.notify_all();
      }
    } end{*this, slot};
    ++tListenerCallDepth;
    slot.entry.callback(payload, slot.entry.clientData);
  }

  /// Marks the slots removed (the caller holds `lock` on mutex() and has
  /// taken them out of its table) and waits for their calls still running,
  /// except from inside a listener call or when `wait` is false.
  template <typename Slots>
  void retire(std::unique_lock<std::mutex>& lock, const Slots& slots, bool wait = true) const {
    for (const auto& slot : slots) slot->removed = true;
    if (!wait || tListenerCallDepth > 0) return;
    ended_.wait(lock, [&] {
      for (const auto& slot : slots)
        if (slot->running != 0) return false;
      return true;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
};

}  // namespace detail

/// One plain listener kind: registrations in registration order.
template <typename Callback>
class ListenerList {
 public:
  using Entry = ListenerEntry<Callback>;

  /// False for a null callback; no duplicate check. `afterChange(count)` runs
  /// under the table's mutex with the new number of registrations.
  template <typename AfterChange>
  bool add(const Entry& entry, AfterChange&& afterChange) {
    if (entry.callback == nullptr) return false;
    std::lock_guard<std::mutex> lock(calls_.mutex());
    slots_.push_back(std::make_shared<Slot>(entry));
    afterChange(slots_.size());
    return true;
  }
  bool add(const Entry& entry) {
    return add(entry, [](std::size_t) {});
  }

  /// Removes the first equal registration and waits for its running calls
  /// (see the contract above). `afterChange` as for add.
  template <typename AfterChange>
  bool remove(const Entry& entry, AfterChange&& afterChange) {
    std::unique_lock<std::mutex> lock(calls_.mutex());
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if ((*it)->entry == entry) {
        const std::shared_ptr<Slot> slot = *it;
        slots_.erase(it);
        afterChange(slots_.size());
        calls_.retire(lock, std::vector<std::shared_ptr<Slot>>{slot});
        return true;
      }
    }
    return false;
  }
  bool remove(const Entry& entry) {
    return remove(entry, [](std::size_t) {});
  }

  /// Removes every registration, with the contract of remove.
  template <typename AfterChange>
  void clear(AfterChange&& afterChange) {
    std::unique_lock<std::mutex> lock(calls_.mutex());
    std::vector<std::shared_ptr<Slot>> removed;
    removed.swap(slots_);
    afterChange(std::size_t{0});
    calls_.retire(lock, removed);
  }
  void clear() {
    clear([](std::size_t) {});
  }

  std::vector<Entry> snapshot() const {
    std::lock_guard<std::mutex> lock(calls_.mutex());
    std::vector<Entry> entries;
    entries.reserve(slots_.size());
    for (const auto& slot : slots_) entries.push_back(slot->entry);
    return entries;
  }

  /// Calls every registration with `payload` and its client data.
  template <typename Payload>
  void dispatch(Payload payload) const {
    std::vector<std::shared_ptr<Slot>> copy;
    {
      std::lock_guard<std::mutex> lock(calls_.mutex());
      copy = slots_;
    }
    for (const auto& slot : copy) calls_.invoke(*slot, payload);
  }

 private:
  using Slot = detail::ListenerSlot<Entry>;
  detail::ListenerCalls calls_;
  std::vector<std::shared_ptr<Slot>> slots_;
};

/// A node output listeners are registered for: the node's name (empty: the
/// first node of the pipeline set-up) and the output key.
struct NodeDataKey {
  std::string nodeName;
  std::string key;
  bool operator<(const NodeDataKey& other) const {
    return nodeName != other.nodeName ? nodeName < other.nodeName : key < other.key;
  }
  bool operator==(const NodeDataKey& other) const { return nodeName == other.nodeName && key == other.key; }
};

/// One node listener kind: registrations per key, in key order. A key stands
/// in the map only while at least one registration is under it.
template <typename Key, typename Callback>
class NodeListenerMap {
 public:
  using Entry = ListenerEntry<Callback>;

  bool add(const Key& key, const Entry& entry) {
    if (entry.callback == nullptr) return false;
    std::lock_guard<std::mutex> lock(calls_.mutex());
    slots_[key].push_back(std::make_shared<Slot>(entry));
    return true;
  }

  /// Removes the first equal registration under `key`, with the contract of
  /// ListenerList::remove.
  bool remove(const Key& key, const Entry& entry) {
    std::unique_lock<std::mutex> lock(calls_.mutex());
    auto found = slots_.find(key);
    if (found == slots_.end()) return false;
    std::vector<std::shared_ptr<Slot>>& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->entry == entry) {
        const std::shared_ptr<Slot> slot = *it;
        list.erase(it);
        if (list.empty()) slots_.erase(found);
        calls_.retire(lock, std::vector<std::shared_ptr<Slot>>{slot});
        return true;
      }
    }
    return false;
  }

  /// Removes every registration. With `waitForRunningCalls` false (the worker
  /// dropping them for a new pipeline, not a host's removal) calls still
  /// running may finish after it returns; none starts afterwards.
  void clear(bool waitForRunningCalls = true) {
    std::unique_lock<std::mutex> lock(calls_.mutex());
    std::vector<std::shared_ptr<Slot>> removed;
    for (auto& item : slots_)
      for (auto& slot : item.second) removed.push_back(std::move(slot));
    slots_.clear();
    calls_.retire(lock, removed, waitForRunningCalls);
  }

  /// The registered keys, in key order.
  std::vector<Key> keys() const {
    std::vector<Key> result;
    std::lock_guard<std::mutex> lock(calls_.mutex());
    result.reserve(slots_.size());
    for (const auto& item : slots_) result.push_back(item.first);
    return result;
  }

  /// Calls every registration under exactly `key`.
  template <typename Payload>
  void dispatch(const Key& key, Payload payload) const {
    std::vector<std::shared_ptr<Slot>> copy;
    {
      std::lock_guard<std::mutex> lock(calls_.mutex());
      auto found = slots_.find(key);
      if (found == slots_.end()) return;
      copy = found->second;
    }
    for (const auto& slot : copy) calls_.invoke(*slot, payload);
  }

 private:
  using Slot = detail::ListenerSlot<Entry>;
  detail::ListenerCalls calls_;
  std::map<Key, std::vector<std::shared_ptr<Slot>>> slots_;
};

}  // namespace kwSDK
}  // namespace KRV
