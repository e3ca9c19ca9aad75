#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_ByteView.h"
#include "schema/CATSchema_SpecExternalLink.h"
#include "schema/CATSchema_SpecObjectLink.h"

namespace ferrox::internal {

class CATBase_Model;
class CATSchema_SymbolProperty;

// Reads the links of a specification container and resolves them: object
// links to the container's objects by tag, external links to the document's
// symbol properties by link number. Lookups scan in list order (the first
// match wins) until EnableFastLookup builds hash indexes with the same
// answers. Offsets of errors count from `origin`, the container's first byte.
class CATRM_SpecLinkReader
{
public:
    CATRM_SpecLinkReader(const CATBase_Model* model, const CATSchema_SpecObjectList& objects,
                         const std::uint8_t* origin)
        : myModel(model), myObjects(objects), myOrigin(origin)
    {
    }

    // 0x7F: a dropped group, no link; 0xE5: an external link; otherwise an
    // object link.
    std::shared_ptr<CATSchema_SpecLink> ReadLink(ferrox::Base_ByteView& view) const;
    // 0xFE gives no link. The link number and the buffer come in either
    // order (the buffer first when the first byte is 0xE5). With link number
    // 0 and a non-zero byte at buf[0] + 1, the local number is the 32-bit
    // integer at buf[0] + 8; a buffer too short for them raises
    // "External link buffer of <n> bytes too short at byte <o>". An
    // unresolved link keeps a null symbol property.
    std::shared_ptr<CATSchema_SpecExternalLink> ReadExternalLink(ferrox::Base_ByteView& view) const;
    // 0xFE or an unknown tag gives no link.
    std::shared_ptr<CATSchema_SpecObjectLink> ReadObjectLink(ferrox::Base_ByteView& view) const;
    // Reads an external link and appends it to the cache, also when empty.
    std::shared_ptr<CATSchema_SpecExternalLink> ReadExternalLinkToCache(ferrox::Base_ByteView& view);
    // Reads an index i: the cache's i-th entry counted from 1; -1, 0 and
    // indices beyond the cache give no link.
    std::shared_ptr<CATSchema_SpecExternalLink> ReadExternalLinkFromCache(ferrox::Base_ByteView& view) const;

    const CATSchema_SymbolProperty* FindSymbolProperty(std::int32_t linkNumber) const;
    CATSchema_SpecObject* FindSpecObject(std::int32_t tag) const;
    void EnableFastLookup();

    const std::vector<std::shared_ptr<CATSchema_SpecExternalLink>>& ExternalLinks() const { return myCache; }

private:
    const CATBase_Model* myModel;
    const CATSchema_SpecObjectList& myObjects;
    const std::uint8_t* myOrigin;
    std::vector<std::shared_ptr<CATSchema_SpecExternalLink>> myCache;
    std::unordered_map<std::int32_t, const CATSchema_SymbolProperty*> mySymbolIndex;
    std::unordered_map<std::int32_t, CATSchema_SpecObject*> myObjectIndex;
};

} // namespace ferrox::internal
