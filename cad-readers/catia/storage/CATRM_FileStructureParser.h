#pragma once

#include <cstdint>
#include <string>

#include "base/CATBase_ByteReader.h"

namespace ferrox::internal {

// Reads the storage tree's big-endian fields and names. Every read is bounded
// by the reader it holds; a short read raises CATRM_InvalidSource.
class CATRM_FileStructureParser
{
public:
    explicit CATRM_FileStructureParser(CATBase_ByteReader& reader) : myReader(reader) {}

    std::uint16_t Parse(std::uint16_t& value);
    std::uint32_t Parse(std::uint32_t& value);
    std::string ParseString(std::size_t length);
    std::string ParseNTString();
    // A 32-bit byte count L; when the low byte of the first unit is below 32
    // that unit is a prefix, skipped, and L shrinks by 2; then L/2 - 1
    // big-endian UTF-16 units and a 2-byte terminator. Returned as UTF-8.
    std::string ParseWideString();

    CATBase_ByteReader& Reader() { return myReader; }

private:
    CATBase_ByteReader& myReader;
};

} // namespace ferrox::internal
