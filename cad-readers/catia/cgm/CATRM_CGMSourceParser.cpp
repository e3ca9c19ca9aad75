/*
 * Reads a length-prefixed string, replacing whatever the caller's string held before.
 */
#include "cgm/CATRM_CGMSourceParser.h"

namespace ferrox::internal {

void CATRM_CGMSourceParser::Parse(std::string& text)
{
    const std::uint32_t length = myData.LE32("CGM string length");
    text.assign(myData.Text(length, "CGM string"));
}

} // namespace ferrox::internal
