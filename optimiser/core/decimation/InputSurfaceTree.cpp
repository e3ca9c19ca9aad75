#include "decimation/InputSurfaceTree.h"

#include "base/ParallelWork.h"
#include "base/TriangleDistance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsn {
namespace {

constexpr std::uint32_t kLeafSize = 16;
// Ranges at least this long build their halves as tasks of their own.
constexpr std::uint32_t kTaskSize = 1u << 16;

// The nodes of a tree over count triangles (each inner node splits its
// range in the middle): known ahead, so that the halves of a range can be
// built side by side into their places.
std::size_t nodesOver(std::uint32_t count) {
    if (count <= kLeafSize) return 1;
    return 1 + nodesOver(count / 2) + nodesOver(count - count / 2);
}

} // namespace

void InputSurfaceTree::setUp(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
    const std::size_t vertices = positions.size() / 3;
    positions_.assign(positions.begin(), positions.begin() + std::ptrdiff_t(3 * vertices));
    triangles_.clear();
    nodes_.clear();
    built_ = false;
    std::size_t kept = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        kept += indices[t] < vertices && indices[t + 1] < vertices && indices[t + 2] < vertices ? 1 : 0;
    triangles_.reserve(kept);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        if (indices[t] < vertices && indices[t + 1] < vertices && indices[t + 2] < vertices)
            triangles_.push_back(Triangle{{indices[t], indices[t + 1], indices[t + 2]}});
}

void InputSurfaceTree::build() {
    built_ = true;
    const std::uint32_t count = std::uint32_t(triangleCount());
    if (count == 0) return;
    nodes_.resize(nodesOver(count));
#pragma omp parallel num_threads(parallelThreads(count, kTaskSize))
#pragma omp single
    buildRange(0, count, 0);
}

// The node at `at` over triangles_[begin, end), which it sorts in place: split at
// the median of the longest side of its centres' box, down to leaves of
// kLeafSize triangles. Ties are broken by the corners, so that the tree does
// not depend on the library's partition.
void InputSurfaceTree::buildRange(std::uint32_t begin, std::uint32_t end, std::size_t at) {
    Node node;
    float clo[3], chi[3];
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = clo[k] = std::numeric_limits<float>::infinity();
        node.hi[k] = chi[k] = -std::numeric_limits<float>::infinity();
    }
    // Three times the centre, on one axis.
    auto centre = [&](const Triangle& t, int k) {
        return positions_[3 * std::size_t(t.corner[0]) + std::size_t(k)] +
               positions_[3 * std::size_t(t.corner[1]) + std::size_t(k)] +
               positions_[3 * std::size_t(t.corner[2]) + std::size_t(k)];
    };
    for (std::uint32_t i = begin; i < end; ++i) {
        const Triangle& t = triangles_[i];
        for (int j = 0; j < 3; ++j) {
            const float* q = positions_.data() + 3 * std::size_t(t.corner[j]);
            for (int k = 0; k < 3; ++k) {
                node.lo[k] = std::min(node.lo[k], q[k]);
                node.hi[k] = std::max(node.hi[k], q[k]);
            }
        }
        for (int k = 0; k < 3; ++k) {
            clo[k] = std::min(clo[k], centre(t, k));
            chi[k] = std::max(chi[k], centre(t, k));
        }
    }
    if (end - begin <= kLeafSize) {
        node.first = begin;
        node.count = end - begin;
        nodes_[at] = node;
        return;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(triangles_.begin() + begin, triangles_.begin() + middle, triangles_.begin() + end,
                     [&](const Triangle& x, const Triangle& y) {
                         const float cx = centre(x, axis), cy = centre(y, axis);
                         if (cx != cy) return cx < cy;
                         return std::lexicographical_compare(x.corner, x.corner + 3, y.corner, y.corner + 3);
                     });
    node.first = std::uint32_t(at + 1 + nodesOver(middle - begin));
    node.count = 0;
    nodes_[at] = node;
    // The halves touch disjoint ranges of the triangles and of the nodes.
    if (end - begin >= kTaskSize) {
#pragma omp task default(shared) firstprivate(begin, middle, at)
        buildRange(begin, middle, at + 1);
        buildRange(middle, end, node.first);
#pragma omp taskwait
    } else {
        buildRange(begin, middle, at + 1);
        buildRange(middle, end, node.first);
    }
}

double InputSurfaceTree::distance(const Eigen::Vector3d& p, double cutoff, double enough) {
    if (!built_) build();
    if (nodes_.empty()) return cutoff;
    double best = cutoff * cutoff;
    const double stop = enough * enough;
    auto boxDistance = [&](const Node& n) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = std::max({double(n.lo[k]) - p[k], p[k] - double(n.hi[k]), 0.0});
            sum += d * d;
        }
        return sum;
    };
    auto corner = [&](const Triangle& t, int k) {
        const float* q = positions_.data() + 3 * std::size_t(t.corner[k]);
        return Eigen::Vector3d(q[0], q[1], q[2]);
    };
    // Depth-first, the nearer child first; a node's entry holds the squared
    // distance to its box, measured when its parent was opened.
    std::pair<std::uint32_t, double> stack[64];
    int top = 0;
    stack[top++] = {0u, boxDistance(nodes_[0])};
    while (top > 0 && best > stop) {
        const auto [at, gap] = stack[--top];
        if (!(gap < best)) continue;
        const Node& n = nodes_[at];
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Triangle& t = triangles_[i];
                best = std::min(best, offsetFromTriangle(p, corner(t, 0), corner(t, 1), corner(t, 2)).squaredNorm());
            }
            continue;
        }
        const std::uint32_t left = std::uint32_t(at) + 1, right = n.first;
        const double dl = boxDistance(nodes_[left]), dr = boxDistance(nodes_[right]);
        if (top + 2 > 64) continue; // deeper than a tree over 2^32 triangles
        if (dl < dr) {
            stack[top++] = {right, dr};
            stack[top++] = {left, dl};
        } else {
            stack[top++] = {left, dl};
            stack[top++] = {right, dr};
        }
    }
    return std::min(std::sqrt(best), cutoff);
}

} // namespace tsn
