#pragma once

#include <memory>
#include <boost/optional.hpp>

#include "cgm/CATRM_CGMSourceParser.h"
#include "schema/CATSchema_Functions.h"

namespace ferrox::internal {

// Reads one parameter map inside a record: a type code, then the map's body.
class CATRM_MapXReader
{
public:
    // Null for a code without a map (only the code is read).
    static std::unique_ptr<CATSchema_MapX> Read(CATBase_ByteReader& data,
                                                const std::shared_ptr<CATRM_CGMParserContext>& context);
};

// Reads one math function inside a record; combinations nest.
class CATRM_MathFunctionReader
{
public:
    static constexpr int MaxDepth = 64;

    // Null for a code without a function; nesting deeper than MaxDepth raises.
    static std::unique_ptr<CATSchema_MathFunction> Read(CATBase_ByteReader& data,
                                                        const std::shared_ptr<CATRM_CGMParserContext>& context);
};

// Values some records carry whatever their class.
class CATRM_MiscDriver
{
public:
    explicit CATRM_MiscDriver(CATRM_CGMSourceParser& parser) : myParser(parser) {}

    // From version 1668 on, one 16-bit value; before it, nothing is read and
    // the value stays as it was.
    void PastePeriodicityInfo(boost::optional<short>& periodicity);

private:
    CATRM_CGMSourceParser& myParser;
};

} // namespace ferrox::internal
