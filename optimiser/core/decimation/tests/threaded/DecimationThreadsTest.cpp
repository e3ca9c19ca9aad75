// The decimator's parallel set-up (the initial quadrics, the initial costs,
// the vertices' edge lists, the triangle normals) gives the same bytes on one
// thread and on several, for every attribute set.
#include "../DecimationFixtures.h"
#include "base/CoreServices.h"
#include "decimation/Decimate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Case {
    const char* name;
    bool uvs, normals, labels, holes;
    int targetKind; // 0 vertices, 1 faces
};

// 14,400 triangles: enough that every parallel loop takes several threads.
decimationtest::SeamSphere input(const Case& c) {
    decimationtest::SeamSphere s = decimationtest::makeSeamSphere(60, 120, 0.01);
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

} // namespace
