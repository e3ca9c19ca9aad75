#pragma once

#include <cstddef>
#include <string>

namespace ferrox::internal {

// Text conversions of the reader, through the kit's UTF-16 string.
class CATBase_Text
{
public:
    static std::string FromUTF16(const char16_t* units, std::size_t count);
};

} // namespace ferrox::internal
