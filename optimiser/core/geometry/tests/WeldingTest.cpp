/*
 * Tests the welding of repeated elements, which drops later duplicates from the value array,
 * renumbers the kept ones in order and redirects the indices. Both arrays change in place, so the
 * larger tests work on copies and compare with meshoptimizer or with a brute-force weld. The small
 * cases fix the limits: groups, values that are almost equal, NaN, pairs of arrays and elements of
 * other widths.
 */
#include "geometry/DuplicateWelding.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <random>

namespace tsn {
namespace {

TEST(DuplicateWelding, TwoComponentCases) {
    std::vector<double> values{0, 0, 1, 1, 0, 0};
    std::vector<std::uint32_t> indices{0, 1, 2};
    weldDuplicates2D(values, indices, nullptr);
    EXPECT_EQ(values, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 0}));

    // Groups keep coincident values of different triangles apart.
    values = {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2};
    // Two groups for six indices means one group per triangle. Elements 0 and 3 are equal but
    // belong to different groups, so all 12 numbers stay.
    indices = {0, 1, 2, 3, 4, 5};
    const std::vector<std::int32_t> groups{0, 1};
    weldDuplicates2D(values, indices, &groups);
    EXPECT_EQ(values.size(), 12u);

    // A difference whose square is not below 2^-1022 survives.
    values = {1.0, 0.0, std::nextafter(1.0, 2.0), 0.0};
    // The difference is 2^-52 and its square 2^-104, far above the limit, so even neighbouring
    // doubles near 1 stay apart.
    indices = {0, 1, 1};
    weldDuplicates2D(values, indices, nullptr);
    EXPECT_EQ(values.size(), 4u);

    values.clear();
    indices.clear();
    weldDuplicates3D(values, indices, nullptr);
    EXPECT_TRUE(values.empty());
}

// A distance that involves NaN is NaN and never compares below the limit, so the first two
// elements stay separate although they look alike. The two finite copies still merge, leaving
// three elements.
TEST(DuplicateWelding, NonFiniteValuesNeverMerge) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values{nan, 0, 0, nan, 0, 0, 1, 2, 3, 1, 2, 3};
    std::vector<std::uint32_t> indices{0, 1, 2, 3, 0, 1};
    weldDuplicates3D(values, indices, nullptr);
    EXPECT_EQ(values.size(), 9u);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 0, 1}));
}

TEST(DuplicateWelding, PairCases) {
    // All default frames merge into the first.
    std::vector<double> t{1, 0, 0, 1, 0, 0, 1, 0, 0}, b{0, 1, 0, 0, 1, 0, 0, 1, 0};
    std::vector<std::uint32_t> indices{0, 1, 2};
    weldDuplicatePairs(t, b, indices);
    EXPECT_EQ(t, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(b, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 0, 0}));

    // Equal first parts with different second parts stay apart.
    t = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Elements 0 and 2 agree in both arrays and merge; element 1 differs only in b, which is
    // enough to keep it.
    b = {1, 0, 0, 0, 1, 0, 1, 0, 0};
    indices = {0, 1, 2};
    weldDuplicatePairs(t, b, indices);
    EXPECT_EQ(t.size(), 6u);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 0}));
}

// Only 7^3 = 343 positions exist for 3000 vertices, so duplicates are certain. Coordinates are
// exact multiples of 0.25, so a distance limit and meshoptimizer's exact comparison find the same
// duplicates.
TEST(DuplicateWelding, PositionWeldMatchesMeshoptimizerRemap) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, 6);
    const std::size_t vertexCount = 3000;
    std::vector<double> values(3 * vertexCount);
    for (double& v : values) v = coordinate(random) * 0.25;
    std::vector<std::uint32_t> indices(vertexCount);
    // Starting from the identity, the welded index of entry i is the new number of vertex i, which
    // can be compared directly with remap[i].
    for (std::size_t i = 0; i < vertexCount; ++i) indices[i] = std::uint32_t(i);

    std::vector<unsigned int> remap(vertexCount);
    const std::size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, vertexCount, values.data(),
                                                           vertexCount, 3 * sizeof(double));
    std::vector<double> welded = values;
    weldDuplicates3D(welded, indices, nullptr);
    EXPECT_EQ(welded.size() / 3, unique);
    // Both keep first occurrences in order.
    for (std::size_t i = 0; i < vertexCount; ++i) EXPECT_EQ(indices[i], remap[i]);
}

