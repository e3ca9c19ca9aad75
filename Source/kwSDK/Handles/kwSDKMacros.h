#pragma once

// The frame every exported kw function follows: null handles are reported at
// WARNING with a fixed message, every exception is caught at the boundary and
// logged at ERROR, and the function's failure value is returned. Also the
// string-out helper of every function that hands text to the host.

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "Base/KRVLog.h"

namespace KRV {
namespace kwSDK {

/// Source path of the exported functions' own log lines.
inline constexpr const char* kCInterfaceSource = "Source/kwSDK/kwSDK";

/// Copies `text` and a terminating zero into `buffer` of `size` bytes. A null
/// buffer is an ERROR, a buffer shorter than the text plus one byte a WARNING;
/// both return false and leave the buffer untouched.
bool copyStringToBuffer(const std::string& text, char* buffer, uint32_t size);

/// Logs without letting anything escape (used inside catch clauses and by the
/// handle checks, where a failing log must not turn into a second failure).
void logNoThrow(LogLevel level, const char* source, const char* message) noexcept;

/// Logs the exception that ends an exported function.
void logCaughtException(const std::exception& e) noexcept;
void logCaughtUnknownException() noexcept;

/// Runs `work` inside the exception barrier of an exported function: returns
/// its result, or `failure` after one ERROR line when it throws.
template <typename R, typename F>
R guarded(R failure, F&& work) noexcept {
  try {
    return std::forward<F>(work)();
  } catch (const std::exception& e) {
    logCaughtException(e);
  } catch (...) {
    logCaughtUnknownException();
  }
  return failure;
}

/// The same for functions without a result.
template <typename F>
void guardedVoid(F&& work) noexcept {
  try {
    std::forward<F>(work)();
  } catch (const std::exception& e) {
    logCaughtException(e);
  } catch (...) {
    logCaughtUnknownException();
  }
}

inline constexpr const char* kWorkerFalsy = "Worker object is falsy\n";
inline constexpr const char* kWrapperFalsy = "Wrapper object is falsy\n";

}  // namespace kwSDK
}  // namespace KRV

/// Returns `failure` after the WARNING `message` when `handle` is null.
#define KW_CHECK_HANDLE(handle, message, failure)                                         \
  do {                                                                                    \
    if (!(handle)) {                                                                      \
      ::KRV::kwSDK::logNoThrow(::KRV::LOG_WARNING, ::KRV::kwSDK::kCInterfaceSource, message); \
      return failure;                                                                     \
    }                                                                                     \
  } while (0)

/// One data-handle call: null check, barrier, forward (needs kwHandleCasts.h).
#define KW_HANDLE_CALL(handle, failure, expression)                 \
  KW_CHECK_HANDLE(handle, ::KRV::kwSDK::kWrapperFalsy, failure);    \
  return ::KRV::kwSDK::guarded(failure, [&] { return (expression); })

#define KW_HANDLE_DELETE(handle)                              \
  KW_CHECK_HANDLE(handle, ::KRV::kwSDK::kWrapperFalsy, );     \
  ::KRV::kwSDK::guardedVoid([&] { delete ::KRV::kwSDK::fromC(handle); })
