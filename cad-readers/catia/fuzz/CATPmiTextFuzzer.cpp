#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "pmig/CATPMIG_NameConverter.h"
#include "pmig/CATPMIG_SymbolHelper.h"
#include "pmig/CATPMIG_TextHelper.h"

namespace {

using namespace ferrox::internal;

// The keyword groups by the pattern itself, the oracle of the scanner.
std::vector<std::string> PatternKeywords(const std::string& text)
{
    static const std::regex pattern("<([a-zA-Z]+)>");
    std::vector<std::string> keywords;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        keywords.push_back((*it)[1].str());
    }
    return keywords;
}

} // namespace

// The bytes as a prefix text, a stored name and a rich string (runs split at
// '|', a run starting with '#' a symbol, '\n' ending a line, '[' framed)
// through the text helpers, the name converter and the symbol lookup. Up to
// 256 bytes the keyword scanner must agree with the pattern.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ferrox::Base_Logger::GlobalInstance().SetThreshold(ferrox::Base_Logger::Fatal);
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (size <= 256 && CATPMIG_TextHelper::FindKeywords(text) != PatternKeywords(text)) {
        std::abort();
    }
    CATPMIG_TextHelper::ParsePrefix(text);
    CATPMIG_SymbolHelper::RecognizeSymbol(text);

    std::vector<CATPMISchema_RTFStringContainer> runs;
    std::size_t start = 0;
    while (start <= text.size() && runs.size() < 64) {
        std::size_t end = text.find('|', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string piece = text.substr(start, end - start);
        start = end + 1;
        CATPMISchema_RTFStringContainer run;
        run.FontSize = 1.0 + static_cast<double>(piece.size() % 7);
        run.Alignment = static_cast<CATPMISchema_RTFTextAlignment>(piece.size() % 5);
        run.IsParagraphEnd = piece.find('\n') != std::string::npos;
        run.HasBorder = !piece.empty() && piece.front() == '[';
        if (!piece.empty() && piece.front() == '#') {
            run.SymbolName = piece.substr(1);
        } else {
            run.Text = piece;
        }
        runs.push_back(run);
    }
    const CATPMISchema_RTFString rich(runs);
    CATPMIG_TextHelper::ConvertToBasePMIParsedText(rich);
    CATPMIG_TextHelper::SplitMultilineString(rich);
    const CATPMIG_StandardProvider standard;
    CATPMIG_GraphicsContainer container;
    CATPMIG_TextHelper::RenderRTFString(rich, standard, 1.5, container);
    if (!container.IsEmpty() && container.ComputeBox().IsInfinite()) {
        std::abort();
    }

    CATPMISchema_Tolerance tolerance;
    tolerance.Name = text;
    CATPMIG_NameConverter::Convert(tolerance);
    CATPMISchema_DatumFeatureDrw datum;
    datum.Name = text;
    datum.Version = static_cast<std::int32_t>(size * 1000);
    CATPMIG_NameConverter::Convert(datum);
    return 0;
}
