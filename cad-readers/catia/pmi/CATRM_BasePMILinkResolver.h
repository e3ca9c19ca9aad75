#pragma once

namespace ferrox::internal {

class CATRM_PMIStorage;

// A link between PMI entities that a driver defers until every entity of the
// part exists; it then looks its targets up by tag in the storage.
class CATRM_BasePMILinkResolver
{
public:
    virtual ~CATRM_BasePMILinkResolver() = default;
    virtual void Resolve(CATRM_PMIStorage& storage) = 0;
};

} // namespace ferrox::internal
