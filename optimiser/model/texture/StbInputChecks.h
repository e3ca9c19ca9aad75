#pragma once
// Checks of file bytes before stb_image sees them, for inputs its decoders
// do not check themselves: JPEG Huffman tables (it fills fixed arrays of 256
// symbols from the counts a file declares, without checking their sum, so a
// crafted table writes past them, and it decodes a scan with a table no
// segment defined, from memory it never cleared) and PNM header numbers (it
// accumulates them in an int without an overflow check), and image sizes
// that the file's bytes cannot hold (it decodes missing data as zeros).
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

// The most pixels each image format stb_image reads can code per byte of
// its file, with a margin of two; stb_image decodes missing data as zeros,
// so a header alone could otherwise ask for hundreds of megapixels. JPEG
// codes every 8 x 8 block of its largest component with at least one bit
// (512 pixels a byte); TGA, PSD and HDR run-length codes repeat a pixel at
// most 128 times for two bytes, and HDR's four channels run separately;
// BMP and PNM store every pixel, in one bit at least; a GIF code of twelve
// bits stands for at most 4,096 pixels; a Softimage PIC run repeats a pixel up to 65,535
// times in four bytes. PNG is not bounded here: its decoder refuses data
// that ends before the pixels do, and inflates no more than its data holds.
constexpr std::uint64_t kMaxJpegPixelsPerByte = 1024;
constexpr std::uint64_t kMaxRunLengthPixelsPerByte = 128;
constexpr std::uint64_t kMaxHdrPixelsPerByte = 32;
constexpr std::uint64_t kMaxBmpPixelsPerByte = 16;
constexpr std::uint64_t kMaxPnmPixelsPerByte = 2;
constexpr std::uint64_t kMaxGifPixelsPerByte = 8192;
constexpr std::uint64_t kMaxPicPixelsPerByte = 32768;

// False when stb_image reads the bytes as an image whose header declares
// more pixels than its format can code in that many bytes (the bounds
// above). True otherwise, also for bytes it cannot read.
bool pixelsFitStream(const std::uint8_t* data, std::size_t size);

// Why pixelsFitStream refuses the bytes ("its header declares W x H pixels,
// more than its N bytes can hold"), empty when it does not.
std::string pixelsRefusal(const std::uint8_t* data, std::size_t size);

// False when the bytes are a binary PNM header ("P5" or "P6") whose width,
// height or maximum value has more than fits an int. True otherwise.
bool pnmHeaderValid(const std::uint8_t* data, std::size_t size);

// False when the bytes are a PNG with an IDAT chunk whose declared length
// runs past the end of the bytes (the decoder would allocate that length
// before finding the data missing). True otherwise. Asked before decoding
// the pixels; reading the header alone stops at the first IDAT chunk.
bool pngDataChunksFit(const std::uint8_t* data, std::size_t size);

// True when the bytes may be handed to stb_image's decoders: their length
// fits the int it takes, and the checks above pass. Every caller of
// stb_image's loading and probing functions asks this first.
bool stbCanDecode(const std::uint8_t* data, std::size_t size);

} // namespace tsnx::TextureIO
