#include "INVRM_SectionInflater.h"

#include <algorithm>
#include <exception>
#include <zlib.h>

#include "INVRM_InflationError.h"

namespace ferrox::internal {

std::size_t INVRM_SectionInflater::FindZlibStart(const std::uint8_t* data, std::size_t size) {
  for (std::size_t p = 0; p + 6 < size; ++p) {
    if (data[p] == 0x78 && data[p + 1] == 0x5E && data[p + 6] != 0) {
      return p;
    }
  }
  return size;
}

std::vector<std::uint8_t> INVRM_SectionInflater::Inflate(const std::uint8_t* data, std::size_t size,
                                                         std::size_t limit) {
  // Deflate cannot expand by more than 1032:1, so more output than that
  // means the data is not what it claims.
  const std::size_t bound = std::min<std::size_t>(limit, size > (SIZE_MAX - 64) / 1032 ? SIZE_MAX : size * 1032 + 64);
  std::vector<std::uint8_t> out;
  out.reserve(std::min<std::size_t>(bound, size * 4 + 4096));

  z_stream stream{};
  if (inflateInit2(&stream, 15) != Z_OK) {
    throw boost::iostreams::zlib_error(Z_MEM_ERROR);
  }
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  stream.next_in = const_cast<Bytef*>(data);
  std::size_t inputLeft = size;
  int result = Z_OK;
  do {
    if (stream.avail_in == 0 && inputLeft > 0) {
      const std::size_t chunk = std::min<std::size_t>(inputLeft, 1u << 30);
      stream.avail_in = static_cast<uInt>(chunk);
      inputLeft -= chunk;
    }
    if (out.size() == out.capacity()) {
      if (out.size() >= bound) {
        throw INVRM_InflationError();
      }
      // Grown fourfold, so that the output is copied a third of its size
      // in all rather than once over.
      out.reserve(std::min<std::size_t>(bound, std::max<std::size_t>(out.capacity() * 4, 4096)));
    }
    // Each round opens (and zero-fills) at most 4 MiB of the reserved room,
    // so that room the data never reaches is not written.
    const std::size_t before = out.size();
    const std::size_t room = std::min<std::size_t>(out.capacity() - before, std::size_t(1) << 22);
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    result = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
      throw boost::iostreams::zlib_error(result == Z_NEED_DICT ? Z_DATA_ERROR : result);
    }
    if (result == Z_BUF_ERROR && stream.avail_in == 0 && inputLeft == 0) {
      // The input ended before the stream did.
      throw boost::iostreams::zlib_error(Z_BUF_ERROR);
    }
  } while (result != Z_STREAM_END);
  if (out.size() > bound) {
    throw INVRM_InflationError();
  }
  return out;
}

std::vector<std::uint8_t> INVRM_SectionInflater::InflateSection(const std::vector<std::uint8_t>& entry,
                                                                std::size_t limit) {
  std::size_t start = FindZlibStart(entry.data(), entry.size());
  std::exception_ptr first;
  for (int tried = 0; tried < kMaxStarts && start < entry.size(); ++tried) {
    try {
      return Inflate(entry.data() + start, entry.size() - start, limit);
    } catch (const boost::iostreams::zlib_error&) {
      if (!first) first = std::current_exception();
    }
    const std::size_t next = start + 1;
    start = next + FindZlibStart(entry.data() + next, entry.size() - next);
  }
  if (first) std::rethrow_exception(first);
  return Inflate(entry.data() + start, entry.size() - start, limit);
}

}  // namespace ferrox::internal
