/*
 * Checks the PLY reader and writer through importPLY and exportPLY, and the list writer directly
 * through ply::writePly. Small inputs are built as text in memory, while bust_scan.ply supplies a
 * binary mesh with colours, UVs and a texture. Import tests compare the filled asset and the
 * captured log with exact expectations. Export tests write into a scratch directory, then inspect
 * the bytes and read the result back through Assimp, so that an error shared by this reader and
 * writer cannot hide itself.
 */
#include "ply/PlyFile.h"
#include "ply/PlyFormat.h"
#include "settings/GeneratorLabel.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using namespace tsnx;
using test::CapturedLog;
using test::ScratchDirectory;

const std::string kData = TSN_PLY_TEST_DATA;

// Keeps the return value, the asset and the log of one import together, so a failed check can
// print the log.
struct Imported {
    bool ok;
    Asset asset;
    std::string log;
};

// The bytes come from the string, so no file needs to exist at the path. Its folder matters all
// the same: texture names in comments are looked up there, which is why the default lies in the
// test data.
Imported importText(const std::string& bytes, const std::string& path = kData + "/mem.ply") {
    Imported r;
    CapturedLog log;
    std::istringstream in(bytes);
    r.ok = importPLY(in, path, r.asset);
    r.log = log.text();
    return r;
}

// The header declares three vertices in every case. A caller that passes a face element appends
// the face lines to the vertex text, because the body follows the order of the elements.
std::string asciiPly(const std::string& comments, const std::string& vertexProperties, const std::string& vertices,
                     const std::string& faceElement = "") {
    return "ply\nformat ascii 1.0\n" + comments + "element vertex 3\n" + vertexProperties + faceElement +
           "end_header\n" + vertices;
}

const char* kXYZ = "property float x\nproperty float y\nproperty float z\n";

TEST(PlyImport, BinaryScanWithColoursUVsAndTexture) {
    Imported r;
    {
        // The capture ends with this block; its text is copied out first for the assertions below.
        CapturedLog log;
        r.ok = importPLY(kData + "/bust_scan.ply", r.asset);
        r.log = log.text();
    }
    ASSERT_TRUE(r.ok) << r.log;
    const Mesh& mesh = *r.asset.meshes.at(0);
    EXPECT_EQ(mesh.vertexCount(), 56u);
    EXPECT_EQ(mesh.triangleCount(), 96u);
    ASSERT_EQ(mesh.colors.size(), 4 * 56u);
    // Element 3 is the alpha of the first vertex, a byte of 200 scaled to about 0.784.
    EXPECT_DOUBLE_EQ(mesh.colors[3], 200 * (1.0 / 255));
    ASSERT_EQ(mesh.numUVSets(), 1u);
    // UVs are kept per corner: 96 triangles with three corners and two coordinates give 576 values
    // and 288 indices.
    EXPECT_EQ(mesh.uvSets[0].size(), 6 * 96u);
    EXPECT_EQ(mesh.uvIndexSets[0].size(), 3 * 96u);
    // Corner 5 refers to UV pair 5, as corners do not share pairs.
    EXPECT_EQ(mesh.uvIndexSets[0][5], 5u);
    EXPECT_EQ(r.asset.root.children.at(0).name, kData + "/bust_scan.ply");
    ASSERT_EQ(r.asset.materials.size(), 1u);
    EXPECT_TRUE(r.asset.materials[0]->getTexture(BaseColor));
}

