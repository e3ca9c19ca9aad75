#pragma once

#include <string_view>

#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

class CATBase_Helper
{
public:
    // File types the reader opens, by the extension of the file name.
    enum FileType { Unknown = 0, Part = 1, Product = 2, CGR = 4 };

    // 1 for "CATPart", 2 for "CATProduct", 4 for "cgr", else 0. The extension
    // is the text after the last dot of the file name (so ".CATPart" alone is
    // a part), compared with ASCII case folding.
    static int GetFileTypeFromPath(const ferrox::Base_UTF16String& path);
    static int GetFileTypeFromExtension(std::string_view extension);
};

} // namespace ferrox::internal
