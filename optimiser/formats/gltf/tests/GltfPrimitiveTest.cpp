// Attribute reading of glTF primitives and the image callback, on small
// hand-made documents.
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfTestDocuments.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"
#include "texture/TextureEncoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tsnx {
namespace {

// Builds small glTF documents in memory, imports them and compares mesh arrays, log text and node
// links with values worked out by hand. The mesh tests pair a JSON text with a binary buffer, wrap
// both with makeGlb and hand the bytes to importPrimitiveGlb. attributeDocument and attributeBin
// supply a shared triangle, and the byte layout in one has to match the offsets in the other. A
// CapturedLog is set up before an import so that its messages can be checked or shown on failure.
// The external image and the GLB padding go through real files in a scratch directory, and the
// last test calls encodeUri directly.
bool importPrimitiveGlb(const std::vector<std::uint8_t>& glb, Asset& asset) {
    return importGLTFFromMemory(glb.data(), glb.size(), asset, true, "", false);
}

// triangleBin() followed by: normals (36 bytes at 44), tangents (48 at 80),
// unsigned-short UVs (12 at 128), unsigned-byte RGBA colours (12 at 140).
std::vector<std::uint8_t> attributeBin() {
    // The base triangle takes 44 bytes, 36 of positions and 8 of padded indices. The order below
    // keeps the view offsets in attributeDocument true; resizing one block shifts those behind it
    // and changes the declared byteLength of 152.
    std::vector<std::uint8_t> bin = test::triangleBin();
    test::appendValues<float>(bin, {0, 0, 1, 0, 0, 1, 0, 0, 1});
    test::appendValues<float>(bin, {1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1});
    test::appendValues<std::uint16_t>(bin, {0, 65535, 65535, 65535, 0, 0});
    test::appendValues<std::uint8_t>(bin, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 51});
    return bin;
}

// Accessor numbers for callers: 0 positions, 1 indices, 2 normals, 3 tangents, 4 texture
// coordinates, 5 colours. The attributes text goes between existing braces. The rest text is
// placed before "meshes" and, when not empty, must end in a comma to keep the JSON well formed.
std::string attributeDocument(const std::string& attributes, const std::string& rest = "") {
    return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":152}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":8},)"
           R"({"buffer":0,"byteOffset":44,"byteLength":36},{"buffer":0,"byteOffset":80,"byteLength":48},)"
           R"({"buffer":0,"byteOffset":128,"byteLength":12},{"buffer":0,"byteOffset":140,"byteLength":12}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
           R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
           R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"},)"
           R"({"bufferView":3,"componentType":5126,"count":3,"type":"VEC4"},)"
           R"({"bufferView":4,"componentType":5123,"normalized":true,"count":3,"type":"VEC2"},)"
           R"({"bufferView":5,"componentType":5121,"normalized":true,"count":3,"type":"VEC4"}],)" +
           rest + R"("meshes":[{"primitives":[{"attributes":{)" + attributes +
           R"(},"indices":1}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
}

TEST(GltfPrimitive, AttributesAreNormalisedFlippedAndTangentsGetBitangents) {
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importPrimitiveGlb(test::makeGlb(attributeDocument(R"("POSITION":0,"NORMAL":2,"TANGENT":3,"TEXCOORD_0":4,"COLOR_0":5)"),
                                        attributeBin()), asset)) << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    const Mesh& mesh = *asset.meshes[0];
    // Unsigned-short 65535 is 1.0 before the V flip, so v = 0.
    ASSERT_EQ(mesh.getUVSet(0)->size(), 6u);
    EXPECT_EQ((*mesh.getUVSet(0))[0], 0.0);
    EXPECT_EQ((*mesh.getUVSet(0))[1], 0.0);
    EXPECT_EQ((*mesh.getUVSet(0))[2], 1.0);
    // Element 5 is v of the third vertex: stored 0, flipped to 1 - 0.
    EXPECT_EQ((*mesh.getUVSet(0))[5], 1.0);
    // Unsigned-byte 255 is 1.0; 51 is 0.2.
    ASSERT_EQ(mesh.colors.size(), 12u);
    EXPECT_EQ(mesh.colors[0], 1.0);
    // Element 11 is 4 * 2 + 3, the alpha of the third vertex. 51 / 255 has no exact binary form,
    // hence the comparison with a small tolerance.
    EXPECT_DOUBLE_EQ(mesh.colors[11], 0.2);
    // Tangent (1, 0, 0, -1) with normal (0, 0, 1): bitangent (0, -1, 0).
    ASSERT_EQ(mesh.bitangents.size(), 9u);
    EXPECT_EQ(mesh.bitangents[0], 0.0);
    // The cross product n x t is (0, 1, 0), and the tangent's w of -1 reverses it.
    EXPECT_EQ(mesh.bitangents[1], -1.0);
    EXPECT_EQ(mesh.bitangents[2], 0.0);
    EXPECT_EQ(mesh.tangentIndices.size(), 3u);
}

