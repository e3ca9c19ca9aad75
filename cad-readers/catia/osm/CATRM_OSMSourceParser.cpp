/*
 * Reads size-prefixed buffers in the forms the inline path leaves over, and raises the truncation
 * error.
 */
#include "osm/CATRM_OSMSourceParser.h"

#include <string>

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

CATRM_OSMSourceParser::ByteBuffer CATRM_OSMSourceParser::ParseByteBuffer() const
{
    const auto bytes = ParseByteBufferView();
    return ByteBuffer(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> CATRM_OSMSourceParser::ParseAnyByteBufferView() const
{
    const std::size_t sizeOffset = Offset();
    const int size = DecodeBufferSize();
    // Only the escape code can give a negative size, and the cast below would make it huge.
    // Two-byte sizes are not negative: 0xFD 0x20 gives 0 * 256 + 32 = 32.
    if (size < 0) {
        RaiseInvalidSource("Negative buffer size in specification container at byte " + std::to_string(sizeOffset));
    }
    const auto count = static_cast<std::size_t>(size);
    Need(count);
    const std::span<const std::uint8_t> bytes(myView->cursor, count);
    myView->cursor += count;
    return bytes;
}

void CATRM_OSMSourceParser::RaiseTruncated() const
{
    RaiseInvalidSource("Truncated specification container at byte " + std::to_string(Offset()));
}

} // namespace ferrox::internal
