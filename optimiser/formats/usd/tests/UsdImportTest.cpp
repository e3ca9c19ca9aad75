// The USD reader end to end: layers written here are imported and the asset
// checked against what the layer says.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/ImageOps.h"
#include "texture/TextureWriting.h"
#include "settings/Logging.h"
#include "testsupport/CapturedLog.h"
#include "usd/UsdFormat.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/Layer.h"
#include "usdkit/ZipFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch directory of its own and the helpers that put layers into it. Because
// dir is made in SetUp and removed in TearDown, a path returned by write or textAndCrate is valid
// just within the test that asked for it.
class UsdImport : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the plugin directory is in the environment
    // before a test imports anything. The last argument, 1, makes the build's directory replace a
    // value the environment already holds.
    static void SetUpTestSuite() { setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1); }
    void SetUp() override {
        // The process id keeps parallel runs of the test program apart, and the test's name keeps
        // tests of one process apart. Without both, the TearDown of one test could delete the
        // files another is still reading, since many tests write the same names such as m.usda.
        dir = fs::temp_directory_path() / ("tsn-usd-import-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The layer as text (m.usda) and as its crate export (m.usdc); empty
    // when the export fails.
    std::vector<std::string> textAndCrate(const std::string& text) {
        // The text goes to disk first because the layer is opened by path and then exported under
        // a .usdc name. Both names are fixed, so the next call in the same test overwrites the
        // files, and a caller must finish importing both before it asks for another pair.
        const std::string usda = write("m.usda", text);
        const std::string usdc = (dir / "m.usdc").string();
        usdkit::SdfLayerRefPtr layer = usdkit::SdfLayer::FindOrOpen(usda);
        // An empty result stands for a layer that did not open as well as for an export that
        // failed. Callers assert a size of 2 before looping over the paths; otherwise the loop
        // would run zero times and the case would pass without testing anything.
        if (!layer || !layer->Export(usdc)) return {};
        return {usda, usdc};
    }
    std::string write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        // A name may hold folders, as in "asset/payload.usda", and an ofstream does not create
        // missing directories.
        fs::create_directories(p.parent_path());
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is returned to an importer. Binary mode matters for
        // the packages, whose bytes also pass through here.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    fs::path dir;
};

// Authoring one metre per unit keeps the default centimetre scale of 0.01 out of the tests that do
// not examine units. The text ends in a newline after the closing parenthesis, so prims can be
// appended directly.
const char* kHeader = "#usda 1.0\n(\n    metersPerUnit = 1\n)\n";

// Corner lists as standard vectors, which test failures print.
std::vector<std::uint32_t> corners(const tsn::UIntVector& v) { return {v.begin(), v.end()}; }

TEST_F(UsdImport, QuadMeshWithSubsetsMaterialsAndDoubleSidedTwins) {
    // The mesh repeats one quad four times over the same four points, so its faces differ just by
    // index and by subset. Subset "A" also lists faces 7 and -1, which do not exist among faces 0
    // to 3; they must neither fail the import nor change another face. Material "B" is shared with
    // the single-sided mesh, which forces a double-sided and a single-sided version of it.
    std::string layer = std::string(kHeader) + R"(
def Xform "World"
{
    double3 xformOp:translate = (1, 2, 3)
    uniform token[] xformOpOrder = ["xformOp:translate"]

    def Mesh "Quads"
    {
        int[] faceVertexCounts = [4, 4, 4, 4]
        int[] faceVertexIndices = [0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (
            interpolation = "faceVarying"
        )
        int[] primvars:st:indices = [0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3]
        uniform bool doubleSided = true

        def GeomSubset "B"
        {
            int[] indices = [1, 3]
            rel material:binding = </World/Looks/B>
        }
        def GeomSubset "A"
        {
            int[] indices = [0, 7, -1]
            rel material:binding = </World/Looks/A>
        }
    }

    def Mesh "Single"
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]
        rel material:binding = </World/Looks/B>
    }

    def Scope "Looks"
    {
        def Material "A"
        {
            token outputs:surface.connect = </World/Looks/A/S.outputs:surface>
            def Shader "S"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (0.8, 0.2, 0.1)
                float inputs:opacity = 0.5
                float inputs:metallic = 0.3
                token outputs:surface
            }
        }
        def Material "B"
        {
            token outputs:surface.connect = </World/Looks/B/S.outputs:surface>
            def Shader "S"
            {
                uniform token info:id = "UsdPreviewSurface"
                token outputs:surface
            }
        }
        def Material "Unused"
        {
            token outputs:surface.connect = </World/Looks/Unused/S.outputs:surface>
            def Shader "S" { token outputs:surface }
        }
    }
}
)";
    Asset asset;
    ASSERT_TRUE(importUSD(write("scene.usda", layer), asset));
    ASSERT_EQ(asset.root.children.size(), 1u);
    const Node& world = asset.root.children[0];
    EXPECT_EQ(world.name, "World");
    EXPECT_EQ(world.transformMode, Instance::MatrixForm);
    // The translation is expected in the last column of the node's matrix, at (0, 3), (1, 3) and
    // (2, 3), whereas USD writes it in the last row.
    EXPECT_EQ(world.matrix(0, 3), 1);
    EXPECT_EQ(world.matrix(1, 3), 2);
    EXPECT_EQ(world.matrix(2, 3), 3);
    ASSERT_EQ(world.children.size(), 3u);
    EXPECT_EQ(world.children[0].children.size(), 2u); // the subsets become empty nodes
    // The "Looks" scope may have no child nodes or one for each of its three materials. Both are
    // accepted, so this test does not fix whether materials leave nodes behind.
    EXPECT_TRUE(world.children[2].children.empty() || world.children[2].children.size() == 3u);
    ASSERT_EQ(asset.meshes.size(), 2u);
    const Mesh& quads = *asset.meshes[0];
    // The flag is 1 for a mesh of quads. The topology cases further down pin its other values: it
    // stays 0 for triangles alone and also for meshes that mix in a pentagon or a two-corner face.
    EXPECT_EQ(quads.nonTriangular, 1);
    // Four quads of two triangles with three corners each give 4 * 2 * 3 = 24. The split fans out
    // from the face's first corner, so the quad 0 1 2 3 becomes (0, 1, 2) and (0, 2, 3).
    EXPECT_EQ(quads.indices.size(), 24u);
    EXPECT_EQ((std::vector<std::uint32_t>(quads.indices.begin(), quads.indices.begin() + 6)),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    // There is one source-face id for each triangle, 8 for the four quads. faceMaterials has the
    // same length, so face f owns its entries 2f and 2f + 1, and the checks at 0, 2, 4 and 6 look
    // at the first triangle of faces 0 to 3.
    EXPECT_EQ(quads.polygonIds.size(), 8u);
    ASSERT_EQ(quads.numUVSets(), 1u);
    ASSERT_EQ(quads.faceMaterials.size(), 8u);
    // Subsets (B, A): faces 1 and 3 take B, face 0 takes A, face 2 keeps slot 0 (B).
    auto material = [&](std::uint32_t id) { return asset.materials[id]; };
    EXPECT_EQ(material(quads.faceMaterials[0])->name, "A");
    EXPECT_EQ(material(quads.faceMaterials[2])->name, "B");
    EXPECT_EQ(material(quads.faceMaterials[4])->name, "B");
    EXPECT_EQ(material(quads.faceMaterials[6])->name, "B");
    // Double-sidedness is authored on the mesh but ends up on the material, so the materials used
    // by this mesh must be double-sided versions. The same names are expected on them as on the
    // authored materials.
    EXPECT_TRUE(material(quads.faceMaterials[0])->doubleSided);
    EXPECT_TRUE(material(quads.faceMaterials[2])->doubleSided);
    // The single-sided mesh bound to B keeps a single-sided B.
    const Mesh& single = *asset.meshes[1];
    // A mesh with one material for all its triangles names it through materialIndex instead of a
    // list per triangle. The index is signed, hence the cast before it is used as an id.
    EXPECT_EQ(material(static_cast<std::uint32_t>(single.materialIndex))->name, "B");
    EXPECT_FALSE(material(static_cast<std::uint32_t>(single.materialIndex))->doubleSided);
    // For a mesh of triangles alone the triangle number already is the face number, so no ids are
    // stored.
    EXPECT_TRUE(single.polygonIds.empty());
    // Constants: colour with opacity, metallic, the roughness default.
    const auto a = material(quads.faceMaterials[0]);
    ASSERT_TRUE(a->findValue(BaseColor));
    // The layer authors single-precision floats and the material holds doubles, so the exact
    // comparison needs the widened values: 0.8 as a float is 0.800000011920929. Opacity 0.5 is
    // stored exactly and arrives as the fourth component of the base colour.
    EXPECT_EQ(*a->findValue(BaseColor), (Material::Value{0.800000011920929, 0.20000000298023224, 0.10000000149011612, 0.5}));
    EXPECT_EQ((*a->findValue(Metallic))[0], 0.30000001192092896);
    // The shader authors no roughness, so this value comes from the default of 0.5, filled into
    // all four components.
    EXPECT_EQ(*a->findValue(Roughness), (Material::Value{0.5, 0.5, 0.5, 0.5}));
    // "Unused" is dropped; no material is named so.
    for (const auto& m : asset.materials) EXPECT_NE(m->name, "Unused");
}

