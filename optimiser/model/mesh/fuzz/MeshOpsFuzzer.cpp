// Bytes become a small multi-indexed mesh with arbitrary indices and values.
// A mesh that passes the index and size checks goes through the mesh
// operations; afterwards it must still pass them.
#include "base/CoreServices.h"
#include "mesh/Mesh.h"
#include "mesh/MeshValidation.h"
#include "settings/Logging.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A cursor over the input that yields zeros once the bytes run out, so any input, even an empty
// one, decodes to a complete mesh and the same bytes always give the same one.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Draws from a single byte, so n up to 256 can reach its whole range. An n of 0 consumes
    // nothing.
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : byte() % n; }
    // Mostly values from a small set (so that welds find duplicates), now and
    // then an arbitrary double, NaN and infinity included.
    double value() {
        const std::uint8_t kind = byte();
        // Five values from -1 to 1 in steps of 0.5: kind 7 gives 7 % 5 = 2, hence 0.
        if (kind < 200) return double(kind % 5) * 0.5 - 1.0;
        if (kind < 210) return std::numeric_limits<double>::quiet_NaN();
        if (kind < 215) return std::numeric_limits<double>::infinity();
        double v = 0;
        for (std::size_t i = 0; i < sizeof v; ++i) reinterpret_cast<std::uint8_t*>(&v)[i] = byte();
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

void fillValues(Bytes& in, tsn::DoubleVector& values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) values.push_back(in.value());
}

void fillIndices(Bytes& in, tsn::UIntVector& indices, std::size_t corners, std::uint32_t elements) {
    // The range includes elements itself, one past the last valid index; other indices are in
    // range.
    for (std::size_t c = 0; c < corners; ++c) indices.push_back(in.below(elements + 1)); // sometimes out of range
}

tsnx::Mesh makeMesh(Bytes& in) {
    tsnx::Mesh m;
    const std::uint32_t vertices = 1 + in.below(24);
    // Whole triangles only: 0 to 23 of them, for 1 to 24 vertices.
    const std::size_t corners = 3 * std::size_t(in.below(24));
    fillValues(in, *m.positions, 3 * vertices);
    fillIndices(in, m.indices, corners, vertices);
    const std::uint8_t flags = in.byte();
    if (flags & 1) {
        const std::uint32_t normals = 1 + in.below(12);
        fillValues(in, m.normals, 3 * normals);
        // Bit 2 counts only together with bit 1, so normals can also occur without indices of
        // their own.
        if (flags & 2) fillIndices(in, m.normalIndices, corners, normals);
    }
    const std::uint32_t sets = in.below(3);
    for (std::uint32_t s = 0; s < sets; ++s) {
        const std::uint32_t uvs = 1 + in.below(12);
        fillValues(in, m.getOrCreateUVSet(s), 2 * uvs);
        fillIndices(in, m.getOrCreateUVIndices(s), corners, uvs);
    }
    if (flags & 4) fillValues(in, m.colors, 4 * vertices);
    if (flags & 8) {
        for (std::uint32_t i = 0; i < 4 * vertices; ++i) m.jointIndices.push_back(in.below(8));
    }
    if (flags & 16) fillValues(in, m.jointWeights, 4 * vertices);
    if (flags & 32) fillValues(in, m.quality, vertices);
    if (flags & 64) {
        for (std::size_t t = 0; t < corners / 3; ++t) m.faceMaterials.push_back(in.below(3));
    }
    if (flags & 128) {
        m.nonTriangular = 1;
        // Consecutive triangles share an id in pairs, 0 0 1 1 2 and so on, like quads split in
        // two.
        for (std::size_t t = 0; t < corners / 3; ++t) m.polygonIds.push_back(std::uint32_t(t / 2));
    }
    return m;
}

void requireValid(const tsnx::Mesh& m, const char* after) {
    // Values are skipped because makeMesh feeds in NaN and infinity on purpose; only indices and
    // sizes must hold.
    const tsn::Status status = tsnx::validateAttributeSizes(m, true);
    if (status.code() != 0) {
        std::fprintf(stderr, "mesh invalid after %s: %s\n", after, status.message());
        // Aborting is what makes the fuzzer record the input as a failure.
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initialiser, so the streams are redirected once per process, before the first mesh
    // is built.
    static const bool quiet = [] {
        tsn::setErrorStream(tsnx::nullStream());
        tsn::setWarningStream(tsnx::nullStream());
        tsn::setInfoStream(tsnx::nullStream());
        return true;
    }();
    (void)quiet;
    Bytes in(data, size);
    tsnx::Mesh m = makeMesh(in);
    // Meshes that start out invalid are dropped, so a later failure comes from an operation and
    // not from the input.
    if (tsnx::validateAttributeSizes(m, true).code() != 0) return 0;
    const std::uint8_t steps = in.byte();
    m.ensureNormals();
    requireValid(m, "ensureNormals");
    m.ensureTangents(0);
    requireValid(m, "ensureTangents");
    if (steps & 1) {
        // The second bit of steps matters only when the first is set.
        m.unifyIndices(true, true, true, (steps & 2) != 0);
        requireValid(m, "unifyIndices");
    }
    m.optimizeVertexCache();
    requireValid(m, "optimizeVertexCache");
    tsn::UIntVector mask;
    // The triangle count is read after the preceding operations, so the mask has one entry for
    // each triangle now in the mesh.
    for (std::size_t t = 0; t < m.triangleCount(); ++t) mask.push_back(in.below(4) != 0);
    m.removeFaces(mask);
    requireValid(m, "removeFaces");
    m.weldAttributes();
    requireValid(m, "weldAttributes");
    m.removeUnusedVertices();
    requireValid(m, "removeUnusedVertices");
    // Set 0 must exist before the rebuild can name it.
    if (m.numUVSets() > 0) {
        tsn::ChartList charts;
        m.rebuildFromUVSet(charts, 0);
        requireValid(m, "rebuildFromUVSet");
    }
    return 0;
}
