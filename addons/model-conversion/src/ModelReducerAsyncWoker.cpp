/*
 * Execute builds the argument array, runs tsnx to its end on a pool thread and keeps the exit code
 * and the texture warning in members. OnOK then reads them on the JavaScript thread to resolve the
 * promise.
 */
#include "ModelReducerAsyncWoker.h"

#include "ReductionArguments.h"
#include "ReductionRun.h"

namespace orvNodeSDK {

ModelReducerAsyncWoker::ModelReducerAsyncWoker(Napi::Env env, std::string inputPath, std::string outputPath,
                                               float targetSize, const Napi::Function& progressCallback,
                                               std::string programPath, bool removeHiddenGeometry, bool preserveUVs)
    : ProgressWorker(env, progressCallback), myInputPath(std::move(inputPath)), myOutputPath(std::move(outputPath)),
      myTargetSize(targetSize), myProgramPath(std::move(programPath)), myRemoveHiddenGeometry(removeHiddenGeometry),
      myPreserveUVs(preserveUVs) {}

void ModelReducerAsyncWoker::Execute(const ExecutionProgress& progress) {
  const auto arguments = orv::reductionArguments(myProgramPath, myInputPath, myOutputPath, myTargetSize,
                                                 myRemoveHiddenGeometry, myPreserveUVs);
  // Sent before the child starts, so the callback hears of the run even if no bar is ever read.
  sendProgress(progress, 0, 3);
  myReturnCode = orv::runReduction(
      arguments, [&](int percent) { sendProgress(progress, static_cast<std::uint64_t>(percent), 4); },
      &myTextureCoordinatesDropped);
  // Also sent after a non-zero exit code; an exception from runReduction skips it.
  sendProgress(progress, 100, 5);
}

void ModelReducerAsyncWoker::OnOK() {
  Napi::HandleScope scope(myEnv);
  Napi::Object result = Napi::Object::New(myEnv);
  // A failed tsnx still resolves the promise, so callers must check this code: 137, for instance,
  // is 128 + 9, a child ended by SIGKILL.
  result.Set("returnCode", Napi::Number::New(myEnv, myReturnCode));
  result.Set("textureCoordinatesDropped", Napi::Boolean::New(myEnv, myTextureCoordinatesDropped));
  myDeferred.Resolve(result);
}

} // namespace orvNodeSDK
