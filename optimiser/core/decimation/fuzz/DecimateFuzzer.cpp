// Arbitrary meshes of at most 4,096 vertices through the decimator's entry.
// The bytes are read as: a flag byte (bit 0 texture coordinates, 1 normals,
// 2 face labels, 3 two parts, 4 a face target, 5 material borders kept,
// 6 the edge-length method, 7 no welding of unconnected vertices); a byte of
// faults (bits 0-1: one array one value short: none, texture coordinates,
// normals or labels; bit 2: coordinates may be NaN; bit 3: indices may
// leave the vertices; bit 4: the run keeps the surface); the vertex count, the triangle count and the target
// (16 bits each); the two part splits (a byte each); then the coordinates
// (a signed byte each), the indices (16 bits each), the texture coordinates,
// the normals and the labels. Missing bytes read as 0.
// The entry must refuse with code 1 and one of its messages, leaving every
// array as it was, or succeed with arrays that form one mesh: every index
// below the new vertex count, attributes per vertex, labels per triangle,
// and each part's triangles within its own vertices.
#include "decimation/Decimate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() {
        const std::uint16_t low = byte();
        return std::uint16_t(low | (std::uint16_t(byte()) << 8));
    }
    double small(double scale) { return double(std::int8_t(byte())) / scale; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char* const kMessages[] = {
    "Invalid index data.",           "Invalid position data.",      "Invalid UV data.",
    "Invalid normal data.",          "Invalid face label data.",    "Invalid mesh offset data.",
    "Invalid mesh UV offset data.",  "Invalid mesh normal offset data.", "Invalid intermediate target.",
    "Invalid intermediate target filename.",
};

bool knownMessage(const char* message) {
    for (const char* known : kMessages)
        if (std::strcmp(message, known) == 0) return true;
    return false;
}

// True when part p's triangles use only part p's vertices.
bool partsConsistent(const tsn::UIntVector& indices, const tsn::UIntVector& cornerEnds,
                     const tsn::UIntVector& coordEnds) {
    if (cornerEnds.size() != coordEnds.size() || cornerEnds.empty()) return false;
    std::uint32_t cornerStart = 0, vertexStart = 0;
    for (std::size_t p = 0; p < cornerEnds.size(); ++p) {
        if (cornerEnds[p] < cornerStart || coordEnds[p] / 3 < vertexStart || cornerEnds[p] % 3 || coordEnds[p] % 3)
            return false;
        for (std::uint32_t c = cornerStart; c < cornerEnds[p]; ++c)
            if (indices[c] < vertexStart || indices[c] >= coordEnds[p] / 3) return false;
        cornerStart = cornerEnds[p];
        vertexStart = coordEnds[p] / 3;
    }
    return true;
}

// Equal values bit for bit (a NaN coordinate equals itself).
template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::uint8_t flags = in.byte(), faults = in.byte();
    const bool withUVs = flags & 1, withNormals = flags & 2, withLabels = flags & 4, withParts = flags & 8;
    const std::uint32_t n = in.word() % 4097u, m = in.word() % 8193u;
    tsn::DecimationParams params;
    params.target = in.word();
    params.targetKind = (flags & 16) ? 1 : 0;
    params.preserveMaterialBorders = flags & 32;
    params.useQuadrics = !(flags & 64);
    params.collapseUnconnectedVertices = !(flags & 128);
    params.keepSurface = faults & 16;
    const std::uint32_t splitTriangle = m ? in.byte() * m / 255u : 0, splitVertex = n ? in.byte() * n / 255u : 0;

    tsn::DoubleVector positions, uvs, normals;
    tsn::UIntVector indices, labels;
    for (std::uint32_t i = 0; i < 3 * n; ++i) {
        const std::uint8_t raw = in.byte();
        positions.push_back((faults & 4) && raw == 0x80 ? NAN : double(std::int8_t(raw)) / 8.0);
    }
    for (std::uint32_t t = 0; t < m; ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t raw = in.word();
            std::uint32_t index = 0;
            if (faults & 8) {
                index = raw % (n + 1);
            } else if (withParts && splitVertex > 0 && splitVertex < n) {
                // Each part's triangles on its own vertices, so that parts mostly pass.
                index = t < splitTriangle ? raw % splitVertex : splitVertex + raw % (n - splitVertex);
            } else {
                index = n ? raw % n : raw;
            }
            indices.push_back(index);
        }
    }
    for (std::uint32_t i = 0; i < 2 * n; ++i) uvs.push_back(in.small(64.0));
    for (std::uint32_t i = 0; i < 3 * n; ++i) normals.push_back(in.small(64.0));
    for (std::uint32_t t = 0; t < m; ++t) labels.push_back(in.byte() % 4u);
    switch (faults & 3) {
    case 1: uvs.resize(uvs.size() >= 2 ? uvs.size() - 2 : 2, 0.0); break;
    case 2: normals.resize(normals.size() >= 3 ? normals.size() - 3 : 3, 0.0); break;
    case 3: labels.push_back(0); break;
    default: break;
    }
    tsn::UIntVector cornerEnds{3 * splitTriangle, 3 * m}, coordEnds{3 * splitVertex, 3 * n};
    tsn::UIntVector uvEnds{2 * splitVertex, 2 * n}, normalEnds{3 * splitVertex, 3 * n};

    const tsn::DoubleVector positions0 = positions, uvs0 = uvs, normals0 = normals;
    const tsn::UIntVector indices0 = indices, labels0 = labels, cornerEnds0 = cornerEnds, coordEnds0 = coordEnds;
    const tsn::Status status = tsn::decimate(
        positions, indices, withUVs ? &uvs : nullptr, withNormals ? &normals : nullptr,
        withParts ? &cornerEnds : nullptr, withParts ? &coordEnds : nullptr, withParts && withUVs ? &uvEnds : nullptr,
        withParts && withNormals ? &normalEnds : nullptr, params, nullptr, withLabels ? &labels : nullptr, nullptr,
        nullptr);
    if (!status.ok()) {
        if (status.code() != 1 || !knownMessage(status.message())) std::abort();
        // Refused before anything changed.
        if (!sameBits(positions.vec(), positions0.vec()) || !sameBits(indices.vec(), indices0.vec()) ||
            !sameBits(uvs.vec(), uvs0.vec()) || !sameBits(normals.vec(), normals0.vec()) ||
            !sameBits(labels.vec(), labels0.vec()) || !sameBits(cornerEnds.vec(), cornerEnds0.vec()) ||
            !sameBits(coordEnds.vec(), coordEnds0.vec()))
            std::abort();
        return 0;
    }
    const std::size_t vertices = positions.size() / 3, triangles = indices.size() / 3;
    if (positions.size() % 3 || indices.size() % 3) std::abort();
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices) std::abort();
    if (withUVs && uvs.size() != 2 * vertices) std::abort();
    if (withNormals && normals.size() != 3 * vertices) std::abort();
    if (withLabels && !labels.empty() && labels.size() != triangles) std::abort();
    if (withParts) {
        if (cornerEnds[1] != indices.size() || coordEnds[1] != positions.size()) std::abort();
        if (!partsConsistent(indices, cornerEnds, coordEnds)) std::abort();
        if (withUVs && uvEnds[1] != uvs.size()) std::abort();
        if (withNormals && normalEnds[1] != normals.size()) std::abort();
    }
    return 0;
}
