#pragma once
// The input surface of a decimation as it was before the first collapse,
// with a bounding-volume tree over its triangles: the distance from any
// point to the input, which a run needs to bound how far the output lies
// from it. The tree is built when the run is set up, from the positions and
// corners as they are then (a run moves the one and renumbers the other).
// Each leaf of up to 16 triangles keeps its own block: the positions of the
// vertices its triangles use, in single precision (the distances it answers
// are compared with a share of the bounding-box diagonal), and per triangle
// its three corners as numbers into that block. A query thus reads one
// block per leaf instead of a triangle's corner numbers and each corner's
// position at places all over the input, and the whole costs about 13
// bytes a triangle besides the nodes (one per 16 triangles).
#include <Eigen/Dense>

#include <cstdint>
#include <memory>
#include <vector>

namespace tsn {

class InputSurfaceTree {
public:
    // Builds the tree over the triangles (three corner numbers each) over
    // the positions (three coordinates a vertex); triangles with a corner
    // beyond the positions are left out. Neither array is kept.
    void setUp(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices);
    bool empty() const { return triangleCount_ == 0; }
    std::size_t triangleCount() const { return triangleCount_; }

    // The distance from p to the input, or cutoff when the input lies
    // farther (or is empty). With a positive enough, the walk ends at the
    // first leaf with a triangle that close, whose distance is then
    // returned: an upper bound of the distance that is itself at most
    // enough.
    double distance(const Eigen::Vector3d& p, double cutoff, double enough = 0.0) const;

private:
    // A node's box and where its content lies: an inner node's number, or
    // a leaf's block (its start in 16-byte units of blocks_) with its
    // triangles, and its vertices times 256.
    struct Child {
        float lo[3], hi[3];
        std::uint32_t first;
        std::uint32_t count; // 0 for an inner node
    };
    // An inner node holds its two children's boxes side by side, in one
    // cache line: opening it reads that line only.
    struct alignas(64) Node {
        Child child[2];
    };
    struct Build;
    Child buildRange(Build& build, std::uint32_t begin, std::uint32_t end, std::size_t at);
    void fillBlocks(const Build& build);

    Child root_{};
    std::vector<Node> nodes_;
    // The leaves' blocks, each starting on 16 bytes: the vertices'
    // coordinates, then three corner bytes a triangle.
    std::unique_ptr<float[]> blocks_;
    std::size_t triangleCount_ = 0;
    double extent_ = 0.0; // the largest coordinate's size
};

} // namespace tsn
