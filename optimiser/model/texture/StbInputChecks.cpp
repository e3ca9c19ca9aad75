#include "texture/StbInputChecks.h"

#include "texture/StbLinkage.h"

#include <stb/stb_image.h>

#include <cstring>

#include <limits>

namespace tsnx::TextureIO {

namespace {

constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kProgressiveFrame = 0xC2;

enum class Tables { Valid, Overflowing, Rejected };

// Walks the tables of one DHT segment the way stb_image reads them: a
// class/id byte, 16 counts and the symbols, with bytes past the end read as
// 0, until the declared length is used up. Valid: the decoder goes on at
// `next`; Rejected: it stops with an error of its own; Overflowing: a table
// declares more than 256 symbols. Each table read sets its bit in `defined`
// (class 0, the DC tables, in bits 0-3; class 1, the AC tables, in bits 4-7).
Tables walkDht(const std::uint8_t* data, std::size_t size, std::size_t at, long remaining, std::size_t& next,
               unsigned& defined) {
    auto byte = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0; };
    while (remaining > 0) {
        const unsigned q = byte(at);
        if ((q >> 4) > 1 || (q & 15) > 3) return Tables::Rejected;
        long symbols = 0;
        for (int i = 1; i <= 16; ++i) symbols += long(byte(at + std::size_t(i)));
        if (symbols > 256) return Tables::Overflowing;
        defined |= 1u << (4 * (q >> 4) + (q & 15));
        at += 17 + std::size_t(symbols);
        remaining -= 17 + symbols;
    }
    next = at;
    return remaining == 0 ? Tables::Valid : Tables::Rejected;
}

// False when the scan header at `at` (after its length) has a component
// decoded with a Huffman table that no DHT segment before it defined. The
// decoder keeps its tables in memory it never clears, so such a table is
// whatever that memory held, and its decoding reads far outside the table's
// arrays. A baseline scan decodes every component with its DC and its AC
// table; a progressive scan only with the DC tables in a first DC scan, only
// with the AC tables in an AC scan, and with none in a DC refinement. A
// selector above 3 or a header past the end is left to the decoder, which
// refuses it itself.
bool scanTablesDefined(const std::uint8_t* data, std::size_t size, std::size_t at, bool progressive,
                       unsigned defined) {
    auto byte = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0; };
    const std::size_t components = byte(at);
    const std::size_t after = at + 1 + 2 * components;
    if (after + 3 > size) return true;
    const unsigned spectralStart = byte(after), approximationHigh = byte(after + 2) >> 4;
    const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
    const bool usesAc = !progressive || spectralStart != 0;
    for (std::size_t c = 0; c < components; ++c) {
        const unsigned selectors = byte(at + 2 + 2 * c), dc = selectors >> 4, ac = selectors & 15;
        if (dc > 3 || ac > 3) return true;
        if (usesDc && !(defined & (1u << dc))) return false;
        if (usesAc && !(defined & (1u << (4 + ac)))) return false;
    }
    return true;
}

} // namespace

