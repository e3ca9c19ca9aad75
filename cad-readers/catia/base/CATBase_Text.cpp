/*
 * Converts UTF-16 to UTF-8 through a temporary kit string; count is in char16_t units, not bytes.
 */
#include "base/CATBase_Text.h"

#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

std::string CATBase_Text::FromUTF16(const char16_t* units, std::size_t count)
{
    return ferrox::Base_UTF16String(units, count).ToUTF8().String();
}

} // namespace ferrox::internal
