#pragma once

// A function that must run at process exit before the static objects that
// other threads still use are destroyed.
//
// exit() runs atexit hooks and the destructors of static objects in one
// list, in the reverse order of their registration: a hook registered at
// some moment runs before the destructors of the statics whose construction
// had ended by then, and after those of the statics made later. The
// libraries a worker or task uses make function-local statics on first use,
// at any time, so no single registration can come after all of them. An
// ExitHook is therefore registered again and again as its owner keeps
// working, on the 1st, 2nd, 4th, 8th ... call of `renew` (at most 1024
// registrations in the process; extra runs must find nothing to do), and,
// once renewed on the main thread, it is also run by a thread_local object of
// the main thread: exit() on the main thread destroys that thread's
// thread_local objects before it runs any atexit hook or static destructor.

#include <atomic>
#include <cstdint>

#include "Base/KRVExport.h"

namespace KRV {
namespace PlatformUtils {

/// True on the process's main thread (the one that runs main).
KW_EXPORT bool onMainThread();

class KW_EXPORT ExitHook {
 public:
  /// `hook` must not throw and must tolerate running several times.
  explicit constexpr ExitHook(void (*hook)()) : hook_(hook) {}
  ExitHook(const ExitHook&) = delete;
  ExitHook& operator=(const ExitHook&) = delete;

  /// Counts one more piece of work of the hook's owners; see above.
  void renew();
  /// The same for the `turn`-th piece of work of one owner (counted from
  /// 1), so that each new owner renews the hook in its own first turns.
  void renewAtTurn(std::uint64_t turn);

 private:
  void (*const hook_)();
  std::atomic<std::uint64_t> renewals_{0};
  std::atomic<int> registrations_{0};
  std::atomic<bool> onMainThreadExit_{false};
};

}  // namespace PlatformUtils
}  // namespace KRV
