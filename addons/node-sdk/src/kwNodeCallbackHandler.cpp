/*
 * Turns SDK callbacks into JavaScript calls. The SDK hands back the handler as clientData; a
 * static function casts it, wraps the data in a JavaScript value and passes it to
 * CallbackHandler::call, which runs the stored function in the handler's own async context.
 * ListenerHandler registers through add and unregisters in its destructor, while LogHandler does
 * so in its constructor and destructor. Log lines can take a second path: those that may not reach
 * JavaScript at once wait in the queue until deliverQueued.
 */
#include "kwNodeCallbackHandler.h"

#include "kwNodeExtrinsic.h"
#include "kwNodeImage.h"
#include "kwNodeIntrinsic.h"
#include "kwNodeSimilarityTransform.h"

namespace kwNode {

// Keeps only the name's pointer, so the name must outlive the handler; the names passed here are
// string literals.
CallbackHandler::CallbackHandler(const char* name, kwWorker* worker, v8::Local<v8::Function> function)
    : name_(name), worker_(worker), function_(function), async_(name) {}

CallbackHandler::~CallbackHandler() = default;

void CallbackHandler::call(int argc, v8::Local<v8::Value> argv[]) {
  Nan::HandleScope scope;
  async_.call(Nan::New<v8::Object>(), function_.GetFunction(), argc, argv);
}

namespace {

const char* listenerName(ListenerKind kind) {
  switch (kind) {
    case ListenerKind::Extrinsic: return "kwExtrinsicCallbackHandler";
    case ListenerKind::Intrinsic: return "kwIntrinsicCallbackHandler";
    case ListenerKind::Image: return "kwImageCallbackHandler";
    case ListenerKind::DebugImage: return "kwDebugImageCallbackHandler";
    case ListenerKind::TrackingState: return "kwTrackingStateCallbackHandler";
    case ListenerKind::CameraTransform: return "kwCameraTransformCallbackHandler";
    case ListenerKind::AnchorTransform: return "kwWorldFromAnchorTransformListener";
    // NodeExtrinsic, NodeImage, NodeIntrinsic and NodeTrackingState share this name.
    default: return "kwNodeCallbackHandler";
  }
}

}  // namespace

ListenerHandler::ListenerHandler(ListenerKind kind, kwWorker* worker, v8::Local<v8::Function> function,
                                 std::string first, std::string second)
    : CallbackHandler(listenerName(kind), worker, function),
      kind_(kind),
      first_(std::move(first)),
      second_(std::move(second)) {}

ListenerHandler::~ListenerHandler() {
  // Unregisters while the members and the function still exist, since a derived destructor's body
  // runs before they are destroyed. The worker must still be valid here, and a refused
  // registration is not removed.
  if (added_) remove();
}

// Picks the SDK call and the callback that fit the kind: camera transforms arrive as extrinsic
// data, and both tracking state kinds as JSON. A new kind needs a case here and its counterpart in
// remove.
bool ListenerHandler::add() {
  void* self = this;
  const char* first = first_.c_str();
  const char* second = second_.c_str();
  switch (kind_) {
    case ListenerKind::Extrinsic: added_ = kwWorker_AddExtrinsicDataListener(worker_, onExtrinsic, self); break;
    case ListenerKind::Intrinsic: added_ = kwWorker_AddIntrinsicDataListener(worker_, onIntrinsic, self); break;
    case ListenerKind::Image: added_ = kwWorker_AddImageListener(worker_, onImage, self); break;
    case ListenerKind::DebugImage: added_ = kwWorker_AddDebugImageListener(worker_, onImage, self); break;
    case ListenerKind::TrackingState: added_ = kwWorker_AddTrackingStateListener(worker_, onJson, self); break;
    case ListenerKind::CameraTransform:
      added_ = kwWorker_AddWorldFromCameraTransformListener(worker_, onExtrinsic, self);
      break;
    case ListenerKind::AnchorTransform:
      added_ = kwWorker_AddWorldFromAnchorTransformListener(worker_, first, onSimilarityTransform, self);
      break;
    case ListenerKind::NodeExtrinsic:
      added_ = kwWorker_AddNodeDataExtrinsicDataListener(worker_, first, second, onExtrinsic, self);
      break;
    case ListenerKind::NodeImage: added_ = kwWorker_AddNodeDataImageListener(worker_, first, second, onImage, self); break;
    case ListenerKind::NodeIntrinsic:
      added_ = kwWorker_AddNodeDataIntrinsicDataListener(worker_, first, second, onIntrinsic, self);
      break;
    case ListenerKind::NodeTrackingState: added_ = kwWorker_AddNodeTrackingStateListener(worker_, first, onJson, self); break;
  }
  return added_;
}

// Passes the same callback, client data and names as add, so that the SDK finds the registration
// made there; a mismatch could leave it holding a pointer to a destroyed handler.
bool ListenerHandler::remove() {
  void* self = this;
  const char* first = first_.c_str();
  const char* second = second_.c_str();
  switch (kind_) {
    case ListenerKind::Extrinsic: return kwWorker_RemoveExtrinsicDataListener(worker_, onExtrinsic, self);
    case ListenerKind::Intrinsic: return kwWorker_RemoveIntrinsicDataListener(worker_, onIntrinsic, self);
    case ListenerKind::Image: return kwWorker_RemoveImageListener(worker_, onImage, self);
    case ListenerKind::DebugImage: return kwWorker_RemoveDebugImageListener(worker_, onImage, self);
    case ListenerKind::TrackingState: return kwWorker_RemoveTrackingStateListener(worker_, onJson, self);
    case ListenerKind::CameraTransform: return kwWorker_RemoveWorldFromCameraTransformListener(worker_, onExtrinsic, self);
    case ListenerKind::AnchorTransform:
      return kwWorker_RemoveWorldFromAnchorTransformListener(worker_, first, onSimilarityTransform, self);
    case ListenerKind::NodeExtrinsic:
      return kwWorker_RemoveNodeDataExtrinsicDataListener(worker_, first, second, onExtrinsic, self);
    case ListenerKind::NodeImage: return kwWorker_RemoveNodeDataImageListener(worker_, first, second, onImage, self);
    case ListenerKind::NodeIntrinsic:
      return kwWorker_RemoveNodeDataIntrinsicDataListener(worker_, first, second, onIntrinsic, self);
    case ListenerKind::NodeTrackingState: return kwWorker_RemoveNodeTrackingStateListener(worker_, first, onJson, self);
  }
  return false;
}

// The SDK's data is cloned by newInstance, so JavaScript may keep the object after the callback
// returns.
void ListenerHandler::onExtrinsic(kwExtrinsicDataWrapper* data, void* clientData) {
  Nan::HandleScope scope;
  v8::Local<v8::Value> argv[] = {Extrinsic::newInstance(data)};
  static_cast<ListenerHandler*>(clientData)->call(1, argv);
}

void ListenerHandler::onIntrinsic(kwIntrinsicDataWrapper* data, void* clientData) {
  Nan::HandleScope scope;
  v8::Local<v8::Value> argv[] = {Intrinsic::newInstance(data)};
  static_cast<ListenerHandler*>(clientData)->call(1, argv);
}

void ListenerHandler::onImage(kwImageWrapper* data, void* clientData) {
  Nan::HandleScope scope;
  v8::Local<v8::Value> argv[] = {Image::newInstance(data)};
  static_cast<ListenerHandler*>(clientData)->call(1, argv);
}

void ListenerHandler::onSimilarityTransform(kwSimilarityTransformWrapper* data, void* clientData) {
  Nan::HandleScope scope;
  v8::Local<v8::Value> argv[] = {SimilarityTransform::newInstance(data)};
  static_cast<ListenerHandler*>(clientData)->call(1, argv);
}

void ListenerHandler::onJson(const char* json, void* clientData) {
  Nan::HandleScope scope;
  v8::Local<v8::Value> argv[] = {json ? Nan::New(json).ToLocalChecked().As<v8::Value>() : Nan::Undefined().As<v8::Value>()};
  static_cast<ListenerHandler*>(clientData)->call(1, argv);
}

// Until the module sets it, the id equals no running thread's, so onLog queues every line.
std::thread::id& LogHandler::javaScriptThread() {
  static std::thread::id id;
  return id;
}

bool& LogHandler::collecting() {
  static bool flag = false;
  return flag;
}

LogHandler::LogHandler(v8::Local<v8::Function> function) : CallbackHandler("kwLogCallbackHandler", nullptr, function) {
  printLine("Register log...");
  kwAddLogListener(onLog, this);
}

LogHandler::~LogHandler() {
  printLine("UnRegister log...");
  // Runs before queue_ is destroyed, so a line logged up to the removal still finds it.
  kwRemoveLogListener(onLog, this);
}

void LogHandler::onLog(const char* text, void* clientData) {
  LogHandler* self = static_cast<LogHandler*>(clientData);
  // The thread test comes first: other threads stop at it and never read the plain bool of
  // collecting(), which has no synchronization.
  if (std::this_thread::get_id() != javaScriptThread() || collecting()) {
    // The queue holds strings, so a null text becomes an empty line here, while deliver passes
    // undefined for one.
    self->queue_.push(text ? text : "");
    return;
  }
  self->deliver(text);
}

void LogHandler::deliver(const char* text) {
  Nan::HandleScope scope;
  v8::Local<v8::Value> argv[1];
  if (text) {
    printLine(std::string("LogCallbackHandler:") + text);
    argv[0] = Nan::New(text).ToLocalChecked();
  } else {
    argv[0] = Nan::Undefined();
  }
  call(1, argv);
}

void LogHandler::deliverQueued() {
  // take empties the queue and frees its lock before JavaScript is called, so a callback that
  // leads to more logging can push without deadlock; lines queued meanwhile wait for the next
  // call.
  for (const std::string& line : queue_.take()) deliver(line.c_str());
}

}  // namespace kwNode
