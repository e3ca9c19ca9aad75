/*
 * Checks the STL reader and writer against files built in memory and against sample files under
 * kData. Import tests pass bytes or text through importBytes, which hands back the result, the
 * asset and the captured log together. Export tests first import an asset, then write it to a
 * scratch directory and compare both the raw byte layout and the positions Assimp reads from it.
 */
#include "stl/StlFormat.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"
#include "settings/GeneratorLabel.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using tsnx::test::CapturedLog;
using tsnx::test::ScratchDirectory;

const std::string kData = TSN_STL_TEST_DATA;

// Builds the bytes of a binary STL: an 80-byte header, the facet count, then 48 bytes of floats
// and two zero bytes per facet. The trailing bytes lengthen the file without changing the count,
// which is what the detection cases vary. Count and floats are copied in the host's byte order, so
// a little-endian host is assumed.
std::string binaryStl(const std::string& header, const std::vector<std::array<float, 12>>& facets,
                      std::size_t trailing = 0) {
    std::string bytes = header;
    // Pads a short header and cuts a long one, so the count always starts at byte 80.
    bytes.resize(80, '\0');
    const auto n = static_cast<std::uint32_t>(facets.size());
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    for (const auto& f : facets) {
        bytes.append(reinterpret_cast<const char*>(f.data()), 48);
        bytes.append(2, '\0');
    }
    bytes.append(trailing, 'x');
    return bytes;
}

// The normal (0, 0, 1), then the corners (0, 0, 0), (1, 0, 0) and (0, 1, 0).
const std::array<float, 12> kFacet = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

struct ImportResult {
    bool ok;
    tsnx::Asset asset;
    std::string log;
};

// The log capture starts before the import so that its messages end up in the result. The asset is
// returned after a failure too, because several tests check what a failed import leaves behind.
ImportResult importBytes(const std::string& bytes) {
    ImportResult r;
    CapturedLog log;
    std::istringstream in(bytes);
    r.ok = tsnx::importSTL(in, "part.stl", r.asset);
    r.log = log.text();
    return r;
}

TEST(StlImport, DetectsBinaryByLengthAndCount) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::size_t triangles;
    };
    // One facet makes 84 + 50 = 134 bytes. With 49 more the file has 183, still less than a second
    // facet would need, and the count of 1 is accepted.
    const std::vector<Case> cases = {
        {"binary with a solid header", binaryStl("solid looks like text", {kFacet, kFacet}), true, 2},
        {"49 bytes after the last facet", binaryStl("", {kFacet}, 49), true, 1},
        {"count 0, 84 bytes", binaryStl("", {}), true, 0},
        // 50 extra bytes no longer match the count: read as ASCII, which fails.
        {"50 bytes after the last facet", binaryStl("", {kFacet}, 50), false, 0},
        {"shorter than a header", "solid", false, 0},
    };
    for (const auto& c : cases) {
        ImportResult r = importBytes(c.bytes);
        EXPECT_EQ(r.ok, c.ok) << c.what << r.log;
        // Failing rows must also leave one mesh and one node. These are assertions because the
        // next lines index element 0.
        ASSERT_EQ(r.asset.meshes.size(), 1u) << c.what;
        EXPECT_EQ(r.asset.meshes[0]->triangleCount(), c.triangles) << c.what;
        ASSERT_EQ(r.asset.root.children.size(), 1u) << c.what;
        EXPECT_EQ(r.asset.root.children[0].meshIndex, 0) << c.what;
    }
}

TEST(StlImport, BinaryCutInsideAFacetIsReadAsTextAndFails) {
    std::string bytes = binaryStl("solid", {kFacet, kFacet});
    // Two facets make 184 bytes; the cut leaves 164 while the count still says 2, so the length no
    // longer fits the binary form.
    bytes.resize(bytes.size() - 20);
    ImportResult r = importBytes(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("Cannot parse file. Does not look like a valid ASCII STL file."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Could not process file \"part.stl\"."), std::string::npos) << r.log;
}

// The facets differ on purpose: the first has a zero normal and is spread over lines, the second
// has a normal of length 2, sits on one line and uses the short keyword v.
const char* kTwoFacets = "  facet normal 0 0 0\n outer loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n endloop\n endfacet\n"
                         "facet normal 0 0 2 outer loop v 0 0 0 v 0 1 0 v 1 0 0 endloop endfacet\n";

TEST(StlImport, ReadsAsciiNamesAndNormals) {
    ImportResult r = importBytes(std::string("solid bracket left\n") + kTwoFacets + "endsolid bracket\n");
    ASSERT_TRUE(r.ok) << r.log;
    const tsnx::Mesh& mesh = *r.asset.meshes[0];
    // Only the first word after solid becomes the name, so "bracket left" gives "bracket".
    EXPECT_EQ(mesh.name, "bracket");
    EXPECT_EQ(r.asset.root.children[0].name, "bracket");
    EXPECT_EQ(mesh.materialIndex, 0);
    // Corners are not merged: the facets share the same three points, yet get six indices and 18
    // coordinates. Each facet has one normal, repeated for its three corners.
    EXPECT_EQ(mesh.indices.vec(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mesh.normalIndices.vec(), (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}));
    // A zero normal becomes the unit normal of the vertex order; others stay.
    EXPECT_EQ(mesh.normals.vec(), (std::vector<double>{0, 0, 1, 0, 0, 2}));
    EXPECT_EQ(mesh.positions->size(), 18u);
}

