#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

class INVRM_PmGraphicsSegment;
class INVRM_PmResultSegment;

// What a part's graphics and result records say about its bodies and
// faces: which body node names which static entry, whether a static entry
// is visible, and which material belongs to a body or face identifier. A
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

  // A body is shown when a body node names it and the static entry that
  // node names exists and is visible.
  bool IsVisibleBody(std::uint32_t id) const;
  // The material of a body or face, or null.
  const INVSchema_GRxMaterial* GetMaterial(std::uint32_t id) const;

private:
  bool myCollecting = false;
  std::uint32_t myCurrent = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> myBodyNodes;
  std::unordered_map<std::uint32_t, const INVSchema_GRxMaterial*> myMaterials;
  std::unordered_map<std::uint32_t, std::uint32_t> myStaticEntries;
};

}  // namespace ferrox::internal
