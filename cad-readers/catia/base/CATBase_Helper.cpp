#include "base/CATBase_Helper.h"

#include "kit/Base/Base_Helper.h"

namespace ferrox::internal {

namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

int CATBase_Helper::GetFileTypeFromExtension(std::string_view extension)
{
    if (EqualsIgnoringAsciiCase(extension, "CATPart")) {
        return Part;
    }
    if (EqualsIgnoringAsciiCase(extension, "CATProduct")) {
        return Product;
    }
    if (EqualsIgnoringAsciiCase(extension, "cgr")) {
        return CGR;
    }
    return Unknown;
}

int CATBase_Helper::GetFileTypeFromPath(const ferrox::Base_UTF16String& path)
{
    // The kit's extension: the text after the last dot of the file name, with
    // both separators of stored paths, so ".CATPart" alone is a part.
    const auto extension = ferrox::Base_Helper::Extension(path).ToUTF8();
    return GetFileTypeFromExtension(extension.String());
}

} // namespace ferrox::internal