// Two preview-surface materials, /Looks/A and /Looks/B, for the binding tests.
const char* const kLooksAB = R"(def Scope "Looks"
{
    def Material "A"
    {
        token outputs:surface.connect = </Looks/A/S.outputs:surface>
        def Shader "S" { uniform token info:id = "UsdPreviewSurface"
            token outputs:surface }
    }
    def Material "B"
    {
        token outputs:surface.connect = </Looks/B/S.outputs:surface>
        def Shader "S" { uniform token info:id = "UsdPreviewSurface"
            token outputs:surface }
    }
}
)";

// A material bound above a mesh is inherited, and weaker than the mesh's own
// subsets; a material bound on the mesh itself covers all of it.
TEST_F(UsdImport, InheritedBindingYieldsToSubsetBindings) {
    // This body is placed in three meshes whose bindings differ, so different results can come
    // just from the binding rules. Subset "Same" names the material that is also bound above or on
    // the mesh, and face 0 lies in no subset. The text starts with a newline, which ends the
    // binding line written before it for "Direct".
    const char* mesh = R"(
        int[] faceVertexCounts = [3, 3, 3]
        int[] faceVertexIndices = [0, 1, 2, 0, 2, 3, 0, 3, 1]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        def GeomSubset "S"
        {
            int[] indices = [1]
            rel material:binding = </Looks/B>
        }
        def GeomSubset "Same"
        {
            int[] indices = [2]
            rel material:binding = </Looks/A>
        }
)";
    // The three meshes are checked as asset.meshes 0, 1 and 2 in the order written here: one
    // inherits A, one inherits A with a strength that overrides descendants, and one binds A
    // itself. Reordering these prims would silently pair the expectations with the wrong mesh.
    std::string layer = std::string(kHeader) + R"(
def Xform "Inherits"
{
    rel material:binding = </Looks/A>
    def Mesh "M"
    {)" + mesh + R"(    }
}
def Xform "Stronger"
{
    rel material:binding = </Looks/A> (
        bindMaterialAs = "strongerThanDescendants"
    )
    def Mesh "M"
    {)" + mesh + R"(    }
}
def Mesh "Direct"
{
    rel material:binding = </Looks/A>)" + mesh + "}\n" + kLooksAB;
    Asset asset;
    ASSERT_TRUE(importUSD(write("inherited.usda", layer), asset));
    ASSERT_EQ(asset.meshes.size(), 3u);
    // Lists the material name shown by each triangle whichever way the mesh stores it: an empty
    // faceMaterials means materialIndex holds for the whole mesh. This lets meshes of both kinds
    // be compared with the same kind of list, while the separate checks for emptiness pin the
    // storage.
    auto names = [&](const Mesh& m) {
        std::vector<std::string> out;
        for (std::size_t t = 0; t < m.indices.size() / 3; ++t)
            out.push_back(asset.materials[m.faceMaterials.empty() ? static_cast<std::size_t>(m.materialIndex)
                                                                  : m.faceMaterials[t]]->name);
        return out;
    };
    // Inherited: face 1 takes its subset's B; faces 0 (in no subset) and 2 keep A.
    EXPECT_EQ(names(*asset.meshes[0]), (std::vector<std::string>{"A", "B", "A"}));
    // An ancestor's binding stronger than descendants, or the mesh's own binding, covers every face.
    EXPECT_TRUE(asset.meshes[1]->faceMaterials.empty());
    EXPECT_EQ(names(*asset.meshes[1]), (std::vector<std::string>{"A", "A", "A"}));
    EXPECT_TRUE(asset.meshes[2]->faceMaterials.empty());
    EXPECT_EQ(names(*asset.meshes[2]), (std::vector<std::string>{"A", "A", "A"}));
}

TEST_F(UsdImport, MeshReaderTopologyCases) {
    // With imported false, no mesh at all is expected and the triangle count is not looked at.
    // That differs from imported true with 0 triangles, where a mesh exists but is empty.
    struct Case {
        const char* counts;
        const char* indices;
        std::size_t triangles;
        int nonTriangular;
        bool imported;
    };
    // Faces of n corners count n - 2 triangles as long as the mesh has some triangle or quad: [3,
    // 5, 4] gives 1 + 3 + 2 = 6, and in [3, 2, 4] the two-corner face adds none, giving 1 + 0 + 2
    // = 3. Pentagons alone are skipped, yet empty counts still produce a mesh. In [3, 5] the
    // pentagon 0 1 2 3 9 loses just its last fan triangle (0, 3, 9), which leaves 1 + 2 = 3.
    const Case cases[] = {
        {"[4]", "[0, 1, 2, 3]", 2, 1, true},
        {"[3, 5, 4]", "[0, 1, 2, 0, 1, 2, 3, 4, 0, 1, 2, 3]", 6, 0, true},
        {"[5, 5]", "[0, 1, 2, 3, 4, 0, 1, 2, 3, 4]", 0, 0, false},
        {"[3, 2, 4]", "[0, 1, 2, 0, 1, 0, 1, 2, 3]", 3, 0, true},
        {"[]", "[0, 1, 2]", 0, 0, true},
        // Indices outside the points drop the triangles that use them, on
        // both triangulation paths.
        {"[3]", "[0, 1, 9]", 0, 0, true},
        {"[3, 3]", "[0, 1, -1, 0, 1, 2]", 1, 0, true},
        {"[3, 5]", "[0, 1, 2, 0, 1, 2, 3, 9]", 3, 0, true},
    };
    for (const auto& c : cases) {
        // Five points are authored, so 0 to 4 are the valid point indices. There is one UV per
        // point and no UV indices, which is why the UV corners can later be compared directly with
        // the mesh's own.
        std::string layer = std::string(kHeader) + "def Mesh \"M\"\n{\n    int[] faceVertexCounts = " + c.counts +
                            "\n    int[] faceVertexIndices = " + c.indices +
                            "\n    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 2, 0)]"
                            "\n    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1), (0, 2)]\n}\n";
        Asset asset;
        // A new capture for each case, so that a message logged for an earlier row cannot satisfy
        // the check of a later one.
        test::CapturedLog log;
        ASSERT_TRUE(importUSD(write("m.usda", layer), asset)) << c.counts;
        ASSERT_EQ(asset.meshes.size(), c.imported ? 1u : 0u) << c.counts;
        if (!c.imported) {
            EXPECT_NE(log.text().find("Skipping a mesh with no triangles or quads."), std::string::npos);
            // A skipped mesh still leaves its node in the tree, and -1 marks the node as carrying
            // no mesh. There is then no mesh to inspect, so the rest of the checks are passed
            // over.
            EXPECT_EQ(asset.root.children.at(0).meshIndex, -1);
            continue;
        }
        const Mesh& m = *asset.meshes[0];
        EXPECT_EQ(m.indices.size(), c.triangles * 3) << c.counts;
        EXPECT_EQ(m.nonTriangular, c.nonTriangular) << c.counts;
        // The per-point UVs follow the kept triangles corner for corner.
        ASSERT_EQ(m.numUVSets(), c.triangles ? 1u : 0u) << c.counts;
        if (c.triangles) EXPECT_EQ(corners(*m.getUVIndices(0)), corners(m.indices)) << c.counts;
    }
}

