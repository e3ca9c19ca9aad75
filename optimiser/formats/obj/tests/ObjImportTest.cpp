/*
 * Feeds OBJ and MTL text to the importer through importObjText, which returns the asset, the
 * success flag and the captured log, and checks the meshes, materials and messages that come out.
 * Many tests are tables of small inputs around one rule, with kQuad as common geometry. The
 * missing file and the armchair model go through importOBJ with a path instead. For the splitting
 * of a larger polygon the OBJ parser is also called directly, and its result serves as the
 * expected one.
 */
#include "ObjTestSupport.h"
#include "material/Material.h"
#include "mesh/MeshValidation.h"

#include <tiny_obj_loader.h>

#include <sstream>

#include <gtest/gtest.h>

namespace {

using tsnx::test::countOf;
using tsnx::test::importObjText;
using tsnx::AttributeSlot;

// The corners of a unit square, numbered 1 to 4 in OBJ. The text ends with a newline so that
// further lines can be appended directly, and it has no faces, which the tests add.
const char* kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(ObjImport, NormalsFromTheFileOrPerFace) {
    struct Case {
        const char* what;
        std::string obj;
        bool normals;      // the mesh keeps normal values
        std::size_t warnings;
    };
    // In the second row a face lacks normal indices and one normal cannot be matched to four
    // positions, so the file's normals are dropped with a warning. In the third there are four
    // normals for four positions, so the position indices serve as normal indices and nothing is
    // recomputed. Without vn lines the face normals are made silently.
    const std::vector<Case> cases = {
        {"no vn lines", std::string(kQuad) + "f 1 2 3\nf 1 3 4\n", false, 0},
        {"one face without normal indices", std::string(kQuad) + "vn 0 0 1\nf 1//1 2//1 3//1\nf 1 3 4\n", false, 1},
        {"as many normals as positions", std::string(kQuad) + "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                                                              "f 1//1 2//2 3//3\nf 1 3 4\n",
         true, 0},
    };
    for (const auto& c : cases) {
        auto r = importObjText(c.obj, "");
        ASSERT_TRUE(r.ok) << c.what << r.log;
        const tsnx::Mesh& mesh = *r.asset.meshes.at(0);
        EXPECT_EQ(!mesh.normals.empty(), c.normals) << c.what;
        // Without any "usemtl" (and no MTL) every mesh takes the one appended default material.
        EXPECT_EQ(mesh.materialIndex, 0) << c.what;
        EXPECT_EQ(r.asset.materials.size(), 1u) << c.what;
        EXPECT_EQ(mesh.faceNormals.empty(), c.normals) << c.what;
        EXPECT_EQ(countOf(r.log, "1 meshes had incomplete normals, normals have been re-computed for them."),
                  c.warnings)
            << c.what << r.log;
        if (c.normals) {
            EXPECT_EQ(mesh.normalIndices.vec(), mesh.indices.vec()) << c.what;
        }
    }
}

TEST(ObjImport, ShapesBecomeMeshesWithTheirOwnVertices) {
    const std::string mtl = "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n";
    // The material of a "usemtl" line lasts into later objects, so the
    // shape without one comes first.
    const std::string obj = std::string(kQuad) + "mtllib x.mtl\no second\nf 4 3 2\n"
                                                 "o first\nusemtl b\nf 1 2 3\nusemtl a\nf 1 3 4\n";
    auto r = importObjText(obj, mtl);
    ASSERT_TRUE(r.ok) << r.log;
    ASSERT_EQ(r.asset.meshes.size(), 2u);
    ASSERT_EQ(r.asset.root.children.size(), 2u);
    // Children and meshes follow the order of the shapes in the file: "second" is written first
    // and has index 0.
    EXPECT_EQ(r.asset.root.children[1].name, "first");
    EXPECT_EQ(r.asset.root.children[1].meshIndex, 1);
    const tsnx::Mesh& first = *r.asset.meshes[1];
    // The mesh takes the material of its first face, b at index 1. As its faces differ, it also
    // gets one entry per face.
    EXPECT_EQ(first.materialIndex, 1);
    EXPECT_EQ(first.faceMaterials.vec(), (std::vector<std::uint32_t>{1, 0}));
    // The second shape has no material: it takes the default appended after the MTL's two.
    const tsnx::Mesh& second = *r.asset.meshes[0];
    EXPECT_EQ(second.materialIndex, 2);
    // One material for the whole mesh needs no per-face list.
    EXPECT_TRUE(second.faceMaterials.empty());
    ASSERT_EQ(r.asset.materials.size(), 3u);
    EXPECT_EQ(r.asset.materials[0]->name, "a");
    // Vertices in order of first use: 4, 3, 2 become 0, 1, 2.
    EXPECT_EQ(second.indices.vec(), (std::vector<std::uint32_t>{0, 1, 2}));
    // Position 1 is not used by this shape and is left out: nine numbers for three vertices.
    EXPECT_EQ(second.positions->vec(), (std::vector<double>{0, 1, 0, 1, 1, 0, 1, 0, 0}));
}

TEST(ObjImport, VertexColours) {
    auto rgb = importObjText("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n", "");
    ASSERT_TRUE(rgb.ok);
    // Each colour gets an alpha of 1 after its three numbers.
    EXPECT_EQ(rgb.asset.meshes[0]->colors.vec(), (std::vector<double>{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}));
    auto partial = importObjText("v 0 0 0 1 0 0\nv 1 0 0\nv 0 1 0 0 0 1\nf 1 2 3\n", "");
    ASSERT_TRUE(partial.ok);
    // One vertex without a colour is enough to drop the colours of the mesh.
    EXPECT_TRUE(partial.asset.meshes[0]->colors.empty());
}

// The value is compared only when hasValue is true; otherwise the slot must hold nothing. Slots
// with a single number use the first of the four components and expect 0 in the rest.
struct MaterialCase {
    const char* what;
    std::string mtl;
    AttributeSlot slot;
    bool hasValue;
    tsnx::Material::Value value;
};

TEST(ObjImport, MtlValues) {
    // The mode depends on which keywords are given, not on their values: gloss selects
    // specular-glossiness, but "Pm 0" beside it keeps metal-roughness. The fourth number of a base
    // colour is the opacity: d 0.5 with Tr 0.8 gives 0.5 in either order, and a lone Tr 0.3 gives
    // 0.3. An opaque colour texture turns Kd into white; that value is stored with d 0.5, but not
    // when the material is opaque. map_Ke without Ke gives white emission even if the image is
    // missing.
    const std::vector<MaterialCase> cases = {
        {"d wins over Tr", "newmtl m\nKd 0.2 0.3 0.4\nd 0.5\nTr 0.8\n", tsnx::BaseColor, true, {0.2, 0.3, 0.4, 0.5}},
        {"Tr before d", "newmtl m\nKd 0.2 0.3 0.4\nTr 0.8\nd 0.5\n", tsnx::BaseColor, true, {0.2, 0.3, 0.4, 0.5}},
        {"lone Tr is the opacity", "newmtl m\nTr 0.3\n", tsnx::BaseColor, true, {1, 1, 1, 0.3}},
        {"no colour, opaque", "newmtl m\nNs 10\n", tsnx::BaseColor, false, {}},
        {"emission", "newmtl m\nKe 0.1 0.2 0.3\n", tsnx::Emissive, true, {0.1, 0.2, 0.3, 0}},
        {"metallic", "newmtl m\nPm 0.25\n", tsnx::Metallic, true, {0.25, 0, 0, 0}},
        {"roughness", "newmtl m\nPr 0.75\n", tsnx::Roughness, true, {0.75, 0, 0, 0}},
        {"Ks ignored in metal-roughness mode", "newmtl m\nKs 0.5 0.5 0.5\n", tsnx::Specular, false, {}},
        {"specular-glossiness: diffuse", "newmtl m\nKd 0.1 0.2 0.3\nKs 0.5 0.5 0.5\ngloss 0.4\n", tsnx::Diffuse, true,
         {0.1, 0.2, 0.3, 1}},
        {"specular-glossiness: specular", "newmtl m\nKd 0.1 0.2 0.3\nKs 0.5 0.5 0.5\ngloss 0.4\n", tsnx::Specular, true,
         {0.5, 0.5, 0.5, 0}},
        {"specular-glossiness: glossiness", "newmtl m\nKs 0.5 0.5 0.5\ngloss 0.4\n", tsnx::Glossiness, true, {0.4, 0, 0, 0}},
        {"gloss with Pm stays metal-roughness", "newmtl m\nKd 0.1 0.2 0.3\ngloss 0.4\nPm 0\n", tsnx::BaseColor, true,
         {0.1, 0.2, 0.3, 1}},
        {"gloss with Pm is not read", "newmtl m\ngloss 0.4\nPm 0\n", tsnx::Glossiness, false, {}},
        {"map_Ke without Ke", "newmtl m\nmap_Ke missing.png\n", tsnx::Emissive, true, {1, 1, 1, 0}},
        {"Kd, d and an opaque map_Kd", "newmtl m\nKd 1 0 0\nd 0.5\nmap_Kd chair_basecolor.png\n", tsnx::BaseColor,
         true, {1, 1, 1, 0.5}},
        {"Kd and an opaque map_Kd", "newmtl m\nKd 1 0 0\nmap_Kd chair_basecolor.png\n", tsnx::BaseColor, false, {}},
    };
    for (const auto& c : cases) {
        auto r = importObjText(std::string(kQuad) + "mtllib m.mtl\nusemtl m\nf 1 2 3\n", c.mtl);
        ASSERT_TRUE(r.ok) << c.what;
        ASSERT_FALSE(r.asset.materials.empty()) << c.what;
        const tsnx::Material::Value* value = r.asset.materials[0]->findValue(c.slot);
        // Presence is checked before the numbers: a slot that should be empty must give null, and
        // the loop then does not run.
        ASSERT_EQ(value != nullptr, c.hasValue) << c.what;
        for (std::size_t i = 0; value && i < 4; ++i) EXPECT_NEAR((*value)[i], c.value[i], 1e-12) << c.what;
    }
}

TEST(ObjImport, TheDTrClashIsSaidOnce) {
    auto r = importObjText(std::string(kQuad) + "mtllib m.mtl\nf 1 2 3\n",
                           "newmtl a\nd 0.5\nTr 0.8\nnewmtl b\nTr 0.1\nd 0.9\n");
    ASSERT_TRUE(r.ok);
    // Material a has d first and b has Tr first. Both clash, yet the heading and the message come
    // once for the file.
    EXPECT_EQ(countOf(r.log, "OBJ loader detected issue:\n"), 1u) << r.log;
    EXPECT_EQ(countOf(r.log, "WARN: Both 'd' and 'Tr' parameters defined in the material file, using 'd' for "
                             "transparency.\n"),
              1u)
        << r.log;
    // The parser's own wording, with backquotes, must not appear beside the importer's message.
    EXPECT_EQ(countOf(r.log, "Both `d` and `Tr`"), 0u) << r.log;
}

TEST(ObjImport, MtlTextures) {
    const std::string obj = std::string(kQuad) + "vt 0 0\nmtllib m.mtl\nusemtl m\nf 1/1 2/1 3/1\n";
    auto packed = importObjText(obj, "newmtl m\nmap_Pm chair_metalrough.png\nmap_Pr chair_metalrough.png\n"
                                     "norm chair_normal.jpg\nmap_Ns chair_shininess.png\n");
    ASSERT_TRUE(packed.ok) << packed.log;
    const tsnx::Material& m = *packed.asset.materials[0];
    ASSERT_TRUE(m.getTexture(tsnx::Roughness));
    ASSERT_TRUE(m.getTexture(tsnx::Metallic));
    EXPECT_EQ(m.getTexture(tsnx::Roughness)->image->numChannels(), 1);
    // Both keywords name the same file, but each slot must get an image of its own, with the
    // roughness reduced to one channel.
    EXPECT_NE(m.getTexture(tsnx::Roughness)->image, m.getTexture(tsnx::Metallic)->image);
    EXPECT_TRUE(m.getTexture(tsnx::TSNormal)) << "a colour normal map stays";
    EXPECT_TRUE(m.getNamedTexture("map_Ns"));

    // A greyscale height map given as bump is dropped with its warning.
    auto bump = importObjText(obj, "newmtl m\nbump chair_shininess.png\n");
    EXPECT_FALSE(bump.asset.materials[0]->getTexture(tsnx::TSNormal));
    EXPECT_EQ(countOf(bump.log, "Ignoring unsupported bump texture in material 'm'."), 1u) << bump.log;

    // Unrecognised keywords name textures when the extension has 3 or 4 characters.
    auto named = importObjText(obj, "newmtl m\nmap_foo chair_shininess.png\nmap_bar chair_shininess.pngxx\n"
                                    "occlusion chair_shininess.png\n");
    EXPECT_TRUE(named.asset.materials[0]->getNamedTexture("map_foo"));
    // The extension "pngxx" has five characters, so this line is not taken as a texture.
    EXPECT_FALSE(named.asset.materials[0]->getNamedTexture("map_bar"));
    EXPECT_TRUE(named.asset.materials[0]->getTexture(tsnx::Occlusion));

    // A missing image is a warning of the image reader; the import goes on.
    auto missing = importObjText(obj, "newmtl m\nmap_Kd nosuch.png\n");
    EXPECT_TRUE(missing.ok);
    EXPECT_FALSE(missing.asset.materials[0]->getTexture(tsnx::BaseColor));
    EXPECT_NE(missing.log.find("nosuch.png"), std::string::npos) << missing.log;
}

TEST(ObjImport, SpecularGlossinessTextures) {
    const std::string obj = std::string(kQuad) + "vt 0 0\nmtllib m.mtl\nusemtl m\nf 1/1 2/1 3/1\n";
    auto sg = importObjText(obj, "newmtl m\nmap_Kd chair_basecolor.png\nmap_Ks chair_metalrough.png\n"
                                 "map_gloss chair_metalrough.png\nmap_Kn chair_normal.jpg\n");
    ASSERT_TRUE(sg.ok) << sg.log;
    const tsnx::Material& m = *sg.asset.materials[0];
    // map_gloss without Pm selects specular-glossiness, so map_Kd fills Diffuse and leaves
    // BaseColor empty.
    EXPECT_TRUE(m.getTexture(tsnx::Diffuse));
    EXPECT_FALSE(m.getTexture(tsnx::BaseColor));
    EXPECT_TRUE(m.getTexture(tsnx::Specular));
    ASSERT_TRUE(m.getTexture(tsnx::Glossiness));
    EXPECT_EQ(m.getTexture(tsnx::Glossiness)->image->numChannels(), 1);
    EXPECT_TRUE(m.getTexture(tsnx::TSNormal));

    // With Pm the same keywords are read in metal-roughness mode.
    auto mr = importObjText(obj, "newmtl m\nPm 0\nmap_Ks chair_metalrough.png\nmap_gloss chair_metalrough.png\n"
                                 "map_Kn chair_normal.jpg\n");
    const tsnx::Material& n = *mr.asset.materials[0];
    EXPECT_FALSE(n.getTexture(tsnx::Specular));
    EXPECT_FALSE(n.getTexture(tsnx::Glossiness));
    // In this mode map_gloss and map_Kn have no slot and are kept as named textures under their
    // keywords.
    EXPECT_TRUE(n.getNamedTexture("map_gloss"));
    EXPECT_TRUE(n.getNamedTexture("map_Kn"));
}

TEST(ObjImport, GlossinessThatIsNoNumber) {
    auto r = importObjText(std::string(kQuad) + "mtllib m.mtl\nusemtl m\nf 1 2 3\n", "newmtl m\ngloss shiny\n");
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.log.find("Could not parse glossiness value 'shiny'"), std::string::npos) << r.log;
    // A value that cannot be parsed costs a message and leaves the slot empty; the import itself
    // succeeds.
    EXPECT_EQ(r.asset.materials[0]->findValue(tsnx::Glossiness), nullptr);
}

