#pragma once

#include <cstdint>
#include <string_view>

#include "osm/CATRM_OSMStringReader.h"

namespace ferrox::internal {

class CATBase_Model;

// What every reader of one specification container shares: the container's
// kind and version, the flags its header string names, the string table,
// the white-list switch and the model being filled (not owned).
class CATRM_OSMReadersContext
{
public:
    CATRM_OSMReadersContext(CATBase_Model* model, bool useWhiteList) : useWhiteList(useWhiteList), model(model) {}

    // The kind byte of indexed containers, whose blocks carry lengths.
    static constexpr char IndexedKind = 'X';
    bool IsIndexed() const { return kind == IndexedKind; }

    // Sets formatFlags from the texts the header string holds (case-sensitive).
    void ParseFormatFlags(std::string_view header);

    static constexpr std::uint16_t FlagNothing = 0x0002;
    static constexpr std::uint16_t FlagCnextInfos = 0x0010;
    static constexpr std::uint16_t FlagUpdateVersion = 0x0040;
    static constexpr std::uint16_t FlagStreamBlock = 0x0100;
    static constexpr std::uint16_t FlagSafeEarlyBlock = 0x0200;
    static constexpr std::uint16_t FlagStrongEarly = 0x0400;

    char kind = 0;
    int version = 0;
    std::uint16_t formatFlags = 0;
    CATRM_OSMStringReader stringReader;
    bool useWhiteList = false;
    CATBase_Model* model = nullptr;
};

} // namespace ferrox::internal
