#pragma once

#include <cstdint>
#include <memory>

#include "base/CATBase_ByteReader.h"
#include "cgm/CATRM_CGMParserContext.h"

namespace ferrox::internal {

// The headers that frame a CGM stream's records: the container header before
// the object table, and one object header per object.
class CATRM_CGMHeaderObject
{
public:
    virtual ~CATRM_CGMHeaderObject() = default;
    std::int16_t type = 0;
    std::uint32_t size = 0;
};

class CATRM_CGMContainerHeader : public CATRM_CGMHeaderObject
{
public:
    std::uint32_t bodyLength = 0;
};

class CATRM_CGMObjectHeader : public CATRM_CGMHeaderObject
{
public:
    std::uint64_t id = 0;
};

// Reads headers in compact or full form. Ids stored as differences chain from
// the last id this reader read, 0 at first.
class CATRM_CGMHeaderObjectReader
{
public:
    explicit CATRM_CGMHeaderObjectReader(std::shared_ptr<CATRM_CGMParserContext> context);

    // A header must be a container header here.
    std::unique_ptr<CATRM_CGMContainerHeader> ReadContainerHeader(CATBase_ByteReader& data);
    // A header must be an object header here.
    std::unique_ptr<CATRM_CGMObjectHeader> ReadObjectHeader(CATBase_ByteReader& data);
    // The same into the caller's header, for the object table's walk.
    void ReadObjectHeader(CATBase_ByteReader& data, CATRM_CGMObjectHeader& header);
    // Either kind, as its flags byte says; neither kind raises.
    std::unique_ptr<CATRM_CGMHeaderObject> ReadHeader(CATBase_ByteReader& data);

    std::uint64_t LastId() const { return myLastId; }

private:
    // One header of either kind: true with an object header in `object`,
    // false with a container header in `container`.
    bool Read(CATBase_ByteReader& data, CATRM_CGMObjectHeader& object, CATRM_CGMContainerHeader& container);

    std::shared_ptr<CATRM_CGMParserContext> myContext;
    std::uint64_t myLastId = 0;
};

} // namespace ferrox::internal
