// The module "addon": convertModelInputFormats, convertModel and reduceModel.

#include <napi.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "FerroxModelConverter.h"
#include "ModelConversionAsyncWorker.h"
#include "ModelReducerAsyncWoker.h"

namespace orvNodeSDK {
namespace {

// Paths reach the workers as the UTF-8 bytes JavaScript gave.
std::string pathOf(const Napi::Value& value) { return value.As<Napi::String>().Utf8Value(); }

// Narrows to float, the type both workers take. NaN is a Number to JavaScript and passes the
// callers' type checks; for a reduction, targetPercentage then turns it into 100.
float percentOf(const Napi::Value& value) { return static_cast<float>(value.As<Napi::Number>().DoubleValue()); }

// What the module keeps per Node environment: the flag its "exit" listener
// and clean-up hook raise, which stops the conversions under way so that
// their workers return (the host's exit waits for them).
struct ModuleData {
  // Shared rather than held by value, because the listener, the hook and running workers keep
  // their own copies and may still use the flag after this struct is gone.
  std::shared_ptr<std::atomic<bool>> hostEnding = std::make_shared<std::atomic<bool>>(false);
};

constexpr const char* kOptionsMessage =
    "options must be an object with timeLimit (Number of milliseconds above 0) and signal (AbortSignal)";

// convertModel's fifth argument: { timeLimit, signal }, both optional. The
// signal's "abort" event cancels the conversion.
std::optional<std::chrono::milliseconds> readOptions(const Napi::Env& env, const Napi::Value& value,
                                                     ConversionStops& stops) {
  // Undefined, which convertModel also passes for a missing fifth argument, means no time limit
  // and no signal. Null is not treated this way and is refused below.
  if (value.IsUndefined()) return std::nullopt;
  // Functions are named separately because IsObject also answers true for them.
  if (!value.IsObject() || value.IsNull() || value.IsFunction()) throw Napi::TypeError::New(env, kOptionsMessage);
  const Napi::Object options = value.As<Napi::Object>();
  std::optional<std::chrono::milliseconds> timeLimit;
  const Napi::Value limit = options.Get("timeLimit");
  if (!limit.IsUndefined()) {
    // A limit that is not a Number becomes NAN, so that one test below refuses it together with a
    // NaN from the caller.
    const double milliseconds = limit.IsNumber() ? limit.As<Napi::Number>().DoubleValue() : NAN;
    // Written as a negated "greater than", since NaN fails every comparison and would slip through
    // "milliseconds <= 0". Past this test the limit is rounded up, so 0.2 becomes 1 ms and not 0,
    // and capped at 1e15 first, so the cast to long long stays in range.
    if (!(milliseconds > 0) || !std::isfinite(milliseconds)) throw Napi::TypeError::New(env, kOptionsMessage);
    // Up to about 31,000 years; beyond, the same.
    timeLimit = std::chrono::milliseconds(static_cast<long long>(std::ceil(std::min(milliseconds, 1e15))));
  }
  // Read after the time limit has been accepted, so that a refused limit leaves no listener behind
  // on the caller's signal.
  const Napi::Value signal = options.Get("signal");
  if (!signal.IsUndefined()) {
    if (!signal.IsObject()) throw Napi::TypeError::New(env, kOptionsMessage);
    const Napi::Object target = signal.As<Napi::Object>();
    const Napi::Value aborted = target.Get("aborted");
    const Napi::Value listen = target.Get("addEventListener");
    // The signal is recognised by the two members used here, not by its class, so an object that
    // offers both is accepted as well.
    if (!aborted.IsBoolean() || !listen.IsFunction()) throw Napi::TypeError::New(env, kOptionsMessage);
    // A signal that has already aborted will not send the event again, so the flag is raised at
    // once. The worker is still queued and finds the flag when its stop reason is asked for.
    if (aborted.As<Napi::Boolean>().Value()) {
      stops.cancelled->store(true);
    } else {
      // The listener holds the flag itself, not a reference to stops, which is a local of
      // convertModel and is moved into the worker. A signal aborted after the conversion has ended
      // then still writes to live memory.
      const std::shared_ptr<std::atomic<bool>> cancelled = stops.cancelled;
      const Napi::Function onAbort =
          Napi::Function::New(env, [cancelled](const Napi::CallbackInfo&) { cancelled->store(true); }, "onAbort");
      Napi::Object once = Napi::Object::New(env);
      once.Set("once", Napi::Boolean::New(env, true));
      // Called with the signal as "this", which addEventListener needs as a method; "once" drops
      // the listener after it has fired.
      listen.As<Napi::Function>().Call(target, {Napi::String::New(env, "abort"), onAbort, once});
    }
  }
  return timeLimit;
}

Napi::Value convertModelInputFormats(const Napi::CallbackInfo& info) {
  std::vector<std::string> extensions;
  {
    // The converter is built just to read its list. The list is copied out so that the converter
    // is gone before the JavaScript array is made.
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
  // Wrong arguments throw from the call itself, before a worker or promise exists; failures of the
  // conversion reach the caller through the promise.
  if (info.Length() < 4 || !info[0].IsString() || !info[1].IsString() || !info[2].IsNumber() ||
      !info[3].IsFunction())
    throw Napi::TypeError::New(env, "Please pass inputFilename(String), outputFilename(String), "
                                    "qualityInPercent(Number), progressCallback(Function)");
  ConversionStops stops;
  stops.hostEnding = env.GetInstanceData<ModuleData>()->hostEnding;
  // Has to run before stops is moved into the worker below, and before the worker is allocated, so
  // that refused options leave nothing queued.
  const std::optional<std::chrono::milliseconds> timeLimit =
      readOptions(env, info.Length() > 4 ? info[4] : env.Undefined(), stops);
  auto* worker = new ModelConversionAsyncWorker(env, pathOf(info[0]), pathOf(info[1]), percentOf(info[2]),
                                                info[3].As<Napi::Function>(), std::move(stops), timeLimit);
  worker->Queue();
  return worker->GetPromise();
}

Napi::Value reduceModel(const Napi::CallbackInfo& info) {
  const Napi::Env env = info.Env();
  // preserveUVs, the seventh, may be left out (or undefined): false.
  const bool hasPreserveUVs = info.Length() >= 7 && !info[6].IsUndefined();
  // The first six are required and checked by type; the seventh is checked when it was given.
  if (info.Length() < 6 || !info[0].IsString() || !info[1].IsString() || !info[2].IsNumber() ||
      !info[3].IsBoolean() || !info[4].IsFunction() || !info[5].IsString() ||
      (hasPreserveUVs && !info[6].IsBoolean()))
    throw Napi::TypeError::New(env, "Please pass inputFilename(String), outputFilename(String), "
                                    "targetSizeInPercent(Number), removeHiddenGeometry(Boolean), "
                                    "progressCallback(Function), tsnxPath(String)");
  // The worker's parameters are not in JavaScript's order: the callback (4) and the tsnx path (5)
  // come before removeHiddenGeometry (3). The test of hasPreserveUVs keeps an undefined value from
  // being read as a Boolean.
  auto* worker = new ModelReducerAsyncWoker(env, pathOf(info[0]), pathOf(info[1]), percentOf(info[2]),
                                            info[4].As<Napi::Function>(), pathOf(info[5]),
                                            info[3].As<Napi::Boolean>().Value(),
                                            hasPreserveUVs && info[6].As<Napi::Boolean>().Value());
  worker->Queue();
  return worker->GetPromise();
}

Napi::Object registerFunctions(Napi::Env env, Napi::Object exports) {
  auto* data = new ModuleData;
  // Hands ownership to the environment, which deletes the data at its end. It must be set before
  // convertModel is called, as that reads hostEnding from it without a check.
  env.SetInstanceData(data);
  const std::shared_ptr<std::atomic<bool>> ending = data->hostEnding;
  // Covers an environment that is torn down without the "exit" event below reaching its listener.
  // When both run, the second store changes nothing.
  env.AddCleanupHook([ending]() { ending->store(true); });
  Napi::Object process = env.Global().Get("process").As<Napi::Object>();
  process.Get("on").As<Napi::Function>().Call(
      process, {Napi::String::New(env, "exit"),
                Napi::Function::New(env, [ending](const Napi::CallbackInfo&) { ending->store(true); }, "onExit")});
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

// Node runs Init for each environment that loads the module, so a worker thread gets a flag of its
// own and its end does not stop the conversions of others.
NODE_API_MODULE(addon, Init)
