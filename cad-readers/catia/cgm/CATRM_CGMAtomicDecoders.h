#pragma once

#include <cstdint>
#include <memory>

#include "base/CATBase_ByteReader.h"

namespace ferrox::internal {

// The 64-bit set of control flags a CGM stream's header gives.
using CATRM_CGMStreamControlFlags = std::uint64_t;

// Decoders of the compact integers of a CGM stream. The unsigned forms are
// the same for every stream; the signed forms depend on the stream's flags.
// Every form checks what remains before it reads; a value cut by the end of
// the data raises CATRM_InvalidSource "CGM compact value at <n>: truncated".
class CATRM_CGMAtomicDecoder
{
public:
    virtual ~CATRM_CGMAtomicDecoder() = default;

    // U32: a header byte whose bit 7 holds a value of 7 bits, or whose bits
    // 3 to 6 name which of the four little-endian bytes follow.
    void Decode(CATBase_ByteReader& data, unsigned int& value) const;
    // U64: a header byte H with bit 0 clear and H >> 1 little-endian bytes
    // (at most 8). A header with bit 0 set carries no value: only H is read.
    void Decode(CATBase_ByteReader& data, unsigned long long& value) const;

    virtual void Decode(CATBase_ByteReader& data, short& value) const = 0;
    virtual void Decode(CATBase_ByteReader& data, int& value) const = 0;
    virtual void Decode(CATBase_ByteReader& data, long long& value) const = 0;
};

// Signed values as plain little-endian numbers.
class CATRM_CGMTrivialAtomicDecoder : public CATRM_CGMAtomicDecoder
{
public:
    using CATRM_CGMAtomicDecoder::Decode;
    void Decode(CATBase_ByteReader& data, short& value) const override;
    void Decode(CATBase_ByteReader& data, int& value) const override;
    // A plain stream stores no such value: nothing is read.
    void Decode(CATBase_ByteReader& data, long long& value) const override;
};

// Signed values in the scalable forms: a header byte with an inline flag, a
// complement flag and either a six-bit value or a byte count.
class CATRM_CGMScalableAtomicDecoder : public CATRM_CGMAtomicDecoder
{
public:
    using CATRM_CGMAtomicDecoder::Decode;
    void Decode(CATBase_ByteReader& data, short& value) const override;
    void Decode(CATBase_ByteReader& data, int& value) const override;
    void Decode(CATBase_ByteReader& data, long long& value) const override;

    // The one decoder of these forms, for the fields that use them whatever
    // the stream's decoder is.
    static const CATRM_CGMScalableAtomicDecoder& Instance();
};

class CATRM_CGMAtomicDecoderFactory
{
public:
    // The scalable decoder when flags & 0x10002 is non-zero, else the trivial.
    static std::unique_ptr<CATRM_CGMAtomicDecoder> Create(CATRM_CGMStreamControlFlags flags);
};

} // namespace ferrox::internal
