/*
 * Picks the byte order for marshalled numbers from a one-byte code and bounds their reads. A
 * caller must test the factory's result for null, and must call the length check before taking
 * bytes.
 */
#include "storage/CATRM_MarshalAtomicParser.h"

#include <string>

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

void CATRM_MarshalAtomicParser::Need(const CATBase_ByteReader& data, std::size_t n)
{
    if (data.Remaining() < n) {
        RaiseInvalidSource("Truncated marshalled data at byte " + std::to_string(data.Offset()));
    }
}

std::shared_ptr<CATRM_MarshalAtomicParser> CATRM_MarshalAtomicParserFactory::Create(unsigned char byteOrder)
{
    if (byteOrder <= 0x4F) {
        return std::make_shared<CATRM_MarshalLEAtomicParser>();
    }
    if (byteOrder == 0x54) {
        return std::make_shared<CATRM_MarshalBEAtomicParser>();
    }
    return nullptr;
}

} // namespace ferrox::internal
