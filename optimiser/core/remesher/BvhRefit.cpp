// The BVH's upkeep after the build: the leaf-order copy of the points, the
// point-mode blocks, and the refit of the boxes to moved points or normals.
#include "remesher/Bvh.h"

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
  for (size_t j = 0; j < primIndices_.size(); ++j) {
    const uint32_t p = primIndices_[j];
    float* q = leafPoints_.data() + 6 * j;
    q[0] = V(0, p), q[1] = V(1, p), q[2] = V(2, p);
    q[3] = N(0, p), q[4] = N(1, p), q[5] = N(2, p);
  }
}

void BVH::makePointBlocks() {
  blockWalk_ = true;
  rootPointBox_ = nodes_[0].box;
  // Blocks in node order: an inner node's block is the number of inner nodes
  // before it.
  std::vector<uint32_t> blockOf(nodes_.size(), INVALID);
  uint32_t count = 0;
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (!nodes_[i].isLeaf()) blockOf[i] = count++;
  blocks_.assign(count, PointBlock{});
  for (size_t i = 0; i < nodes_.size(); ++i) {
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
  // The subtree occupies the nodes [node, end) in depth-first order, so
  // children are refitted before their parents going down from end.
  uint32_t last = node;
  while (!nodes_[last].isLeaf()) last = nodes_[last].link;
  const uint32_t end = last + 1;
  if (!blockWalk_ || isTriangleMode()) {
    for (uint32_t i = end; i-- > node;) {
      BVHTreeNode& nd = nodes_[i];
      if (nd.isLeaf()) refitLeaf(nd);
      else nd.box = AABB::merge(nodes_[i + 1].box, nodes_[nd.link].box);
    }
    return;
  }
  const uint32_t firstBlock = blockOfNode(node);
  uint32_t nextBlock = firstBlock;
  for (uint32_t i = node; i < end; ++i) nextBlock += nodes_[i].isLeaf() ? 0u : 1u;
  // Leaves are refitted with their parent, which holds their boxes.
  for (uint32_t i = end; i-- > node;) {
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
