#pragma once

#include <memory>
#include <string>

#include "base/CATBase_ByteReader.h"
#include "cgm/CATRM_CGMParserContext.h"

namespace ferrox::internal {

// The base reader of every CGM record: the caller's cursor, advanced by every
// read, and the stream's shared context.
class CATRM_CGMSourceParser
{
public:
    CATRM_CGMSourceParser(CATBase_ByteReader& data, std::shared_ptr<CATRM_CGMParserContext> context)
        : myData(data), myContext(std::move(context))
    {
    }

    // A 32-bit little-endian length and that many bytes.
    void Parse(std::string& text);

    CATBase_ByteReader& Data() { return myData; }
    CATRM_CGMParserContext& Context() { return *myContext; }
    const std::shared_ptr<CATRM_CGMParserContext>& SharedContext() const { return myContext; }

private:
    CATBase_ByteReader& myData;
    std::shared_ptr<CATRM_CGMParserContext> myContext;
};

} // namespace ferrox::internal
