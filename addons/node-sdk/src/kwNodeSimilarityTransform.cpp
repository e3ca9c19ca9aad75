#include "kwNodeSimilarityTransform.h"

namespace kwNode {
namespace {

NAN_METHOD(getT) { SimilarityTransform::returnArray<3>(info, kwSimilarityTransformWrapper_GetT); }
NAN_METHOD(getR) { SimilarityTransform::returnArray<4>(info, kwSimilarityTransformWrapper_GetR); }

NAN_METHOD(getS) {
  info.GetReturnValue().Set(
      Nan::New<v8::Number>(kwSimilarityTransformWrapper_GetS(SimilarityTransform::handleOf(info))));
}

NAN_METHOD(getValid) {
  info.GetReturnValue().Set(kwSimilarityTransformWrapper_GetValid(SimilarityTransform::handleOf(info)));
}

}  // namespace

void SimilarityTransformTraits::addMethods(v8::Local<v8::FunctionTemplate> tpl) {
  Nan::SetPrototypeMethod(tpl, "getT", getT);
  Nan::SetPrototypeMethod(tpl, "getR", getR);
  Nan::SetPrototypeMethod(tpl, "getS", getS);
  Nan::SetPrototypeMethod(tpl, "getValid", getValid);
}

}  // namespace kwNode