TEST(ObjImport, MissingFileLeavesTheAssetAlone) {
    tsnx::test::CapturedLog log;
    tsnx::Asset asset;
    // The count is taken beforehand, so the test does not depend on what a new asset holds. For it
    // to stay the same, the importer must find out that the file cannot be opened before it clears
    // anything.
    const std::size_t materials = asset.materials.size();
    EXPECT_FALSE(tsnx::importOBJ("/nonexistent/nosuch.obj", asset));
    EXPECT_NE(log.text().find("Cannot load OBJ: Cannot open file [/nonexistent/nosuch.obj]"), std::string::npos)
        << log.text();
    EXPECT_TRUE(asset.meshes.empty());
    EXPECT_EQ(asset.materials.size(), materials);
}

TEST(ObjImport, IndicesBeyondTheVerticesAreDroppedNotRead) {
    auto r = importObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n", "");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.asset.meshes[0]->triangleCount(), 1u);
}

// Skin-weight lines are not imported: the parser never sees them, so a joint
// number beyond int (1e10) or a negative one (which fails the parser's whole
// file) leaves the geometry as it is without them. Lines are judged at any
// offset, also where one spans the reader's 64 KiB rounds; "vw" starts a
// weight line only after blanks and before a blank, as the parser reads it.
TEST(ObjImport, SkinWeightLinesAreLeftOut) {
    // These two faces follow each weight line, so a count of 2 triangles shows that the line took
    // no geometry with it.
    const std::string geometry = std::string(kQuad) + "f 1 2 3\nf 1 3 4\n";
    const std::vector<std::string> weights = {"vw 0 1e10 0.5\n", "  vw 1 -1 0.25\n", "\tvw 2 -3 1\r\n",
                                              "vw\t3 -1 1\n"};
    for (const std::string& line : weights) {
        // Padding puts the "v" of the line at these offsets of the text.
        for (std::size_t offset : {std::size_t(0), std::size_t(65533), std::size_t(65534), std::size_t(65535),
                                   std::size_t(65536), std::size_t(131071)}) {
            const std::size_t lead = line.find('v');
            // The padding is a comment line of offset - lead bytes, at least "#" and a newline, so
            // offsets below lead + 2 cannot be made, except lead itself with no padding. For lead
            // 1 and offset 65535 it is "#", 65532 letters and a newline, 65534 bytes in all; then
            // come the tab and the "v" at 65535.
            if (offset < lead + 2 && offset != lead) continue;
            std::string text = offset == lead ? "" : "#" + std::string(offset - lead - 2, 'x') + "\n";
            text += line + geometry;
            // Confirms the padding arithmetic. At 65534 the blank after "vw" is the first byte of
            // the next round; at 65535 the two letters themselves are separated.
            ASSERT_EQ(text.compare(offset, 2, "vw"), 0);
            auto r = importObjText(text, "");
            ASSERT_TRUE(r.ok) << line << " at " << offset << ": " << r.log;
            ASSERT_EQ(r.asset.meshes.size(), 1u);
            EXPECT_EQ(r.asset.meshes[0]->triangleCount(), 2u) << line << " at " << offset;
        }
    }
    // Not weight lines: they reach the parser as written.
    auto vertex = importObjText("vwx 1 2\nv 0 0 0\nv 1 0 0 vw 1 -1\nv 0 1 0\nf 1 2 3\n", "");
    ASSERT_TRUE(vertex.ok) << vertex.log;
    // Were the second v line taken for a weight line, two positions would remain and the face
    // would be dropped for its index 3.
    EXPECT_EQ(vertex.asset.meshes[0]->triangleCount(), 1u);
}

