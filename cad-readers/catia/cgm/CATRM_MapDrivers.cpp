/*
 * Decodes the bodies of the parameter maps, whose type code has been read before. The drivers
 * build on each other: the identity map continues the trivial one, and the linear and point-set
 * maps each continue the identity map, so a change to a shared part shifts all that build on it.
 */
#include "cgm/CATRM_MapDrivers.h"

namespace ferrox::internal {

namespace {
constexpr std::string_view theMapWhat = "parameter map";
} // namespace

void CATRM_Driver<CATSchema_TrivialMapX>::Paste(CATRM_CGMSourceParser& parser, CATSchema_TrivialMapX& map)
{
    auto& data = parser.Data();
    map.rangeAFirst = data.LEDouble(theMapWhat);
    map.rangeASecond = data.LEDouble(theMapWhat);
    map.tolerance = data.LEDouble(theMapWhat);
}

void CATRM_Driver<CATSchema_IdentityMapX>::Paste(CATRM_CGMSourceParser& parser, CATSchema_IdentityMapX& map)
{
    CATRM_Driver<CATSchema_TrivialMapX>().Paste(parser, map);
    map.rangeBFirst = parser.Data().LEDouble(theMapWhat);
    map.rangeBSecond = parser.Data().LEDouble(theMapWhat);
}

void CATRM_Driver<CATSchema_LinearMapX>::Paste(CATRM_CGMSourceParser& parser, CATSchema_LinearMapX& map)
{
    // The shared part takes five doubles, so a linear map fills 56 bytes.
    CATRM_Driver<CATSchema_IdentityMapX>().Paste(parser, map);
    map.factor = parser.Data().LEDouble(theMapWhat);
    map.offset = parser.Data().LEDouble(theMapWhat);
}

void CATRM_Driver<CATSchema_SetOfPointsMapX>::Paste(CATRM_CGMSourceParser& parser, CATSchema_SetOfPointsMapX& map)
{
    CATRM_Driver<CATSchema_IdentityMapX>().Paste(parser, map);
    auto& data = parser.Data();
    unsigned int count = 0;
    parser.Context().decoder->Decode(data, count);
    // Two tables of count doubles each.
    if (count > data.Remaining() / 16) {
        data.Invalid(theMapWhat, "table of " + std::to_string(count) + " points exceeds the record");
    }
    // The tables are stored one after the other, not as pairs, so tableA must be filled completely
    // before tableB.
    map.tableA.resize(count);
    map.tableB.resize(count);
    for (double& value : map.tableA) {
        value = data.LEDouble(theMapWhat);
    }
    for (double& value : map.tableB) {
        value = data.LEDouble(theMapWhat);
    }
}

} // namespace ferrox::internal
