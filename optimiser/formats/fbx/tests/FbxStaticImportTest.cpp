// The FBX import of static scenes: the node tree, triangulated meshes with
// normals, UV sets and per-face materials, Y up and metres, in every
// binary version and ASCII; files that are not FBX are refused.
#include "fbx/tests/FbxTestScenes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace tsnx::test {
namespace {

// Runs small scenes through a full write and import. The FBX test writer builds a scene and turns
// it into bytes, importFbxBytes saves them to a scratch file, imports that and hands back the
// success flag, the asset and the captured log, and the tests check these three. Bad input comes
// from cutting or changing the written bytes, or from giving the writer indices that are out of
// range.
struct Form {
    FbxForm form;
    std::uint32_t version;
    bool compress;
};
// Binary files from 7500 on have 64-bit record headers and older ones 32-bit, so the list covers
// both layouts.
const Form kForms[] = {{FbxForm::Binary, 7400, false}, {FbxForm::Binary, 7500, true}, {FbxForm::Binary, 7700, true},
                       {FbxForm::Binary, 7100, false}, {FbxForm::Ascii, 7400, false}, {FbxForm::Ascii, 7700, false}};

TEST(FbxStaticImport, BoxSceneInEveryForm) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(testing::Message() << f.version << (f.form == FbxForm::Ascii ? " ascii" : " binary"));
        const FbxImportResult r = importFbxBytes(boxScene().write(FbxWriteOptions{f.form, f.version, f.compress}));
        ASSERT_TRUE(r.ok) << r.log;
        ASSERT_EQ(r.asset.meshes.size(), 1u);
        const Mesh& mesh = *r.asset.meshes[0];
        EXPECT_EQ(mesh.triangleCount(), 3u);
        // The five control points stay shared: normals and UVs have their own indices, so
        // differing corners do not split a vertex.
        EXPECT_EQ(mesh.vertexCount(), 5u);
        // The quad is a fan from its first corner; the triangle follows.
        const std::vector<std::uint32_t> expected{0, 1, 2, 0, 2, 3, 0, 3, 4};
        EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.begin(), mesh.indices.end()), expected);
        ASSERT_EQ(mesh.numUVSets(), 1u);
        // UVIndex is 0 1 2 3 for the quad and 0 3 1 for the triangle. The quad's part fans out
        // like its positions to 0 1 2 0 2 3, and the triangle's three entries follow as they are.
        const std::vector<std::uint32_t> uvCorners{0, 1, 2, 0, 2, 3, 0, 3, 1};
        EXPECT_EQ(std::vector<std::uint32_t>(mesh.getUVIndices(0)->begin(), mesh.getUVIndices(0)->end()), uvCorners);
        EXPECT_EQ(mesh.normalIndices.size(), 9u);
        // Direct normals follow the new corners: corner 8 is the triangle's last.
        ASSERT_EQ(mesh.normals.size(), 27u);
        // Corner 8 is polygon vertex 6 with normal (-1, 0, 0), so x is read; corner 5 is polygon
        // vertex 3 with (0, 0, 1), so z is read.
        EXPECT_EQ(mesh.normals[3 * mesh.normalIndices[8]], -1.0);
        EXPECT_EQ(mesh.normals[3 * mesh.normalIndices[5] + 2], 1.0);
        ASSERT_EQ(mesh.faceMaterials.size(), 3u);
        const Material& red = *r.asset.materials[mesh.faceMaterials[0]];
        const Material& blue = *r.asset.materials[mesh.faceMaterials[2]];
        EXPECT_EQ(mesh.faceMaterials[1], mesh.faceMaterials[0]);
        EXPECT_EQ(red.name, "red");
        EXPECT_EQ(blue.name, "blue");
        EXPECT_TRUE(red.doubleSided);
        ASSERT_NE(red.findValue(BaseColor), nullptr);
        EXPECT_EQ(*red.findValue(BaseColor), (Material::Value{1, 0, 0, 1}));
        ASSERT_NE(blue.findValue(BaseColor), nullptr);
        // Alpha is one minus the TransparencyFactor: 1 - 0.25 = 0.75.
        EXPECT_EQ(*blue.findValue(BaseColor), (Material::Value{0, 0, 1, 0.75}));
        // Centimetres become metres through the root's scale.
        const Eigen::Vector3d p = worldPosition(r.asset, "box", 2);
        // Control point 2 is (1, 1, 0); the node's translation (1, 2, 3) makes it (2, 3, 3) in
        // centimetres, and the scale of 0.01 gives (0.02, 0.03, 0.03).
        EXPECT_NEAR((p - Eigen::Vector3d(0.02, 0.03, 0.03)).norm(), 0, 1e-12) << p.transpose();
        EXPECT_NE(r.log.find("File FBX version is " + std::to_string(f.version / 1000) + "." +
                             std::to_string(f.version / 100 % 10) + ".0 (SDK: 7.7.0)."),
                  std::string::npos)
            << r.log;
    }
}

