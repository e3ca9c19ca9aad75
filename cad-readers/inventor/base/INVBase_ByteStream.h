#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>

namespace ferrox::internal {

// A read-only input stream over bytes held elsewhere, positioned at their
// start; it copies nothing and supports seeking within the bytes.
class INVBase_ByteStream : public std::istream {
public:
  INVBase_ByteStream(const std::uint8_t* data, std::size_t size);

private:
  class Buffer : public std::streambuf {
  public:
    Buffer(const std::uint8_t* data, std::size_t size);

  protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
  };
  Buffer myBuffer;
};

}  // namespace ferrox::internal
