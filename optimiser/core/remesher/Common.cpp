/*
 * Defines the shared worker count and allocates adjacency graphs whose lists start empty.
 */
#include "remesher/Common.h"

#include <stdexcept>

namespace instantMeshes {

int nprocs = -1;

AdjacencyMatrix::AdjacencyMatrix(uint32_t n, uint64_t links) : n_(n) {
  // Dividing the limit, rather than multiplying links, keeps the check itself from overflowing.
  if (links > std::numeric_limits<size_t>::max() / sizeof(Link))
    throw std::length_error("AdjacencyMatrix: too many links");
  block_.reset(new Link[links ? links : 1]);
  pointers_.reset(new Link*[size_t(n) + 1]);
  for (size_t i = 0; i <= n; ++i) pointers_[i] = block_.get();
}

} // namespace instantMeshes
