#pragma once
// One conversion on the worker pool: the conversion program (orv-model-convert,
// beside the module) run as a child process, which reads, processes and
// writes through the CAD kit; the worker waits for it and passes its stages
// (0, 0), (33, 1), (66, 2) and (100, 5) and its counts on. A child that
// crashes, stalls past the time limit, is cancelled or outlives its host's
// end is ended, and the promise is rejected with why.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ModelStats.h"
#include "ProgressWorker.h"

namespace orvNodeSDK {

// Raised from the JavaScript thread, read by the worker.
struct ConversionStops {
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> hostEnding; // the module's, per environment
};

class ModelConversionAsyncWorker : public ProgressWorker {
public:
  ModelConversionAsyncWorker(Napi::Env env, std::string inputPath, std::string outputPath, float quality,
                             const Napi::Function& progressCallback, ConversionStops stops,
                             std::optional<std::chrono::milliseconds> timeLimit);

  void Execute(const ExecutionProgress& progress) override;
  void OnOK() override;

private:
  std::string myInputPath;
  std::string myOutputPath;
  float myQuality;
  ConversionStops myStops;
  std::optional<std::chrono::milliseconds> myTimeLimit;
  orv::ModelStats myStats;
};

} // namespace orvNodeSDK