// Three-component colours get alpha 1; a primitive without colours in a mesh
// that has them is padded with white.
TEST(GltfPrimitive, RgbColoursGetOpaqueAlphaAndMissingOnesArePaddedWhite) {
    // COLOR_0 points at accessor 2, the float normals, which serve here as a three-component
    // colour of (0, 0, 1).
    std::string doc = attributeDocument(R"("POSITION":0,"COLOR_0":2)");
    const std::string one = R"("indices":1}]}])";
    // The search text must match the spelling in attributeDocument: if it is not found, find
    // returns npos and replace throws std::out_of_range. The added primitive shares positions and
    // indices but has no colours.
    doc.replace(doc.find(one), one.size(), R"("indices":1},{"attributes":{"POSITION":0},"indices":1}]}])");
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importPrimitiveGlb(test::makeGlb(doc, attributeBin()), asset)) << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    // Both primitives land in one mesh, giving 6 vertices of 4 components: three times (0, 0, 1,
    // 1), then three times the white padding.
    EXPECT_EQ(asset.meshes[0]->colors.vec(), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

// Positions and normals interleaved in one strided view, and packed
// unsigned-byte joints: both reading paths give the values in vertex order.
TEST(GltfPrimitive, InterleavedAttributesAndPackedJointsAreReadInVertexOrder) {
    std::vector<std::uint8_t> bin;
    const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, normals[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    // One vertex takes 24 bytes, position at 0 and normal at 12, as byteStride 24 and the normal
    // accessor's byteOffset 12 say. A reader that ignored the stride would take the first normal
    // for the second position.
    for (int v = 0; v < 3; ++v) {
        for (float x : positions[v]) test::appendValues<float>(bin, {x});
        for (float x : normals[v]) test::appendValues<float>(bin, {x});
    }
    // The fourth value is filler that brings the indices to 8 bytes, so the joints start at 80.
    // The accessor's count of 3 keeps it from being read as an index.
    test::appendValues<std::uint16_t>(bin, {0, 1, 2, 0});
    test::appendValues<std::uint8_t>(bin, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":92}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":72,"byteStride":24},{"buffer":0,"byteOffset":72,"byteLength":8},)"
        R"({"buffer":0,"byteOffset":80,"byteLength":12}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":2,"componentType":5121,"count":3,"type":"VEC4"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":2,"JOINTS_0":3},"indices":1}]}],)"
        R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importPrimitiveGlb(test::makeGlb(json, bin), asset)) << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    const Mesh& mesh = *asset.meshes[0];
    EXPECT_EQ(mesh.positions->vec(), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(mesh.normals.vec(), (std::vector<double>{0, 0, 1, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(mesh.jointIndices.vec(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(mesh.indices.vec(), (std::vector<std::uint32_t>{0, 1, 2}));
}

// Index accessors of each unsigned component type, one triangle over three
// vertices; an index at the vertex count rejects the primitive.
TEST(GltfPrimitive, IndicesOfEveryUnsignedTypeAreReadAndCheckedAgainstTheVertexCount) {
    struct Case {
        int componentType;
        std::vector<std::uint32_t> indices;
        bool accepted;
    };
    // Index 3 equals the vertex count and is the smallest that must be refused, while 2 is the
    // largest allowed; 70000 needs more than 16 bits.
    const Case cases[] = {{5121, {2, 0, 1}, true}, {5123, {1, 2, 0}, true}, {5125, {2, 1, 0}, true},
                          {5121, {0, 3, 1}, false}, {5125, {0, 1, 70000}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.componentType);
        std::vector<std::uint8_t> bin;
        test::appendValues<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        const std::size_t size = c.componentType == 5121 ? 1 : c.componentType == 5123 ? 2 : 4;
        // Writes the low byte first, as glTF buffers are little-endian: 70000 as a 4-byte index
        // becomes 0x70, 0x11, 0x01, 0x00.
        for (std::uint32_t index : c.indices)
            for (std::size_t b = 0; b < size; ++b) bin.push_back(std::uint8_t(index >> (8 * b)));
        // Measured before the padding, so the view covers just the indices: 3 bytes for unsigned
        // bytes, while the buffer grows from 39 to 40.
        const std::size_t indexBytes = bin.size() - 36;
        while (bin.size() % 4) bin.push_back(0);
        const std::string doc = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) + "}]," +
                                R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":)" +
                                std::to_string(indexBytes) + "}]," +
                                R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)" +
                                R"({"bufferView":1,"componentType":)" + std::to_string(c.componentType) +
                                R"(,"count":3,"type":"SCALAR"}],)" +
                                R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
        Asset asset;
        test::CapturedLog log;
        // The outcome is judged by the log and the mesh list, since a refused primitive is left
        // out with a warning.
        importPrimitiveGlb(test::makeGlb(doc, bin), asset);
        if (!c.accepted) {
            EXPECT_NE(log.text().find("WARNING: glTF mesh 0, primitive 0 cannot be read and is left out: primitive index exceeds the vertex count."), std::string::npos)
                << log.text();
            EXPECT_TRUE(asset.meshes.empty());
            continue;
        }
        ASSERT_EQ(asset.meshes.size(), 1u) << log.text();
        EXPECT_EQ(asset.meshes[0]->indices.vec(), c.indices);
    }
}

// Primitives of several thousand corners, read in blocks: every attribute's
// index array is a copy of the position indices, a non-indexed primitive
// keeps whole triangles only, and a primitive whose bad index lies in a
// later block leaves nothing of it behind.
TEST(GltfPrimitive, LongPrimitivesKeepTheirCornersAndAFailedOneLeavesNothing) {
    // 4100 is not a multiple of 3: without indices it gives 1366 triangles and leaves two vertices
    // over. The 9000 indices make 3000 triangles.
    constexpr std::uint32_t kVertices = 4100, kIndices = 9000;
    std::vector<std::uint8_t> bin;
    for (std::uint32_t v = 0; v < kVertices; ++v) test::appendValues<float>(bin, {float(v), float(v % 7), 0});
    for (std::uint32_t v = 0; v < kVertices; ++v) test::appendValues<float>(bin, {0, 0, 1});
    for (std::uint32_t v = 0; v < kVertices; ++v) test::appendValues<float>(bin, {float(v) / kVertices, 0.25f});
    std::vector<std::uint32_t> indices;
    // 7 and 4100 share no factor, so the sequence reaches every vertex before it repeats, and a
    // corner taken from the wrong place shows up as a wrong number.
    for (std::uint32_t i = 0; i < kIndices; ++i) indices.push_back((i * 7) % kVertices);
    // Writes the index list twice. The second copy differs in entry 8998, which holds 4100, the
    // first number past the last vertex, so its reading goes well until close to the end.
    for (int list = 0; list < 2; ++list)
        for (std::uint32_t i = 0; i < kIndices; ++i)
            test::appendValues<std::uint32_t>(bin, {list == 1 && i == kIndices - 2 ? kVertices : indices[i]});
    // 49200, 32800 and 36000 bytes. The normals are as large as the positions, so the five views
    // start at 0, 49200, 98400, 131200 and 167200.
    const std::size_t positionBytes = kVertices * 12, uvBytes = kVertices * 8, indexBytes = kIndices * 4;
    const auto view = [](std::size_t offset, std::size_t length) {
        return R"({"buffer":0,"byteOffset":)" + std::to_string(offset) + R"(,"byteLength":)" + std::to_string(length) + "}";
    };
    const std::string count = std::to_string(kVertices);
    // Primitive 1 has no indices, normals or second UV set, and primitive 2 repeats primitive 0
    // with the bad index list. The literals 9000 and 4099 must follow kIndices and kVertices if
    // those change.
    const std::string doc =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) + R"(}],"bufferViews":[)" +
        view(0, positionBytes) + "," + view(positionBytes, positionBytes) + "," + view(2 * positionBytes, uvBytes) + "," +
        view(2 * positionBytes + uvBytes, indexBytes) + "," + view(2 * positionBytes + uvBytes + indexBytes, indexBytes) +
        R"(],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + count +
        R"(,"type":"VEC3","min":[0,0,0],"max":[4099,6,0]},)"
        R"({"bufferView":1,"componentType":5126,"count":)" + count + R"(,"type":"VEC3"},)"
        R"({"bufferView":2,"componentType":5126,"count":)" + count + R"(,"type":"VEC2"},)"
        R"({"bufferView":3,"componentType":5125,"count":9000,"type":"SCALAR"},)"
        R"({"bufferView":4,"componentType":5125,"count":9000,"type":"SCALAR"}],"materials":[{},{}],)"
        R"("meshes":[{"primitives":[)"
        R"({"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"TEXCOORD_1":2},"indices":3,"material":0},)"
        R"({"attributes":{"POSITION":0,"TEXCOORD_0":2},"material":1},)"
        R"({"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"TEXCOORD_1":2},"indices":4,"material":0}]}],)"
        R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
    Asset asset;
    test::CapturedLog log;
    importPrimitiveGlb(test::makeGlb(doc, bin), asset);
    EXPECT_NE(log.text().find("WARNING: glTF mesh 0, primitive 2 cannot be read and is left out: primitive index exceeds the vertex count."), std::string::npos)
        << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    const Mesh& mesh = *asset.meshes[0];

    std::vector<std::uint32_t> expected = indices;
    // The second primitive's vertices come after the 4100 of the first, so its corners are
    // numbered from 4100 on. In integer arithmetic 4100 / 3 * 3 is 4098, which cuts off the
    // incomplete triangle.
    for (std::uint32_t v = 0; v < kVertices / 3 * 3; ++v) expected.push_back(kVertices + v);
    EXPECT_EQ(mesh.indices.vec(), expected);
    // This holds although the second primitive has no normals: the missing entries are filled in,
    // so one number finds a vertex in the positions, the normals and both UV sets.
    EXPECT_EQ(mesh.normalIndices.vec(), expected);
    ASSERT_EQ(mesh.numUVSets(), 2u);
    EXPECT_EQ(mesh.getUVIndices(0)->vec(), expected);
    EXPECT_EQ(mesh.getUVIndices(1)->vec(), expected);
    // 8200 and not 12300, so the third primitive's vertices are gone. The second primitive's two
    // leftover vertices still count, although none of its triangles uses them.
    EXPECT_EQ(mesh.vertexCount(), 2u * kVertices);
    ASSERT_EQ(mesh.normals.size(), 6u * kVertices);
    EXPECT_EQ(mesh.getUVSet(0)->size(), 4u * kVertices);
    EXPECT_EQ(mesh.getUVSet(1)->size(), 4u * kVertices);
    // Element 8199 is v of vertex 4099, the last one of the first primitive: 1 - 0.25.
    EXPECT_EQ((*mesh.getUVSet(0))[2 * kVertices - 1], 0.75); // V flipped
    EXPECT_EQ((*mesh.positions)[3 * (2 * kVertices - 1)], double(kVertices - 1));
    std::vector<std::uint32_t> faceMaterials(kIndices / 3, 0);
    // resize keeps the 3000 zeros and adds ones up to 4366 faces, the 1366 of the second
    // primitive.
    faceMaterials.resize(expected.size() / 3, 1);
    EXPECT_EQ(mesh.faceMaterials.vec(), faceMaterials);
}

