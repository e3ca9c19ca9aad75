#include "kwWorkerCallScope.h"

#include <algorithm>
#include <vector>

#include "Handles/kwHandleCasts.h"
#include "Handles/kwSDKMacros.h"
#include "Worker/kwWorker.h"

namespace KRV {
namespace kwSDK {

namespace {

struct ActiveCall {
  kwWorker* worker;
  bool deleting;         // the call is the deletion itself
  bool deleteRequested;  // set on the outermost call of the worker
};

// The exported calls running in this thread, innermost last.
thread_local std::vector<ActiveCall> activeCalls;

}  // namespace

WorkerCallScope::WorkerCallScope(kwWorker* worker, bool deleting) : worker_(worker) {
  activeCalls.push_back({worker, deleting, false});
}

WorkerCallScope::~WorkerCallScope() {
  const bool deleteNow = activeCalls.back().deleteRequested;
  activeCalls.pop_back();
  if (deleteNow) deleteWorker(worker_);
}

void WorkerCallScope::deleteWorker(kwWorker* worker) noexcept {
  auto outermost = std::find_if(activeCalls.begin(), activeCalls.end(),
                                [&](const ActiveCall& call) { return call.worker == worker; });
  if (outermost != activeCalls.end()) {
    const bool deleting = std::any_of(activeCalls.begin(), activeCalls.end(), [&](const ActiveCall& call) {
      return call.worker == worker && call.deleting;
    });
    if (!deleting) outermost->deleteRequested = true;
    return;
  }
  guardedVoid([&] {
    WorkerCallScope scope(worker, true);
    delete fromC(worker);
  });
}

}  // namespace kwSDK
}  // namespace KRV
