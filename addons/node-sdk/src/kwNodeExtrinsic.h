// JavaScript class Extrinsic: a camera pose (extrinsic data handle).
#pragma once

#include "kwNodeDataWrapper.h"
#include "kwSDK.h"

namespace kwNode {

struct ExtrinsicTraits {
  using Handle = kwExtrinsicDataWrapper;
  static constexpr const char* kName = "Extrinsic";
  static Handle* clone(Handle* handle) { return kwExtrinsicDataWrapper_Clone(handle); }
  static void destroy(Handle* handle) { kwDelete_ExtrinsicDataWrapper(handle); }
  static void addMethods(v8::Local<v8::FunctionTemplate> tpl);
};
using Extrinsic = DataWrapper<ExtrinsicTraits>;

}  // namespace kwNode
