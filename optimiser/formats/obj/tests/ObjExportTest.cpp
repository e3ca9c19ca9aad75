/*
 * Builds small assets in memory, exports them to a scratch folder and compares the OBJ and MTL
 * text written there with expected lines. triangleMesh and meshNode make the input, exportAsset
 * runs the exporter and hands back both files with the captured log, and linesStartingWith picks
 * out one kind of line. The fixture keeps the exporter's face reordering off, so that face lines
 * can be compared literally. One test exports an imported model and lets Assimp read both the
 * source and the result.
 */
#include "ObjTestSupport.h"
#include "material/ImportContext.h"
#include "testsupport/ScratchDirectory.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace {

using namespace tsnx;
using test::countOf;
using test::ScratchDirectory;
using BoolScope = test::SettingScope<BoolSetting, bool>;
using RealScope = test::SettingScope<DoubleSetting, double>;

// Two triangles, 0 1 2 and 0 2 3, over the corners of a unit square. Six corners share one normal
// while each position has its own UV, so the index offsets of the two kinds differ when the mesh
// is written twice.
std::shared_ptr<Mesh> triangleMesh(bool normals, bool uvs) {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    mesh->materialIndex = 0;
    if (normals) {
        mesh->normals = tsn::DoubleVector{0, 0, 1};
        mesh->normalIndices = tsn::UIntVector(6, 0);
    }
    if (uvs) {
        mesh->addUVSet();
        mesh->uvSets[0] = tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1};
        mesh->uvIndexSets[0] = mesh->indices;
    }
    return mesh;
}

// The number is an index into asset.meshes. For an empty name the exporter writes "mesh_" and that
// index.
Node meshNode(std::int32_t mesh, const std::string& name) {
    Node node;
    node.meshIndex = mesh;
    node.name = name;
    return node;
}

struct Written {
    bool ok;
    std::string obj, mtl, log;
};

// The asset is not const because the exporter scales it and scales it back. Both files are read
// even when the export fails, so check ok first. A second call with the same folder uses the same
// two file names.
Written exportAsset(Asset& asset, const ScratchDirectory& dir) {
    test::CapturedLog log;
    Written w;
    w.ok = exportOBJ(asset, dir.file("out.obj"), dir.path());
    w.obj = test::readFileBytes(dir.file("out.obj"));
    w.mtl = test::readFileBytes(dir.file("out.mtl"));
    w.log = log.text();
    return w;
}

// The blank in a start such as "v " matters, since "v" would also match "vn" and "vt" lines. Text
// after the last newline is not looked at.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> out;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = text.substr(begin, end - begin);
        if (line.rfind(start, 0) == 0) out.push_back(line);
    }
    return out;
}

class ObjExport : public testing::Test {
protected:
    BoolScope order{getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder), false};
    ScratchDirectory dir{"obj_export"};
};

// The asset holds three meshes but the node refers to index 2, so the first object must be mesh_2.
// A corner is position/UV/normal: without UVs the middle stays empty, as in "1//1", and the single
// normal gives 1 at each corner.
TEST_F(ObjExport, HeaderObjectsAndCornerForms) {
    struct Case {
        bool normals, uvs;
        const char* firstFace;
    };
    for (const Case c : {Case{false, false, "f 1 2 3"}, Case{false, true, "f 1/1 2/2 3/3"},
                         Case{true, false, "f 1//1 2//1 3//1"}, Case{true, true, "f 1/1/1 2/2/1 3/3/1"}}) {
        Asset asset;
        asset.meshes = {triangleMesh(false, false), triangleMesh(false, false), triangleMesh(c.normals, c.uvs)};
        asset.root.children.push_back(meshNode(2, ""));
        const Written w = exportAsset(asset, dir);
        ASSERT_TRUE(w.ok) << w.log;
        EXPECT_EQ(w.obj.rfind("# Created by Tessoran v5.4.3 | ", 0), 0u);
        EXPECT_NE(w.obj.find("\nmtllib out.mtl\no mesh_2\n"), std::string::npos) << w.obj;
        EXPECT_EQ(linesStartingWith(w.obj, "f ").at(0), c.firstFace);
    }
}

