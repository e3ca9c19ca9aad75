#pragma once

#include <memory>

#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "modelg/CATModelG_RepresentationProviderContext.h"

namespace ferrox::internal {

// Feeds a part's B-rep representation when the kit first needs it: each
// valuable body, in the part's order, is pasted by a generator of its own
// for the part's tolerance, repaired, added as a root shape, named from the
// body name map and, unless the part's branch carries an appearance, given
// the face colours of the part's tessellation.
//
// A body that cannot be converted (the paste fails or gives no shape, or a
// kit, reader or OpenCASCADE exception leaves its conversion) gets the
// generator message "Failed to convert CATIA body" (with the exception's
// text) and the warning "Body <id> of part '<name>' was not converted:
// <reason>"; the next body follows. A part whose bodies are all left out by
// the size rule says so once. Cancellation stops before the next body,
// keeping the shapes added.
//
// The bodies are pasted and repaired side by side on the kit's threads
// (Base_Threads), one task per body, and added, named and coloured in the
// part's order with what each logged, so the representation and the log
// are those of converting them one after another.
class CATModelG_BRepRepresentationProvider : public ModelData_BRepRepresentation::Provider
{
public:
    explicit CATModelG_BRepRepresentationProvider(std::shared_ptr<CATModelG_RepresentationProviderContext> context);

    void Feed(ModelData_BRepRepresentation& representation) override;
    void Feed(ModelData_BRepRepresentation& representation, const Base_ProgressStatus& status) override;

private:
    std::shared_ptr<CATModelG_RepresentationProviderContext> myContext;
};

} // namespace ferrox::internal
