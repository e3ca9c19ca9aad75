#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// A range of bytes held elsewhere, as a cursor and an end. It is copied by
// value; readers read little-endian values at the cursor and advance it
// directly, after checking Remaining(). GetString and AsString answer views
// into the same bytes.
// A read past the end (more bytes asked than remain, or no NUL before the
// end) throws BaseError_UnexpectedFormat "unexpected end of data" and leaves
// the view as it was.
class FERROX_EXPORT Base_ByteView {
public:
  Base_ByteView() noexcept = default;
  Base_ByteView(const void* data, std::size_t size) noexcept
      : cursor(static_cast<const std::uint8_t*>(data)), end(cursor + size) {}
  Base_ByteView(const std::uint8_t* first, const std::uint8_t* last) noexcept : cursor(first), end(last) {}

  // Bytes from the cursor to the end (0 when the cursor has passed it).
  std::size_t Remaining() const noexcept { return cursor < end ? static_cast<std::size_t>(end - cursor) : 0; }

  // The next count bytes; the cursor moves past them.
  std::string_view GetString(std::size_t count);
  // The bytes up to the next NUL (without it); the cursor moves past the NUL.
  std::string_view GetString();
  // The bytes from the cursor to the end; the cursor stays.
  std::string_view AsString() const noexcept {
    return {reinterpret_cast<const char*>(cursor), Remaining()};
  }

  const std::uint8_t* cursor = nullptr;
  const std::uint8_t* end = nullptr;
};

namespace internal {
using ferrox::Base_ByteView;
}  // namespace internal

}  // namespace ferrox
