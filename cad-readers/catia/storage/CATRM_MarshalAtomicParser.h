#pragma once

#include <memory>
#include <type_traits>

#include "base/CATBase_ByteReader.h"

namespace ferrox::internal {

// Reads the fixed-width numbers of marshalled data in the byte order its
// stream names. A read past the data raises CATRM_InvalidSource
// "Truncated marshalled data at byte <n>".
class CATRM_MarshalAtomicParser
{
public:
    virtual ~CATRM_MarshalAtomicParser() = default;
    virtual void Parse(CATBase_ByteReader& data, signed char& value) const = 0;
    virtual void Parse(CATBase_ByteReader& data, short& value) const = 0;
    virtual void Parse(CATBase_ByteReader& data, int& value) const = 0;
    virtual void Parse(CATBase_ByteReader& data, unsigned char& value) const = 0;
    virtual void Parse(CATBase_ByteReader& data, unsigned short& value) const = 0;
    virtual void Parse(CATBase_ByteReader& data, unsigned int& value) const = 0;

    // Raises unless n bytes remain.
    static void Need(const CATBase_ByteReader& data, std::size_t n);
};

// Stacks one Parse override per atomic type, each forwarding to the concrete
// parser P's ParseValue.
template <class P, class... Types>
class CATRM_MarshalAtomicParserOverrides;

template <class P>
class CATRM_MarshalAtomicParserOverrides<P> : public CATRM_MarshalAtomicParser
{
};

template <class P, class First, class... Rest>
class CATRM_MarshalAtomicParserOverrides<P, First, Rest...> : public CATRM_MarshalAtomicParserOverrides<P, Rest...>
{
public:
    using CATRM_MarshalAtomicParserOverrides<P, Rest...>::Parse;
    void Parse(CATBase_ByteReader& data, First& value) const override
    {
        CATRM_MarshalAtomicParser::Need(data, sizeof(First));
        value = P::template ParseValue<First>(data);
    }
};

template <class P>
using CATRM_MarshalAtomicParserImpl =
    CATRM_MarshalAtomicParserOverrides<P, signed char, short, int, unsigned char, unsigned short, unsigned int>;

class CATRM_MarshalLEAtomicParser : public CATRM_MarshalAtomicParserImpl<CATRM_MarshalLEAtomicParser>
{
public:
    template <class T>
    static T ParseValue(CATBase_ByteReader& data)
    {
        return static_cast<T>(static_cast<std::make_unsigned_t<T>>(data.LittleEndian(sizeof(T), "marshalled value")));
    }
};

class CATRM_MarshalBEAtomicParser : public CATRM_MarshalAtomicParserImpl<CATRM_MarshalBEAtomicParser>
{
public:
    template <class T>
    static T ParseValue(CATBase_ByteReader& data)
    {
        return static_cast<T>(static_cast<std::make_unsigned_t<T>>(data.BigEndian(sizeof(T), "marshalled value")));
    }
};

class CATRM_MarshalAtomicParserFactory
{
public:
    // Little-endian for a byte up to 0x4F, big-endian for 0x54, else null.
    static std::shared_ptr<CATRM_MarshalAtomicParser> Create(unsigned char byteOrder);
};

} // namespace ferrox::internal
