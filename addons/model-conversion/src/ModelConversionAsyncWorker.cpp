/*
 * Execute runs on a pool thread: it assembles the child's command line and a watch whose callbacks
 * carry stop requests in and progress out, then blocks until the child is done. The counts wait in
 * myStats until OnOK, on the JavaScript thread, turns them into the object the promise resolves
 * with. Execute itself makes no JavaScript values.
 */
#include "ModelConversionAsyncWorker.h"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "ConversionProcess.h"
#include "ConversionSettings.h"

namespace orvNodeSDK {
namespace {

// The conversion program beside this module (the build tree and the
// installation put them in one folder).
std::string conversionProgram() {
  // Asks the loader which file holds this very function, which gives the module's path and not
  // that of the Node executable. "/a/b/addon.node" leads to "/a/b/orv-model-convert", and a path
  // without a slash to "./orv-model-convert".
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&conversionProgram), &info) == 0 || info.dli_fname == nullptr)
    return "orv-model-convert";
  const std::string module = info.dli_fname;
  const std::size_t slash = module.rfind('/');
  return (slash == std::string::npos ? std::string(".") : module.substr(0, slash)) + "/orv-model-convert";
}

} // namespace

ModelConversionAsyncWorker::ModelConversionAsyncWorker(Napi::Env env, std::string inputPath, std::string outputPath,
                                                       float quality, const Napi::Function& progressCallback,
                                                       ConversionStops stops,
                                                       std::optional<std::chrono::milliseconds> timeLimit)
    : ProgressWorker(env, progressCallback), myInputPath(std::move(inputPath)), myOutputPath(std::move(outputPath)),
      myQuality(quality), myStops(std::move(stops)), myTimeLimit(timeLimit) {}

void ModelConversionAsyncWorker::Execute(const ExecutionProgress& progress) {
  // The order is the one the program's main expects; it exits with 2 unless the level is a single
  // digit from 0 to 3.
  const std::vector<std::string> arguments{conversionProgram(), myInputPath, myOutputPath,
                                           std::to_string(orv::qualityLevel(myQuality))};
  orv::ConversionWatch watch;
  watch.timeLimit = myTimeLimit;
  // Cancellation is asked first, so it is the reason given when both flags are up. Null means
  // carry on. The flags are atomic because the JavaScript thread raises them meanwhile.
  watch.stopReason = [this]() -> const char* {
    if (myStops.cancelled->load()) return "the conversion was cancelled";
    if (myStops.hostEnding && myStops.hostEnding->load()) return "the host process is ending";
    return nullptr;
  };
  watch.progress = [&](std::uint64_t value, std::int32_t stage) { sendProgress(progress, value, stage); };
  // If this throws, myStats keeps its initial value and OnOK does not run.
  myStats = orv::runConversionProcess(arguments, myInputPath, watch);
}

void ModelConversionAsyncWorker::OnOK() {
  Napi::HandleScope scope(myEnv);
  Napi::Object result = Napi::Object::New(myEnv);
  result.Set("numberOfTriangles", Napi::Number::New(myEnv, myStats.triangleCount));
  result.Set("numberOfParts", Napi::Number::New(myEnv, myStats.partCount));
  result.Set("numberOfAssemblies", Napi::Number::New(myEnv, myStats.assemblyCount));
  result.Set("numberOfInstances", Napi::Number::New(myEnv, myStats.instanceCount));
  result.Set("convertedMetric", Napi::String::New(myEnv, myStats.convertedMetric));
  myDeferred.Resolve(result);
}

} // namespace orvNodeSDK
