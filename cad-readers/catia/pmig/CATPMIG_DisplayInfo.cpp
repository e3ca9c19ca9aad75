/*
 * Derives annotation sizes from the standard's stored values. Symbol sizes are multiplied by the
 * view's display ratio on each request, while the text size was already scaled at construction.
 */
#include "pmig/CATPMIG_DisplayInfo.h"

#include "kit/PMIG/BasePMIG_TextHelper.h"

namespace ferrox::internal {

double CATPMIG_DisplayInfo::TextSize() const
{
    // The ratio is already in myCATIATextSize; applying it here would scale the text twice.
    return BasePMIG_TextHelper::AdaptToOCCFontHeight(myCATIATextSize);
}

CATPMIG_StandardProvider::ArrowParameters
CATPMIG_DisplayInfo::GetArrowParameters(CATPMIG_StandardProvider::ArrowType type) const
{
    CATPMIG_StandardProvider::ArrowParameters parameters = myStandard->symbols.GetArrowParameters(type);
    // Only the length is scaled: 3 at ratio 2 becomes 6, with the opening angle unchanged.
    parameters.length *= myDisplayRatio;
    return parameters;
}

double CATPMIG_DisplayInfo::GetCircleParameters(CATPMIG_StandardProvider::CircleType type) const
{
    return myStandard->symbols.GetCircleParameters(type) * myDisplayRatio;
}

double CATPMIG_DisplayInfo::GetCrossParameters(CATPMIG_StandardProvider::CrossType type) const
{
    return myStandard->symbols.GetCrossParameters(type) * myDisplayRatio;
}

double CATPMIG_DisplayInfo::GetSquareParameters(CATPMIG_StandardProvider::SquareType type) const
{
    return myStandard->symbols.GetSquareParameters(type) * myDisplayRatio;
}

double CATPMIG_DisplayInfo::GetTriangleParameters(CATPMIG_StandardProvider::TriangleType type) const
{
    return myStandard->symbols.GetTriangleParameters(type) * myDisplayRatio;
}

} // namespace ferrox::internal
