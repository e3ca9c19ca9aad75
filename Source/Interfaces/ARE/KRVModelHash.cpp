#include <algorithm>

#include <tomcrypt.h>

#include "ARE/KRVSerializedModel.h"
#include "ARE/KRVSerializedModelBounds.h"
#include "Base/KRVException.h"

namespace KRV {

namespace {

std::string base64(const unsigned char* bytes, unsigned long length) {
  unsigned long size = 4 * ((length + 2) / 3) + 1;
  std::string out(size, '\0');
  if (base64_encode(bytes, length, reinterpret_cast<unsigned char*>(out.data()), &size) != CRYPT_OK) throw InternalError("Base64 encoding failed");
  out.resize(size);
  return out;
}

}  // namespace

std::string computeSerializedModelHash(const uint8_t* data, size_t size,
                                       const SerializedModelDescription& description) {
  const uint64_t length = SerializedModelBounds::hashedBytes(description);
  SerializedModelBounds::checkRange(description.binaryOffset, length, size);
  hash_state state;
  unsigned char digest[20];
  sha1_init(&state);
  const unsigned char* begin = data ? data + description.binaryOffset : nullptr;
  // sha1_process takes an unsigned long length: feed large blocks in parts.
  for (uint64_t done = 0; done < length;) {
    const unsigned long part = static_cast<unsigned long>(std::min<uint64_t>(length - done, 1u << 30));
    sha1_process(&state, begin + done, part);
    done += part;
  }
  sha1_done(&state, digest);
  return "injected:" + base64(digest, sizeof digest);
}

std::string getModelHashFromSerializedModel(const uint8_t* data, size_t size, const Json::Value& description) {
  return "model:" + computeSerializedModelHash(data, size, readSerializedModelDescription(description));
}

ARE::ModelID makeModelID(const std::string& name) {
  uint32_t h = 0x811c9dc5u;
  for (char c : name) {
    // The byte as a signed value widened to 32 bits: 0xFF contributes 0xFFFFFFFF.
    h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)))) * 16777619u;
  }
  return ARE::ModelID(h);
}

}  // namespace KRV
