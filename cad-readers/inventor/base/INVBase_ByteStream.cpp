/*
 * Serves a borrowed byte array as an istream by making the whole array the buffer's get area, so
 * seeks only move the get pointer.
 */
#include "INVBase_ByteStream.h"

namespace ferrox::internal {

INVBase_ByteStream::Buffer::Buffer(const std::uint8_t* data, std::size_t size) {
  // setg wants non-const pointers; no put area is set, so nothing is written through them.
  char* first = const_cast<char*>(reinterpret_cast<const char*>(data));
  setg(first, first, first + size);
}

std::streambuf::pos_type INVBase_ByteStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                             std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) {
    return pos_type(off_type(-1));
  }
  off_type base = way == std::ios_base::beg ? 0 : way == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
  const off_type target = base + offset;
  // In 10 bytes, -3 from the end gives 7; 10, the end itself, is allowed and 11 fails.
  if (target < 0 || target > egptr() - eback()) {
    return pos_type(off_type(-1));
  }
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

std::streambuf::pos_type INVBase_ByteStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

INVBase_ByteStream::INVBase_ByteStream(const std::uint8_t* data, std::size_t size)
    : std::istream(nullptr), myBuffer(data, size) {
  // The istream base is built before myBuffer, so the buffer is attached only here, which also
  // clears the badbit set by the null one.
  rdbuf(&myBuffer);
}

}  // namespace ferrox::internal
