/*
 * Holds the parts of the compact-integer decoders that the inline forms fall back on: the
 * byte-by-byte reads, the refusal of wide values, and the choice of decoder from a stream's flags.
 */
#include "cgm/CATRM_CGMAtomicDecoders.h"

#include <string>

namespace ferrox::internal {

std::uint32_t CATRM_CGMAtomicDecoder::DecodeU32Bytes(CATBase_ByteReader& data, std::uint8_t header)
{
    std::uint32_t result = 0;
    for (int byte = 0; byte < 4; ++byte) {
        // Bit 3 announces byte 0 and bit 6 byte 3; an absent byte is zero. Header 0x28 followed by
        // 12 34 gives 0x00340012.
        if ((header & (0x08 << byte)) != 0) {
            result |= std::uint32_t(data.U8(theValueWhat)) << (8 * byte);
        }
    }
    return result;
}

void CATRM_CGMAtomicDecoder::RefuseWide(std::size_t headerOffset, std::size_t count)
{
    CATBase_ByteReader(nullptr, 0, headerOffset)
        .Invalid(theValueWhat, "64-bit form of " + std::to_string(count) + " bytes");
}

std::uint64_t CATRM_CGMScalableAtomicDecoder::DecodeCountedBytes(CATBase_ByteReader& data, std::uint8_t header,
                                                                  std::size_t width)
{
    const std::size_t count = header >> 2;
    if (width == 8 && count > 8) {
        RefuseWide(data.Offset() - 1, count);
    }
    // All counted bytes are consumed even when fewer are used: count 6 at width 4 moves the cursor
    // by 6.
    return LittleEndianBytes(data, count, count < width ? count : width);
}

std::unique_ptr<CATRM_CGMAtomicDecoder> CATRM_CGMAtomicDecoderFactory::Create(CATRM_CGMStreamControlFlags flags)
{
    if ((flags & 0x10002) != 0) {
        return std::make_unique<CATRM_CGMScalableAtomicDecoder>();
    }
    return std::make_unique<CATRM_CGMTrivialAtomicDecoder>();
}

} // namespace ferrox::internal
