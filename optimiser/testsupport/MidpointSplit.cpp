/*
 * Refines an indexed triangle surface by repeated midpoint subdivision and flattens its separate
 * position and UV indexing into one. A split checks the index arrays first, then walks the
 * triangles, appending midpoints to the surface's own position and UV arrays while building new
 * index arrays beside the old ones, which are swapped in at the end. Old vertices keep their
 * numbers, since new ones only go on the end. Both the split and the flattening rely on hash maps
 * with two 32-bit indices packed into a 64-bit key.
 */
#include "testsupport/MidpointSplit.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace tsntest {

namespace {

// The number of the midpoint of edge (a, b) in `values` (`width` numbers per
// element), appended the first time the edge is met.
class Midpoints {
public:
    Midpoints(std::vector<double>& values, int width) : values_(values), width_(width) {}

    // The smaller index goes into the high half of the key, so edges (7, 3) and (3, 7) find the
    // same midpoint and neighbouring triangles stay joined. The candidate number is the element
    // count before appending, which is where the new midpoint lands.
    std::uint32_t of(std::uint32_t a, std::uint32_t b) {
        const std::uint64_t key = std::uint64_t(std::min(a, b)) << 32 | std::max(a, b);
        const auto [at, added] = numbers_.try_emplace(key, std::uint32_t(values_.size() / std::size_t(width_)));
        if (added) {
            for (int k = 0; k < width_; ++k)
                values_.push_back(0.5 * (values_[std::size_t(width_) * a + std::size_t(k)] +
                                         values_[std::size_t(width_) * b + std::size_t(k)]));
        }
        return at->second;
    }

private:
    std::vector<double>& values_;
    int width_;
    std::unordered_map<std::uint64_t, std::uint32_t> numbers_;
};

// The four triangles of corners (a, b, c) with edge midpoints ab, bc, ca.
void appendSplit(std::vector<std::uint32_t>& out, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t ab,
                 std::uint32_t bc, std::uint32_t ca) {
    // Each triple runs in the same direction as (a, b, c), so the winding and thus the facing of
    // the surface is kept.
    out.insert(out.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
}

bool withinRange(const std::vector<std::uint32_t>& indices, std::size_t count) {
    return std::all_of(indices.begin(), indices.end(), [&](std::uint32_t i) { return i < count; });
}

} // namespace

void splitAtMidpoints(IndexedSurface& s) {
    const bool withUVs = !s.uvs.empty() && s.uvIndices.size() == s.indices.size();
    // Checked before anything is appended, so a throw here leaves the surface unchanged.
    if (s.indices.size() % 3 != 0 || !withinRange(s.indices, s.positions.size() / 3) ||
        (withUVs && !withinRange(s.uvIndices, s.uvs.size() / 2)))
        throw std::invalid_argument("splitAtMidpoints: an index beyond its array or a partial triangle");
    // One map per array for the whole pass: sharing midpoints between triangles depends on it
    // outliving the loop.
    Midpoints positions(s.positions, 3);
    Midpoints uvs(s.uvs, 2);
    std::vector<std::uint32_t> indices, uvIndices;
    indices.reserve(4 * s.indices.size());
    if (withUVs) uvIndices.reserve(4 * s.indices.size());
    for (std::size_t t = 0; t < s.indices.size(); t += 3) {
        const std::uint32_t a = s.indices[t], b = s.indices[t + 1], c = s.indices[t + 2];
        appendSplit(indices, a, b, c, positions.of(a, b), positions.of(b, c), positions.of(c, a));
        if (withUVs) {
            const std::uint32_t u = s.uvIndices[t], v = s.uvIndices[t + 1], w = s.uvIndices[t + 2];
            appendSplit(uvIndices, u, v, w, uvs.of(u, v), uvs.of(v, w), uvs.of(w, u));
        }
    }
    // Swapped only now because the loop reads the old indices up to its last triangle.
    s.indices.swap(indices);
    if (withUVs) {
        s.uvIndices.swap(uvIndices);
    } else {
        // UVs without one index per corner would no longer match the new triangles, so they are
        // dropped.
        s.uvs.clear();
        s.uvIndices.clear();
    }
}

// Each pass multiplies the count by four, so the result may overshoot: 2 triangles with a target
// of 20 go to 8, then 32.
void splitUntil(IndexedSurface& surface, std::size_t triangles) {
    while (!surface.indices.empty() && surface.indices.size() / 3 < triangles) splitAtMidpoints(surface);
}

SingleIndexedSurface singleIndexed(const IndexedSurface& s) {
    const bool withUVs = !s.uvs.empty() && s.uvIndices.size() == s.indices.size();
    if (!withinRange(s.indices, s.positions.size() / 3) || (withUVs && !withinRange(s.uvIndices, s.uvs.size() / 2)))
        throw std::invalid_argument("singleIndexed: an index beyond its array");
    SingleIndexedSurface out;
    std::unordered_map<std::uint64_t, std::uint32_t> vertices;
    out.indices.reserve(s.indices.size());
    for (std::size_t c = 0; c < s.indices.size(); ++c) {
        // Without UVs the constant 0 makes the key depend on the position alone. With them,
        // position 5 used with UVs 2 and 9 gives two vertices.
        const std::uint32_t p = s.indices[c], uv = withUVs ? s.uvIndices[c] : 0u;
        const auto [at, added] =
            vertices.try_emplace(std::uint64_t(p) << 32 | uv, std::uint32_t(out.positions.size() / 3));
        if (added) {
            out.positions.insert(out.positions.end(), s.positions.begin() + 3 * std::ptrdiff_t(p),
                                 s.positions.begin() + 3 * std::ptrdiff_t(p) + 3);
            if (withUVs)
                out.uvs.insert(out.uvs.end(), s.uvs.begin() + 2 * std::ptrdiff_t(uv),
                               s.uvs.begin() + 2 * std::ptrdiff_t(uv) + 2);
        }
        out.indices.push_back(at->second);
    }
    return out;
}

} // namespace tsntest
