// The family of JavaScript data classes (Extrinsic, Image, Intrinsic,
// SimilarityTransform): each instance owns a clone of an SDK data handle, or
// no handle when JavaScript made it with `new`, and deletes the clone when
// the engine collects it. Traits give the handle kind, its clone and delete
// functions.
#pragma once

#include <nan.h>

#include <vector>

namespace kwNode {

template <class Traits>
class DataWrapper : public Nan::ObjectWrap {
 public:
  using Handle = typename Traits::Handle;

  // The class's constructor function, kept for instances made from native code.
  static Nan::Persistent<v8::Function>& constructor() {
    // Never destroyed: the engine is gone when static objects are.
    static auto* function = new Nan::Persistent<v8::Function>();
    return *function;
  }

  // Makes the class (with the methods Traits::addMethods puts on its
  // prototype) and sets it on the exports object under its name.
  static void registerClass(v8::Local<v8::Object> target) {
    v8::Local<v8::FunctionTemplate> tpl = Nan::New<v8::FunctionTemplate>(New);
    tpl->SetClassName(Nan::New(Traits::kName).ToLocalChecked());
    tpl->InstanceTemplate()->SetInternalFieldCount(1);
    Traits::addMethods(tpl);
    v8::Local<v8::Function> function = Nan::GetFunction(tpl).ToLocalChecked();
    constructor().Reset(function);
    Nan::Set(target, Nan::New(Traits::kName).ToLocalChecked(), function);
  }

  // A new instance owning a clone of `handle` (no handle for a null one).
  static v8::Local<v8::Object> newInstance(Handle* handle) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Function> function = Nan::New(constructor());
    v8::Local<v8::Object> object = Nan::NewInstance(function, 0, nullptr).ToLocalChecked();
    DataWrapper* wrapper = Nan::ObjectWrap::Unwrap<DataWrapper>(object);
    wrapper->handle_ = handle ? Traits::clone(handle) : nullptr;
    return scope.Escape(object);
  }

  static Handle* handleOf(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    return Nan::ObjectWrap::Unwrap<DataWrapper>(info.Holder())->handle_;
  }

  // An array of `values` widened to numbers.
  static v8::Local<v8::Array> numberArray(const float* values, uint32_t count) {
    v8::Local<v8::Array> array = Nan::New<v8::Array>(count);
    for (uint32_t i = 0; i < count; ++i) Nan::Set(array, i, Nan::New<v8::Number>(values[i]));
    return array;
  }

  // The result of an array getter: the array when the SDK's getter
  // succeeded, else undefined (also for an instance without handle).
  template <uint32_t N, class Getter>
  static void returnArray(const Nan::FunctionCallbackInfo<v8::Value>& info, Getter getter) {
    Handle* handle = handleOf(info);
    float values[N] = {};
    if (!handle || !getter(handle, values, N)) return;
    info.GetReturnValue().Set(numberArray(values, N));
  }

 private:
  DataWrapper() = default;
  ~DataWrapper() override {
    if (handle_) Traits::destroy(handle_);
  }

  static NAN_METHOD(New) {
    if (!info.IsConstructCall()) {
      v8::Local<v8::Function> function = Nan::New(constructor());
      info.GetReturnValue().Set(Nan::NewInstance(function, 0, nullptr).ToLocalChecked());
      return;
    }
    DataWrapper* wrapper = new DataWrapper();
    wrapper->Wrap(info.This());
    info.GetReturnValue().Set(info.This());
  }

  Handle* handle_ = nullptr;
};

}  // namespace kwNode
