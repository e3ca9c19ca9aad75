/*
 * Reads the release a file was last saved with and lets only supported ones through. Check goes
 * from the storage tree to the property-set stream, searches its bytes as text, and hands the
 * digits found to CheckRelease. A missing storage, stream, tag or number is an invalid source,
 * while a number outside the range is an unsupported version.
 */
#include "storage/CATRM_CATIAVersionChecker.h"

#include <string>

#include "base/CATRM_InvalidSource.h"
#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "storage/CATRM_CompoundFile.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_StgStream.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view theReleaseTag = "<Release>";
constexpr std::string_view theLastSaveVersion = "LastSaveVersion";

std::string Name(unsigned release)
{
    return "V5R" + std::to_string(release);
}

} // namespace

std::optional<std::string_view> CATRM_CATIAVersionChecker::FindReleaseDigits(std::string_view text)
{
    std::size_t from = text.find(theLastSaveVersion);
    // Without the marker the search covers the whole text; with it, release tags standing earlier
    // are skipped.
    from = from == std::string_view::npos ? 0 : from + theLastSaveVersion.size();
    const std::size_t tag = text.find(theReleaseTag, from);
    if (tag == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t begin = tag + theReleaseTag.size();
    std::size_t end = begin;
    // A tag with no digit after it yields an empty view, not nullopt, and CheckRelease refuses
    // that.
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    return text.substr(begin, end - begin);
}

std::uint8_t CATRM_CATIAVersionChecker::CheckRelease(std::string_view digits)
{
    if (digits.empty()) {
        RaiseInvalidSource("No release in CATPropertySets");
    }
    // Compared whole: more digits than a release can have are refused as
    // found, without a conversion that could overflow.
    unsigned value = 0;
    // Six digits keep the value below one million, so the loop cannot overflow; "000021" still
    // reads as 21.
    bool tooLong = digits.size() > 6;
    if (!tooLong) {
        for (char digit : digits) {
            value = value * 10 + unsigned(digit - '0');
        }
    }
    if (tooLong || value < Lowest || value > Highest) {
        const std::string found = tooLong ? "V5R" + std::string(digits) : Name(value);
        throw ferrox::BaseError_UnsupportedVersion(ferrox::Base_UTF16String(found),
                                                   ferrox::Base_UTF16String(Name(Lowest)),
                                                   ferrox::Base_UTF16String(Name(Highest)));
    }
    return static_cast<std::uint8_t>(value);
}

std::uint8_t CATRM_CATIAVersionChecker::Check(const CATRM_CompoundFile& file, std::span<const unsigned char> bytes)
{
    // Needs file.root to be set already.
    const CATRM_StgStorage* versionStorage = file.root->FindStorage("CATIA1");
    if (versionStorage == nullptr) {
        RaiseInvalidSource("No CATIA1 storage");
    }
    const CATRM_StgStream* stream = versionStorage->FindStream("CATPropertySets");
    if (stream == nullptr) {
        RaiseInvalidSource("No CATPropertySets stream in CATIA1");
    }
    const auto data = CATRM_FileHelper::GetStreamData(bytes, *stream);
    // The text and the digits cut from it point into data, which must live until CheckRelease
    // returns.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const auto digits = FindReleaseDigits(text);
    if (!digits) {
        RaiseInvalidSource("No release in CATPropertySets");
    }
    return CheckRelease(*digits);
}

} // namespace ferrox::internal
