/*
 * Builds a binary search tree over the sorted code ids by repeated halving of index intervals, and
 * walks it to find an id. load must run again whenever the dictionary's codes change, because the
 * tree holds copies of their ids and positions.
 */
#include "aruco/codesearchtree.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "aruco/codedictionary.h"

namespace aruco {

void CodeSearchTree::load(const CodeDictionary& dictionary) {
  orderedIds.clear();
  children.clear();
  root = -1;
  const int32_t count = static_cast<int32_t>(dictionary.codes.size());
  for (int32_t i = 0; i < count; ++i)
    orderedIds.emplace_back(dictionary.codes[static_cast<std::size_t>(i)].getId(0), static_cast<uint32_t>(i));
  std::sort(orderedIds.begin(), orderedIds.end());
  if (count == 0) return;

  // The level count L is the smallest integer with 2^L > N.
  int levels = 0;
  while (std::pow(2.0f, static_cast<float>(levels)) <= static_cast<float>(count)) ++levels;

  std::vector<bool> visited(static_cast<std::size_t>(count), false);
  children.assign(static_cast<std::size_t>(count), {-1, -1});
  auto childUnlessVisited = [&](int32_t node) { return visited[static_cast<std::size_t>(node)] ? -1 : node; };
  auto node = [&](int32_t index) -> std::pair<int32_t, int32_t>& { return children[static_cast<std::size_t>(index)]; };

  // With five codes the root is 2 and its children are 1 and 3; the next level adds 0 below 1 and
  // 4 below 3.
  root = count / 2;
  visited[static_cast<std::size_t>(root)] = true;
  node(root) = {childUnlessVisited(root / 2), childUnlessVisited((root + count) / 2)};

  // Each level splits the intervals of the level before at their middles;
  // a middle becomes a node once, with the middles of its two halves as its
  // children.
  std::deque<std::pair<int32_t, int32_t>> intervals = {{0, root}, {root, count}};
  for (int level = 1; level < levels; ++level) {
    // Intervals are taken from the back and new ones put at the front, so this count keeps the
    // levels apart.
    const std::size_t present = intervals.size();
    for (std::size_t k = 0; k < present; ++k) {
      const auto [a, b] = intervals.back();
      intervals.pop_back();
      const int32_t m = (a + b) / 2;
      if (visited[static_cast<std::size_t>(m)]) continue;
      // Has to precede the child computation: halving rounds down and can yield m itself, as (1 +
      // 2) / 2 = 1, and a node that was its own child would make lookup loop forever.
      visited[static_cast<std::size_t>(m)] = true;
      const int32_t left = childUnlessVisited((m + a) / 2);
      const int32_t right = childUnlessVisited((m + b) / 2);
      node(m) = {left, right};
      if (left != -1) intervals.emplace_front(a, m);
      if (right != -1) intervals.emplace_front(m, b);
    }
  }
}

// `position` stays untouched when the id is absent. If several codes share an id, the one met
// first on the way down is returned.
bool CodeSearchTree::lookup(uint32_t id, uint32_t& position) const {
  int32_t current = root;
  while (current != -1) {
    const auto& [nodeId, nodePosition] = orderedIds[static_cast<std::size_t>(current)];
    if (nodeId == id) {
      position = nodePosition;
      return true;
    }
    const auto& [left, right] = children[static_cast<std::size_t>(current)];
    current = nodeId < id ? right : left;
  }
  return false;
}

}  // namespace aruco
