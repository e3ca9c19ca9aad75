// The decimator's parallel set-up (the initial quadrics, the initial costs,
// the vertices' edge lists, the triangle normals, the surface bound set up
// beside them on a thread of its own) gives the same bytes on one
// thread and on several, for every attribute set; so do the queue's rebuild
// and its purge of stale entries, and the close-pair search, the weld, the
// duplicate marking, the degenerate-triangle filter, the vertex unification
// and the half-edge pairing of the mesh preparation.
#include "../DecimationFixtures.h"
#include "base/CoreServices.h"
#include "decimation/Decimate.h"
#include "decimation/DecimationContext.h"
#include "geometry/Adjacency.h"
#include "geometry/Halfedges.h"
#include "geometry/VertexUnification.h"
#include "geometry/VertexWelding.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

namespace {

struct Case {
    const char* name;
    bool uvs, normals, labels, holes;
    int targetKind; // 0 vertices, 1 faces
    bool keepSurface = false;
    int rings = 60;
};

// 14,400 triangles at 60 rings: enough that every parallel loop takes
// several threads.
decimationtest::SeamSphere input(const Case& c) {
    decimationtest::SeamSphere s = decimationtest::makeSeamSphere(c.rings, 2 * c.rings, 0.01);
    if (c.holes) {
        // Every 29th triangle goes: open borders all over, with their border quadrics.
        tsn::UIntVector indices, labels;
        for (std::size_t t = 0; t < s.indices.size() / 3; ++t) {
            if (t % 29 == 0) continue;
            for (int k = 0; k < 3; ++k) indices.push_back(s.indices[3 * t + k]);
            labels.push_back(s.labels[t]);
        }
        s.indices = indices;
        s.labels = labels;
    }
    return s;
}

template <typename T>
void append(std::vector<unsigned char>& out, const std::vector<T>& values) {
    const std::size_t at = out.size();
    out.resize(at + values.size() * sizeof(T) + sizeof(std::size_t));
    const std::size_t count = values.size();
    std::memcpy(out.data() + at, &count, sizeof count);
    if (count) std::memcpy(out.data() + at + sizeof count, values.data(), values.size() * sizeof(T));
}

std::vector<unsigned char> decimatedBytes(const Case& c, int threads) {
    tsn::setThreadCount(threads);
    decimationtest::SeamSphere s = input(c);
    tsn::DecimationParams params;
    params.targetKind = c.targetKind;
    params.target = (c.targetKind == 1 ? s.indices.size() / 3 : s.positions.size() / 3) / 10;
    params.preserveMaterialBorders = c.labels;
    params.keepSurface = c.keepSurface;
    const tsn::Status status =
        tsn::decimate(s.positions, s.indices, c.uvs ? &s.uvs : nullptr, c.normals ? &s.normals : nullptr, nullptr,
                      nullptr, nullptr, nullptr, params, nullptr, c.labels ? &s.labels : nullptr, nullptr, nullptr);
    EXPECT_TRUE(status.ok()) << c.name;
    std::vector<unsigned char> out;
    append(out, s.indices.vec());
    append(out, s.positions.vec());
    if (c.uvs) append(out, s.uvs.vec());
    if (c.normals) append(out, s.normals.vec());
    if (c.labels) append(out, s.labels.vec());
    append(out, std::vector<std::uint64_t>{params.resultCount});
    return out;
}

TEST(DecimationThreads, ResultIsTheSameOnOneThreadAndOnSeveral) {
    const Case cases[] = {
        {"positions", false, false, false, false, 1},
        {"positions with holes", false, false, false, true, 1},
        {"normals", false, true, false, false, 1},
        {"texture coordinates and normals", true, true, false, false, 1},
        {"texture coordinates and material borders", true, false, true, false, 1},
        {"positions to a vertex count", false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> one = decimatedBytes(c, 1);
        EXPECT_TRUE(decimatedBytes(c, 3) == one) << c.name;
    }
    tsn::setThreadCount(0);
}

// With the surface kept on a mesh of at least 65,536 triangles (67,600 at
// 130 rings), the bound is set up on a thread of its own beside the
// quadrics, costs and edge lists, each side with a share of the team.
TEST(DecimationThreads, SurfaceBoundSetUpBesideTheOtherStagesGivesTheSameResult) {
    const Case cases[] = {
        {"texture coordinates", true, false, false, false, 1, true, 130},
        {"positions to a vertex count", false, false, false, true, 0, true, 130},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> one = decimatedBytes(c, 1);
        EXPECT_TRUE(decimatedBytes(c, 2) == one) << c.name;
        EXPECT_TRUE(decimatedBytes(c, 4) == one) << c.name;
    }
    tsn::setThreadCount(0);
}

// A run inside another parallel region, as a caller that decimates several
// meshes side by side makes it: its own regions then get one thread each
// however many they ask for, and every share must still be done by one of
// them (the quadrics, the edge lists and the half-edge pairing of the
// shares left over were missing, and the run stopped early).
TEST(DecimationThreads, ResultIsTheSameInsideAnotherParallelRegion) {
    const Case cases[] = {
        {"positions", false, false, false, false, 1},
        {"texture coordinates and normals", true, true, false, false, 1},
    };
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    for (const Case& c : cases) {
        const std::vector<unsigned char> one = decimatedBytes(c, 1);
        std::vector<unsigned char> inside;
#pragma omp parallel num_threads(2)
#pragma omp single
        inside = decimatedBytes(c, 3);
        EXPECT_TRUE(inside == one) << c.name;
    }
    omp_set_max_active_levels(levels);
    tsn::setThreadCount(0);
}

bool sameEntries(const std::vector<tsn::CollapseCandidate>& a, const std::vector<tsn::CollapseCandidate>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const tsn::CollapseCandidate& x, const tsn::CollapseCandidate& y) {
                          return x.edge == y.edge && x.stamp == y.stamp && x.cost == y.cost;
                      });
}

