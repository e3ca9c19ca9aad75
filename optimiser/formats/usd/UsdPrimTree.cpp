// The flattened prim hierarchy of an opened stage, in depth-first pre-order.
#include "usd/UsdFormat.h"
#include "usd/UsdImportRecords.h"

namespace tsnx {

std::size_t UsdPrimTree::addNode(UsdPrimTree& tree, const usdkit::UsdPrim& prim) {
    tree.nodes.push_back({prim, {}});
    return tree.nodes.size() - 1;
}

bool UsdPrimTree::addChildren(UsdPrimTree& tree, const usdkit::UsdPrim& prim, std::size_t parent, int depth) {
    for (const auto& child : prim.GetChildren()) {
        if (!child.IsValid() || !child.IsActive()) continue;
        // The walk and the conversion after it recurse once per level.
        // Composition can nest a stage deeper than any of its layers.
        if (depth + 1 > kMaxUsdHierarchyLevels) return false;
        std::size_t index = addNode(tree, child);
        tree.nodes[parent].children.push_back(index);
        if (!addChildren(tree, child, index, depth + 1)) return false;
    }
    return true;
}

bool UsdPrimTree::build(UsdPrimTree& tree, const usdkit::SdfLayerRefPtr& layer) {
    tree.layer = layer;
    tree.nodes.clear();
    if (!tree.stage) return true;
    usdkit::UsdPrim root = tree.stage->GetPseudoRoot();
    std::size_t index = addNode(tree, root);
    return addChildren(tree, root, index, 0);
}

} // namespace tsnx
