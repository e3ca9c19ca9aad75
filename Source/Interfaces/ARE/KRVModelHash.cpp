/*
 * Derives identifiers for models: a Base64 SHA-1 digest of the binary data, with prefixes telling
 * how it was obtained, and a 32-bit ID computed from a name.
 */
#include <algorithm>

#include <tomcrypt.h>

#include "ARE/KRVSerializedModel.h"
#include "ARE/KRVSerializedModelBounds.h"
#include "Base/KRVException.h"

namespace KRV {

namespace {

std::string base64(const unsigned char* bytes, unsigned long length) {
  // Four characters per started group of three bytes plus a terminator: 20 bytes need 4 * 7 + 1 =
  // 29. The encoder then sets size to the length without the terminator, 28.
  unsigned long size = 4 * ((length + 2) / 3) + 1;
  std::string out(size, '\0');
  if (base64_encode(bytes, length, reinterpret_cast<unsigned char*>(out.data()), &size) != CRYPT_OK) throw InternalError("Base64 encoding failed");
  out.resize(size);
  return out;
}

}  // namespace

// Empty input skips the loop, so data may be null when size is 0.
std::string computeContentHash(const uint8_t* data, size_t size) {
  hash_state state;
  unsigned char digest[20];
  sha1_init(&state);
  // sha1_process takes an unsigned long length: feed large blocks in parts.
  for (size_t done = 0; done < size;) {
    const unsigned long part = static_cast<unsigned long>(std::min<size_t>(size - done, size_t(1) << 30));
    sha1_process(&state, data + done, part);
    done += part;
  }
  sha1_done(&state, digest);
  return base64(digest, sizeof digest);
}

std::string computeSerializedModelHash(const uint8_t* data, size_t size,
                                       const SerializedModelDescription& description) {
  const uint64_t length = SerializedModelBounds::hashedBytes(description);
  // Must precede the pointer arithmetic and the narrowing to size_t below, which rely on the range
  // lying within the data.
  SerializedModelBounds::checkRange(description.binaryOffset, length, size);
  const uint8_t* begin = data ? data + description.binaryOffset : nullptr;
  return "injected:" + computeContentHash(begin, static_cast<size_t>(length));
}

std::string getModelHashFromSerializedModel(const uint8_t* data, size_t size, const Json::Value& description) {
  // The prefixes add up to "model:injected:" followed by the digest.
  return "model:" + computeSerializedModelHash(data, size, readSerializedModelDescription(description));
}

// FNV-1a for ASCII names; bytes from 0x80 up differ through the sign extension. IDs change if this
// is altered, and an empty name gives the start value.
ARE::ModelID makeModelID(const std::string& name) {
  uint32_t h = 0x811c9dc5u;
  for (char c : name) {
    // The byte as a signed value widened to 32 bits: 0xFF contributes 0xFFFFFFFF.
    h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)))) * 16777619u;
  }
  return ARE::ModelID(h);
}

}  // namespace KRV
