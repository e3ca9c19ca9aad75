// The USD writer's cases, checked in the usda text it writes: prim names,
// transform operations and their identity tests, skeleton joint tokens and
// rotation samples, texture files (packing, reuse, resolution), texture
// shader inputs and the opacity rules of the materials.
#include "asset/Asset.h"
#include "asset/Skin.h"
#include "material/Material.h"
#include "mesh/BufferData.h"
#include "mesh/Mesh.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "usd/UsdExport.h"
#include "usd/UsdExportRecords.h"
#include "usd/UsdFormat.h"
#include "usdkit/Layer.h"
#include "usdkit/Stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A unit quad of two triangles with UVs, bound to material 0.
std::shared_ptr<Mesh> quad() {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    mesh->normals = tsn::DoubleVector{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh->normalIndices = mesh->indices;
    mesh->getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1};
    mesh->getOrCreateUVIndices(0) = mesh->indices;
    mesh->materialIndex = 0;
    return mesh;
}

Node meshNode(const std::string& name, std::int32_t mesh = 0) {
    Node node;
    node.name = name;
    node.meshIndex = mesh;
    return node;
}

// A texture of one colour, or with alpha 0 in its first pixel.
std::shared_ptr<Texture> texture(std::uint64_t width, std::uint64_t height, ImageOps::Pixel colour, bool transparent = false) {
    auto t = std::make_shared<Texture>(width, height, TextureImage::RGBA8);
    auto& image = t->image->imageNoLoad();
    for (std::uint64_t p = 0; p < width * height; ++p) {
        ImageOps::Pixel c = colour;
        if (transparent && p == 0) c.a = 0;
        ImageOps::setPixel(c, image, p);
    }
    return t;
}

class UsdExportCases : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1); }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tsn-usd-export-cases-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The usda text the export writes for the asset, in a fresh folder. The
    // crate the export writes for it holds the same layer.
    std::string written(const Asset& asset, UsdExportFiles* files = nullptr) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        EXPECT_TRUE(exportUSD(asset, (dir / "model.usd").string(), dir.string(), true, nullptr, nullptr));
        EXPECT_TRUE(exportUSD(asset, files ? "model.usd" : (dir / "model.usd").string(), dir.string(), false, files, nullptr));
        std::ifstream in(dir / "model.usda");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        usdkit::SdfLayerRefPtr crate = usdkit::SdfLayer::FindOrOpen((dir / "model.usdc").string());
        EXPECT_TRUE(crate);
        if (crate) EXPECT_EQ(usdkit::writeUsdaLayer(*crate), text) << "the crate and the text layer differ";
        return text;
    }
    // The block of a prim, from its "def" line to the closing brace at its
    // indentation.
    static std::string prim(const std::string& text, const std::string& header) {
        const std::size_t at = text.find(header);
        if (at == std::string::npos) return "";
        const std::size_t lineStart = text.rfind('\n', at) + 1;
        const std::string indent = text.substr(lineStart, at - lineStart);
        const std::size_t end = text.find("\n" + indent + "}", at);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    fs::path dir;
};

