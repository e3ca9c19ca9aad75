#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/CATRM_MarshalAtomicParser.h"

namespace ferrox::internal {

// Tagged marshalled values: a tag byte (read, not compared) before each
// value; buffers and texts carry a one-byte length. Checks before it reads.
class CATRM_MarshalBufferParser
{
public:
    CATRM_MarshalBufferParser(CATBase_ByteReader& data, std::shared_ptr<CATRM_MarshalAtomicParser> parser)
        : myData(&data), myParser(std::move(parser))
    {
    }

    void SkipTag(unsigned char expected);
    void Unmarshal(short& value);
    void Unmarshal(int& value);
    // The first byte of a length-prefixed run; 0 when the run is empty.
    void Unmarshal(unsigned char& value);
    std::vector<unsigned char> UnmarshalByteBuffer();
    std::string UnmarshalCharBuffer();
    // n raw bytes, skipped.
    void Skip(std::size_t n);

    CATBase_ByteReader& Data() { return *myData; }
    const CATRM_MarshalAtomicParser& Parser() const { return *myParser; }

private:
    std::span<const unsigned char> Run();

    CATBase_ByteReader* myData;
    std::shared_ptr<CATRM_MarshalAtomicParser> myParser;
};

} // namespace ferrox::internal
