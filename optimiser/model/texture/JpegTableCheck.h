#pragma once
// A check of JPEG Huffman table definitions before stb_image sees them: the
// decoder fills fixed arrays of 256 symbols from the counts a file declares,
// without checking their sum, so a crafted table writes past them.
#include <cstddef>
#include <cstdint>

namespace tsnx::TextureIO {

// False when the bytes are a JPEG stream (they start with SOI) one of whose
// DHT segments declares more than 256 symbols for a table or runs past its
// segment. True for every other input, JPEG or not.
bool jpegHuffmanTablesValid(const std::uint8_t* data, std::size_t size);

} // namespace tsnx::TextureIO
