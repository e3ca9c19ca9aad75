#pragma once
// Rays along z into a flat layout (a UV layout cast as a scene): the closest
// hit the whole scene gives, found in a small scene of the grid tile the ray
// starts over. Long thin triangles overlap the bounds of many others, so a
// ray into the whole scene meets hundreds of bounds; a tile holds only the
// triangles that reach into it, with their corners exactly as the whole
// scene stores them. A ray is answered from its tile only when every tile
// triangle has the ray's point clearly inside or clearly outside, by a
// margin far beyond the rounding of the single-precision tests: then both
// scenes meet exactly the triangles it lies inside, and a single nearest of
// them has the same distance and weights in both. A point near some
// triangle's outline (a shared edge, where the whole scene picks one of two
// by its own order, or an outline on which a bound of its tree lies) or
// several nearest hits are left to the whole scene.
#include "raycast/RayCasterEmbree.h"

#include <cstdint>
#include <vector>

namespace tsn {

class TiledLayoutScene {
public:
    // A grid of about `trianglesPerTile` triangles per tile, at most
    // maxSide x maxSide tiles, over the committed scene of `layout`.
    TiledLayoutScene(const RayCasterEmbree& layout, std::uint32_t trianglesPerTile = 8, std::uint32_t maxSide = 64);
    ~TiledLayoutScene();
    TiledLayoutScene(const TiledLayoutScene&) = delete;
    TiledLayoutScene& operator=(const TiledLayoutScene&) = delete;

    enum class Answer { Miss, Hit, Undecided };
    // The closest hit of the ray in the layout's any-face context, as
    // RayCasterEmbree::intersectAny gives it; Undecided when the ray is not
    // along z or its nearest hit is not single: cast it into the layout.
    // Safe from any number of threads.
    Answer intersect(const CasterRay& ray, RayHitInfo& hit) const;

    std::uint32_t side() const { return side_; }

private:
    // Per triangle its three edge lines a x + b y + c, positive inside and
    // measuring distance; flat for a triangle without area in the plane.
    struct Lines {
        double l[3][3];
        bool flat;
    };
    struct Tile {
        RTCScene scene = nullptr;
        std::vector<std::uint32_t> triangles; // tile primitive -> layout triangle
        std::vector<Lines> lines;
        bool failed = false;
        bool flat = false; // holds a triangle without area
    };
    std::uint32_t side_ = 0;
    double lo_[2] = {0, 0}, hi_[2] = {0, 0};
    double margin_ = 0; // of the tiles' triangle lists
    double clear_ = 0;  // of a point inside or outside a triangle
    double largest_ = 0; // coordinate magnitude of the layout
    std::vector<Tile> tiles_;
};

} // namespace tsn
