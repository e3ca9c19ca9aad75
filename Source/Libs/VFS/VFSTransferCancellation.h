#pragma once

// Cancellation of the network transfers a thread runs. A thread that its owner
// may have to stop while a download stalls (a command worker's thread)
// registers a TransferCancellation for itself; every HTTP transfer running on
// that thread checks the token while it waits and fails once it is cancelled.
// The owner cancels the token from any thread before it joins the thread and
// resets it afterwards. A token only affects the thread it is registered for,
// so stopping one worker never aborts another worker's transfer.

#include <atomic>

namespace VFS {

class TransferCancellation {
 public:
  TransferCancellation() = default;
  TransferCancellation(const TransferCancellation&) = delete;
  TransferCancellation& operator=(const TransferCancellation&) = delete;

  /// Makes the transfers of the threads that registered this token fail.
  void cancel() noexcept { cancelled_.store(true); }
  /// Lets transfers run again.
  void reset() noexcept { cancelled_.store(false); }
  bool isCancelled() const noexcept { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

/// Registers `token` for the calling thread for the lifetime of this object and
/// restores the thread's previous registration afterwards. The token must
/// outlive the registration.
class ScopedTransferCancellation {
 public:
  explicit ScopedTransferCancellation(const TransferCancellation& token) noexcept;
  ~ScopedTransferCancellation();
  ScopedTransferCancellation(const ScopedTransferCancellation&) = delete;
  ScopedTransferCancellation& operator=(const ScopedTransferCancellation&) = delete;

 private:
  const TransferCancellation* previous_;
};

/// True when the calling thread has a registered token and it is cancelled.
bool isTransferCancelledOnThisThread() noexcept;

}  // namespace VFS
