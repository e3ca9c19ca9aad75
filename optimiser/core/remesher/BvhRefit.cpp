// The BVH's upkeep after the build: the leaf-order copy of the points, the
// point-mode blocks, and the refit of the boxes to moved points or normals.
#include "remesher/Bvh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

namespace instantMeshes {

void BVH::copyLeafPoints() {
  // Without a position and a normal for every point there is nothing to
  // copy; the walks then read the matrices themselves.
  const size_t n = primIndices_.size();
  if (isTriangleMode() || n == 0 || size_t(positionMatrix_->cols()) < n || size_t(normalMatrix_->cols()) < n ||
      positionMatrix_->rows() < 3 || normalMatrix_->rows() < 3) {
    leafPoints_.clear();
    return;
  }
  const MatrixXf& V = *positionMatrix_;
  const MatrixXf& N = *normalMatrix_;
  leafPoints_.resize(6 * primIndices_.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, primIndices_.size(), 1u << 14), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t j = r.begin(); j != r.end(); ++j) {
      const uint32_t p = primIndices_[j];
      float* q = leafPoints_.data() + 6 * j;
      q[0] = V(0, p), q[1] = V(1, p), q[2] = V(2, p);
      q[3] = N(0, p), q[4] = N(1, p), q[5] = N(2, p);
    }
  });
}

void BVH::makePointBlocks() {
  blockWalk_ = true;
  rootPointBox_ = nodes_[0].box;
  // Blocks in node order: an inner node's block is the number of inner nodes
  // before it, counted by chunks of nodes.
  const size_t n = nodes_.size();
  constexpr size_t kChunk = 1u << 14;
  const size_t chunks = (n + kChunk - 1) / kChunk;
  std::vector<uint32_t> chunkStart(chunks + 1, 0u);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) {
      uint32_t inner = 0;
      for (size_t i = c * kChunk, e = std::min(n, i + kChunk); i < e; ++i) inner += nodes_[i].isLeaf() ? 0u : 1u;
      chunkStart[c + 1] = inner;
    }
  });
  for (size_t c = 0; c < chunks; ++c) chunkStart[c + 1] += chunkStart[c];
  std::vector<uint32_t> blockOf(n, INVALID);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) {
      uint32_t next = chunkStart[c];
      for (size_t i = c * kChunk, e = std::min(n, i + kChunk); i < e; ++i)
        if (!nodes_[i].isLeaf()) blockOf[i] = next++;
    }
  });
  blocks_.assign(chunkStart[chunks], PointBlock{});
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kChunk), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const BVHTreeNode& nd = nodes_[i];
      if (nd.isLeaf()) continue;
      PointBlock& block = blocks_[blockOf[i]];
      const uint32_t children[2] = {uint32_t(i + 1), nd.link};
      for (int slot = 0; slot < 2; ++slot) {
        const BVHTreeNode& c = nodes_[children[slot]];
        block.child[slot] = c.isLeaf() ? c.link : blockOf[children[slot]];
        block.header[slot] = c.header;
        setBlockLanes(block, slot, children[slot], c.box);
      }
    }
  });
}

void BVH::setBlockLanes(PointBlock& block, int slot, uint32_t child, const AABB& pointBox) {
  const AABB& disk = nodes_[child].box;
  for (int axis = 0; axis < 3; ++axis) {
    block.lo[axis][slot] = disk.min[axis];
    block.hi[axis][slot] = disk.max[axis];
    block.lo[axis][slot + 2] = pointBox.min[axis];
    block.hi[axis][slot + 2] = pointBox.max[axis];
  }
}

AABB BVH::pointBoxOfBlock(uint32_t block) const {
  const PointBlock& b = blocks_[block];
  const AABB first(Vector3f(b.lo[0][2], b.lo[1][2], b.lo[2][2]), Vector3f(b.hi[0][2], b.hi[1][2], b.hi[2][2]));
  const AABB second(Vector3f(b.lo[0][3], b.lo[1][3], b.lo[2][3]), Vector3f(b.hi[0][3], b.hi[1][3], b.hi[2][3]));
  return AABB::merge(first, second);
}

uint32_t BVH::blockOfNode(uint32_t node) const {
  uint32_t inner = 0;
  for (uint32_t i = 0; i < node; ++i) inner += nodes_[i].isLeaf() ? 0u : 1u;
  return inner;
}

void BVH::setNormalMatrix(const MatrixXf* N) {
  normalMatrix_ = N;
  if (blockWalk_) copyLeafPoints();
}

void BVH::setPositionMatrix(const MatrixXf* V) {
  positionMatrix_ = V;
  if (blockWalk_) copyLeafPoints();
}

void BVH::refitBoundingBoxes(uint32_t node) { refitBoundingBoxes(node, false); }

