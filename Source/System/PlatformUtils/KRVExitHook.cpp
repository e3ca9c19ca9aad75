#include "PlatformUtils/KRVExitHook.h"

#include <cstddef>
#include <cstdlib>

#if defined(__APPLE__)
#include <pthread.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace KRV {
namespace PlatformUtils {

namespace {

constexpr int kMaxRegistrations = 1024;

// The hooks the main thread runs as its thread_local objects are destroyed,
// the last added first (as atexit would). Few owners exist in the process.
struct MainThreadExitHooks {
  static constexpr std::size_t kCapacity = 8;
  void (*hooks[kCapacity])() = {};
  std::size_t count = 0;
  ~MainThreadExitHooks() {
    while (count > 0) hooks[--count]();
  }
};

void runOnMainThreadExit(void (*hook)()) {
  static thread_local MainThreadExitHooks hooks;
  if (hooks.count < MainThreadExitHooks::kCapacity) hooks.hooks[hooks.count++] = hook;
}

}  // namespace

bool onMainThread() {
  // Asked on every turn of a worker thread: the answer is kept per thread.
  thread_local const bool isMain = [] {
#if defined(__APPLE__)
    return pthread_main_np() != 0;
#else
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
#endif
  }();
  return isMain;
}

void ExitHook::renew() { renewAtTurn(renewals_.fetch_add(1) + 1); }

void ExitHook::renewAtTurn(std::uint64_t turn) {
  if (onMainThread() && !onMainThreadExit_.exchange(true)) runOnMainThreadExit(hook_);
  if (turn == 0 || (turn & (turn - 1)) != 0) return;
  if (registrations_.fetch_add(1) >= kMaxRegistrations) return;
  std::atexit(hook_);
}

}  // namespace PlatformUtils
}  // namespace KRV
