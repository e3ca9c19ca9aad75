// The exported functions of the image handles.
#include <memory>

#include "Handles/kwHandleCasts.h"
#include "kwSDK.h"
#include "Handles/kwSDKMacros.h"
#include "Handles/kwImageWrapper.h"

using namespace KRV::kwSDK;

extern "C" {

// --- Images ----------------------------------------------------------------

kwImageWrapper* kwNew_ImageWrapper(uint32_t format) {
  // The result type is spelled out because a bare nullptr has the type std::nullptr_t, not that of
  // the handle. The format number is passed on without a range test here.
  return guarded<kwImageWrapper*>(nullptr, [&] { return toC(makeImageWrapperForFormat(format)); });
}
kwImageWrapper* kwImageWrapper_Clone(kwImageWrapper* image) {
  // The cast gives the fallback the same pointer type as the clone's handle.
  KW_HANDLE_CALL(image, static_cast<kwImageWrapper*>(nullptr), toC(fromC(image)->clone()));
}
void kwDelete_ImageWrapper(kwImageWrapper* image) { KW_HANDLE_DELETE(image); }
// The number getters use 0 as the fallback, so a host should treat a format, width or height of 0
// as "no answer".
uint32_t kwImageWrapper_GetFormat(kwImageWrapper* image) { KW_HANDLE_CALL(image, 0u, fromC(image)->getFormat()); }
uint32_t kwImageWrapper_GetBytesPerPixel(kwImageWrapper* image) {
  KW_HANDLE_CALL(image, 0u, fromC(image)->getBytesPerPixel());
}
uint32_t kwImageWrapper_GetWidth(kwImageWrapper* image) { KW_HANDLE_CALL(image, 0u, fromC(image)->getWidth()); }
uint32_t kwImageWrapper_GetHeight(kwImageWrapper* image) { KW_HANDLE_CALL(image, 0u, fromC(image)->getHeight()); }
bool kwImageWrapper_CopyToBuffer(kwImageWrapper* image, void* buffer, uint32_t size) {
  // The size goes down with the pointer; nothing here compares it with the image.
  KW_HANDLE_CALL(image, false, fromC(image)->copyToBuffer(buffer, size));
}
// No buffer length is passed, so the host must make sure that the buffer holds a whole image of
// this width and height.
bool kwImageWrapper_CopyFromBuffer(kwImageWrapper* image, const void* buffer, uint32_t width, uint32_t height) {
  KW_HANDLE_CALL(image, false, fromC(image)->copyFromBuffer(buffer, width, height));
}
bool kwImageWrapper_CopyFromBufferWithFormat(kwImageWrapper* image, const void* buffer, uint32_t width,
                                             uint32_t height, uint32_t format) {
  // Written out instead of KW_HANDLE_CALL to give this function its own message. It must stay
  // ahead of the lambda, which uses the handle.
  KW_CHECK_HANDLE(image, "kwImageWrapper_CopyFromBufferFromFormat:Wrapper object is falsy\n", false);
  return guarded(false, [&] { return fromC(image)->copyFromBufferWithFormat(buffer, width, height, format); });
}

}  // extern "C"
