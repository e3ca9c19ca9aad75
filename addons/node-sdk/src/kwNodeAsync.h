// Calling JavaScript from native code inside a Node asynchronous context,
// and the add-on's standard-output lines.
#pragma once

#include <nan.h>

#include <string>

namespace kwNode {

// Prints one line to standard output and flushes it.
void printLine(const std::string& line);

// One asynchronous context: opened at construction (async-init with a new
// empty resource object, the given type name and trigger id -1) and closed
// at destruction. The destruction touches no JavaScript value, so it may run
// while the engine collects an object.
class AsyncContext {
 public:
  explicit AsyncContext(const char* typeName);
  ~AsyncContext();
  AsyncContext(const AsyncContext&) = delete;
  AsyncContext& operator=(const AsyncContext&) = delete;

  // Calls the function with the receiver through Node's make-callback
  // operation; the result is not used.
  void call(v8::Local<v8::Object> receiver, v8::Local<v8::Function> function, int argc,
            v8::Local<v8::Value> argv[]);

 private:
  node::Environment* environment_;
  node::async_context context_;
  Nan::Persistent<v8::Object> resource_;
};

// Calls the function with no arguments and the global object as receiver in
// a context of its own of type "nan:makeCallback".
void callInOwnContext(v8::Local<v8::Function> function, int argc = 0, v8::Local<v8::Value> argv[] = nullptr);

}  // namespace kwNode
