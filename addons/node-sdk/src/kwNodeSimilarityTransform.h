// JavaScript class SimilarityTransform: a similarity transform handle
// (translation, rotation quaternion, scale).
#pragma once

#include "kwNodeDataWrapper.h"
#include "kwSDK.h"

namespace kwNode {

struct SimilarityTransformTraits {
  using Handle = kwSimilarityTransformWrapper;
  static constexpr const char* kName = "SimilarityTransform";
  static Handle* clone(Handle* handle) { return kwSimilarityTransformWrapper_Clone(handle); }
  static void destroy(Handle* handle) { kwDelete_SimilarityTransformWrapper(handle); }
  static void addMethods(v8::Local<v8::FunctionTemplate> tpl);
};
using SimilarityTransform = DataWrapper<SimilarityTransformTraits>;

}  // namespace kwNode
