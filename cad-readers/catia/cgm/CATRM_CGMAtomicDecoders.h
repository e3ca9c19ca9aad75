#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/CATBase_ByteReader.h"

namespace ferrox::internal {

// The 64-bit set of control flags a CGM stream's header gives.
using CATRM_CGMStreamControlFlags = std::uint64_t;

// Decoders of the compact integers of a CGM stream. The unsigned forms are
// the same for every stream; the signed forms depend on the stream's flags.
// Every form checks what remains before it reads; a value cut by the end of
// the data raises CATRM_InvalidSource "CGM compact value at <n>: truncated".
//
// A stream holds millions of these values, most of them a single byte: the
// forms are decoded inline here, with one bounds check for the header byte
// and one for the word that holds the bytes it announces; the rare paths (a
// value near the end of the data or cut short, a refused form) read byte by
// byte, out of line.
class CATRM_CGMAtomicDecoder
{
public:
    virtual ~CATRM_CGMAtomicDecoder() = default;

    // U32: a header byte whose bit 7 holds a value of 7 bits, or whose bits
    // 3 to 6 name which of the four little-endian bytes follow.
    void Decode(CATBase_ByteReader& data, unsigned int& value) const { value = DecodeU32(data); }
    // U64: a header byte H with bit 0 clear and H >> 1 little-endian bytes
    // (at most 8). A header with bit 0 set carries no value: only H is read.
    void Decode(CATBase_ByteReader& data, unsigned long long& value) const;

    virtual void Decode(CATBase_ByteReader& data, short& value) const = 0;
    virtual void Decode(CATBase_ByteReader& data, int& value) const = 0;
    virtual void Decode(CATBase_ByteReader& data, long long& value) const = 0;

    // The U32 form, for callers that know no decoder.
    static std::uint32_t DecodeU32(CATBase_ByteReader& data);

protected:
    static constexpr std::string_view theValueWhat = "CGM compact value";

    // The first `used` of the `count` bytes at the cursor as a little-endian
    // number; all `count` are consumed. The caller has checked used <= 8 and
    // used <= count.
    static std::uint64_t LittleEndianBytes(CATBase_ByteReader& data, std::size_t count, std::size_t used)
    {
        const unsigned char* bytes = data.Bytes(count, theValueWhat).data();
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < used; ++i) {
            value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        }
        return value;
    }

