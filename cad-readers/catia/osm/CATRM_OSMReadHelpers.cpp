#include "osm/CATRM_OSMReadHelpers.h"

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

int CATRM_OSMReads::Count(std::size_t minBytes) const
{
    const std::size_t offset = Offset();
    const int count = parser.DecodePositiveI32();
    if (count < 0) {
        Fail("Negative count", offset);
    }
    parser.Need(static_cast<std::size_t>(count) * minBytes);
    return count;
}

std::uint32_t CATRM_OSMReads::LE32() const
{
    parser.Need(4);
    const std::uint8_t* p = view.cursor;
    view.cursor += 4;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t CATRM_OSMReads::LE16() const
{
    parser.Need(2);
    const std::uint8_t* p = view.cursor;
    view.cursor += 2;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::int32_t CATRM_OSMReads::Identifier() const
{
    const std::size_t offset = Offset();
    const auto buffer = parser.ParseByteBufferView();
    if (buffer.size() < 4) {
        Fail("Identifier buffer of " + std::to_string(buffer.size()) + " bytes", offset);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(buffer[0]) |
                                     static_cast<std::uint32_t>(buffer[1]) << 8 |
                                     static_cast<std::uint32_t>(buffer[2]) << 16 |
                                     static_cast<std::uint32_t>(buffer[3]) << 24);
}

void CATRM_OSMReads::Fail(const std::string& what, std::size_t offset) const
{
    RaiseInvalidSource(what + " in specification container at byte " + std::to_string(offset));
}

void RaiseRecordLength(std::uint64_t length, std::size_t offset)
{
    RaiseInvalidSource("Record length " + std::to_string(length) + " at byte " + std::to_string(offset) +
                       " passes the container's end");
}

} // namespace ferrox::internal
