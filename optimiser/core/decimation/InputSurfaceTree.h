#pragma once
// The input surface of a decimation as it was before the first collapse,
// with a bounding-volume tree over its triangles: the distance from any
// point to the input, which a run needs to bound how far the output lies
// from it. Positions are kept in single precision (the distances it answers
// are compared with a share of the bounding-box diagonal), and the
// triangles in the tree's order, so that the copy costs 12 bytes a vertex
// and 12 a triangle besides the tree's nodes (one per 16 triangles). The
// tree is built on the first query: a run whose collapses never need it
// pays only for the copy.
#include <Eigen/Dense>

#include <cstdint>
#include <vector>

namespace tsn {

class InputSurfaceTree {
public:
    // Copies the triangles (three corner numbers each) over the positions
    // (three coordinates a vertex); triangles with a corner beyond the
    // positions are left out.
    void setUp(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices);
    bool empty() const { return triangles_.empty(); }
    std::size_t triangleCount() const { return triangles_.size(); }

    // The distance from p to the input, or cutoff when the input lies
    // farther (or is empty). With a positive enough, the walk ends at the
    // first triangle that close, whose distance is then returned: an upper
    // bound of the distance that is itself at most enough.
    double distance(const Eigen::Vector3d& p, double cutoff, double enough = 0.0);

private:
    struct Node {
        float lo[3], hi[3];
        std::uint32_t first; // a leaf's first triangle, or an inner node's second child
        std::uint32_t count; // triangles in a leaf, 0 for an inner node (its first child follows it)
    };
    struct Triangle {
        std::uint32_t corner[3];
    };
    void build();
    void buildRange(std::uint32_t begin, std::uint32_t end, std::size_t at);

    std::vector<float> positions_;
    std::vector<Triangle> triangles_;
    std::vector<Node> nodes_;
    bool built_ = false;
};

} // namespace tsn
