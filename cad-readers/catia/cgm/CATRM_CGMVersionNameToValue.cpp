#include "cgm/CATRM_CGMVersionNameToValue.h"

#include <array>
#include <utility>

namespace ferrox::internal {

namespace {
// The names each release writes at the start of its geometry streams, with
// the format version that selects their header and record layouts. Releases
// 17 and 19 name the stream by a release tag and a date; from release 20 on
// by a season and a year joined to a web name. Each value is the one whose
// header layout parses the streams that release wrote; the two names of
// release 17 share one value and differ in the legacy record forms (the
// stream reader tells them apart by the name).
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 11> theNames = {{
    {"  V5R17-JMA:052006", 1112},
    {"  V5R17-JMC:052006", 1112},
    {"  V5R19-JMA:112007", 1130},
    {"www.3ds.com/2009Fall", 1668},
    {"2011Spring@3ds.com", 1672},
    {"2012Spring@xgm", 1680},
    {"2014Fall@3DExperience", 1696},
    {"2015Fall@Prototype", 1700},
    {"2016Fall@3DExperience", 1704},
    {"2017Fall@3DExperience", 1708},
    {"2018Fall@3DExperience", 1710},
}};
// Streams written today are named by a season and a stamp: 21 bytes whose
// first nine are these. No record tells their layout from 1710's on, so they
// get the newest version.
constexpr std::string_view theCurrentPrefix = "2022Fall@";
constexpr std::size_t theCurrentLength = 21;
} // namespace

std::uint16_t CATRM_CGMVersionNameToValue(std::string_view name)
{
    for (const auto& [known, value] : theNames) {
        if (name == known) {
            return value;
        }
    }
    if (name.size() == theCurrentLength && name.substr(0, theCurrentPrefix.size()) == theCurrentPrefix) {
        return 1718;
    }
    return 0;
}

} // namespace ferrox::internal
