/*
 * Steps through a property stream's header to reach the object behind it. The first byte picks the
 * parser that reads the later lengths; the texts and the header run are passed over without being
 * kept, and the rest goes to the unmarshaller. The storage and document entry points share this
 * one path.
 */
#include "storage/CATRM_PropertyStreamReader.h"

#include <cstdio>
#include <string>

#include "base/CATBase_ByteReader.h"
#include "base/CATBase_Warnings.h"
#include "storage/CATRM_MarshalAtomicParser.h"
#include "storage/CATRM_Unmarshaller.h"
#include "storage/CATSchema_MarshalledObjects.h"

namespace ferrox::internal {

std::unique_ptr<CATSchema_MarshalledObject> CATRM_PropertyStreamReader::Read(std::span<const unsigned char> data)
{
    CATBase_ByteReader reader(data);
    const std::uint8_t byteOrder = reader.U8("property stream byte-order code");
    const auto parser = CATRM_MarshalAtomicParserFactory::Create(byteOrder);
    if (parser == nullptr) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", byteOrder);
        CATBase_Warn(std::string("Property stream with byte-order code ") + code + " not read");
        return nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        unsigned int length = 0;
        parser->Parse(reader, length);
        // Checked before the skip, so an excessive length raises the marshalled-data error at the
        // offset just after the length field.
        CATRM_MarshalAtomicParser::Need(reader, length);
        reader.Skip(length, "property stream text");
    }
    unsigned int skipped = 0;
    parser->Parse(reader, skipped);
    CATRM_MarshalAtomicParser::Need(reader, skipped);
    reader.Skip(skipped, "property stream header");
    // The new reader starts at the object but carries the current offset, so positions in messages
    // still count from the stream's start.
    return CATRM_Unmarshaller::Unmarshal(
        CATBase_ByteReader(reader.Cursor(), reader.Remaining(), reader.Offset()), parser);
}

std::unique_ptr<CATSchema_MarshalledObject> CATRM_PropertyStreamReader::ReadStorageProperty(
    std::span<const unsigned char> data)
{
    return Read(data);
}

std::unique_ptr<CATSchema_MarshalledObject> CATRM_PropertyStreamReader::ReadDocumentProperty(
    std::span<const unsigned char> data)
{
    return Read(data);
}

} // namespace ferrox::internal
