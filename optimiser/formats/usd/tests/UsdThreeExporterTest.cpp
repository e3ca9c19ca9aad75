// USDZ packages written by an independent writer, three.js's USDZExporter
// (npm three), imported and compared with the scenes the Node script built.
// The exporter keeps each single-material mesh's geometry in a layer of its
// own, reached by an external reference, writes UVs as (u, 1 - v) with the
// images flipped to match, and places texture transforms beside the texture
// shader. The tests are skipped where node or the package is not installed.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "testsupport/CommandOutput.h"
#include "texture/ImageOps.h"
#include "usd/UsdFormat.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace tsnx {
namespace {

namespace fs = std::filesystem;
using picojson::array;
using picojson::value;

std::vector<double> numbers(const value& list) {
    std::vector<double> out;
    for (const auto& v : list.get<array>()) out.push_back(v.get<double>());
    return out;
}

// A mesh node of the imported tree with the world matrix above it.
struct Placed {
    const Node* node = nullptr;
    const Node* parent = nullptr;
    Eigen::Matrix4d world;
};

void collectMeshNodes(const Node& node, const Node* parent, const Eigen::Matrix4d& above,
                      std::vector<Placed>& out) {
    const Eigen::Matrix4d world = above * node.getLocalTransform();
    if (node.meshIndex >= 0) out.push_back({&node, parent, world});
    for (const auto& child : node.children) collectMeshNodes(child, &node, world, out);
}

class ThreeUsdzExporter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1);
        if (!fs::exists(fs::path(TSN_NODE_MODULES_DIR) / "three") ||
            std::system("node --version > /dev/null 2>&1") != 0)
            return;
        dir() = fs::temp_directory_path() / ("tsn-usd-three-" + std::to_string(::getpid()));
        fs::create_directories(dir());
        const std::string text = test::commandOutput("NODE_PATH='" TSN_NODE_MODULES_DIR "' node '" TSN_USD_TEST_DIR
                                                     "/write_three_usdz.mjs' '" + dir().string() + "'");
        const std::string error = picojson::parse(report(), text);
        if (!error.empty()) {
            report() = value();
            scriptFailure() = "the script's report is no JSON (" + error + "): " + text;
        }
    }
    static void TearDownTestSuite() {
        if (!dir().empty()) fs::remove_all(dir());
    }
    void SetUp() override {
        if (dir().empty()) GTEST_SKIP() << "node or npm three is not installed";
        ASSERT_TRUE(scriptFailure().empty()) << scriptFailure();
    }

    static fs::path& dir() {
        static fs::path d;
        return d;
    }
    static value& report() {
        static value r;
        return r;
    }
    static std::string& scriptFailure() {
        static std::string s;
        return s;
    }

    // The scene's package imported, with its mesh nodes by the name of the
    // exporter's Xform prim above each mesh prim.
    const value& importScene(const std::string& name, Asset& asset, std::map<std::string, Placed>& meshes) {
        const value& scene = report().get(name);
        EXPECT_TRUE(importUSDZ(scene.get("file").get<std::string>(), asset)) << name;
        std::vector<Placed> placed;
        collectMeshNodes(asset.root, nullptr, Eigen::Matrix4d::Identity(), placed);
        for (const auto& p : placed) {
            EXPECT_TRUE(p.parent) << name;
            if (p.parent) meshes[p.parent->name] = p;
        }
        EXPECT_EQ(placed.size(), scene.get("meshes").get<array>().size()) << name;
        EXPECT_EQ(meshes.size(), placed.size()) << name << ": mesh names repeat";
        return scene;
    }

    // Geometry, world placement and per-triangle materials of every mesh of
    // the scene against the source meshes.
    void expectMeshes(const std::string& name) {
        SCOPED_TRACE(name);
        Asset asset;
        std::map<std::string, Placed> meshes;
        const value& scene = importScene(name, asset, meshes);
        for (const auto& expected : scene.get("meshes").get<array>()) {
            const std::string meshName = expected.get("name").get<std::string>();
            SCOPED_TRACE(meshName);
            auto found = meshes.find(meshName);
            ASSERT_NE(found, meshes.end());
            const Placed& placed = found->second;
            const Mesh& mesh = *asset.meshes[static_cast<std::size_t>(placed.node->meshIndex)];

            const std::vector<double> indices = numbers(expected.get("indices"));
            const std::vector<double> positions = numbers(expected.get("positions"));
            const std::vector<double> normals = numbers(expected.get("normals"));
            const std::vector<double> uvs = numbers(expected.get("uvs"));
            const std::size_t vertices = positions.size() / 3;
            ASSERT_EQ(mesh.vertexCount(), vertices);
            ASSERT_EQ(mesh.indices.size(), indices.size());
            for (std::size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(mesh.indices[i], indices[i]) << "corner " << i;

            // Positions in world space: the exporter writes seven significant
            // digits and each node's matrix in full.
            Eigen::Matrix4d world;
            const std::vector<double> w = numbers(expected.get("world"));
            for (int k = 0; k < 16; ++k) world.data()[k] = w[static_cast<std::size_t>(k)];
            for (std::size_t v = 0; v < vertices; ++v) {
                const Eigen::Vector4d source(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2], 1);
                const Eigen::Vector4d ours((*mesh.positions)[3 * v], (*mesh.positions)[3 * v + 1],
                                           (*mesh.positions)[3 * v + 2], 1);
                const Eigen::Vector4d a = world * source, b = placed.world * ours;
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], a[k], 1e-5 * (1 + std::abs(a[k]))) << "vertex " << v;
            }

            // A flat-shaded mesh comes without normals.
            ASSERT_EQ(mesh.normals.size(), normals.size());
            EXPECT_EQ(mesh.normalIndices.size(), normals.empty() ? 0 : mesh.indices.size());
            for (std::size_t i = 0; i < normals.size(); ++i) EXPECT_NEAR(mesh.normals[i], normals[i], 1e-6) << i;
            for (std::size_t i = 0; i < mesh.normalIndices.size(); ++i) ASSERT_EQ(mesh.normalIndices[i], mesh.indices[i]);

            // The exporter writes t = 1 - v, and the reader keeps what is stored.
            ASSERT_EQ(mesh.numUVSets(), uvs.empty() ? 0u : 1u);
            if (!uvs.empty()) {
                const tsn::DoubleVector& st = *mesh.getUVSet(0);
                ASSERT_EQ(st.size(), uvs.size());
                for (std::size_t i = 0; i < uvs.size(); i += 2) {
                    EXPECT_NEAR(st[i], uvs[i], 1e-6) << "uv " << i / 2;
                    EXPECT_NEAR(st[i + 1], 1 - uvs[i + 1], 1e-6) << "uv " << i / 2;
                }
                const tsn::UIntVector& corners = *mesh.getUVIndices(0);
                ASSERT_EQ(corners.size(), mesh.indices.size());
                for (std::size_t i = 0; i < corners.size(); ++i) ASSERT_EQ(corners[i], mesh.indices[i]);
            }

            const array& triangleMaterials = expected.get("triangleMaterials").get<array>();
            ASSERT_EQ(triangleMaterials.size(), mesh.indices.size() / 3);
            for (std::size_t t = 0; t < triangleMaterials.size(); ++t) {
                const std::size_t m = mesh.faceMaterials.empty() ? static_cast<std::size_t>(mesh.materialIndex)
                                                                 : mesh.faceMaterials[t];
                ASSERT_LT(m, asset.materials.size());
                EXPECT_EQ(asset.materials[m]->name, triangleMaterials[t].get<std::string>()) << "triangle " << t;
            }
        }
    }

    // Material values and texture bindings of the scene against the source
    // materials. Texture factors are left out: the reader takes no
    // UsdUVTexture scale, so the script keeps them at 1 where a map is bound.
    void expectMaterials(const std::string& name) {
        SCOPED_TRACE(name);
        Asset asset;
        std::map<std::string, Placed> meshes;
        const value& scene = importScene(name, asset, meshes);
        std::map<std::string, const Material*> byName;
        for (const auto& m : asset.materials) byName[m->name] = m.get();
        const array& expectedMaterials = scene.get("materials").get<array>();
        EXPECT_EQ(asset.materials.size(), expectedMaterials.size());
        // The slots of the script's map names, and the channels of the file
        // that each one reads.
        const std::map<std::string, std::pair<AttributeSlot, std::vector<int>>> slots = {
            {"baseColor", {BaseColor, {0, 1, 2}}}, {"normal", {TSNormal, {0, 1, 2}}},
            {"roughness", {Roughness, {1}}},       {"metallic", {Metallic, {2}}},
            {"occlusion", {Occlusion, {0}}},       {"emissive", {Emissive, {0, 1, 2}}},
        };
        for (const auto& expected : expectedMaterials) {
            const std::string prim = expected.get("prim").get<std::string>();
            SCOPED_TRACE(prim);
            auto found = byName.find(prim);
            ASSERT_NE(found, byName.end());
            const Material& material = *found->second;
            const value& maps = expected.get("maps");
            const std::vector<double> color = numbers(expected.get("color"));
            const double opacity = expected.get("opacity").get<double>();

            // With a map, the colour value is white and a constant opacity
            // is kept; an opacity taken from the map's alpha adds that
            // channel to the base colour texture instead.
            const bool opacityFromMap = expected.get("opacityFromMap").get<bool>();
            const Material::Value* base = material.findValue(BaseColor);
            const bool colorMap = maps.contains("baseColor");
            const Material::Value baseValue = base ? *base : Material::defaultValue(BaseColor);
            if (!colorMap) ASSERT_TRUE(base);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(baseValue[k], colorMap ? 1.0 : color[k], 1e-6) << "colour " << k;
            if (!opacityFromMap) EXPECT_NEAR(baseValue[3], opacity, 1e-6);
            for (const auto& [key, slot] : std::map<std::string, AttributeSlot>{{"metallic", Metallic}, {"roughness", Roughness}}) {
                if (maps.contains(key)) continue;
                const Material::Value* v = material.findValue(slot);
                ASSERT_TRUE(v) << key;
                EXPECT_NEAR((*v)[0], expected.get(key == "metallic" ? "metalness" : "roughness").get<double>(), 1e-6) << key;
            }

            for (const auto& [key, use] : slots) {
                SCOPED_TRACE(key);
                const auto& slot = use.first;
                std::vector<int> channels = use.second;
                if (slot == BaseColor && opacityFromMap) channels.push_back(3);
                auto texture = material.getTexture(slot);
                if (!maps.contains(key)) {
                    EXPECT_FALSE(texture);
                    continue;
                }
                ASSERT_TRUE(texture);
                const value& source = maps.get(key);
                const auto width = static_cast<std::uint64_t>(source.get("width").get<double>());
                const auto height = static_cast<std::uint64_t>(source.get("height").get<double>());
                const bool flipY = source.get("flipY").get<bool>();
                const std::vector<double> pixels = numbers(source.get("pixels"));
                ASSERT_TRUE(texture->image->load());
                const auto& image = texture->image->image();
                ASSERT_EQ(texture->image->width(), width);
                ASSERT_EQ(texture->image->height(), height);
                ASSERT_EQ(texture->image->numChannels(), static_cast<std::int32_t>(channels.size()));
                // Logical row 0 of the pixel accessors is the bottom row of
                // the file (v grows upwards); the exporter writes the source
                // image (top row first) upside down when the texture flips Y.
                for (std::uint64_t y = 0; y < height; ++y) {
                    const std::uint64_t fileRow = height - 1 - y;
                    const std::uint64_t sourceRow = flipY ? height - 1 - fileRow : fileRow;
                    for (std::uint64_t x = 0; x < width; ++x) {
                        const ImageOps::Pixel p = ImageOps::getPixel(image, x, y);
                        const double got[4] = {p.r, p.g, p.b, p.a};
                        for (std::size_t c = 0; c < channels.size(); ++c) {
                            const double want = pixels[(sourceRow * width + x) * 4 + static_cast<std::size_t>(channels[c])];
                            EXPECT_NEAR(got[c] * 255, want, 0.5) << "pixel " << x << ", " << y << " channel " << c;
                        }
                    }
                }
            }
        }
    }
};

TEST_F(ThreeUsdzExporter, MeshesFromReferencedLayersAndInlineSubsets) {
    // Three meshes in layers of their own, two of them sharing one layer,
    // under translated and rotated groups; a mesh with one subset per group;
    // transforms as time-sampled operations (read at the first time code) and
    // with an inverted pivot operation; a camera; a flat-shaded mesh.
    for (const char* scene : {"plain", "textured", "groups", "animated"}) expectMeshes(scene);
}

TEST_F(ThreeUsdzExporter, MaterialValuesAndBoundTextures) {
    // Constant colours, metalness, roughness and opacity; base colour,
    // normal, roughness, metalness and occlusion maps, the last three from
    // one image through different channels, the base colour map with a
    // texture transform beside it and also bound as emission; a transparent
    // material's opacity from its map's alpha.
    for (const char* scene : {"plain", "textured", "groups", "animated"}) expectMaterials(scene);
}

} // namespace
} // namespace tsnx
