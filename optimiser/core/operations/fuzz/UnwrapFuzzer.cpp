// Arbitrary bytes become one mesh (at most 400 triangles, arbitrary
// indices, any positions including NaN and infinities, an optional UV set 0
// and polygon ids) that is unwrapped under varied settings. The run ends with
// a status; on success every UV lies in the unit square and every
// per-triangle array has the triangle count.
#include "asset/Asset.h"
#include "operations/UnwrapOperation.h"
#include "settings/Settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    template <typename T>
    T next() {
        T value{};
        if (at + sizeof(T) <= size) {
            std::memcpy(&value, data + at, sizeof(T));
            at += sizeof(T);
        } else {
            at = size;
        }
        return value;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::uint8_t flags = in.next<std::uint8_t>();
    const std::uint16_t vertexCount = std::uint16_t(in.next<std::uint16_t>() % 512 + 3);
    const std::uint16_t triangleCount = std::uint16_t(in.next<std::uint16_t>() % 400 + 1);
    static const char* const kMethods[] = {"isometric", "forwardBijective", "fixedBoundary", "fastConformal",
                                           "conformal", "unknown"};
    tsnx::setStringSetting(tsnx::StringSettingId::UnwrappingMethod, kMethods[(flags >> 2) % 6]);
    tsnx::setStringSetting(tsnx::StringSettingId::PackingMethod, flags & 2 ? "fast64" : "hierarchy");
    tsnx::setBoolSetting(tsnx::BoolSettingId::UnwrappingCutOverlappingPieces, (flags & 32) != 0);
    tsnx::setIntSetting(tsnx::IntSettingId::LoggingInfoLevel, 0);
    // A small raster keeps the packing of triangle soups fast.
    tsnx::setIntSetting(tsnx::IntSettingId::PackingResolution, 128);

    auto mesh = std::make_shared<tsnx::Mesh>();
    for (std::size_t i = 0; i < 3u * vertexCount; ++i) {
        const std::int16_t raw = in.next<std::int16_t>();
        double value = raw / 256.0;
        if (raw == 32767) value = std::numeric_limits<double>::quiet_NaN();
        if (raw == -32768) value = std::numeric_limits<double>::infinity();
        mesh->positions->push_back(value);
    }
    for (std::size_t t = 0; t < 3u * triangleCount; ++t) {
        // Mostly valid indices, now and then one beyond the vertices.
        const std::uint16_t raw = in.next<std::uint16_t>();
        mesh->indices.push_back(raw % (vertexCount + 2));
    }
    if (flags & 1) {
        mesh->uvSets.push_back(tsn::DoubleVector(2u * vertexCount, 0.25));
        mesh->uvIndexSets.push_back(mesh->indices);
    }
    if (flags & 64) {
        for (std::size_t t = 0; t < triangleCount; ++t) mesh->polygonIds.push_back(std::uint32_t(t / 2));
    }
    tsnx::Asset asset;
    asset.meshes.push_back(mesh);
    asset.root.meshIndex = 0;
    const tsn::Status status = tsnx::unwrapAsset(asset, nullptr, nullptr);
    if (!status.ok()) return 0;
    const tsnx::Mesh& out = *asset.meshes[0];
    const std::size_t triangles = out.triangleCount();
    for (std::size_t k = 0; k < out.numUVSets(); ++k) {
        if (out.uvIndexSets[k].size() != 3 * triangles) std::abort();
    }
    if (!out.polygonIds.empty() && out.polygonIds.size() != triangles) std::abort();
    if (out.numUVSets() > 0) {
        for (double v : out.uvSets[0]) {
            if (!(v >= -1e-9 && v <= 1.0 + 1e-9)) std::abort();
        }
    }
    return 0;
}
