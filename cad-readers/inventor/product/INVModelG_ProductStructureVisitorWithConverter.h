#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <NCollection_IncAllocator.hxx>
#include <NCollection_StdAllocator.hxx>

#include "INVModelG_EntityToKeyConverter.h"
#include "INVModelG_ProductStructureConverter.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// Walks an assembly's records and has the converter make and link their
// elements: each record's element is made once per key (a record met again
// under the same key is entered again as the element made before, and its
// parts are not visited again), and a node that places an assembly
// document is expanded when its element is made: the document is parsed and
// its instances visited in its place. The sub-assemblies parsed stay alive
// with the visitor, so that the instance records' addresses (part of their
// keys) stay distinct for the whole walk.
//
// Expansion is bounded: documents nested deeper than kMaxNesting are not
// expanded (their element stays an assembly without children), with the
// warning "Inventor: assemblies nested deeper than 64 documents at
// '<path>'; not expanded". A document that places itself, directly or
// through others, is expanded once: its node's key is in the cache when the
// walk comes back to it.
class INVModelG_ProductStructureVisitorWithConverter : public INVBase_VoidEntityVisitor<true> {
public:
  static constexpr std::size_t kMaxNesting = 64;
  static constexpr std::size_t kCacheBlockSize = 24600;

  INVModelG_ProductStructureVisitorWithConverter(INVModelG_ProductStructureConverter& converter,
                                                 const Base_ProgressStatus& status);

  using INVBase_VoidEntityVisitor<true>::VisitEnter;
  using INVBase_VoidEntityVisitor<true>::VisitLeave;
  bool VisitEnter(const INVSchema_Node& node) override;
  void VisitLeave(const INVSchema_Node& node) override;
  bool VisitEnter(const INVSchema_UFRxAssembly& assembly) override;
  void VisitLeave(const INVSchema_UFRxAssembly& assembly) override;
  bool VisitEnter(const INVSchema_UFRxInstance& instance) override;
  void VisitLeave(const INVSchema_UFRxInstance& instance) override;

  void TraverseAsm(const INVSchema_Node& node);

  // The sub-assembly documents parsed so far, in parsing order.
  const std::vector<std::shared_ptr<INVBase_AssemblyModel>>& SubAssemblies() const noexcept { return mySubAssemblies; }

private:
  using Target = INVModelG_ProductStructureConverter::Target;
  using Cache = std::unordered_map<std::uint64_t, Target, std::hash<std::uint64_t>, std::equal_to<std::uint64_t>,
                                   NCollection_StdAllocator<std::pair<const std::uint64_t, Target>>>;

  template <typename Record>
  bool Enter(const Record& record);
  template <typename Record>
  void Leave(const Record& record);

  Handle(NCollection_IncAllocator) myArena;
  Cache myCache;
  INVModelG_ProductStructureConverter* myConverter;
  std::vector<std::shared_ptr<INVBase_AssemblyModel>> mySubAssemblies;
  const Base_ProgressStatus& myStatus;
};

}  // namespace ferrox::internal
