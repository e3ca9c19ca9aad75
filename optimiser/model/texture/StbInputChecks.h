#pragma once
// Checks of file bytes before stb_image sees them, for inputs its decoders
// do not check themselves: JPEG Huffman tables (it fills fixed arrays of 256
// symbols from the counts a file declares, without checking their sum, so a
// crafted table writes past them, and it decodes a scan with a table no
// segment defined, from memory it never cleared) and PNM header numbers (it
// accumulates them in an int without an overflow check).
#include <cstddef>
#include <cstdint>

namespace tsnx::TextureIO {

// False when the bytes are a JPEG stream (they start with SOI, after any
// 0xFF fill bytes) one of whose DHT segments declares more than 256 symbols
// for a table or runs past its segment, or one of whose scans is decoded
// with a Huffman table that no DHT segment before it defined. True for every
// other input, JPEG or not.
bool jpegHuffmanTablesValid(const std::uint8_t* data, std::size_t size);

// False when the bytes are a binary PNM header ("P5" or "P6") whose width,
// height or maximum value has more than fits an int. True otherwise.
bool pnmHeaderValid(const std::uint8_t* data, std::size_t size);

// True when the bytes may be handed to stb_image's decoders: their length
// fits the int it takes, and both checks above pass. Every caller of
// stb_image's loading and probing functions asks this first.
bool stbCanDecode(const std::uint8_t* data, std::size_t size);

} // namespace tsnx::TextureIO
