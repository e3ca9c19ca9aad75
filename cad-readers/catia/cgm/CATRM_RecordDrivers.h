/*
 * Declares how schema values are filled from a CGM stream: an explicit specialization of
 * CATRM_Driver's Paste per value type, and two classes for values whose layout varies. Each takes
 * the parser and writes into a value that the caller owns. C++ requires these specializations to
 * be declared before their first use, so code that calls Paste on one of these types has to
 * include this header first.
 */
#pragma once

#include <boost/optional.hpp>

#include "cgm/CATRM_Driver.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

// The record drivers of the 53 entity classes, of the edge-curve and law
// bases and of the values that records embed.
#define CATRM_DECLARE_ENTITY_DRIVER(name)                                                                         \
    template <>                                                                                                    \
    void CATRM_Driver<CATSchema_##name>::Paste(CATRM_CGMSourceParser& parser, CATSchema_##name& value);
// An entity added to the list is declared here by itself; its Paste still needs a definition, or
// calls to it fail at link time.
CATSCHEMA_FOR_EACH_ENTITY(CATRM_DECLARE_ENTITY_DRIVER)
CATRM_DECLARE_ENTITY_DRIVER(EdgeCurve)
CATRM_DECLARE_ENTITY_DRIVER(Law)
CATRM_DECLARE_ENTITY_DRIVER(KnotVector)
CATRM_DECLARE_ENTITY_DRIVER(CrvParam)
CATRM_DECLARE_ENTITY_DRIVER(SurParam)
CATRM_DECLARE_ENTITY_DRIVER(MathPoint)
CATRM_DECLARE_ENTITY_DRIVER(MathVector)
CATRM_DECLARE_ENTITY_DRIVER(MathDirection)
CATRM_DECLARE_ENTITY_DRIVER(MathPoint2D)
CATRM_DECLARE_ENTITY_DRIVER(MathVector2D)
CATRM_DECLARE_ENTITY_DRIVER(MathDirection2D)
CATRM_DECLARE_ENTITY_DRIVER(MathAxis)
CATRM_DECLARE_ENTITY_DRIVER(MathPlane)
CATRM_DECLARE_ENTITY_DRIVER(MathTransformation)
CATRM_DECLARE_ENTITY_DRIVER(MathBox)
CATRM_DECLARE_ENTITY_DRIVER(ExtrapolationInfo)
#undef CATRM_DECLARE_ENTITY_DRIVER

template <>
void CATRM_Driver<CATSchema_Loop::EdgeSpec>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Loop::EdgeSpec& value);
// Loop and Wire each have an EdgeSpec of their own; the two are distinct types, so neither
// specialization serves the other.
template <>
void CATRM_Driver<CATSchema_Wire::EdgeSpec>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Wire::EdgeSpec& value);

// Surface limits in their three layouts.
class CATRM_SurLimitsDriver
{
public:
    // Keeps references to both arguments, so the parser and the limits must outlive the driver.
    CATRM_SurLimitsDriver(CATRM_CGMSourceParser& parser, CATSchema_SurLimits& limits)
        : myParser(parser), myLimits(limits)
    {
    }
    void PasteMinMinMaxMax();
    void PasteMinMaxMinMax();
    void PastePatchNumbers();
    // Min-min-max-max, with the patch numbers up to version 1703.
    void Paste();

private:
    CATRM_CGMSourceParser& myParser;
    CATSchema_SurLimits& myLimits;
};

class CATRM_ExtrapolationInfoDriver
{
public:
    explicit CATRM_ExtrapolationInfoDriver(CATRM_CGMSourceParser& parser) : myParser(parser) {}
    // Reads no presence byte. The argument's type picks the overload, so changing a field to or
    // from optional also changes the bytes read.
    void Paste(CATSchema_ExtrapolationInfo& info);
    // A presence byte first.
    void Paste(boost::optional<CATSchema_ExtrapolationInfo>& info);

private:
    CATRM_CGMSourceParser& myParser;
};

} // namespace ferrox::internal
