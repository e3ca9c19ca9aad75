#pragma once

#include <deque>

#include "kit/ModelData/ModelData_Appearance.h"

namespace ferrox::internal {

// Whether an element on the current branch of a product's structure carries
// an appearance: one entry per entered element, true when it or an element
// above it has one. A part converted under such a branch keeps its shapes
// uncoloured, so that the branch's colour shows.
class CATModelG_SubTreeAppearanceChecker
{
public:
    void Push(const ModelData_Appearance& appearance)
    {
        myStack.push_back(!appearance.IsNull() || (!myStack.empty() && myStack.back()));
    }
    // After a matching Push only.
    void Pop() { myStack.pop_back(); }
    bool HasBranchAppearance() const { return !myStack.empty() && myStack.back(); }

private:
    std::deque<bool> myStack;
};

} // namespace ferrox::internal
