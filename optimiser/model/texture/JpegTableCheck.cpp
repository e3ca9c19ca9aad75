#include "texture/JpegTableCheck.h"

namespace tsnx::TextureIO {

namespace {

constexpr std::uint8_t kDht = 0xC4;

enum class Tables { Valid, Overflowing, Rejected };

// Walks the tables of one DHT segment the way stb_image reads them: a
// class/id byte, 16 counts and the symbols, with bytes past the end read as
// 0, until the declared length is used up. Valid: the decoder goes on at
// `next`; Rejected: it stops with an error of its own; Overflowing: a table
// declares more than 256 symbols.
Tables walkDht(const std::uint8_t* data, std::size_t size, std::size_t at, long remaining, std::size_t& next) {
    auto byte = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0; };
    while (remaining > 0) {
        const unsigned q = byte(at);
        if ((q >> 4) > 1 || (q & 15) > 3) return Tables::Rejected;
        long symbols = 0;
        for (int i = 1; i <= 16; ++i) symbols += long(byte(at + std::size_t(i)));
        if (symbols > 256) return Tables::Overflowing;
        at += 17 + std::size_t(symbols);
        remaining -= 17 + symbols;
    }
    next = at;
    return remaining == 0 ? Tables::Valid : Tables::Rejected;
}

} // namespace

bool jpegHuffmanTablesValid(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return true;
    std::size_t at = 2;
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
            const Tables tables = walkDht(data, size, at + 4, long(length) - 2, next);
            if (tables == Tables::Overflowing) return false;
            if (tables == Tables::Rejected) return true;
            at = next;
        } else {
            at += 2 + length;
        }
    }
    return true;
}

} // namespace tsnx::TextureIO
