// The bridge from the SDK's C callbacks to JavaScript functions. Every
// handler holds one JavaScript function and an asynchronous context named
// after its kind, and is the client data of the SDK registration or command
// it serves. Listener handlers live until their Worker removes them; their
// destruction removes exactly the registration they made.
#pragma once

#include <nan.h>

#include <memory>
#include <string>
#include <thread>

#include "commands/kwNodeLogQueue.h"
#include "kwNodeAsync.h"
#include "kwSDK.h"

namespace kwNode {

class CallbackHandler {
 public:
  CallbackHandler(const char* name, kwWorker* worker, v8::Local<v8::Function> function);
  virtual ~CallbackHandler();
  CallbackHandler(const CallbackHandler&) = delete;
  CallbackHandler& operator=(const CallbackHandler&) = delete;

  const char* name() const { return name_; }

 protected:
  // Calls the function with a new empty object as receiver in the handler's context.
  void call(int argc, v8::Local<v8::Value> argv[]);

  const char* name_;
  kwWorker* worker_;

 private:
  Nan::Callback function_;
  AsyncContext async_;
};

// The listener kinds a Worker's registration methods create.
enum class ListenerKind {
  Extrinsic,
  Intrinsic,
  Image,
  DebugImage,
  TrackingState,
  CameraTransform,
  AnchorTransform,
  NodeExtrinsic,
  NodeImage,
  NodeIntrinsic,
  NodeTrackingState,
};

class ListenerHandler : public CallbackHandler {
 public:
  // `first` is the node or anchor name, `second` the node's output key.
  ListenerHandler(ListenerKind kind, kwWorker* worker, v8::Local<v8::Function> function, std::string first = {},
                  std::string second = {});
  ~ListenerHandler() override;

  // Registers with the SDK (false when the SDK refuses).
  bool add();

 private:
  static void onExtrinsic(kwExtrinsicDataWrapper* data, void* clientData);
  static void onIntrinsic(kwIntrinsicDataWrapper* data, void* clientData);
  static void onImage(kwImageWrapper* data, void* clientData);
  static void onJson(const char* json, void* clientData);
  static void onSimilarityTransform(kwSimilarityTransformWrapper* data, void* clientData);
  bool remove();

  ListenerKind kind_;
  std::string first_, second_;
  bool added_ = false;
};

// The process-wide log listener of one registration. Lines logged on the
// JavaScript thread go to the function at once; lines of other threads wait
// in a bounded queue for the Worker's next pump (deliverQueued).
class LogHandler : public CallbackHandler {
 public:
  explicit LogHandler(v8::Local<v8::Function> function);
  ~LogHandler() override;

  void deliverQueued();

  // The JavaScript thread (set when the module loads).
  static std::thread::id& javaScriptThread();
  // While true (a Worker is being collected) no JavaScript may run: lines
  // of the JavaScript thread are queued as well.
  static bool& collecting();

 private:
  static void onLog(const char* text, void* clientData);
  void deliver(const char* text);

  LogQueue queue_;
};

}  // namespace kwNode
