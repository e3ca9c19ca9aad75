#pragma once
// A k-d tree (nanoflann, leaf size 10) over points of D coordinates (D = -1:
// the count given at run time) stored flat with a stride, for the radius searches of the welding routines.
// Points with a coordinate that is not finite never lie within any radius of
// another point, so they are kept out of the tree: a NaN or infinite
// coordinate could otherwise upset the tree's splits.
#include <nanoflann.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tsn {

template <int D>
class PointTree {
public:
    // values holds point i at values[stride * i + offset ...]; the array must
    // outlive the tree.
    PointTree(const double* values, std::size_t count, std::size_t dims, std::size_t stride)
        : cloud_{values, stride, dims, {}}, tree_(int(dims), cloud_, nanoflann::KDTreeSingleIndexAdaptorParams(10)) {
        cloud_.members.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (isFinitePoint(i)) cloud_.members.push_back(std::uint32_t(i));
        }
        tree_.buildIndex();
    }

    bool isFinitePoint(std::size_t i) const {
        for (std::size_t d = 0; d < cloud_.dims; ++d) {
            if (!std::isfinite(cloud_.values[cloud_.stride * i + d])) return false;
        }
        return true;
    }

    // Point numbers whose squared distance to point i is below squaredRadius
    // (point i itself included when finite), unsorted.
    void pointsNear(std::size_t i, double squaredRadius, std::vector<std::uint32_t>& found) {
        found.clear();
        if (!isFinitePoint(i)) return;
        matches_.clear();
        nanoflann::SearchParams params;
        params.sorted = false;
        tree_.radiusSearch(cloud_.values + cloud_.stride * i, squaredRadius, matches_, params);
        for (const auto& m : matches_) found.push_back(cloud_.members[m.first]);
    }

private:
    struct Cloud {
        const double* values;
        std::size_t stride;
        std::size_t dims;
        std::vector<std::uint32_t> members;
        std::size_t kdtree_get_point_count() const { return members.size(); }
        double kdtree_get_pt(std::size_t idx, std::size_t dim) const {
            return values[stride * members[idx] + dim];
        }
        template <class BBox>
        bool kdtree_get_bbox(BBox&) const { return false; }
    };
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, D, std::size_t>;

    Cloud cloud_;
    Tree tree_;
    std::vector<std::pair<std::size_t, double>> matches_;
};

// The squared radius within which two values count as the same: 2^-1022.
constexpr double kCoincidentSquaredDistance = 2.2250738585072014e-308;

} // namespace tsn
