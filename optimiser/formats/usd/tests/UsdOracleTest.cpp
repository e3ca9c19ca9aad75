// An independent reader (npm tinyusdz) loads what the writer writes. The test
// is skipped where node or the package is not installed.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "testsupport/CommandOutput.h"
#include "usd/UsdExport.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <cstdlib>
#include <filesystem>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

std::string readWithTinyUsdz(const std::string& file) {
    if (!fs::exists(fs::path(TSN_NODE_MODULES_DIR) / "tinyusdz") || std::system("node --version > /dev/null 2>&1") != 0)
        return "";
    return test::commandOutput("NODE_PATH=" TSN_NODE_MODULES_DIR " node " TSN_USD_TEST_DIR "/read_tinyusdz.mjs '" + file + "'");
}

std::shared_ptr<Mesh> quadMesh(double x) {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{x, 0, 0, x + 1, 0, 0, x + 1, 1, 0, x, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    mesh->materialIndex = 0;
    return mesh;
}

Node meshNode(const char* name, int mesh) {
    Node node;
    node.name = name;
    node.meshIndex = mesh;
    return node;
}

// One quad with the default material.
Asset oneQuad() {
    Asset asset;
    asset.meshes.push_back(quadMesh(0));
    asset.root.children.push_back(meshNode("quad", 0));
    return asset;
}

// Three materials over two meshes: the first mesh's faces use materials 0
// and 2 (per-face), the second mesh material 1, so the first mesh gets a
// GeomSubset per material, the one of material 1 without faces.
Asset threeMaterialsTwoMeshes() {
    Asset asset;
    auto split = quadMesh(0);
    split->materialIndex = -1;
    split->faceMaterials = tsn::UIntVector{0, 2};
    auto whole = quadMesh(2);
    whole->materialIndex = 1;
    asset.meshes = {split, whole};
    asset.materials.resize(3);
    for (std::size_t i = 0; i < 3; ++i) {
        asset.materials[i] = std::make_shared<Material>();
        asset.materials[i]->setValue(BaseColor, {0.25 * static_cast<double>(i + 1), 0.5, 0, 1});
    }
    asset.root.children = {meshNode("split", 0), meshNode("whole", 1)};
    return asset;
}

// Every encoding the export writes (text and crate layers, package) loads in
// tinyusdz with all meshes and their sizes.
TEST(UsdOracle, TinyUsdzReadsTheWrittenLayerAndPackage) {
    if (!fs::exists(fs::path(TSN_NODE_MODULES_DIR) / "tinyusdz")) GTEST_SKIP() << "npm tinyusdz is not installed";
    setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1);
    struct Case {
        const char* name;
        Asset (*make)();
        std::size_t meshes;
    };
    const Case cases[] = {{"quad", &oneQuad, 1}, {"materials", &threeMaterialsTwoMeshes, 2}};
    fs::path dir = fs::temp_directory_path() / ("tsn-usd-oracle-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Asset asset = c.make();
        const std::string stem = (dir / c.name).string();
        ASSERT_TRUE(exportUSD(asset, stem + ".usd", dir.string(), false, nullptr, nullptr));
        ASSERT_TRUE(exportUSD(asset, stem + ".usd", dir.string(), true, nullptr, nullptr));
        ASSERT_TRUE(exportUSDZ(asset, stem + ".usdz", nullptr));
        for (const char* extension : {".usda", ".usdc", ".usdz"}) {
            const std::string file = stem + extension;
            std::string text = readWithTinyUsdz(file);
            picojson::value json;
            ASSERT_TRUE(picojson::parse(json, text).empty()) << file << ": " << text;
            EXPECT_TRUE(json.get("ok").get<bool>()) << file << ": " << text;
            if (!json.get("ok").get<bool>()) continue;
            const auto& meshes = json.get("meshes").get<picojson::array>();
            ASSERT_EQ(meshes.size(), c.meshes) << file;
            for (const auto& mesh : meshes) {
                EXPECT_EQ(mesh.get("points").get<double>(), 4) << file;
                EXPECT_EQ(mesh.get("faceVertexIndices").get<double>(), 6) << file;
            }
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace tsnx
