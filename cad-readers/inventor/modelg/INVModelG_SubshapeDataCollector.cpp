/*
 * Gathers everything in the constructor, by walking the graphics records and then the result
 * records; the two queries afterwards only look up the filled maps. The visit methods share
 * myCurrent and myCollecting, so the order of the records decides which identifier a material is
 * filed under. The maps keep plain pointers to materials, so the segments must outlive the
 * collector and whatever GetMaterial returned.
 */
#include "INVModelG_SubshapeDataCollector.h"

#include "base/INVBase_WalkGuard.h"
#include "rm/INVRM_PmGraphicsSegment.h"
#include "rm/INVRM_PmResultSegment.h"
#include "schema/INVSchema_GRxMaterial.h"
#include "schema/INVSchema_NMxStaticBodyEntry.h"
#include "schema/INVSchema_PMxBodyNode.h"
#include "schema/INVSchema_SMxBodyDLEntity.h"

namespace ferrox::internal {

namespace {

template <class Segment>
void Walk(const std::shared_ptr<Segment>& segment, INVBase_EntityVisitor& visitor) {
  // An absent segment or root adds nothing and gives no warning; the other segment is still
  // walked.
  if (!segment || !segment->Root) return;
  INVBase_WalkGuard guard(visitor, segment->SegmentName(), INVBase_WalkGuard::ObjectsOf(*segment));
  segment->Root->Accept(guard);
}

}  // namespace

INVModelG_SubshapeDataCollector::INVModelG_SubshapeDataCollector(
    const std::shared_ptr<INVRM_PmGraphicsSegment>& graphics, const std::shared_ptr<INVRM_PmResultSegment>& result) {
  myBodyNodes.max_load_factor(1.0f);
  myMaterials.max_load_factor(1.0f);
  myStaticEntries.max_load_factor(1.0f);
  Walk(graphics, *this);
  Walk(result, *this);
}

bool INVModelG_SubshapeDataCollector::VisitEnter(const INVSchema_GRxMaterial& material) {
  // Materials met before the first body node or drawn entity have no identifier to belong to and
  // are passed over.
  if (myCollecting) myMaterials.emplace(myCurrent, &material);
  return true;
}

bool INVModelG_SubshapeDataCollector::VisitEnter(const INVSchema_NMxStaticBodyEntry& entry) {
  myStaticEntries.emplace(entry.EntryId, entry.Visible);
  return true;
}

bool INVModelG_SubshapeDataCollector::VisitEnter(const INVSchema_PMxBodyNode& node) {
  // Nothing switches collecting off when a body node is left, so materials that follow it still
  // count as its own until another node or drawn entity is entered, or a drawn entity is left.
  myBodyNodes.emplace(node.BodyId, node.StaticEntryId);
  myCurrent = node.BodyId;
  myCollecting = true;
  return true;
}

bool INVModelG_SubshapeDataCollector::VisitEnter(const INVSchema_SMxBodyDLEntity& drawing) {
  myDrawn.insert(drawing.SubshapeId);
  myCurrent = drawing.SubshapeId;
  myCollecting = true;
  return true;
}

void INVModelG_SubshapeDataCollector::VisitLeave(const INVSchema_SMxBodyDLEntity&) { myCollecting = false; }

std::string INVModelG_SubshapeDataCollector::WhyNotShown(std::uint32_t id,
                                                         const std::vector<std::uint32_t>& faces) const {
  const auto node = myBodyNodes.find(id);
  if (node == myBodyNodes.end()) {
    for (const std::uint32_t face : faces) {
      if (myDrawn.count(face) != 0) return {};
    }
    return "no body node names it and none of its faces is drawn";
  }
  // Two lookups lead to the answer: body 23 names static entry 3, entry 3 holds visible 0, so the
  // body is hidden.
  const auto entry = myStaticEntries.find(node->second);
  if (entry == myStaticEntries.end()) {
    return "its body node names static entry " + std::to_string(node->second) + ", which the part does not hold";
  }
  if (entry->second == 0) return "the part hides it (its static entry " + std::to_string(node->second) + ")";
  return {};
}

const INVSchema_GRxMaterial* INVModelG_SubshapeDataCollector::GetMaterial(std::uint32_t id) const {
  const auto found = myMaterials.find(id);
  return found == myMaterials.end() ? nullptr : found->second;
}

}  // namespace ferrox::internal
