/*
 * Builds small graphics segments in memory, reads them back and walks their trees through
 * INVBase_WalkGuard, which wraps an ordinary visitor. A recording visitor notes which materials it
 * meets and whether enters and leaves balance. The tests compare a guarded walk with a plain one,
 * then make the guard skip a cycle, hit its depth limit and use up its visit budget. In each
 * guarded case the recorded colours show how far the walk got.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/INVBase_WalkGuard.h"
#include "rm/INVRM_PmGraphicsSegment.h"
#include "rm/INVRM_SegmentReader.h"
#include "schema/INVSchema_PMxBodyNode.h"
#include "schema/INVSchema_SMxBodyDLEntity.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_PartWriter.h"

namespace ferrox::internal {
namespace {

using Writer = INVTest_PartWriter;

// Both sections go into the same segment, M before B, and the views point into m and b, which live
// until the return.
std::shared_ptr<INVRM_PmGraphicsSegment> ReadGraphics(const Writer::Part& part) {
  const auto [m, b] = Writer::Graphics(part);
  auto segment = std::make_shared<INVRM_PmGraphicsSegment>();
  Base_ByteView mView(m.data(), m.size()), bView(b.data(), b.size());
  INVRM_SegmentReader::ReadMSection(mView, *segment);
  INVRM_SegmentReader(nullptr, part.release).ReadBSection(bView, *segment);
  return segment;
}

// The first material's diffuse red met under each body node or face
// drawing, and whether every VisitEnter had its VisitLeave.
class MaterialsById : public INVBase_VoidEntityVisitor<true> {
public:
  using INVBase_VoidEntityVisitor<true>::VisitEnter;
  using INVBase_VoidEntityVisitor<true>::VisitLeave;
  bool VisitEnter(const INVSchema_PMxBodyNode& node) override {
    ++open;
    // Never reset on leave, so a material met later counts under the last body or drawing entered;
    // at 0, before the first of them, materials are ignored.
    current = node.BodyId;
    return true;
  }
  void VisitLeave(const INVSchema_PMxBodyNode&) override { --open; }
  bool VisitEnter(const INVSchema_SMxBodyDLEntity& drawing) override {
    ++open;
    current = drawing.SubshapeId;
    ++drawings;
    return true;
  }
  void VisitLeave(const INVSchema_SMxBodyDLEntity&) override { --open; }
  bool VisitEnter(const INVSchema_GRxMaterial& material) override {
    if (current != 0) {
      // emplace keeps the first value for an id, so a later material under the same id changes
      // nothing. Diffuse must be set here.
      found.emplace(current, material.Diffuse->Channels[0]);
    }
    return true;
  }
  std::uint32_t current = 0;
  int open = 0;
  int drawings = 0;
  std::map<std::uint32_t, float> found;
};

// Body 19 has red 0.3 and a face 7 with red 0.9; body 23 has red 0.5 and no faces.
Writer::Part TwoBodies() {
  Writer::Part part;
  Writer::Body first;
  first.id = 19;
  first.material = Writer::Coloured({0.3f, 0.3f, 0.3f, 1.0f});
  first.faces.push_back({7, Writer::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  Writer::Body second;
  second.id = 23;
  second.material = Writer::Coloured({0.5f, 0.5f, 0.5f, 1.0f});
  part.bodies = {first, second};
  return part;
}

TEST(INVRM_WalkGuardTest, AcyclicTreeIsWalkedUnchanged) {
  const auto segment = ReadGraphics(TwoBodies());
  // Ends the test here if there is no root, before the calls below go through it.
  ASSERT_TRUE(segment->Root);
  MaterialsById plain, guarded;
  segment->Root->Accept(plain);
  INVTest_LogCapture log;
  INVBase_WalkGuard guard(guarded, "PmGraphicsSegment", segment->Entities.size());
  segment->Root->Accept(guard);
  EXPECT_EQ(guarded.found, plain.found);
  // Exact float equality holds only if the fixture's literals come back from writing and reading
  // unchanged.
  EXPECT_EQ(guarded.found, (std::map<std::uint32_t, float>{{19, 0.3f}, {7, 0.9f}, {23, 0.5f}}));
  EXPECT_FALSE(guard.Stopped());
  EXPECT_TRUE(log.Lines().empty());
}

TEST(INVRM_WalkGuardTest, LinkBackIntoThePathIsSkippedOnce) {
  Writer::Part part = TwoBodies();
  part.graphicsCycle = true;  // body 19's scene node names body 19
  const auto segment = ReadGraphics(part);
  MaterialsById materials;
  INVTest_LogCapture log;
  INVBase_WalkGuard guard(materials, "PmGraphicsSegment", segment->Entities.size());
  segment->Root->Accept(guard);
  // A skipped link is counted but does not stop the walk, which is why body 23 is still reached.
  EXPECT_EQ(guard.SkippedCycles(), 1u);
  EXPECT_FALSE(guard.Stopped());
  EXPECT_EQ(materials.open, 0);
  // The other body and the face keep their materials.
  EXPECT_EQ(materials.found, (std::map<std::uint32_t, float>{{7, 0.9f}, {23, 0.5f}}));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "3 Inventor: PmGraphicsSegment records link back into their own path; the link is not "
                             "followed"});
}

TEST(INVRM_WalkGuardTest, DeepChainsAndSharedVisitsStopTheWalk) {
  // 5,000 face drawings nested through their display lists: the walk stops
  // at the depth limit without running out of stack.
  Writer::Part part = TwoBodies();
  part.drawingChain = 5000;
  const auto segment = ReadGraphics(part);
  MaterialsById materials;
  INVTest_LogCapture log;
  INVBase_WalkGuard guard(materials, "PmGraphicsSegment", segment->Entities.size());
  segment->Root->Accept(guard);
  EXPECT_TRUE(guard.Stopped());
  EXPECT_EQ(materials.open, 0);
  EXPECT_GT(materials.drawings, 100);
  // The chain's 5,000 drawings share the 1,024 levels with the nodes above and between them, so
  // fewer than 1,024 are entered.
  EXPECT_LT(materials.drawings, 1024);
  EXPECT_EQ(materials.found, (std::map<std::uint32_t, float>{{19, 0.3f}, {7, 0.9f}, {23, 0.5f}}));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             "3 Inventor: PmGraphicsSegment records nest deeper than 1024 levels; the walk stops "
                             "there"});

  // A visit budget of one per entity ends a walk that meets records more
  // often than that (every type-code value counts as a visit).
  MaterialsById budgeted;
  // Two entities at one visit each allow 2 visits, spent before any material under a body is met.
  INVBase_WalkGuard small(budgeted, "PmGraphicsSegment", 2, INVBase_WalkGuard::kMaxDepth, 1);
  // The temporary segment lives until the end of this statement, so the tree outlasts the walk.
  ReadGraphics(TwoBodies())->Root->Accept(small);
  EXPECT_TRUE(small.Stopped());
  EXPECT_EQ(budgeted.open, 0);
  EXPECT_TRUE(budgeted.found.empty());
}

}  // namespace
}  // namespace ferrox::internal