TEST(PlyImport, PropertyCases) {
    const std::string rgb = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    const std::string normals = "property short nx\nproperty short ny\nproperty short nz\n";
    struct Case {
        const char* what;
        std::string file;
        // An empty list here, or in the two below, means the mesh must have no such data.
        std::vector<std::uint32_t> indices;
        std::vector<double> colors;
        std::vector<double> normals;
    };
    // The expected numbers follow from the scaling: 51 / 255 is 0.2 and -32767 / 32767 is -1.
    // Three RGB vertices become twelve values, as each gets an alpha of 1. The quad 0 1 2 1 is
    // split from its first corner into 0 1 2 and 0 2 1.
    const std::vector<Case> cases = {
        {"vertex_index alias",
         asciiPly("", kXYZ, "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
                  "element face 1\nproperty list uchar int vertex_index\n"),
         {0, 1, 2}, {}, {}},
        {"uchar RGB gets alpha 1", asciiPly("", std::string(kXYZ) + rgb, "0 0 0 255 0 51\n1 0 0 0 0 0\n0 1 0 0 0 0\n"),
         {}, {1, 0, 0.2, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {}},
        {"int16 normals over 32767", asciiPly("", std::string(kXYZ) + normals, "0 0 0 0 0 32767\n1 0 0 0 -32767 0\n0 1 0 0 0 0\n"),
         {}, {}, {0, 0, 1, 0, -1, 0, 0, 0, 0}},
        {"point cloud", asciiPly("", kXYZ, "0 0 0\n1 0 0\n0 1 0\n"), {}, {}, {}},
        {"a quad is fanned",
         asciiPly("", kXYZ, "0 0 0\n1 0 0\n0 1 0\n4 0 1 2 1\n",
                  "element face 1\nproperty list uchar int vertex_indices\n"),
         {0, 1, 2, 0, 2, 1}, {}, {}},
    };
    for (const auto& c : cases) {
        Imported r = importText(c.file);
        ASSERT_TRUE(r.ok) << c.what << r.log;
        const Mesh& mesh = *r.asset.meshes.at(0);
        EXPECT_EQ(mesh.vertexCount(), 3u) << c.what;
        EXPECT_EQ(mesh.indices.vec(), c.indices) << c.what;
        // This has to stop the test on a mismatch, because the loop below indexes both vectors by
        // the expected size.
        ASSERT_EQ(mesh.colors.size(), c.colors.size()) << c.what;
        for (std::size_t i = 0; i < c.colors.size(); ++i) EXPECT_NEAR(mesh.colors[i], c.colors[i], 1e-15) << c.what;
        ASSERT_EQ(mesh.normals.size(), c.normals.size()) << c.what;
        for (std::size_t i = 0; i < c.normals.size(); ++i) EXPECT_NEAR(mesh.normals[i], c.normals[i], 1e-15) << c.what;
    }
}

TEST(PlyImport, TextureFileComments) {
    const std::string vertices = "0 0 0\n1 0 0\n0 1 0\n";
    struct Case {
        const char* what;
        std::string comments;
        bool textured;
    };
    // The name runs from the first non-blank after the key to the end of the line. Trailing blanks
    // thus belong to it and name a file that is not found. After a name that cannot be loaded, the
    // next comment is tried.
    const std::vector<Case> cases = {
        {"blanks before the name", "comment TextureFile   bust_scan.png\n", true},
        {"blanks after the name stay part of it", "comment TextureFile bust_scan.png  \n", false},
        {"the second when the first is missing", "comment TextureFile nosuch.png\ncomment TextureFile bust_scan.png\n",
         true},
        {"no name", "comment TextureFile   \n", false},
        {"a letter right after the key starts the name", "comment TextureFilebust_scan.png\n", true},
    };
    for (const auto& c : cases) {
        Imported r = importText(asciiPly(c.comments, kXYZ, vertices));
        // A texture that cannot be found does not fail the import.
        ASSERT_TRUE(r.ok) << c.what << r.log;
        // Material 0 has to exist in the untextured cases too, or at() throws.
        EXPECT_EQ(bool(r.asset.materials.at(0)->getTexture(BaseColor)), c.textured) << c.what;
    }
}

TEST(PlyImport, BadInputs) {
    std::string truncated = tsnx::test::readFileBytes(kData + "/bust_scan.ply");
    // Cutting the tail leaves the header whole, so the error has to come from reading the body.
    truncated.resize(truncated.size() - 100);
    // The header promises 4000000000 vertices of 12 bytes, 48 GB, while 24 bytes follow. The count
    // has to be checked against the data that is there.
    std::string bigEndianCount = "ply\nformat binary_big_endian 1.0\nelement vertex 4000000000\n" + std::string(kXYZ) +
                                 "end_header\n" + std::string(24, '\0');
    struct Case {
        const char* what;
        std::string file;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"truncated binary", truncated, "PLY loader exception: "},
        {"count beyond the file", bigEndianCount, "PLY loader exception: element 'vertex' beyond the end of file"},
        {"ASCII count beyond the file",
         "ply\nformat ascii 1.0\nelement vertex 100000000\n" + std::string(kXYZ) + "end_header\n0 0 0\n",
         "PLY loader exception: element 'vertex' beyond the end of file"},
        {"list longer than the file",
         asciiPly("", kXYZ, "0 0 0\n1 0 0\n0 1 0\n200 0 1 2\n", "element face 1\nproperty list uchar int vertex_indices\n"),
         "PLY loader exception: list of 'vertex_indices' beyond the end of file"},
        {"no PLY header", "solid x\n", ""},
        {"no x y z", asciiPly("", "property float u\n", "0\n1\n2\n"), ""},
    };
    for (const auto& c : cases) {
        Imported r = importText(c.file);
        EXPECT_FALSE(r.ok) << c.what;
        // A failed import must not leave a partly filled mesh in the asset.
        EXPECT_TRUE(r.asset.meshes.empty()) << c.what;
        // With text given, the log has to contain it. Without, the input must be refused without a
        // message.
        if (*c.log) {
            EXPECT_NE(r.log.find(c.log), std::string::npos) << c.what << r.log;
        } else {
            EXPECT_EQ(r.log, "") << c.what;
        }
    }
}

