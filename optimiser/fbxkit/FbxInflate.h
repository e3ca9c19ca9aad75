#pragma once
// zlib streams of binary FBX arrays, inflated to exactly their stated size.
// The stream's checksum is verified as zlib itself would, with an Adler-32
// written to vectorise (zlib's own is a byte-serial loop and costs as much as
// a tenth of a large import).
#include <cstddef>
#include <cstdint>

namespace fbxkit {

// The Adler-32 of size bytes continued from adler (1 for a fresh sum), equal
// to zlib's adler32.
std::uint32_t adler32Of(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

// Inflates the zlib stream in[0, inSize) into out[0, outSize): true when the
// header is valid, the stream ends after exactly outSize bytes and its
// trailing checksum matches them. Bytes after the trailer are ignored.
bool inflateZlibExactly(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize);

} // namespace fbxkit
