#include "base/CATBase_Helper.h"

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

int CATBase_Helper::GetFileTypeFromUTF8Path(std::string_view path)
{
    // Stored paths may come from Windows: both separators end a folder name.
    const std::size_t separator = path.find_last_of("/\\");
    const std::string_view fileName = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        return Unknown;
    }
    const std::string_view extension = fileName.substr(dot + 1);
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
    const auto utf8 = path.ToUTF8();
    return GetFileTypeFromUTF8Path(utf8.String());
}

} // namespace ferrox::internal