// Two of the three faces are short, with two corners and with one. The valid face between them has
// to survive, so the reader must still consume the entries of a face it drops.
TEST(PlyImport, ShortFacesAreDroppedWithOneWarning) {
    Imported r = importText(asciiPly("", kXYZ, "0 0 0\n1 0 0\n0 1 0\n2 0 1\n3 0 1 2\n1 2\n",
                                     "element face 3\nproperty list uchar int vertex_indices\n"));
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(r.asset.meshes[0]->indices.vec(), (std::vector<std::uint32_t>{0, 1, 2}));
    // Comparing the whole log makes a second warning fail the test.
    EXPECT_EQ(r.log, "WARNING: PLY faces with fewer than three corners were ignored.\n");
}

TEST(PlyImport, BigEndianBinary) {
    std::string file = "ply\nformat binary_big_endian 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                       "property float z\nproperty ushort quality\nend_header\n";
    const unsigned char body[] = {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0xC0, 0x40, 0, 0, 0x01, 0x02};
    // The length is passed explicitly because the body contains zero bytes, at which a C string
    // would end.
    file.append(reinterpret_cast<const char*>(body), sizeof body);
    Imported r = importText(file);
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(r.asset.meshes[0]->positions->vec(), (std::vector<double>{1, 2, -3}));
    // The last two bytes, 0x01 and 0x02, are 1 * 256 + 2 = 258 with the high byte first. Read the
    // other way round they would give 513.
    EXPECT_EQ(r.asset.meshes[0]->quality.vec(), (std::vector<double>{258}));
}

struct AssimpVertices {
    std::vector<float> positions, colors;
};

