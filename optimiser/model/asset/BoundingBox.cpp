// Boxes of position arrays, meshes and the asset's scene, and the quarter
// turn of a node about its X axis.
#include "asset/BoundingBox.h"
#include "asset/Asset.h"

#include <cmath>

namespace tsnx {

// Positions are packed as x, y, z. The integer division leaves out an incomplete triple at the
// end, and an empty array gives no iterations.
void translatePositions(tsn::DoubleVector& positions, const double offset[3]) {
    const std::size_t n = positions.size() / 3;
    double* p = positions.data();
    for (std::size_t v = 0; v < n; ++v) {
        p[3 * v] += offset[0];
        p[3 * v + 1] += offset[1];
        p[3 * v + 2] += offset[2];
    }
}

void positionsBoundingBox(const tsn::DoubleVector& positions, BoundingBox& box) {
    box.reset();
    const std::size_t n = positions.size() / 3;
    const double* p = positions.data();
    for (std::size_t v = 0; v < n; ++v) box.grow(p[3 * v], p[3 * v + 1], p[3 * v + 2]);
}

// Does not reset the box, unlike positionsBoundingBox, so one box can collect many meshes. Only
// the 3x3 part and the translation are used; the bottom row of the matrix is ignored.
void transformedBoundingBox(const tsn::DoubleVector& positions, const Eigen::Matrix4d& transform, BoundingBox& box) {
    const std::size_t n = positions.size() / 3;
    const double* p = positions.data();
    const Eigen::Matrix3d linear = transform.block<3, 3>(0, 0);
    const Eigen::Vector3d offset = transform.block<3, 1>(0, 3);
    for (std::size_t v = 0; v < n; ++v) {
        const Eigen::Vector3d q = linear * Eigen::Vector3d(p[3 * v], p[3 * v + 1], p[3 * v + 2]) + offset;
        box.grow(q.x(), q.y(), q.z());
    }
}

// The box is reset first, so a mesh without indices or positions yields the empty box. Otherwise
// all positions count, even those that no triangle uses.
void Mesh::boundingBox(BoundingBox& box) const {
    box.reset();
    if (indices.empty() || !positions) return;
    positionsBoundingBox(*positions, box);
}

void Mesh::transformedBoundingBox(const double transform[16], BoundingBox& box) const {
    if (indices.empty() || !positions) return;
    // The qualifier is needed because the member of the same name hides the free function. The 16
    // doubles are read column by column, Eigen's default order, which is also what world.data()
    // supplies.
    tsnx::transformedBoundingBox(*positions, Eigen::Map<const Eigen::Matrix4d>(transform), box);
}

void Asset::accumulateBoundingBox(const Node& node, const Eigen::Matrix4d& parent, BoundingBox& box) const {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.meshIndex >= 0 && std::size_t(node.meshIndex) < meshes.size() && meshes[std::size_t(node.meshIndex)]) {
        meshes[std::size_t(node.meshIndex)]->transformedBoundingBox(world.data(), box);
    }
    for (const Node& child : node.children) accumulateBoundingBox(child, world, box);
}

// The box is grown, not reset, so the caller must pass an empty one to get the scene alone.
void Asset::boundingBox(BoundingBox& box) const { accumulateBoundingBox(root, Eigen::Matrix4d::Identity(), box); }

// Works from boxes already computed in each mesh's own space, with meshBoxes[i] for meshes[i], so
// no vertices are visited.
void Asset::nodeBoxesBoundingBox(const Node& node, const Eigen::Matrix4d& parent,
                                 const std::vector<BoundingBox>& meshBoxes, BoundingBox& box) const {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    const std::size_t m = std::size_t(node.meshIndex);
    // The sign of meshIndex is tested before m is used, as a negative index would have wrapped to
    // a huge value. A mesh without indices must be skipped: the corners of an empty box lie at the
    // largest doubles and would blow up the result.
    if (node.meshIndex >= 0 && m < meshes.size() && m < meshBoxes.size() && meshes[m] && !meshes[m]->indices.empty()) {
        const BoundingBox& own = meshBoxes[m];
        for (const auto& corner : {own.min, own.max}) {
            const Eigen::Vector4d q = world * Eigen::Vector4d(corner[0], corner[1], corner[2], 1);
            box.grow(q.x(), q.y(), q.z());
        }
    }
    for (const Node& child : node.children) nodeBoxesBoundingBox(child, world, meshBoxes, box);
}

// Turns the node's content by -90 degrees about its X axis, before the node's own transform. Child
// nodes turn with it, as their world matrices build on this one.
void Node::rotateQuarterTurnX() {
    // The bits of the double-precision sine and cosine of 45 degrees; the
    // matrix form uses the double cosine of 90 degrees, which is not 0.
    constexpr double s = 0.7071067811865475;
    constexpr double c = 0.7071067811865476;
    // Eigen's constructor takes w first. An identity rotation becomes w = c, x = -s; translation
    // and scale stay as they are.
    if (transformMode == TrsForm) {
        const double x = rotation.x(), y = rotation.y(), z = rotation.z(), w = rotation.w();
        // q * (-s, 0, 0, c): a turn of -90 degrees about X before the node's own rotation.
        rotation = Eigen::Quaterniond(c * w + s * x, c * x - s * w, c * y - s * z, c * z + s * y);
        return;
    }
    constexpr double e = 6.123233995736766e-17;
    // The columns show where the axes go: Y to -Z and Z to Y, apart from the tiny e. Multiplying
    // on the right applies the turn first.
    Eigen::Matrix4d r = Eigen::Matrix4d::Identity();
    r(1, 1) = e;
    r(2, 1) = -1;
    r(1, 2) = 1;
    r(2, 2) = e;
    matrix = matrix * r;
}

} // namespace tsnx