bool jpegHuffmanTablesValid(const std::uint8_t* data, std::size_t size) {
    // The decoder takes any run of 0xFF fill bytes before the SOI marker.
    std::size_t at = 0;
    while (at < size && data[at] == 0xFF) ++at;
    if (at == 0 || at >= size || data[at] != 0xD8) return true;
    ++at;
    unsigned defined = 0;
    bool progressive = false;
    while (at + 1 < size) {
        if (data[at] != 0xFF) { // entropy-coded data between segments
            ++at;
            continue;
        }
        const std::uint8_t marker = data[at + 1];
        // Stuffed zero, fill bytes and markers without a length.
        if (marker == 0x00 || marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (at + 4 > size) return true; // the decoder reports the truncation itself
        const std::size_t length = (std::size_t(data[at + 2]) << 8) | data[at + 3];
        if (marker == kDht) {
            std::size_t next = 0;
            const Tables tables = walkDht(data, size, at + 4, long(length) - 2, next, defined);
            if (tables == Tables::Overflowing) return false;
            if (tables == Tables::Rejected) return true;
            at = next;
        } else if (marker == kSos) {
            if (!scanTablesDefined(data, size, at + 4, progressive, defined)) return false;
            at += 2 + length;
        } else {
            if (marker == kProgressiveFrame) progressive = true;
            at += 2 + length;
        }
    }
    return true;
}

namespace {

bool startsWith(const std::uint8_t* data, std::size_t size, const char* text, std::size_t length) {
    return size >= length && std::memcmp(data, text, length) == 0;
}

// The bound of the format stb_image reads the bytes as, found by the
// signatures it tests in the order it tests them; TGA, tested last, has
// none. 0 for PNG, which is not bounded.
std::uint64_t pixelsPerByteBound(const std::uint8_t* data, std::size_t size) {
    if (startsWith(data, size, "\x89PNG", 4)) return 0;
    if (startsWith(data, size, "BM", 2)) return kMaxBmpPixelsPerByte;
    if (startsWith(data, size, "GIF8", 4)) return kMaxGifPixelsPerByte;
    if (startsWith(data, size, "8BPS", 4)) return kMaxRunLengthPixelsPerByte;
    if (startsWith(data, size, "\x53\x80\xF6\x34", 4)) return kMaxPicPixelsPerByte;
    std::size_t at = 0;
    while (at < size && data[at] == 0xFF) ++at;
    if (at > 0 && at < size && data[at] == 0xD8) return kMaxJpegPixelsPerByte;
    if (startsWith(data, size, "P5", 2) || startsWith(data, size, "P6", 2)) return kMaxPnmPixelsPerByte;
    if (startsWith(data, size, "#?RADIANCE\n", 11) || startsWith(data, size, "#?RGBE\n", 7)) return kMaxHdrPixelsPerByte;
    return kMaxRunLengthPixelsPerByte;
}

// The declared size and whether it is more than the format can code; the
// header is read only when the checks that guard stb_image's header
// reading pass.
bool exceedsBound(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    const std::uint64_t bound = pixelsPerByteBound(data, size);
    int channels = 0;
    if (bound == 0 || size > std::size_t(std::numeric_limits<int>::max()) || !jpegHuffmanTablesValid(data, size) ||
        !pnmHeaderValid(data, size) ||
        !stbi_info_from_memory(data, int(size), &width, &height, &channels) || width <= 0 || height <= 0)
        return false;
    return std::uint64_t(width) * std::uint64_t(height) > bound * std::uint64_t(size);
}

} // namespace

bool pixelsFitStream(const std::uint8_t* data, std::size_t size) {
    int width = 0, height = 0;
    return !exceedsBound(data, size, width, height);
}

std::string pixelsRefusal(const std::uint8_t* data, std::size_t size) {
    int width = 0, height = 0;
    if (!exceedsBound(data, size, width, height)) return {};
    return "its header declares " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than its " + std::to_string(size) + " bytes can hold";
}

bool pnmHeaderValid(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return true;
    auto isSpace = [](std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    std::size_t at = 2;
    for (int number = 0; number < 3; ++number) {
        // Whitespace and comment lines, as the decoder skips them.
        for (;;) {
            while (at < size && isSpace(data[at])) ++at;
            if (at >= size || data[at] != '#') break;
            while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
        }
        long long value = 0;
        for (; at < size && data[at] >= '0' && data[at] <= '9'; ++at) {
            value = value * 10 + (data[at] - '0');
            if (value > std::numeric_limits<int>::max()) return false;
        }
    }
    return true;
}

bool pngDataChunksFit(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0) return true;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) | (std::uint32_t(data[at + 2]) << 8) |
               std::uint32_t(data[at + 3]);
    };
    // The chunks in the order the decoder reads them: a length, a type, the
    // data and a CRC. It grows its buffer to an IDAT chunk's declared length
    // before it reads the data, so a length past the end of the bytes is a
    // large allocation for data the decoder then finds missing.
    std::size_t at = 8;
    while (size - at >= 8) {
        const std::uint32_t length = be32(at), type = be32(at + 4);
        at += 8;
        if (type == 0x49444154u /* IDAT */ && length > size - at) return false;
        if (type == 0x49454E44u /* IEND */ || length > size - at || size - at - length < 4) return true;
        at += std::size_t(length) + 4;
    }
    return true;
}

bool stbCanDecode(const std::uint8_t* data, std::size_t size) {
    return size <= std::size_t(std::numeric_limits<int>::max()) && jpegHuffmanTablesValid(data, size) &&
           pnmHeaderValid(data, size) && pixelsFitStream(data, size);
}

} // namespace tsnx::TextureIO