// Passing 0 asks Assimp for no post-processing, so vertices are not merged or reordered by such a
// step. The importer owns the scene and frees it on return, hence the copies. A file that cannot
// be read gives empty vectors.
AssimpVertices assimpRead(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    AssimpVertices out;
    if (!scene || scene->mNumMeshes == 0) return out;
    const aiMesh* mesh = scene->mMeshes[0];
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        out.positions.insert(out.positions.end(), {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
        if (mesh->mColors[0]) {
            const aiColor4D& c = mesh->mColors[0][v];
            out.colors.insert(out.colors.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return out;
}

TEST(PlyExport, AsciiAndBinaryReadBackLikeTheInput) {
    Imported in;
    {
        CapturedLog log;
        in.ok = importPLY(kData + "/bust_scan.ply", in.asset);
    }
    ASSERT_TRUE(in.ok);
    const AssimpVertices expected = assimpRead(kData + "/bust_scan.ply");
    // Without this check, two failed reads would compare as equal.
    ASSERT_FALSE(expected.positions.empty());
    for (bool binary : {false, true}) {
        ScratchDirectory dir("ply_export");
        const std::string out = dir.file("scan.ply");
        {
            CapturedLog log;
            ASSERT_TRUE(exportPLY(in.asset, out, dir.path(), binary)) << log.text();
        }
        const std::string bytes = test::readFileBytes(out);
        const std::string format = binary ? "format binary_little_endian 1.0\n" : "format ascii 1.0\n";
        // Position 0 is required, so the header has to start with exactly these lines in this
        // order.
        EXPECT_EQ(bytes.find("ply\n" + format + "comment " + getGeneratorLabel() +
                             "\ncomment TextureFile material0_basecolor.png\nelement vertex 56\n"),
                  0u)
            << bytes.substr(0, 300);
        EXPECT_NE(bytes.find("property list uchar int vertex_indices\nproperty list uchar float texcoord\n"),
                  std::string::npos);
        EXPECT_FALSE(test::readFileBytes(dir.file("material0_basecolor.png")).empty());
        const AssimpVertices written = assimpRead(out);
        ASSERT_EQ(written.positions.size(), expected.positions.size()) << binary;
        for (std::size_t i = 0; i < expected.positions.size(); ++i) {
            // Positions are stored as 32-bit floats, so they are compared in that precision.
            EXPECT_FLOAT_EQ(written.positions[i], expected.positions[i]) << i;
        }
        ASSERT_EQ(written.colors.size(), expected.colors.size());
        for (std::size_t i = 0; i < expected.colors.size(); ++i) {
            // The writer truncates when it turns a colour into a byte, so a value may come back
            // one step of 1 / 255 lower.
            EXPECT_NEAR(written.colors[i], expected.colors[i], 1.0 / 255) << i;
        }
    }
}

TEST(PlyExport, TheTextureFileIsNamedForMaterialZero) {
    Imported in;
    {
        CapturedLog log;
        in.ok = importPLY(kData + "/bust_scan.ply", in.asset);
    }
    ASSERT_TRUE(in.ok);
    // The textured material moves to index 1; the file keeps the "material0_" prefix.
    in.asset.materials.insert(in.asset.materials.begin(), std::make_shared<Material>());
    // The inserted material shifts the textured one, so the mesh has to follow. With index 0 it
    // would use the new material, which has no texture.
    in.asset.meshes[0]->materialIndex = 1;
    ScratchDirectory dir("ply_prefix");
    ASSERT_TRUE(exportPLY(in.asset, dir.file("s.ply"), dir.path(), true));
    EXPECT_NE(test::readFileBytes(dir.file("s.ply")).find("comment TextureFile material0_basecolor.png\n"),
              std::string::npos);
    EXPECT_FALSE(test::readFileBytes(dir.file("material0_basecolor.png")).empty());
}

// Builds the smallest mesh that reaches both rules: one triangle with colours outside 0...1, and a
// UV set with two indices for three corners.
TEST(PlyExport, ColoursAreClampedAndUVsNeedOnePerCorner) {
    Asset asset;
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2};
    mesh->colors = tsn::DoubleVector{1.2, -0.5, 0.5, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    mesh->addUVSet();
    mesh->uvSets[0] = tsn::DoubleVector{0, 0};
    mesh->uvIndexSets[0] = tsn::UIntVector{0, 0}; // not one per corner
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    Node node;
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    ScratchDirectory dir("ply_clamp");
    ASSERT_TRUE(exportPLY(asset, dir.file("c.ply"), dir.path(), false));
    const std::string text = test::readFileBytes(dir.file("c.ply"));
    // The first vertex line follows the header directly: 1.2 is clamped to 255, -0.5 to 0, 0.5 is
    // truncated to 127 and 1 gives 255.
    EXPECT_NE(text.find("end_header\n0 0 0 255 0 127 255\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("texcoord"), std::string::npos);

    CapturedLog log;
    Asset empty;
    EXPECT_FALSE(exportPLY(empty, dir.file("e.ply"), dir.path(), true));
    EXPECT_NE(log.text().find("Writing PLY file failed, missing mesh data."), std::string::npos);
}

// A list whose length its count type cannot hold would be written with a
// truncated count, and the body would read back shifted: the writer refuses
// it before writing anything.
TEST(PlyExport, ListsMustFitTheirCountType) {
    using ply::Type;
    // Has to hold at least as many values as the longest list that is written, which is 300.
    const std::vector<std::uint8_t> values(300, 7);
    // The integer cases sit around the limits: 255 is the largest UInt8 and 127 the largest Int8,
    // so 256 and 128 are refused. A floating-point count type is refused even for a length of 3.
    const struct {
        Type countType;
        std::size_t length;
        bool fits;
    } cases[] = {{Type::UInt8, 255, true},   {Type::UInt8, 256, false}, {Type::Int8, 128, false},
                 {Type::UInt16, 300, true},  {Type::Float32, 3, false}, {Type::Float64, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.countType)) + " " + std::to_string(c.length));
        ply::OutputElement face{"face", 1, {{"values", Type::UInt8, c.countType, c.length, values.data()}}};
        // The limit applies to ASCII as well, although text could show a larger count.
        for (const bool binary : {false, true}) {
            std::ostringstream out;
            if (c.fits) {
                ply::writePly(out, binary, {}, {face});
                std::istringstream in(out.str());
                ply::PlyReader reader;
                ASSERT_TRUE(reader.parseHeader(in));
                ASSERT_EQ(reader.elements.size(), 1u);
                EXPECT_EQ(reader.elements[0].properties.at(0).countType, c.countType);
                // Reading the body proves that the written count matches the values after it.
                EXPECT_NO_THROW(reader.read(in));
            } else {
                EXPECT_THROW(ply::writePly(out, binary, {}, {face}), std::invalid_argument);
                EXPECT_TRUE(out.str().empty());
            }
        }
    }
}

} // namespace
