#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ferrox::internal {

class CATRM_CompoundFile;

// Finds the release a file records in its property sets and refuses the
// releases this reader does not read.
class CATRM_CATIAVersionChecker
{
public:
    static constexpr unsigned Lowest = 16;
    static constexpr unsigned Highest = 33;

    // The release, 16 to 33; BaseError_UnsupportedVersion outside them.
    static std::uint8_t Check(const CATRM_CompoundFile& file, std::span<const unsigned char> bytes);

    // The digits after the first "<Release>" that follows "LastSaveVersion",
    // or after the first "<Release>" when the text has no "LastSaveVersion";
    // empty when there is none.
    static std::optional<std::string_view> FindReleaseDigits(std::string_view text);
    // Refuses digits outside the range, with the digits as found.
    static std::uint8_t CheckRelease(std::string_view digits);
};

} // namespace ferrox::internal
