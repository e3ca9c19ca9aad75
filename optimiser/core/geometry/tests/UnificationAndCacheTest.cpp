/*
 * Tests vertex unification, triangle reordering for the vertex cache and the joining of UV charts
 * against results obtained another way: meshoptimizer's, a sorted map of index tuples, or arrays
 * written out by hand. unifyVertices rewrites the value arrays it is given and may write into one
 * of its index arrays, so the tests compare with copies or de-indexed streams made before the
 * call. Random inputs use fixed seeds, so a failure repeats. Some outputs are filled with sentinel
 * numbers beforehand, which shows whether a call wrote to them.
 */
#include "geometry/UVCharts.h"
#include "geometry/VertexCacheOrder.h"
#include "geometry/VertexUnification.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <map>
#include <random>

namespace tsn {
namespace {

// The 1200 corners draw from 50 * 30 * 20 = 30000 possible index tuples, so about 24 pairs of
// corners are expected to coincide: some merging happens while most corners stay distinct.
TEST(VertexUnification, MatchesMeshoptimizerOnRandomMultiIndexedData) {
    std::mt19937 random(11);
    const std::size_t corners = 3 * 400;
    const std::uint32_t counts[] = {50, 30, 20};
    const std::uint32_t widths[] = {3, 3, 2};
    std::vector<UIntVector> buffers(3);
    std::vector<DoubleVector> values(3);
    for (std::size_t j = 0; j < 3; ++j) {
        std::uniform_int_distribution<std::uint32_t> pick(0, counts[j] - 1);
        for (std::size_t c = 0; c < corners; ++c) buffers[j].push_back(pick(random));
        // No number repeats within one attribute, so two corners have equal values exactly when
        // their indices are equal. That lets meshoptimizer's comparison of values stand in for a
        // comparison of index tuples.
        for (std::size_t k = 0; k < counts[j] * widths[j]; ++k) values[j].push_back(double(k) + 0.5 * double(j));
    }
    // The de-indexed corner streams and meshoptimizer's count of distinct corners.
    std::vector<std::vector<double>> streams(3);
    std::vector<meshopt_Stream> meshoptStreams;
    for (std::size_t j = 0; j < 3; ++j) {
        for (std::size_t c = 0; c < corners; ++c) {
            for (std::uint32_t k = 0; k < widths[j]; ++k) streams[j].push_back(values[j][widths[j] * buffers[j][c] + k]);
        }
        // The stream keeps a raw pointer, so it is taken only once streams[j] has its final
        // length; a later push_back could move the data.
        meshoptStreams.push_back({streams[j].data(), widths[j] * sizeof(double), widths[j] * sizeof(double)});
    }
    std::vector<unsigned int> remap(corners);
    // With a null index array the corners count as unindexed, which is why the index count and the
    // vertex count are both the number of corners.
    const std::size_t expected =
        meshopt_generateVertexRemapMulti(remap.data(), nullptr, corners, corners, meshoptStreams.data(), 3);

    std::vector<const UIntVector*> bufferPointers{&buffers[0], &buffers[1], &buffers[2]};
    const UIntVector componentCounts{3, 3, 2};
    std::uint64_t count = 0;
    // Counting has to come first: unifyVertices replaces the value arrays with one element per
    // unified vertex, and the old indices no longer refer to those.
    ASSERT_EQ(countUnifiedVertices(bufferPointers, {&values[0], &values[1], &values[2]}, componentCounts, count).code(), 0);
    EXPECT_EQ(count, expected);

    UIntVector unified;
    ASSERT_EQ(unifyVertices(bufferPointers, {&values[0], &values[1], &values[2]}, componentCounts, unified).code(), 0);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(values[j].size(), expected * widths[j]);
    for (std::size_t c = 0; c < corners; ++c) {
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::uint32_t k = 0; k < widths[j]; ++k) {
                // The streams still hold the values from before the call, so reading the new
                // arrays through the single unified index must give back what each corner had.
                ASSERT_EQ(values[j][widths[j] * unified[c] + k], streams[j][widths[j] * c + k]);
            }
        }
    }
}

