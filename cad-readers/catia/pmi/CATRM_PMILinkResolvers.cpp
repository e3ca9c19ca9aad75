/*
 * Turns the tags noted by the drivers into entity references, once every entity is registered in
 * the storage.
 */
#include "pmi/CATRM_PMILinkResolvers.h"

#include "model/CATRM_PMIStorage.h"

namespace ferrox::internal {

template <class Owner, class Kept>
void CATRM_PMITagListResolver<Owner, Kept>::Resolve(CATRM_PMIStorage& storage)
{
    myTarget->reserve(myTarget->size() + tags.size());
    for (const std::int32_t tag : tags) {
        const auto found = storage.entitiesByTag.find(tag);
        if (found == storage.entitiesByTag.end() || !found->second) {
            continue;
        }
        if (auto kept = boost::dynamic_pointer_cast<Kept>(found->second)) {
            myTarget->push_back(std::move(kept));
        }
    }
}

// The template body is visible only here, so each pair of owner and kept type that a resolver
// class uses needs its instantiation, or linking fails.
template class CATRM_PMITagListResolver<CATPMISchema_AnnotationEntity, CATPMISchema_Leader>;
template class CATRM_PMITagListResolver<CATPMISchema_Capture, CATPMISchema_Entity>;
template class CATRM_PMITagListResolver<CATPMISchema_DatumTarget, CATPMISchema_Text>;
template class CATRM_PMITagListResolver<CATPMISchema_View, CATPMISchema_Entity>;

} // namespace ferrox::internal
