#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "osm/CATRM_OSMStringReader.h"
#include "osm/CATRM_SpecLinkReader.h"

namespace ferrox::internal {

class CATBase_Model;

// What every reader of one specification container shares: the container's
// kind and version, the flags its header string names, the string table,
// the link reader over the objects being read, the white-list switch and
// the model being filled (not owned). Offsets in errors count from `origin`,
// the container's first byte.
class CATRM_OSMReadersContext
{
public:
    CATRM_OSMReadersContext(CATBase_Model* model, const CATSchema_SpecObjectList& objects, bool useWhiteList,
                            const std::uint8_t* origin)
        : linkReader(model, objects, origin), useWhiteList(useWhiteList), model(model), origin(origin)
    {
    }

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
    CATRM_SpecLinkReader linkReader;
    bool useWhiteList = false;
    CATBase_Model* model = nullptr;
    const std::uint8_t* origin = nullptr;
    // The attribute reader's list of one record's attributes, reused from
    // record to record; empty between records.
    std::vector<std::unique_ptr<CATSchema_SpecAttributeBase>> attributeScratch;
};

} // namespace ferrox::internal