TEST_F(UsdExportCases, NodeNamesAndTransformOperations) {
    struct Case {
        const char* what;
        std::function<void(Node&)> set;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {"translation below 1e-12", [](Node& n) { n.transformMode = Instance::TrsForm; n.translation = {0, 5e-13, 0}; },
         {}, {"xformOp"}},
        {"translation (0, 0, 2)", [](Node& n) { n.transformMode = Instance::TrsForm; n.translation = {0, 0, 2}; },
         {"double3 xformOp:translate = (0, 0, 2)", "uniform token[] xformOpOrder = [\"xformOp:translate\"]"},
         {"xformOp:orient", "xformOp:scale"}},
        {"scale within 1e-12 of one", [](Node& n) { n.transformMode = Instance::TrsForm; n.scale = {1, 1, 1 + 1e-13}; },
         {}, {"xformOp"}},
        {"scale (1, 1, 1.001)", [](Node& n) { n.transformMode = Instance::TrsForm; n.scale = {1, 1, 1.001}; },
         {"float3 xformOp:scale = (1, 1, 1.001)"}, {"xformOp:translate", "xformOp:orient"}},
        {"identity matrix", [](Node& n) { n.transformMode = Instance::MatrixForm; },
         {"matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1) )"}, {"xformOp:translate"}},
        {"matrix with a translation",
         [](Node& n) {
             n.transformMode = Instance::MatrixForm;
             n.matrix(0, 3) = 1;
             n.matrix(1, 3) = 2;
             n.matrix(2, 3) = 3;
         },
         {"matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (1, 2, 3, 1) )"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        asset.root.name = "root";
        asset.meshes.push_back(quad());
        Node node = meshNode("n");
        c.set(node);
        asset.root.children = {node};
        const std::string text = prim(written(asset), "def Xform \"n\"");
        ASSERT_FALSE(text.empty());
        const std::string ops = text.substr(0, text.find("def Mesh"));
        for (const auto& line : c.present) EXPECT_NE(ops.find(line), std::string::npos) << line << "\n" << ops;
        for (const auto& line : c.absent) EXPECT_EQ(ops.find(line), std::string::npos) << line << "\n" << ops;
    }

    // Siblings of one name: name, name_1, name_2; unnamed nodes by their id;
    // a leading digit and a blank become "_".
    Asset asset;
    asset.root.name = "root";
    asset.meshes.push_back(quad());
    Node unnamed = meshNode("");
    asset.root.children = {meshNode("part"), meshNode("part"), meshNode("part"), meshNode("7 up"), unnamed};
    const std::string text = written(asset);
    for (const std::string name : {"part", "part_1", "part_2", "__up"}) EXPECT_EQ(occurrences(text, "def Xform \"" + name + "\""), 1u) << name;
    EXPECT_EQ(occurrences(text, "def Xform \"__node__" + std::to_string(unnamed.id) + "\""), 1u) << text;
    // The first instance holds the mesh; later ones reference it by an over.
    EXPECT_EQ(occurrences(text, "def Mesh \"mesh_0\""), 1u);
    EXPECT_EQ(occurrences(text, "over \"mesh\""), 4u);
    EXPECT_EQ(occurrences(text, "prepend references = </root/part/mesh_0>"), 4u) << text;
}

// Rotation keys at 0 s and 1 s on one joint and at 0.5 s on another:
// samples at time codes 0, 12 and 24, the first joint's at 12 halfway
// between its keys. Joint tokens keep the root joint's parent's name.
TEST_F(UsdExportCases, SkeletonTokensAndRotationSamples) {
    Asset asset;
    asset.meshes.push_back(quad());
    asset.meshes[0]->jointIndices = tsn::UIntVector(16, 0);
    asset.meshes[0]->jointWeights = tsn::DoubleVector{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    asset.root.name = "a";
    Node b, c, d, skinned = meshNode("skinned");
    b.name = "b";
    c.name = "c";
    d.name = "d";
    skinned.skinIndex = 0;
    auto skin = std::make_shared<Skin>();
    skin->joints = {c.id, d.id};
    skin->skeleton = c.id;
    asset.skins.push_back(skin);
    Animation animation;
    auto sampler = [](std::vector<float> times, std::vector<float> rotations) {
        Animation::Sampler s;
        s.input = std::make_shared<BufferDataT<float>>(BufferData::Scalar, times.data(), times.size());
        s.output = std::make_shared<BufferDataT<float>>(BufferData::Vec4, rotations.data(), times.size());
        return s;
    };
    // c turns a quarter about z between 0 s and 1 s; d holds one key.
    const float s = std::sqrt(0.5f);
    animation.samplers = {sampler({0, 1}, {0, 0, 0, 1, 0, 0, s, s}), sampler({0.5f}, {0, 0, 0, 1})};
    Animation::Channel turnC, holdD;
    turnC.target.node = c.id;
    turnC.target.path = "rotation";
    turnC.sampler = 0;
    holdD.target.node = d.id;
    holdD.target.path = "rotation";
    holdD.sampler = 1;
    animation.channels = {turnC, holdD};
    asset.animations.push_back(animation);
    c.children = {d};
    b.children = {c};
    asset.root.children = {b, skinned};
    const std::string text = written(asset);
    EXPECT_NE(text.find("uniform token[] joints = [\"b/c\", \"b/c/d\"]"), std::string::npos) << text;
    usdkit::UsdStageRefPtr stage = usdkit::UsdStage::Open((dir / "model.usda").string());
    ASSERT_TRUE(stage);
    usdkit::UsdAttribute rotations = stage->GetPrimAtPath(usdkit::SdfPath("/Animations/anim_0")).GetAttribute("rotations");
    EXPECT_EQ(rotations.GetTimeSamples(), (std::vector<double>{0, 12, 24}));
    usdkit::VtArray<usdkit::GfQuatf> at12;
    ASSERT_TRUE(rotations.Get(&at12, usdkit::UsdTimeCode(12)));
    ASSERT_EQ(at12.size(), 2u);
    // Halfway through a quarter turn about z: an eighth turn.
    EXPECT_NEAR(at12[0].GetReal(), std::cos(M_PI / 8), 1e-6);
    EXPECT_NEAR(at12[0].GetImaginary()[2], std::sin(M_PI / 8), 1e-6);
}

// Texture files: occlusion, roughness and metallic in one file when they
// share their UV set and transform, three files when a transform differs;
// packed maps and images reused between materials; a map larger than its
// maximum resolution written at that resolution.
TEST_F(UsdExportCases, TextureFilesPackingReuseAndResolution) {
    struct Case {
        const char* what;
        bool rotateMetallic;
        std::size_t ormFiles, otherFiles;
    };
    for (const Case& c : {Case{"one transform", false, 1, 0}, Case{"metallic rotated", true, 0, 3}}) {
        SCOPED_TRACE(c.what);
        Asset asset;
        asset.root.name = "root";
        asset.meshes.push_back(quad());
        auto m = std::make_shared<Material>();
        m->packedLayout = Material::OcclusionRoughnessMetallic;
        TextureTransform rotated;
        rotated.rotation = c.rotateMetallic ? 0.5 : 0.0;
        m->setTexture(Occlusion, texture(4, 4, {0.2, 0.2, 0.2, 1}), 0, TextureTransform());
        m->setTexture(Roughness, texture(4, 4, {0.4, 0.4, 0.4, 1}), 0, TextureTransform());
        m->setTexture(Metallic, texture(4, 4, {0.6, 0.6, 0.6, 1}), 0, rotated);
        asset.materials[0] = m; // in place of the asset's default material
        asset.root.children = {meshNode("n")};
        UsdExportFiles files;
        const std::string text = written(asset, &files);
        std::size_t orm = 0;
        for (const auto& f : files.textureFiles) orm += f.find("occlusion_roughness_metallic") != std::string::npos;
        EXPECT_EQ(orm, c.ormFiles);
        EXPECT_EQ(files.textureFiles.size(), c.ormFiles + c.otherFiles);
        if (c.ormFiles) {
            for (const char* input : {"occlusion.connect = </material/mat_0/occlusion_map.outputs:r>",
                                      "roughness.connect = </material/mat_0/roughness_map.outputs:g>",
                                      "metallic.connect = </material/mat_0/metallic_map.outputs:b>"})
                EXPECT_NE(text.find(input), std::string::npos) << input << "\n" << text;
            ASSERT_FALSE(files.textureFiles.empty());
            EXPECT_EQ(occurrences(text, "asset inputs:file = @" + files.textureFiles[0] + "@"), 3u) << text;
        }
    }

    // Two materials with the same metallic and roughness textures share the
    // packed file; a 4096 x 1024 base colour with maximum 1024 is written at
    // 1024 x 256.
    Asset asset;
    asset.root.name = "root";
    asset.meshes.push_back(quad());
    asset.meshes.push_back(quad());
    asset.meshes[1]->materialIndex = 1;
    auto roughness = texture(4, 4, {0.5, 0.5, 0.5, 1}), metallic = texture(4, 4, {0.25, 0.25, 0.25, 1});
    asset.materials.resize(2);
    for (auto& m : asset.materials) {
        m = std::make_shared<Material>();
        m->packedLayout = Material::MetallicRoughness;
        m->setTexture(Roughness, roughness, 0, TextureTransform());
        m->setTexture(Metallic, metallic, 0, TextureTransform());
    }
    asset.materials[0]->setTexture(BaseColor, texture(4096, 1024, {1, 0.5, 0.25, 1}), 0, TextureTransform());
    asset.root.children = {meshNode("a", 0), meshNode("b", 1)};
    const std::int32_t previous = getIntSetting(IntSettingId::ExportMaxBaseColorMapResolution)->value;
    setIntSetting(IntSettingId::ExportMaxBaseColorMapResolution, 1024);
    UsdExportFiles files;
    const std::string text = written(asset, &files);
    setIntSetting(IntSettingId::ExportMaxBaseColorMapResolution, previous);
    std::vector<std::string> packed, base;
    for (const auto& f : files.textureFiles) {
        if (f.find("metallic_roughness") != std::string::npos) packed.push_back(f);
        if (f.find("basecolor") != std::string::npos) base.push_back(f);
    }
    ASSERT_EQ(packed.size(), 1u) << "the second material wrote its own packed file";
    EXPECT_EQ(occurrences(text, "asset inputs:file = @" + packed[0] + "@"), 4u) << text;
    ASSERT_EQ(base.size(), 1u);
    auto image = std::make_shared<TextureImage>((dir / base[0]).string(), false);
    ASSERT_TRUE(image->load());
    EXPECT_EQ(image->width(), 1024u);
    EXPECT_EQ(image->height(), 256u);
}

// Texture shader inputs: the UsdTransform2d only for a transform other than
// the identity, "scale" only where the factor is not all ones, wrap modes.
TEST_F(UsdExportCases, TextureShaderInputs) {
    Asset asset;
    asset.root.name = "root";
    asset.meshes.push_back(quad());
    auto m = std::make_shared<Material>();
    m->setTexture(BaseColor, texture(2, 2, {1, 1, 1, 1}), 0, TextureTransform());
    m->setTexture(Emissive, texture(2, 2, {1, 1, 1, 1}), 0, TextureTransform());
    m->setValue(Emissive, {1, 0.5, 0.25, 1});
    TextureTransform uvOverride;
    uvOverride.texCoord = 0;
    m->setTexture(TSNormal, texture(2, 2, {0.5, 0.5, 1, 1}), 0, uvOverride);
    m->getTexture(BaseColor)->sampler.wrapS = 10497;
    m->getTexture(BaseColor)->sampler.wrapT = 12345;
    asset.materials[0] = m; // in place of the asset's default material
    asset.root.children = {meshNode("n")};
    const std::string text = written(asset);
    const std::string base = prim(text, "def Shader \"diffuseColor_map\"");
    ASSERT_FALSE(base.empty()) << text;
    EXPECT_EQ(base.find("inputs:scale"), std::string::npos) << "a factor of ones is not written\n" << base;
    EXPECT_NE(base.find("token inputs:wrapS = \"repeat\""), std::string::npos) << base;
    EXPECT_NE(base.find("token inputs:wrapT = \"repeat\""), std::string::npos) << base;
    EXPECT_NE(base.find("inputs:st.connect = </material/mat_0/shader_primvar.outputs:result>"), std::string::npos) << base;
    EXPECT_EQ(text.find("diffuseColor_map_trafo"), std::string::npos);
    EXPECT_NE(prim(text, "def Shader \"emissiveColor_map\"").find("float4 inputs:scale = (1, 0.5, 0.25, 1)"), std::string::npos)
        << text;
    // A UV-set override alone still gets a transform shader, at the identity.
    const std::string trafo = prim(text, "def Shader \"normal_map_trafo\"");
    ASSERT_FALSE(trafo.empty()) << text;
    EXPECT_NE(trafo.find("float inputs:rotation = 0"), std::string::npos) << trafo;
    EXPECT_NE(trafo.find("float2 inputs:scale = (1, 1)"), std::string::npos) << trafo;
    EXPECT_NE(trafo.find("float2 inputs:translation = (0, 0)"), std::string::npos) << trafo;
    EXPECT_EQ(prim(text, "def Shader \"normal_map\"").find("inputs:scale = (1, 1, 1, 1)"), std::string::npos);
}

// Opacity and its threshold by alpha mode, base colour and texture alpha.
TEST_F(UsdExportCases, MaterialOpacityRules) {
    struct Case {
        const char* what;
        std::int32_t alphaMode;
        bool textured, transparentTexture;
        double alpha;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"plain", Material::Opaque, false, false, 1,
         {"color3f inputs:diffuseColor = (1, 1, 1)", "float inputs:metallic = ", "float inputs:roughness = "},
         {"inputs:opacity", "opacityThreshold", "inputs:normal", "inputs:occlusion", "inputs:emissiveColor"}},
        {"blend", Material::Blend, false, false, 1, {"float inputs:opacity = 1"}, {"opacityThreshold"}},
        {"mask", Material::Mask, false, false, 1, {"float inputs:opacity = 1", "float inputs:opacityThreshold = 0.5"}, {}},
        {"blend, transparent texture", Material::Blend, true, true, 1,
         {"float inputs:opacity.connect = </material/mat_0/diffuseColor_map.outputs:a>"}, {"opacityThreshold"}},
        {"blend, opaque texture, alpha 0.5", Material::Blend, true, false, 0.5, {"float inputs:opacity = 0.5"},
         {"inputs:opacity.connect"}},
        {"opaque, transparent texture", Material::Opaque, true, true, 1, {}, {"inputs:opacity"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        asset.root.name = "root";
        asset.meshes.push_back(quad());
        auto m = std::make_shared<Material>();
        m->alphaMode = c.alphaMode;
        if (c.alphaMode != Material::Opaque || c.alpha != 1) m->setValue(BaseColor, {1, 1, 1, c.alpha});
        if (c.textured) m->setTexture(BaseColor, texture(2, 2, {1, 1, 1, 1}, c.transparentTexture), 0, TextureTransform());
        asset.materials[0] = m; // in place of the asset's default material
        asset.root.children = {meshNode("n")};
        const std::string text = written(asset);
        const std::string surface = prim(text, "def Shader \"PBRShader\"");
        ASSERT_FALSE(surface.empty()) << text;
        for (const auto& line : c.present) EXPECT_NE(surface.find(line), std::string::npos) << line << "\n" << surface;
        for (const auto& line : c.absent) EXPECT_EQ(surface.find(line), std::string::npos) << line << "\n" << surface;
        EXPECT_NE(text.find("def Shader \"shader_primvar\""), std::string::npos);
    }
    // No materials: no material prims at all, not even the scope.
    Asset bare;
    bare.materials.clear();
    auto stage = usdkit::UsdStage::CreateInMemory();
    std::vector<std::string> subsetNames;
    EXPECT_TRUE(writeUsdMaterials(bare, stage, dir.string(), subsetNames, nullptr, nullptr).empty());
    EXPECT_FALSE(stage->GetPrimAtPath(usdkit::SdfPath("/material")).IsValid());
}

// The tokens of a "token[] joints = [...]" line, in order.
std::vector<std::string> tokensOf(const std::string& text, const std::string& header) {
    std::vector<std::string> out;
    const std::size_t at = text.find(header);
    if (at == std::string::npos) return out;
    const std::size_t line = text.find("token[] joints = [", at) + 18;
    const std::size_t end = text.find(']', line);
    for (std::size_t q = text.find('"', line); q != std::string::npos && q < end; q = text.find('"', q + 1)) {
        const std::size_t close = text.find('"', q + 1);
        out.push_back(text.substr(q + 1, close - q - 1));
        q = close;
    }
    return out;
}

// The last element of each joint token.
std::vector<std::string> jointNames(const std::vector<std::string>& tokens) {
    std::vector<std::string> out;
    for (const auto& t : tokens) out.push_back(t.substr(t.rfind('/') + 1));
    return out;
}

// Skins prepared for the skeleton: joints completed by animated nodes
// between a skin's joints and its root, and skins merged into one skeleton
// (the union of their joints, parents first, the mesh joint indices mapped
// into it, a real inverse bind matrix kept over an identity).
TEST_F(UsdExportCases, SkinCompletionAndMerge) {
    auto turning = [](std::vector<std::int32_t> nodes) {
        Animation animation;
        Animation::Sampler s;
        const float times[] = {0, 1};
        const float rotations[] = {0, 0, 0, 1, 0, 0, 1, 0};
        s.input = std::make_shared<BufferDataT<float>>(BufferData::Scalar, times, 2);
        s.output = std::make_shared<BufferDataT<float>>(BufferData::Vec4, rotations, 2);
        animation.samplers = {s};
        for (std::int32_t n : nodes) {
            Animation::Channel c;
            c.target.node = n;
            c.target.path = "rotation";
            animation.channels.push_back(c);
        }
        return animation;
    };
    auto skinnedQuad = [] {
        auto mesh = quad();
        mesh->jointIndices = tsn::UIntVector(16, 0);
        mesh->jointWeights = tsn::DoubleVector{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        return mesh;
    };
    // Hands and fingers below a torso; the arms between are not joints. An
    // added joint goes after the skin's joints, and the skeleton then lists
    // its joints parents first (readers refuse a child before its parent),
    // with the mesh's joint indices following; a skin already parents first
    // keeps its order.
    struct Case {
        const char* what;
        bool armAnimated, torsoAnimated;
        std::vector<std::string> joints;
        std::uint32_t handL; // the skeleton index of the skin's joint 0
    };
    const Case cases[] = {
        {"nothing animated between", false, false, {"handL", "fingerL", "handR", "fingerR"}, 0},
        {"an arm animated", true, false, {"armL", "handL", "handR", "fingerL", "fingerR"}, 1},
        {"the arm and the torso animated", true, true, {"torso", "armL", "handL", "handR", "fingerL", "fingerR"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        asset.root.name = "root";
        asset.meshes.push_back(skinnedQuad());
        Node torso, armL, handL, fingerL, armR, handR, fingerR, skinned = meshNode("skinned");
        torso.name = "torso";
        armL.name = "armL";
        handL.name = "handL";
        fingerL.name = "fingerL";
        armR.name = "armR";
        handR.name = "handR";
        fingerR.name = "fingerR";
        auto skin = std::make_shared<Skin>();
        skin->joints = {handL.id, fingerL.id, handR.id, fingerR.id};
        skin->skeleton = torso.id;
        asset.skins.push_back(skin);
        skinned.skinIndex = 0;
        std::vector<std::int32_t> animated{handL.id};
        if (c.armAnimated) animated.push_back(armL.id);
        if (c.torsoAnimated) animated.push_back(torso.id);
        asset.animations.push_back(turning(animated));
        handL.children = {fingerL};
        handR.children = {fingerR};
        armL.children = {handL};
        armR.children = {handR};
        torso.children = {armL, armR};
        asset.root.children = {torso, skinned};
        const std::string text = written(asset);
        const auto tokens = tokensOf(text, "def Skeleton \"Skeleton_0\"");
        EXPECT_EQ(jointNames(tokens), c.joints) << text;
        const std::string index = std::to_string(c.handL);
        EXPECT_NE(text.find("int[] primvars:skel:jointIndices = [" + index + ", " + index + ", " + index), std::string::npos)
            << text;
        // The skeleton root stays below the skin's skeleton node.
        EXPECT_NE(text.find("rel skel:skeleton = </root/torso/Skeleton/Skeleton_0>"), std::string::npos) << text;
        // The added joints are bound at the identity.
        const std::size_t bind = text.find("matrix4d[] bindTransforms = [", text.find("def Skeleton \"Skeleton_0\""));
        ASSERT_NE(bind, std::string::npos);
        EXPECT_EQ(occurrences(text.substr(bind, text.find('\n', bind) - bind), "( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1) )"),
                  c.joints.size());
    }

    // Two skins sharing the spine, each listing a child before its parent;
    // the spine's inverse bind matrix is the identity in the first skin and
    // scales by 0.5 in the second.
    Asset asset;
    asset.root.name = "root";
    asset.meshes = {skinnedQuad(), skinnedQuad()};
    Node hips, spine, neck, first = meshNode("first", 0), second = meshNode("second", 1);
    hips.name = "hips";
    spine.name = "spine";
    neck.name = "neck";
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    auto skinOf = [](std::vector<std::int32_t> joints, std::vector<const float*> matrices) {
        auto skin = std::make_shared<Skin>();
        skin->joints = joints;
        std::vector<float> values;
        for (const float* m : matrices) values.insert(values.end(), m, m + 16);
        skin->inverseBindMatrices = std::make_shared<BufferDataT<float>>(BufferData::Mat4, values.data(), matrices.size());
        return skin;
    };
    asset.skins = {skinOf({spine.id, hips.id}, {identity, identity}), skinOf({neck.id, spine.id}, {identity, half})};
    first.skinIndex = 0;
    second.skinIndex = 1;
    asset.animations.push_back(turning({hips.id}));
    spine.children = {neck};
    hips.children = {spine};
    asset.root.children = {hips, first, second};
    const std::string text = written(asset);
    EXPECT_EQ(jointNames(tokensOf(text, "def Skeleton \"Skeleton_0\"")),
              (std::vector<std::string>{"hips", "spine", "neck"})) << text;
    EXPECT_EQ(occurrences(text, "def Skeleton \""), 1u);
    // Each mesh's index 0 named its skin's first joint: the spine (1) and the neck (2).
    EXPECT_NE(text.find("int[] primvars:skel:jointIndices = [1, 1, 1, 1,"), std::string::npos) << text;
    EXPECT_NE(text.find("int[] primvars:skel:jointIndices = [2, 2, 2, 2,"), std::string::npos) << text;
    usdkit::UsdStageRefPtr stage = usdkit::UsdStage::Open((dir / "model.usda").string());
    ASSERT_TRUE(stage);
    const std::size_t rel = text.find("rel skel:skeleton = <");
    ASSERT_NE(rel, std::string::npos);
    const std::string path = text.substr(rel + 21, text.find('>', rel) - rel - 21);
    usdkit::VtArray<usdkit::GfMatrix4d> bind;
    ASSERT_TRUE(stage->GetPrimAtPath(usdkit::SdfPath(path)).GetAttribute("bindTransforms").Get(&bind)) << path;
    ASSERT_EQ(bind.size(), 3u);
    EXPECT_EQ(bind[0][0][0], 1);
    EXPECT_EQ(bind[1][0][0], 2) << "the spine's real inverse bind matrix gave way to the identity";
    EXPECT_EQ(bind[2][0][0], 1);
}

// The scene's skins and subsets: skins without a non-empty animation write no
// skeleton and leave their skinned instances out; an animation whose skins
// reach only unskinned instances writes an empty animation scope; per-face
// materials give one subset per material of the asset, empty ones included.
TEST_F(UsdExportCases, SceneSkinsAnimationsAndSubsets) {
    auto skinned = [] {
        auto mesh = quad();
        mesh->jointIndices = tsn::UIntVector(16, 0);
        mesh->jointWeights = tsn::DoubleVector{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        return mesh;
    };
    struct Case {
        const char* what;
        bool animated, meshSkinned;
        std::size_t meshes, skeletons, animationScopes, skelAnimations;
    };
    const Case cases[] = {
        {"a skin, no animation", false, true, 1, 0, 0, 0},
        {"an animation, the skin's mesh unskinned", true, false, 2, 0, 1, 0},
        {"an animation and a skinned mesh", true, true, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        asset.root.name = "root";
        asset.meshes = {quad(), c.meshSkinned ? skinned() : quad()};
        Node joint, plain = meshNode("plain", 0), body = meshNode("body", 1);
        joint.name = "joint";
        if (c.meshSkinned) body.skinIndex = 0;
        auto skin = std::make_shared<Skin>();
        skin->joints = {joint.id};
        skin->skeleton = joint.id;
        asset.skins.push_back(skin);
        if (c.animated) {
            Animation animation;
            Animation::Sampler sampler;
            const float times[] = {0, 2};
            const float rotations[] = {0, 0, 0, 1, 0, 0, 1, 0};
            sampler.input = std::make_shared<BufferDataT<float>>(BufferData::Scalar, times, 2);
            sampler.output = std::make_shared<BufferDataT<float>>(BufferData::Vec4, rotations, 2);
            animation.samplers = {sampler};
            Animation::Channel turn;
            turn.target.node = joint.id;
            turn.target.path = "rotation";
            animation.channels = {turn};
            asset.animations.push_back(animation);
        }
        asset.root.children = {joint, plain, body};
        const std::string text = written(asset);
        EXPECT_EQ(occurrences(text, "def Mesh \"") + occurrences(text, "over \"mesh\""), c.meshes) << text;
        EXPECT_EQ(occurrences(text, "def Skeleton \""), c.skeletons) << text;
        EXPECT_EQ(occurrences(text, "def Scope \"Animations\""), c.animationScopes) << text;
        EXPECT_EQ(occurrences(text, "def SkelAnimation \""), c.skelAnimations) << text;
        if (c.animated) {
            EXPECT_NE(text.find("startTimeCode = 0"), std::string::npos) << text;
            EXPECT_NE(text.find("endTimeCode = 48"), std::string::npos) << text;
        }
    }

    // Three materials, the mesh's faces on the first and the last (another
    // mesh keeps the second in use): three subsets, one of them empty.
    Asset asset;
    asset.root.name = "root";
    auto mesh = quad();
    mesh->materialIndex = -1;
    mesh->faceMaterials = tsn::UIntVector{0, 2};
    auto other = quad();
    other->materialIndex = 1;
    asset.meshes = {mesh, other};
    asset.materials.resize(3);
    for (std::size_t i = 0; i < 3; ++i) {
        asset.materials[i] = std::make_shared<Material>();
        asset.materials[i]->setValue(BaseColor, {0.25 * static_cast<double>(i + 1), 0, 0, 1});
    }
    asset.root.children = {meshNode("n"), meshNode("other", 1)};
    const std::string text = written(asset);
    for (int i = 0; i < 3; ++i) {
        const std::string subset = prim(text, "def GeomSubset \"material" + std::to_string(i) + "_\"");
        ASSERT_FALSE(subset.empty()) << i << "\n" << text;
        EXPECT_NE(subset.find("rel material:binding = </material/mat_" + std::to_string(i) + ">"), std::string::npos) << subset;
        // The export numbers materials in the order of their first use: the
        // mesh's two, then the other mesh's.
        const char* faces = i == 0 ? "int[] indices = [0]" : i == 1 ? "int[] indices = [1]" : "int[] indices = []";
        EXPECT_NE(subset.find(faces), std::string::npos) << subset;
    }
}

} // namespace
} // namespace tsnx
