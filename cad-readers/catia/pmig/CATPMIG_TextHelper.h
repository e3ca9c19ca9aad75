#pragma once

#include <string>
#include <vector>

#include "kit/PMIG/BasePMIG_PositionPoint.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"
#include "pmig/CATPMIG_DisplayInfo.h"
#include "pmig/CATPMIG_GraphicsContainer.h"
#include "schema/CATPMISchema_RTFString.h"

namespace ferrox::internal {

// Rich PMI texts as the kit's graphics and parsed texts.
class CATPMIG_TextHelper
{
public:
    // One string per line: a run with a line break ends its line.
    static std::vector<CATPMISchema_RTFString> SplitMultilineString(const CATPMISchema_RTFString& text);
    // The symbols named by "<KEYWORD>" groups (letters only); a text without
    // any such group is one text element, and text beside groups is dropped.
    static std::vector<BasePMIG_TextHelper::ParsedText> ParsePrefix(const std::string& text);
    // Each run as a symbol (its keyword) or a text; empty runs give nothing.
    static std::vector<BasePMIG_TextHelper::ParsedText> ConvertToBasePMIParsedText(const CATPMISchema_RTFString& text);
    static CATPMISchema_RTFString MakeRTFString(const std::string& text, double size);
    // Lines laid out one pitch apart below the first, aligned by the first
    // run's justification.
    static void RenderRTFString(const CATPMISchema_RTFString& text, const CATPMIG_DisplayInfo& info,
                                CATPMIG_GraphicsContainer& target);
    static void RenderRTFString(const CATPMISchema_RTFString& text, const CATPMIG_StandardProvider& standard,
                                double displayRatio, CATPMIG_GraphicsContainer& target);
    static void RenderRTFStringAtPoint(const CATPMISchema_RTFString& text, const BasePMIG_PositionPoint& point,
                                       const CATPMIG_DisplayInfo& info, CATPMIG_GraphicsContainer& target);

    // The "<name>" groups of the text, in order, found without backtracking:
    // what a search for "<([a-zA-Z]+)>" finds.
    static std::vector<std::string> FindKeywords(const std::string& text);
};

} // namespace ferrox::internal