// Queues long enough to be rebuilt and purged on several threads: the heap
// each gives is the one a single thread gives, entry for entry, so that the
// collapses that follow meet equal costs in the same order. The stale entries
// come scattered, in a run at the front and in a run at the back (the entries
// that a removal would move forward first), or everywhere.
TEST(DecimationThreads, QueueRebuildAndPurgeGiveTheSameHeapOnOneThreadAndOnSeveral) {
    constexpr std::size_t kEdges = 150000, kEntries = 400000;
    std::vector<tsn::CollapseEdge> edges(kEdges);
    std::mt19937 random(11);
    // Few distinct costs, so that most are equal to others.
    std::uniform_int_distribution<int> cost(0, 60);
    std::vector<tsn::CollapseCandidate> base;
    for (std::size_t i = 0; i < kEntries; ++i) base.push_back({&edges[random() % kEdges], 0, float(cost(random))});

    std::vector<tsn::CollapseCandidate> one = base, several = base;
    tsn::setThreadCount(1);
    tsn::heapifyCollapseQueue(one);
    tsn::setThreadCount(3);
    tsn::heapifyCollapseQueue(several);
    ASSERT_TRUE(sameEntries(one, several));
    for (std::size_t i = 1; i < one.size(); ++i) ASSERT_FALSE(one[(i - 1) / 8].cost > one[i].cost) << i;

    enum class Stale { Scattered, FrontAndBack, Everywhere };
    for (const Stale pattern : {Stale::Scattered, Stale::FrontAndBack, Stale::Everywhere}) {
        std::vector<tsn::CollapseCandidate> queue = base;
        tsn::setThreadCount(1);
        tsn::heapifyCollapseQueue(queue);
        for (tsn::CollapseEdge& e : edges) e.stamp = 0;
        if (pattern == Stale::Scattered) {
            for (tsn::CollapseEdge& e : edges)
                if (random() % 4 == 0) ++e.stamp;
        } else if (pattern == Stale::FrontAndBack) {
            for (std::size_t i = 0; i < 5000; ++i) ++queue[i].edge->stamp;
            for (std::size_t i = queue.size() - 7000; i < queue.size(); ++i) queue[i].edge->stamp = 1;
        } else {
            for (tsn::CollapseEdge& e : edges) ++e.stamp;
        }
        std::vector<std::tuple<float, const tsn::CollapseEdge*>> live;
        for (const tsn::CollapseCandidate& c : queue)
            if (c.stamp == c.edge->stamp) live.emplace_back(c.cost, c.edge);
        std::sort(live.begin(), live.end());

        one = queue;
        several = queue;
        tsn::setThreadCount(1);
        tsn::purgeCollapseQueue(one);
        tsn::setThreadCount(3);
        tsn::purgeCollapseQueue(several);
        ASSERT_TRUE(sameEntries(one, several)) << int(pattern);
        std::vector<std::tuple<float, const tsn::CollapseEdge*>> kept;
        for (const tsn::CollapseCandidate& c : several) kept.emplace_back(c.cost, c.edge);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, live) << int(pattern);
        if (pattern == Stale::Everywhere) EXPECT_TRUE(several.empty());
    }
    tsn::setThreadCount(0);
}