// Unified vertices come in lexicographic tuple order whatever the index
// ranges: dense indices, sparse ones whose tuples fit into 64 bits, and
// tuples wider than that, one index array shared by all attributes that uses
// every element; the unified index may be one of the inputs.
TEST(VertexUnification, VerticesFollowTupleOrderForEveryIndexRange) {
    struct Case {
        const char* name;
        std::uint32_t elements; // per attribute
        std::size_t attributes;
        // When set, buffers[0] is both the first input and the destination of the unified index.
        bool outputIsInput;
        bool shared = false;
    };
    // The element counts select the ranges: 12 per attribute gives at most 12^3 = 1728 tuples,
    // 40000 needs 16 bits per index and so 32 for two, and 70000 needs 17 bits, which makes 68 for
    // four attributes.
    const Case cases[] = {{"dense", 12, 3, false},
                          {"dense, in place", 12, 2, true},
                          {"sparse", 40000, 2, false},
                          {"wider than 64 bits", 70000, 4, true},
                          {"shared, every element used", 12, 3, false, true},
                          {"shared, in place", 12, 2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        const std::size_t corners = 3 * 200;
        std::vector<UIntVector> buffers(c.attributes);
        std::vector<DoubleVector> values(c.attributes);
        // Ten base indices are spread by elements / 10: for 40000 elements they are 0, 4000 and so
        // on up to 36000. Every seventh corner adds one in the even attributes, giving neighbours
        // such as 4000 and 4001.
        std::uniform_int_distribution<std::uint32_t> pick(0, 9);
        for (std::size_t j = 0; j < c.attributes; ++j) {
            // Few distinct indices spread over the whole range, so that tuples repeat.
            for (std::size_t k = 0; k < c.elements; ++k) values[j].push_back(double(k) + 0.25 * double(j));
            for (std::size_t corner = 0; corner < corners; ++corner) {
                // Later attributes copy the first one's indices, so attribute 0 must be filled
                // before them. Its first 12 corners run through 0 to 11, which guarantees that
                // every element is used; the rest are random.
                if (c.shared && j > 0) buffers[j].push_back(buffers[0][corner]);
                else if (c.shared) buffers[j].push_back(corner < c.elements ? std::uint32_t(corner) : pick(random));
                else buffers[j].push_back(pick(random) * (c.elements / 10) + (j % 2 == 0 && corner % 7 == 0 ? 1 : 0));
            }
        }
        std::map<std::vector<std::uint32_t>, std::size_t> tuples;
        for (std::size_t corner = 0; corner < corners; ++corner) {
            std::vector<std::uint32_t> tuple;
            for (std::size_t j = 0; j < c.attributes; ++j) tuple.push_back(buffers[j][corner]);
            // The 0 is a placeholder. Ranks can only be given once all tuples are in, because a
            // later tuple may sort before an earlier one.
            tuples.emplace(tuple, 0);
        }
        std::size_t rank = 0;
        for (auto& entry : tuples) entry.second = rank++;
        // In the in-place cases the call overwrites buffers[0], and the lookup by tuple at the end
        // needs the indices as they were.
        const std::vector<UIntVector> original = buffers;

        std::vector<const UIntVector*> bufferPointers;
        std::vector<DoubleVector*> valuePointers;
        UIntVector componentCounts;
        for (std::size_t j = 0; j < c.attributes; ++j) {
            bufferPointers.push_back(&buffers[j]);
            valuePointers.push_back(&values[j]);
            componentCounts.push_back(1);
        }
        UIntVector separate;
        UIntVector& unified = c.outputIsInput ? buffers[0] : separate;
        ASSERT_EQ(unifyVertices(bufferPointers, valuePointers, componentCounts, unified).code(), 0);
        ASSERT_EQ(unified.size(), corners);
        for (std::size_t j = 0; j < c.attributes; ++j) ASSERT_EQ(values[j].size(), tuples.size());
        // The old values are gone by now, so they are recomputed from the formula that filled
        // them: index 5 of attribute 1 was 5.25.
        for (const auto& [tuple, vertex] : tuples)
            for (std::size_t j = 0; j < c.attributes; ++j)
                ASSERT_EQ(values[j][vertex], double(tuple[j]) + 0.25 * double(j)) << "vertex " << vertex;
        for (std::size_t corner = 0; corner < corners; ++corner) {
            std::vector<std::uint32_t> tuple;
            for (std::size_t j = 0; j < c.attributes; ++j) tuple.push_back(original[j][corner]);
            ASSERT_EQ(unified[corner], tuples.at(tuple)) << "corner " << corner;
        }
    }
}

// Six numbers at three per element make two elements, so index 2 is the first one out of range. A
// shorter index array and a null value array are refused as well, while having no attributes is
// valid and counts zero vertices.
TEST(VertexUnification, ValidationFailures) {
    const DoubleVector positions{0, 0, 0, 1, 1, 1};
    const UIntVector good{0, 1, 1};
    const UIntVector outOfRange{0, 2, 1};
    const UIntVector shorter{0, 1};
    const UIntVector counts{3, 3};
    std::uint64_t count = 0;
    EXPECT_EQ(countUnifiedVertices({&good, &outOfRange}, {&positions, &positions}, counts, count).code(), 1);
    EXPECT_EQ(countUnifiedVertices({&good, &shorter}, {&positions, &positions}, counts, count).code(), 1);
    EXPECT_EQ(countUnifiedVertices({&good, &good}, {&positions, nullptr}, counts, count).code(), 1);
    EXPECT_EQ(countUnifiedVertices({}, {}, UIntVector{}, count).code(), 0);
    EXPECT_EQ(count, 0u);
}

// Indices are checked through the largest index of each distinct array: an
// array shared by attributes with different element counts, an equal copy of
// the first array, and an array that differs from it only at the end are each
// held against every attribute's own count.
TEST(VertexUnification, ValidationHoldsEveryIndexAgainstItsOwnCount) {
    const DoubleVector three{0, 1, 2};
    const DoubleVector two{0, 1};
    const UIntVector shared{0, 1, 2, 2, 1, 0};
    const UIntVector copy = shared;
    const UIntVector lastDiffers{0, 1, 2, 2, 1, 3};
    const UIntVector small{0, 1, 1, 0, 1, 0};
    // Adding one to this index in 32 bits wraps to 0, so a check that compares index + 1 with the
    // element count that way would accept it.
    const UIntVector largest{0, 1, 0, 1, 0, 0xFFFFFFFFu};
    const UIntVector empty;
    struct Case {
        const char* name;
        std::vector<const UIntVector*> buffers;
        std::vector<const DoubleVector*> values;
        int code;
    };
    const Case cases[] = {
        {"one array, every count large enough", {&shared, &shared, &copy}, {&three, &three, &three}, 0},
        {"different arrays within their counts", {&shared, &small}, {&three, &two}, 0},
        {"shared array, later count too small", {&shared, &shared}, {&three, &two}, 1},
        {"shared array, first count too small", {&shared, &shared}, {&two, &three}, 1},
        {"equal copy, its count too small", {&shared, &copy}, {&three, &two}, 1},
        {"differs from the first only at the end", {&shared, &lastDiffers}, {&three, &three}, 1},
        {"largest possible index", {&small, &largest}, {&two, &two}, 1},
        {"lengths differ", {&shared, &empty}, {&three, &three}, 1},
        {"no corners", {&empty, &empty}, {&three, &two}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIntVector counts(c.buffers.size(), 1u);
        EXPECT_EQ(validateIndexedAttributes(c.buffers, c.values, counts).code(), c.code);
        EXPECT_STREQ(validateIndexedAttributes(c.buffers, c.values, counts).message(), "");
        // Unification refuses the same inputs and leaves them as they are.
        std::vector<DoubleVector> values;
        for (const DoubleVector* v : c.values) values.push_back(*v);
        std::vector<DoubleVector*> valuePointers;
        // The addresses are taken in a second loop because the vector may move its elements while
        // it is still growing.
        for (DoubleVector& v : values) valuePointers.push_back(&v);
        // The 7 must survive a refused call, which shows that validation comes before any output
        // is written.
        UIntVector unified{7};
        EXPECT_EQ(unifyVertices(c.buffers, valuePointers, counts, unified).code(), c.code);
        if (c.code != 0) {
            EXPECT_EQ(unified, (UIntVector{7}));
            for (std::size_t j = 0; j < values.size(); ++j) EXPECT_EQ(values[j], *c.values[j]);
        }
    }
}

// Already unified attributes keep their values. Asked for, the case is
// reported and the unified index is not written; otherwise it is the shared
// index array. An index array that leaves an element unused is unified.
TEST(VertexUnification, AlreadyUnifiedAttributesAreReported) {
    // All four elements are used and both index arrays are equal, so each element already is one
    // unified vertex: 12 position numbers and 8 UV numbers for four vertices.
    const UIntVector indices{0, 1, 2, 2, 1, 3};
    const UIntVector equal = indices;
    const DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const DoubleVector uvs{0, 0, 1, 0, 0, 1, 1, 1};
    const UIntVector counts{3, 2};

    DoubleVector p = positions, t = uvs;
    UIntVector unified{9};
    bool alreadyUnified = false;
    ASSERT_EQ(unifyVertices({&indices, &equal}, {&p, &t}, counts, unified, &alreadyUnified).code(), 0);
    EXPECT_TRUE(alreadyUnified);
    EXPECT_EQ(unified, (UIntVector{9}));
    EXPECT_EQ(p, positions);
    EXPECT_EQ(t, uvs);

    // Without the flag argument the caller has no other way to learn of the case, so the index
    // must be written even though the values stay the same.
    ASSERT_EQ(unifyVertices({&indices, &equal}, {&p, &t}, counts, unified).code(), 0);
    EXPECT_EQ(unified, indices);
    EXPECT_EQ(p, positions);

    // Element 3 unused: it is dropped, so this is no identity.
    const UIntVector skipsLast{0, 1, 2, 2, 1, 0};
    // p and t still have four elements here because the two earlier calls left them alone. The
    // flag is still true from the first call, so reading false afterwards proves that it was
    // written. Three vertices remain: 9 position numbers and 6 UV numbers.
    ASSERT_EQ(unifyVertices({&skipsLast, &skipsLast}, {&p, &t}, counts, unified, &alreadyUnified).code(), 0);
    EXPECT_FALSE(alreadyUnified);
    EXPECT_EQ(unified, skipsLast);
    EXPECT_EQ(p.size(), 9u);
    EXPECT_EQ(t.size(), 6u);
}

double acmr(const std::vector<std::uint32_t>& indices, std::size_t vertices, unsigned cacheSize) {
    // The ratio is vertices transformed per triangle: 3 means no reuse at all, and lower is
    // better. The two zeros turn off warp and primitive group limits, leaving a plain FIFO cache.
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), vertices, cacheSize, 0, 0).acmr;
}

