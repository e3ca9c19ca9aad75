#include "cgm/CATRM_CGMVersionNameToValue.h"

namespace ferrox::internal {

namespace {
// The named legacy form of release 17.
constexpr std::string_view theLegacyName = "  V5R17-JMC:052006";
// Streams written today are named by a season and a stamp: 21 bytes whose
// first nine are these. No record tells their layout from 1710's on, so they
// get the newest version.
constexpr std::string_view theCurrentPrefix = "2022Fall@";
constexpr std::size_t theCurrentLength = 21;
} // namespace

std::uint16_t CATRM_CGMVersionNameToValue(std::string_view name)
{
    if (name == theLegacyName) {
        return 1112;
    }
    if (name.size() == theCurrentLength && name.substr(0, theCurrentPrefix.size()) == theCurrentPrefix) {
        return 1718;
    }
    return 0;
}

} // namespace ferrox::internal
