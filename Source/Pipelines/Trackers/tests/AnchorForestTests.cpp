/*
 * Checks how an AnchorForest places, moves and drops its nodes, using a node type that has nothing
 * but a child list. Each test starts from the same six-node forest, changes it through the
 * forest's operations and compares roots and child lists by name, so the order of siblings counts
 * as well as membership. Refused operations are compared by code, message and info, and by the
 * unchanged shape of the forest.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "Trackers/KRVAnchorForest.h"

using namespace KRV;

namespace {

struct FakeAnchor {
  // Plain pointers that link nodes; the nodes themselves are handed to the forest as unique_ptr
  // through store().
  std::vector<FakeAnchor*> children;
};

using Forest = AnchorForest<FakeAnchor>;

// Naming and placing are two steps: store() takes the node over under its name, appendRoot() gives
// it its place.
FakeAnchor& addRoot(Forest& forest, const std::string& name) {
  FakeAnchor& anchor = forest.store(name, std::make_unique<FakeAnchor>());
  forest.appendRoot(anchor);
  return anchor;
}

// The parent must be stored first, because get() raises 501 for an unknown name; makeForest()
// therefore adds parents before their children.
FakeAnchor& addChild(Forest& forest, const std::string& parent, const std::string& name) {
  FakeAnchor& anchor = forest.store(name, std::make_unique<FakeAnchor>());
  Forest::appendChild(forest.get(parent), anchor);
  return anchor;
}

std::vector<std::string> names(const Forest& forest, const std::vector<FakeAnchor*>& list) {
  std::vector<std::string> result;
  // The nodes carry no name, so the forest has to look it up.
  for (FakeAnchor* anchor : list) result.push_back(forest.nameOf(*anchor));
  return result;
}

// Roots r1, p, r2; p has the children c1, c2; c1 has the child g.
Forest makeForest() {
  Forest forest;
  addRoot(forest, "r1");
  addRoot(forest, "p");
  addRoot(forest, "r2");
  addChild(forest, "p", "c1");
  addChild(forest, "p", "c2");
  addChild(forest, "c1", "g");
  return forest;
}

// Returns a copy of the exception so that the caller can compare its fields; an exception of
// another type passes through.
template <typename F>
IssueException issueOf(F&& call) {
  try {
    call();
  } catch (const IssueException& e) {
    return e;
  }
  // A non-fatal failure, so a value can still be returned; its code 0 matches none of the expected
  // 500 to 502.
  ADD_FAILURE() << "no IssueException thrown";
  return IssueException(0, "", "");
}

}  // namespace

TEST(AnchorForest, RemovingAParentPromotesItsChildrenToTheEndOfTheRoots) {
  Forest forest = makeForest();
  forest.remove("p");
  // The children do not take the slot p had between r1 and r2.
  EXPECT_EQ(names(forest, forest.roots()), (std::vector<std::string>{"r1", "r2", "c1", "c2"}));
  EXPECT_FALSE(forest.contains("p"));
  // c1 keeps its own subtree.
  EXPECT_EQ(names(forest, forest.get("c1").children), std::vector<std::string>{"g"});
  EXPECT_EQ(forest.parentName("g"), "c1");
  // An empty name means that the anchor is a root.
  EXPECT_EQ(forest.parentName("c1"), "");
}

TEST(AnchorForest, ReParentingMovesTheAnchorToTheEndOfItsNewParentsChildren) {
  Forest forest = makeForest();
  forest.setParent("r1", "c2");
  EXPECT_EQ(names(forest, forest.roots()), (std::vector<std::string>{"p", "r2"}));
  EXPECT_EQ(forest.parentName("r1"), "c2");
  // The parent it already has: moved to the end of that parent's children.
  forest.setParent("c1", "p");
  EXPECT_EQ(names(forest, forest.get("p").children), (std::vector<std::string>{"c2", "c1"}));
  // A root given up as root moves to the end of the roots; a child becomes the last root.
  forest.removeParent("p");
  EXPECT_EQ(names(forest, forest.roots()), (std::vector<std::string>{"r2", "p"}));
  forest.removeParent("g");
  EXPECT_EQ(names(forest, forest.roots()), (std::vector<std::string>{"r2", "p", "g"}));
  EXPECT_TRUE(forest.get("c1").children.empty());
}

TEST(AnchorForest, RefusedOperationsRaiseTheirCodesAndChangeNothing) {
  struct Case {
    std::function<void(Forest&)> call;
    kwErrorCode code;
    std::string message;
    std::string info;
  };
  const std::vector<Case> cases = {
      {[](Forest& f) { f.store("c1", std::make_unique<FakeAnchor>()); }, 500,
       "The name for this anchor has already been used: c1", "c1"},
      {[](Forest& f) { f.get("nobody"); }, 501, "Tracking anchor with the name 'nobody' is not defined", "nobody"},
      {[](Forest& f) { f.remove("nobody"); }, 501, "Tracking anchor with the name 'nobody' is not defined", "nobody"},
      {[](Forest& f) { f.setParent("nobody", "alsoNobody"); }, 501,
       "Tracking anchor with the name 'nobody' is not defined", "nobody"},
      {[](Forest& f) { f.setParent("r1", "nobody"); }, 501, "Tracking anchor with the name 'nobody' is not defined",
       "nobody"},
      {[](Forest& f) { f.setParent("p", "p"); }, 502, "'p' cannot be its own parent", "p :: p"},
      {[](Forest& f) { f.setParent("p", "g"); }, 502, "'p' is ancestor of 'g' and cannot be made its child",
       "p :: g"},
      {[](Forest& f) { f.setParent("p", "c2"); }, 502, "'p' is ancestor of 'c2' and cannot be made its child",
       "p :: c2"},
      {[](Forest& f) { f.parentName("nobody"); }, 501, "Tracking anchor with the name 'nobody' is not defined",
       "nobody"},
  };
  for (const Case& c : cases) {
    // A fresh forest for each case, so that no case sees what an earlier one did.
    Forest forest = makeForest();
    const IssueException e = issueOf([&] { c.call(forest); });
    EXPECT_EQ(e.code, c.code) << c.message;
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.info, c.info);
    EXPECT_EQ(names(forest, forest.roots()), (std::vector<std::string>{"r1", "p", "r2"})) << c.message;
    EXPECT_EQ(names(forest, forest.get("p").children), (std::vector<std::string>{"c1", "c2"})) << c.message;
    // A refused store() must not leave a seventh entry behind.
    EXPECT_EQ(forest.anchors().size(), 6u);
  }
}

TEST(AnchorForest, DiscardingASubtreeLeavesNoOrphanAndNoDanglingChild) {
  Forest forest = makeForest();
  // Unlike remove(), this drops the descendants too: of six anchors, r1, p, r2 and c2 remain.
  forest.discardSubtree("c1");
  EXPECT_FALSE(forest.contains("c1"));
  EXPECT_FALSE(forest.contains("g"));
  EXPECT_EQ(names(forest, forest.get("p").children), std::vector<std::string>{"c2"});
  // An unknown name is ignored here, where remove() raises 501.
  forest.discardSubtree("nobody");
  EXPECT_EQ(forest.anchors().size(), 4u);
}
