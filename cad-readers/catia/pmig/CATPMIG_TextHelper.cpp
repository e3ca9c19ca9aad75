#include "pmig/CATPMIG_TextHelper.h"

#include <algorithm>
#include <cfloat>
#include <memory>

#include "kit/Base/Base_UTF16String.h"
#include "pmig/CATPMIG_SymbolHelper.h"

namespace ferrox::internal {

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

BasePMIG_TextHelper::ParsedText TextElement(const std::string& text)
{
    BasePMIG_TextHelper::ParsedText element;
    element.text = Base_UTF16String(text.c_str());
    return element;
}

BasePMIG_TextHelper::ParsedText SymbolElement(ModelData_PMISymbolComponentImpl::SymbolType code)
{
    BasePMIG_TextHelper::ParsedText element;
    element.symbol = code;
    element.isSymbol = true;
    return element;
}

} // namespace

std::vector<CATPMISchema_RTFString> CATPMIG_TextHelper::SplitMultilineString(const CATPMISchema_RTFString& text)
{
    std::vector<CATPMISchema_RTFString> lines;
    CATPMISchema_RTFString line;
    for (const auto& run : text.Runs) {
        line.Runs.push_back(run);
        if (run.IsParagraphEnd) {
            lines.push_back(std::move(line));
            line = CATPMISchema_RTFString();
        }
    }
    if (!line.Runs.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> CATPMIG_TextHelper::FindKeywords(const std::string& text)
{
    std::vector<std::string> keywords;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() && IsAsciiLetter(text[j])) {
            ++j;
        }
        if (j > i + 1 && j < text.size() && text[j] == '>') {
            keywords.push_back(text.substr(i + 1, j - i - 1));
            i = j + 1;
        } else {
            // No group starts here; the next one can start no earlier than
            // the next '<', which the scan reaches as it goes.
            i = j > i + 1 ? j : i + 1;
        }
    }
    return keywords;
}

std::vector<BasePMIG_TextHelper::ParsedText> CATPMIG_TextHelper::ParsePrefix(const std::string& text)
{
    std::vector<BasePMIG_TextHelper::ParsedText> result;
    bool unrecognised = false;
    for (const std::string& keyword : FindKeywords(text)) {
        const auto code = CATPMIG_SymbolHelper::RecognizeSymbol(keyword);
        if (code != ModelData_PMISymbolComponentImpl::None) {
            result.push_back(SymbolElement(code));
        } else {
            unrecognised = true;
        }
    }
    if (result.empty() && !text.empty() && !unrecognised) {
        result.push_back(TextElement(text));
    }
    return result;
}

std::vector<BasePMIG_TextHelper::ParsedText>
CATPMIG_TextHelper::ConvertToBasePMIParsedText(const CATPMISchema_RTFString& text)
{
    std::vector<BasePMIG_TextHelper::ParsedText> result;
    for (const auto& run : text.Runs) {
        if (!run.SymbolName.empty()) {
            result.push_back(SymbolElement(CATPMIG_SymbolHelper::RecognizeSymbol(run.SymbolName)));
        } else if (!run.Text.empty()) {
            result.push_back(TextElement(run.Text));
        }
    }
    return result;
}

CATPMISchema_RTFString CATPMIG_TextHelper::MakeRTFString(const std::string& text, double size)
{
    CATPMISchema_RTFStringContainer run;
    run.Text = text;
    run.FontSize = size;
    run.Expansion = 0.0;
    run.Alignment = CATPMISchema_RTFTextAlignment::Left;
    return CATPMISchema_RTFString({run});
}