// Faces naming points the mesh does not have: only their triangles go, and
// the source-face ids, the subsets' faces and the primvars follow.
TEST_F(UsdImport, FaceIndicesOutsideThePointsDropOnlyTheirTriangles) {
    // f0 quad (kept), f1 triangle with 9 (dropped), f2 quad whose second
    // triangle holds -1 (half kept), f3 triangle (kept); 6 points, 14 corners.
    const std::string mesh = R"(def Mesh "M"
{
    int[] faceVertexCounts = [4, 3, 4, 3]
    int[] faceVertexIndices = [0, 1, 4, 3, 1, 2, 9, 1, 2, 5, -1, 3, 4, 5]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (2, 0, 0), (0, 1, 0), (1, 1, 0), (2, 1, 0)]
    normal3f[] normals = [(0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1)]
    def GeomSubset "OnF2"
    {
        int[] indices = [2]
        rel material:binding = </Looks/B>
    }
    def GeomSubset "Rest"
    {
        int[] indices = [0, 1, 3]
        rel material:binding = </Looks/A>
    }
)";
    const std::string looks = kLooksAB;
    // Worked from the fans: face 0 (0 1 4 3) gives (0, 1, 4) and (0, 4, 3); face 1 holds 9 and
    // gives nothing; face 2 (1 2 5 -1) keeps (1, 2, 5) and loses (1, 5, -1); face 3 gives (3, 4,
    // 5). Normals authored per point must show the same corners.
    const std::vector<std::uint32_t> kept{0, 1, 4, 0, 4, 3, 1, 2, 5, 3, 4, 5};
    struct Case {
        const char* what;
        std::string uv;
        std::vector<std::uint32_t> uvCorners; // empty: no UV set
    };
    // Value i and index i both belong to face corner i, so the expected UV corners are plain
    // corner numbers. Faces 0 to 3 start at corners 0, 4, 7 and 11. The dropped face still uses up
    // corners 4 to 6: were they not counted, face 2 would read from 4 instead of 7.
    std::string faceVarying = "    texCoord2f[] primvars:st = [";
    for (int i = 0; i < 14; ++i) faceVarying += std::string(i ? ", " : "") + "(" + std::to_string(i) + ", 0)";
    faceVarying += "]\n    int[] primvars:st:indices = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]\n";
    const std::string perPoint = "    texCoord2f[] primvars:st = [(0, 0), (1, 0), (2, 0), (0, 1), (1, 1), (2, 1)]\n";
    // In the last case the indices map point p to value 5 - p, so the kept triangle (0, 1, 4)
    // becomes (5, 4, 1) and (3, 4, 5) becomes (2, 1, 0). The lookup goes through the point index,
    // so a corner outside the points must be discarded before it is used as a position in this
    // list.
    const Case cases[] = {
        {"face-varying, indexed", faceVarying, {0, 1, 2, 0, 2, 3, 7, 8, 9, 11, 12, 13}},
        {"per point", perPoint, kept},
        // The point indices 9 and -1 name no index; their triangles go.
        {"per point, indexed", perPoint + "    int[] primvars:st:indices = [5, 4, 3, 2, 1, 0]\n",
         {5, 4, 1, 5, 1, 2, 4, 3, 0, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        Asset asset;
        test::CapturedLog log;
        // The mesh text leaves its brace open so that the case's UV properties can be added inside
        // the prim. The "}" closes it, and the materials follow as a sibling at the root.
        ASSERT_TRUE(importUSD(write("m.usda", std::string(kHeader) + mesh + c.uv + "}\n" + looks), asset)) << c.what;
        const std::string warning = "USD mesh '/M' has face indices outside its points; those faces were dropped.";
        const std::string text = log.text();
        EXPECT_NE(text.find(warning), std::string::npos) << c.what << "\n" << text;
        // The first and the last occurrence coincide when the text appears once. Two faces of this
        // mesh are faulty, so a warning given per face would show up here.
        EXPECT_EQ(text.find(warning), text.rfind(warning)) << c.what << ": warned more than once";
        ASSERT_EQ(asset.meshes.size(), 1u) << c.what;
        const Mesh& m = *asset.meshes[0];
        EXPECT_EQ(corners(m.indices), kept) << c.what;
        EXPECT_EQ(m.nonTriangular, 1) << c.what;
        // The ids keep the numbering of the source faces and are not closed up: 1 is missing
        // because that face is gone, and 2 appears once because one of its two triangles remains.
        EXPECT_EQ(corners(m.polygonIds), (std::vector<std::uint32_t>{0, 0, 2, 3})) << c.what;
        EXPECT_EQ(corners(m.normalIndices), kept) << c.what;
        // All six authored normals stay, 6 * 3 = 18 numbers. Dropping triangles shortens the index
        // lists but leaves the value arrays alone.
        EXPECT_EQ(m.normals.size(), 18u) << c.what;
        if (c.uvCorners.empty()) {
            EXPECT_EQ(m.numUVSets(), 0u) << c.what;
        } else {
            ASSERT_EQ(m.numUVSets(), 1u) << c.what;
            EXPECT_EQ(corners(*m.getUVIndices(0)), c.uvCorners) << c.what;
        }
        // Face 2 keeps B on its remaining triangle; face 1 has none left.
        ASSERT_EQ(m.faceMaterials.size(), 4u) << c.what;
        // Materials are compared by name because ids depend on the order in which materials are
        // added. The list has one entry per kept triangle: two for face 0, one for face 2 and one
        // for face 3.
        std::vector<std::string> names;
        for (auto id : m.faceMaterials) names.push_back(asset.materials[id]->name);
        EXPECT_EQ(names, (std::vector<std::string>{"A", "A", "B", "A"})) << c.what;
    }
}

// Meshes of triangles only, whose corners are read as authored: the same
// results from the text and the crate encoding, on every primvar rule, with
// dropped triangles followed by the primvars and the subsets' faces.
TEST_F(UsdImport, TrianglesOnlyMeshesOnEveryPrimvarRule) {
    // Three triangles over four points; face 2 is bound to B, the rest to A.
    const std::string points = "    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]\n";
    // The two subsets together cover all three faces, so each kept triangle has a material from a
    // subset and no default is needed. Their face numbers refer to the authored faces, which
    // matters once the middle face is dropped: face 2 is then the second triangle and must still
    // get B.
    const std::string subsets = R"(    def GeomSubset "OnF2"
    {
        int[] indices = [2]
        rel material:binding = </Looks/B>
    }
    def GeomSubset "Rest"
    {
        int[] indices = [0, 1]
        rel material:binding = </Looks/A>
    }
)";
    using Corners = std::vector<std::uint32_t>;
    // An empty triangles list still means that a mesh is imported, just without triangles.
    // faceMaterials holds names, one for each triangle that remains.
    struct Case {
        const char* what;
        const char* indices;
        std::string uv;
        Corners triangles;
        Corners uvCorners; // empty: no UV set
        std::vector<std::string> faceMaterials;
    };
    // With three corners to a face the expected triangles are the authored indices unchanged, with
    // no fan in between.
    const Corners all{0, 1, 2, 0, 2, 3, 2, 1, 3};
    const std::vector<std::string> abb{"A", "A", "B"};
    // Per point with indices [3, 2, 1, 0], point p reads value 3 - p, so (0, 2, 3) becomes (3, 1,
    // 0). One bad UV index, or 5 indices where 9 corners or 4 points are needed, costs the whole
    // UV set but no triangle. Dropping the middle triangle removes corners 3 to 5, which turns 0 1
    // 1 1 0 0 0 0 1 into 0 1 1 0 0 1. Eight vertex indices for nine corners leave the mesh with no
    // triangles.
    const Case cases[] = {
        {"face-varying, indexed", "[0, 1, 2, 0, 2, 3, 2, 1, 3]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0)]\n    int[] primvars:st:indices = [0, 1, 1, 1, 0, 0, 0, 0, 1]\n",
         all, {0, 1, 1, 1, 0, 0, 0, 0, 1}, abb},
        {"per point", "[0, 1, 2, 0, 2, 3, 2, 1, 3]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)]\n", all, all, abb},
        {"per point, indexed", "[0, 1, 2, 0, 2, 3, 2, 1, 3]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)]\n    int[] primvars:st:indices = [3, 2, 1, 0]\n",
         all, {3, 2, 1, 3, 1, 0, 1, 2, 0}, abb},
        {"indices past the values", "[0, 1, 2, 0, 2, 3, 2, 1, 3]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0)]\n    int[] primvars:st:indices = [0, 1, 2, 1, 0, 0, 0, 0, 1]\n",
         all, {}, abb},
        {"a negative index", "[0, 1, 2, 0, 2, 3, 2, 1, 3]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0)]\n    int[] primvars:st:indices = [0, 1, 1, 1, 0, -1, 0, 0, 1]\n",
         all, {}, abb},
        {"indices of neither count", "[0, 1, 2, 0, 2, 3, 2, 1, 3]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0)]\n    int[] primvars:st:indices = [0, 1, 1, 1, 0]\n",
         all, {}, abb},
        // The middle triangle names point 9: it goes from the mesh, the
        // face-varying corners and the subsets' faces.
        {"a corner outside the points", "[0, 1, 2, 0, 9, 3, 2, 1, 3]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0)]\n    int[] primvars:st:indices = [0, 1, 1, 1, 0, 0, 0, 0, 1]\n",
         {0, 1, 2, 2, 1, 3}, {0, 1, 1, 0, 0, 1}, {"A", "B"}},
        {"per point, a corner outside the points", "[0, 1, 2, 0, 9, 3, 2, 1, 3]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)]\n", {0, 1, 2, 2, 1, 3}, {0, 1, 2, 2, 1, 3},
         {"A", "B"}},
        {"fewer indices than corners", "[0, 1, 2, 0, 2, 3, 2, 1]",
         "    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)]\n", {}, {}, {}},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(kHeader) + "def Mesh \"M\"\n{\n    int[] faceVertexCounts = [3, 3, 3]\n" +
                                 "    int[] faceVertexIndices = " + c.indices + "\n" + points + c.uv + subsets + "}\n" +
                                 kLooksAB;
        const std::vector<std::string> paths = textAndCrate(text);
        ASSERT_EQ(paths.size(), 2u) << c.what;
        for (const std::string& path : paths) {
            // The extension is added to the failure text, since the same case runs twice and the
            // two encodings must be told apart.
            const std::string what = std::string(c.what) + " (" + fs::path(path).extension().string() + ")";
            Asset asset;
            test::CapturedLog log;
            ASSERT_TRUE(importUSD(path, asset)) << what;
            ASSERT_EQ(asset.meshes.size(), 1u) << what;
            const Mesh& m = *asset.meshes[0];
            EXPECT_EQ(corners(m.indices), c.triangles) << what;
            EXPECT_EQ(m.nonTriangular, 0) << what;
            EXPECT_TRUE(m.polygonIds.empty()) << what;
            // The four points stay, 4 * 3 = 12 numbers, even in the cases where no remaining
            // triangle uses some of them.
            EXPECT_EQ(m.positions->size(), 12u) << what;
            // Six corners mean that one of the three triangles went because of point 9. The case
            // with too few vertex indices also loses its triangles, but it has no corner outside
            // the points, so this warning must not appear there.
            const bool dropped = c.triangles.size() == 6;
            EXPECT_EQ(log.text().find("has face indices outside its points") != std::string::npos, dropped) << what;
            if (c.uvCorners.empty()) {
                EXPECT_EQ(m.numUVSets(), 0u) << what;
            } else {
                ASSERT_EQ(m.numUVSets(), 1u) << what;
                EXPECT_EQ(corners(*m.getUVIndices(0)), c.uvCorners) << what;
            }
            std::vector<std::string> names;
            for (auto id : m.faceMaterials) names.push_back(asset.materials.at(id)->name);
            EXPECT_EQ(names, c.faceMaterials) << what;
        }
    }
}

