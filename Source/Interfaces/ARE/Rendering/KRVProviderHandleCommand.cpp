/*
 * Reads a callback handle from a command's binary part and gives it to a provider. All checks run
 * before the provider is touched, so a refused command leaves its previous handle in place.
 */
#include "Rendering/KRVProviderHandleCommand.h"

#include <cstring>
#include <string>

#include <json/value.h>

#include "Base/KRVException.h"

namespace KRV::ExternalRendering {

namespace {

template <typename Record>
CallbackHandle readHandle(const JsonAndBinaryDataCommandDescription& command, const char* registerFunction) {
  if (command.data == nullptr) throw CommandInternalProblem("Called command without binary part.");
  const auto refuse = [](const Json::Value& value, const std::string& message) {
    return CommandInvalidParameter(ParameterException("data", "provider handle", value, message));
  };
  CallbackHandle handle = 0;
  // An exact match is required, since the copy below reads the full size of a handle.
  if (command.dataSize != sizeof handle)
    throw refuse(Json::UInt(command.dataSize), "The binary part must be the 8 bytes of a handle returned by " +
                                                   std::string(registerFunction) + ".");
  // Copied bytewise because the binary data need not be aligned for a 64-bit read.
  std::memcpy(&handle, command.data, sizeof handle);
  // A handle of the other callback kind is refused too. This holds only for now: the host may
  // unregister it later, so providers look it up again per call.
  if (!isRegistered<Record>(handle))
    throw refuse(Json::UInt64(handle), "The binary part is no handle registered with " +
                                           std::string(registerFunction) + ".");
  return handle;
}

}  // namespace

void setProviderHandle(BoundingBoxProvider& provider, const JsonAndBinaryDataCommandDescription& command) {
  provider.setHandle(readHandle<BoundingBoxCallback>(command, "kwExternalRendering_RegisterBoundingBoxProvider"));
}

void setProviderHandle(ImageProvider& provider, const JsonAndBinaryDataCommandDescription& command) {
  provider.setHandle(readHandle<ImageCallback>(command, "kwExternalRendering_RegisterImageProvider"));
}

}  // namespace KRV::ExternalRendering
