#include "pmig/CATPMIG_ToleranceConverter.h"

#include <algorithm>

#include "kit/PMIG/BasePMIG_FrameGen.h"
#include "pmig/CATPMIG_ConverterHelper.h"
#include "pmig/CATPMIG_LeaderGen.h"
#include "pmig/CATPMIG_SymbolHelper.h"
#include "pmig/CATPMIG_TextHelper.h"

namespace ferrox::internal {

bool CATPMIG_ToleranceConverter::OpensRow(const CATPMISchema_RTFString& cell)
{
    return std::any_of(cell.Runs.begin(), cell.Runs.end(), [](const CATPMISchema_RTFStringContainer& run) {
        return run.SymbolName.empty() &&
               std::any_of(run.Text.begin(), run.Text.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
}

void CATPMIG_ToleranceConverter::FillFrames(const CATPMISchema_Tolerance& tolerance, BasePMIG_FrameGen& frames)
{
    frames.Reserve(tolerance.ToleranceTypes.size());
    for (std::size_t i = 0; i < tolerance.ToleranceTypes.size(); ++i) {
        BasePMIG_TextHelper::ParsedText symbol;
        symbol.symbol = CATPMIG_SymbolHelper::RecognizeSymbol(tolerance.ToleranceTypes[i]);
        symbol.isSymbol = true;
        frames.AddFrame(i, BasePMIG_FrameGen::Frame{0, {symbol}});
    }
    // A cell with a digit is the value of the next characteristic; cells
    // without (datum references) stay in the current row. The frame
    // generator adds rows on demand, so more values than characteristics
    // (or a datum reference with a digit) give rows without symbol.
    std::size_t row = 0;
    for (std::size_t i = 0; i < tolerance.Strings.size(); ++i) {
        const CATPMISchema_RTFString& cell = tolerance.Strings[i];
        if (cell.IsEmpty()) {
            continue;
        }
        if (i != 0 && OpensRow(cell)) {
            ++row;
        }
        frames.AddFrame(row, BasePMIG_FrameGen::Frame{1, CATPMIG_TextHelper::ConvertToBasePMIParsedText(cell)});
    }
}

ModelData_PMIData CATPMIG_ToleranceConverter::Convert(const CATPMISchema_Tolerance& tolerance,
                                                      const CATPMISchema_View& view, CATPMIG_Context& context)
{
    if (tolerance.Strings.empty()) {
        return {};
    }
    double fontSize = 0.0;
    for (const auto& cell : tolerance.Strings) {
        if (!cell.Runs.empty()) {
            fontSize = cell.Runs.front().FontSize;
            break;
        }
    }
    const CATPMIG_DisplayInfo info(context.Standard(), fontSize, view.DisplayRatio);
    CATPMIG_GraphicsContainer container;
    CATPMIG_ConverterHelper::FillPlane(container, tolerance, view);

    BasePMIG_FrameGen frames(
        BasePMIG_PositionPoint(ModelData_Point2d(tolerance.PositionX, tolerance.PositionY),
                               CATPMIG_ConverterHelper::ConvertToBasePosition(tolerance.AnchorPosition)),
        info.CATIATextSize());
    FillFrames(tolerance, frames);
    frames.FinalizeFrame(container);
    const ModelData_Box2d box = container.ComputeBox();
    std::vector<ModelData_Box2d> obstacles = frames.ComputeRowBoxes();

    const double p = info.TextPadding();
    const struct
    {
        const CATPMISchema_RTFString& text;
        BasePMIG_PositionPoint point;
    } sides[] = {
        {tolerance.LowerText, {ModelData_Point2d(box.XMin(), box.YMin() - p), BasePMIG_TopLeft}},
        {tolerance.UpperText, {ModelData_Point2d(box.XMin(), box.YMax() + p), BasePMIG_BottomLeft}},
        {tolerance.IndicatorCaption,
         {ModelData_Point2d(box.XMax() + p, (box.YMin() + box.YMax()) / 2.0), BasePMIG_LeftMiddle}},
    };
    for (const auto& side : sides) {
        if (side.text.IsEmpty()) {
            continue;
        }
        CATPMIG_GraphicsContainer rendered(container.Plane());
        CATPMIG_TextHelper::RenderRTFString(side.text, context.Standard(), view.DisplayRatio, rendered);
        if (rendered.IsEmpty()) {
            continue;
        }
        const ModelData_Box2d placed = container.AppendContainer(rendered, side.point);
        obstacles.emplace_back(ModelData_Point2d(placed.XMin(), placed.YMin() - p / 2.0),
                               ModelData_Point2d(placed.XMax(), placed.YMax() + p / 2.0));
    }
    for (const auto& leader : tolerance.Leaders) {
        if (!leader) {
            continue;
        }
        CATPMIG_ToleranceLeaderGen generator(box, frames, obstacles, info, *leader);
        if (const auto delta = tolerance.LeaderDeltas.find(leader->AnchorPoint); delta != tolerance.LeaderDeltas.end()) {
            generator.tailLength = delta->second;
        }
        generator.FinalizeLeader(container);
    }
    return CATPMIG_ConverterHelper::MakeResult(container, ModelData_PMIT_GeometricTolerance, &tolerance, context);
}

} // namespace ferrox::internal