// A double-sided mesh's subsets get twins of their materials in the order
// their first triangles come; a subset whose material was not converted, and
// faces outside every subset, show the default material.
TEST_F(UsdImport, SubsetTwinsComeInTheOrderOfTheirFirstTriangles) {
    // Face 0 is in no subset, faces 1 and 3 take B, face 2 takes A, and face 4 is bound to a path
    // where no material exists. The materials are declared A before B while B's triangles come
    // first, so numbering the twins by declaration would give the opposite order.
    const std::string layer = std::string(kHeader) + R"(def Mesh "M"
{
    int[] faceVertexCounts = [3, 3, 3, 3, 3]
    int[] faceVertexIndices = [0, 1, 2, 0, 2, 3, 1, 2, 3, 0, 1, 3, 0, 1, 2]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    uniform bool doubleSided = true
    def GeomSubset "First"
    {
        int[] indices = [1, 3]
        rel material:binding = </Looks/B>
    }
    def GeomSubset "Second"
    {
        int[] indices = [2]
        rel material:binding = </Looks/A>
    }
    def GeomSubset "Missing"
    {
        int[] indices = [4]
        rel material:binding = </Looks/None>
    }
}
)" + kLooksAB;
    Asset asset;
    ASSERT_TRUE(importUSD(write("m.usda", layer), asset));
    ASSERT_EQ(asset.meshes.size(), 1u);
    const Mesh& m = *asset.meshes[0];
    ASSERT_EQ(m.faceMaterials.size(), 5u);
    std::vector<std::string> names;
    for (auto id : m.faceMaterials) names.push_back(asset.materials.at(id)->name);
    // The default material is expected at index 0. Its name is read from there instead of being
    // spelled out, so the test does not depend on what it is called.
    const std::string none = asset.materials.at(0)->name;
    EXPECT_EQ(names, (std::vector<std::string>{none, "B", "A", "B", none}));
    // Ids are positions in asset.materials, so a smaller id means the twin was added earlier.
    EXPECT_LT(m.faceMaterials[1], m.faceMaterials[2]) << "B's twin, whose triangle comes first, is made first";
    EXPECT_TRUE(asset.materials.at(m.faceMaterials[1])->doubleSided);
    EXPECT_TRUE(asset.materials.at(m.faceMaterials[2])->doubleSided);
}

