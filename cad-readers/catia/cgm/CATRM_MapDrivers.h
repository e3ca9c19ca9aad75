#pragma once

#include "cgm/CATRM_Driver.h"
#include "schema/CATSchema_Functions.h"

namespace ferrox::internal {

// The record drivers of the parameter maps: each map's body is its base's
// body followed by its own fields.
template <>
class CATRM_Driver<CATSchema_MapX>
{
public:
    void Paste(CATRM_CGMSourceParser&, CATSchema_MapX&) {}
};

template <>
class CATRM_Driver<CATSchema_TrivialMapX>
{
public:
    void Paste(CATRM_CGMSourceParser& parser, CATSchema_TrivialMapX& map);
};

template <>
class CATRM_Driver<CATSchema_IdentityMapX>
{
public:
    void Paste(CATRM_CGMSourceParser& parser, CATSchema_IdentityMapX& map);
};

template <>
class CATRM_Driver<CATSchema_LinearMapX>
{
public:
    void Paste(CATRM_CGMSourceParser& parser, CATSchema_LinearMapX& map);
};

template <>
class CATRM_Driver<CATSchema_SetOfPointsMapX>
{
public:
    void Paste(CATRM_CGMSourceParser& parser, CATSchema_SetOfPointsMapX& map);
};

} // namespace ferrox::internal