// One bad index in one array: that triangle leaves every per-corner and
// per-face array, and the mesh still passes the attribute-size check.
TEST(ObjImport, ABadFaceIndexDropsOneTriangleFromEveryArray) {
    const std::string mtl = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
    const std::string head = std::string(kQuad) + "v 2 0 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 0 1\n"
                                                  "mtllib x.mtl\nusemtl red\nf 1/1/1 2/2/1 3/3/1\n";
    // Blue faces after the bad red one make a wrong removal visible: materials 0 0 1 1 must become
    // 0 1 1, while cutting off the last entry would leave 0 0 1.
    const std::string tail = "usemtl blue\nf 2/1/2 5/2/2 3/3/2\nf 1/1/1 3/3/1 4/2/2\n";
    struct Case {
        const char* what;
        std::string badFace;
    };
    // Each row breaks one index and leaves the others valid: position 9 of 5, UV 7 of 3, normal 5
    // of 2.
    const std::vector<Case> cases = {
        {"position", "f 1/1/1 9/2/1 3/3/1\n"},
        {"uv", "f 1/1/1 2/7/1 3/3/1\n"},
        {"normal", "f 1/1/1 2/2/5 3/3/1\n"},
    };
    for (const Case& c : cases) {
        auto r = importObjText(head + c.badFace + tail, mtl);
        ASSERT_TRUE(r.ok) << c.what << r.log;
        ASSERT_EQ(r.asset.meshes.size(), 1u) << c.what;
        const tsnx::Mesh& mesh = *r.asset.meshes[0];
        EXPECT_EQ(mesh.triangleCount(), 3u) << c.what;
        // Three triangles of three corners each; 12 would mean that the bad one stayed in this
        // array.
        EXPECT_EQ(mesh.normalIndices.size(), 9u) << c.what;
        ASSERT_EQ(mesh.uvIndexSets.size(), 1u) << c.what;
        EXPECT_EQ(mesh.uvIndexSets[0].size(), 9u) << c.what;
        EXPECT_EQ(mesh.faceMaterials.vec(), (std::vector<std::uint32_t>{0, 1, 1})) << c.what;
        // The message speaks of vertex indices for a bad UV or normal as well, and comes once.
        EXPECT_EQ(countOf(r.log, "invalid vertex indices"), 1u) << c.what << r.log;
        EXPECT_EQ(tsnx::validateAttributeSizes(mesh, false).code(), 0)
            << c.what << tsnx::validateAttributeSizes(mesh, false).message();
    }
}