// Enough points for the close-pair sweep to count and compare in shares on
// several threads: a jittered grid whose points each have a twin nearby, a
// crowd of copies of one point (a pole) with their own texture coordinates,
// and near copies around it. The pairs, and the welded positions, texture
// coordinates, indices and seam links, are those of one thread.
TEST(DecimationThreads, ClosePairsAndWeldGiveTheSameOnOneThreadAndOnSeveral) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1), offset(-5e-4, 5e-4);
    std::vector<double> points, uvs;
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 220; ++x) {
            const double px = 0.25 * x + jitter(random), py = 0.25 * y + jitter(random), pz = jitter(random);
            points.insert(points.end(), {px, py, pz, px + offset(random), py + offset(random), pz + offset(random)});
            uvs.insert(uvs.end(), {x / 220.0, y / 220.0, x / 220.0, y / 220.0});
        }
    for (int i = 0; i < 400; ++i) {
        points.insert(points.end(), {27.6, 27.6, 3.0});
        uvs.insert(uvs.end(), {(i % 40) / 40.0, 1.0});
    }
    for (int i = 0; i < 100; ++i) {
        points.insert(points.end(), {27.6 + 1e-4 * (i % 10), 27.6, 3.0 + 1e-4 * (i / 10)});
        uvs.insert(uvs.end(), {0.5, 0.5});
    }
    std::vector<std::uint32_t> indices;
    const std::uint32_t n = std::uint32_t(points.size() / 3);
    for (std::uint32_t v = 0; v + 2 < n; v += 3) indices.insert(indices.end(), {v, v + 1, v + 2});

    struct Result {
        std::vector<tsn::MeshEdge> pairs;
        std::vector<double> positions, uvs;
        std::vector<std::uint32_t> indices, seams;
    };
    auto run = [&](int threads) {
        tsn::setThreadCount(threads);
        Result r;
        tsn::findCloseVertexPairs(points, r.pairs, 2e-3);
        r.positions = points;
        r.uvs = uvs;
        r.indices = indices;
        tsn::weldVertices(r.positions, &r.uvs, nullptr, r.indices, nullptr, &r.seams);
        return r;
    };
    const Result one = run(1), several = run(3);
    tsn::setThreadCount(0);
    EXPECT_GT(one.pairs.size(), 48000u);
    EXPECT_TRUE(one.pairs == several.pairs);
    EXPECT_LT(one.positions.size(), points.size());
    EXPECT_TRUE(one.positions == several.positions);
    EXPECT_TRUE(one.uvs == several.uvs);
    EXPECT_TRUE(one.indices == several.indices);
    EXPECT_TRUE(one.seams == several.seams);
}

