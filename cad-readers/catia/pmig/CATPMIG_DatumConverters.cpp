/*
 * Turns datum features and datum targets into PMI graphics: an outline, text inside it and leaders
 * running out from it. Both converters take the same path: a Convert overload reduces its schema
 * variant to labels and a text size, a shared method stops on a cleared StateFlag, and
 * FillGraphics draws into the container that MakeResult then packs. The text size sets the
 * outline's size, so labels have to be taken before drawing starts. Leaders come last because each
 * is generated from the box of what is already drawn.
 */
#include "pmig/CATPMIG_DatumConverters.h"

#include <cmath>

#include "kit/PMIG/BasePMIG_PositionHelper.h"
#include "pmig/CATPMIG_ConverterHelper.h"
#include "pmig/CATPMIG_LeaderGen.h"
#include "pmig/CATPMIG_TextHelper.h"

namespace ferrox::internal {

namespace {


// The generator type decides the leader's shape, while startGap is the distance from the symbol's
// centre to its outline: half the side for the square, the radius for the circle.
template <class Generator>
void DrawLeaders(const CATPMISchema_AnnotationEntity& entity, const CATPMIG_DisplayInfo& info, double startGap,
                 CATPMIG_GraphicsContainer& target)
{
    for (const auto& leader : entity.Leaders) {
        // Entries in Leaders may be null, and the generator takes a reference, so they are passed
        // over here.
        if (!leader) {
            continue;
        }
        // Each leader starts from everything drawn so far, the leaders
        // before it included.
        Generator generator(target.ComputeBox(), info, *leader);
        // The restriction has to be set before FinalizeLeader, which writes the finished leader
        // into target.
        generator.AddRestriction(CATPMIG_LeaderGen::AtStart, startGap);
        generator.FinalizeLeader(target);
    }
}

// Splits one rich text into lines and takes the text size from the first line alone. A text that
// yields no lines leaves textSize at its earlier value, which is 0.0 in a new converter.
void TakeLabels(const CATPMISchema_RTFString& text, double& textSize, std::vector<CATPMISchema_RTFString>& labels)
{
    labels = CATPMIG_TextHelper::SplitMultilineString(text);
    if (!labels.empty()) {
        textSize = labels.front().FontSize();
    }
}

// Here the size is given rather than read from the text, so it is set even when there are no
// subtexts. Each subtext becomes one label of that size.
void TakeLabels(const std::vector<std::string>& subtexts, double height, double& textSize,
                std::vector<CATPMISchema_RTFString>& labels)
{
    textSize = height;
    for (const std::string& subtext : subtexts) {
        labels.push_back(CATPMIG_TextHelper::MakeRTFString(subtext, textSize));
    }
}

} // namespace

ModelData_PMIData CATPMIG_DatumFeatureConverter::Convert(const CATPMISchema_DatumFeatureDft& feature,
                                                         const CATPMISchema_View& view, CATPMIG_Context& context)
{
    // Fills the members that FillGraphics reads later, so this must precede ConvertDatumFeature.
    TakeLabels(feature.Text, textSize, labels);
    return ConvertDatumFeature(feature, view, context);
}

ModelData_PMIData CATPMIG_DatumFeatureConverter::Convert(const CATPMISchema_DatumFeatureDrw& feature,
                                                         const CATPMISchema_View& view, CATPMIG_Context& context)
{
    TakeLabels(feature.Subtexts, feature.CharHeight, textSize, labels);
    return ConvertDatumFeature(feature, view, context);
}

ModelData_PMIData CATPMIG_DatumFeatureConverter::ConvertDatumFeature(const CATPMISchema_DatumFeature& feature,
                                                                     const CATPMISchema_View& view,
                                                                     CATPMIG_Context& context)
{
    // A cleared flag gives an empty result before anything is drawn or registered through
    // MakeResult.
    if (!feature.StateFlag) {
        return {};
    }
    FillGraphics(feature, view, context, container);
    return CATPMIG_ConverterHelper::MakeResult(container, ModelData_PMIT_Datum, &feature, context);
}

void CATPMIG_DatumFeatureConverter::FillGraphics(const CATPMISchema_DatumFeature& feature,
                                                 const CATPMISchema_View& view, const CATPMIG_Context& context,
                                                 CATPMIG_GraphicsContainer& target) const
{
    // The plane is set first because the 2D geometry added below is meant to lie in it.
    CATPMIG_ConverterHelper::FillPlane(target, feature, view);
    const CATPMIG_DisplayInfo info(context.Standard(), textSize, view.DisplayRatio);
    const double t = info.CATIATextSize();
    // The stored position is an anchor on the box, not always its centre, so the centre is worked
    // out from the anchor and the side length 2t.
    const ModelData_Point2d c = BasePMIG_PositionHelper::ComputeCenterOfSquareBox(
        BasePMIG_PositionPoint(ModelData_Point2d(feature.PositionX, feature.PositionY),
                               CATPMIG_ConverterHelper::ConvertToBasePosition(feature.AnchorPosition)),
        2.0 * t);
    // The half side equals the text size: with t = 3 and a centre of (10, 20) the corners are (7,
    // 17) and (13, 23).
    target.AddBox(ModelData_Point2d(c.X() - t, c.Y() - t), ModelData_Point2d(c.X() + t, c.Y() + t));
    // Only the first label is drawn; a datum feature without labels still gets its box and
    // leaders.
    if (!labels.empty()) {
        CATPMIG_TextHelper::RenderRTFStringAtPoint(labels.front(), BasePMIG_PositionPoint(c, BasePMIG_Center), info,
                                                   target);
    }
    DrawLeaders<CATPMIG_DatumFeatureLeaderGen>(feature, info, t, target);
}

ModelData_PMIData CATPMIG_DatumTargetConverter::Convert(const CATPMISchema_DatumTargetDft& target,
                                                        const CATPMISchema_View& view, CATPMIG_Context& context)
{
    TakeLabels(target.Text, textSize, labels);
    return ConvertDatumTarget(target, view, context);
}

ModelData_PMIData CATPMIG_DatumTargetConverter::Convert(const CATPMISchema_DatumTargetDrw& target,
                                                        const CATPMISchema_View& view, CATPMIG_Context& context)
{
    TakeLabels(target.Subtexts, target.CharHeight, textSize, labels);
    return ConvertDatumTarget(target, view, context);
}

ModelData_PMIData CATPMIG_DatumTargetConverter::ConvertDatumTarget(const CATPMISchema_DatumTarget& target,
                                                                   const CATPMISchema_View& view,
                                                                   CATPMIG_Context& context)
{
    if (!target.StateFlag) {
        return {};
    }
    FillGraphics(target, view, context, container);
    return CATPMIG_ConverterHelper::MakeResult(container, ModelData_PMIT_Datum, &target, context);
}

void CATPMIG_DatumTargetConverter::FillGraphics(const CATPMISchema_DatumTarget& target,
                                                const CATPMISchema_View& view, const CATPMIG_Context& context,
                                                CATPMIG_GraphicsContainer& graphics) const
{
    CATPMIG_ConverterHelper::FillPlane(graphics, target, view);
    const CATPMIG_DisplayInfo info(context.Standard(), textSize, view.DisplayRatio);
    // The radius leaves room for two rows of text: a text size of 4 gives r = 7, so the square
    // handed to the anchor calculation has a side of 14.
    const double r = 1.75 * info.CATIATextSize();
    const ModelData_Point2d c = BasePMIG_PositionHelper::ComputeCenterOfSquareBox(
        BasePMIG_PositionPoint(ModelData_Point2d(target.PositionX, target.PositionY),
                               CATPMIG_ConverterHelper::ConvertToBasePosition(target.AnchorPosition)),
        2.0 * r);
    // AddCircle takes a 3D centre, unlike AddLine, hence Make3d; the angles 0 to 2 pi close the
    // circle.
    graphics.AddCircle(graphics.Make3d(c), r, 0.0, 2.0 * M_PI);
    graphics.AddLine(ModelData_Point2d(c.X() - r, c.Y()), ModelData_Point2d(c.X() + r, c.Y()));
    // The first label is centred half a radius above the dividing line, so with r = 7 it sits 3.5
    // above the centre.
    if (!labels.empty()) {
        CATPMIG_TextHelper::RenderRTFStringAtPoint(
            labels[0], BasePMIG_PositionPoint(ModelData_Point2d(c.X(), c.Y() + r / 2.0), BasePMIG_Center), info,
            graphics);
    }
    // The second label mirrors the first below the line. With one label the lower half stays
    // empty, and labels from the third on are not drawn.
    if (labels.size() > 1) {
        CATPMIG_TextHelper::RenderRTFStringAtPoint(
            labels[1], BasePMIG_PositionPoint(ModelData_Point2d(c.X(), c.Y() - r / 2.0), BasePMIG_Center), info,
            graphics);
    }
    DrawLeaders<CATPMIG_DatumTargetLeaderGen>(target, info, r, graphics);
}

} // namespace ferrox::internal
