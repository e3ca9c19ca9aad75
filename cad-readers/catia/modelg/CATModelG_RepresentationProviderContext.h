#pragma once

#include <memory>
#include <string>

#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_Model.h"
#include "modelg/CATModelG_BodyNameMap.h"

namespace ferrox::internal {

// What a part's representation providers share: the parsed part, the
// appearance repository of the kit model being filled, the body name map,
// built on first demand, and whether an element above the part carried an
// appearance when the part was converted, and the scale from the file's
// millimetres into the unit asked for. Held by the providers, so the
// part model outlives the names that point into it. The repository is held
// as a copy sharing the model's store, not through the model, so a part
// fed after its model is gone still has it. Not locked: the kit feeds one
// part's representations from one thread at a time. The kit parts of one
// file (placed with and without an appearance above) have contexts of
// their own over the same parsed part, which their feeds only read.
class CATModelG_RepresentationProviderContext
{
public:
    // Without a target model the providers keep their appearances in a
    // repository of the context's own.
    CATModelG_RepresentationProviderContext(std::shared_ptr<CATBase_PartModel> part, ModelData_Model::Impl* target,
                                            bool branchHasAppearance, std::string partName = {},
                                            double scale = 1.0);

    std::shared_ptr<CATBase_PartModel> GetModel() const { return myPart; }
    // Built while it is empty, so a part without names builds it again.
    const CATModelG_BodyNameMap& GetBodyNameMap();
    ModelData_AppearanceRepository& AppearanceRepository() { return myRepository; }
    bool BranchHasAppearance() const { return myBranchHasAppearance; }
    // Millimetres to the unit the caller asked for (1 for millimetres).
    double Scale() const { return myScale; }
    // For messages.
    const std::string& PartName() const { return myPartName; }

private:
    std::shared_ptr<CATBase_PartModel> myPart;
    ModelData_AppearanceRepository myRepository;
    CATModelG_BodyNameMap myNames;
    bool myBranchHasAppearance;
    std::string myPartName;
    double myScale;
};

} // namespace ferrox::internal
