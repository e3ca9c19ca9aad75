#pragma once

// The process-wide table of the host's external-rendering callbacks. The host
// registers a callback function with its user data and gets a handle; the
// model tracker's commands carry only that handle, and a provider looks its
// handle up for every call. So nothing that arrives through a command is ever
// called as an address.
//
// Records are copied in. A call is announced in the table (under its mutex)
// before the host function runs and ends after it returned, without the
// mutex held, so callbacks of several handles and threads run side by side.
// Unregistering waits until no call of its handle is running; from then on
// the handle is unknown and never handed out again, so a provider that still
// holds it fails its calls instead of reaching freed host data. Unregistering
// from inside a call of the same handle cannot wait for that call and is
// refused; the handle stays registered.

#include <cstdint>
#include <variant>

#include "Base/KRVExport.h"
#include "kwSDK.h"

namespace KRV::ExternalRendering {

/// A registered callback; 0 is never registered.
using CallbackHandle = uint64_t;

struct BoundingBoxCallback {
  kwBoundingBoxProviderCallback function = nullptr;
  void* userData = nullptr;
};

struct ImageCallback {
  kwImageProviderCallback function = nullptr;
  void* userData = nullptr;
};

enum class UnregisterResult {
  Removed,
  NotRegistered,
  /// Called from inside a running call of the same handle; nothing changed.
  InsideOwnCallback,
};

/// A new handle for a copy of `record`; 0 when its function is null.
KW_EXPORT CallbackHandle registerCallback(const BoundingBoxCallback& record);
KW_EXPORT CallbackHandle registerCallback(const ImageCallback& record);

/// Removes the registration once no call of it is running (see above).
KW_EXPORT UnregisterResult unregisterCallback(CallbackHandle handle);

/// Whether `handle` is registered with a record of type `Record` and not
/// being unregistered.
template <typename Record>
bool isRegistered(CallbackHandle handle);
template <> KW_EXPORT bool isRegistered<BoundingBoxCallback>(CallbackHandle handle);
template <> KW_EXPORT bool isRegistered<ImageCallback>(CallbackHandle handle);

/// One call of a registered callback: constructed before the host function
/// runs and destroyed after it returned. While it exists, unregistering its
/// handle waits (on other threads) or is refused (on this thread).
class KW_EXPORT CallbackCall {
 public:
  /// Looks `handle` up; the call is empty (false) when the handle is not
  /// registered, is being unregistered, or holds a record of the other kind.
  template <typename Record>
  static CallbackCall begin(CallbackHandle handle);

  CallbackCall(const CallbackCall&) = delete;
  CallbackCall& operator=(const CallbackCall&) = delete;
  CallbackCall(CallbackCall&& other) noexcept;
  CallbackCall& operator=(CallbackCall&&) = delete;
  ~CallbackCall();

  explicit operator bool() const { return handle != 0; }
  /// The record copied when the call began; only on a non-empty call of its kind.
  const BoundingBoxCallback& boundingBox() const { return std::get<BoundingBoxCallback>(record); }
  const ImageCallback& image() const { return std::get<ImageCallback>(record); }

 private:
  CallbackCall(CallbackHandle handle, std::variant<BoundingBoxCallback, ImageCallback> record);
  CallbackHandle handle = 0;
  std::variant<BoundingBoxCallback, ImageCallback> record;
};

template <> KW_EXPORT CallbackCall CallbackCall::begin<BoundingBoxCallback>(CallbackHandle handle);
template <> KW_EXPORT CallbackCall CallbackCall::begin<ImageCallback>(CallbackHandle handle);

}  // namespace KRV::ExternalRendering
