#include "decimation/InputSurfaceTree.h"

#include "base/HugePages.h"
#include "base/ParallelWork.h"
#include "base/TriangleDistance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tsn {
namespace {

constexpr std::uint32_t kLeafSize = 16;
// Ranges at least this long build their halves as tasks of their own.
constexpr std::uint32_t kTaskSize = 1u << 16;
// Blocks start on 16 bytes: their places are counted in units of four floats.
constexpr std::size_t kBlockUnit = 4;

// The inner nodes of a tree over count triangles (each splits its range in
// the middle): known ahead, so that the halves of a range can be built side
// by side into their places.
std::size_t innerNodesOver(std::uint32_t count) {
    if (count <= kLeafSize) return 0;
    return 1 + innerNodesOver(count / 2) + innerNodesOver(count - count / 2);
}

} // namespace

// What the build reads: the caller's arrays, and per triangle its number
// and three times its centre, sorted into the tree's order (side by side,
// so that the sorts read no other memory).
struct InputSurfaceTree::Build {
    struct Item {
        float centre[3];
        std::uint32_t triangle;
    };
    const std::vector<double>& positions;
    const std::vector<std::uint32_t>& indices;
    std::vector<Item> items;

    const std::uint32_t* cornersOf(std::uint32_t t) const { return indices.data() + 3 * std::size_t(t); }
    // A vertex's coordinate in single precision, as the tree keeps it.
    float coordinate(std::uint32_t v, int k) const { return float(positions[3 * std::size_t(v) + std::size_t(k)]); }
};

void InputSurfaceTree::setUp(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
    root_ = Child{};
    nodes_.clear();
    blocks_.reset();
    triangleCount_ = 0;
    extent_ = 0.0;
    const std::size_t vertices = positions.size() / 3;
    Build build{positions, indices, {}};
    std::size_t kept = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        kept += indices[t] < vertices && indices[t + 1] < vertices && indices[t + 2] < vertices ? 1 : 0;
    if (kept == 0) return;
    if (kept > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many triangles for the input surface tree");
    build.items.resize(kept);
    {
        std::size_t at = 0;
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
            if (indices[t] < vertices && indices[t + 1] < vertices && indices[t + 2] < vertices)
                build.items[at++].triangle = std::uint32_t(t / 3);
    }
    const auto count = std::uint32_t(kept);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(count, kTaskSize))
    for (std::size_t i = 0; i < kept; ++i) {
        Build::Item& item = build.items[i];
        const std::uint32_t* corner = build.cornersOf(item.triangle);
        for (int k = 0; k < 3; ++k)
            item.centre[k] = build.coordinate(corner[0], k) + build.coordinate(corner[1], k) + build.coordinate(corner[2], k);
    }
    triangleCount_ = kept;
    extent_ = 0.0;
    for (std::size_t i = 0; i < positions.size() / 3 * 3; ++i)
        extent_ = std::max(extent_, std::abs(double(float(positions[i]))));
    // The nodes and blocks are read at random by every query: on huge
    // pages their walks miss the address cache far less often.
    const std::size_t inner = innerNodesOver(count);
    reserveWithHugePages(nodes_, inner, inner);
    nodes_.resize(inner);
#pragma omp parallel num_threads(parallelThreads(count, kTaskSize))
#pragma omp single
    root_ = buildRange(build, 0, count, 0);
    fillBlocks(build);
}

