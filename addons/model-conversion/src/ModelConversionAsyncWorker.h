#pragma once
// One conversion on the worker pool: read, process and write through the CAD
// kit, with the stages (0, 0), (33, 1), (66, 2) and (100, 5).

#include <string>

#include "ModelStats.h"
#include "ProgressWorker.h"

namespace orvNodeSDK {

class ModelConversionAsyncWorker : public ProgressWorker {
public:
  ModelConversionAsyncWorker(Napi::Env env, std::string inputPath, std::string outputPath, float quality,
                             const Napi::Function& progressCallback);

  void Execute(const ExecutionProgress& progress) override;
  void OnOK() override;

private:
  std::string myInputPath;
  std::string myOutputPath;
  float myQuality;
  orv::ModelStats myStats;
};

} // namespace orvNodeSDK
