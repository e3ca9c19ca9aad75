/*
 * Wraps Node's async-hook calls so that a callback into JavaScript runs as part of a named
 * asynchronous operation: init at construction, then the calls, and destroy at the end.
 */
#include "kwNodeAsync.h"

#include <iostream>

namespace kwNode {

void printLine(const std::string& line) { std::cout << line << std::endl; }

AsyncContext::AsyncContext(const char* typeName) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  // Kept for the destructor, which then need not ask for a current context.
  environment_ = node::GetCurrentEnvironment(isolate->GetCurrentContext());
  v8::Local<v8::Object> resource = Nan::New<v8::Object>();
  resource_.Reset(resource);
  context_ = node::EmitAsyncInit(isolate, resource, typeName, -1);
}

AsyncContext::~AsyncContext() {
  node::EmitAsyncDestroy(environment_, context_);
  resource_.Reset();
}

void AsyncContext::call(v8::Local<v8::Object> receiver, v8::Local<v8::Function> function, int argc,
                        v8::Local<v8::Value> argv[]) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  (void)node::MakeCallback(isolate, receiver, function, argc, argv, context_);
}

void callInOwnContext(v8::Local<v8::Function> function, int argc, v8::Local<v8::Value> argv[]) {
  // Lives for this one call, so its destroy event is emitted on return.
  AsyncContext context("nan:makeCallback");
  context.call(Nan::GetCurrentContext()->Global(), function, argc, argv);
}

}  // namespace kwNode
