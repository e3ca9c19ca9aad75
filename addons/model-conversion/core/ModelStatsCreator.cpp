/*
 * Counts a model's structure by a depth-first walk that remembers the totals of each element.
 * Every root goes through the same GraphCounter, so an element shared between roots is also
 * examined once. Totals are gathered in 64 bits with saturating arithmetic and cut to 32 bits only
 * when they are added to the caller's ModelStats.
 */
#include "ModelStatsCreator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_PolyShapeList.h"
#include "kit/ModelG/ModelG_StructureCounts.h"

namespace orv {

namespace {

using ferrox::ModelG_StructureCounts;

// Bounds the recursion in GraphCounter::Of, and with it the stack used. Instances take a level of
// their own: a root assembly is at 1, its instance at 2 and the part at 3.
constexpr int kDeepestLevel = 1024;

// The counts of one element and everything below it, placed once.
struct Counts {
  std::uint64_t triangles = 0;
  std::uint64_t parts = 0;
  std::uint64_t instances = 0;
  std::uint64_t assemblies = 0;
  std::uint64_t breps = 0;

  void Add(const Counts& other, std::uint64_t times = 1) {
    auto add = [times](std::uint64_t& sum, std::uint64_t value) {
      // Saturation matters because sharing multiplies quickly: a sub-assembly used twice at each
      // of 64 levels has 2^64 paths, one more than 64 bits can hold.
      sum = ModelG_StructureCounts::SaturatingAdd(sum, ModelG_StructureCounts::SaturatingMultiply(value, times));
    };
    add(triangles, other.triangles);
    add(parts, other.parts);
    add(instances, other.instances);
    add(assemblies, other.assemblies);
    add(breps, other.breps);
  }
};

Counts PartCounts(const ferrox::ModelData_Part& part) {
  Counts counts;
  counts.parts = 1;
  ferrox::ModelData_Part::RepresentationIterator representations(part);
  while (representations.HasNext()) {
    const ferrox::ModelData_Representation& representation = representations.Next();
    const int type = representation.TypeId();
    // All poly representations of a part add up, so one with 100 faces and another with 900 give
    // 1000 triangles.
    if (type == ferrox::ModelData_TI_PolyRepresentation && !representation.IsNull()) {
      // Every element of a poly shape list is an indexed triangle set.
      const ferrox::ModelData_PolyShapeList shapes = ferrox::ModelData_PolyRepresentation(representation).Get();
      for (std::size_t i = 0; i < shapes.Size(); ++i) {
        counts.triangles = ModelG_StructureCounts::SaturatingAdd(counts.triangles, shapes.Element(i).NumberOfFaces());
      }
    } else if (type == ferrox::ModelData_TI_BRepRepresentation && !representation.IsNull()) {
      ++counts.breps;
    }
  }
  return counts;
}

// Each element's counts, worked out once: an element met again (a shared
// part or sub-assembly) gives the counts found the first time.
class GraphCounter {
public:
  const Counts& Of(const ferrox::ModelData_SceneGraphElement& element, int depth) {
    if (depth > kDeepestLevel) {
      throw ferrox::Base_Exception("product structure deeper than 1024 levels");
    }
    const auto found = myCounts.find(element);
    if (found != myCounts.end()) {
      // An entry that exists but is not done belongs to an element still being counted further up
      // the call chain, so the element contains itself.
      if (!found->second.done) {
        throw ferrox::Base_Exception("the product structure holds a cycle");
      }
      return found->second.counts;
    }
    // The unfinished entry must go in before the descent; without it a cycle would be followed
    // until the depth limit stopped it.
    myCounts.emplace(element, Entry{});
    Counts counts;
    switch (element.TypeId()) {
      case ferrox::ModelData_TI_Part:
        counts = PartCounts(ferrox::ModelData_Part(element));
        break;
      case ferrox::ModelData_TI_Instance: {
        const ferrox::ModelData_Instance instance(element);
        counts.instances = 1;
        const ferrox::ModelData_SceneGraphElement reference = instance.Reference();
        // An instance with a null reference still counts as one instance, with nothing below it.
        if (!reference.IsNull()) counts.Add(Of(reference, depth + 1));
        break;
      }
      case ferrox::ModelData_TI_Assembly:
        counts.assemblies = 1;
        for (const ferrox::ModelData_Instance& instance : ferrox::ModelData_Assembly(element).Instances()) {
          // Adds once per placement: two instances of a part with 10 triangles give 2 instances, 2
          // parts and 20 triangles, though the part is examined once.
          counts.Add(Of(instance, depth + 1));
        }
        break;
      default:
        break;
    }
    Entry& entry = myCounts[element];
    entry.counts = counts;
    entry.done = true;
    // The reference stays valid while more elements are inserted, since an unordered_map does not
    // move its entries when it rehashes.
    return entry.counts;
  }

private:
  struct Entry {
    Counts counts;
    bool done = false;
  };
  std::unordered_map<ferrox::Base_Handle, Entry, ferrox::Base_HandleHash> myCounts;
};

void AddTo(std::uint32_t& count, std::uint64_t value) {
  // The value is capped first so that the 64-bit sum cannot wrap. A count of 5 plus 4294967295
  // gives 4294967300, which is stored as 4294967295.
  const std::uint64_t sum = std::uint64_t(count) + std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max());
  count = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

void addModelStats(const ferrox::ModelData_Model& model, ModelStats& stats) {
  GraphCounter counter;
  Counts total;
  ferrox::ModelData_Model::ElementIterator roots(model);
  while (roots.HasNext()) {
    const ferrox::ModelData_SceneGraphElement root = roots.Next();
    total.Add(counter.Of(root, 1));
  }
  // stats is touched only after all roots are counted, so an exception from the walk leaves it as
  // it was.
  AddTo(stats.triangleCount, total.triangles);
  AddTo(stats.partCount, total.parts);
  AddTo(stats.instanceCount, total.instances);
  AddTo(stats.assemblyCount, total.assemblies);
  AddTo(stats.bRepCount, total.breps);
}

} // namespace orv