TEST(FbxStaticImport, AxesAndUnitsGiveYUpMetres) {
    struct Case {
        const char* what;
        // Up, front and side axis, each followed by its sign, with 0 for X, 1 for Y and 2 for Z.
        int axes[6];
        // Centimetres per file unit: 1 for centimetres, 100 for metres, 2.54 for inches.
        double unit;
        double point[3];
        Eigen::Vector3d expected;
    };
    // 100 inches along Z are 100 * 2.54 = 254 cm, so 2.54 m. The Z-up files are rotated, +Z to +Y
    // and -Y to +Z; the left-handed one has X mirrored, so 100 cm become -1 m.
    const Case cases[] = {
        {"Y up, cm", {1, 1, 2, 1, 0, 1}, 1, {0, 100, 0}, {0, 1, 0}},
        {"Z up, m", {2, 1, 1, -1, 0, 1}, 100, {0, 0, 1}, {0, 1, 0}},
        {"Z up, m, front +Y", {2, 1, 1, -1, 0, 1}, 100, {0, -2, 0}, {0, 0, 2}},
        {"Y up, inches", {1, 1, 2, 1, 0, 1}, 2.54, {0, 0, 100}, {0, 0, 2.54}},
        {"left-handed Y up", {1, 1, 2, 1, 0, -1}, 1, {100, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxSceneOut s;
        s.setAxes(c.axes[0], c.axes[1], c.axes[2], c.axes[3], c.axes[4], c.axes[5]);
        s.setUnit(c.unit);
        s.model(1, "tri");
        // The point under test is control point 0, which worldPosition reads back. The last index
        // of a polygon is stored as -(i + 1), so -3 closes the triangle with point 2.
        s.mesh(2, "triMesh", {c.point[0], c.point[1], c.point[2], 0, 0, 0, 1, 0, 0}, {0, 1, -3});
        s.oo(1, 0);
        s.oo(2, 1);
        const FbxImportResult r = importFbxBytes(s.write({}));
        ASSERT_TRUE(r.ok) << r.log;
        const Eigen::Vector3d p = worldPosition(r.asset, "tri", 0);
        EXPECT_NEAR((p - c.expected).norm(), 0, 1e-12) << p.transpose();
    }
}

// A quad (corners 0 1 2 3, cut into 0 1 2 and 0 2 3) with its normals in
// each mapping and reference: every triangle corner gets the normal the file
// gives its polygon vertex or control point, and an index outside the
// normals drops them.
TEST(FbxStaticImport, NormalsOfEveryMappingAndReferenceFollowTheTriangleCorners) {
    using Normal = std::array<double, 3>;
    const std::vector<double> four{1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0};
    const std::vector<double> two{0, 1, 0, 0, 0, -1};
    struct Case {
        const char* mapping;
        const char* reference;
        std::vector<double> normals;
        std::vector<std::int64_t> indices; // empty: no index array
        std::vector<Normal> expected;      // per triangle corner; empty: dropped
    };
    const Normal x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, mx{-1, 0, 0}, mz{0, 0, -1};
    // Corners are 0 1 2 0 2 3. Indices 1 0 1 0 into two give the quad's vertices -Z, +Y, -Z, +Y,
    // so the corners read -Z +Y -Z -Z -Z +Y. The last two cases hold one bad index each, 7 and -1,
    // and one is enough to drop the normals of the whole mesh.
    const Case cases[] = {
        {"ByPolygonVertex", "Direct", four, {}, {x, y, z, x, z, mx}},
        {"ByPolygonVertex", "IndexToDirect", two, {1, 0, 1, 0}, {mz, y, mz, mz, mz, y}},
        {"ByControlPoint", "Direct", four, {}, {x, y, z, x, z, mx}},
        {"ByControlPoint", "IndexToDirect", two, {1, 1, 0, 0}, {mz, mz, y, mz, y, y}},
        {"ByControlPoint", "IndexToDirect", two, {0, 0, 7, 0}, {}},
        {"ByPolygonVertex", "IndexToDirect", two, {0, -1, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapping << " " << c.reference << " " << c.indices.size());
        FbxSceneOut s;
        s.model(1, "quad");
        FbxOutRecord& mesh = s.mesh(2, "quadMesh", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, -4});
        FbxOutRecord& element = FbxSceneOut::element(mesh, "LayerElementNormal", "", c.mapping, c.reference);
        element.add("Normals", {FbxOut::Ad(c.normals)});
        if (!c.indices.empty()) element.add("NormalsIndex", {FbxOut::Ai(c.indices)});
        s.oo(1, 0);
        s.oo(2, 1);
        const FbxImportResult r = importFbxBytes(s.write({}));
        ASSERT_TRUE(r.ok) << r.log;
        ASSERT_EQ(r.asset.meshes.size(), 1u);
        const Mesh& m = *r.asset.meshes[0];
        const bool dropped = r.log.find("Ignoring invalid normal indices of mesh 'quadMesh'.") != std::string::npos;
        EXPECT_EQ(dropped, c.expected.empty()) << r.log;
        if (c.expected.empty()) {
            EXPECT_TRUE(m.normalIndices.empty());
            continue;
        }
        ASSERT_EQ(m.normalIndices.size(), c.expected.size());
        std::vector<Normal> got;
        for (std::uint32_t n : m.normalIndices) {
            ASSERT_LT(3 * std::size_t(n) + 2, m.normals.size());
            got.push_back({m.normals[3 * n], m.normals[3 * n + 1], m.normals[3 * n + 2]});
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Gives the box scene's bytes with another version in the header, the little-endian 32-bit number
// at offset 23 after the binary signature. memcpy writes in host order, so this counts on a
// little-endian machine. The records stay as written.
std::string withVersion(std::uint32_t version) {
    std::string bytes = boxScene().write({});
    std::memcpy(bytes.data() + 23, &version, 4);
    return bytes;
}

// A polygon naming control point 99 of 8 is dropped, with the mesh's
// warning; the import goes on with the other polygons.
TEST(FbxStaticImport, PolygonsOutsideTheControlPointsAreDropped) {
    FbxSceneOut s;
    s.model(1, "box");
    // Three polygons: 0 1 2, then 4 99 6, then 4 5 6 7. The bad index sits between two valid ones,
    // so a check of a polygon's ends alone would miss it. The first and last give 1 + 2 = 3
    // triangles.
    s.mesh(2, "boxMesh", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
           {0, 1, -3, 4, 99, -7, 4, 5, 6, -8});
    s.oo(1, 0);
    s.oo(2, 1);
    const FbxImportResult r = importFbxBytes(s.write({}));
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_NE(r.log.find("WARNING: FBX: mesh 'boxMesh' has polygons with vertex indices outside its control points; "
                         "they were dropped."),
              std::string::npos)
        << r.log;
    ASSERT_EQ(r.asset.meshes.size(), 1u);
    const Mesh& mesh = *r.asset.meshes[0];
    EXPECT_EQ(mesh.triangleCount(), 3u);
    for (std::uint32_t i : mesh.indices) EXPECT_LT(i, mesh.vertexCount());
}

// A file whose scene holds no node imports nothing and succeeds; its
// unused material is removed and the default material is the only one left.
TEST(FbxStaticImport, SceneWithoutNodesImportsNothing) {
    for (FbxForm form : {FbxForm::Binary, FbxForm::Ascii}) {
        SCOPED_TRACE(form == FbxForm::Ascii ? "ascii" : "binary");
        FbxSceneOut s;
        s.material(1, "unused", "lambert");
        const FbxImportResult r = importFbxBytes(s.write(FbxWriteOptions{form, 7400, false}));
        ASSERT_TRUE(r.ok) << r.log;
        EXPECT_TRUE(r.asset.root.children.empty());
        EXPECT_TRUE(r.asset.meshes.empty());
        ASSERT_EQ(r.asset.materials.size(), 1u);
        EXPECT_NE(r.asset.materials[0]->name, "unused");
    }
}

TEST(FbxStaticImport, FilesThatAreNotFbxAreRefusedAndLeaveTheAssetAlone) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::string badVersion = boxScene().write({});
    // Low byte first: 0x1B58 is 7000. The two upper bytes are already zero for a version of this
    // size.
    badVersion[23] = char(0x58); // 7000 + ...
    badVersion[24] = char(0x1B);
    // Messages are matched as parts of the log. The truncated case stops at the opening quote,
    // which leaves the exact reason open. The 27 bytes of the header case are 23 of signature plus
    // 4 of version, with no record after them.
    const Case cases[] = {
        {"OBJ named .fbx", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "FBX SDK import failed: file is not an FBX file."},
        {"version 7000", badVersion, "FBX SDK import failed: 'unsupported FBX version 7000'."},
        {"truncated", boxScene().write({}).substr(0, 400), "FBX SDK import failed: '"},
        {"empty file", "", "FBX SDK import failed: file is not an FBX file."},
        {"binary header alone", boxScene().write({}).substr(0, 27), "FBX SDK import failed: 'no records after the file header'."},
        {"binary version 6100", withVersion(6100), "FBX SDK import failed: 'unsupported FBX version 6100'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FbxImportResult r = importFbxBytes(c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
        EXPECT_TRUE(r.asset.meshes.empty());
        EXPECT_EQ(r.asset.materials.size(), 1u);
        EXPECT_TRUE(r.asset.root.children.empty());
    }
    // importFbxBytes creates the file it imports, so a missing path needs importFBX itself. The
    // log capture has to exist before the call to receive its message.
    CapturedLog log;
    Asset asset;
    EXPECT_FALSE(importFBX("/nonexistent/scene.fbx", asset));
    EXPECT_NE(log.text().find("FBX SDK import failed: 'cannot open file '/nonexistent/scene.fbx''."), std::string::npos)
        << log.text();
}

} // namespace
} // namespace tsnx::test
