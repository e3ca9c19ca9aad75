/*
 * Turns words found anywhere in the header string into bits of formatFlags, starting from zero on
 * each call.
 */
#include "osm/CATRM_OSMReadersContext.h"

namespace ferrox::internal {

void CATRM_OSMReadersContext::ParseFormatFlags(std::string_view header)
{
    static constexpr struct
    {
        std::string_view text;
        std::uint16_t bit;
    } table[] = {
        {"Nothing", FlagNothing},           {"CNEXTINFOS", FlagCnextInfos},
        {"UpdateVersion", FlagUpdateVersion}, {"StreamBlock", FlagStreamBlock},
        {"SafeEarlyBlock", FlagSafeEarlyBlock}, {"StrongEarly", FlagStrongEarly},
    };
    formatFlags = 0;
    for (const auto& row : table) {
        // A header holding both "CNEXTINFOS" and "StreamBlock" gives 0x0010 | 0x0100 = 0x0110.
        if (header.find(row.text) != std::string_view::npos) {
            formatFlags |= row.bit;
        }
    }
}

} // namespace ferrox::internal
