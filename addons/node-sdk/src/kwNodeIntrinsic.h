// JavaScript class Intrinsic: camera intrinsics (intrinsic data handle).
#pragma once

#include "kwNodeDataWrapper.h"
#include "kwSDK.h"

namespace kwNode {

struct IntrinsicTraits {
  using Handle = kwIntrinsicDataWrapper;
  static constexpr const char* kName = "Intrinsic";
  static Handle* clone(Handle* handle) { return kwIntrinsicDataWrapper_Clone(handle); }
  static void destroy(Handle* handle) { kwDelete_IntrinsicDataWrapper(handle); }
  static void addMethods(v8::Local<v8::FunctionTemplate> tpl);
};
using Intrinsic = DataWrapper<IntrinsicTraits>;

}  // namespace kwNode
