#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pmi/CATRM_RTFTokenScanner.h"
#include "schema/CATPMISchema_RTFString.h"

namespace ferrox::internal {

// Builds the text runs of an annotation's RTF text. A run is a group opened
// by an alignment word ("\ql", "\qr", "\qj", "\qc"); font and colour tables
// are passed over; a group opened by another control word (a field, its
// result) is read to its closing brace for the runs inside. Groups nest at
// most 64 deep; beyond, and when the tokens run out, the building ends with
// the runs made so far. One builder serves one Build.
class CATRM_RTFStringContainersBuilder
{
public:
    static constexpr int MaxGroupDepth = 64;

    // The runs of the text, moved out of the builder. A font size or expansion
    // that does not convert is CATRM_InvalidSource ("RTF number '<text>' does
    // not convert").
    std::vector<CATPMISchema_RTFStringContainer> Build(std::string_view text);

    // A control word's tag (its characters up to the first digit) and value
    // (the rest).
    static std::pair<std::string_view, std::string_view> SplitTagAndValue(std::string_view word);
    static CATPMISchema_RTFTextAlignment ParseTextAlign(std::string_view word);

private:
    std::optional<std::string_view> GetNextMatch();
    void ParseSubstructs();
    void ParseSubstruct(int depth);
    void ParseFieldGroup(int depth);
    CATPMISchema_RTFStringContainer ParseRTFStringData(std::string_view word);
    std::string ExtractSymbolName();
    void SkipFontTable();
    void SkipColorTable();
    bool Stopped() const { return myDone; }

    std::vector<CATPMISchema_RTFStringContainer> myRuns;
    std::optional<CATRM_RTFTokenScanner> myTokens;
    // Set when the tokens ran out or groups nested too deep.
    bool myDone = false;
};

} // namespace ferrox::internal