TEST_F(UsdImport, UvAndNormalLayouts) {
    // Two quads sharing an edge: 6 points, 8 corners.
    const std::string mesh = "def Mesh \"M\"\n{\n    int[] faceVertexCounts = [4, 4]\n"
                             "    int[] faceVertexIndices = [0, 1, 4, 3, 1, 2, 5, 4]\n"
                             "    point3f[] points = [(0, 0, 0), (1, 0, 0), (2, 0, 0), (0, 1, 0), (1, 1, 0), (2, 1, 0)]\n";
    // firstU is the first number stored in the UV set and shows which of several primvars was
    // chosen. It is compared just for cases with uvs set.
    struct Case {
        const char* what;
        std::string properties;
        bool uvs;
        double firstU;
        bool normals;
    };
    // None of these primvars states an interpolation, so the number of values or indices, 6 for
    // the points and 8 for the corners, has to tell the layout. The first row writes st second,
    // and 0.5 instead of 9 shows that the name decides, not the order. Eight plain normals are not
    // taken while six are, yet a normals primvar with eight valid indices is. An index equal to
    // the number of values is already out of range.
    const Case cases[] = {
        {"st before Texture_uv",
         "    texCoord2f[] primvars:Texture_uv = [(9, 9), (9, 9), (9, 9), (9, 9), (9, 9), (9, 9)]\n"
         "    texCoord2f[] primvars:st = [(0.5, 0), (1, 0), (2, 0), (0, 1), (1, 1), (2, 1)]\n",
         true, 0.5, false},
        {"double pairs found by type but not read", "    texCoord2d[] primvars:uvs = [(0, 0), (1, 0), (2, 0), (0, 1), (1, 1), (2, 1)]\n",
         false, 0, false},
        {"face-varying without indices", "    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1), (1, 0), (2, 0), (2, 1), (1, 1)]\n",
         true, 0, false},
        {"normals per corner", "    normal3f[] normals = [(0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1)]\n",
         false, 0, false},
        {"normals per point", "    normal3f[] normals = [(0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1)]\n",
         false, 0, true},
        {"face-varying indexed st",
         "    texCoord2f[] primvars:st = [(0.25, 0), (1, 0)]\n    int[] primvars:st:indices = [0, 1, 1, 0, 1, 0, 0, 1]\n",
         true, 0.25, false},
        {"indices past the values", "    texCoord2f[] primvars:st = [(0, 0)]\n    int[] primvars:st:indices = [0, 1, 1, 0, 1, 0, 0, 1]\n",
         false, 0, false},
        {"a negative index", "    texCoord2f[] primvars:st = [(0, 0), (1, 0)]\n    int[] primvars:st:indices = [0, 1, 1, 0, 1, 0, -1, 1]\n",
         false, 0, false},
        {"normal primvar indices past the values",
         "    normal3f[] primvars:normals = [(0, 0, 1)]\n    int[] primvars:normals:indices = [0, 0, 0, 0, 0, 0, 0, 1]\n",
         false, 0, false},
        {"normal primvar, face-varying indexed",
         "    normal3f[] primvars:normals = [(0, 0, 1)]\n    int[] primvars:normals:indices = [0, 0, 0, 0, 0, 0, 0, 0]\n",
         false, 0, true},
    };
    for (const auto& c : cases) {
        Asset asset;
        ASSERT_TRUE(importUSD(write("m.usda", std::string(kHeader) + mesh + c.properties + "}\n"), asset)) << c.what;
        ASSERT_EQ(asset.meshes.size(), 1u) << c.what;
        const Mesh& m = *asset.meshes[0];
        ASSERT_EQ(m.numUVSets(), c.uvs ? 1u : 0u) << c.what;
        if (c.uvs) {
            // Reads the start of the value array directly, without going through the UV indices.
            // The next check then asks for one UV index for each triangle corner, here 2 quads * 2
            // triangles * 3 = 12.
            EXPECT_EQ((*m.getUVSet(0))[0], c.firstU) << c.what;
            EXPECT_EQ(m.getUVIndices(0)->size(), m.indices.size()) << c.what;
        }
        // Meshes without normals from the file get them later from the shared steps.
        EXPECT_EQ(!m.normals.empty(), c.normals) << c.what;
    }
}

