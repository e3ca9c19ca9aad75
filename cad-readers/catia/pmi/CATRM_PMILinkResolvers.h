#pragma once

#include <cstdint>
#include <vector>

#include "pmi/CATRM_BasePMILinkResolver.h"
#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {

// Appends the entities of its tags, in tag order, to one list of the entity it
// completes. Tags without an entity, and entities the filter refuses, are
// skipped. It holds its entity without a reference: it runs while the parse's
// entities are alive.
template <class Owner, class Kept>
class CATRM_PMITagListResolver : public CATRM_BasePMILinkResolver
{
public:
    using List = std::vector<boost::intrusive_ptr<Kept>>;

    CATRM_PMITagListResolver(Owner& owner, List& target) : myOwner(&owner), myTarget(&target) {}

    void Resolve(CATRM_PMIStorage& storage) override;

    std::vector<std::int32_t> tags;

private:
    Owner* myOwner;
    List* myTarget;
};

// The leaders of an annotation.
class CATRM_PMIAnnotationEntityResolver
    : public CATRM_PMITagListResolver<CATPMISchema_AnnotationEntity, CATPMISchema_Leader>
{
public:
    explicit CATRM_PMIAnnotationEntityResolver(CATPMISchema_AnnotationEntity& entity)
        : CATRM_PMITagListResolver(entity, entity.Leaders)
    {
    }
};

// The annotations of a capture; every entity is kept.
class CATRM_PMICaptureLinkResolver : public CATRM_PMITagListResolver<CATPMISchema_Capture, CATPMISchema_Entity>
{
public:
    explicit CATRM_PMICaptureLinkResolver(CATPMISchema_Capture& entity)
        : CATRM_PMITagListResolver(entity, entity.Annotations)
    {
    }
};

// The texts of a datum target.
class CATRM_PMIDatumTargetResolver : public CATRM_PMITagListResolver<CATPMISchema_DatumTarget, CATPMISchema_Text>
{
public:
    explicit CATRM_PMIDatumTargetResolver(CATPMISchema_DatumTarget& entity)
        : CATRM_PMITagListResolver(entity, entity.Texts)
    {
    }
};

// The annotations of a view; every entity is kept.
class CATRM_PMIViewLinkResolver : public CATRM_PMITagListResolver<CATPMISchema_View, CATPMISchema_Entity>
{
public:
    explicit CATRM_PMIViewLinkResolver(CATPMISchema_View& entity) : CATRM_PMITagListResolver(entity, entity.Annotations)
    {
    }
};

} // namespace ferrox::internal