TEST(GltfPrimitive, MaterialReadingOnlySetOneSwapsTheUVSets) {
    const std::string materials =
        R"("images":[{"uri":"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"}],)"
        R"("textures":[{"source":0}],"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0,"texCoord":1}}}],)";
    std::string doc = attributeDocument(R"("POSITION":0,"TEXCOORD_0":2,"TEXCOORD_1":4)", materials);
    // 12 is the length of the search text. The replacement assigns the material, the part of the
    // document that refers to set 1.
    doc.replace(doc.find(R"("indices":1})"), 12, R"("indices":1,"material":0})");
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importPrimitiveGlb(test::makeGlb(doc, attributeBin()), asset)) << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    const Mesh& mesh = *asset.meshes[0];
    ASSERT_EQ(mesh.numUVSets(), 1u);
    EXPECT_EQ((*mesh.getUVSet(0))[2], 1.0); // TEXCOORD_1's second vertex
    ASSERT_TRUE(asset.materials[0]->getTextureInstance(BaseColor));
    // The material asked for set 1, but those coordinates now sit in set 0, so the number has to
    // move with them; left at 1 it would name a set the mesh does not have.
    EXPECT_EQ(asset.materials[0]->getTextureInstance(BaseColor)->texCoordSet(), 0);
    EXPECT_EQ(asset.materials[0]->getTexture(BaseColor)->image->source.format, "png");
}

