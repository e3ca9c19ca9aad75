#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "cgr/CATCGRSchema_Entity.h"

namespace ferrox::internal {

// The state of one tessellation payload's read: the stream kind (2 in
// CATIA V5 files, 3 in 3DXML archives), the format version, the entities
// later records refer to by position, which of them are still being read,
// the nesting depth and the record codes met without a driver. A context
// made for nested records starts as a copy of its parent's.
class CATRM_CGRDriverContext
{
public:
    // How deep records may nest before the payload is refused.
    static constexpr int MaxDepth = 256;

    CATRM_CGRDriverContext(std::int32_t streamKind, std::uint32_t version) : streamKind(streamKind), version(version)
    {
    }
    CATRM_CGRDriverContext(const CATRM_CGRDriverContext&) = default;
    virtual ~CATRM_CGRDriverContext();

    // Appends the entity as the next position; the index is not consulted.
    void SaveIndexWithEntity(std::uint32_t index, CATCGRSchema_EntityHandle entity);
    // Appends an empty position.
    void SaveIndexWithoutEntity(std::uint32_t index);
    // The saved entity at the position, when there is one (an empty
    // position empties the target). A position whose record is still being
    // read raises "Shared tessellation record <i> is referred to while it
    // is being read": the entity graph would hold a cycle.
    bool PasteSavedEntity(std::uint32_t index, CATCGRSchema_EntityHandle& target) const;

    // One level deeper for a record's body; beyond MaxDepth the payload is
    // refused ("Tessellation records nested deeper than 256 levels").
    void Enter();
    void Leave() { --depth; }

    // One warning per code without a driver, with its count.
    void WarnSkippedCodes() const;

    std::int32_t streamKind;
    std::uint32_t version;
    std::vector<CATCGRSchema_EntityHandle> savedEntities;
    std::vector<bool> beingRead;
    int depth = 0;
    std::map<std::uint8_t, std::size_t> skippedCodes;
};

} // namespace ferrox::internal
