#include "kwNodeExtrinsic.h"

namespace kwNode {
namespace {

NAN_METHOD(getModelViewMatrix) { Extrinsic::returnArray<16>(info, kwExtrinsicDataWrapper_GetModelViewMatrix); }

NAN_METHOD(getValid) { info.GetReturnValue().Set(kwExtrinsicDataWrapper_GetValid(Extrinsic::handleOf(info))); }

}  // namespace

void ExtrinsicTraits::addMethods(v8::Local<v8::FunctionTemplate> tpl) {
  Nan::SetPrototypeMethod(tpl, "getModelViewMatrix", getModelViewMatrix);
  Nan::SetPrototypeMethod(tpl, "getValid", getValid);
}

}  // namespace kwNode
