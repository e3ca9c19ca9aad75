#pragma once
// Checks of file bytes before stb_image sees them, for inputs its decoders
// do not check themselves: JPEG Huffman tables (it fills fixed arrays of 256
// symbols from the counts a file declares, without checking their sum, so a
// crafted table writes past them, and it decodes a scan with a table no
// segment defined, from memory it never cleared) and PNM header numbers (it
// accumulates them in an int without an overflow check), and JPEG frame
// sizes that the stream's bytes cannot hold (it decodes missing data as
// zeros, so a few hundred bytes can ask for hundreds of megapixels).
#include <cstddef>
#include <cstdint>
#include <string>

namespace tsnx::TextureIO {

// False when the bytes are a JPEG stream (they start with SOI, after any
// 0xFF fill bytes) one of whose DHT segments declares more than 256 symbols
// for a table or runs past its segment, or one of whose scans is decoded
// with a Huffman table that no DHT segment before it defined. True for every
// other input, JPEG or not.
bool jpegHuffmanTablesValid(const std::uint8_t* data, std::size_t size);

// Every 8 x 8 block of a JPEG frame's largest component is coded with at
// least one bit (its DC difference, in baseline and progressive scans
// alike), so a complete stream holds at most 512 pixels per byte; twice
// that is allowed.
constexpr std::uint64_t kMaxJpegPixelsPerByte = 1024;

// The width and height the first frame header of a JPEG stream declares;
// false when the bytes are not a JPEG stream or no frame header is found.
bool jpegFrameSize(const std::uint8_t* data, std::size_t size, std::uint64_t& width, std::uint64_t& height);

// False when the bytes are a JPEG stream whose frame declares more pixels
// than kMaxJpegPixelsPerByte times the stream's length. True otherwise.
bool jpegPixelsFitStream(const std::uint8_t* data, std::size_t size);

// Why jpegPixelsFitStream refuses the bytes ("its JPEG frame declares W x H
// pixels, more than its N bytes can hold"), empty when it does not.
std::string jpegPixelsRefusal(const std::uint8_t* data, std::size_t size);

// False when the bytes are a binary PNM header ("P5" or "P6") whose width,
// height or maximum value has more than fits an int. True otherwise.
bool pnmHeaderValid(const std::uint8_t* data, std::size_t size);

// True when the bytes may be handed to stb_image's decoders: their length
// fits the int it takes, and the checks above pass. Every caller of
// stb_image's loading and probing functions asks this first.
bool stbCanDecode(const std::uint8_t* data, std::size_t size);

} // namespace tsnx::TextureIO
