/*
 * Finds the ACIS marker in the section's bytes once, keeps its offset, and wraps the bytes from
 * there on in a fresh stream per call.
 */
#include "INVBase_ACISSource.h"

#include <algorithm>
#include <string_view>

#include "INVBase_ByteStream.h"

namespace ferrox::internal {

std::shared_ptr<std::istream> INVBase_ACISSource::GetStream() {
  static constexpr std::string_view kMarker = "ASM BinaryFile4";
  const std::vector<std::uint8_t>& bytes = Bytes();
  std::call_once(mySearch, [&] {
    const auto found = std::search(bytes.begin(), bytes.end(), kMarker.begin(), kMarker.end(),
                                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (found != bytes.end()) {
      myMarker = static_cast<std::size_t>(found - bytes.begin());
    }
  });
  if (!myMarker) {
    return nullptr;
  }
  // The stream borrows the bytes, so they must outlive it; a marker at offset 100 of 1000 bytes
  // leaves 900 to read.
  return std::make_shared<INVBase_ByteStream>(bytes.data() + *myMarker, bytes.size() - *myMarker);
}

}  // namespace ferrox::internal