TEST(ObjImport, PolygonsKeepTheirIdsAndTheLibrarysTriangulation) {
    struct Case {
        const char* what;
        std::string obj;
        std::vector<std::uint32_t> indices;
        std::vector<std::uint32_t> polygons; // empty: a plain triangle mesh
    };
    // A polygon of n corners gives n - 2 triangles with one id: the hexagon has four with id 0,
    // and the triangle after it has id 1. In the first quad the squared diagonals are 18 for 1-3
    // and 2 for 2-4, hence the triangles 1 2 4 and 2 3 4. The diagonals of kQuad are equal, and
    // its row expects the 2-4 split too.
    const std::vector<Case> cases = {
        {"triangles only", std::string(kQuad) + "f 1 2 3\nf 1 3 4\n", {0, 1, 2, 0, 2, 3}, {}},
        // The quad is split along its shorter diagonal (2-4 here; positions are
        // numbered in order of first use, so position 4 becomes 2).
        {"quad, shorter diagonal 2-4", "v 0 0 0\nv 1 0 0\nv 3 3 0\nv 0 1 0\nf 1 2 3 4\n", {0, 1, 2, 1, 3, 2}, {0, 0}},
        {"quad, shorter diagonal 1-3", "v 0 0 0\nv 3 0 0\nv 1 1 0\nv 0 3 0\nf 1 2 3 4\n", {0, 1, 2, 0, 2, 3}, {0, 0}},
        {"quad and triangle", std::string(kQuad) + "v 2 0 0\nf 1 2 3 4\nf 2 5 3\n",
         {0, 1, 2, 1, 3, 2, 1, 4, 3},
         {0, 0, 1}},
        {"hexagon", "v 0 0 0\nv 1 0 0\nv 2 1 0\nv 1 2 0\nv 0 2 0\nv -1 1 0\nf 1 2 3 4 5 6\nf 1 2 4\n",
         {},
         {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        auto r = importObjText(c.obj, "");
        ASSERT_TRUE(r.ok) << c.what << r.log;
        const tsnx::Mesh& mesh = *r.asset.meshes.at(0);
        // The hexagon row leaves its indices empty, which skips this comparison; its polygon ids
        // are still checked.
        if (!c.indices.empty()) EXPECT_EQ(mesh.indices.vec(), c.indices) << c.what;
        EXPECT_EQ(mesh.polygonIds.vec(), c.polygons) << c.what;
        // One polygon with more than three corners marks the whole mesh.
        EXPECT_EQ(mesh.nonTriangular, c.polygons.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(tsnx::validateAttributeSizes(mesh, false).code(), 0) << c.what;
    }
    // Larger polygons are split exactly as a triangulating parse splits them.
    const std::string concave = "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 2 1 0\nv 0 4 0\nf 1 2 3 4 5\n";
    // This pentagon has a notch at position 4, so a plain fan from the first corner would cover
    // area outside it.
    std::istringstream in(concave);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warnings, errors;
    // The last two arguments ask for triangulation and for no default vertex colours; with a null
    // reader no MTL is loaded.
    ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warnings, &errors, &in, nullptr, true, false));
    std::vector<std::uint32_t> expected;
    for (const auto& corner : shapes.at(0).mesh.indices) expected.push_back(std::uint32_t(corner.vertex_index));
    auto r = importObjText(concave, "");
    ASSERT_TRUE(r.ok) << r.log;
    const tsnx::Mesh& mesh = *r.asset.meshes.at(0);
    ASSERT_EQ(mesh.indices.size(), 9u);
    // Positions are renumbered in order of first use; compare the positions.
    for (std::size_t k = 0; k < 9; ++k) {
        for (std::size_t d = 0; d < 3; ++d) {
            // Corner k is looked up on both sides, through the mesh's own numbering and through
            // the file's. No tolerance is needed, as the importer must keep the parsed coordinates
            // unchanged.
            EXPECT_EQ((*mesh.positions)[3 * mesh.indices[k] + d], attrib.vertices[3 * expected[k] + d]) << k;
        }
    }
    EXPECT_EQ(mesh.polygonIds.vec(), (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(ObjImport, ArmchairFixture) {
    tsnx::test::CapturedLog log;
    tsnx::Asset asset;
    ASSERT_TRUE(tsnx::importOBJ(tsnx::test::kObjData + "/armchair.obj", asset)) << log.text();
    EXPECT_EQ(asset.meshes.size(), 4u);
    ASSERT_EQ(asset.materials.size(), 3u);
    EXPECT_TRUE(asset.materials[0]->getTexture(tsnx::BaseColor));
    // map_Ns has to survive the import as a named texture, since the export test of this model
    // expects it in the MTL again.
    EXPECT_TRUE(asset.materials[0]->getNamedTexture("map_Ns"));
    for (const auto& mesh : asset.meshes) EXPECT_EQ(mesh->triangleCount(), 12u);
}

} // namespace
