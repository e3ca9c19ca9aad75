#pragma once
// The base of the add-on's workers: a promise that settles once and a
// progress callback that receives (value, stage) pairs on the JavaScript
// thread.

#include <napi.h>

#include <cstdint>

namespace orvNodeSDK {

struct WorkerProgressData {
  std::uint64_t value;
  std::int32_t stage;
};

class ProgressWorker : public Napi::AsyncProgressQueueWorker<WorkerProgressData> {
public:
  ProgressWorker(Napi::Env env, const Napi::Function& progressCallback);
  ~ProgressWorker() override;

  Napi::Promise GetPromise() const { return myDeferred.Promise(); }

protected:
  // Posts one report without waiting for the JavaScript thread; a report
  // that cannot be posted is dropped.
  static void sendProgress(const ExecutionProgress& progress, std::uint64_t value, std::int32_t stage);

  void OnProgress(const WorkerProgressData* data, size_t count) override;
  void OnError(const Napi::Error& error) override;

  Napi::Env myEnv;
  Napi::Promise::Deferred myDeferred;
  Napi::FunctionReference myCallback;
};

} // namespace orvNodeSDK