// Enough triangles for the duplicate marking to work its buckets on several
// threads: random triangles, each repeated in a rotation (a copy) and in the
// other winding (not a copy), a fan around vertex 0 (one large bucket) and
// degenerate ones. Every later copy of a vertex set and winding gets a
// degenerate second corner, as a map of the keys says, on any thread count.
TEST(DecimationThreads, DuplicateTrianglesAreMarkedTheSameOnOneThreadAndOnSeveral) {
    std::mt19937 random(11);
    std::uniform_int_distribution<std::uint32_t> vertex(1, 39999);
    std::vector<std::uint32_t> triangles;
    while (triangles.size() < 3 * 150000) {
        const std::uint32_t a = vertex(random), b = vertex(random), c = vertex(random);
        switch (random() % 4) {
        case 0: triangles.insert(triangles.end(), {a, b, c, b, c, a}); break;
        case 1: triangles.insert(triangles.end(), {a, b, c, a, c, b}); break;
        case 2: triangles.insert(triangles.end(), {0, b, c, c, 0, b}); break;
        default: triangles.insert(triangles.end(), {a, a, c, a, b, c}); break;
        }
    }
    std::vector<std::uint32_t> expected = triangles;
    {
        std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, bool>, std::size_t> seen;
        for (std::size_t t = 0; t < triangles.size() / 3; ++t) {
            const std::uint32_t a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
            std::array<std::uint32_t, 3> v{a, b, c};
            std::sort(v.begin(), v.end());
            const bool even = (a == v[0] && b == v[1]) || (b == v[0] && c == v[1]) || (c == v[0] && a == v[1]);
            if (!seen.emplace(std::make_tuple(v[0], v[1], v[2], even), t).second) expected[3 * t + 1] = expected[3 * t];
        }
    }
    ASSERT_NE(expected, triangles);
    for (int threads : {1, 3}) {
        tsn::setThreadCount(threads);
        std::vector<std::uint32_t> marked = triangles;
        tsn::markDuplicateTriangles(marked);
        EXPECT_TRUE(marked == expected) << threads << " threads";
    }
    tsn::setThreadCount(0);
}

