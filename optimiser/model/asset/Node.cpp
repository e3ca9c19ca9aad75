/*
 * Builds local transforms for a tree of nodes, tests them for identity and walks the tree
 * recursively to find nodes, gather or rewrite their mesh and skin indices and measure instance
 * scales. Node ids come from one atomic counter shared by the process. The scale walk passes the
 * accumulated world matrix down by value of each level, while the transformed-mesh test passes
 * down just a flag.
 */
#include "asset/Node.h"

#include <Eigen/SVD>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tsnx {
namespace {

// A function-local static is set up on first use, so a Node built during another file's static
// initialisation still finds a ready counter.
std::atomic<std::int32_t>& nodeIdCounter() {
    static std::atomic<std::int32_t> counter{0};
    return counter;
}

constexpr double kIdentityPrecision = 1e-12;

// Written so that NaN gives false: the comparison with the tolerance fails.
bool nearOne(double s, double precision) {
    return std::fabs(s - 1.0) <= std::min(1.0, std::fabs(s)) * precision;
}

} // namespace

std::int32_t peekNextNodeId() { return nodeIdCounter().load(); }

// The early return keeps nodeId + 1 from overflowing. A failed exchange reloads current, so the
// loop ends once another thread has moved the counter far enough. With the counter at 5, id 9
// raises it to 10 and id 3 leaves it alone.
void raiseNodeIdCounterPast(std::int32_t nodeId) {
    if (nodeId == INT32_MAX) return;
    auto& counter = nodeIdCounter();
    std::int32_t current = counter.load();
    while (current <= nodeId && !counter.compare_exchange_weak(current, nodeId + 1)) {
    }
}

// Only default construction draws an id; the defaulted copies keep the id of their source.
Node::Node() : id(nodeIdCounter().fetch_add(1)) {}

Eigen::Matrix4d Node::getLocalTransform() const {
    if (transformMode != TrsForm) return matrix;
    const double x = rotation.x(), y = rotation.y(), z = rotation.z(), w = rotation.w();
    Eigen::Matrix3d r;
    r << 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
         2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
         2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // Scaling the columns of r applies the scale before the rotation.
    for (int j = 0; j < 3; ++j) m.block<3, 1>(0, j) = scale[j] * r.col(j);
    m.block<3, 1>(0, 3) = translation;
    return m;
}

bool isIdentityMatrix(const Eigen::Matrix4d& m, double precision) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const double e = m(r, c);
            if (r == c ? !nearOne(e, precision) : !(std::fabs(e) <= precision)) return false;
        }
    }
    return true;
}

bool Node::isIdentityTransform() const {
    if (transformMode != TrsForm) return isIdentityMatrix(matrix, kIdentityPrecision);
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(translation[i]) <= kIdentityPrecision)) return false;
        if (!nearOne(scale[i], kIdentityPrecision)) return false;
    }
    // The exact test also rejects (0, 0, 0, -1), although that quaternion describes the same
    // rotation.
    return rotation.x() == 0 && rotation.y() == 0 && rotation.z() == 0 && rotation.w() == 1;
}

Node* Node::findById(std::int32_t nodeId) {
    return const_cast<Node*>(static_cast<const Node*>(this)->findById(nodeId));
}

const Node* Node::findById(std::int32_t nodeId) const {
    if (id == nodeId) return this;
    for (const Node& child : children) {
        if (const Node* found = child.findById(nodeId)) return found;
    }
    return nullptr;
}

// The pointers refer to elements of the children vectors, so they dangle once such a vector
// reallocates.
void Node::collectNodes(std::set<const Node*>& out) const {
    out.insert(this);
    for (const Node& child : children) child.collectNodes(out);
}

void Node::meshIndexSet(std::unordered_set<std::int32_t>& out) const {
    if (meshIndex >= 0) out.insert(meshIndex);
    for (const Node& child : children) child.meshIndexSet(out);
}

// Transforms are not multiplied out: a parent scaled by 2 over a mesh child scaled by 0.5 still
// counts as transformed.
bool Node::hasTransformedMesh(bool inherited) const {
    const bool own = !isIdentityTransform();
    if (meshIndex >= 0 && (inherited || own)) return true;
    for (const Node& child : children) {
        if (child.hasTransformedMesh(inherited || own)) return true;
    }
    return false;
}

double largestPolarScale(const Eigen::Matrix4d& m) {
    const Eigen::Matrix3d a = m.block<3, 3>(0, 0);
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Vector3d sigma = svd.singularValues();
    const Eigen::Matrix3d& v = svd.matrixV();
    // A reflection stays in the scaling part: the rotation U V^T keeps a
    // positive determinant.
    if ((svd.matrixU() * v.transpose()).determinant() < 0) sigma[0] = -sigma[0];
    const Eigen::Matrix3d p = v * sigma.asDiagonal() * v.transpose();
    return std::max({p(0, 0), p(1, 1), p(2, 2)});
}

void Node::collectLargestInstanceScales(const Asset& asset, std::int32_t m, const Eigen::Matrix4d& parent,
                                        std::map<std::int32_t, double>& out) const {
    const Eigen::Matrix4d world = parent * getLocalTransform();
    if (meshIndex == m) out.emplace(id, largestPolarScale(world));
    for (const Node& child : children) child.collectLargestInstanceScales(asset, m, world, out);
}

// With table {0, -1, 1}, index 2 becomes 1 and index 1 becomes -1. Table entries are stored
// unchecked.
void Node::remapMeshIndices(const std::vector<std::int32_t>& table) {
    if (meshIndex >= 0) {
        meshIndex = std::size_t(meshIndex) < table.size() ? table[std::size_t(meshIndex)] : -1;
    }
    for (Node& child : children) child.remapMeshIndices(table);
}

void Node::clearSkinIndices() {
    skinIndex = -1;
    for (Node& child : children) child.clearSkinIndices();
}

} // namespace tsnx
