/*
 * Defines the variant data that helices, draft surfaces and procedural curves keep outside their
 * own class. Each family has an empty base with a virtual destructor, and the entity owns one
 * object through a pointer to that base. A reader finds the variant with dynamic_cast, since the
 * base carries no kind field.
 */
#pragma once

#include <cstdint>

#include <boost/optional.hpp>

#include "schema/CATSchema_Values.h"

namespace ferrox::internal {

// Data some entities own through one pointer; replacing it frees the old.
class CATSchema_HelixData
{
public:
    // Has to be virtual because the owner deletes the object through this base type.
    virtual ~CATSchema_HelixData() = default;
};

class CATSchema_ConstantPitchHelixData : public CATSchema_HelixData
{
public:
    CATSchema_MathPoint point;
    double first = 0.0;
    double second = 0.0;
};

class CATSchema_VariablePitchHelixData : public CATSchema_HelixData
{
public:
    CATSchema_MathDirection direction;
    double values[4] = {0, 0, 0, 0};
};

class CATSchema_DraftSurfaceData
{
public:
    virtual ~CATSchema_DraftSurfaceData() = default;
};

class CATSchema_DraftSurfaceDataType0 : public CATSchema_DraftSurfaceData
{
public:
    double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // An empty value means the byte was not set, which is not the same as a stored 0.
    boost::optional<std::uint8_t> extra;
};

class CATSchema_DraftSurfaceDataType1 : public CATSchema_DraftSurfaceData
{
public:
    double values[7] = {0, 0, 0, 0, 0, 0, 0};
};

class CATSchema_ProcCurveDefinition
{
public:
    // Virtual for the same reason as in the other two families: CATSchema_ProcCurve destroys its
    // definition through this base.
    virtual ~CATSchema_ProcCurveDefinition() = default;
};

class CATSchema_OffsetTabProfileDefinition : public CATSchema_ProcCurveDefinition
{
public:
    double offset = 0.0;
    CATSchema_MathDirection direction;
    double first = 0.0;
    double second = 0.0;
};

class CATSchema_OffsetRevolProfileDefinition : public CATSchema_ProcCurveDefinition
{
public:
    double offset = 0.0;
    CATSchema_MathDirection direction;
    // The one field the tabulated profile above does not have; the other members match by name but
    // share no common class.
    CATSchema_MathAxis axis;
    double first = 0.0;
    double second = 0.0;
};

} // namespace ferrox::internal
