#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

class INVRM_PmGraphicsSegment;
class INVRM_PmResultSegment;

// What a part's graphics and result records say about its bodies and
// faces: which body node names which static entry, whether a static entry
// is visible, which faces are drawn, and which material belongs to a body
// or face identifier. A
// material belongs to the nearest body display-list entity around it, or
// the body node before it; the first value stored for a key stays.
//
// The walks go through the bounded walk, so a link cycle or a deep chain
// of links in the records stops that walk with a warning and keeps what it
// collected.
class INVModelG_SubshapeDataCollector : public INVBase_VoidEntityVisitor<true> {
public:
  INVModelG_SubshapeDataCollector(const std::shared_ptr<INVRM_PmGraphicsSegment>& graphics,
                                  const std::shared_ptr<INVRM_PmResultSegment>& result);

  using INVBase_VoidEntityVisitor<true>::VisitEnter;
  using INVBase_VoidEntityVisitor<true>::VisitLeave;
  bool VisitEnter(const INVSchema_GRxMaterial& material) override;
  bool VisitEnter(const INVSchema_NMxStaticBodyEntry& entry) override;
  bool VisitEnter(const INVSchema_PMxBodyNode& node) override;
  bool VisitEnter(const INVSchema_SMxBodyDLEntity& drawing) override;
  void VisitLeave(const INVSchema_SMxBodyDLEntity& drawing) override;

  // Why the part does not show body `id` whose faces are `faces`; empty
  // when it shows it. A body that a body node names is shown when the
  // static entry that node names exists and is visible. A body that no
  // body node names is shown when the graphics draw any of its faces: the
  // CAD system names only the first of the bodies of an imported part and
  // draws the faces of every one.
  std::string WhyNotShown(std::uint32_t id, const std::vector<std::uint32_t>& faces) const;
  // The material of a body or face, or null.
  const INVSchema_GRxMaterial* GetMaterial(std::uint32_t id) const;

private:
  bool myCollecting = false;
  std::uint32_t myCurrent = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> myBodyNodes;
  std::unordered_map<std::uint32_t, const INVSchema_GRxMaterial*> myMaterials;
  std::unordered_map<std::uint32_t, std::uint32_t> myStaticEntries;
  std::unordered_set<std::uint32_t> myDrawn;
};

}  // namespace ferrox::internal
