#include "ModelConversionAsyncWorker.h"

#include <memory>

#include "ConversionSettings.h"
#include "FerroxModelConverter.h"

namespace orvNodeSDK {

ModelConversionAsyncWorker::ModelConversionAsyncWorker(Napi::Env env, std::string inputPath, std::string outputPath,
                                                       float quality, const Napi::Function& progressCallback)
    : ProgressWorker(env, progressCallback), myInputPath(std::move(inputPath)), myOutputPath(std::move(outputPath)),
      myQuality(quality) {}

void ModelConversionAsyncWorker::Execute(const ExecutionProgress& progress) {
  const auto converter = std::make_unique<orv::FerroxModelConverter>();
  converter->qualityLevel = orv::qualityLevel(myQuality);
  sendProgress(progress, 0, 0);
  converter->read(myInputPath);
  sendProgress(progress, 33, 1);
  converter->process();
  sendProgress(progress, 66, 2);
  myStats = converter->stats;
  if (myStats.triangleCount > 0) converter->write(myOutputPath);
  sendProgress(progress, 100, 5);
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