// The node over build.items[begin, end), which it sorts in place: a leaf of
// up to kLeafSize triangles, or the inner node at `at`, split at the median
// of the longest side of its centres' box. Ties are broken by the corners
// and then the triangle numbers, so that the tree does not depend on the
// library's partition. An inner node's box is its children's together. A
// leaf's block is filled afterwards (fillBlocks); until then its first holds
// its first item.
InputSurfaceTree::Child InputSurfaceTree::buildRange(Build& build, std::uint32_t begin, std::uint32_t end,
                                                     std::size_t at) {
    Child node;
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = std::numeric_limits<float>::infinity();
        node.hi[k] = -std::numeric_limits<float>::infinity();
    }
    std::vector<Build::Item>& items = build.items;
    if (end - begin <= kLeafSize) {
        for (std::uint32_t i = begin; i < end; ++i) {
            const std::uint32_t* corner = build.cornersOf(items[i].triangle);
            for (int j = 0; j < 3; ++j) {
                for (int k = 0; k < 3; ++k) {
                    const float q = build.coordinate(corner[j], k);
                    node.lo[k] = std::min(node.lo[k], q);
                    node.hi[k] = std::max(node.hi[k], q);
                }
            }
        }
        node.first = begin;
        node.count = end - begin;
        return node;
    }
    float clo[3], chi[3];
    for (int k = 0; k < 3; ++k) {
        clo[k] = std::numeric_limits<float>::infinity();
        chi[k] = -std::numeric_limits<float>::infinity();
    }
    for (std::uint32_t i = begin; i < end; ++i) {
        for (int k = 0; k < 3; ++k) {
            clo[k] = std::min(clo[k], items[i].centre[k]);
            chi[k] = std::max(chi[k], items[i].centre[k]);
        }
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(items.begin() + begin, items.begin() + middle, items.begin() + end,
                     [&](const Build::Item& x, const Build::Item& y) {
                         const float cx = x.centre[axis], cy = y.centre[axis];
                         if (cx != cy) return cx < cy;
                         const std::uint32_t *cornerX = build.cornersOf(x.triangle), *cornerY = build.cornersOf(y.triangle);
                         if (!std::equal(cornerX, cornerX + 3, cornerY))
                             return std::lexicographical_compare(cornerX, cornerX + 3, cornerY, cornerY + 3);
                         return x.triangle < y.triangle;
                     });
    // The first half's inner nodes follow this one, the second half's
    // follow those.
    const std::size_t second = at + 1 + innerNodesOver(middle - begin);
    Node& inner = nodes_[at];
    // The halves touch disjoint ranges of the triangles and of the nodes.
    if (end - begin >= kTaskSize) {
#pragma omp task default(shared) firstprivate(begin, middle, at)
        inner.child[0] = buildRange(build, begin, middle, at + 1);
        inner.child[1] = buildRange(build, middle, end, second);
#pragma omp taskwait
    } else {
        inner.child[0] = buildRange(build, begin, middle, at + 1);
        inner.child[1] = buildRange(build, middle, end, second);
    }
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = std::min(inner.child[0].lo[k], inner.child[1].lo[k]);
        node.hi[k] = std::max(inner.child[0].hi[k], inner.child[1].hi[k]);
    }
    node.first = std::uint32_t(at);
    node.count = 0;
    return node;
}

// Each leaf's block, in the nodes' order (near leaves side by side): its
// vertices in the order its triangles first use them, then the triangles'
// corners as places in that list. The leaves are measured and then filled
// side by side, each block at the place the sizes before it give.
void InputSurfaceTree::fillBlocks(const Build& build) {
    std::vector<Child*> leaves;
    leaves.reserve(nodes_.size() + 1);
    if (root_.count > 0) leaves.push_back(&root_);
    for (Node& n : nodes_)
        for (Child& c : n.child)
            if (c.count > 0) leaves.push_back(&c);
    // A leaf's vertices (into local) and its corners as places among them.
    auto gather = [&build](const Child& leaf, std::uint32_t* local, std::uint8_t* corners) {
        std::uint32_t used = 0;
        for (std::uint32_t i = 0; i < leaf.count; ++i) {
            const std::uint32_t* corner = build.cornersOf(build.items[leaf.first + i].triangle);
            for (int k = 0; k < 3; ++k) {
                std::uint32_t at = 0;
                while (at < used && local[at] != corner[k]) ++at;
                if (at == used) local[used++] = corner[k];
                corners[3 * i + std::uint32_t(k)] = std::uint8_t(at);
            }
        }
        return used;
    };
    auto unitsOf = [](std::uint32_t triangles, std::uint32_t vertices) {
        const std::size_t bytes = 12 * std::size_t(vertices) + 3 * std::size_t(triangles);
        return (bytes + 4 * kBlockUnit - 1) / (4 * kBlockUnit);
    };
    const std::size_t count = leaves.size();
    const int threads = parallelThreads(count, 1u << 10);
    std::vector<std::size_t> start(count + 1, 0);
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t local[3 * kLeafSize];
        std::uint8_t corners[3 * kLeafSize];
        start[i + 1] = unitsOf(leaves[i]->count, gather(*leaves[i], local, corners));
    }
    for (std::size_t i = 0; i < count; ++i) start[i + 1] += start[i];
    if (start[count] > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many triangles for the input surface tree");
    // Left uninitialised: the threads fault the pages in as they fill the
    // blocks (a block's padding is never read).
    blocks_.reset(new float[kBlockUnit * start[count]]);
    adviseHugePages(blocks_.get(), sizeof(float) * kBlockUnit * start[count]);
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t local[3 * kLeafSize];
        std::uint8_t corners[3 * kLeafSize];
        Child& leaf = *leaves[i];
        const std::uint32_t triangles = leaf.count, vertices = gather(leaf, local, corners);
        float* block = blocks_.get() + kBlockUnit * start[i];
        for (std::uint32_t v = 0; v < vertices; ++v)
            for (int k = 0; k < 3; ++k) block[3 * v + std::uint32_t(k)] = build.coordinate(local[v], k);
        std::memcpy(block + 3 * vertices, corners, 3 * std::size_t(triangles));
        leaf.first = std::uint32_t(start[i]);
        leaf.count = triangles | vertices << 8;
    }
}

