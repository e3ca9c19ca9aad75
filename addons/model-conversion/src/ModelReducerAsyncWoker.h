#pragma once
// One reduction on the worker pool: tsnx run once as a child process, its
// console bar reported as (percentage, 4) between (0, 3) and (100, 5), the
// promise resolved with its exit code and whether tsnx said that texture
// coordinates were dropped.

#include <cstdint>
#include <string>

#include "ProgressWorker.h"

namespace orvNodeSDK {

class ModelReducerAsyncWoker : public ProgressWorker {
public:
  ModelReducerAsyncWoker(Napi::Env env, std::string inputPath, std::string outputPath, float targetSize,
                         const Napi::Function& progressCallback, std::string programPath,
                         bool removeHiddenGeometry, bool preserveUVs);

  void Execute(const ExecutionProgress& progress) override;
  void OnOK() override;

private:
  std::string myInputPath;
  std::string myOutputPath;
  float myTargetSize;
  std::string myProgramPath;
  bool myRemoveHiddenGeometry;
  bool myPreserveUVs;
  std::int32_t myReturnCode = 0;
  bool myTextureCoordinatesDropped = false;
};

} // namespace orvNodeSDK