TEST(GltfPrimitive, TriangleStripsAreSkippedAndTheirMeshDropped) {
    std::string doc = attributeDocument(R"("POSITION":0)");
    // Mode 5 is TRIANGLE_STRIP in glTF; a primitive without a mode is read as separate triangles.
    doc.replace(doc.find(R"("indices":1})"), 12, R"("indices":1,"mode":5})");
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importPrimitiveGlb(test::makeGlb(doc, attributeBin()), asset));
    EXPECT_EQ(log.text(), "WARNING: Unsupported GLTF primitive type (non triangle data). Skipping primitive.\n");
    EXPECT_TRUE(asset.meshes.empty());
    // The node stays in the scene, and -1 marks that it has no mesh.
    EXPECT_EQ(asset.root.children[0].meshIndex, -1);
}

TEST(GltfPrimitive, ExternalImageWithBlankInItsNameIsResolvedDecoded) {
    test::ScratchDirectory dir("gltf_uri");
    auto image = std::make_shared<TextureImage>(1, 1, TextureImage::RGB8, TextureImage::kFormatMask);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(TextureIO::encodePngToBuffer(png, image->imageNoLoad(), 0, true));
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the import opens it. The name on disk has a real blank where the URI has %20.
    std::ofstream(dir.file("my tex.png"), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const std::string doc = R"({"asset":{"version":"2.0"},"images":[{"uri":"my%20tex.png"}],"textures":[{"source":0}],)"
                            R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],"scenes":[{"nodes":[]}]})";
    std::ofstream(dir.file("doc.gltf")) << doc;
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importGLTF(dir.file("doc.gltf"), asset, false)) << log.text();
    ASSERT_TRUE(asset.materials[0]->getTexture(BaseColor)) << log.text();
    EXPECT_EQ(asset.materials[0]->getTexture(BaseColor)->image->source.path, dir.file("my tex.png"));
}