double InputSurfaceTree::distance(const Eigen::Vector3d& p, double cutoff, double enough) const {
    if (triangleCount_ == 0) return cutoff;
    double best = cutoff * cutoff;
    const double stop = enough * enough;
    // The squared distance beyond which a triangle's box shows that it
    // lies farther than the nearest so far (squared, best): its root plus a
    // margin of a millionth of the coordinates' size.
    const double margin = 1e-6 * (extent_ + p.cwiseAbs().maxCoeff());
    auto farEnough = [margin](double nearest) {
        const double root = std::sqrt(nearest) + margin;
        return root * root;
    };
    auto boxDistance = [&](const Child& n) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = std::max({double(n.lo[k]) - p[k], p[k] - double(n.hi[k]), 0.0});
            sum += d * d;
        }
        return sum;
    };
    // What opening a node reads first: its line, or its block's first lines.
    auto prefetch = [this](const Child& n) {
        if (n.count == 0) {
            __builtin_prefetch(nodes_.data() + n.first);
            return;
        }
        const float* block = blocks_.get() + kBlockUnit * std::size_t(n.first);
        __builtin_prefetch(block);
        __builtin_prefetch(block + 16);
        __builtin_prefetch(block + 32);
        __builtin_prefetch(block + 48);
    };
    // Depth-first, the nearer child first; an entry holds a node and the
    // squared distance to its box, measured when its parent was opened.
    struct Entry {
        const Child* node;
        double gap;
    };
    Entry stack[64];
    int top = 0;
    stack[top++] = {&root_, boxDistance(root_)};
    while (top > 0 && best > stop) {
        const Entry entry = stack[--top];
        if (!(entry.gap < best)) continue;
        const Child& n = *entry.node;
        if (n.count > 0) {
            const float* block = blocks_.get() + kBlockUnit * std::size_t(n.first);
            const std::uint32_t triangles = n.count & 0xFFu, vertices = n.count >> 8;
            const auto* corners = reinterpret_cast<const std::uint8_t*>(block + 3 * vertices);
            auto corner = [block](std::uint8_t v) {
                const float* q = block + 3 * std::uint32_t(v);
                return Eigen::Vector3d(q[0], q[1], q[2]);
            };
            // Each vertex's offset from p, per axis: a triangle lies no
            // nearer than the box of its corners, so one whose box lies
            // clearly beyond the nearest so far cannot lower it and is not
            // measured (most of a leaf's triangles, once its nearest is
            // known). The margin lies far above the rounding of the exact
            // test, so the distance found is the same as with every
            // triangle measured.
            double offset[3][3 * kLeafSize];
            for (std::uint32_t v = 0; v < vertices; ++v)
                for (int k = 0; k < 3; ++k) offset[k][v] = double(block[3 * v + std::uint32_t(k)]) - p[k];
            double beyond = farEnough(best);
            for (std::uint32_t i = 0; i < triangles; ++i) {
                const std::uint8_t* t = corners + 3 * i;
                double gap = 0.0;
                for (int k = 0; k < 3; ++k) {
                    const double x = offset[k][t[0]], y = offset[k][t[1]], z = offset[k][t[2]];
                    const double below = std::min({x, y, z}), above = std::max({x, y, z});
                    const double g = std::max({below, -above, 0.0});
                    gap += g * g;
                }
                if (gap > beyond) continue;
                const double d = offsetFromTriangle(p, corner(t[0]), corner(t[1]), corner(t[2])).squaredNorm();
                if (d < best) {
                    best = d;
                    beyond = farEnough(best);
                }
            }
            continue;
        }
        const Node& inner = nodes_[n.first];
        const Child &left = inner.child[0], &right = inner.child[1];
        const double dl = boxDistance(left), dr = boxDistance(right);
        if (top + 2 > 64) continue; // deeper than a tree over 2^32 triangles
        // The nearer child is opened next: its content is asked for now.
        if (dl < dr) {
            if (dl < best) prefetch(left);
            stack[top++] = {&right, dr};
            stack[top++] = {&left, dl};
        } else {
            if (dr < best) prefetch(right);
            stack[top++] = {&left, dl};
            stack[top++] = {&right, dr};
        }
    }
    return std::min(std::sqrt(best), cutoff);
}

} // namespace tsn
