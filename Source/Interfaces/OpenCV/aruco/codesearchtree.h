#pragma once

// A balanced binary search tree over the rotation-0 ids of a dictionary's
// codes: nodes are indices into the (id, position) pairs sorted by id, so a
// lookup takes about log2(N) comparisons instead of a pass over all codes.

#include <cstdint>
#include <utility>
#include <vector>

namespace aruco {

class CodeDictionary;

class CodeSearchTree {
 public:
  /// Builds the tree over the dictionary's codes (an empty dictionary gives
  /// an empty tree whose lookups fail).
  void load(const CodeDictionary& dictionary);
  /// True with the dictionary position of a code whose rotation-0 id is `id`.
  bool lookup(uint32_t id, uint32_t& position) const;

  /// (id, dictionary position), ascending by id, then by position.
  std::vector<std::pair<uint32_t, uint32_t>> orderedIds;
  /// (left, right) node of every node, −1 for none.
  std::vector<std::pair<int32_t, int32_t>> children;
  int32_t root = -1;
};

}  // namespace aruco
