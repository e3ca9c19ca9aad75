/*
 * Runs the pairing of triangles into quads over a table of small meshes and compares the leftover
 * triangles and the flat list of pairs, which holds two triangle numbers per pair.
 */
#include "geometry/QuadPairing.h"

#include <gtest/gtest.h>

namespace {

struct PairingCase {
    const char* what;
    tsn::UIntVector indices;
    std::size_t vertexCount;
    tsn::UIntVector ids;
    std::vector<std::uint32_t> singles;
    std::vector<std::uint32_t> pairs;
};

TEST(QuadPairing, PairsNeighboursWithTheSamePolygonIdGreedily) {
    // A triangle past the end of the id list stays single, even beside a neighbour that has an id.
    const std::vector<PairingCase> cases = {
        {"split quad", {0, 1, 2, 0, 2, 3}, 4, {7, 7}, {}, {0, 1}},
        {"different ids", {0, 1, 2, 0, 2, 3}, 4, {1, 2}, {0, 1}, {}},
        // Strip: 0 touches 1, 1 touches 2; the first pair takes the middle.
        {"strip of three", {0, 1, 2, 1, 3, 2, 2, 3, 4}, 5, {0, 0, 0}, {2}, {0, 1}},
        {"empty mesh", {}, 0, {}, {}, {}},
        {"ids shorter than triangles", {0, 1, 2, 0, 2, 3}, 4, {5}, {0, 1}, {}},
        // Indices beyond the positions are paired like any others.
        {"indices beyond the positions", {0, 1, 9, 0, 9, 3}, 2, {7, 7}, {}, {0, 1}},
    };
    for (const auto& c : cases) {
        // The positions are all zero, so the expected pairs follow from indices and ids alone.
        tsn::DoubleVector positions(3 * c.vertexCount, 0.0);
        tsn::UIntVector singles, pairs;
        // Starts with code 4, so a status left unwritten on success is noticed.
        tsn::Status status(4, "unset");
        const tsn::Status result = tsn::pairQuadTriangles(status, c.indices, positions, c.ids, singles, pairs);
        EXPECT_EQ(result.code(), 0) << c.what;
        EXPECT_EQ(status.code(), 0) << c.what;
        EXPECT_EQ(singles.vec(), c.singles) << c.what;
        EXPECT_EQ(pairs.vec(), c.pairs) << c.what;
    }
}

} // namespace
