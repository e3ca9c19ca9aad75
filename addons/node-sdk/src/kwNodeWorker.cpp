#include "kwNodeWorker.h"

#include <cmath>
#include <set>

#include "commands/kwNodeCommands.h"
#include "commands/kwNodeRefusedCommand.h"

namespace kwNode {
namespace {

// The Workers not yet shut down, for the environment's clean-up.
std::set<Worker*>& liveWorkers() {
  static auto* workers = new std::set<Worker*>();
  return *workers;
}

Nan::Persistent<v8::Function>& workerConstructor() {
  static auto* function = new Nan::Persistent<v8::Function>();
  return *function;
}

// The answer of a command whose answer nobody wants.
void ignoreAnswer(const char*, const char*, void*) {}

std::string utf8(v8::Local<v8::Value> value) {
  Nan::Utf8String text(value);
  return std::string(*text ? *text : "", static_cast<size_t>(text.length()));
}


}  // namespace

bool& Worker::synced() {
  static bool flag = false;
  return flag;
}

Worker::Worker() : synchronous_(synced()) {
  printLine("New Worker created...");
  worker_ = synchronous_ ? kwNew_SyncWorker() : kwNew_Worker();
  liveWorkers().insert(this);
}

Worker::~Worker() {
  printLine("Removing Worker created...");
  shutdown();
}

void Worker::shutdown() {
  if (!liveWorkers().erase(this)) return;
  bool& collecting = LogHandler::collecting();
  const bool wasCollecting = collecting;
  collecting = true;
  unregisterAll();
  pending_.silence();
  refused_.clear();
  if (worker_) {
    kwWorker_Stop(worker_);
    kwDelete_Worker(worker_);
    worker_ = nullptr;
  }
  pending_.releaseAll();
  collecting = wasCollecting;
}

void Worker::shutdownAll(void*) {
  while (!liveWorkers().empty()) (*liveWorkers().begin())->shutdown();
}

void Worker::unregisterAll() {
  printLine("Unregistering:" + std::to_string(handlers_.size()) + " callbacks..");
  for (std::unique_ptr<CallbackHandler>& handler : handlers_) {
    printLine(std::string("Remove:") + handler->name());
    handler.reset();
  }
  handlers_.clear();
  printLine("Unregistering done...");
}

void Worker::stepIfSynchronous() {
  if (synchronous_) kwWorker_RunOnceSync(worker_);
}

void Worker::deliverLogs() {
  // A log function may register or remove handlers: walk a snapshot.
  std::vector<LogHandler*> logs;
  for (const std::unique_ptr<CallbackHandler>& handler : handlers_) {
    if (LogHandler* log = dynamic_cast<LogHandler*>(handler.get())) logs.push_back(log);
  }
  for (LogHandler* log : logs) {
    for (const std::unique_ptr<CallbackHandler>& handler : handlers_) {
      if (handler.get() == log) {
        log->deliverQueued();
        break;
      }
    }
  }
}

void Worker::processAnswers() {
  kwWorker_ProcessCallbacks(worker_);
  // A callback may send another refused command: it waits for the next pump.
  std::vector<std::function<void()>> answers;
  answers.swap(refused_);
  for (const std::function<void()>& answer : answers) answer();
}

void Worker::refuse(const std::string& text, std::function<void(const char* error)> answer) {
  refused_.push_back([error = refusedCommandError(text), answer = std::move(answer)] { answer(error.c_str()); });
}

void Worker::pushPlain(const std::string& name) {
  kwWorker_PushJsonCommand(worker_, plainCommand(name).c_str(), ignoreAnswer, nullptr);
}

void Worker::pushParameter(const std::string& name, const std::string& parameter) {
  kwWorker_PushJsonCommand(worker_, parameterCommand(name, parameter).c_str(), ignoreAnswer, nullptr);
}

void Worker::addListener(std::unique_ptr<CallbackHandler> handler) { handlers_.push_back(std::move(handler)); }

Worker* Worker::self(const Nan::FunctionCallbackInfo<v8::Value>& info) {
  return Nan::ObjectWrap::Unwrap<Worker>(info.Holder());
}

v8::Local<v8::Object> Worker::newInstance() {
  Nan::EscapableHandleScope scope;
  v8::Local<v8::Function> function = Nan::New(workerConstructor());
  return scope.Escape(Nan::NewInstance(function, 0, nullptr).ToLocalChecked());
}

NAN_METHOD(Worker::New) {
  if (!info.IsConstructCall()) {
    info.GetReturnValue().Set(newInstance());
    return;
  }
  Worker* worker = new Worker();
  worker->Wrap(info.This());
  info.GetReturnValue().Set(info.This());
}

// ---------------------------------------------------------------------------
// Versions, devices and calibration databases

NAN_METHOD(Worker::getVersionString) {
  char text[256];
  if (kwGetVersionString(text, sizeof text)) info.GetReturnValue().Set(Nan::New(text).ToLocalChecked());
}

NAN_METHOD(Worker::getVersionTimestampString) {
  char text[256];
  if (kwGetVersionTimestampString(text, sizeof text)) info.GetReturnValue().Set(Nan::New(text).ToLocalChecked());
}

NAN_METHOD(Worker::getDeviceInfo) {
  char* text = kwWorker_GetDeviceInfo(self(info)->worker_);
  if (!text) return;
  info.GetReturnValue().Set(Nan::New(text).ToLocalChecked());
  kwReleaseBinaryBuffer(text);
}

NAN_METHOD(Worker::addCameraCalibrationDB) {
  if (info.Length() < 1 || !info[0]->IsString()) return Nan::ThrowTypeError("Wrong arguments");
  info.GetReturnValue().Set(kwWorker_AddCameraCalibrationDB(self(info)->worker_, utf8(info[0]).c_str()));
}

NAN_METHOD(Worker::resetCameraCalibrationDB) {
  info.GetReturnValue().Set(kwWorker_ResetCameraCalibrationDB(self(info)->worker_));
}

// ---------------------------------------------------------------------------
// Trackers and pumping

// Starts the worker, sends the tracker-creating command with its answer
// callback, delivers what a synchronous worker answers at once, then asks
// for tracking at the add-on's frame rate.
void Worker::loadTracker(const std::string& command, v8::Local<v8::Function> callback) {
  kwWorker_Start(worker_);
  auto* handler = new TrackerAnswerHandler(worker_, callback, pending_);
  if (!kwWorker_PushJsonCommand(worker_, command.c_str(), TrackerAnswerHandler::onAnswer, handler)) delete handler;
  stepIfSynchronous();
  deliverLogs();
  processAnswers();
  pushPlain("runTracking");
  kwWorker_PushJsonCommand(worker_, setTargetFpsCommand().c_str(), ignoreAnswer, nullptr);
}

NAN_METHOD(Worker::createTracker) {
  if (info.Length() != 2 || !info[0]->IsString() || !info[1]->IsFunction())
    return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  const std::string command = createTrackerCommand(utf8(info[0]));
  w->loadTracker(command, info[1].As<v8::Function>());
}

NAN_METHOD(Worker::createTrackerFromString) {
  const bool three = info.Length() == 3 && info[0]->IsString() && info[1]->IsString() && info[2]->IsFunction();
  const bool four = info.Length() == 4 && info[0]->IsString() && info[1]->IsString() && info[2]->IsString() &&
                    info[3]->IsFunction();
  if (!three && !four) return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  const std::string command =
      createTrackerFromStringCommand(utf8(info[0]), utf8(info[1]), four ? utf8(info[2]) : std::string("Tracker"));
  w->unregisterAll();
  w->loadTracker(command, info[four ? 3 : 2].As<v8::Function>());
}

NAN_METHOD(Worker::synchronize) {
  Worker* w = self(info);
  w->deliverLogs();
  w->processAnswers();
  kwWorker_PollEvents(w->worker_);
  w->stepIfSynchronous();
}

// ---------------------------------------------------------------------------
// Commands

NAN_METHOD(Worker::resetHard) { self(info)->pushPlain("resetHard"); }
NAN_METHOD(Worker::resetSoft) { self(info)->pushPlain("resetSoft"); }
NAN_METHOD(Worker::writeInitData) { self(info)->pushPlain("writeInitData"); }
NAN_METHOD(Worker::pauseTracking) { self(info)->pushPlain("pauseTracking"); }
NAN_METHOD(Worker::runTracking) { self(info)->pushPlain("runTracking"); }
NAN_METHOD(Worker::runTrackingOnce) { self(info)->stepIfSynchronous(); }

NAN_METHOD(Worker::setInitPose) {
  static const char* kWrong = "Wrong arguments, first should be translation (vec3), second rotation (quaternion, x,y,z,w)";
  if (info.Length() != 2 || !info[0]->IsArray() || !info[1]->IsArray()) return Nan::ThrowTypeError(kWrong);
  v8::Local<v8::Array> translation = info[0].As<v8::Array>(), rotation = info[1].As<v8::Array>();
  if (translation->Length() != 3 || rotation->Length() != 4) return Nan::ThrowTypeError(kWrong);
  double t[3], q[4];
  for (uint32_t i = 0; i < 7; ++i) {
    v8::Local<v8::Value> element = Nan::Get(i < 3 ? translation : rotation, i < 3 ? i : i - 3).ToLocalChecked();
    const double value = Nan::To<double>(element).FromMaybe(NAN);
    // "nan" or "inf" would make the command text invalid JSON.
    if (!std::isfinite(value)) return Nan::ThrowTypeError(kWrong);
    (i < 3 ? t[i] : q[i - 3]) = value;
  }
  kwWorker_PushJsonCommand(self(info)->worker_, setInitPoseCommand(t, q).c_str(), ignoreAnswer, nullptr);
}

NAN_METHOD(Worker::setAttribute) {
  if (info.Length() != 2 || !info[0]->IsString() || !info[1]->IsString())
    return Nan::ThrowTypeError("Wrong arguments, need attribute name and attribute value");
  kwWorker_PushJsonCommand(self(info)->worker_, setAttributeCommand(utf8(info[0]), utf8(info[1])).c_str(),
                           ignoreAnswer, nullptr);
}

NAN_METHOD(Worker::getAttribute) {
  if (info.Length() != 2 || !info[0]->IsString() || !info[1]->IsFunction())
    return Nan::ThrowTypeError("Wrong arguments, need attribute name and attribute value");
  Worker* w = self(info);
  auto* handler = new AttributeAnswerHandler(w->worker_, info[1].As<v8::Function>(), w->pending_);
  if (!kwWorker_PushJsonCommand(w->worker_, getAttributeCommand(utf8(info[0])).c_str(), AttributeAnswerHandler::onAnswer,
                                handler))
    delete handler;
}

NAN_METHOD(Worker::sendCommand) {
  if (info.Length() != 2 || !info[0]->IsString() || !info[1]->IsFunction())
    return Nan::ThrowTypeError("Wrong arguments, need attribute name and attribute value");
  Worker* w = self(info);
  auto* handler = new AttributeAnswerHandler(w->worker_, info[1].As<v8::Function>(), w->pending_);
  const std::string text = utf8(info[0]);
  // A text the SDK refuses (it does not parse) is answered with an error at
  // the next pump, so that its callback comes as every other answer does.
  if (!kwWorker_PushJsonCommand(w->worker_, text.c_str(), AttributeAnswerHandler::onAnswer, handler))
    w->refuse(text, [handler](const char* error) { AttributeAnswerHandler::onAnswer(error, nullptr, handler); });
}

NAN_METHOD(Worker::stop) {
  kwWorker_Stop(self(info)->worker_);
  if (info.Length() == 1 && info[0]->IsFunction()) callInOwnContext(info[0].As<v8::Function>());
}

NAN_METHOD(Worker::sendBinaryCommand) {
  const bool withoutPayload = info.Length() == 2 && info[0]->IsString() && info[1]->IsFunction();
  const bool withPayload = info.Length() == 3 && info[0]->IsString() &&
                           (info[1]->IsUint8Array() || info[1]->IsNull()) && info[2]->IsFunction();
  if (!withoutPayload && !withPayload)
    return Nan::ThrowTypeError("Wrong arguments, need jsonstring and function or jsonstring and arraybuffer and function");
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (withPayload && info[1]->IsUint8Array()) {
    v8::Local<v8::Uint8Array> array = info[1].As<v8::Uint8Array>();
    data = static_cast<const uint8_t*>(array->Buffer()->Data()) + array->ByteOffset();
    size = array->ByteLength();
  }
  if (size > UINT32_MAX)
    return Nan::ThrowTypeError("Wrong arguments, need jsonstring and function or jsonstring and arraybuffer and function");
  Worker* w = self(info);
  v8::Local<v8::Function> function = info[withPayload ? 2 : 1].As<v8::Function>();
  auto* handler = new BinaryAnswerHandler(w->worker_, function, w->pending_, data, size);
  const std::string text = utf8(info[0]);
  if (!kwWorker_PushJsonAndBinaryCommand(w->worker_, text.c_str(), handler->payload(), handler->payloadSize(),
                                         BinaryAnswerHandler::onAnswer, handler))
    w->refuse(text, [handler](const char* error) { BinaryAnswerHandler::onAnswer(error, nullptr, nullptr, 0, handler); });
}

// ---------------------------------------------------------------------------
// Workspace utilities

namespace {

v8::Local<v8::Array> floatArray(const float* values, int count) {
  v8::Local<v8::Array> array = Nan::New<v8::Array>(count);
  for (int i = 0; i < count; ++i) Nan::Set(array, i, Nan::New<v8::Number>(values[i]));
  return array;
}

}  // namespace

NAN_METHOD(Worker::getCameraPositionsFromGeometry) {
  if (info.Length() != 1 || !info[0]->IsString()) return;
  uint64_t count = 0;
  float* positions = kwSDKUtil_getCameraPositionsFromGeometry(utf8(info[0]).c_str(), &count);
  if (count > UINT32_MAX / 8) count = 0;
  v8::Local<v8::Array> result = Nan::New<v8::Array>(static_cast<uint32_t>(count));
  if (positions) {
    for (uint32_t i = 0; i < count; ++i) Nan::Set(result, i, floatArray(positions + 3 * i, 3));
    kwReleaseBinaryBuffer(positions);
  }
  info.GetReturnValue().Set(result);
}

NAN_METHOD(Worker::getCameraTransformsFromWorkspaceDefinition) {
  if (info.Length() != 1 || !info[0]->IsString()) return;
  uint64_t count = 0;
  float* poses = kwSDKUtil_getCameraTransformsFromWorkspaceDefinition(utf8(info[0]).c_str(), &count);
  if (count > UINT32_MAX / 8) count = 0;
  v8::Local<v8::Array> result = Nan::New<v8::Array>(static_cast<uint32_t>(count));
  if (poses) {
    for (uint32_t i = 0; i < count; ++i) {
      v8::Local<v8::Object> pose = Nan::New<v8::Object>();
      Nan::Set(pose, Nan::New("t").ToLocalChecked(), floatArray(poses + 7 * i, 3));
      Nan::Set(pose, Nan::New("q").ToLocalChecked(), floatArray(poses + 7 * i + 3, 4));
      Nan::Set(result, i, pose);
    }
    kwReleaseBinaryBuffer(poses);
  }
  info.GetReturnValue().Set(result);
}

// ---------------------------------------------------------------------------
// Listener registration

NAN_METHOD(Worker::registerExtrinsicCallback) {
  if (info.Length() != 1 || !info[0]->IsFunction()) return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::Extrinsic, w->worker_, info[0].As<v8::Function>());
  handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerNodeExtrinsicCallback) {
  if (info.Length() != 3) return Nan::ThrowTypeError("arg length not 3");
  if (!info[0]->IsString()) return Nan::ThrowTypeError("arg 1 not string");
  if (!info[1]->IsString()) return Nan::ThrowTypeError("arg 2 not string");
  if (!info[2]->IsFunction()) return Nan::ThrowTypeError("arg 3 not function");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::NodeExtrinsic, w->worker_, info[2].As<v8::Function>(),
                                                   utf8(info[0]), utf8(info[1]));
  handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerCameraTransformCallback) {
  if (info.Length() != 1) return Nan::ThrowTypeError("arg length not 1");
  if (!info[0]->IsFunction()) return Nan::ThrowTypeError("arg 1 not function");
  Worker* w = self(info);
  auto handler =
      std::make_unique<ListenerHandler>(ListenerKind::CameraTransform, w->worker_, info[0].As<v8::Function>());
  handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerAnchorTransformCallback) {
  if (info.Length() != 2) return Nan::ThrowTypeError("arg length not 2");
  if (!info[0]->IsString()) return Nan::ThrowTypeError("arg 1 not string");
  if (!info[1]->IsFunction()) return Nan::ThrowTypeError("arg 2 not function");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::AnchorTransform, w->worker_,
                                                   info[1].As<v8::Function>(), utf8(info[0]));
  handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerIntrinsicCallback) {
  if (!info[0]->IsFunction()) return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::Intrinsic, w->worker_, info[0].As<v8::Function>());
  handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerNodeIntrinsicCallback) {
  if (info.Length() != 3 || !info[0]->IsString() || !info[1]->IsString() || !info[2]->IsFunction())
    return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::NodeIntrinsic, w->worker_, info[2].As<v8::Function>(),
                                                   utf8(info[0]), utf8(info[1]));
  handler->add();
  w->addListener(std::move(handler));
}