// Every interpolation a primvar may have, with and without indices, on a
// mesh of two quads and on one with a pentagon (fanned as a whole): each
// triangle corner gets the value its face, point or face corner names, the
// same from the text and the crate encoding. Values that do not cover what
// the interpolation needs give no UV set.
TEST_F(UsdImport, PrimvarInterpolationsGiveEveryCornerItsValue) {
    // Quads: corners c0-c3 on points 0 1 4 3, c4-c7 on points 1 2 5 4;
    // triangles (c0 c1 c2) (c0 c2 c3) (c4 c5 c6) (c4 c6 c7).
    const std::string quads = "    int[] faceVertexCounts = [4, 4]\n    int[] faceVertexIndices = [0, 1, 4, 3, 1, 2, 5, 4]\n";
    // A triangle (c0-c2 on points 0 1 4) and a pentagon (c3-c7 on points
    // 1 2 5 4 3): triangles (c0 c1 c2) (c3 c4 c5) (c3 c5 c6) (c3 c6 c7).
    const std::string pentagon =
        "    int[] faceVertexCounts = [3, 5]\n    int[] faceVertexIndices = [0, 1, 4, 1, 2, 5, 4, 3]\n";
    // A value per index i is (i, 0) unless the case says otherwise.
    auto values = [](int n, int first = 0) {
        // Builds a list of n pairs whose u counts up from first: values(2, 10) gives "[(10, 0),
        // (11, 0)]". Starting at 10, 20, 30 or 40 makes a value differ from its index, so a result
        // that holds indices by mistake cannot pass.
        std::string v = "[";
        for (int i = 0; i < n; ++i) v += (i ? ", (" : "(") + std::to_string(first + i) + ", 0)";
        return v + "]";
    };
    // A null interpolation leaves the metadata out, and null indices leave the indices attribute
    // out. Passing "None" is different: the attribute is then authored but its value is blocked,
    // and the case using it expects the same result as with no indices.
    auto st = [&](const char* interpolation, const std::string& vals, const char* indices = nullptr) {
        std::string text = "    texCoord2f[] primvars:st = " + vals;
        if (interpolation) text += std::string(" (\n        interpolation = \"") + interpolation + "\"\n    )";
        text += "\n";
        if (indices) text += std::string("    int[] primvars:st:indices = ") + indices + "\n";
        return text;
    };
    using Us = std::vector<double>;
    // The mesh is held by pointer, so quads and pentagon must outlive the table; both are locals
    // declared before it. normals defaults to false, and so the rows about UVs can leave it out.
    struct Case {
        const char* what;
        const std::string* mesh;
        std::string properties;
        Us u; // the u of every triangle corner; empty: no UV set
        bool normals = false;
    };
    // For indexed face-varying, [0, 1, 1, 0, 1, 0, 0, 1] over 10 and 11 gives the corners 10 11 11
    // 10 and 11 10 10 11, and fanning the first quad yields 10 11 11, 10 11 10. Uniform indices
    // [1, 0] give face 0 the value 31 and face 1 the value 30. A constant with index [1] puts 41
    // on all twelve corners. Lists one value short must give no UV set rather than a partly filled
    // one.
    const Case cases[] = {
        {"face-varying", &quads, st("faceVarying", values(8)), {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"face-varying, indexed", &quads, st("faceVarying", values(2, 10), "[0, 1, 1, 0, 1, 0, 0, 1]"),
         {10, 11, 11, 10, 11, 10, 11, 10, 10, 11, 10, 11}},
        {"face-varying, indices blocked", &quads, st("faceVarying", values(8), "None"), {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"face-varying without interpolation", &quads, st(nullptr, values(8)), {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"vertex", &quads, st("vertex", values(6)), {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}},
        {"varying", &quads, st("varying", values(6)), {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}},
        {"vertex, indexed", &quads, st("vertex", values(2, 20), "[0, 1, 0, 1, 0, 1]"),
         {20, 21, 20, 20, 20, 21, 21, 20, 21, 21, 21, 20}},
        {"uniform", &quads, st("uniform", values(2, 30)), {30, 30, 30, 30, 30, 30, 31, 31, 31, 31, 31, 31}},
        {"uniform, indexed", &quads, st("uniform", values(2, 30), "[1, 0]"), {31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 30}},
        {"constant", &quads, st("constant", values(1, 40)), Us(12, 40)},
        {"constant, indexed", &quads, st("constant", values(2, 40), "[1]"), Us(12, 41)},
        {"face-varying, a value short", &quads, st("faceVarying", values(7)), {}},
        {"vertex, a value short", &quads, st("vertex", values(5)), {}},
        {"uniform, a value short", &quads, st("uniform", values(1)), {}},
        {"uniform, indices of the wrong count", &quads, st("uniform", values(2), "[0, 1, 0]"), {}},
        {"an unknown interpolation", &quads, st("sideways", values(8)), {}},
        {"pentagon, face-varying", &pentagon, st("faceVarying", values(8)), {0, 1, 2, 3, 4, 5, 3, 5, 6, 3, 6, 7}},
        {"pentagon, vertex", &pentagon, st("vertex", values(6)), {0, 1, 4, 1, 2, 5, 1, 5, 4, 1, 4, 3}},
        {"pentagon, uniform", &pentagon, st("uniform", values(2, 30)), {30, 30, 30, 31, 31, 31, 31, 31, 31, 31, 31, 31}},
        {"pentagon, constant", &pentagon, st("constant", values(1, 40)), Us(12, 40)},
        {"normals attribute, face-varying", &quads,
         "    normal3f[] normals = [(0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1)] (\n"
         "        interpolation = \"faceVarying\"\n    )\n",
         {}, true},
    };
    const std::string points = "    point3f[] points = [(0, 0, 0), (1, 0, 0), (2, 0, 0), (0, 1, 0), (1, 1, 0), (2, 1, 0)]\n";
    for (const auto& c : cases) {
        const std::vector<std::string> paths =
            textAndCrate(std::string(kHeader) + "def Mesh \"M\"\n{\n" + *c.mesh + points + c.properties + "}\n");
        ASSERT_EQ(paths.size(), 2u) << c.what;
        for (const std::string& path : paths) {
            const std::string what = std::string(c.what) + " (" + fs::path(path).extension().string() + ")";
            Asset asset;
            ASSERT_TRUE(importUSD(path, asset)) << what;
            ASSERT_EQ(asset.meshes.size(), 1u) << what;
            const Mesh& m = *asset.meshes[0];
            // Both meshes come to four triangles: two quads give 2 + 2, and a triangle with a
            // pentagon gives 1 + 3. That is why one count serves all the cases.
            ASSERT_EQ(m.indices.size(), 12u) << what;
            EXPECT_EQ(!m.normals.empty(), c.normals) << what;
            if (c.u.empty()) {
                EXPECT_EQ(m.numUVSets(), 0u) << what;
                continue;
            }
            ASSERT_EQ(m.numUVSets(), 1u) << what;
            const tsn::UIntVector& uvCorners = *m.getUVIndices(0);
            ASSERT_EQ(uvCorners.size(), 12u) << what;
            Us u;
            // The UV set is a flat array of u, v pairs, so value k has its u at 2 * k. Resolving
            // the indices here compares what each corner receives and leaves open how the importer
            // stores or shares the values. The u values are small whole numbers, so comparing
            // doubles exactly is sound.
            for (std::uint32_t k : uvCorners) u.push_back((*m.getUVSet(0))[2 * k]);
            EXPECT_EQ(u, c.u) << what;
        }
    }
}

// A component asset in a folder of its own, as sample sets ship them: its
// root payloads a layer that sublayers the materials, which reference the
// geometry layer whose variant set picks one of two meshes ("Small", its own
// selection, or "Large"); the material's texture path is relative to the
// material layer. The selection a stronger layer makes (a layer above, the
// asset's root, a sublayer of a layer above) wins over the one inside the
// referenced asset; without one the asset's own holds.
TEST_F(UsdImport, VariantSelectionsOfStrongerLayersWinAndTexturesAreFoundBesideTheirLayer) {
    auto texture = std::make_shared<Texture>(2, 2, TextureImage::RGB8);
    for (std::uint64_t p = 0; p < 4; ++p) ImageOps::setPixel({0.5, 0.25, 1, 1}, texture->image->imageNoLoad(), p);
    // The texture is written before the layers, and the image writer is handed a path in a folder
    // that has to exist by then; the write helper, which creates parent folders, is not used for
    // it.
    fs::create_directories(dir / "asset" / "textures");
    ASSERT_TRUE(TextureIO::writeImageFile((dir / "asset" / "textures" / "t.png").string(), texture->image->imageNoLoad(),
                                          0, nullptr, true));
    // The header ends in ")\n", two characters. Cutting them off with size() - 2 reopens the
    // metadata block so that a subLayers entry can be added and the block closed again. A change
    // to how this string ends would break the layers built that way.
    const std::string header = "#usda 1.0\n(\n    defaultPrim = \"Thing\"\n    metersPerUnit = 1\n)\n";
    // Builds the asset's root layer. A null argument leaves out the variants block, so the root
    // declares the variant set but makes no choice, and the selection inside the geometry layer is
    // the one left to apply.
    auto asset = [&](const char* selection) {
        return header + "def Xform \"Thing\" (\n    prepend payload = @./payload.usda@\n" +
               (selection ? std::string("    variants = {\n        string model = \"") + selection + "\"\n    }\n" : "") +
               "    prepend variantSets = \"model\"\n)\n{\n}\n";
    };
    write("asset/payload.usda", header.substr(0, header.size() - 2) + "    subLayers = [@./materials.usda@]\n)\n");
    // The "over" adds the binding to a mesh that comes from the selected variant in the geometry
    // layer, so the prim must be called "Mesh" in both variants. The surface is reached in two
    // hops, from the material to the node graph's output and from there to the shader, and its
    // colour comes from a texture. "./textures/t.png" is relative to the asset folder, while some
    // of the imported roots lie one folder higher.
    write("asset/materials.usda", header + R"(def Xform "Thing" (
    prepend references = @./geometry.usda@
)
{
    over "Mesh" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        rel material:binding = </Thing/Looks/Painted>
    }
    def Scope "Looks"
    {
        def Material "Painted"
        {
            token outputs:surface.connect = </Thing/Looks/Painted/Graph.outputs:surface>
            def NodeGraph "Graph"
            {
                token outputs:surface.connect = </Thing/Looks/Painted/Graph/Surface.outputs:surface>
                def Shader "Surface"
                {
                    uniform token info:id = "UsdPreviewSurface"
                    color3f inputs:diffuseColor.connect = </Thing/Looks/Painted/Graph/Image.outputs:rgb>
                    token outputs:surface
                }
                def Shader "Image"
                {
                    uniform token info:id = "UsdUVTexture"
                    asset inputs:file = @./textures/t.png@
                    vector3f outputs:rgb
                }
            }
        }
    }
}
)");
    auto mesh = [](const char* points) {
        return std::string("        def Mesh \"Mesh\"\n        {\n            int[] faceVertexCounts = [3]\n"
                           "            int[] faceVertexIndices = [0, 1, 2]\n            point3f[] points = ") +
               points + "\n        }\n";
    };
    // The two variants define the same prim path with different points, reaching x = 1 for "Small"
    // and x = 10 for "Large". The extent of the imported mesh therefore tells which variant was
    // used.
    write("asset/geometry.usda", header + "def Xform \"Thing\" (\n    variants = {\n        string model = \"Small\"\n    }\n"
                                          "    prepend variantSets = \"model\"\n)\n{\n    variantSet \"model\" = {\n"
                                          "        \"Small\" {\n" + mesh("[(0, 0, 0), (1, 0, 0), (0, 1, 0)]") +
                                          "        }\n        \"Large\" {\n" +
                                          mesh("[(0, 0, 0), (10, 0, 0), (0, 10, 0)]") + "        }\n    }\n}\n");
    // Makes a layer that lies over another one: it sublayers the given file and states its own
    // selection in an "over". A layer's own opinions are stronger than those of its sublayers.
    auto above = [&](const std::string& sublayer, const char* selection) {
        return header.substr(0, header.size() - 2) + "    subLayers = [@" + sublayer + "@]\n)\n" +
               "over \"Thing\" (\n    variants = {\n        string model = \"" + selection + "\"\n    }\n)\n{\n}\n";
    };
    struct Case {
        const char* what;
        std::string root;  // file name under dir
        double size;       // the mesh's extent in x
    };
    write("asset/plain.usda", asset(nullptr));
    write("asset/large.usda", asset("Large"));
    write("asset/small.usda", asset("Small"));
    write("above-large.usda", above("./asset/small.usda", "Large"));
    write("above-above.usda", above("./above-large.usda", "Small"));
    write("sublayered.usda", header.substr(0, header.size() - 2) + "    subLayers = [@./above-large.usda@]\n)\n");
    // above-above.usda tests the full order: it selects "Small" over above-large.usda, which
    // selects "Large" over small.usda, and the topmost choice wins with size 1. The
    // sublayered.usda root makes no selection of its own, so the "Large" found one sublayer down
    // must still win over the "Small" below it.
    const Case cases[] = {
        {"the asset's own selection", "asset/plain.usda", 1},
        {"the asset root's selection above its payload", "asset/large.usda", 10},
        {"a layer above the asset root", "above-large.usda", 10},
        {"the strongest of two layers above", "above-above.usda", 1},
        {"a layer above, reached as a sublayer", "sublayered.usda", 10},
    };
    for (const Case& c : cases) {
        Asset result;
        test::CapturedLog log;
        ASSERT_TRUE(importUSD((dir / c.root).string(), result)) << c.what;
        ASSERT_EQ(result.meshes.size(), 1u) << c.what;
        const Mesh& m = *result.meshes[0];
        double maxX = 0;
        // Positions are flat x, y, z triples, so a step of 3 visits the x values. Starting from 0
        // is enough because no authored point has a negative x.
        for (std::size_t k = 0; k < m.positions->size(); k += 3) maxX = std::max(maxX, (*m.positions)[k]);
        EXPECT_DOUBLE_EQ(maxX, c.size) << c.what;
        ASSERT_EQ(result.materials.size(), 1u) << c.what;
        const Material& material = *result.materials[0];
        EXPECT_EQ(material.name, "Painted") << c.what;
        ASSERT_TRUE(material.getTexture(BaseColor)) << c.what << "\n" << log.text();
        // A width of 2 matches the image written at the start, which shows that the file was
        // really found and read and not just named by the material.
        EXPECT_EQ(material.getTexture(BaseColor)->image->width(), 2u) << c.what;
    }
}

// The layout of an independent writer's packages: the root layer references
// one layer per mesh and the materials read texture files of the package.
TEST_F(UsdImport, PackageWithReferencedGeometryLayersAndTextures) {
    // The image is 4 by 2 so that the width of 4 checked at the end identifies it. It is written
    // to disk as a PNG and read back because the package writer takes the contents of an entry as
    // bytes.
    auto texture = std::make_shared<Texture>(4, 2, TextureImage::RGB8);
    for (std::uint64_t p = 0; p < 8; ++p) ImageOps::setPixel({0.5, 0.25, 1, 1}, texture->image->imageNoLoad(), p);
    ASSERT_TRUE(TextureIO::writeImageFile((dir / "t.png").string(), texture->image->imageNoLoad(), 0, nullptr, true));
    std::ifstream png(dir / "t.png", std::ios::binary);
    const std::string pngBytes((std::istreambuf_iterator<char>(png)), {});
    // Object_1 references the prim </Geometry> of another layer, so that prim's child mesh appears
    // below Object_1, while the transform and the binding are authored on Object_1 itself and
    // reach the mesh through its parent. The texture's st connection names a reader prim that the
    // layer does not define, and the Transform2d shader is nested below the texture without being
    // connected. Its scale is still expected on the texture.
    const std::string root = R"(#usda 1.0
(
    customLayerData = {
        string creator = "an independent writer"
    }
    defaultPrim = "Root"
    metersPerUnit = 1
    upAxis = "Y"
)

def "Root"
{
    def Scope "Scenes" (
        kind = "sceneLibrary"
    )
    {
        def Xform "Scene" (
            customData = {
                bool preliminary_collidesWithEnvironment = 0
            }
        )
        {
            def Xform "Object_1" (
                prepend references = @./geometries/Geometry_1.usda@</Geometry>
                prepend apiSchemas = ["MaterialBindingAPI"]
            )
            {
                matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 5, 1) )
                uniform token[] xformOpOrder = ["xformOp:transform"]
                rel material:binding = </Root/Materials/Material_1>
            }
        }
    }

    def "Materials"
    {
        def Material "Material_1"
        {
            def Shader "PreviewSurface"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor.connect = </Root/Materials/Material_1/Texture_1_diffuse.outputs:rgb>
                float inputs:roughness = 0.7
                int inputs:useSpecularWorkflow = 0
                token outputs:surface
            }

            token outputs:surface.connect = </Root/Materials/Material_1/PreviewSurface.outputs:surface>

            def Shader "Texture_1_diffuse"
            {
                uniform token info:id = "UsdUVTexture"
                asset inputs:file = @textures/Texture_1.png@
                float2 inputs:st.connect = </Root/Materials/Material_1/uvReader_st.outputs:result>
                token inputs:sourceColorSpace = "sRGB"
                float3 outputs:rgb

                def Shader "Transform2d_diffuse"
                {
                    uniform token info:id = "UsdTransform2d"
                    float2 inputs:scale = (2, 3)
                }
            }
        }
    }
}
)";
    const std::string geometry = R"(#usda 1.0
