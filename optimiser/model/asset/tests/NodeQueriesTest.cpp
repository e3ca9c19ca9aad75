/*
 * Tests lookups on the node tree: paths from the root, common ancestors, the root node of a skin,
 * empty subtrees, and animation channels by target node. Results are mostly compared by node id,
 * since nodes are copied into their parents and addresses of the local ones mean nothing. Ancestor
 * queries need the parent and depth maps that collectParents fills beforehand.
 */
#include "asset/Asset.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

// root -> A -> B, and root -> P -> (J1, J2).
struct Tree {
    Asset asset;
    std::int32_t a, b, p, j1, j2;
    Tree() {
        Node nodeA, nodeB, nodeP, nodeJ1, nodeJ2;
        // The ids are noted from the local nodes, and the copies placed in the tree are found
        // under the same ids.
        a = nodeA.id, b = nodeB.id, p = nodeP.id, j1 = nodeJ1.id, j2 = nodeJ2.id;
        nodeA.meshIndex = 0;
        // Built from the leaves up: a child added to nodeA after nodeA is copied into the root
        // would not reach the tree.
        nodeA.children.push_back(nodeB);
        nodeP.children = {nodeJ1, nodeJ2};
        asset.root.children = {nodeA, nodeP};
    }
    std::int32_t rootId() const { return asset.root.id; }
};

TEST(NodeQueries, PathsAndCommonAncestors) {
    Tree t;
    std::vector<std::int32_t> path;
    for (const Node* n : t.asset.nodePath(t.b)) path.push_back(n->id);
    EXPECT_EQ(path, (std::vector<std::int32_t>{t.rootId(), t.a, t.b}));
    EXPECT_EQ(t.asset.nodePath(t.asset.root).size(), 1u);
    // An id that no node has still gives a path of one element, not an empty one.
    EXPECT_EQ(t.asset.nodePath(-7).size(), 1u);

    NodeParentMap parents;
    NodeDepthMap depths;
    collectParents(t.asset.root, parents, &depths, 0);
    EXPECT_EQ(depths[std::uint32_t(t.b)], 2);
    EXPECT_EQ(commonAncestor(t.j1, t.j2, parents, depths), t.p);
    EXPECT_EQ(commonAncestor(t.b, t.j2, parents, depths), t.rootId());
    // A node counts as its own ancestor, so B and its parent A meet at A.
    EXPECT_EQ(commonAncestor(t.b, t.a, parents, depths), t.a);
    EXPECT_EQ(t.asset.nodesById().size(), 6u);
}

TEST(NodeQueries, SkinRootIsTheHigherOfSkeletonAndJointAncestor) {
    Tree t;
    struct Case {
        std::vector<std::int32_t> joints;
        std::int32_t skeleton;
        std::int32_t expected; // -1: none
    };
    // Without a skeleton there is no skin root, even when the joints have a common ancestor.
    // Otherwise the higher node wins: for J1 and J2 with skeleton J1 that is P, with the root as
    // skeleton it is the root. An unknown joint, 999999, leaves just the skeleton to go by.
    const Case cases[] = {
        {{t.a, t.b}, -1, -1},
        {{t.a, t.b}, t.a, t.a},
        {{t.a, t.b}, t.b, t.a},
        {{t.j1, t.j2}, t.rootId(), t.rootId()},
        {{t.j1, t.j2}, t.j1, t.p},
        {{t.j1, 999999}, t.j2, t.j2},
    };
    for (const Case& c : cases) {
        Skin skin;
        skin.joints = c.joints;
        skin.skeleton = c.skeleton;
        const Node* found = t.asset.skinRootNode(skin);
        if (c.expected == -1) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->id, c.expected);
        }
    }
}

TEST(NodeQueries, EmptySubtreesAndChannels) {
    Tree t;
    t.asset.root.children[1].children[1].skinIndex = 2; // J2 is not empty, so P is not
    // A node is empty only if its whole subtree is: A has a mesh and P has J2 below it, which
    // leaves B and J1.
    const std::set<std::uint32_t> empty = t.asset.emptyNodeIds();
    EXPECT_EQ(empty, (std::set<std::uint32_t>{std::uint32_t(t.b), std::uint32_t(t.j1)}));

    Animation animation;
    animation.channels = {{{7, "translation"}, 0}, {{8, "scale"}, 0}, {{7, "rotation"}, 0}};
    t.asset.animations.push_back(animation);
    // Each target id maps to channel positions in their original order. Asking for an animation
    // that does not exist gives an empty map.
    const auto byTarget = t.asset.channelsByTarget(0);
    EXPECT_EQ(byTarget.at(7), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(byTarget.at(8), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(t.asset.channelsByTarget(1).empty());
}

} // namespace
} // namespace tsnx