namespace {

// The image registrations listen only when their optional text is empty.
bool imageTextEmpty(const Nan::FunctionCallbackInfo<v8::Value>& info) {
  return info.Length() < 2 || !info[1]->IsString() || info[1].As<v8::String>()->Length() == 0;
}

}  // namespace

NAN_METHOD(Worker::registerImageCallback) {
  if (!info[0]->IsFunction()) return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::Image, w->worker_, info[0].As<v8::Function>());
  if (imageTextEmpty(info)) handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerDebugImageCallback) {
  if (!info[0]->IsFunction()) return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::DebugImage, w->worker_, info[0].As<v8::Function>());
  if (imageTextEmpty(info)) handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerNodeImageCallback) {
  if (info.Length() < 3 || !info[0]->IsString() || !info[1]->IsString() || !info[2]->IsFunction())
    return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::NodeImage, w->worker_, info[2].As<v8::Function>(),
                                                   utf8(info[0]), utf8(info[1]));
  handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerTrackingStateCallback) {
  if (!info[0]->IsFunction()) return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  auto handler =
      std::make_unique<ListenerHandler>(ListenerKind::TrackingState, w->worker_, info[0].As<v8::Function>());
  handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerNodeTrackingStateCallback) {
  if (info.Length() < 2 || !info[0]->IsString() || !info[1]->IsFunction())
    return Nan::ThrowTypeError("Wrong arguments");
  Worker* w = self(info);
  auto handler = std::make_unique<ListenerHandler>(ListenerKind::NodeTrackingState, w->worker_,
                                                   info[1].As<v8::Function>(), utf8(info[0]));
  handler->add();
  w->addListener(std::move(handler));
}

