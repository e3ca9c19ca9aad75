// An independent reader (npm tinyusdz) loads what the writer writes. The test
// is skipped where node or the package is not installed.
#include "asset/Asset.h"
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

TEST(UsdOracle, TinyUsdzReadsTheWrittenLayerAndPackage) {
    if (!fs::exists(fs::path(TSN_NODE_MODULES_DIR) / "tinyusdz")) GTEST_SKIP() << "npm tinyusdz is not installed";
    setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1);
    fs::path dir = fs::temp_directory_path() / ("tsn-usd-oracle-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Asset asset;
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    Node node;
    node.name = "quad";
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    ASSERT_TRUE(exportUSD(asset, (dir / "quad.usd").string(), dir.string(), false, nullptr, nullptr));
    ASSERT_TRUE(exportUSD(asset, (dir / "quad.usd").string(), dir.string(), true, nullptr, nullptr));
    ASSERT_TRUE(exportUSDZ(asset, (dir / "quad.usdz").string(), nullptr));
    for (const char* name : {"quad.usda", "quad.usdc", "quad.usdz"}) {
        std::string text = readWithTinyUsdz((dir / name).string());
        picojson::value json;
        ASSERT_TRUE(picojson::parse(json, text).empty()) << name << ": " << text;
        EXPECT_TRUE(json.get("ok").get<bool>()) << name;
        const auto& meshes = json.get("meshes").get<picojson::array>();
        ASSERT_EQ(meshes.size(), 1u) << name;
        EXPECT_EQ(meshes[0].get("points").get<double>(), 4) << name;
        EXPECT_EQ(meshes[0].get("faceVertexIndices").get<double>(), 6) << name;
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace tsnx
