#pragma once

#include <cstdint>
#include <string>

#include "kit/ModelData/ModelData_PMISymbolComponentImpl.h"

namespace ferrox::internal {

// The end symbols the reader draws, named after their keys in the drafting
// standard: -2 unsupported, -1 automatic, 0 none, 18 not drawn.
enum CATPMISchema_Symbol : std::int32_t
{
    CATPMISchema_Symbol_Unsupported = -2,
    CATPMISchema_Symbol_Automatic = -1,
    CATPMISchema_Symbol_None = 0,
    Cross = 1,
    Plus = 2,
    SimpleArrow = 3,
    SymetricArrow = 4,
    ClosedArrow = 5,
    FilledArrow = 6,
    SymetricCircle = 7,
    Circle = 8,
    FilledCircle = 9,
    CrossCircle = 10,
    WhiteFilledSquare = 11,
    BlackFilledSquare = 12,
    Triangle = 13,
    FilledTriangle = 14,
    DoubleArrow = 15,
    WaveArrow = 16,
    DoubleFilledArrow = 17,
    CATPMISchema_Symbol_NotDrawn = 18
};

// Maps the schema's end symbol codes to drawable end symbols, and symbol
// keywords of texts and tolerance characteristics to the kit's symbol codes.
class CATPMIG_SymbolHelper
{
public:
    // A dimension line's end symbol code; outside 0 to 14, unsupported.
    static CATPMISchema_Symbol ConvertDimensionSymbol(std::int32_t code);
    // A leader's end symbol code; outside -1 to 32, unsupported.
    static CATPMISchema_Symbol ConvertLeaderSymbol(std::int32_t code);
    // A keyword, compared exactly; 0 when it names no symbol.
    static ModelData_PMISymbolComponentImpl::SymbolType RecognizeSymbol(const std::string& keyword);
    // A tolerance characteristic (1 to 14); 0 for any other.
    static ModelData_PMISymbolComponentImpl::SymbolType RecognizeSymbol(std::int32_t toleranceType);
};

} // namespace ferrox::internal