NAN_METHOD(Worker::registerLogCallback) {
  if (!info[0]->IsFunction()) return Nan::ThrowTypeError("Wrong arguments");
  self(info)->addListener(std::make_unique<LogHandler>(info[0].As<v8::Function>()));
}

NAN_METHOD(Worker::unregisterCallbacks) { self(info)->unregisterAll(); }

// ---------------------------------------------------------------------------
// Module functions that make Workers, and the log level

NAN_METHOD(Worker::setupTracking) {
  if (!info[0]->IsFunction()) return Nan::ThrowTypeError("Wrong arguments");
  synced() = false;
  if (info.Length() == 2 && info[1]->IsBoolean()) {
    synced() = Nan::To<bool>(info[1]).FromJust();
    printLine(std::string("Creating new worker with synced:") + (synced() ? "1" : "0"));
  }
  v8::Local<v8::Value> argv[] = {newInstance()};
  printLine("Called new instance 1");
  callInOwnContext(info[0].As<v8::Function>(), 1, argv);
}

NAN_METHOD(Worker::setupTrackingSimple) {
  synced() = false;
  if (info.Length() == 1 && info[0]->IsBoolean()) {
    synced() = Nan::To<bool>(info[0]).FromJust();
    printLine(std::string("Creating new worker with synced:") + (synced() ? "1" : "0"));
  }
  v8::Local<v8::Object> worker = newInstance();
  printLine("Called new instance 1");
  info.GetReturnValue().Set(worker);
}

