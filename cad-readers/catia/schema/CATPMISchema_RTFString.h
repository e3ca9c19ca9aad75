#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrox::internal {

// How a text run is aligned: the control word that opened its group.
enum class CATPMISchema_RTFTextAlignment : std::int32_t
{
    Left = 0,
    Right = 1,
    Justified = 2,
    Center = 3,
    None = 4
};

// One run of an annotation text with its own formatting.
struct CATPMISchema_RTFStringContainer
{
    std::string Text;
    std::string SymbolName;
    // Millimetres: the RTF size divided by 1000.
    double FontSize = 0.0;
    double Expansion = 0.0;
    CATPMISchema_RTFTextAlignment Alignment = CATPMISchema_RTFTextAlignment::None;
    bool IsParagraphEnd = false;
    bool HasBorder = false;

    bool operator==(const CATPMISchema_RTFStringContainer&) const = default;
};

// An annotation text as its runs, in order. A value: copies own their runs.
class CATPMISchema_RTFString
{
public:
    CATPMISchema_RTFString() = default;
    explicit CATPMISchema_RTFString(std::vector<CATPMISchema_RTFStringContainer> runs) : Runs(std::move(runs)) {}

    // True when no run carries a text or a symbol; formatting alone is empty.
    bool IsEmpty() const;
    // The first run's size; 0 without runs.
    double FontSize() const { return Runs.empty() ? 0.0 : Runs.front().FontSize; }

    std::vector<CATPMISchema_RTFStringContainer> Runs;
};

} // namespace ferrox::internal
