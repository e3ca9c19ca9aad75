// The module "addon": convertModelInputFormats, convertModel and reduceModel.

#include <napi.h>

#include <string>

#include "FerroxModelConverter.h"
#include "ModelConversionAsyncWorker.h"
#include "ModelReducerAsyncWoker.h"

namespace orvNodeSDK {
namespace {

// Paths reach the workers as the UTF-8 bytes JavaScript gave.
std::string pathOf(const Napi::Value& value) { return value.As<Napi::String>().Utf8Value(); }

float percentOf(const Napi::Value& value) { return static_cast<float>(value.As<Napi::Number>().DoubleValue()); }

Napi::Value convertModelInputFormats(const Napi::CallbackInfo& info) {
  std::vector<std::string> extensions;
  {
    const orv::FerroxModelConverter converter;
    extensions = converter.inputExtensions;
  }
  Napi::Array result = Napi::Array::New(info.Env(), extensions.size());
  for (std::size_t i = 0; i < extensions.size(); ++i)
    result.Set(static_cast<uint32_t>(i), Napi::String::New(info.Env(), extensions[i]));
  return result;
}

Napi::Value convertModel(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  if (info.Length() < 4 || !info[0].IsString() || !info[1].IsString() || !info[2].IsNumber() ||
      !info[3].IsFunction())
    throw Napi::TypeError::New(env, "Please pass inputFilename(String), outputFilename(String), "
                                    "qualityInPercent(Number), progressCallback(Function)");
  auto* worker = new ModelConversionAsyncWorker(env, pathOf(info[0]), pathOf(info[1]), percentOf(info[2]),
                                                info[3].As<Napi::Function>());
  worker->Queue();
  return worker->GetPromise();
}

Napi::Value reduceModel(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  // preserveUVs, the seventh, may be left out (or undefined): false.
  const bool hasPreserveUVs = info.Length() >= 7 && !info[6].IsUndefined();
  if (info.Length() < 6 || !info[0].IsString() || !info[1].IsString() || !info[2].IsNumber() ||
      !info[3].IsBoolean() || !info[4].IsFunction() || !info[5].IsString() ||
      (hasPreserveUVs && !info[6].IsBoolean()))
    throw Napi::TypeError::New(env, "Please pass inputFilename(String), outputFilename(String), "
                                    "targetSizeInPercent(Number), removeHiddenGeometry(Boolean), "
                                    "progressCallback(Function), tsnxPath(String)");
  auto* worker = new ModelReducerAsyncWoker(env, pathOf(info[0]), pathOf(info[1]), percentOf(info[2]),
                                            info[4].As<Napi::Function>(), pathOf(info[5]),
                                            info[3].As<Napi::Boolean>().Value(),
                                            hasPreserveUVs && info[6].As<Napi::Boolean>().Value());
  worker->Queue();
  return worker->GetPromise();
}

Napi::Object registerFunctions(Napi::Env env, Napi::Object exports) {
  exports.Set("convertModelInputFormats", Napi::Function::New(env, convertModelInputFormats));
  exports.Set("convertModel", Napi::Function::New(env, convertModel));
  exports.Set("reduceModel", Napi::Function::New(env, reduceModel));
  return exports;
}

} // namespace
} // namespace orvNodeSDK

namespace {

Napi::Object Init(Napi::Env env, Napi::Object exports) { return orvNodeSDK::registerFunctions(env, exports); }

} // namespace

NODE_API_MODULE(addon, Init)