// A grid of w x h quads, two triangles each, in row order.
std::vector<std::uint32_t> grid(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> indices;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // A row has w + 1 vertices. For w = 2, the quad at x = 1, y = 0 has a = 1, b = 2, c =
            // 4, d = 5 and gives triangles 1 2 5 and 1 5 4.
            const std::uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    }
    return indices;
}

TEST(VertexCacheOrder, PermutationCloseToMeshoptimizer) {
    std::vector<std::uint32_t> indices = grid(60, 60);
    const std::size_t vertices = 61 * 61;
    // Shuffle the triangles so that there is something to gain.
    std::vector<std::uint32_t> triangles(indices.size() / 3);
    for (std::size_t t = 0; t < triangles.size(); ++t) triangles[t] = std::uint32_t(t);
    std::shuffle(triangles.begin(), triangles.end(), std::mt19937(3));
    std::vector<std::uint32_t> shuffled;
    for (std::uint32_t t : triangles) shuffled.insert(shuffled.end(), indices.begin() + 3 * t, indices.begin() + 3 * t + 3);

    std::vector<std::uint32_t> order;
    computeVertexCacheOrder(shuffled, order, std::int32_t(vertices));
    ASSERT_EQ(order.size(), triangles.size());
    // Sorted, the order must read 0, 1, 2 and so on, which means that no triangle is lost or
    // repeated. The ratios below would mean nothing otherwise.
    std::vector<std::uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t t = 0; t < sorted.size(); ++t) ASSERT_EQ(sorted[t], t);

    std::vector<std::uint32_t> reordered;
    // The order lists triangle numbers, not vertex indices: entry i names the old triangle that
    // moves to place i.
    for (std::uint32_t t : order) reordered.insert(reordered.end(), shuffled.begin() + 3 * t, shuffled.begin() + 3 * t + 3);
    std::vector<std::uint32_t> reference(shuffled.size());
    meshopt_optimizeVertexCache(reference.data(), shuffled.data(), shuffled.size(), vertices);
    // The order simulates a 16-entry cache: measured with a 16-entry FIFO it
    // stays within 10 percent of the reference, and with an 8-entry one it
    // still beats it.
    EXPECT_LE(acmr(reordered, vertices, 8), acmr(reference, vertices, 8));
    EXPECT_LE(acmr(reordered, vertices, 16), 1.1 * acmr(reference, vertices, 16))
        << acmr(reordered, vertices, 16) << " against " << acmr(reference, vertices, 16);
    EXPECT_LT(acmr(reordered, vertices, 16), 0.5 * acmr(shuffled, vertices, 16));
}

