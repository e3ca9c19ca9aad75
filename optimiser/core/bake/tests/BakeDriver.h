/*
 * Gathers everything one bake needs in a BakeRun and runs the transfer over it, so a test only
 * supplies two scenes, an image size and a list of map kinds. prepareBake fills the run step by
 * step, each step reading what the one before left in it, and bake then hands its context to
 * transferMaps. The context points back into the run for its sources, its pixels and its coverage.
 * Between the two calls a test may redirect an output or replace a map. The triangle area helpers
 * serve the texel ratios of both meshes.
 */
#pragma once
// The bake of one size group as the tests run it: casters of source and
// target, the flattened target with its opposite half-edges and seam
// gutters, the UV scene, the texel ratios, one map per output, then the
// transfer.
#include "BakeTestScenes.h"
#include "bake/BakeScene.h"
#include "bake/MapTransfer.h"
#include "bake/SeamGutters.h"
#include "geometry/Halfedges.h"

#include <array>
#include <cmath>
#include <vector>

namespace tsn::test {

// context.sources and context.coverage point at members of this object, so a prepared run has to
// stay where it is until bake() is done. Use a new run for each prepareBake: outputs, maps and the
// UV layout are appended to, not reset.
struct BakeRun {
    BakeSources sources;
    BakeContext context;
    BakeScene uvLayout;
    UIntVector indices;
    DoubleVector positions;
    std::vector<std::vector<float>> pixels; // RGBA32F per output
    std::vector<std::uint8_t> coverage;
    TextureView coverageView;
    // Handed to transferMaps; the displacement test reads its low end from [0] and its high end
    // from [1].
    std::array<double, 2> range{0, 0};
};

// The 3-D area of triangle t, and the area of its (u, v) corners in a
// three-component UV array.
template <class Positions, class Indices>
double triangleArea3D(const Positions& p, const Indices& indices, std::size_t t) {
    // Half the length of the cross product of two edges. Corners (0, 0, 0), (2, 0, 0) and (0, 1,
    // 0) give cz = 2 and an area of 1.
    double e1[3], e2[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = p[3 * indices[3 * t + 1] + i] - p[3 * indices[3 * t] + i];
        e2[i] = p[3 * indices[3 * t + 2] + i] - p[3 * indices[3 * t] + i];
    }
    const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                 cz = e1[0] * e2[1] - e1[1] * e2[0];
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}
template <class UVs, class Indices>
double uvTriangleArea(const UVs& q, const Indices& indices, std::size_t t) {
    // The array has a stride of three, but the third component does not count towards the area.
    // The absolute value makes mirrored charts, which wind the other way, come out positive too.
    const auto a = 3 * indices[3 * t], b = 3 * indices[3 * t + 1], c = 3 * indices[3 * t + 2];
    return 0.5 * std::fabs((q[b] - q[a]) * (q[c + 1] - q[a + 1]) - (q[c] - q[a]) * (q[b + 1] - q[a + 1]));
}

// Sets up the run (false when a caster or the flattening fails); bake() then
// transfers into the float outputs.
inline bool prepareBake(const BakeScene& source, const BakeScene& target, std::uint64_t size, std::uint64_t samples,
                        const std::vector<BakeMapKind>& kinds, BakeRun& run, double cageDistance = 0.1,
                        std::uint64_t occlusionRays = 16) {
    run.sources.source = source.caster();
    run.sources.target = target.caster();
    if (!run.sources.source || !run.sources.target) return false;
    // Occlusion rays see the source alone, so the target's own surface cannot darken a texel.
    run.sources.occlusionCaster = run.sources.source;
    const double* lo = run.sources.source->boundsMin();
    const double* hi = run.sources.source->boundsMax();
    // Two measures of the source's box: its longest side sets the occlusion distance, its diagonal
    // the cage. The 2 x 2 x 0.3 plane with its box gives 0.2 for the first and about 0.284 for the
    // second.
    double extent = 0, diagonal = 0;
    for (int i = 0; i < 3; ++i) {
        extent = std::max(extent, hi[i] - lo[i]);
        diagonal += (hi[i] - lo[i]) * (hi[i] - lo[i]);
    }
    run.sources.occlusionDistance = 0.1 * extent;
    run.sources.occlusionRayCount = occlusionRays;

    UIntVector uvIndices;
    DoubleVector uvs;
    if (!flattenInstances(target.meshes, target.instances, run.indices, run.positions, &uvIndices, &uvs).ok()) {
        return false;
    }
    BakeContext& c = run.context;
    c.source = run.sources.source;
    c.target = run.sources.target;
    c.uvs.uvIndices.assign(uvIndices.begin(), uvIndices.end());
    c.uvs.uvs.assign(uvs.begin(), uvs.end());
    // The order matters: the gutters are built from the half-edges, and the layout below is copied
    // from the UVs once the gutters are in them.
    computeOppositeHalfedges(run.indices, run.positions.size() / 3, c.oppositeHalfedges, nullptr);
    addSeamGutters(run.indices, run.positions, c.uvs, c.oppositeHalfedges);
    // The (u, v, depth) triples serve as 3-D positions, which turns the lookup of a texel's
    // triangle into a ray cast.
    std::vector<double> layoutPositions(c.uvs.uvs.begin(), c.uvs.uvs.end());
    std::vector<std::uint32_t> layoutIndices(c.uvs.uvIndices.begin(), c.uvs.uvIndices.end());
    run.uvLayout.addShown(layoutPositions, layoutIndices);
    c.uvScene = run.uvLayout.caster();
    if (!c.uvScene) return false;

    const std::size_t triangles = run.indices.size() / 3;
    // One entry per real target triangle, none for gutters. A triangle without UV area keeps 1,
    // which avoids a division by zero. A 2 x 2 plane filling the unit UV square gets 4.
    c.targetTexelRatio.assign(triangles, 1.0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const double area = triangleArea3D(run.positions, run.indices, t);
        const double uvArea = uvTriangleArea(c.uvs.uvs, c.uvs.uvIndices, t);
        if (uvArea > 0) c.targetTexelRatio[t] = area / uvArea;
    }
    // The source's UV set 0, when it has one: UV area over 3-D area.
    UIntVector sourceIndices, sourceUVIndices;
    DoubleVector sourcePositions, sourceUVs;
    if (flattenInstances(source.meshes, source.instances, sourceIndices, sourcePositions, &sourceUVIndices,
                         &sourceUVs)
            .ok() &&
        !sourceUVIndices.empty()) {
        // This is the inverse sense of the target's ratio, so the product of the two is source UV
        // area per target UV area. Source triangles without area keep 1, and a source without UVs
        // adds no entry at all.
        std::vector<double> ratios(sourceIndices.size() / 3, 1.0);
        for (std::size_t t = 0; t < ratios.size(); ++t) {
            const double area = triangleArea3D(sourcePositions, sourceIndices, t);
            if (area > 0) ratios[t] = uvTriangleArea(sourceUVs, sourceUVIndices, t) / area;
        }
        c.sourceTexelRatio.push_back(std::move(ratios));
    }
    c.width = c.height = size;
    c.sampleCount = samples;
    c.maxCageDistance = std::sqrt(diagonal) * cageDistance;
    c.sources = &run.sources;
    // All buffers get their full size before the views below take pointers into them; resizing one
    // later would leave its view dangling.
    run.pixels.assign(kinds.size(), std::vector<float>(size * size * 4, 0.0f));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        TextureView out;
        out.width = out.height = size;
        out.format = RGBA32F;
        out.data = run.pixels[i].data();
        c.outputs.push_back(out);
        BakeMap map;
        // Only the kind is set. A map that reads textures or vertex colours has to be filled in by
        // the test before bake().
        map.kind = kinds[i];
        c.maps.push_back(map);
    }
    run.coverage.assign(size * size, 0);
    run.coverageView.width = run.coverageView.height = size;
    run.coverageView.format = R8;
    run.coverageView.data = run.coverage.data();
    c.coverage = &run.coverageView;
    return true;
}

// Needs a run for which prepareBake returned true.
inline void bake(BakeRun& run) { transferMaps(run.context, run.range, nullptr, false); }

} // namespace tsn::test