TEST_F(ObjExport, NumbersAreWorldSpaceFixedAndClamped) {
    Asset asset;
    auto mesh = triangleMesh(true, false);
    // Four numbers per vertex, the last being alpha, which the v line leaves out. For the first
    // vertex 1.5 is clamped to 1 and -0.2 to 0.
    mesh->colors = tsn::DoubleVector{1.5, -0.2, 0.3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    asset.meshes = {mesh};
    Node node = meshNode(0, "quad");
    node.matrix(0, 3) = 2.0; // moved along x
    node.matrix(1, 1) = 3.0; // stretched along y: the normal matrix keeps z
    asset.root.children.push_back(node);
    RealScope scaling(getDoubleSetting(DoubleSettingId::ExportScaling), 0.01);
    const Written w = exportAsset(asset, dir);
    ASSERT_TRUE(w.ok);
    const auto v = linesStartingWith(w.obj, "v ");
    ASSERT_EQ(v.size(), 4u);
    // x is 0 moved by 2 and scaled by 0.01, so 0.02. Eighteen decimals show the double nearest to
    // 0.3 as 0.299999999999999989.
    EXPECT_EQ(v[0], "v 0.020000000000000000 0.000000000000000000 0.000000000000000000 "
                    "1.000000000000000000 0.000000000000000000 0.299999999999999989");
    EXPECT_EQ(linesStartingWith(w.obj, "vn ").at(0), "vn 0.00000 0.00000 1.00000");
    // The asset is scaled back afterwards.
    EXPECT_NEAR(asset.root.getLocalTransform()(0, 0), 1.0, 1e-15);
}

TEST_F(ObjExport, TwoNodesOnOneMeshWriteItTwiceWithRaisedIndices) {
    Asset asset;
    asset.meshes = {triangleMesh(true, true)};
    asset.root.children = {meshNode(0, "a"), meshNode(0, "b")};
    const Written w = exportAsset(asset, dir);
    EXPECT_EQ(linesStartingWith(w.obj, "v ").size(), 8u);
    const auto faces = linesStartingWith(w.obj, "f ");
    ASSERT_EQ(faces.size(), 4u);
    // Entry 2 is the first face of node b. Node a has already written four positions, four UVs and
    // one normal, so corner 1/1/1 becomes 5/5/2.
    EXPECT_EQ(faces[2], "f 5/5/2 6/6/2 7/7/2");
}

TEST_F(ObjExport, FaceGroupsAndQuads) {
    Asset asset;
    asset.materials = {std::make_shared<Material>(), std::make_shared<Material>()};
    asset.materials[0]->name = "m0";
    asset.materials[1]->name = "m1";
    auto perFace = triangleMesh(false, false);
    perFace->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3, 1, 2, 3};
    // Faces are grouped by material: triangle 1 comes first under m0, then triangles 0 and 2 under
    // m1 in their old order.
    perFace->faceMaterials = tsn::UIntVector{1, 0, 1};
    auto quads = triangleMesh(false, false);
    quads->nonTriangular = 1;
    // Triangles with the same polygon id are joined into one face. Its indices follow the four
    // positions of the first object, and the outline 5 6 7 8 is written starting from 7.
    quads->polygonIds = tsn::UIntVector{0, 0};
    asset.meshes = {perFace, quads};
    asset.root.children = {meshNode(0, "groups"), meshNode(1, "quads")};
    const Written w = exportAsset(asset, dir);
    const std::string groups = w.obj.substr(w.obj.find("o groups"), w.obj.find("o quads") - w.obj.find("o groups"));
    EXPECT_NE(groups.find("usemtl m0\nf 1 3 4\nusemtl m1\nf 1 2 3\nf 2 3 4\n"), std::string::npos) << groups;
    EXPECT_NE(w.obj.find("usemtl m0\nf 7 8 5 6\n"), std::string::npos) << w.obj;

    // Face materials turn the joining off, even when both triangles have the same one: two f lines
    // are expected.
    quads->faceMaterials = tsn::UIntVector{0, 0};
    const Written triangles = exportAsset(asset, dir);
    EXPECT_EQ(countOf(triangles.obj.substr(triangles.obj.find("o quads")), "\nf "), 2u);
}

TEST_F(ObjExport, MaterialBlocks) {
    Asset asset;
    asset.materials = {std::make_shared<Material>(), std::make_shared<Material>(), std::make_shared<Material>()};
    asset.materials[0]->name = "wood";
    asset.materials[0]->setValue(BaseColor, {0.8, 0.8, 0.8, 0.5});
    asset.materials[1]->name = "wood";
    asset.materials[1]->setValue(Metallic, {0.25, 0, 0, 0});
    asset.materials[2]->name = "line\nbreak";
    const Written w = exportAsset(asset, dir);
    EXPECT_NE(w.mtl.find("newmtl wood\nKd 0.8 0.8 0.8\nTr 0.5\n"), std::string::npos) << w.mtl;
    EXPECT_NE(w.mtl.find("newmtl wood1\nKd 1 1 1\nPm 0.25\n"), std::string::npos) << w.mtl;
    EXPECT_NE(w.mtl.find("newmtl line_break\n"), std::string::npos) << w.mtl;
    // The same name after "usemtl".
    auto mesh = triangleMesh(false, false);
    mesh->materialIndex = 2;
    asset.meshes = {mesh};
    asset.root.children = {meshNode(0, "m")};
    EXPECT_NE(exportAsset(asset, dir).obj.find("usemtl line_break\nf "), std::string::npos);
    // The list of unique names still has the line break; it is replaced when the name is written,
    // the same way in the MTL and after "usemtl".
    EXPECT_EQ(makeUniqueMaterialNames(asset), (std::vector<std::string>{"wood", "wood1", "line\nbreak"}));
    asset.materials[2]->name = "";
    EXPECT_EQ(makeUniqueMaterialNames(asset).at(2), "material_2");
}

