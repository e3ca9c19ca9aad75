#include "kwNodeImage.h"

#include <cstring>
#include <vector>

#include "commands/kwNodePixels.h"

namespace kwNode {
namespace {

NAN_METHOD(getWidth) { info.GetReturnValue().Set(kwImageWrapper_GetWidth(Image::handleOf(info))); }
NAN_METHOD(getHeight) { info.GetReturnValue().Set(kwImageWrapper_GetHeight(Image::handleOf(info))); }

// Writes the image as RGBA (four bytes a pixel) from byte 0 of the target
// view's whole ArrayBuffer and returns a Buffer over that ArrayBuffer. A
// target shorter than the image's RGBA bytes is refused before anything is
// written.
NAN_METHOD(copyToBuffer) {
  if (!info[0]->IsUint8ClampedArray() && !info[0]->IsUint8Array()) return Nan::ThrowTypeError("Wrong arguments");
  v8::Local<v8::ArrayBuffer> arrayBuffer = info[0].As<v8::TypedArray>()->Buffer();
  const size_t capacity = arrayBuffer->ByteLength();
  uint8_t* target = static_cast<uint8_t*>(arrayBuffer->Data());

  kwImageWrapper* image = Image::handleOf(info);
  const uint32_t width = kwImageWrapper_GetWidth(image), height = kwImageWrapper_GetHeight(image);
  const uint32_t bytesPerPixel = kwImageWrapper_GetBytesPerPixel(image);
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  if (pixels * 4 > capacity) return Nan::ThrowTypeError("Wrong arguments, buffer too small");

  if (bytesPerPixel == 4) {
    kwImageWrapper_CopyToBuffer(image, target, static_cast<uint32_t>(pixels * 4));
  } else if (bytesPerPixel == 3 || bytesPerPixel == 1) {
    std::vector<uint8_t> source(pixels * bytesPerPixel);
    if (!source.empty() && kwImageWrapper_CopyToBuffer(image, source.data(), static_cast<uint32_t>(source.size())))
      expandToRgba(source.data(), bytesPerPixel, pixels, target);
  }
  v8::Local<v8::Uint8Array> result = node::Buffer::New(v8::Isolate::GetCurrent(), arrayBuffer, 0, capacity)
                                         .ToLocalChecked();
  info.GetReturnValue().Set(result);
}

}  // namespace

void ImageTraits::addMethods(v8::Local<v8::FunctionTemplate> tpl) {
  Nan::SetPrototypeMethod(tpl, "getWidth", getWidth);
  Nan::SetPrototypeMethod(tpl, "getHeight", getHeight);
  Nan::SetPrototypeMethod(tpl, "copyToBuffer", copyToBuffer);
}

}  // namespace kwNode