    // Little-endian words at p.
    static_assert(std::endian::native == std::endian::little, "the words are read in the host's order");
    static std::uint32_t LoadLE32(const unsigned char* p)
    {
        std::uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
    static std::uint64_t LoadLE64(const unsigned char* p)
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
    // The low n bytes of a word.
    static constexpr std::uint32_t theLowBytes32[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
    static constexpr std::uint64_t theLowBytes64[9] = {
        0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFull, 0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFull,
        0xFFFFFFFFFFFFFFFFull};

    // A 64-bit form announcing more than 8 bytes, at the header's offset.
    [[noreturn]] static void RefuseWide(std::size_t headerOffset, std::size_t count);

private:
    // Patterns whose bytes form one run: the byte count in bits 0 to 2 and
    // the run's first position in bits 3 and 4; 0x80 for the others.
    static constexpr std::uint8_t theU32Runs[16] = {
        0x00, 0x01, 0x09, 0x02, 0x11, 0x80, 0x0A, 0x03, 0x19, 0x80, 0x80, 0x80, 0x12, 0x80, 0x0B, 0x04};

    // The U32 form's announced bytes after the header just read, one at a
    // time: a value cut short names the offset of its first missing byte.
    static std::uint32_t DecodeU32Bytes(CATBase_ByteReader& data, std::uint8_t header);
};

// Signed values as plain little-endian numbers.
class CATRM_CGMTrivialAtomicDecoder final : public CATRM_CGMAtomicDecoder
{
public:
    using CATRM_CGMAtomicDecoder::Decode;
    void Decode(CATBase_ByteReader& data, short& value) const override
    {
        value = static_cast<short>(data.LE16(theValueWhat));
    }
    void Decode(CATBase_ByteReader& data, int& value) const override
    {
        value = static_cast<int>(data.LE32(theValueWhat));
    }
    // A plain stream stores no such value: nothing is read.
    void Decode(CATBase_ByteReader&, long long&) const override {}
};

// Signed values in the scalable forms: a header byte with an inline flag, a
// complement flag and either a six-bit value or a byte count.
class CATRM_CGMScalableAtomicDecoder final : public CATRM_CGMAtomicDecoder
{
public:
    using CATRM_CGMAtomicDecoder::Decode;
    void Decode(CATBase_ByteReader& data, short& value) const override;
    void Decode(CATBase_ByteReader& data, int& value) const override
    {
        value = static_cast<int>(static_cast<std::uint32_t>(DecodeScalable(data, 4)));
    }
    void Decode(CATBase_ByteReader& data, long long& value) const override
    {
        value = static_cast<long long>(DecodeScalable(data, 8));
    }

    // The one decoder of these forms, for the fields that use them whatever
    // the stream's decoder is.
    static const CATRM_CGMScalableAtomicDecoder& Instance()
    {
        static const CATRM_CGMScalableAtomicDecoder decoder;
        return decoder;
    }

private:
    // The value of width bytes (4 or 8), complemented when the header says so.
    static std::uint64_t DecodeScalable(CATBase_ByteReader& data, std::size_t width);
    // The bytes counted by the header just read, as a value of width bytes:
    // bytes beyond the width are read and contribute nothing; a 64-bit value
    // of more than 8 bytes is refused.
    static std::uint64_t DecodeCountedBytes(CATBase_ByteReader& data, std::uint8_t header, std::size_t width);
};

inline std::uint32_t CATRM_CGMAtomicDecoder::DecodeU32(CATBase_ByteReader& data)
{
    const std::uint8_t header = data.U8(theValueWhat);
    if ((header & 0x80) != 0) {
        return header & 0x7F;
    }
    const std::uint32_t run = theU32Runs[(header >> 3) & 0x0F];
    if (data.Remaining() >= 4 && (run & 0x80) == 0) {
        // The announced bytes form one run of consecutive positions (every
        // value but those with a zero byte between non-zero ones): one word.
        const std::uint32_t count = run & 0x07;
        const std::uint32_t word = LoadLE32(data.Cursor());
        data.Skip(count, theValueWhat);
        return (word & theLowBytes32[count]) << (8 * ((run >> 3) & 0x03));
    }
    return DecodeU32Bytes(data, header);
}

inline std::uint64_t CATRM_CGMScalableAtomicDecoder::DecodeScalable(CATBase_ByteReader& data, std::size_t width)
{
    const std::uint8_t header = data.U8(theValueWhat);
    const std::uint64_t count = header >> 2;
    const std::uint64_t complement = 0 - std::uint64_t((header >> 1) & 0x01);
    if ((header & 0x01) != 0) {
        return count ^ complement;
    }
    if (count <= 8 && data.Remaining() >= 8) {
        // A value of up to 8 bytes with 8 at hand: one word.
        const std::uint64_t used = count < width ? count : width;
        const std::uint64_t word = LoadLE64(data.Cursor());
        data.Skip(count, theValueWhat);
        return (word & theLowBytes64[used]) ^ complement;
    }
    return DecodeCountedBytes(data, header, width) ^ complement;
}

inline void CATRM_CGMAtomicDecoder::Decode(CATBase_ByteReader& data, unsigned long long& value) const
{
    const std::uint8_t header = data.U8(theValueWhat);
    if ((header & 0x01) != 0) {
        return;
    }
    const std::size_t count = header >> 1;
    if (count > 8) {
        RefuseWide(data.Offset() - 1, count);
    }
    value = LittleEndianBytes(data, count, count);
}

inline void CATRM_CGMScalableAtomicDecoder::Decode(CATBase_ByteReader& data, short& value) const
{
    const std::uint8_t header = data.U8(theValueWhat);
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
    value = static_cast<short>((header & 0x02) != 0 ? static_cast<std::uint16_t>(~magnitude) : magnitude);
}

class CATRM_CGMAtomicDecoderFactory
{
public:
    // The scalable decoder when flags & 0x10002 is non-zero, else the trivial.
    static std::unique_ptr<CATRM_CGMAtomicDecoder> Create(CATRM_CGMStreamControlFlags flags);
};

} // namespace ferrox::internal
