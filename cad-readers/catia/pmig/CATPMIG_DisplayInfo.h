#pragma once

#include <cstdint>

#include "pmig/CATPMIG_StandardProvider.h"

namespace ferrox::internal {

// The display parameters of one annotation: the standard, the annotation's
// text size and the view's display ratio, with the sizes derived from them.
// Symbol sizes come scaled by the display ratio; the arrow angle and every
// other standard value come as stored.
class CATPMIG_DisplayInfo
{
public:
    CATPMIG_DisplayInfo(const CATPMIG_StandardProvider& standard, double textSize, double displayRatio)
        : myStandard(&standard), myCATIATextSize(textSize * displayRatio), myDisplayRatio(displayRatio)
    {
    }

    double CATIATextSize() const { return myCATIATextSize; }
    // The height to give the kit's text for the CATIA size.
    double TextSize() const;
    double DisplayRatio() const { return myDisplayRatio; }
    double TextPadding() const { return 0.2 * TextSize(); }
    bool IsANSIStyle() const { return myStandard->IsANSIStyle(); }
    const CATPMIG_StandardProvider& Standard() const { return *myStandard; }

    CATPMIG_StandardProvider::ArrowParameters GetArrowParameters(CATPMIG_StandardProvider::ArrowType type) const;
    double GetCircleParameters(CATPMIG_StandardProvider::CircleType type) const;
    double GetCrossParameters(CATPMIG_StandardProvider::CrossType type) const;
    double GetSquareParameters(CATPMIG_StandardProvider::SquareType type) const;
    double GetTriangleParameters(CATPMIG_StandardProvider::TriangleType type) const;
    double GetWaveParameters() const { return myStandard->waveDiameter * myDisplayRatio; }
    CATPMIG_StandardProvider::AnnotationTextParameters GetAnnotationTextParameters() const
    {
        return myStandard->text;
    }
    std::int32_t GetDatumFeatureParameters() const { return myStandard->datumFeatureLeaderEnd; }
    std::int32_t GetDatumTargetParameters() const { return myStandard->datumTargetLeaderEnd; }
    std::int32_t GetTextParameters() const { return myStandard->textLeaderEnd; }
    std::int32_t GetToleranceParameters() const { return myStandard->toleranceLeaderEnd; }
    CATPMIG_StandardProvider::DimensionParameters GetDimensionParameters() const { return myStandard->dimension; }
    CATPMIG_StandardProvider::DimensionsSystemParameters GetDimensionsSystemParameters() const
    {
        return myStandard->dimensionsSystem;
    }
    CATPMIG_StandardProvider::DiameterDimensionParameters GetDiameterDimensionParameters() const
    {
        return myStandard->diameterDimension;
    }
    double GetLinearDimensionParameters() const { return myStandard->linearLeaderLength; }

private:
    const CATPMIG_StandardProvider* myStandard;
    double myCATIATextSize;
    double myDisplayRatio;
};

} // namespace ferrox::internal
