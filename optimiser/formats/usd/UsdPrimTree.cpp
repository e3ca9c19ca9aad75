// The flattened prim hierarchy of an opened stage, in depth-first pre-order.
#include "usd/UsdImportRecords.h"

namespace tsnx {

namespace {
// The stage limits prim nesting already; this keeps the walk bounded on its own.
constexpr int kMaxTreeDepth = 1100;
} // namespace

std::size_t UsdPrimTree::addNode(UsdPrimTree& tree, const usdkit::UsdPrim& prim) {
    tree.nodes.push_back({prim, {}});
    return tree.nodes.size() - 1;
}

void UsdPrimTree::addChildren(UsdPrimTree& tree, const usdkit::UsdPrim& prim, std::size_t parent, int depth) {
    if (depth > kMaxTreeDepth) return;
    for (const auto& child : prim.GetChildren()) {
        if (!child.IsValid() || !child.IsActive()) continue;
        std::size_t index = addNode(tree, child);
        tree.nodes[parent].children.push_back(index);
        addChildren(tree, child, index, depth + 1);
    }
}

void UsdPrimTree::build(UsdPrimTree& tree, const usdkit::SdfLayerRefPtr& layer) {
    tree.layer = layer;
    tree.nodes.clear();
    if (!tree.stage) return;
    usdkit::UsdPrim root = tree.stage->GetPseudoRoot();
    std::size_t index = addNode(tree, root);
    addChildren(tree, root, index, 0);
}

} // namespace tsnx
