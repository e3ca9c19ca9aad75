/*
 * Cuts strings off the front of a byte range without copying, checking that the bytes are there
 * before the cursor moves.
 */
#include "kit/Base/Base_ByteView.h"

#include <cstring>

#include "kit/Base/BaseError_UnexpectedFormat.h"

namespace ferrox {

namespace {
[[noreturn]] void ThrowEndOfData() { throw BaseError_UnexpectedFormat("unexpected end of data"); }
}  // namespace

std::string_view Base_ByteView::GetString(std::size_t count) {
  if (count > Remaining()) {
    ThrowEndOfData();
  }
  std::string_view bytes(reinterpret_cast<const char*>(cursor), count);
  cursor += count;
  return bytes;
}

std::string_view Base_ByteView::GetString() {
  const std::size_t remaining = Remaining();
  // An empty view may hold a null cursor, which memchr must not be given.
  const void* nul = remaining == 0 ? nullptr : std::memchr(cursor, 0, remaining);
  if (nul == nullptr) {
    ThrowEndOfData();
  }
  const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - cursor);
  std::string_view bytes(reinterpret_cast<const char*>(cursor), length);
  // For the bytes 'a', 'b', 0 the length is 2 and the cursor moves 3.
  cursor += length + 1;
  return bytes;
}

}  // namespace ferrox
