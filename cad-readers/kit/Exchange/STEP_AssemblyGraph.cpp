/*
 * Counts assemblies, parts and instances of a STEP model without expanding its tree. One pass over
 * the entities builds the graph of usages, then a topological walk multiplies path counts down it,
 * so the work grows with the number of usages and not with the number of placed copies. Sums
 * saturate instead of wrapping round.
 */
#include "kit/Exchange/STEP_AssemblyGraph.h"

#include <StepBasic_ProductDefinition.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace ferrox {

ModelG_StructureCounts STEP_AssemblyGraph::Count(const Handle(StepData_StepModel)& model) {
  ModelG_StructureCounts counts;
  if (model.IsNull()) return counts;
  // Product definitions by their entity, numbered in the order first met.
  std::unordered_map<const Standard_Transient*, std::size_t> index;
  // Both vectors are indexed by node number: the children each node places, one entry per usage,
  // and the usages still to be walked that place it.
  std::vector<std::vector<std::size_t>> placed;
  std::vector<std::size_t> parents;
  auto node = [&](const Handle(StepBasic_ProductDefinition)& definition) {
    // For a definition already known, emplace leaves its first number in place and fresh is false.
    const auto [at, fresh] = index.emplace(definition.get(), placed.size());
    if (fresh) {
      placed.emplace_back();
      parents.push_back(0);
    }
    return at->second;
  };
  // OpenCASCADE numbers a model's entities from 1. Only definitions named by a usage become nodes,
  // so a model without usages gives the initial counts.
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
        Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model->Value(i));
    if (usage.IsNull()) continue;
    const Handle(StepBasic_ProductDefinition) assembly = usage->RelatingProductDefinition();
    const Handle(StepBasic_ProductDefinition) product = usage->RelatedProductDefinition();
    if (assembly.IsNull() || product.IsNull()) continue;
    const std::size_t from = node(assembly);
    const std::size_t to = node(product);
    placed[from].push_back(to);
    ++parents[to];
  }
  // Parents before children (Kahn's order), from the definitions nothing
  // places, each reached by one path.
  std::vector<std::uint64_t> paths(placed.size(), 0);
  std::deque<std::size_t> ready;
  for (std::size_t n = 0; n < placed.size(); ++n) {
    if (parents[n] == 0) {
      paths[n] = 1;
      ready.push_back(n);
    }
  }
  while (!ready.empty()) {
    const std::size_t n = ready.front();
    ready.pop_front();
    if (placed[n].empty()) {
      counts.parts = ModelG_StructureCounts::SaturatingAdd(counts.parts, paths[n]);
    } else {
      counts.assemblies = ModelG_StructureCounts::SaturatingAdd(counts.assemblies, paths[n]);
    }
    for (const std::size_t child : placed[n]) {
      counts.instances = ModelG_StructureCounts::SaturatingAdd(counts.instances, paths[n]);
      paths[child] = ModelG_StructureCounts::SaturatingAdd(paths[child], paths[n]);
      // A child is queued once its last incoming usage is consumed, when its path count is final.
      // If A places B twice and B places C three times, the paths are 1, 2 and 6, giving 3
      // assemblies, 6 parts and 8 instances.
      if (--parents[child] == 0) ready.push_back(child);
    }
  }
  return counts;
}

}  // namespace ferrox