TEST(StlImport, AsciiGrammarCases) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::size_t triangles;
        std::string meshName;
    };
    // A missing endsolid fails but keeps the two triangles already read. With two solids, the
    // first mesh holds only the triangles of solid a.
    const std::vector<Case> cases = {
        {"solid alone", std::string("solid\n") + kTwoFacets + "endsolid", true, 2, ""},
        {"solidx", std::string("solidx\n") + kTwoFacets + "endsolid", false, 0, ""},
        {"no endsolid", std::string("solid a\n") + kTwoFacets, false, 2, "a"},
        {"two solids", std::string("solid a\n") + kTwoFacets + "endsolid a\nsolid b\n" + kTwoFacets + "endsolid b\n",
         true, 2, "a"},
        {"a number that does not parse", "solid a\nfacet normal 0 0 x outer loop", false, 0, "a"},
    };
    for (const auto& c : cases) {
        ImportResult r = importBytes(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.what << r.log;
        EXPECT_EQ(r.asset.meshes[0]->triangleCount(), c.triangles) << c.what;
        EXPECT_EQ(r.asset.meshes[0]->name, c.meshName) << c.what;
        // A nameless solid leaves the mesh name empty, while the node falls back to the file name
        // that importBytes passes.
        EXPECT_EQ(r.asset.root.children[0].name, c.meshName.empty() ? "part.stl" : c.meshName) << c.what;
        if (!c.ok) {
            EXPECT_NE(r.log.find("Could not process file"), std::string::npos) << c.what;
        }
    }
}

TEST(StlImport, MissingFileIsAnError) {
    CapturedLog log;
    tsnx::Asset asset;
    EXPECT_FALSE(tsnx::importSTL("/nonexistent/nosuch.stl", asset));
    EXPECT_NE(log.text().find("Cannot read file \"/nonexistent/nosuch.stl\"."), std::string::npos);
    // Unlike unreadable content, a file that cannot be opened adds no mesh.
    EXPECT_TRUE(asset.meshes.empty());
}

// Lists the position of every face corner in face order, nine floats per triangle. Looking
// positions up through the indices makes two files comparable even if their vertices are shared
// differently. The values are copied out because the importer owns the scene and frees it on
// return.
std::vector<float> assimpPositions(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    std::vector<float> out;
    // An empty list makes the caller's size check fail for a file that has triangles.
    if (!scene) return out;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            for (unsigned c = 0; c < mesh->mFaces[f].mNumIndices; ++c) {
                const aiVector3D& p = mesh->mVertices[mesh->mFaces[f].mIndices[c]];
                out.insert(out.end(), {p.x, p.y, p.z});
            }
        }
    }
    return out;
}

TEST(StlExport, WritesBinaryThatAssimpReadsLikeEitherInput) {
    for (const char* input : {"bracket_ascii.stl", "bracket_bin.stl"}) {
        ScratchDirectory dir("stl_export");
        tsnx::Asset asset;
        ASSERT_TRUE(tsnx::importSTL(kData + "/" + input, asset)) << input;
        const std::size_t n = asset.meshes[0]->triangleCount();
        const std::string out = dir.file("bracket.stl");
        ASSERT_TRUE(tsnx::exportSTL(asset, out, dir.path())) << input;
        const std::string bytes = tsnx::test::readFileBytes(out);
        ASSERT_EQ(bytes.size(), 84 + 50 * n) << input;
        const std::string label = tsnx::getGeneratorLabel();
        // Only the first 80 bytes of a longer label fit the header.
        EXPECT_EQ(bytes.compare(0, std::min<std::size_t>(label.size(), 80), label, 0, 80), 0) << input;
        for (std::size_t t = 0; t < n; ++t) {
            EXPECT_EQ(bytes.substr(84 + 50 * t, 12), std::string(12, '\0')) << "normal of facet " << t;
        }
        const std::vector<float> expected = assimpPositions(kData + "/" + input);
        ASSERT_EQ(expected.size(), 9 * n) << input;
        EXPECT_EQ(assimpPositions(out), expected) << input;
        // Exporting must not change the mesh list of the source asset.
        EXPECT_EQ(asset.meshes.size(), 1u);
    }
}

TEST(StlExport, AssetWithoutMeshesFails) {
    CapturedLog log;
    ScratchDirectory dir("stl_empty");
    tsnx::Asset asset;
    EXPECT_FALSE(tsnx::exportSTL(asset, dir.file("x.stl"), dir.path()));
    EXPECT_NE(log.text().find("Writing STL file failed, missing mesh data."), std::string::npos);
}

TEST(StlExport, UnwritablePathFails) {
    CapturedLog log;
    tsnx::Asset asset;
    std::istringstream in(binaryStl("", {kFacet}));
    ASSERT_TRUE(tsnx::importSTL(in, "x", asset));
    ScratchDirectory dir("stl_blocked");
    // A regular file used as the parent folder makes opening fail whatever permissions the test
    // runs with.
    const std::string blocker = dir.write("blocker", "a file where a folder should be");
    EXPECT_FALSE(tsnx::exportSTL(asset, blocker + "/x.stl", ""));
    EXPECT_NE(log.text().find("Cannot open file \"" + blocker + "/x.stl\" for writing."), std::string::npos);
}

} // namespace
