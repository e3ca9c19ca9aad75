/*
 * Builds the body name map on the first request and then returns the stored one by reference, so
 * the result is valid only while the context lives.
 */
#include "modelg/CATModelG_RepresentationProviderContext.h"

namespace ferrox::internal {

CATModelG_RepresentationProviderContext::CATModelG_RepresentationProviderContext(
    std::shared_ptr<CATBase_PartModel> part, ModelData_Model::Impl* target, bool branchHasAppearance,
    std::string partName, double scale)
    : myPart(std::move(part)),
      myRepository(target != nullptr ? target->AppearanceRepository() : ModelData_AppearanceRepository()),
      myBranchHasAppearance(branchHasAppearance), myPartName(std::move(partName)), myScale(scale)
{
    myNames.max_load_factor(1.0F);
}

const CATModelG_BodyNameMap& CATModelG_RepresentationProviderContext::GetBodyNameMap()
{
    // Without a part the map stays empty and is returned as it is.
    if (myNames.empty() && myPart) {
        myNames = CATModelG_BodyNameMapBuilder::Build(*myPart);
    }
    return myNames;
}

} // namespace ferrox::internal
