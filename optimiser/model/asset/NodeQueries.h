#pragma once
// Read-only queries over the node tree, addressed by node id: parent and
// depth tables and the lowest common ancestor of two nodes.
#include <cstdint>
#include <map>

namespace tsnx {

class Node;

using NodeIdMap = std::map<std::uint32_t, const Node*>;
using NodeParentMap = std::map<std::uint32_t, std::int32_t>;
using NodeDepthMap = std::map<std::uint32_t, std::int32_t>;

// depths may be null. Every child c of node: parents[c] = node's id, then
// the same for c with depth + 1; entries are overwritten.
void collectParents(const Node& node, NodeParentMap& parents, NodeDepthMap* depths, std::int32_t depth);
// The lowest common ancestor of a and b in maps of one run over the tree;
// an id without an entry reads as 0, as an absent map entry would.
std::int32_t commonAncestor(std::int32_t a, std::int32_t b, const NodeParentMap& parents, const NodeDepthMap& depths);

} // namespace tsnx
