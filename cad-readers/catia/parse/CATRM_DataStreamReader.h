#pragma once

#include <memory>
#include <span>
#include <vector>

#include "base/CATBase_ByteReader.h"
#include "parse/CATDBSchema_Records.h"

namespace ferrox::internal {

class CATRM_DBRecordReader
{
public:
    // The record at the cursor, which moves past it; null for a type the
    // reader does not keep. A length below 1 or past the stream's end, a
    // short UUID and a string without its NUL raise CATRM_InvalidSource.
    static std::unique_ptr<CATDBSchema_Record> Read(CATBase_ByteReader& data, std::int16_t& type);
};

// A product's "Data" stream: blocks of typed records up to the stream's end.
// Record types other than the kept ones and the two every product holds
// (108, 8384) are named in one warning per type.
class CATRM_DataStreamReader
{
public:
    static std::vector<CATDBSchema_Block> Read(std::span<const unsigned char> data);
};

} // namespace ferrox::internal
