/*
 * Counts the occurrences in a product structure without walking every path, which could grow
 * exponentially with sharing. GraphOrder first lists each element once, parents before children,
 * and throws on a cycle or on too deep a nesting. Of then passes path counts down that list and
 * weights each element's content by its count. Sums and products stop at the largest 64-bit value,
 * and Refusal turns too large a total into a message.
 */
#include "kit/ModelG/ModelG_StructureCounts.h"

#include <limits>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox {

namespace {

// As the model's walk: deeper structures come only from broken or hostile
// files.
constexpr int kDeepestLevel = 1024;

// A total with this value means at least this many, as further additions leave it unchanged.
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return ModelG_StructureCounts::SaturatingAdd(a, b); }

std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) { return ModelG_StructureCounts::SaturatingMultiply(a, b); }

// The elements below the roots, each once, children after their parents.
class GraphOrder {
public:
  // Roots come in at depth 1, so level 1024 is accepted and 1025 throws. The limit also bounds the
  // recursion.
  void Visit(const ModelData_SceneGraphElement& element, int depth) {
    if (element.IsNull()) return;
    if (depth > kDeepestLevel) {
      throw Base_Exception("product structure deeper than 1024 levels");
    }
    const auto [state, fresh] = myState.emplace(element, State::Open);
    if (!fresh) {
      // Open means the element is still being visited further up this recursion, so meeting it
      // again closes a cycle. A Done element is merely shared.
      if (state->second == State::Open) {
        throw Base_Exception(Base_UTF16String("product structure holds a cycle through ") + element.Name());
      }
      return;
    }
    switch (element.TypeId()) {
      case ModelData_TI_Assembly:
        for (const ModelData_Instance& instance : ModelData_Assembly(element).Instances()) {
          Visit(instance, depth + 1);
        }
        break;
      case ModelData_TI_Instance:
        Visit(ModelData_Instance(element).Reference(), depth + 1);
        break;
      default:
        break;
    }
    // The element is looked up afresh because the visits below may have inserted entries and
    // rehashed the map, which invalidates the iterator from emplace.
    myState[element] = State::Done;
    myPostOrder.push_back(element);
  }
  // Parents before their children.
  std::vector<ModelData_SceneGraphElement> TopologicalOrder() const {
    // An element is pushed after everything below it, so the reversed list has parents first. This
    // holds across several roots too.
    return {myPostOrder.rbegin(), myPostOrder.rend()};
  }

private:
  enum class State { Open, Done };
  std::unordered_map<ModelData_SceneGraphElement, State, Base_HandleHash> myState;
  std::vector<ModelData_SceneGraphElement> myPostOrder;
};

std::uint64_t Triangles(const ModelData_Part& part) {
  const ModelData_PolyRepresentation poly = part.FinestPolyRepresentation();
  if (poly.IsNull()) return 0;
  std::uint64_t count = 0;
  const ModelData_PolyShapeList sets = poly.Get();
  for (std::size_t i = 0; i < sets.Size(); ++i) count = Add(count, sets.Element(i).NumberOfFaces());
  return count;
}

}  // namespace

std::uint64_t ModelG_StructureCounts::SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  // The subtraction cannot wrap, whereas testing a + b could. With a one below the maximum and b =
  // 3, a exceeds the maximum less 3, and the result saturates.
  return a > kSaturated - b ? kSaturated : a + b;
}

std::uint64_t ModelG_StructureCounts::SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
  // The test for zero guards the division; a product with a = 0 is then plainly 0.
  return a != 0 && b > kSaturated / a ? kSaturated : a * b;
}

std::uint64_t ModelG_StructureCounts::Occurrences() const { return Add(Add(parts, instances), assemblies); }

ModelG_StructureCounts ModelG_StructureCounts::Of(const ModelData_Model& model, bool withRepresentations) {
  GraphOrder order;
  std::unordered_map<ModelData_SceneGraphElement, std::uint64_t, Base_HandleHash> paths;
  for (ModelData_Model::ElementIterator roots(model); roots.HasNext();) {
    const ModelData_SceneGraphElement& root = roots.Next();
    order.Visit(root, 1);
    // Adding, not setting, counts a root once for each time the model lists it.
    paths[root] = Add(paths[root], 1);
  }
  ModelG_StructureCounts counts;
  for (const ModelData_SceneGraphElement& element : order.TopologicalOrder()) {
    // This count is final, since all parents of the element came earlier in the order. If assembly
    // A holds two instances of part P, A and both instances have 1 and P gets 1 + 1 = 2: five
    // occurrences, and 100 triangles in P count as 200.
    const std::uint64_t reaching = paths[element];
    switch (element.TypeId()) {
      case ModelData_TI_Assembly:
        counts.assemblies = Add(counts.assemblies, reaching);
        for (const ModelData_Instance& instance : ModelData_Assembly(element).Instances()) {
          paths[instance] = Add(paths[instance], reaching);
        }
        break;
      case ModelData_TI_Instance: {
        counts.instances = Add(counts.instances, reaching);
        const ModelData_SceneGraphElement reference = ModelData_Instance(element).Reference();
        // An instance without reference is itself counted but passes nothing on.
        if (!reference.IsNull()) paths[reference] = Add(paths[reference], reaching);
        break;
      }
      case ModelData_TI_Part: {
        counts.parts = Add(counts.parts, reaching);
        if (withRepresentations) {
          const ModelData_Part part(element);
          const ModelData_BRepRepresentation brep = part.BRepRepresentation();
          const std::uint64_t bodies = brep.IsNull() ? 0 : brep.Roots().size();
          const std::uint64_t triangles = Triangles(part);
          counts.brepBodies = Add(counts.brepBodies, Multiply(reaching, bodies));
          counts.triangles = Add(counts.triangles, Multiply(reaching, triangles));
          // Empty parts are counted once per part, not once per place, unlike the totals above.
          if (bodies == 0 && triangles == 0) ++counts.emptyParts;
        }
        break;
      }
      default:
        break;
    }
  }
  return counts;
}

std::string ModelG_StructureCounts::Refusal() const {
  const std::uint64_t occurrences = Occurrences();
  // An empty string means the structure is accepted; a total exactly at the limit still is.
  if (occurrences <= kMaxOccurrences) return {};
  return "the product structure holds " +
         (occurrences == kSaturated ? std::string("more than ") + std::to_string(kSaturated) : std::to_string(occurrences)) +
         " occurrences (parts, instances and assemblies, a shared one counted once per place it is used), more than the " +
         std::to_string(kMaxOccurrences) + " that are converted";
}

}  // namespace ferrox
