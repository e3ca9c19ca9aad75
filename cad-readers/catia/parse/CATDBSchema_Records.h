#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ferrox::internal {

// The records of a product's "Data" stream that the reader keeps.
class CATDBSchema_Record
{
public:
    virtual ~CATDBSchema_Record() = default;
    // Where the record starts in the stream, for diagnostics.
    std::size_t offset = 0;
};

class CATDBSchema_EntityUUID : public CATDBSchema_Record
{
public:
    std::array<unsigned char, 16> uuid{};
};

class CATDBSchema_EntityType : public CATDBSchema_Record
{
public:
    std::string first;
    std::string second;
};

// The bytes of the product's specification container, a view into the
// stream's bytes.
class CATDBSchema_ObjectSpecsModellerContainer : public CATDBSchema_Record
{
public:
    std::span<const unsigned char> data;
    std::size_t dataOffset = 0;
};

struct CATDBSchema_Block
{
    std::uint32_t key = 0;
    // Every record type of the block in order, kept or not.
    std::vector<std::int16_t> recordTypes;
    std::vector<std::unique_ptr<CATDBSchema_Record>> records;
};

} // namespace ferrox::internal
