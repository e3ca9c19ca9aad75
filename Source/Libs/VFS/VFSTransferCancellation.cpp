/*
 * Keeps one token pointer per thread; each registration remembers the one before it, so nested
 * registrations must end in reverse order on their own thread.
 */
#include "VFS/VFSTransferCancellation.h"

namespace VFS {

namespace {
thread_local const TransferCancellation* threadToken = nullptr;
}  // namespace

ScopedTransferCancellation::ScopedTransferCancellation(const TransferCancellation& token) noexcept
    : previous_(threadToken) {
  threadToken = &token;
}

ScopedTransferCancellation::~ScopedTransferCancellation() { threadToken = previous_; }

bool isTransferCancelledOnThisThread() noexcept { return threadToken != nullptr && threadToken->isCancelled(); }

}  // namespace VFS
