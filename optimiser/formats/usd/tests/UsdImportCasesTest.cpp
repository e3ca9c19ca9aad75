// The USD reader's records and cases: the face record of the triangulation,
// the Hydra path for other polygons, the subset binding record and the
// double-sided twins, the time a sampled transform is read at, the stage's
// units, and which layer of a package is read.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/ImageOps.h"
#include "texture/TextureWriting.h"
#include "usd/UsdFormat.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/GeomSchemas.h"
#include "usdkit/Layer.h"
#include "usdkit/ZipFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint32_t> asVector(const tsn::UIntVector& v) { return {v.begin(), v.end()}; }

usdkit::UsdStageRefPtr stageOf(const std::string& text) {
    usdkit::SdfLayerRefPtr layer = usdkit::SdfLayer::OpenFromMemory(text, "cases.usda");
    EXPECT_TRUE(layer) << text;
    return layer ? usdkit::UsdStage::Open(layer) : nullptr;
}

TEST(UsdImportCases, FaceRecordsOfTheTriangulation) {
    // A single quad: the split 0-1-2 / 0-2-3, both triangles from face 0.
    tsn::UIntVector triangles, polygonIds;
    UsdFaceInfo faces;
    faces.polygonIds = &polygonIds;
    const std::vector<int> quad{0, 1, 2, 3};
    triangulateUsdFaces(usdkit::VtArray<int>{4}, quad, triangles, &faces);
    EXPECT_EQ(asVector(triangles), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(asVector(polygonIds), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(faces.firstTriangle, (std::vector<std::uint64_t>{0}));

    // Through the mesh reader: the quad flag; counts 3, 5, 4 go through the
    // Hydra path, fanned from each face's first vertex, without source-face ids.
    struct Case {
        const char* counts;
        const char* indices;
        std::vector<std::uint32_t> triangles, polygonIds;
        int nonTriangular;
    };
    const Case cases[] = {
        {"[4]", "[0, 1, 2, 3]", {0, 1, 2, 0, 2, 3}, {0, 0}, 1},
        {"[3, 5, 4]", "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]",
         {0, 1, 2, 3, 4, 5, 3, 5, 6, 3, 6, 7, 8, 9, 10, 8, 10, 11}, {}, 0},
        {"[3, 4]", "[0, 1, 2, 3, 4, 5, 6]", {0, 1, 2, 3, 4, 5, 3, 5, 6}, {0, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        auto stage = stageOf(std::string("#usda 1.0\ndef Mesh \"M\"\n{\n    int[] faceVertexCounts = ") + c.counts +
                             "\n    int[] faceVertexIndices = " + c.indices + "\n"
                             "    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 0),"
                             " (3, 0, 0), (3, 1, 0), (4, 0, 0), (4, 1, 0), (5, 0, 0), (5, 1, 0)]\n}\n");
        ASSERT_TRUE(stage);
        auto mesh = std::make_shared<Mesh>();
        UsdFaceInfo info;
        info.polygonIds = &mesh->polygonIds;
        bool doubleSided = true;
        ASSERT_TRUE(readUsdMesh(usdkit::UsdGeomMesh::Get(stage.get(), usdkit::SdfPath("/M")), mesh, info, doubleSided));
        EXPECT_EQ(asVector(mesh->indices), c.triangles);
        EXPECT_EQ(asVector(mesh->polygonIds), c.polygonIds);
        EXPECT_EQ(mesh->nonTriangular, c.nonTriangular);
        EXPECT_FALSE(doubleSided);
    }
}

// Four quads (eight triangles) with subsets bound to B and then A: slots
// (B, A); face 2, in no subset, takes slot 0; face indices outside the
// faces change nothing; a subset bound to a prim that is no material adds
// no slot.
TEST(UsdImportCases, SubsetBindingRecordAndDoubleSidedTwins) {
    struct Case {
        const char* what;
        std::string subsets;
        std::vector<std::string> paths;
        std::vector<std::int32_t> slots;
    };
    auto subset = [](const char* name, const char* faces, const char* target) {
        return std::string("    def GeomSubset \"") + name + "\"\n    {\n        int[] indices = " + faces +
               "\n        rel material:binding = <" + target + ">\n    }\n";
    };
    const Case cases[] = {
        {"B then A", subset("B", "[1, 3]", "/Looks/B") + subset("A", "[0]", "/Looks/A"), {"/Looks/B", "/Looks/A"},
         {1, 1, 0, 0, 0, 0, 0, 0}},
        // Face 3 is triangles 6 and 7; A's faces lie outside the mesh.
        {"face 3 alone, faces 7 and -1", subset("A", "[7, -1]", "/Looks/A") + subset("B", "[3]", "/Looks/B"),
         {"/Looks/A", "/Looks/B"}, {0, 0, 0, 0, 0, 0, 1, 1}},
        // The next subset's material takes slot 0, which every face shows.
        {"a subset bound to no material", subset("X", "[0]", "/Looks") + subset("A", "[2]", "/Looks/A"), {"/Looks/A"},
         {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stage = stageOf("#usda 1.0\ndef Mesh \"M\"\n{\n    int[] faceVertexCounts = [4, 4, 4, 4]\n"
                             "    int[] faceVertexIndices = [0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3]\n"
                             "    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]\n" +
                             c.subsets +
                             "}\ndef Scope \"Looks\"\n{\n    def Material \"A\" {}\n    def Material \"B\" {}\n}\n");
        ASSERT_TRUE(stage);
        usdkit::UsdGeomMesh schema = usdkit::UsdGeomMesh::Get(stage.get(), usdkit::SdfPath("/M"));
        auto mesh = std::make_shared<Mesh>();
        UsdFaceInfo faces;
        faces.polygonIds = &mesh->polygonIds;
        bool doubleSided = false;
        ASSERT_TRUE(readUsdMesh(schema, mesh, faces, doubleSided));
        Asset asset;
        asset.meshes.clear();
        UsdImportContext context;
        readUsdMeshBinding(context, schema, asset, *mesh, faces, doubleSided);
        ASSERT_EQ(context.meshBindings.count(0), 1u);
        const UsdMeshBinding& record = context.meshBindings.at(0);
        EXPECT_TRUE(record.materialPath.empty());
        EXPECT_EQ(record.subsetMaterialPaths, c.paths);
        EXPECT_EQ(record.triangleSubsets, c.slots);
    }
    {
        // A direct binding on the mesh wins over its subsets' materials.
        auto stage = stageOf("#usda 1.0\ndef Mesh \"M\"\n{\n    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n"
                             "    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]\n    rel material:binding = </Looks/A>\n" +
                             subset("B", "[0]", "/Looks/B") + subset("C", "[0]", "/Looks/C") +
                             "}\ndef Scope \"Looks\"\n{\n    def Material \"A\" {}\n    def Material \"B\" {}\n    def Material \"C\" {}\n}\n");
        ASSERT_TRUE(stage);
        usdkit::UsdGeomMesh schema = usdkit::UsdGeomMesh::Get(stage.get(), usdkit::SdfPath("/M"));
        auto mesh = std::make_shared<Mesh>();
        UsdFaceInfo faces;
        faces.polygonIds = &mesh->polygonIds;
        bool doubleSided = false;
        ASSERT_TRUE(readUsdMesh(schema, mesh, faces, doubleSided));
        Asset asset;
        asset.meshes.clear();
        UsdImportContext context;
        readUsdMeshBinding(context, schema, asset, *mesh, faces, doubleSided);
        EXPECT_EQ(context.meshBindings.at(0).materialPath, "/Looks/A");
        EXPECT_TRUE(context.meshBindings.at(0).subsetMaterialPaths.empty());
    }

    // Twins: material 2 is single-sided; a double-sided use gets a copy n,
    // used again by the next double-sided use; n asked single-sided gives 2.
    Asset asset;
    asset.materials.resize(3);
    for (auto& m : asset.materials) m = std::make_shared<Material>();
    asset.materials[2]->name = "two";
    UsdImportContext context;
    EXPECT_EQ(getDoubleSidedTwin(context, asset, false, 2), 2);
    const std::int32_t n = getDoubleSidedTwin(context, asset, true, 2);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(asset.materials.size(), 4u);
    EXPECT_TRUE(asset.materials[3]->doubleSided);
    EXPECT_EQ(asset.materials[3]->name, "two");
    EXPECT_FALSE(asset.materials[2]->doubleSided);
    EXPECT_EQ(getDoubleSidedTwin(context, asset, true, 2), n);
    EXPECT_EQ(getDoubleSidedTwin(context, asset, false, n), 2);
    EXPECT_EQ(asset.materials.size(), 4u);
}

class UsdImportFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1); }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tsn-usd-import-cases-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    fs::path dir;
};

// A sampled translation is read at the start time code, truncated, when the
// stage is animated (start below end), else at the default time; the stage's
// metres per unit scale the asset, 0.01 when not authored.
TEST_F(UsdImportFiles, TransformTimeAndUnits) {
    struct Case {
        const char* what;
        std::string metadata;
        double x; // the node's translation
        double scale; // the asset root's
    };
    const Case cases[] = {
        {"start 1.5, end 10: read at 1", "    startTimeCode = 1.5\n    endTimeCode = 10\n    metersPerUnit = 1\n", 1, 1},
        {"start 4, end 4: the default", "    startTimeCode = 4\n    endTimeCode = 4\n    metersPerUnit = 1\n", 7, 1},
        {"no time codes: the default", "    metersPerUnit = 1\n", 7, 1},
        {"metersPerUnit 0.01", "    metersPerUnit = 0.01\n", 7, 0.01},
        {"metersPerUnit unauthored", "", 7, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string layer = "#usda 1.0\n(\n" + c.metadata +
                                  ")\ndef Xform \"X\"\n{\n    double3 xformOp:translate = (7, 0, 0)\n"
                                  "    double3 xformOp:translate.timeSamples = {\n        1: (1, 0, 0),\n        2: (3, 0, 0),\n"
                                  "    }\n    uniform token[] xformOpOrder = [\"xformOp:translate\"]\n}\n";
        Asset asset;
        ASSERT_TRUE(importUSD(write("t.usda", layer), asset));
        ASSERT_EQ(asset.root.children.size(), 1u);
        EXPECT_DOUBLE_EQ(asset.root.children[0].getLocalTransform()(0, 3), c.x);
        EXPECT_DOUBLE_EQ(asset.root.scale.x(), c.scale);
    }
}

// The first layer in archive order is read: a text layer before a crate.
TEST_F(UsdImportFiles, PackageReadsItsFirstLayer) {
    usdkit::SdfLayerRefPtr crate = usdkit::SdfLayer::OpenFromMemory(
        std::string("#usda 1.0\n(\n    metersPerUnit = 1\n)\ndef Xform \"Crate\" {}\n"), "crate.usda");
    ASSERT_TRUE(crate);
    std::string crateBytes;
    ASSERT_TRUE(crate->Encode("b.usdc", crateBytes));
    for (bool textFirst : {true, false}) {
        SCOPED_TRACE(textFirst ? "usda first" : "usdc first");
        usdkit::UsdZipFileWriter writer;
        const std::string text = "#usda 1.0\n(\n    metersPerUnit = 1\n)\ndef Xform \"Text\" {}\n";
        if (textFirst) writer.AddBytes("a.usda", text);
        writer.AddBytes("b.usdc", crateBytes);
        if (!textFirst) writer.AddBytes("a.usda", text);
        Asset asset;
        ASSERT_TRUE(importUSDZ(write("p.usdz", writer.Serialize()), asset));
        ASSERT_EQ(asset.root.children.size(), 1u);
        EXPECT_EQ(asset.root.children[0].name, textFirst ? "Text" : "Crate");
    }
}

// Preview-surface inputs: constants, textures through their outputs, the
// opacity channel rule, emission, single channels of a packed file, the
// texture cache, a transform beside the texture shader, a missing file.
TEST_F(UsdImportFiles, MaterialInputsAndTextures) {
    // An RGB and an RGBA file whose channels differ, 2 x 1 pixels.
    auto image = [&](const char* name, std::int32_t format) {
        auto t = std::make_shared<Texture>(2, 1, format);
        ImageOps::setPixel({0.2, 0.4, 0.6, 0.8}, t->image->imageNoLoad(), 0);
        ImageOps::setPixel({1, 0.8, 0.6, 0.4}, t->image->imageNoLoad(), 1);
        ASSERT_TRUE(TextureIO::writeImageFile((dir / name).string(), t->image->imageNoLoad(), 0, nullptr, true));
    };
    image("rgb.png", TextureImage::RGB8);
    image("rgba.png", TextureImage::RGBA8);
    image("other.png", TextureImage::RGB8);
    // Files read only through single channels (a file read whole before is
    // cached whole, and a later single-channel binding gets that texture).
    image("packed.png", TextureImage::RGBA8);
    image("occlusion.png", TextureImage::RGB8);
    // One material per name, each on a triangle of its own; inputs are the
    // surface's lines, textures "<name>/<shader>" reading a file.
    struct Look {
        const char* name;
        std::string inputs;
        std::string shaders;
    };
    auto texture = [](const char* name, const char* file, const char* children = "") {
        return std::string("        def Shader \"") + name + "\"\n        {\n            uniform token info:id = \"UsdUVTexture\"\n"
               "            asset inputs:file = @" + file + "@\n            float3 outputs:rgb\n" + children + "        }\n";
    };
    auto from = [](const char* look, const char* shader, const char* output) {
        return std::string(".connect = </Looks/") + look + "/" + shader + ".outputs:" + output + ">\n";
    };
    const Look looks[] = {
        {"TexOpacity", "color3f inputs:diffuseColor" + from("TexOpacity", "T", "rgb") + "float inputs:opacity = 0.25\n",
         texture("T", "rgb.png")},
        {"SameFileAlpha",
         "color3f inputs:diffuseColor" + from("SameFileAlpha", "T", "rgb") + "float inputs:opacity = 0.3\n" +
             "float inputs:opacity" + from("SameFileAlpha", "T", "a"),
         texture("T", "rgba.png")},
        {"OtherFileOpacity",
         "color3f inputs:diffuseColor" + from("OtherFileOpacity", "T", "rgb") + "float inputs:opacity" +
             from("OtherFileOpacity", "O", "r"),
         texture("T", "rgb.png") + texture("O", "other.png")},
        {"Constants", "float inputs:metallic = 0.3\ncolor3f inputs:emissiveColor = (1, 0, 0)\n", ""},
        {"EmissiveMap", "color3f inputs:emissiveColor" + from("EmissiveMap", "T", "rgb"), texture("T", "other.png")},
        {"Packed",
         "float inputs:roughness" + from("Packed", "T", "g") + "float inputs:metallic" + from("Packed", "T", "b") +
             "float inputs:occlusion" + from("Packed", "O", "r"),
         texture("T", "packed.png") + texture("O", "occlusion.png")},
        {"Cached", "color3f inputs:diffuseColor" + from("Cached", "T", "rgb") + "float inputs:occlusion" + from("Cached", "T", "r"),
         texture("T", "rgb.png")},
        {"Sibling", "color3f inputs:diffuseColor" + from("Sibling", "T", "rgb"),
         texture("T", "rgb.png") + "        def Shader \"Trafo\"\n        {\n            uniform token info:id = \"UsdTransform2d\"\n"
                                   "            float2 inputs:scale = (2, 3)\n        }\n"},
        {"MissingA", "color3f inputs:diffuseColor" + from("MissingA", "T", "rgb"), texture("T", "missing.png")},
        {"MissingB", "color3f inputs:diffuseColor" + from("MissingB", "T", "rgb"), texture("T", "missing.png")},
    };
    std::string layer = "#usda 1.0\n(\n    metersPerUnit = 1\n)\n";
    for (const Look& look : looks)
        layer += std::string("def Mesh \"") + look.name +
                 "Mesh\"\n{\n    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n"
                 "    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n    rel material:binding = </Looks/" +
                 look.name + ">\n}\n";
    layer += "def Scope \"Looks\"\n{\n";
    for (const Look& look : looks) {
        std::string inputs;
        for (std::size_t at = 0; at < look.inputs.size();) {
            const std::size_t end = look.inputs.find('\n', at);
            inputs += "            " + look.inputs.substr(at, end - at) + "\n";
            at = end + 1;
        }
        layer += std::string("    def Material \"") + look.name + "\"\n    {\n        token outputs:surface.connect = </Looks/" +
                 look.name + "/S.outputs:surface>\n        def Shader \"S\"\n        {\n"
                 "            uniform token info:id = \"UsdPreviewSurface\"\n" + inputs +
                 "            token outputs:surface\n        }\n" + look.shaders + "    }\n";
    }
    layer += "}\n";
    Asset asset;
    ASSERT_TRUE(importUSD(write("looks.usda", layer), asset)) << layer;
    std::map<std::string, const Material*> byName;
    for (const auto& m : asset.materials) byName[m->name] = m.get();
    auto material = [&](const char* name) -> const Material& {
        EXPECT_TRUE(byName.count(name)) << name;
        static const Material none;
        return byName.count(name) ? *byName.at(name) : none;
    };
    auto channels = [](const Material& m, AttributeSlot slot) {
        auto t = m.getTexture(slot);
        return t && t->image->load() ? t->image->numChannels() : 0;
    };
    // A map with a constant opacity: white, with that opacity.
    EXPECT_EQ(*material("TexOpacity").findValue(BaseColor), (Material::Value{1, 1, 1, 0.25}));
    EXPECT_EQ(channels(material("TexOpacity"), BaseColor), 3);
    // rgb and a of one file: the file's four channels, the constant not read.
    EXPECT_EQ(channels(material("SameFileAlpha"), BaseColor), 4);
    const Material::Value* alpha = material("SameFileAlpha").findValue(BaseColor);
    EXPECT_TRUE(!alpha || (*alpha)[3] == 1) << (*alpha)[3];
    // Opacity from another file is not imported.
    EXPECT_EQ(channels(material("OtherFileOpacity"), BaseColor), 3);
    const Material::Value* other = material("OtherFileOpacity").findValue(BaseColor);
    EXPECT_TRUE(!other || (*other)[3] == 1);
    // Constants: metallic in its first component; a constant emission is not stored.
    EXPECT_EQ(*material("Constants").findValue(Metallic), (Material::Value{0.30000001192092896, 0, 0, 0}));
    EXPECT_FALSE(material("Constants").findValue(Emissive));
    EXPECT_FALSE(material("Constants").getTexture(Emissive));
    EXPECT_EQ(*material("EmissiveMap").findValue(Emissive), (Material::Value{1, 1, 1, 1}));
    EXPECT_TRUE(material("EmissiveMap").getTexture(Emissive));
    // Single channels: roughness "g" and metallic "b" of one file, occlusion "r".
    const Material& packed = material("Packed");
    ASSERT_EQ(channels(packed, Roughness), 1);
    ASSERT_EQ(channels(packed, Metallic), 1);
    ASSERT_EQ(channels(packed, Occlusion), 1);
    EXPECT_NEAR(ImageOps::getPixel(packed.getTexture(Roughness)->image->image(), 0).r, 0.4, 0.003);
    EXPECT_NEAR(ImageOps::getPixel(packed.getTexture(Metallic)->image->image(), 0).r, 0.6, 0.003);
    EXPECT_NEAR(ImageOps::getPixel(packed.getTexture(Occlusion)->image->image(), 1).r, 1.0, 0.003);
    EXPECT_EQ(packed.getTexture(Roughness)->image->width(), 2u);
    // A file bound whole, then through "r": the second binding gets the whole texture.
    EXPECT_EQ(material("Cached").getTexture(Occlusion), material("Cached").getTexture(BaseColor));
    // A transform beside the texture shader is not read.
    ASSERT_TRUE(material("Sibling").getTextureInstance(BaseColor));
    EXPECT_EQ(material("Sibling").getTextureInstance(BaseColor)->transform.scale[0], 1);
    EXPECT_EQ(material("Sibling").getTextureInstance(BaseColor)->transform.scale[1], 1);
    // A missing file leaves the slot empty, for every material that names it.
    EXPECT_FALSE(material("MissingA").getTexture(BaseColor));
    EXPECT_FALSE(material("MissingB").getTexture(BaseColor));
}

} // namespace
} // namespace tsnx
