#include "Rendering/KRVExternalCallbackTable.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace KRV::ExternalRendering {

namespace {

using Record = std::variant<BoundingBoxCallback, ImageCallback>;

struct Entry {
  Record record;
  /// Calls of this handle running now, on any thread.
  int running = 0;
  /// Set by an unregister that waits for the running calls; no call begins then.
  bool removing = false;
};

struct Table {
  std::mutex mutex;
  std::condition_variable callEnded;
  std::unordered_map<CallbackHandle, Entry> entries;
  /// Handles are counted up and never reused.
  CallbackHandle lastHandle = 0;
};

// Never destroyed: a provider may still be called while the process exits.
Table& table() {
  static Table* instance = new Table();
  return *instance;
}

// The handles whose calls run on this thread, innermost last.
thread_local std::vector<CallbackHandle> tCallsOnThisThread;

CallbackHandle add(const Record& record) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const CallbackHandle handle = ++t.lastHandle;
  t.entries.emplace(handle, Entry{record});
  return handle;
}

template <typename Kind>
Entry* findUsable(Table& t, CallbackHandle handle) {
  const auto it = t.entries.find(handle);
  if (it == t.entries.end() || it->second.removing || !std::holds_alternative<Kind>(it->second.record))
    return nullptr;
  return &it->second;
}

}  // namespace

CallbackHandle registerCallback(const BoundingBoxCallback& record) {
  return record.function ? add(record) : 0;
}

CallbackHandle registerCallback(const ImageCallback& record) {
  return record.function ? add(record) : 0;
}

UnregisterResult unregisterCallback(CallbackHandle handle) {
  Table& t = table();
  std::unique_lock<std::mutex> lock(t.mutex);
  const auto it = t.entries.find(handle);
  if (it == t.entries.end() || it->second.removing) return UnregisterResult::NotRegistered;
  // A call of this handle further up this thread's stack would never end while we wait.
  if (std::find(tCallsOnThisThread.begin(), tCallsOnThisThread.end(), handle) != tCallsOnThisThread.end())
    return UnregisterResult::InsideOwnCallback;
  // The entry stays in the map until its calls have ended (they find it again
  // to count themselves out). A registration meanwhile may rehash the map,
  // which moves no element but invalidates iterators: keep the reference.
  Entry& entry = it->second;
  entry.removing = true;
  t.callEnded.wait(lock, [&] { return entry.running == 0; });
  t.entries.erase(handle);
  return UnregisterResult::Removed;
}

namespace {

template <typename Kind>
bool isUsable(CallbackHandle handle) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return findUsable<Kind>(t, handle) != nullptr;
}

template <typename Kind>
std::pair<CallbackHandle, Record> announceCall(CallbackHandle handle) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Entry* found = findUsable<Kind>(t, handle);
  if (!found) return {0, Record{}};
  ++found->running;
  return {handle, found->record};
}

}  // namespace

template <>
bool isRegistered<BoundingBoxCallback>(CallbackHandle handle) {
  return isUsable<BoundingBoxCallback>(handle);
}

template <>
bool isRegistered<ImageCallback>(CallbackHandle handle) {
  return isUsable<ImageCallback>(handle);
}

template <>
CallbackCall CallbackCall::begin<BoundingBoxCallback>(CallbackHandle handle) {
  auto [announced, record] = announceCall<BoundingBoxCallback>(handle);
  return CallbackCall(announced, record);
}

template <>
CallbackCall CallbackCall::begin<ImageCallback>(CallbackHandle handle) {
  auto [announced, record] = announceCall<ImageCallback>(handle);
  return CallbackCall(announced, record);
}

CallbackCall::CallbackCall(CallbackHandle handle, std::variant<BoundingBoxCallback, ImageCallback> record)
    : handle(handle), record(record) {
  if (handle != 0) tCallsOnThisThread.push_back(handle);
}

CallbackCall::CallbackCall(CallbackCall&& other) noexcept : handle(other.handle), record(other.record) {
  other.handle = 0;
}

CallbackCall::~CallbackCall() {
  if (handle == 0) return;
  const auto mine = std::find(tCallsOnThisThread.rbegin(), tCallsOnThisThread.rend(), handle);
  if (mine != tCallsOnThisThread.rend()) tCallsOnThisThread.erase(std::next(mine).base());
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Present: an entry is erased only once its running calls are counted out.
  const auto it = t.entries.find(handle);
  if (it != t.entries.end() && --it->second.running == 0 && it->second.removing) t.callEnded.notify_all();
}

}  // namespace KRV::ExternalRendering
