/*
 * Tests whether a mesh is closed by counting how often each edge occurs. ClosureOf goes through
 * the index triples of each set, turns their corners into positions and tallies the edges in one
 * map, which is judged only after the last set.
 */
#include "FerroxMeshClosure.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "kit/ModelData/ModelData_IndexedTriangleSet.h"

namespace ferrox::test {

MeshClosure ClosureOf(const ferrox::ModelData_PolyRepresentation& poly) {
  using Position = std::array<float, 3>;
  MeshClosure closure;
  // Shared by all sets, so a seam between two sets can count as closed although each set has its
  // own nodes.
  std::map<std::pair<Position, Position>, int> uses;
  const ferrox::ModelData_PolyShapeList sets = poly.Get();
  for (std::size_t s = 0; s < sets.Size(); ++s) {
    const ferrox::ModelData_IndexedTriangleSet& set = sets.Element(s);
    const auto& positions = set.Positions();
    const auto& indices = set.TriangleIndices();
    closure.normalsMissing += set.Normals().size() == positions.size() ? 0 : 1;
    std::vector<bool> used(positions.size() / 3, false);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      ++closure.triangles;
      std::array<Position, 3> corner;
      bool named = true;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t node = indices[t + k];
        if (node >= used.size()) {
          named = false;
          continue;
        }
        used[node] = true;
        corner[k] = {positions[3 * node], positions[3 * node + 1], positions[3 * node + 2]};
      }
      if (!named) {
        ++closure.badIndices;
        continue;
      }
      closure.collapsed += corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2] ? 1 : 0;
      for (int k = 0; k < 3; ++k) {
        const Position& a = corner[k];
        const Position& b = corner[(k + 1) % 3];
        // The smaller position goes first, so both directions of an edge give one key. A collapsed
        // triangle with corners P, P, Q adds one use of P-P and two of P-Q.
        ++uses[{std::min(a, b), std::max(a, b)}];
      }
    }
    closure.unusedNodes += static_cast<std::size_t>(std::count(used.begin(), used.end(), false));
  }
  for (const auto& [edge, count] : uses) closure.edgesNotTwice += count == 2 ? 0 : 1;
  return closure;
}

}  // namespace ferrox::test
