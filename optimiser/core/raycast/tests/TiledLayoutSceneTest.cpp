#include "raycast/TiledLayoutScene.h"

#include "RaycastTestScenes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tsn {
namespace {

// A layout of long slivers over the unit square (a fan of thin triangles
// from each corner), a grid of right triangles whose shared edges and corners
// lie on the dyadic sample points, and two sloped strips below it that
// overlap each other and the grid's border, as seam gutters do.
test::TestScene makeLayout() {
    std::vector<double> p;
    std::vector<std::uint32_t> t;
    auto vertex = [&](double x, double y, double z) {
        p.insert(p.end(), {x, y, z});
        return std::uint32_t(p.size() / 3 - 1);
    };
    for (int k = 0; k < 64; ++k) {
        const double a = k / 64.0, b = (k + 1) / 64.0;
        const std::uint32_t o = vertex(0, 0, 0), i = vertex(1, a, 0), j = vertex(1, b, 0);
        t.insert(t.end(), {o, i, j});
        const std::uint32_t q = vertex(1, 1, 0), r = vertex(a, 0, 0), s = vertex(b, 0, 0);
        t.insert(t.end(), {q, s, r});
    }
    const int n = 8;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double x0 = 1.25 + x / 8.0, y0 = y / 8.0, x1 = x0 + 1 / 8.0, y1 = y0 + 1 / 8.0;
            const std::uint32_t a = vertex(x0, y0, 0), b = vertex(x1, y0, 0), c = vertex(x1, y1, 0),
                                d = vertex(x0, y1, 0);
            t.insert(t.end(), {a, b, c, a, c, d});
        }
    const std::uint32_t g0 = vertex(2.125, 0, 0), g1 = vertex(2.5, 0, -0.3), g2 = vertex(2.125, 1, 0);
    t.insert(t.end(), {g0, g1, g2});
    const std::uint32_t h0 = vertex(2.0, 0, -0.01), h1 = vertex(2.375, 0.5, -0.2), h2 = vertex(2.0, 1, -0.01);
    t.insert(t.end(), {h0, h1, h2});
    test::TestScene scene;
    scene.addShown(p, t);
    return scene;
}

CasterRay down(double x, double y, std::uint32_t excluded = 0xFFFFFFFFu) {
    CasterRay ray = layoutLookupRay(x, y);
    ray.excluded = excluded;
    return ray;
}

TEST(TiledLayoutSceneTest, AnswersAsTheWholeLayoutOrLeavesTheRayToIt) {
    const test::TestScene scene = makeLayout();
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(scene.meshes, scene.instances).code(), 0);
    // Tiles of about two triangles, and a single tile.
    for (std::uint32_t perTile : {2u, 100000u}) {
        const TiledLayoutScene tiles(caster, perTile);
        std::vector<CasterRay> rays;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> x(-0.2, 2.8), y(-0.2, 1.2);
        for (int k = 0; k < 4000; ++k) rays.push_back(down(x(random), y(random)));
        // Dyadic points: the grid's edges, diagonals and corners, and the
        // slivers' shared corners.
        for (int i = 0; i <= 16; ++i)
            for (int j = 0; j <= 16; ++j) rays.push_back(down(1.25 + i / 16.0, j / 16.0));
        for (int k = 0; k <= 64; ++k) rays.push_back(down(1.0, k / 64.0));
        // Rays that skip the triangle they name.
        for (std::uint32_t k = 0; k < 140; ++k) rays.push_back(down(1.25 + (k % 8) / 8.0 + 0.05, 0.03 + k / 160.0, k));
        int hits = 0, undecided = 0, misses = 0;
        for (const CasterRay& ray : rays) {
            RayHitInfo whole, tiled;
            const bool hit = caster.intersectAny(ray, whole);
            const TiledLayoutScene::Answer answer = tiles.intersect(ray, tiled);
            const std::string where = std::to_string(ray.origin[0]) + ", " + std::to_string(ray.origin[1]);
            if (answer == TiledLayoutScene::Answer::Undecided) {
                ++undecided;
                continue;
            }
            ASSERT_EQ(answer == TiledLayoutScene::Answer::Hit, hit) << where;
            if (!hit) {
                ++misses;
                continue;
            }
            ++hits;
            EXPECT_EQ(tiled.triangle, whole.triangle) << where;
            EXPECT_EQ(tiled.distance, whole.distance) << where;
            EXPECT_EQ(tiled.u, whole.u) << where;
            EXPECT_EQ(tiled.v, whole.v) << where;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(tiled.normal[k], whole.normal[k]) << where;
        }
        // Most rays are answered by their tile; those near an outline (the
        // shared edges and corners, and the slivers' apexes, where many
        // outlines meet) are left to the whole layout.
        EXPECT_GT(hits, 1000) << perTile;
        EXPECT_GT(misses, 100) << perTile;
        EXPECT_GT(undecided, 0) << perTile;
        EXPECT_LT(undecided, int(rays.size()) / 4) << perTile;
    }
}

TEST(TiledLayoutSceneTest, RaysNotAlongZAndEmptyLayoutsAreLeftOrMissed) {
    const test::TestScene scene = makeLayout();
    RayCasterEmbree caster;
    ASSERT_EQ(caster.build(scene.meshes, scene.instances).code(), 0);
    const TiledLayoutScene tiles(caster);
    CasterRay slanted = down(0.5, 0.25);
    slanted.direction[0] = 0.1;
    RayHitInfo hit;
    EXPECT_EQ(int(tiles.intersect(slanted, hit)), int(TiledLayoutScene::Answer::Undecided));
    CasterRay notCastable = down(0.5, 0.25);
    notCastable.origin[0] = std::nan("");
    EXPECT_EQ(int(tiles.intersect(notCastable, hit)), int(TiledLayoutScene::Answer::Miss));

    RayCasterEmbree unbuilt;
    const TiledLayoutScene none(unbuilt);
    EXPECT_EQ(int(none.intersect(down(0.5, 0.25), hit)), int(TiledLayoutScene::Answer::Undecided));
}

} // namespace
} // namespace tsn
