#pragma once
// Whether a collapse opens the surface where the mesh is drawn: over
// positions welded by value, an edge that two triangles shared before and
// only one shares after. Without the weld, the copies of a point stay apart
// in the index and each lies on open edges of its own; the surface they draw
// together is closed there, and a collapse that moves some copies and not
// the others, or removes the triangles on one copy's side of a seam and not
// the other's, slits it open while the indexed mesh looks whole to every
// other test.
#include "decimation/DecimationContext.h"
#include "decimation/SurfaceBound.h"

#include <Eigen/Dense>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tsn {

// The live vertices at each place, kept as the collapses move them: copies
// of a point that no seam ring links (any more) are found by where they lie.
class CoincidentVertices {
public:
    void setUp(const DecimationContext& c);
    bool active() const { return !at_.empty(); }
    void move(std::uint32_t v, const Eigen::Vector3d& from, const Eigen::Vector3d& to);
    // Appends the vertices at p.
    void find(const Eigen::Vector3d& p, std::vector<std::uint32_t>& out) const;

private:
    using Place = std::array<std::uint64_t, 3>;
    struct PlaceHash {
        std::size_t operator()(const Place& p) const;
    };
    static Place placeOf(const Eigen::Vector3d& p);
    std::unordered_multimap<Place, std::uint32_t, PlaceHash> at_;
};

struct SurfaceOpening {
    // The collapse leaves an edge with one triangle where each edge it comes
    // from had two or more (it was not an open edge already).
    bool opens = false;
    // Triangles the collapse leaves with two corners at one place that it
    // does not remove: the result drops them, so the run counts them gone.
    std::vector<std::uint32_t> flattened;
};

// Weighs the collapse that moves the given vertices (representatives) and
// removes the triangles of the first `lists` removed lists; the first
// 2 * pairs moves are the ends of the collapsing edges, two by two. The triangles
// weighed are those around the moved vertices and around every other vertex
// at their places, before and after (its seam ring's copies, and with
// c.coincident every vertex there), so that each edge that ends at a moved
// place is seen with all of its triangles.
void weighSurfaceOpening(DecimationContext& c, const std::vector<SurfaceBound::Move>& moves, std::size_t pairs,
                         const std::vector<std::vector<std::uint32_t>>& removed, std::size_t lists,
                         SurfaceOpening& result);

} // namespace tsn