// Grids whose corner counts lie around the sizes at which the half-edge
// pairing takes several threads for its buckets and for its counts, with
// their vertices numbered at random: fins (a third triangle on an edge),
// repeated triangles in the other winding, and triangles with a repeated
// corner. The opposite tables and the edges, collected or handed to a sink,
// are those of one thread.
TEST(DecimationThreads, HalfedgePairingGivesTheSameOnOneThreadAndOnSeveral) {
    for (const std::uint32_t rows : {50u, 56u, 110u, 230u}) {
        constexpr std::uint32_t kColumns = 100;
        const std::uint32_t grid = (kColumns + 1) * (rows + 1);
        std::vector<std::uint32_t> number(grid + 1000);
        std::iota(number.begin(), number.end(), 0u);
        std::shuffle(number.begin(), number.end(), std::mt19937(rows));
        std::vector<std::uint32_t> indices;
        std::uint32_t extra = grid;
        for (std::uint32_t y = 0; y < rows; ++y)
            for (std::uint32_t x = 0; x < kColumns; ++x) {
                const std::uint32_t a = y * (kColumns + 1) + x, b = a + 1, c = a + kColumns + 1, d = c + 1;
                const std::uint32_t cell = y * kColumns + x;
                indices.insert(indices.end(), {a, b, d, a, d, c});
                if (cell % 37 == 0 && extra < number.size()) indices.insert(indices.end(), {a, d, extra++});
                if (cell % 53 == 0) indices.insert(indices.end(), {a, c, d});
                if (cell % 61 == 0) indices.insert(indices.end(), {b, b, c});
            }
        for (std::uint32_t& v : indices) v = number[v];
        const std::size_t vertices = number.size();

        struct Result {
            std::vector<std::uint32_t> opposite;
            std::vector<tsn::MeshEdge> edges;
            std::vector<std::int32_t> signedOpposite;
            std::vector<tsn::MeshEdge> handed;
        };
        auto run = [&](int threads) {
            tsn::setThreadCount(threads);
            Result r;
            r.edges.push_back({7, 1, 2, 3}); // edges are appended after what the list holds
            tsn::computeOppositeHalfedges(indices.data(), indices.size(), vertices, r.opposite, &r.edges);
            tsn::computeOppositeHalfedges(
                indices.data(), indices.size(), vertices, r.signedOpposite,
                tsn::HalfedgeEdgeSink{[&](std::size_t total) { r.handed.resize(total); },
                                      [&](std::size_t i, const tsn::MeshEdge& e) { r.handed[i] = e; }});
            return r;
        };
        const Result one = run(1), several = run(3);
        tsn::setThreadCount(0);
        EXPECT_TRUE(one.opposite == several.opposite) << rows;
        EXPECT_TRUE(one.edges == several.edges) << rows;
        EXPECT_TRUE(one.signedOpposite == several.signedOpposite) << rows;
        EXPECT_TRUE(one.handed == several.handed) << rows;
        // Both forms agree, and the edges come in order of their ends.
        ASSERT_EQ(one.signedOpposite.size(), one.opposite.size());
        for (std::size_t h = 0; h < one.opposite.size(); ++h)
            ASSERT_EQ(one.signedOpposite[h], one.opposite[h] == tsn::kNoIndex ? -1 : std::int32_t(one.opposite[h]));
        ASSERT_EQ(one.edges.size(), one.handed.size() + 1);
        EXPECT_TRUE(std::equal(one.handed.begin(), one.handed.end(), one.edges.begin() + 1)) << rows;
        for (std::size_t i = 1; i < one.handed.size(); ++i) {
            const tsn::MeshEdge &p = one.handed[i - 1], &e = one.handed[i];
            ASSERT_TRUE(p.lowVertex < e.lowVertex || (p.lowVertex == e.lowVertex && p.highVertex < e.highVertex));
        }
    }
}

// Triangle counts around the size at which the degenerate-triangle filter
// tests on several threads, with repeated corners, corners at equal
// coordinates, none of either (then only the corners past the last whole
// triangle go) or the first triangle degenerate. The kept triangles and
// their data are those a plain filter keeps, on any thread count.
TEST(DecimationThreads, DegenerateTrianglesAreFilteredTheSameOnOneThreadAndOnSeveral) {
    enum class Drops { Some, None, First };
    for (const std::size_t triangles : {30000u, 33000u, 70000u}) {
        for (const Drops drops : {Drops::Some, Drops::None, Drops::First}) {
            constexpr std::uint32_t kVertices = 5000;
            std::vector<double> positions;
            for (std::uint32_t v = 0; v < kVertices; ++v) positions.insert(positions.end(), {double(v), 0.5 * v, 1.0});
            // Vertex 4999 lies where vertex 7 lies.
            std::copy_n(&positions[3 * 7], 3, &positions[3 * (kVertices - 1)]);
            std::mt19937 random{std::uint32_t(triangles)};
            std::vector<std::uint32_t> indices;
            for (std::size_t t = 0; t < triangles; ++t) {
                std::uint32_t a = random() % 4000, b = 4000 + random() % 500, c = 4500 + random() % 400;
                if (drops == Drops::Some && t % 97 == 5) b = a;
                if (drops == Drops::Some && t % 89 == 3) a = 7, c = kVertices - 1;
                if (drops == Drops::First && t == 0) c = b;
                indices.insert(indices.end(), {a, b, c});
            }
            indices.push_back(1); // a corner past the last whole triangle
            std::vector<std::uint32_t> data(triangles);
            std::iota(data.begin(), data.end(), 0u);
            std::vector<std::uint32_t> expected, expectedData;
            for (std::size_t t = 0; t < triangles; ++t) {
                const std::uint32_t* v = &indices[3 * t];
                auto same = [&](std::uint32_t p, std::uint32_t q) {
                    return p == q || std::equal(&positions[3 * p], &positions[3 * p + 3], &positions[3 * q]);
                };
                if (same(v[0], v[1]) || same(v[1], v[2]) || same(v[0], v[2])) continue;
                expected.insert(expected.end(), v, v + 3);
                expectedData.push_back(data[t]);
            }
            for (int threads : {1, 3}) {
                tsn::setThreadCount(threads);
                std::vector<std::uint32_t> kept = indices, keptData = data;
                tsn::filterDegenerateTriangles(kept, &keptData, &positions);
                EXPECT_TRUE(kept == expected) << triangles << " " << int(drops) << " " << threads;
                EXPECT_TRUE(keptData == expectedData) << triangles << " " << int(drops) << " " << threads;
            }
        }
    }
    tsn::setThreadCount(0);
}

