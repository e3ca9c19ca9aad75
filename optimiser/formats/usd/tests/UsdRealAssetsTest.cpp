// Real USD assets of a public sample set, read from ../shared/realdata/usd
// beside the repository (KW_REALDATA_DIR names another folder holding usd/;
// skipped with a message when absent): a component asset whose texture
// coordinates are face-varying without indices, with model and shading
// variants that a layer above may select, and a textured crate layer. Every
// mesh keeps texture coordinates on every triangle corner, and the textures
// its materials name.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "usd/UsdFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

fs::path realUsdDir() {
    if (const char* dir = std::getenv("KW_REALDATA_DIR")) return fs::path(dir) / "usd";
    return fs::path(KW_REALDATA_DEFAULT_DIR) / "usd";
}

TEST(UsdRealAssets, KeepTextureCoordinatesTexturesAndTheSelectedVariant) {
    setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1);
    const fs::path root = realUsdDir();
    const fs::path teapot = root / "Teapot" / "Teapot.usd";
    const fs::path elephant = root / "ElephantWithMonochord" / "SoC-ElephantWithMonochord.usdc";
    if (!fs::exists(teapot) || !fs::exists(elephant))
        GTEST_SKIP() << "the real USD assets are not in " << root << " (set KW_REALDATA_DIR to the folder holding usd/)";

    // A layer above the teapot that selects its other model variant.
    const fs::path dir = fs::temp_directory_path() / ("tsn-usd-real-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fancy = dir / "fancy.usda";
    std::ofstream(fancy) << "#usda 1.0\n(\n    defaultPrim = \"Teapot\"\n    metersPerUnit = 1\n    subLayers = [@"
                         << teapot.string()
                         << "@]\n)\n\nover \"Teapot\" (\n    variants = {\n        string modelVariant = \"Fancy\"\n"
                            "    }\n)\n{\n}\n";
    struct Case {
        const char* what;
        fs::path path;
        std::size_t meshes, points, baseColorTextures;
    };
    // The Utah teapot's default shading is a colour without a texture; the
    // Fancy one's paints two textures of the material layer's folder.
    const Case cases[] = {
        {"the Utah teapot", teapot, 1, 1286, 0},
        {"the Fancy teapot a layer above selects", fancy, 1, 6072, 1},
        {"the elephant with its monochord", elephant, 3, 1972, 2},
    };
    for (const Case& c : cases) {
        Asset asset;
        std::string reason;
        ASSERT_TRUE(importUSD(c.path.string(), asset, &reason)) << c.what << ": " << reason;
        ASSERT_EQ(asset.meshes.size(), c.meshes) << c.what;
        std::size_t points = 0;
        for (const auto& mesh : asset.meshes) {
            const Mesh& m = *mesh;
            points += m.positions->size() / 3;
            ASSERT_EQ(m.numUVSets(), 1u) << c.what;
            ASSERT_EQ(m.getUVIndices(0)->size(), m.indices.size()) << c.what;
            // Coordinates that name their values, in the texture's range.
            const tsn::DoubleVector& uv = *m.getUVSet(0);
            for (std::uint32_t k : *m.getUVIndices(0)) {
                ASSERT_LT(2 * std::size_t(k) + 1, uv.size()) << c.what;
                EXPECT_TRUE(std::isfinite(uv[2 * k]) && std::abs(uv[2 * k]) < 16) << c.what;
            }
        }
        EXPECT_EQ(points, c.points) << c.what;
        std::size_t textured = 0;
        for (const auto& material : asset.materials)
            if (material && material->getTexture(BaseColor)) ++textured;
        EXPECT_EQ(textured, c.baseColorTextures) << c.what;
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace tsnx
