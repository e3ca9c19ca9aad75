#include "kwNodeIntrinsic.h"

namespace kwNode {
namespace {

// Near and far plane, screen width and height; the image drawn unrotated
// and covering the screen.
NAN_METHOD(getProjectionMatrix) {
  for (int i = 0; i < 4; ++i) {
    if (!info[i]->IsNumber()) return Nan::ThrowTypeError("Wrong arguments");
  }
  const float nearPlane = static_cast<float>(Nan::To<double>(info[0]).FromMaybe(0.0));
  const float farPlane = static_cast<float>(Nan::To<double>(info[1]).FromMaybe(0.0));
  const uint32_t width = static_cast<uint32_t>(Nan::To<int32_t>(info[2]).FromMaybe(0));
  const uint32_t height = static_cast<uint32_t>(Nan::To<int32_t>(info[3]).FromMaybe(0));
  Intrinsic::returnArray<16>(info, [&](kwIntrinsicDataWrapper* handle, float* matrix, uint32_t count) {
    return kwIntrinsicDataWrapper_GetProjectionMatrix(handle, nearPlane, farPlane, width, height, 0, 0, matrix, count);
  });
}

NAN_METHOD(getW) {
  info.GetReturnValue().Set(static_cast<int32_t>(kwIntrinsicDataWrapper_GetWidth(Intrinsic::handleOf(info))));
}
NAN_METHOD(getH) {
  info.GetReturnValue().Set(static_cast<int32_t>(kwIntrinsicDataWrapper_GetHeight(Intrinsic::handleOf(info))));
}
NAN_METHOD(getFx) {
  info.GetReturnValue().Set(Nan::New<v8::Number>(static_cast<float>(kwIntrinsicDataWrapper_GetFxNorm(Intrinsic::handleOf(info)))));
}
NAN_METHOD(getFy) {
  info.GetReturnValue().Set(Nan::New<v8::Number>(static_cast<float>(kwIntrinsicDataWrapper_GetFyNorm(Intrinsic::handleOf(info)))));
}
NAN_METHOD(getCx) {
  info.GetReturnValue().Set(Nan::New<v8::Number>(static_cast<float>(kwIntrinsicDataWrapper_GetCxNorm(Intrinsic::handleOf(info)))));
}
NAN_METHOD(getCy) {
  info.GetReturnValue().Set(Nan::New<v8::Number>(static_cast<float>(kwIntrinsicDataWrapper_GetCyNorm(Intrinsic::handleOf(info)))));
}

}  // namespace

void IntrinsicTraits::addMethods(v8::Local<v8::FunctionTemplate> tpl) {
  Nan::SetPrototypeMethod(tpl, "getProjectionMatrix", getProjectionMatrix);
  Nan::SetPrototypeMethod(tpl, "getW", getW);
  Nan::SetPrototypeMethod(tpl, "getH", getH);
  Nan::SetPrototypeMethod(tpl, "getFx", getFx);
  Nan::SetPrototypeMethod(tpl, "getFy", getFy);
  Nan::SetPrototypeMethod(tpl, "getCx", getCx);
  Nan::SetPrototypeMethod(tpl, "getCy", getCy);
}

}  // namespace kwNode