NAN_METHOD(Worker::setLogLevel) {
  if (info.Length() != 1 || !info[0]->IsNumber()) return;
  const int32_t level = Nan::To<int32_t>(info[0]).FromMaybe(0);
  printLine("Setting log level:" + std::to_string(level));
  kwSetLogLevel(level);
}

void Worker::registerClass(v8::Local<v8::Object> target) {
  v8::Local<v8::FunctionTemplate> tpl = Nan::New<v8::FunctionTemplate>(New);
  tpl->SetClassName(Nan::New("Worker").ToLocalChecked());
  printLine("Internal Field count ...");
  tpl->InstanceTemplate()->SetInternalFieldCount(1);
  printLine("Afzer Internal Field count ...");
  Nan::SetPrototypeMethod(tpl, "getVersionString", getVersionString);
  Nan::SetPrototypeMethod(tpl, "getVersionTimestampString", getVersionTimestampString);
  Nan::SetPrototypeMethod(tpl, "getDeviceInfo", getDeviceInfo);
  Nan::SetPrototypeMethod(tpl, "addCameraCalibrationDB", addCameraCalibrationDB);
  Nan::SetPrototypeMethod(tpl, "resetCameraCalibrationDB", resetCameraCalibrationDB);
  Nan::SetPrototypeMethod(tpl, "createTracker", createTracker);
  Nan::SetPrototypeMethod(tpl, "createTrackerFromString", createTrackerFromString);
  Nan::SetPrototypeMethod(tpl, "synchronize", synchronize);
  Nan::SetPrototypeMethod(tpl, "resetHard", resetHard);
  Nan::SetPrototypeMethod(tpl, "resetSoft", resetSoft);
  Nan::SetPrototypeMethod(tpl, "setInitPose", setInitPose);
  Nan::SetPrototypeMethod(tpl, "writeInitData", writeInitData);
  Nan::SetPrototypeMethod(tpl, "setAttribute", setAttribute);
  Nan::SetPrototypeMethod(tpl, "getAttribute", getAttribute);
  Nan::SetPrototypeMethod(tpl, "sendCommand", sendCommand);
  Nan::SetPrototypeMethod(tpl, "registerExtrinsicCallback", registerExtrinsicCallback);
  Nan::SetPrototypeMethod(tpl, "registerNodeExtrinsicCallback", registerNodeExtrinsicCallback);
  Nan::SetPrototypeMethod(tpl, "registerCameraTransformCallback", registerCameraTransformCallback);
  Nan::SetPrototypeMethod(tpl, "registerAnchorTransformCallback", registerAnchorTransformCallback);
  Nan::SetPrototypeMethod(tpl, "registerIntrinsicCallback", registerIntrinsicCallback);
  Nan::SetPrototypeMethod(tpl, "registerNodeIntrinsicCallback", registerNodeIntrinsicCallback);
  Nan::SetPrototypeMethod(tpl, "registerImageCallback", registerImageCallback);
  Nan::SetPrototypeMethod(tpl, "registerDebugImageCallback", registerDebugImageCallback);
  Nan::SetPrototypeMethod(tpl, "registerNodeImageCallback", registerNodeImageCallback);
  Nan::SetPrototypeMethod(tpl, "registerTrackingStateCallback", registerTrackingStateCallback);
  Nan::SetPrototypeMethod(tpl, "registerNodeTrackingStateCallback", registerNodeTrackingStateCallback);
  Nan::SetPrototypeMethod(tpl, "registerLogCallback", registerLogCallback);
  Nan::SetPrototypeMethod(tpl, "unregisterCallbacks", unregisterCallbacks);
  Nan::SetPrototypeMethod(tpl, "pauseTracking", pauseTracking);
  Nan::SetPrototypeMethod(tpl, "runTracking", runTracking);
  Nan::SetPrototypeMethod(tpl, "runTrackingOnce", runTrackingOnce);
  Nan::SetPrototypeMethod(tpl, "stop", stop);
  Nan::SetPrototypeMethod(tpl, "sendBinaryCommand", sendBinaryCommand);
  Nan::SetPrototypeMethod(tpl, "getCameraPositionsFromGeometry", getCameraPositionsFromGeometry);
  Nan::SetPrototypeMethod(tpl, "getCameraTransformsFromWorkspaceDefinition", getCameraTransformsFromWorkspaceDefinition);
  v8::Local<v8::Function> function = Nan::GetFunction(tpl).ToLocalChecked();
  workerConstructor().Reset(function);
  Nan::Set(target, Nan::New("Worker").ToLocalChecked(), function);
  Nan::SetMethod(target, "setupTracking", setupTracking);
  Nan::SetMethod(target, "setupTrackingSimple", setupTrackingSimple);
  Nan::SetMethod(target, "setLogLevel", setLogLevel);
}

}  // namespace kwNode
