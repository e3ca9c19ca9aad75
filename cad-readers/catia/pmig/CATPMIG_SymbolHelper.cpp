#include "pmig/CATPMIG_SymbolHelper.h"

#include <unordered_map>

namespace ferrox::internal {

using Code = ModelData_PMISymbolComponentImpl::SymbolType;

CATPMISchema_Symbol CATPMIG_SymbolHelper::ConvertDimensionSymbol(std::int32_t code)
{
    static constexpr std::int32_t table[15] = {0, 3, 5, 6, 4, 18, 8, 9, 7, 10, 13, 14, 2, 1, 17};
    if (code < 0 || code > 14) {
        return CATPMISchema_Symbol_Unsupported;
    }
    return static_cast<CATPMISchema_Symbol>(table[code]);
}

CATPMISchema_Symbol CATPMIG_SymbolHelper::ConvertLeaderSymbol(std::int32_t code)
{
    if (code >= -1 && code <= 2) {
        return static_cast<CATPMISchema_Symbol>(code);
    }
    if (code >= 14 && code <= 25) {
        return static_cast<CATPMISchema_Symbol>(code - 11);
    }
    if (code >= 30 && code <= 32) {
        return static_cast<CATPMISchema_Symbol>(code - 15);
    }
    return CATPMISchema_Symbol_Unsupported;
}

Code CATPMIG_SymbolHelper::RecognizeSymbol(const std::string& keyword)
{
    static const std::unordered_map<std::string, Code> keywords = {
        {"ANGULAR", static_cast<Code>(1)},        {"BETWEEN", static_cast<Code>(2)},
        {"ARROW", static_cast<Code>(2)},          {"CIRCULAR", static_cast<Code>(3)},
        {"CONCENTRIC", static_cast<Code>(5)},     {"CONICALTAPER", static_cast<Code>(6)},
        {"COUNTERSUNK", static_cast<Code>(7)},    {"CYLINDRIC", static_cast<Code>(8)},
        {"DEPTH", static_cast<Code>(9)},          {"DIAMETER", static_cast<Code>(10)},
        {"FLATNESS", static_cast<Code>(11)},      {"FREESTATE", static_cast<Code>(12)},
        {"LEASTMATERIAL", static_cast<Code>(13)}, {"MAXMATERIAL", static_cast<Code>(14)},
        {"PARALLEL", static_cast<Code>(15)},      {"PERPENDICULAR", static_cast<Code>(16)},
        {"PLUSMINUS", static_cast<Code>(17)},     {"LINEPROFILE", static_cast<Code>(18)},
        {"PROJTOLZONE", static_cast<Code>(19)},   {"CIRCULARRUNOUT", static_cast<Code>(20)},
        {"SLOPE", static_cast<Code>(21)},         {"COUNTERBORE", static_cast<Code>(23)},
        {"SQUARE", static_cast<Code>(24)},        {"ST", static_cast<Code>(25)},
        {"STRAIGHT", static_cast<Code>(26)},      {"SURFPROFILE", static_cast<Code>(27)},
        {"SYMMETRY", static_cast<Code>(28)},      {"TANGENTPLANE", static_cast<Code>(29)},
        {"TOTALRUNOUT", static_cast<Code>(30)},   {"POSITION", static_cast<Code>(32)},
        {"Unequally", static_cast<Code>(33)},     {"DEGREE", static_cast<Code>(34)},
    };
    const auto found = keywords.find(keyword);
    return found == keywords.end() ? ModelData_PMISymbolComponentImpl::None : found->second;
}

Code CATPMIG_SymbolHelper::RecognizeSymbol(std::int32_t toleranceType)
{
    static const std::unordered_map<std::int32_t, Code> characteristics = {
        {1, static_cast<Code>(26)},  {2, static_cast<Code>(11)},  {3, static_cast<Code>(3)},
        {4, static_cast<Code>(8)},   {5, static_cast<Code>(18)},  {6, static_cast<Code>(27)},
        {7, static_cast<Code>(1)},   {8, static_cast<Code>(16)},  {9, static_cast<Code>(15)},
        {10, static_cast<Code>(32)}, {11, static_cast<Code>(5)},  {12, static_cast<Code>(28)},
        {13, static_cast<Code>(20)}, {14, static_cast<Code>(30)},
    };
    const auto found = characteristics.find(toleranceType);
    return found == characteristics.end() ? ModelData_PMISymbolComponentImpl::None : found->second;
}

} // namespace ferrox::internal
