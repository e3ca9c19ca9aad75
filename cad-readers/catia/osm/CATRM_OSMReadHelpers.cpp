/*
 * Checks element counts before callers loop or reserve by them, and builds the error texts with
 * their byte offsets.
 */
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
    // Ten elements of at least two bytes need 20 bytes left. This only checks; the cursor stays
    // just after the count.
    parser.Need(static_cast<std::size_t>(count) * minBytes);
    return count;
}

void CATRM_OSMReads::FailIdentifier(std::size_t size, std::size_t offset) const
{
    Fail("Identifier buffer of " + std::to_string(size) + " bytes", offset);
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
