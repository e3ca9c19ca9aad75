#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/CATBase_ByteReader.h"
#include "cgm/CATRM_CGMParserContext.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox::internal {

class CATBase_PartModel;

// Reads a part's geometry stream ("CGMGeom"): the header, then every object
// registered in the part model, linked to the objects it names and decoded
// after them.
class CATRM_CGMStreamReader
{
public:
    // What the stream's header gives before the container header.
    struct Header
    {
        std::string name;
        std::uint32_t objectCount = 0;
    };

    // What a read found, for diagnostics.
    struct Info
    {
        std::string name;
        std::uint16_t version = 0;
        std::uint64_t flags = 0;
        std::uint32_t objectCount = 0;
        std::map<int, std::size_t> skippedTypes;
        std::vector<std::uint64_t> registeredIds;
    };

    // A cancellation through the status ends the read early without an error.
    static void Read(std::span<const unsigned char> data, CATBase_PartModel& model,
                     const ferrox::Base_ProgressStatus& status, Info* info = nullptr);

    // The header fields after the version name, by version: the second name
    // and the flags from 1668 on, the skipped runs and the object count.
    static void ReadHeaderAfterName(CATBase_ByteReader& data, CATRM_CGMParserContext& context, Header& header);
};

} // namespace ferrox::internal
