#pragma once

// The worker's listener tables. A listener is a host C function pointer with
// the host's client data; the pair is its identity, and the same pair may be
// registered more than once. Delivery copies the entries under the table's
// mutex and calls them with no lock held, so a listener may add or remove
// listeners (of its own table too) or pump other tables without deadlock.

#include <map>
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

/// One plain listener kind: entries in registration order.
template <typename Callback>
class ListenerList {
 public:
  using Entry = ListenerEntry<Callback>;

  /// False for a null callback; no duplicate check.
  bool add(const Entry& entry) {
    if (entry.callback == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
    return true;
  }

  /// Removes the first equal entry.
  bool remove(const Entry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (*it == entry) {
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

  std::vector<Entry> snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

  /// Calls every entry with `payload` and its client data.
  template <typename Payload>
  void dispatch(Payload payload) const {
    for (const Entry& entry : snapshot()) entry.callback(payload, entry.clientData);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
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

/// One node listener kind: entries per key, in key order. A key stands in the
/// map only while at least one entry is registered under it.
template <typename Key, typename Callback>
class NodeListenerMap {
 public:
  using Entry = ListenerEntry<Callback>;

  bool add(const Key& key, const Entry& entry) {
    if (entry.callback == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[key].push_back(entry);
    return true;
  }

  bool remove(const Key& key, const Entry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    std::vector<Entry>& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == entry) {
        list.erase(it);
        if (list.empty()) entries_.erase(found);
        return true;
      }
    }
    return false;
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

  /// The registered keys, in key order.
  std::vector<Key> keys() const {
    std::vector<Key> result;
    std::lock_guard<std::mutex> lock(mutex_);
    result.reserve(entries_.size());
    for (const auto& item : entries_) result.push_back(item.first);
    return result;
  }

  /// Calls every entry registered under exactly `key`.
  template <typename Payload>
  void dispatch(const Key& key, Payload payload) const {
    std::vector<Entry> copy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = entries_.find(key);
      if (found == entries_.end()) return;
      copy = found->second;
    }
    for (const Entry& entry : copy) entry.callback(payload, entry.clientData);
  }

 private:
  mutable std::mutex mutex_;
  std::map<Key, std::vector<Entry>> entries_;
};

}  // namespace kwSDK
}  // namespace KRV