(
    customLayerData = {
        string creator = "an independent writer"
    }
    defaultPrim = "Geometry"
    upAxis = "Y"
)

def "Geometry"
{
    def Mesh "Geometry"
    {
        int[] faceVertexIndices = [0, 1, 2, 0, 2, 3]
        int[] faceVertexCounts = [3, 3]
        normal3f[] normals = [(0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1)] (
            interpolation = "vertex"
        )
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (
            interpolation = "vertex"
        )
        uniform token subdivisionScheme = "none"
    }
}
)";
    usdkit::UsdZipFileWriter writer;
    // The entry names must match the relative paths written in the root layer, because references
    // and textures are looked up by them. The root goes in first, as the first layer of a package
    // is the one imported.
    writer.AddBytes("model.usda", root);
    writer.AddBytes("geometries/Geometry_1.usda", geometry);
    writer.AddBytes("textures/Texture_1.png", pngBytes);
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importUSDZ(write("three.usdz", writer.Serialize()), asset)) << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u) << log.text();
    const Mesh& mesh = *asset.meshes[0];
    EXPECT_EQ(mesh.indices.size(), 6u);
    EXPECT_EQ(mesh.numUVSets(), 1u);
    EXPECT_EQ(mesh.normals.size(), 12u);
    const auto& material = *asset.materials[static_cast<std::size_t>(mesh.materialIndex)];
    EXPECT_EQ(material.name, "Material_1");
    ASSERT_TRUE(material.getTexture(BaseColor));
    EXPECT_EQ(material.getTexture(BaseColor)->image->width(), 4u);
    EXPECT_EQ(material.getTextureInstance(BaseColor)->transform.scale[0], 2);
    EXPECT_EQ(material.getTextureInstance(BaseColor)->transform.scale[1], 3);
    // The roughness was authored as a float and is held as a double, so it is narrowed before it
    // is compared with 0.7f.
    EXPECT_FLOAT_EQ(static_cast<float>((*material.findValue(Roughness))[0]), 0.7f);
    // Root / Scenes / Scene / Object_1 / Geometry (the referenced layer's mesh).
    const Node& object = asset.root.children.at(0).children.at(0).children.at(0).children.at(0);
    EXPECT_EQ(object.name, "Object_1");
    // The authored matrix has 5 in its last row; here it is expected in the last column. The mesh
    // itself hangs on the child node, so the index is checked there.
    EXPECT_EQ(object.matrix(2, 3), 5);
    ASSERT_EQ(object.children.size(), 1u);
    EXPECT_EQ(object.children[0].meshIndex, 0);
}

