#include "cgm/CATRM_CGMAtomicDecoders.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view theValueWhat = "CGM compact value";

// count bytes as a little-endian number of width bytes: bytes beyond the
// width are read and contribute nothing.
std::uint64_t Bytes(CATBase_ByteReader& data, std::size_t count, std::size_t width)
{
    data.Need(count, theValueWhat);
    const std::size_t used = count < width ? count : width;
    const std::uint64_t value = data.LittleEndian(used, theValueWhat);
    data.Skip(count - used, theValueWhat);
    return value;
}

std::uint64_t Scalable(CATBase_ByteReader& data, std::size_t width, bool& complement)
{
    const std::size_t at = data.Offset();
    const std::uint8_t header = data.U8(theValueWhat);
    complement = (header & 0x02) != 0;
    const std::uint8_t count = header >> 2;
    if ((header & 0x01) != 0) {
        return count;
    }
    if (width == 8 && count > 8) {
        CATBase_ByteReader(nullptr, 0, at).Invalid(theValueWhat, "64-bit form of " + std::to_string(count) + " bytes");
    }
    return Bytes(data, count, width);
}

} // namespace

void CATRM_CGMAtomicDecoder::Decode(CATBase_ByteReader& data, unsigned int& value) const
{
    const std::uint8_t header = data.U8(theValueWhat);
    if ((header & 0x80) != 0) {
        value = header & 0x7F;
        return;
    }
    std::uint32_t result = 0;
    for (int byte = 0; byte < 4; ++byte) {
        if ((header & (0x08 << byte)) != 0) {
            result |= std::uint32_t(data.U8(theValueWhat)) << (8 * byte);
        }
    }
    value = result;
}

void CATRM_CGMAtomicDecoder::Decode(CATBase_ByteReader& data, unsigned long long& value) const
{
    const std::size_t at = data.Offset();
    const std::uint8_t header = data.U8(theValueWhat);
    if ((header & 0x01) != 0) {
        return;
    }
    const std::size_t count = header >> 1;
    if (count > 8) {
        CATBase_ByteReader(nullptr, 0, at).Invalid(theValueWhat, "64-bit form of " + std::to_string(count) + " bytes");
    }
    value = data.LittleEndian(count, theValueWhat);
}

void CATRM_CGMTrivialAtomicDecoder::Decode(CATBase_ByteReader& data, short& value) const
{
    value = static_cast<short>(data.LE16(theValueWhat));
}

void CATRM_CGMTrivialAtomicDecoder::Decode(CATBase_ByteReader& data, int& value) const
{
    value = static_cast<int>(data.LE32(theValueWhat));
}

void CATRM_CGMTrivialAtomicDecoder::Decode(CATBase_ByteReader&, long long&) const
{
}

void CATRM_CGMScalableAtomicDecoder::Decode(CATBase_ByteReader& data, short& value) const
{
    const std::uint8_t header = data.U8(theValueWhat);
    const bool complement = (header & 0x02) != 0;
    std::uint16_t magnitude = static_cast<std::uint16_t>(value);
    if ((header & 0x01) != 0) {
        magnitude = header >> 2;
    } else {
        const int selector = (header >> 2) & 3;
        if (selector == 1) {
            magnitude = static_cast<std::uint16_t>(((header >> 4) << 8) | data.U8(theValueWhat));
        } else if (selector == 2) {
            magnitude = data.LE16(theValueWhat);
        }
    }
    value = static_cast<short>(complement ? static_cast<std::uint16_t>(~magnitude) : magnitude);
}

void CATRM_CGMScalableAtomicDecoder::Decode(CATBase_ByteReader& data, int& value) const
{
    bool complement = false;
    const auto magnitude = static_cast<std::uint32_t>(Scalable(data, 4, complement));
    value = static_cast<int>(complement ? ~magnitude : magnitude);
}

void CATRM_CGMScalableAtomicDecoder::Decode(CATBase_ByteReader& data, long long& value) const
{
    bool complement = false;
    const std::uint64_t magnitude = Scalable(data, 8, complement);
    value = static_cast<long long>(complement ? ~magnitude : magnitude);
}

const CATRM_CGMScalableAtomicDecoder& CATRM_CGMScalableAtomicDecoder::Instance()
{
    static const CATRM_CGMScalableAtomicDecoder decoder;
    return decoder;
}

std::unique_ptr<CATRM_CGMAtomicDecoder> CATRM_CGMAtomicDecoderFactory::Create(CATRM_CGMStreamControlFlags flags)
{
    if ((flags & 0x10002) != 0) {
        return std::make_unique<CATRM_CGMScalableAtomicDecoder>();
    }
    return std::make_unique<CATRM_CGMTrivialAtomicDecoder>();
}

} // namespace ferrox::internal
