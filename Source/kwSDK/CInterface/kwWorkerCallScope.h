#pragma once

// Deleting a worker from inside one of its own callbacks.
//
// Answer callbacks and listeners run inside the exported call that delivers
// them (kwWorker_ProcessCallbacks, kwWorker_PollEvents, kwWorker_Stop,
// kwDelete_Worker, the Sync functions, ...), and that call goes on using the
// worker after the callback returns. A kwDelete_Worker made from such a
// callback is therefore carried out when the outermost call on that worker in
// the same thread returns; one made while the worker is already being deleted
// (a cancellation answer of the deleting stop) is part of that deletion.

#include "kwSDK.h"

namespace KRV {
namespace kwSDK {

/// Marks an exported call on `worker` in the current thread for its lifetime.
class WorkerCallScope {
 public:
  explicit WorkerCallScope(kwWorker* worker) : WorkerCallScope(worker, false) {}
  WorkerCallScope(const WorkerCallScope&) = delete;
  WorkerCallScope& operator=(const WorkerCallScope&) = delete;
  /// Deletes the worker when a deletion was asked for during the outermost call.
  ~WorkerCallScope();

  /// kwDelete_Worker: deletes the worker now, or later when a call on it is
  /// running in this thread.
  static void deleteWorker(kwWorker* worker) noexcept;

 private:
  WorkerCallScope(kwWorker* worker, bool deleting);
  kwWorker* worker_;
};

}  // namespace kwSDK
}  // namespace KRV
