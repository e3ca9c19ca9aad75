/*
 * Splits a product's data stream into blocks and each block into typed records. The outer reader
 * decodes a 16-byte block header and asks the record reader for as many records as it announces.
 * Each record states its own length, so one of an unkept type can be stepped over; its type is
 * still listed in the block. Container records keep a view of the input, so the caller must keep
 * the bytes alive as long as the blocks.
 */
#include "parse/CATRM_DataStreamReader.h"

#include <set>

#include "base/CATBase_Warnings.h"

namespace ferrox::internal {

namespace {
constexpr std::int16_t theUUIDType = 247;
constexpr std::int16_t theEntityTypeType = 8321;
constexpr std::int16_t theContainerType = 16380;
constexpr std::string_view theRecordWhat = "data-stream record";
} // namespace

std::unique_ptr<CATDBSchema_Record> CATRM_DBRecordReader::Read(CATBase_ByteReader& data, std::int16_t& type)
{
    const std::size_t start = data.Position();
    const std::size_t startOffset = data.Offset();
    data.Skip(2, theRecordWhat);
    type = static_cast<std::int16_t>(data.LE16(theRecordWhat));
    // Read as signed, so FF FF FF FF is -1 and fails the check below.
    const auto length = static_cast<std::int32_t>(data.LE32(theRecordWhat));
    // An empty reader placed at the record's start, so that errors name that offset and not the
    // cursor behind the header.
    CATBase_ByteReader at(nullptr, 0, startOffset);
    if (length < 1) {
        at.Invalid(theRecordWhat, "length " + std::to_string(length) + " below one unit");
    }
    // The length counts 8-byte units and includes the 8-byte header: 3 means 24 bytes, 16 of them
    // data. The 64-bit product cannot overflow.
    const std::uint64_t bytes = std::uint64_t(length) * 8;
    if (bytes > data.Size() - start) {
        at.Invalid(theRecordWhat, "length " + std::to_string(length) + " runs past the stream's end");
    }
    const std::size_t dataOffset = data.Offset();
    const std::size_t dataSize = static_cast<std::size_t>(bytes) - 8;
    // Taking all the data at once moves the cursor to the next record whatever the type. The
    // bounded reader keeps a string without its NUL from running on into that record.
    CATBase_ByteReader record(data.Bytes(dataSize, theRecordWhat), dataOffset);
    switch (type) {
    case theUUIDType: {
        if (record.Size() < 16) {
            at.Invalid("entity UUID record", "holds " + std::to_string(record.Size()) + " bytes");
        }
        auto uuid = std::make_unique<CATDBSchema_EntityUUID>();
        const auto bytes16 = record.Bytes(16, theRecordWhat);
        std::copy(bytes16.begin(), bytes16.end(), uuid->uuid.begin());
        uuid->offset = startOffset;
        return uuid;
    }
    case theEntityTypeType: {
        auto entityType = std::make_unique<CATDBSchema_EntityType>();
        entityType->first = std::string(record.NulTerminatedText("entity-type record string"));
        entityType->second = std::string(record.NulTerminatedText("entity-type record string"));
        entityType->offset = startOffset;
        return entityType;
    }
    case theContainerType: {
        auto container = std::make_unique<CATDBSchema_ObjectSpecsModellerContainer>();
        container->data = record.Rest();
        container->dataOffset = dataOffset;
        container->offset = startOffset;
        return container;
    }
    default:
        return nullptr;
    }
}

std::vector<CATDBSchema_Block> CATRM_DataStreamReader::Read(std::span<const unsigned char> bytes)
{
    CATBase_ByteReader data(bytes);
    std::vector<CATDBSchema_Block> blocks;
    // A set gives one warning per type over all blocks, in ascending order.
    std::set<std::int16_t> unknown;
    while (!data.AtEnd()) {
        CATDBSchema_Block block;
        // The header is 4 bytes of key, 6 skipped, 2 of count and 4 skipped. Asking for all 16
        // first makes a cut header fail at its start.
        data.Need(16, "data-stream block header");
        block.key = data.LE32("data-stream block header");
        data.Skip(6, "data-stream block header");
        const std::uint16_t count = data.LE16("data-stream block header");
        data.Skip(4, "data-stream block header");
        // Each record takes at least its 8-byte header.
        if (count > data.Remaining() / 8) {
            data.Invalid("data-stream block", "record count " + std::to_string(count) + " exceeds the stream");
        }
        block.recordTypes.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            std::int16_t type = 0;
            // The type is set even when the result is null, which is why it can be tested and
            // listed below.
            if (auto record = CATRM_DBRecordReader::Read(data, type)) {
                block.records.push_back(std::move(record));
            } else if (type != 108 && type != 8384) {
                unknown.insert(type);
            }
            block.recordTypes.push_back(type);
        }
        block.records.shrink_to_fit();
        blocks.push_back(std::move(block));
    }
    for (std::int16_t type : unknown) {
        CATBase_Warn("Data stream: records of type " + std::to_string(type) + " skipped");
    }
    return blocks;
}

} // namespace ferrox::internal
