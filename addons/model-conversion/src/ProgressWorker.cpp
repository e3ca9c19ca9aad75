#include "ProgressWorker.h"

namespace orvNodeSDK {

ProgressWorker::ProgressWorker(Napi::Env env, const Napi::Function& progressCallback)
    : Napi::AsyncProgressQueueWorker<WorkerProgressData>(progressCallback, "generic"), myEnv(env),
      myDeferred(Napi::Promise::Deferred::New(env)), myCallback(Napi::Persistent(progressCallback)) {}

ProgressWorker::~ProgressWorker() = default;

void ProgressWorker::sendProgress(const ExecutionProgress& progress, std::uint64_t value, std::int32_t stage) {
  const WorkerProgressData data{value, stage};
  progress.Send(&data, 1);
}

void ProgressWorker::OnProgress(const WorkerProgressData* data, size_t count) {
  if (data == nullptr || count == 0) return;
  Napi::HandleScope scope(myEnv);
  try {
    myCallback.MakeCallback(Receiver().Value(),
                            {Napi::Number::New(myEnv, static_cast<double>(data[0].value)),
                             Napi::Number::New(myEnv, static_cast<double>(data[0].stage))});
  } catch (const Napi::Error& error) {
    // The callback's own exception is raised on the JavaScript thread as an
    // uncaught exception (Node would otherwise only warn about it); the
    // worker carries on and its promise still settles.
    napi_fatal_exception(myEnv, error.Value());
  }
}

void ProgressWorker::OnError(const Napi::Error& error) { myDeferred.Reject(error.Value()); }

} // namespace orvNodeSDK