void BVH::refitBoundingBoxes(uint32_t node, bool copyIsFresh) {
  if (node >= nodes_.size()) return;
  // A fresh copy holds the matrices' values in leaf order: read there.
  const bool readCopy = copyIsFresh && !leafPoints_.empty();
  const MatrixXf& V = *positionMatrix_;
  const MatrixXf& N = *normalMatrix_;
  const float r = diskRadius;
  // A leaf's disk box, its copy of the points, and the bounds of its points.
  const auto refitLeaf = [&](BVHTreeNode& nd) {
    AABB box, pointBox;
    for (uint32_t j = 0; j < nd.primCount(); ++j) {
      Vector3f v, n;
      float* q = leafPoints_.empty() ? nullptr : leafPoints_.data() + 6 * size_t(nd.link + j);
      if (readCopy) {
        v = Vector3f(q[0], q[1], q[2]);
        n = Vector3f(q[3], q[4], q[5]);
      } else {
        const uint32_t p = primIndices_[nd.link + j];
        v = V.col(p);
        n = N.col(p);
        if (q) {
          q[0] = v.x(), q[1] = v.y(), q[2] = v.z();
          q[3] = n.x(), q[4] = n.y(), q[5] = n.z();
        }
      }
      pointBox.expandBy(v);
      const Vector3f t = tangentOf(n);
      const Vector3f s = t.cross(n);
      box.expandBy(Vector3f(v + r * s + r * t));
      box.expandBy(Vector3f(v + r * s - r * t));
      box.expandBy(Vector3f(v - r * s + r * t));
      box.expandBy(Vector3f(v - r * s - r * t));
    }
    nd.box = box;
    return pointBox;
  };
  // A subtree occupies the nodes [i, end) in depth-first order, so children
  // are refitted before their parents going down from end. Large subtrees
  // near the top refit their two children as two tasks first; the depth of
  // that split is capped, as the tree's depth is not bounded.
  const auto subtreeEnd = [&](uint32_t i) {
    while (!nodes_[i].isLeaf()) i = nodes_[i].link;
    return i + 1;
  };
  constexpr uint32_t kSerialNodes = 8192;
  constexpr int kMaxSplitDepth = 24;
  if (!blockWalk_ || isTriangleMode()) {
    const auto refitSerially = [&](uint32_t first, uint32_t end) {
      for (uint32_t i = end; i-- > first;) {
        BVHTreeNode& nd = nodes_[i];
        if (nd.isLeaf()) refitLeaf(nd);
        else nd.box = AABB::merge(nodes_[i + 1].box, nodes_[nd.link].box);
      }
    };
    const auto refitSubtree = [&](const auto& self, uint32_t i, int depth) -> void {
      const uint32_t end = subtreeEnd(i);
      if (nodes_[i].isLeaf() || end - i <= kSerialNodes || depth >= kMaxSplitDepth) {
        refitSerially(i, end);
        return;
      }
      BVHTreeNode& nd = nodes_[i];
      tbb::task_group second;
      second.run([&] { self(self, nd.link, depth + 1); });
      self(self, i + 1, depth + 1);
      second.wait();
      nd.box = AABB::merge(nodes_[i + 1].box, nodes_[nd.link].box);
    };
    refitSubtree(refitSubtree, node, 0);
    return;
  }
  // Block walk: inner node i's block holds its children's boxes; leaves are
  // refitted with their parent. Returns the bounds of the subtree's points.
  const auto refitBlocksSerially = [&](uint32_t first, uint32_t firstBlock) {
    const uint32_t end = subtreeEnd(first);
    uint32_t nextBlock = firstBlock;
    for (uint32_t i = first; i < end; ++i) nextBlock += nodes_[i].isLeaf() ? 0u : 1u;
    for (uint32_t i = end; i-- > first;) {
      BVHTreeNode& nd = nodes_[i];
      if (nd.isLeaf()) continue;
      PointBlock& block = blocks_[--nextBlock];
      const uint32_t children[2] = {i + 1, nd.link};
      for (int slot = 0; slot < 2; ++slot) {
        BVHTreeNode& c = nodes_[children[slot]];
        const AABB pointBox = c.isLeaf() ? refitLeaf(c) : pointBoxOfBlock(block.child[slot]);
        setBlockLanes(block, slot, children[slot], pointBox);
      }
      nd.box = AABB::merge(nodes_[i + 1].box, nodes_[nd.link].box);
    }
  };
  const auto refitBlocks = [&](const auto& self, uint32_t i, uint32_t blockIndex, int depth) -> void {
    if (subtreeEnd(i) - i <= kSerialNodes || depth >= kMaxSplitDepth) {
      refitBlocksSerially(i, blockIndex);
      return;
    }
    BVHTreeNode& nd = nodes_[i];
    PointBlock& block = blocks_[blockIndex];
    const uint32_t children[2] = {i + 1, nd.link};
    AABB pointBoxes[2];
    const auto refitChild = [&](int slot) {
      BVHTreeNode& c = nodes_[children[slot]];
      if (c.isLeaf()) pointBoxes[slot] = refitLeaf(c);
      else self(self, children[slot], block.child[slot], depth + 1);
    };
    tbb::task_group second;
    second.run([&] { refitChild(1); });
    refitChild(0);
    second.wait();
    for (int slot = 0; slot < 2; ++slot) {
      if (!nodes_[children[slot]].isLeaf()) pointBoxes[slot] = pointBoxOfBlock(block.child[slot]);
      setBlockLanes(block, slot, children[slot], pointBoxes[slot]);
    }
    nd.box = AABB::merge(nodes_[i + 1].box, nodes_[nd.link].box);
  };
  const uint32_t firstBlock = nodes_[node].isLeaf() ? 0u : blockOfNode(node);
  if (!nodes_[node].isLeaf()) refitBlocks(refitBlocks, node, firstBlock, 0);
  const AABB pointBox = nodes_[node].isLeaf() ? refitLeaf(nodes_[node]) : pointBoxOfBlock(firstBlock);
  if (node == 0) {
    rootPointBox_ = pointBox;
    return;
  }
  // The subtree's own boxes live in its parent's block.
  uint32_t i = 0, block = 0;
  for (;;) {
    const int slot = node >= nodes_[i].link ? 1 : 0;
    const uint32_t child = slot ? nodes_[i].link : i + 1;
    if (child == node) {
      setBlockLanes(blocks_[block], slot, node, pointBox);
      return;
    }
    block = blocks_[block].child[slot];
    i = child;
  }
}

} // namespace instantMeshes