// Corner counts around the size at which the unification buckets, sorts and
// numbers its corners on several threads: positions shared by corners with
// different texture coordinates (seams), corners repeating a tuple, an
// unused position, and a single attribute whose values are not all used.
// The values and the unified index are those of one thread.
TEST(DecimationThreads, UnificationGivesTheSameOnOneThreadAndOnSeveral) {
    for (const std::size_t corners : {60000u, 66000u, 140000u}) {
        std::mt19937 random{std::uint32_t(corners)};
        const std::uint32_t points = std::uint32_t(corners / 5), uvPoints = std::uint32_t(corners / 3);
        tsn::UIntVector positionIndex, uvIndex;
        for (std::size_t c = 0; c < corners; ++c) {
            const std::uint32_t p = 1 + std::uint32_t(random() % (points - 1)); // position 0 stays unused
            positionIndex.push_back(p);
            uvIndex.push_back(random() % 4 == 0 ? std::uint32_t(random() % uvPoints) : p % uvPoints);
        }
        tsn::DoubleVector positionValues, uvValues;
        for (std::uint32_t p = 0; p < points; ++p) positionValues.append(std::vector<double>{double(p), 1.0, -double(p)}.data(), 3);
        for (std::uint32_t u = 0; u < uvPoints; ++u) uvValues.append(std::vector<double>{u / 7.0, u / 3.0}.data(), 2);

        struct Result {
            std::vector<double> positions, uvs, alone;
            std::vector<std::uint32_t> index, aloneIndex;
        };
        auto run = [&](int threads) {
            tsn::setThreadCount(threads);
            Result r;
            tsn::DoubleVector p = positionValues, u = uvValues, alone = positionValues;
            tsn::UIntVector unified, unifiedAlone;
            EXPECT_TRUE(tsn::unifyVertices({&positionIndex, &uvIndex}, {&p, &u}, tsn::UIntVector{3, 2}, unified).ok());
            EXPECT_TRUE(tsn::unifyVertices({&positionIndex}, {&alone}, tsn::UIntVector{3}, unifiedAlone).ok());
            r.positions = p.vec(), r.uvs = u.vec(), r.alone = alone.vec();
            r.index = unified.vec(), r.aloneIndex = unifiedAlone.vec();
            return r;
        };
        const Result one = run(1), several = run(3);
        tsn::setThreadCount(0);
        EXPECT_LT(one.positions.size() / 3, corners);
        EXPECT_GT(one.positions.size() / 3, one.alone.size() / 3);
        EXPECT_TRUE(one.positions == several.positions) << corners;
        EXPECT_TRUE(one.uvs == several.uvs) << corners;
        EXPECT_TRUE(one.index == several.index) << corners;
        EXPECT_TRUE(one.alone == several.alone) << corners;
        EXPECT_TRUE(one.aloneIndex == several.aloneIndex) << corners;
        // Every corner reads its own values through the unified index.
        for (std::size_t c = 0; c < corners; ++c) {
            ASSERT_EQ(one.positions[3 * one.index[c]], double(positionIndex[c]));
            ASSERT_EQ(one.uvs[2 * one.index[c]], uvIndex[c] / 7.0);
        }
    }
}

} // namespace