TEST_F(ObjExport, TexturesAreWrittenOnceAndNamedSafely) {
    Asset asset;
    ImportContext context(test::kObjData + "/");
    auto texture = ImportContext::loadTexture("chair_basecolor.png", context, false);
    ASSERT_TRUE(texture);
    asset.materials = {std::make_shared<Material>(), std::make_shared<Material>()};
    // Both materials share one texture object, so a single file, named after the first material,
    // serves both map_Kd lines.
    for (auto& m : asset.materials) m->setTexture(BaseColor, texture, 0, TextureTransform());
    asset.materials[0]->setNamedTexture("../../escape", texture, 0);
    auto other = ImportContext::loadTexture("chair_shininess.png", context, false);
    asset.materials[1]->setNamedTexture("../up", other, 0);
    const Written w = exportAsset(asset, dir);
    ASSERT_TRUE(w.ok) << w.log;
    EXPECT_EQ(countOf(w.mtl, "map_Kd material0_basecolor.png\n"), 2u) << w.mtl;
    EXPECT_EQ(w.mtl.find("Kd 1 1 1"), std::string::npos) << "a colour texture replaces the default Kd";
    // The first reuses the written file; the second gets a stem without path parts.
    EXPECT_NE(w.mtl.find("../../escape material0_basecolor.png\n"), std::string::npos) << w.mtl;
    // The keyword is written as given. In the file name the slash is replaced and the material
    // comes first, so the dots no longer form a step to the parent folder.
    EXPECT_NE(w.mtl.find("../up material1_.._up.png\n"), std::string::npos) << w.mtl;
    EXPECT_TRUE(std::filesystem::exists(dir.file("material1_.._up.png")));
    // Copy-through: the source PNG's bytes.
    EXPECT_EQ(test::readFileBytes(dir.file("material0_basecolor.png")),
              test::readFileBytes(test::kObjData + "/chair_basecolor.png"));
    // Two dots alone would name the parent folder, so here the dots themselves are replaced.
    EXPECT_EQ(sanitizeFileStem(".."), "__");
    EXPECT_EQ(sanitizeFileStem("a\\b\x01"), "a_b_");
}

TEST_F(ObjExport, UnwritableTargetFails) {
    Asset asset;
    test::CapturedLog log;
    // A regular file in the folder's place makes opening fail without relying on permissions,
    // which a privileged user would pass.
    const std::string blocker = dir.write("blocker", "a file where a folder should be");
    EXPECT_FALSE(exportOBJ(asset, blocker + "/x.obj", blocker));
    EXPECT_NE(log.text().find("Cannot open file \"" + blocker + "/x.mtl\" for writing."), std::string::npos);
}

// The distinct corners (position, normal, UV) of the file as Assimp reads
// them, rounded to 1e-6 and sorted: the parser may split a quad along the
// other diagonal than Assimp does, so triangles are not compared one by one.
std::vector<std::array<long long, 8>> assimpCorners(const std::string& path) {
    Assimp::Importer importer;
    // Without post-processing flags quads stay quads, hence the corner loop up to mNumIndices. The
    // importer owns the scene, so the values are copied out before it goes.
    const aiScene* scene = importer.ReadFile(path, 0);
    std::vector<std::array<long long, 8>> out;
    // An unreadable file gives an empty list. The caller must rule that out, as two empty lists
    // would compare equal.
    if (!scene) return out;
    auto r = [](float v) { return std::llround(double(v) * 1e6); };
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            for (unsigned c = 0; c < mesh->mFaces[f].mNumIndices; ++c) {
                const unsigned i = mesh->mFaces[f].mIndices[c];
                // Each mesh needs normals and a first UV set, because both arrays are indexed
                // directly.
                const aiVector3D &p = mesh->mVertices[i], &n = mesh->mNormals[i], &t = mesh->mTextureCoords[0][i];
                out.push_back({r(p.x), r(p.y), r(p.z), r(n.x), r(n.y), r(n.z), r(t.x), r(t.y)});
            }
        }
    }
    std::sort(out.begin(), out.end());
    // unique drops only neighbouring repeats, so the sort must come first.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

TEST_F(ObjExport, ArmchairRoundTripReadsTheSameInAssimp) {
    Asset asset;
    {
        test::CapturedLog log;
        ASSERT_TRUE(importOBJ(test::kObjData + "/armchair.obj", asset));
    }
    const Written w = exportAsset(asset, dir);
    ASSERT_TRUE(w.ok) << w.log;
    const auto expected = assimpCorners(test::kObjData + "/armchair.obj");
    const auto written = assimpCorners(dir.file("out.obj"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(written, expected);
    // map_Ns travels as a named texture, so its keyword returns both in the line and in the stem
    // of the file.
    for (const char* line : {"newmtl fabric\n", "map_Kd material0_basecolor.png\n", "map_Pm ", "map_Pr ",
                             "map_Ns material0_map_Ns.png\n"}) {
        EXPECT_NE(w.mtl.find(line), std::string::npos) << line << w.mtl;
    }
    EXPECT_EQ(test::readFileBytes(dir.file("material0_basecolor.png")),
              test::readFileBytes(test::kObjData + "/chair_basecolor.png"));
}

} // namespace