TEST(GltfFileWriting, GlbChunksArePaddedToFourBytes) {
    test::ScratchDirectory dir("gltf_glb");
    const std::string json(1001, 'x');
    ASSERT_TRUE(writeGlbFile(dir.file("a.glb"), json, {1, 2, 3, 4, 5}));
    std::ifstream in(dir.file("a.glb"), std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The file header takes 12 bytes and each chunk header 8. The JSON grows from 1001 to 1004 and
    // the binary data from 5 to 8, 1040 bytes in total.
    ASSERT_EQ(b.size(), 12u + 8u + 1004u + 8u + 8u);
    // The low two bytes of the JSON chunk length, 236 + 3 * 256 = 1004, so the stored length
    // includes the padding.
    EXPECT_EQ(b[12] | b[13] << 8, 1004);
    EXPECT_EQ(std::string(b.begin() + 20 + 1001, b.begin() + 20 + 1004), "   ");
    EXPECT_EQ(b[20 + 1004], 8); // BIN chunk length
    EXPECT_EQ(std::vector<std::uint8_t>(b.end() - 3, b.end()), (std::vector<std::uint8_t>{0, 0, 0}));
}

// A literal percent sign has to become %25, or decoding would take it for the start of an escape,
// and a bare # would begin a fragment. The slash stays because it separates the parts of the path.
TEST(GltfDocument, UrisArePercentEncodedKeepingUnreservedCharactersAndSlashes) {
    EXPECT_EQ(encodeUri("tex/a b#1%.png"), "tex/a%20b%231%25.png");
    EXPECT_EQ(encodeUri("Az09-._~"), "Az09-._~");
}

} // namespace
} // namespace tsnx