void CATPMIG_TextHelper::RenderRTFString(const CATPMISchema_RTFString& text, const CATPMIG_DisplayInfo& info,
                                         CATPMIG_GraphicsContainer& target)
{
    if (text.Runs.empty()) {
        return;
    }
    const double s = info.TextSize();
    const double p = info.TextPadding();
    const double h = info.CATIATextSize();
    std::vector<std::unique_ptr<CATPMIG_GraphicsContainer>> lines;
    auto line = std::make_unique<CATPMIG_GraphicsContainer>(target.Plane());
    ModelData_Point2d pen(0.0, 0.0);
    for (const auto& run : text.Runs) {
        if (!run.SymbolName.empty()) {
            const ModelData_Box2d box =
                line->AddSymbolTextAligned(CATPMIG_SymbolHelper::RecognizeSymbol(run.SymbolName), pen, s);
            pen = ModelData_Point2d(box.XMax(), pen.Y());
        } else if (run.HasBorder) {
            CATPMIG_GraphicsContainer framed(line->Plane());
            const Base_UTF16String runText(run.Text.c_str());
            framed.AddText(runText, pen, s);
            const ModelData_Box2d textBox = BasePMIG_TextHelper::ComputeTextBox(framed);
            const ModelData_Box2d box =
                textBox.IsEmpty()
                    ? ModelData_Box2d(ModelData_Point2d(pen.X(), pen.Y() - p / 2.0),
                                      ModelData_Point2d(pen.X(), pen.Y() + p / 2.0))
                    : ModelData_Box2d(ModelData_Point2d(textBox.XMin(), textBox.YMin() - p / 2.0),
                                      ModelData_Point2d(textBox.XMax(), textBox.YMax() + p / 2.0));
            framed.AddBox(box);
            line->AppendContainer(framed, BasePMIG_PositionPoint(box.MinCorner(), BasePMIG_BottomLeft));
            pen = ModelData_Point2d(box.XMax(), pen.Y());
        } else {
            const Base_UTF16String runText(run.Text.c_str());
            line->AddText(runText, pen, s);
            pen = ModelData_Point2d(pen.X() + BasePMIG_TextHelper::SimpleTextLength(runText, s), pen.Y());
        }
        if (run.IsParagraphEnd) {
            lines.push_back(std::move(line));
            line = std::make_unique<CATPMIG_GraphicsContainer>(target.Plane());
            pen = ModelData_Point2d(0.0, 0.0);
        }
    }
    if (!line->IsEmpty()) {
        lines.push_back(std::move(line));
    }
    double xmin = DBL_MAX;
    double xmax = -DBL_MAX;
    for (const auto& l : lines) {
        const ModelData_Box2d box = l->ComputeBox();
        if (!box.IsInfinite()) {
            xmin = std::min(xmin, box.XMin());
            xmax = std::max(xmax, box.XMax());
        }
    }
    double x = xmin;
    BasePMIG_Position position = BasePMIG_TopLeft;
    switch (text.Runs.front().Alignment) {
    case CATPMISchema_RTFTextAlignment::Right:
        x = xmax;
        position = BasePMIG_TopRight;
        break;
    case CATPMISchema_RTFTextAlignment::Center:
        x = (xmin + xmax) / 2.0;
        position = BasePMIG_TopMiddle;
        break;
    default:
        break;
    }
    const double pitch = 2.0 * p + h;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i]->IsEmpty()) {
            continue;
        }
        target.AppendContainer(*lines[i], BasePMIG_PositionPoint(ModelData_Point2d(x, -static_cast<double>(i) * pitch),
                                                                 position));
    }
}

void CATPMIG_TextHelper::RenderRTFString(const CATPMISchema_RTFString& text, const CATPMIG_StandardProvider& standard,
                                         double displayRatio, CATPMIG_GraphicsContainer& target)
{
    if (text.Runs.empty()) {
        return;
    }
    RenderRTFString(text, CATPMIG_DisplayInfo(standard, text.Runs.front().FontSize, displayRatio), target);
}

void CATPMIG_TextHelper::RenderRTFStringAtPoint(const CATPMISchema_RTFString& text,
                                                const BasePMIG_PositionPoint& point, const CATPMIG_DisplayInfo& info,
                                                CATPMIG_GraphicsContainer& target)
{
    CATPMIG_GraphicsContainer rendered(target.Plane());
    RenderRTFString(text, info, rendered);
    target.AppendContainer(rendered, point);
}

} // namespace ferrox::internal
