// Assets built from the bytes (0 to 8 meshes with empty, NaN and infinite
// positions, incomplete triangles, polygon flags and ids, animation and extension names with quotes and
// control bytes, animations with and without channels) through the asset
// information report, which must always be valid JSON.
#include "asset/Asset.h"
#include "cli/AssetInfoReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool done() const { return pos_ >= size_; }
    // A name of 7-bit bytes: quotes, backslashes and control bytes included.
    std::string name() {
        std::string text;
        const std::size_t length = next() % 12;
        for (std::size_t i = 0; i < length; ++i) text.push_back(char(next() & 0x7F));
        return text;
    }
    double real() {
        const std::uint8_t b = next();
        if (b == 255) return std::nan("");
        if (b == 254) return INFINITY;
        return (double(b) - 128.0) / 8.0;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    Bytes bytes(data, size);
    tsnx::Asset asset;
    const std::size_t meshCount = bytes.next() % 9;
    for (std::size_t m = 0; m < meshCount; ++m) {
        auto mesh = std::make_shared<tsnx::Mesh>();
        mesh->name = bytes.name();
        const std::size_t vertices = bytes.next() % 8;
        for (std::size_t v = 0; v < 3 * vertices; ++v) mesh->positions->push_back(bytes.real());
        const std::size_t corners = bytes.next() % 25;
        // Indices stay below the vertex count, as every imported mesh's do.
        for (std::size_t c = 0; c < corners && vertices > 0; ++c) mesh->indices.push_back(bytes.next() % vertices);
        mesh->nonTriangular = bytes.next() % 3;
        const std::size_t ids = bytes.next() % 9;
        for (std::size_t i = 0; i < ids; ++i) mesh->polygonIds.push_back(bytes.next() % 4);
        if (bytes.next() % 2) {
            mesh->uvSets.push_back(tsn::DoubleVector{0, 0, 1, 1});
            mesh->uvIndexSets.push_back(tsn::UIntVector(mesh->indices.size(), bytes.next() % 3));
        }
        if (bytes.next() % 2) mesh->normals = tsn::DoubleVector{0, 0, 1};
        asset.meshes.push_back(mesh);
    }
    if (meshCount > 0) asset.root.meshIndex = bytes.next() % std::int32_t(meshCount + 1) - 1;
    const std::size_t animations = bytes.next() % 4;
    for (std::size_t a = 0; a < animations; ++a) {
        asset.animationNames.push_back(bytes.name());
        asset.animations.emplace_back();
        if (bytes.next() % 2) asset.animations.back().channels.resize(1);
    }
    const std::size_t extensions = bytes.next() % 3;
    for (std::size_t e = 0; e < extensions; ++e) asset.extensionsUsed.push_back(bytes.name());
    asset.displacementReferenceMin = bytes.real();
    asset.displacementReferenceMax = bytes.real();

    std::ostringstream out;
    tsnx::printAssetInfo(asset, out);
    if (!nlohmann::json::accept(out.str())) std::abort();
    return 0;
}