TEST(DuplicateWelding, WideElementsCompareEveryNumber) {
    // The first three numbers are the same in every element, so only the fourth can tell them
    // apart.
    std::vector<double> values{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1};
    std::vector<std::uint32_t> indices{0, 1, 2};
    weldDuplicateElements(values, 4, indices);
    EXPECT_EQ(values, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 0}));
}

} // namespace
} // namespace tsn

namespace tsn {
namespace {

// The weld as specified, by brute force: every value against every other.
void referenceWeld(std::vector<double>& values, std::vector<std::uint32_t>& indices) {
    const std::size_t n = values.size() / 3;
    // The marker 0xFFFFFFFF means that the element is kept; any other entry is the element it
    // merges into.
    std::vector<std::uint32_t> rep(n, 0xFFFFFFFFu);
    for (std::size_t i = 0; i < n; ++i) {
        if (rep[i] != 0xFFFFFFFFu) continue;
        // The search also covers earlier elements, so one that was already merged can be taken
        // over by a later kept element that is close to it too. The last one to claim it wins.
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            double d = 0;
            for (int k = 0; k < 3; ++k) d += (values[3 * i + k] - values[3 * j + k]) * (values[3 * i + k] - values[3 * j + k]);
            if (d < 2.2250738585072014e-308) rep[j] = std::uint32_t(i);
        }
    }
    std::vector<std::uint32_t> number(n);
    std::vector<double> kept;
    for (std::size_t i = 0; i < n; ++i) {
        if (rep[i] != 0xFFFFFFFFu) continue;
        number[i] = std::uint32_t(kept.size() / 3);
        kept.insert(kept.end(), values.begin() + std::ptrdiff_t(3 * i), values.begin() + std::ptrdiff_t(3 * i + 3));
    }
    // One step through rep is enough: closeness is symmetric, so a kept element is never claimed
    // later. A dropped element's own number was never set and must not be used.
    for (auto& e : indices) e = rep[e] == 0xFFFFFFFFu ? number[e] : number[rep[e]];
    values.swap(kept);
}

// The limit on a single difference is about 1.49e-154. So (0, 0, 0) merges with (1.2e-154, 0, 0),
// and that with (1.2e-154, 1.2e-154, 0), but the first and last are too far apart, and the result
// depends on the order of the search.
TEST(DuplicateWelding, TinyDifferencesMatchTheSearchDefinition) {
    // Values whose differences square below 2^-1022 although they are not
    // equal, in chains that are not transitive.
    const double choices[] = {0.0, -0.0, 1e-160, -1e-160, 2e-160, 1.2e-154, 1e-300, 1.0, 1e-310, 3e-310};
    std::mt19937 random(23);
    for (int round = 0; round < 20; ++round) {
        std::vector<double> values(3 * 200);
        for (double& v : values) v = choices[random() % 10];
        std::vector<std::uint32_t> indices(200);
        for (std::uint32_t i = 0; i < 200; ++i) indices[i] = i;
        std::vector<double> expectedValues = values;
        std::vector<std::uint32_t> expectedIndices = indices;
        referenceWeld(expectedValues, expectedIndices);
        weldDuplicates3D(values, indices, nullptr);
        ASSERT_EQ(values.size(), expectedValues.size());
        // Equal indices require the same choice of kept element for each value, not just the same
        // number of them.
        ASSERT_EQ(indices, expectedIndices);
    }
}

} // namespace
} // namespace tsn