TEST(VertexCacheOrder, SmallCasesAndCornerLimit) {
    // The old entry 42 must disappear: an empty mesh gives an empty order, not an untouched one.
    std::vector<std::uint32_t> order{42};
    computeVertexCacheOrder(std::vector<std::uint32_t>{}, order, 0);
    EXPECT_TRUE(order.empty());
    computeVertexCacheOrder(std::vector<std::uint32_t>{0, 1, 2}, order, 3);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0}));
    computeVertexCacheOrder(std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}, order, 6);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1}));

    // A fan around vertex 0: 255 corners accepted, 256 leave the output untouched.
    auto fan = [](std::uint32_t triangles) {
        std::vector<std::uint32_t> indices;
        // Triangle t is 0, t + 1, t + 2, so n triangles put vertex 0 in n corners and use n + 2
        // vertices. This gives the 257 and 258 passed below.
        for (std::uint32_t t = 0; t < triangles; ++t) indices.insert(indices.end(), {0, t + 1, t + 2});
        return indices;
    };
    order.clear();
    computeVertexCacheOrder(fan(255), order, 257);
    EXPECT_EQ(order.size(), 255u);
    order = {7};
    computeVertexCacheOrder(fan(256), order, 258);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{7}));
}

// UV indices shift by the number of UV pairs already present. The target starts with one pair, so
// the first chart shifts by 1; that chart brings four pairs, so the second shifts by 5. Vertex
// indices are appended unchanged.
TEST(UVCharts, AppendShiftsEachChartsUVIndices) {
    ChartList charts;
    charts.create();
    charts.append(Chart::create(UIntVector{0, 1, 2, 2, 1, 6}, UIntVector{0, 1, 2, 2, 1, 3}, DoubleVector(8, 0.25)));
    charts.append(Chart::create(UIntVector{3, 4, 5, 7, 8, 9}, UIntVector{0, 1, 2, 3, 4, 5}, DoubleVector(12, 0.5)));

    UIntVector triangles{9, 9, 9}, uvs{0, 0, 0};
    DoubleVector uvValues{1, 1};
    chartsToMeshArrays(charts, triangles, uvs, uvValues);
    EXPECT_EQ(triangles, (UIntVector{9, 9, 9, 0, 1, 2, 2, 1, 6, 3, 4, 5, 7, 8, 9}));
    EXPECT_EQ(uvs, (UIntVector{0, 0, 0, 1, 2, 3, 3, 2, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(uvValues.size(), 22u);
    EXPECT_EQ(uvValues[2], 0.25);
    EXPECT_EQ(uvValues[10], 0.5);
}

// Only UV indices shift in a merge. The second chart's 0 1 2 become 4 5 6 after the four pairs of
// the first, while its vertex indices were 4 5 6 from the start.
TEST(UVCharts, MergeShiftsLaterChartsAndRefusesAMember) {
    ChartList charts;
    charts.create();
    charts.append(Chart::create(UIntVector{0, 1, 2, 0, 2, 3}, UIntVector{0, 1, 2, 0, 2, 3},
                                DoubleVector{0, 0, 1, 0, 1, 1, 0, 1}));
    charts.append(Chart::create(UIntVector{4, 5, 6}, UIntVector{0, 1, 2}, DoubleVector{2, 2, 3, 2, 3, 3}));
    Chart merged;
    ASSERT_TRUE(mergeChartsInto(charts, merged).ok());
    EXPECT_EQ(merged.vertexIndices, (UIntVector{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(merged.uvIndices, (UIntVector{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(merged.uvs, (DoubleVector{0, 0, 1, 0, 1, 1, 0, 1, 2, 2, 3, 2, 3, 3}));

    Chart& member = charts.at(1);
    // The target here is one of the charts being read, so the merge must be refused before the
    // chart changes.
    EXPECT_EQ(mergeChartsInto(charts, member).code(), 1);
    EXPECT_EQ(member.vertexIndices, (UIntVector{4, 5, 6}));

    ChartList empty;
    empty.create();
    // Merging an empty list succeeds and keeps what the target already held, here the nine indices
    // from the first merge.
    ASSERT_TRUE(mergeChartsInto(empty, merged).ok());
    EXPECT_EQ(merged.vertexIndices.size(), 9u);
}

} // namespace
} // namespace tsn
