// JavaScript class Image: an SDK image handle, readable as RGBA bytes.
#pragma once

#include "kwNodeDataWrapper.h"
#include "kwSDK.h"

namespace kwNode {

struct ImageTraits {
  using Handle = kwImageWrapper;
  static constexpr const char* kName = "Image";
  static Handle* clone(Handle* handle) { return kwImageWrapper_Clone(handle); }
  static void destroy(Handle* handle) { kwDelete_ImageWrapper(handle); }
  static void addMethods(v8::Local<v8::FunctionTemplate> tpl);
};
using Image = DataWrapper<ImageTraits>;

}  // namespace kwNode