TEST_F(UsdImport, InactiveAndInstanceablePrimsBringNothingBelowThem) {
    // "Tri" is switched off by active = false, so "Prototypes" must come out childless. "Copy"
    // references "Shared" but lies below an instanceable prim, and if the walk went into it a
    // second mesh would appear. "Instance" itself still becomes a node, which gives three children
    // at the root.
    const std::string layer = std::string(kHeader) + R"(
def Xform "Prototypes"
{
    def Mesh "Tri" (
        active = false
    )
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    }
}
def Mesh "Shared"
{
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
}
def Xform "Instance" (
    instanceable = true
)
{
    def "Copy" (
        references = </Shared>
    )
    {
    }
}
)";
    Asset asset;
    ASSERT_TRUE(importUSD(write("i.usda", layer), asset));
    EXPECT_EQ(asset.meshes.size(), 1u); // "Shared" itself, not its instance below "Instance"
    ASSERT_EQ(asset.root.children.size(), 3u);
    EXPECT_TRUE(asset.root.children[0].children.empty());
    EXPECT_EQ(asset.root.children[2].name, "Instance");
    EXPECT_TRUE(asset.root.children[2].children.empty());
}

// The prim tree walk recurses once per level: a stage deeper than 1024
// levels fails the import instead of overflowing the stack. No layer may
// nest its prims that deep, but a reference composes one chain below
// another: "/r" and its chain, whose deepest prim references "/c", a chain
// of its own, get c's descendants below that prim.
TEST_F(UsdImport, PrimHierarchyDeeperThan1024LevelsFails) {
    auto layer = [](int levels) {
        // The chain is split in half so that neither written chain reaches the full depth. For
        // 1024 levels, r's chain has 513 prims and c's has 512. The deepest "s" takes the place of
        // "c" itself and gains its 511 descendants, so 513 + 511 = 1024. The + 1 in referenced
        // makes up for the prim that the two chains share.
        const int referencing = levels / 2 + 1, referenced = levels + 1 - referencing;
        std::string text = kHeader;
        text += "def \"c\" {\n";
        for (int level = 2; level <= referenced; ++level) text += "def \"x\" {\n";
        for (int level = 1; level <= referenced; ++level) text += "}\n";
        text += "def \"r\" {\n";
        // This loop opens one "s" fewer than the chain needs, because the last one is written
        // separately with the reference and closes itself. The closing loop starts at 1 so that it
        // also closes "r".
        for (int level = 2; level < referencing; ++level) text += "def \"s\" {\n";
        text += "def \"s\" (\n    references = </c>\n)\n{\n}\n";
        for (int level = 1; level < referencing; ++level) text += "}\n";
        return text;
    };
    struct Case {
        int levels;
        bool imports;
    };
    // 1024 and 1025 lie on either side of the limit, so an error of one level in either direction
    // is caught. 2000 checks a stage well past it.
    for (const Case& c : {Case{1024, true}, Case{1025, false}, Case{2000, false}}) {
        SCOPED_TRACE(c.levels);
        Asset asset;
        test::CapturedLog log;
        const bool imported = importUSD(write("chain.usda", layer(c.levels)), asset);
        if (!c.imports) {
            EXPECT_FALSE(imported);
            EXPECT_NE(log.text().find("ERROR: USD import: prim hierarchy is too deep.\n"), std::string::npos) << log.text();
            continue;
        }
        ASSERT_TRUE(imported) << log.text();
        EXPECT_EQ(log.text().find("too deep"), std::string::npos) << log.text();
        // Neither message may appear in a successful import, since a log that complains about
        // depth would mean that part of the chain was cut short.
        EXPECT_EQ(log.text().find("nested deeper"), std::string::npos) << log.text();
        ASSERT_EQ(asset.root.children.size(), 2u);
        int levels = 1;
        // Follows the single chain below "r", the second root prim, and counts "r" as level 1.
        // Equality with the requested depth shows that the reference was composed completely,
        // which the success of the import alone would not prove.
        for (const Node* node = &asset.root.children[1]; !node->children.empty(); node = &node->children[0]) ++levels;
        EXPECT_EQ(levels, c.levels);
    }
}

TEST_F(UsdImport, UnitsFailuresAndPackages) {
    // No metersPerUnit: centimetres, scaled by 0.01.
    Asset scaled;
    ASSERT_TRUE(importUSD(write("cm.usda", "#usda 1.0\ndef Xform \"X\" {}\n"), scaled));
    EXPECT_DOUBLE_EQ(scaled.root.scale.x(), 0.01);
    {
        // The inner block ends this capture before the later parts of the test run, so its
        // messages do not mix with those checked at the end.
        Asset asset;
        test::CapturedLog log;
        const std::string bad = write("bad.usda", "#usda 1.0\ndef \"X\" {");
        EXPECT_FALSE(importUSD(bad, asset));
        EXPECT_NE(log.text().find("ERROR: USD: " + bad + ":2: "), std::string::npos) << log.text();
        EXPECT_NE(log.text().find("Failed to open '"), std::string::npos) << log.text();
    }
    // A package: the first layer in archive order wins; textures unpack beside it.
    usdkit::UsdZipFileWriter writer;
    writer.AddBytes("a.usda", std::string(kHeader) + "def Xform \"First\" {}\n");
    writer.AddBytes("b.usda", std::string(kHeader) + "def Xform \"Second\" {}\n");
    // The name of this entry leads one folder up from the package, which would be the system's
    // temporary directory, the parent of dir. The import must still succeed with "First", and the
    // check after it makes sure that no file appeared up there.
    writer.AddBytes("../escape.usda", "#usda 1.0\n");
    std::string package = write("p.usdz", writer.Serialize());
    Asset asset;
    ASSERT_TRUE(importUSDZ(package, asset));
    ASSERT_EQ(asset.root.children.size(), 1u);
    EXPECT_EQ(asset.root.children[0].name, "First");
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escape.usda"));
    usdkit::UsdZipFileWriter upper;
    // An extension in upper case is not taken for a layer, so this package counts as having none.
    // The contents are no valid layer either, and the expected message shows that the import
    // stopped at the search instead of at reading them.
    upper.AddBytes("a.USDC", "x");
    Asset none;
    test::CapturedLog log;
    EXPECT_FALSE(importUSDZ(write("u.usdz", upper.Serialize()), none));
    EXPECT_NE(log.text().find("USDZ file does not contain a usdc file."), std::string::npos);
}

} // namespace
} // namespace tsnx
