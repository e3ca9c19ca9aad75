/*
 * Feeds small glTF documents, assembled as strings, to the importer and checks the resulting asset
 * together with the text that was logged. Documents with binary data are wrapped into a GLB
 * container by test::makeGlb and go through importGlb; plain JSON goes through importText. Asset
 * and CapturedLog are created fresh for an import, with the log in place before the call, so that
 * a comparison sees just that import's messages. Two degrees of failure are told apart: the import
 * returns false, or it returns true and leaves the bad part out with a warning.
 */
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfTestDocuments.h"
#include "testsupport/CapturedLog.h"

#include <gtest/gtest.h>

namespace tsnx {
namespace {

// The fourth argument tells the importer that the bytes are a binary container; importText passes
// false there for bare JSON.
bool importGlb(const std::vector<std::uint8_t>& glb, Asset& asset) {
    return importGLTFFromMemory(glb.data(), glb.size(), asset, true, "", false);
}

// There is no BIN chunk on this path, so a document passed here has to do without buffers or carry
// its data inside the JSON, as the PNG data URI of the layer extension test does.
bool importText(const std::string& json, Asset& asset) {
    return importGLTFFromMemory(reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), asset, false, "", false);
}

// A run of top-level members without the enclosing braces, to be spliced into
// test::triangleDocument. It relies on that document's accessors: 0 is read as positions and 1 as
// indices.
const char* const kOneMeshScene =
    R"("meshes":[{"name":"tri","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
    R"("nodes":[{"name":"n","mesh":0,"scale":[2,2,2]}],"scenes":[{"nodes":[0]}])";

// The baseline for the failure tests below: a correct document must load without logging anything,
// so a message seen there comes from the defect put into it.
TEST(GltfImport, ReadsTriangleMeshAndNodeFromGlb) {
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importGlb(test::makeGlb(test::triangleDocument(kOneMeshScene), test::triangleBin()), asset)) << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    const Mesh& mesh = *asset.meshes[0];
    EXPECT_EQ(mesh.name, "tri");
    ASSERT_EQ(mesh.indices.size(), 3u);
    EXPECT_EQ(mesh.vertexCount(), 3u);
    // Positions are a flat run of x, y, z values, so element 3 is the x of the second vertex.
    EXPECT_DOUBLE_EQ((*mesh.positions)[3], 1.0);
    // The primitive names no material, which is stored as -1 rather than as index 0.
    EXPECT_EQ(mesh.materialIndex, -1);
    ASSERT_EQ(asset.root.children.size(), 1u);
    const Node& node = asset.root.children[0];
    EXPECT_EQ(node.name, "n");
    EXPECT_EQ(node.meshIndex, 0);
    // The node gives a scale and no matrix, so it stays in separate translation, rotation and
    // scale form; the translation it does not mention reads as zero.
    EXPECT_EQ(node.transformMode, Instance::TrsForm);
    EXPECT_EQ(node.scale, Eigen::Vector3d(2, 2, 2));
    EXPECT_EQ(node.translation, Eigen::Vector3d::Zero());
    EXPECT_EQ(log.text(), "");
}

TEST(GltfImport, ParserFailuresAndMissingScenesFail) {
    struct Case {
        std::string json;
        const char* message;
    };
    // The first document is cut off after its opening brace, and what follows the prefix is the
    // parser's own wording, so the prefix is as far as the expectation goes. The second parses but
    // has no scenes, which is an error and not an empty asset.
    const Case cases[] = {
        {"{", "ERROR: Cannot load GLTF: "},
        {test::triangleDocument(R"("meshes":[])"),
         "ERROR: The GLTF file contains no scenes, no data will be loaded.\nERROR: Cannot load glTF: Error while parsing geometry.\n"},
    };
    for (const Case& c : cases) {
        Asset asset;
        test::CapturedLog log;
        EXPECT_FALSE(importGlb(test::makeGlb(c.json, test::triangleBin()), asset));
        // rfind with position 0 can match only at the very start, so this is a "starts with" test
        // and tolerates text after the expected message.
        EXPECT_EQ(log.text().rfind(c.message, 0), 0u) << log.text();
    }
}

// Documents whose references or byte ranges are wrong: each gives its
// message, no crash, and no mesh keeps indices past its values.
TEST(GltfImport, MalformedDocumentsAreRejectedWithTheirMessages) {
    struct Case {
        const char* name;
        std::string json;
        const char* message;
        std::size_t meshes;
        // Zero means the count is not checked; a case that leaves a mesh behind sets it so that a
        // primitive lost along with its bad neighbour is noticed.
        std::size_t triangles = 0; // of the first mesh, when it has one
    };
    // Shared tail that puts mesh 0 into the scene, so the cases using it differ just in the mesh
    // or accessor they damage.
    const std::string scene = R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])";
    // Range cases by their numbers: three float VEC3 take 36 bytes, so an accessor starting at
    // byte 12 needs 48 bytes of its view. The embedded image asks for bytes 40 to 140 of a 44-byte
    // buffer. Where one of three primitives fails, the mesh must keep the other two, hence one
    // mesh with two triangles.
    const Case cases[] = {
        {"accessor past its buffer",
         test::triangleDocument(R"("meshes":[{"primitives":[{"attributes":{"POSITION":2},"indices":1}]}],)" + scene,
                                R"(,{"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC3"})"),
         "WARNING: glTF mesh 0, primitive 0 cannot be read and is left out: accessor range exceeds its buffer.", 0},
        {"float indices", test::triangleDocument(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)" + scene, "", 5126),
         "WARNING: glTF mesh 0, primitive 0 cannot be read and is left out: Primitive indices must be unsigned integers.", 0},
        {"missing positions", test::triangleDocument(R"("meshes":[{"primitives":[{"attributes":{"NORMAL":0},"indices":1}]}],)" + scene),
         "WARNING: glTF mesh 0, primitive 0 cannot be read and is left out: primitive has no positions.", 0},
        {"missing buffer view",
         test::triangleDocument(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":2}]}],)" + scene,
                                R"(,{"bufferView":7,"componentType":5123,"count":3,"type":"SCALAR"})"),
         "invalid bufferView", 0}, // the parser refuses it already
        {"indices of a type glTF 2.0 does not define",
         test::triangleDocument(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":2}]}],)" + scene,
                                R"(,{"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR2"})"),
         "ERROR: Cannot load glTF model: accessor 2 has the type \"SCALAR2\", which glTF 2.0 does not define.", 0},
        {"second primitive fails, the first and third stay",
         test::triangleDocument(R"("meshes":[{"name":"m","primitives":[{"attributes":{"POSITION":0},"indices":1},)"
                                R"({"attributes":{"POSITION":0,"NORMAL":2},"indices":1},)"
                                R"({"attributes":{"POSITION":0},"indices":1}]}],)" + scene,
                                R"(,{"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"})"),
         "WARNING: glTF mesh 0 'm', primitive 1 cannot be read and is left out: accessor range exceeds its buffer.", 1, 2},
        {"embedded image past its buffer",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":44}],"bufferViews":[{"buffer":0,"byteOffset":40,"byteLength":100}],)"
         R"("images":[{"bufferView":0,"mimeType":"image/png"}],"scenes":[{"nodes":[]}]})",
         "WARNING: Could not load image 0 with mimeType \"image/png\"", 0},
        {"node cycle", test::triangleDocument(R"("meshes":[],"nodes":[{"children":[1]},{"children":[0]}],"scenes":[{"nodes":[0]}])"),
         "GLTF node hierarchy contains a cycle. Skipping node.", 0},
        {"node index out of range", test::triangleDocument(R"("meshes":[],"nodes":[{"children":[5]}],"scenes":[{"nodes":[0]}])"),
         "GLTF parser encountered invalid node ID. Skipping node.", 0},
        {"animation sampler out of range",
         test::triangleDocument(R"("meshes":[],"nodes":[{}],"scenes":[{"nodes":[0]}],)"
                                R"("animations":[{"channels":[{"sampler":3,"target":{"node":0,"path":"scale"}}],)"
                                R"("samplers":[{"input":0,"output":0}]}])"),
         "WARNING: glTF animation channel names no sampler; it is left out.", 0},
    };
    for (const Case& c : cases) {
        Asset asset;
        test::CapturedLog log;
        // The result is not asserted because the table mixes documents that are refused outright
        // with ones that load with a warning; the log and the mesh count decide.
        importGlb(test::makeGlb(c.json, test::triangleBin()), asset);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << c.name << ": " << log.text();
        EXPECT_EQ(asset.meshes.size(), c.meshes) << c.name;
        // The emptiness test keeps a case that has already failed its mesh count from indexing an
        // empty list. Two triangles mean 3 * 2 = 6 indices.
        if (c.triangles != 0 && !asset.meshes.empty()) EXPECT_EQ(asset.meshes[0]->indices.size(), 3 * c.triangles) << c.name;
        for (const auto& mesh : asset.meshes) {
            // This must hold whatever was left out: data of a dropped primitive that stayed half
            // appended would show up as an index at or beyond the vertex count.
            for (std::uint32_t i : mesh->indices) EXPECT_LT(i, mesh->vertexCount()) << c.name;
            // Normal indices are either absent or parallel to the position indices, one for each
            // triangle corner; any other length would pair corners with the wrong normals.
            EXPECT_EQ(mesh->normalIndices.size() == 0 || mesh->normalIndices.size() == mesh->indices.size(), true) << c.name;
        }
    }
}

// An embedded JPEG whose Huffman table declares more symbols than a table
// holds is refused before the decoder fills its fixed arrays from it; the
// document still loads, with the image reported as not loaded.
TEST(GltfImport, EmbeddedJpegWithOverflowingHuffmanTableIsNotDecoded) {
    // The segment length 2 + 17 counts the length field itself, one table byte and the sixteen
    // counts appended next. The segment is therefore complete, and what is wrong is the sum of its
    // counts, 16 * 255 = 4080, where a table holds at most 256 symbols.
    std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xC4, 0x00, 2 + 17, 0x00};
    jpeg.insert(jpeg.end(), 16, 255); // 4080 symbols for one table
    // 7 + 16 = 23 bytes, used for the buffer and for its view alike, so the ranges are right and
    // the image data is what gets refused.
    const std::string size = std::to_string(jpeg.size());
    const std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + size +
                             R"(}],"bufferViews":[{"buffer":0,"byteLength":)" + size +
                             R"(}],"images":[{"bufferView":0,"mimeType":"image/jpeg"}],"scenes":[{"nodes":[]}]})";
    Asset asset;
    test::CapturedLog log;
    // An image that cannot be loaded costs the document that image and nothing more, so success is
    // expected here along with the message.
    EXPECT_TRUE(importGlb(test::makeGlb(json, jpeg), asset)) << log.text();
    EXPECT_NE(log.text().find("Could not load image 0 with mimeType \"image/jpeg\""), std::string::npos) << log.text();
}

// Damages the length field of the BIN chunk in an otherwise good container, the same document that
// loads cleanly in the first test.
TEST(GltfImport, BinChunkPastTheContainerIsRefused) {
    std::vector<std::uint8_t> glb = test::makeGlb(test::triangleDocument(kOneMeshScene), test::triangleBin());
    // A GLB starts with a 12-byte header and an 8-byte JSON chunk header, so the JSON text begins
    // at byte 20 and the next chunk follows it. The JSON length is little-endian at byte 12; two
    // of its four bytes are read, which is enough while the JSON stays below 65536 bytes.
    const std::size_t binHeader = 20 + (glb[12] | glb[13] << 8);
    // This is the lowest byte of the length, changed without a carry, so it has to be below 252
    // beforehand or the claimed size would shrink instead of grow.
    glb[binHeader] = std::uint8_t(glb[binHeader] + 4); // the chunk claims 4 bytes more than the file holds
    Asset asset;
    test::CapturedLog log;
    EXPECT_FALSE(importGlb(glb, asset));
    EXPECT_EQ(log.text(), "ERROR: Cannot load GLTF: the BIN chunk exceeds the GLB data.\n");
}

// A document that names EXT_meshopt_compression is rewritten before the
// parser reads it (its fallback buffer gets a placeholder). The rewrite ends
// where the container's header says, as the parser does: bytes after that,
// here a BIN chunk that claims twice what the file holds of it, are not
// taken into the rewritten container, where the parser would read past its
// end; the BIN chunk's buffer is then missing.
TEST(GltfImport, RewrittenContainerEndsWhereItsHeaderSays) {
    // Buffer 0 takes its 16 bytes from the BIN chunk. Buffer 1 has no data of its own and is
    // marked as a fallback, which is what brings the rewrite into play.
    const std::string json = R"({"asset":{"version":"2.0"},"extensionsUsed":["EXT_meshopt_compression"],)"
                             R"("buffers":[{"byteLength":16},)"
                             R"({"byteLength":4,"extensions":{"EXT_meshopt_compression":{"fallback":true}}}],)"
                             R"("bufferViews":[{"buffer":0,"byteLength":16}],"scenes":[{"nodes":[]}]})";
    std::vector<std::uint8_t> glb = test::makeGlb(json, std::vector<std::uint8_t>(16, 7));
    {
        // The intact container has to load first: that ties the failure further down to the
        // changed bytes and not to the document. The inner scope keeps this import's asset and log
        // apart from the second one's.
        Asset asset;
        test::CapturedLog log;
        EXPECT_TRUE(importGlb(glb, asset)) << log.text();
    }
    // Offset just past the JSON text, which is also where the BIN chunk header starts.
    const std::size_t jsonEnd = 20 + (glb[12] | glb[13] << 8);
    // 8 of the 16 data bytes go, while the chunk's own length field still says 16.
    glb.resize(glb.size() - 8);                                          // half the BIN chunk's data
    // The total length is a little-endian field at byte 8. Its two upper bytes are left as they
    // were, so this is right as long as the container was shorter than 65536 bytes to begin with.
    glb[8] = std::uint8_t(jsonEnd), glb[9] = std::uint8_t(jsonEnd >> 8); // the header ends with the JSON chunk
    Asset asset;
    test::CapturedLog log;
    EXPECT_FALSE(importGlb(glb, asset));
    // Pins that an error comes first in the log, not its wording.
    EXPECT_EQ(log.text().rfind("ERROR: ", 0), 0u) << log.text();
}

// The chain has no cycle, so the check for repeated nodes cannot end the descent; a limit on depth
// has to, before recursion uses up the stack.
TEST(GltfImport, DeepNodeChainFailsInsteadOfOverflowing) {
    std::string nodes;
    const int depth = 2000;
    // Node i has node i + 1 as its child and the last one is empty. With a depth of 3 this gives
    // {"children":[1]},{"children":[2]},{}.
    for (int i = 0; i < depth; ++i) nodes += (i ? "," : "") + (i + 1 < depth ? "{\"children\":[" + std::to_string(i + 1) + "]}" : std::string("{}"));
    const std::string json = R"({"asset":{"version":"2.0"},"nodes":[)" + nodes + R"(],"scenes":[{"nodes":[0]}]})";
    Asset asset;
    test::CapturedLog log;
    EXPECT_FALSE(importText(json, asset));
    EXPECT_NE(log.text().find("ERROR: Cannot load glTF: node hierarchy is too deep."), std::string::npos);
}

TEST(GltfImport, ExtensionsAreSortedAndUnsupportedOnesWarnedInDocumentOrder) {
    const std::string json = R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_texture_transform","EXT_texture_webp","ABC"],)"
                             R"("scenes":[{"nodes":[]}]})";
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importText(json, asset));
    // The stored lists are in alphabetical order, whereas the document names KHR_texture_transform
    // first and ABC last.
    EXPECT_EQ(asset.extensionsUsed, (std::vector<std::string>{"ABC", "EXT_texture_webp", "KHR_texture_transform"}));
    EXPECT_EQ(asset.extensionsUnsupported, (std::vector<std::string>{"ABC", "EXT_texture_webp"}));
    // Warnings follow the document, so EXT_texture_webp comes before ABC although the stored list
    // has them the other way round.
    EXPECT_EQ(log.text(), "WARNING: Unsupported extension \"EXT_texture_webp\"\nWARNING: Unsupported extension \"ABC\"\n");
}

// The primitives of a glTF mesh are joined into one Mesh, so indices, normals and materials have
// to be brought to a common form even where a primitive lacks them.
TEST(GltfImport, PrimitivesShareOneMeshWithPaddingAndFaceMaterials) {
    // Two non-indexed primitives; only the first has normals; materials 1 and 0.
    const std::string json = test::triangleDocument(
        R"("materials":[{"name":"a"},{"name":"b"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":0},"material":1},{"attributes":{"POSITION":0},"material":0}]}],)"
        R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])");
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importGlb(test::makeGlb(json, test::triangleBin()), asset)) << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    const Mesh& mesh = *asset.meshes[0];
    // Without index accessors the vertices are numbered in order. The second primitive's 0, 1, 2
    // are shifted by the 3 vertices before it and become 3, 4, 5.
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.begin(), mesh.indices.end()), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.normalIndices.begin(), mesh.normalIndices.end()),
              (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // 6 vertices * 3 components: the second primitive gets normals too, since a mesh that has
    // normals needs one for its corners as well.
    ASSERT_EQ(mesh.normals.size(), 18u);
    EXPECT_EQ(mesh.normals[17], 1.0); // padded (0, 0, 1)
    // With two different materials there is no single index for the mesh, so it stays -1 and the
    // choice moves to faceMaterials.
    EXPECT_EQ(mesh.materialIndex, -1);
    // One entry for each triangle, in primitive order; a reader has to look here before taking -1
    // to mean "no material".
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.faceMaterials.begin(), mesh.faceMaterials.end()), (std::vector<std::uint32_t>{1, 0}));
    ASSERT_EQ(asset.materials.size(), 2u);
    EXPECT_EQ(asset.materials[1]->name, "b");
}

TEST(GltfImport, MaterialFactorsAreClampedAndLightsRead) {
    const std::string json = R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_lights_punctual"],)"
                             R"("extensions":{"KHR_lights_punctual":{"lights":[{"type":"spot","color":[0.5],"spot":{"innerConeAngle":0.25}},{"type":"point","intensity":3}]}},)"
                             R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[2,-1,0.5,1],"metallicFactor":1.5},)"
                             R"("alphaMode":"mask","alphaCutoff":-0.2,"doubleSided":true}],)"
                             R"("nodes":[{"extensions":{"KHR_lights_punctual":{"light":1}}},{"extensions":{"KHR_lights_punctual":{"light":9}}}],)"
                             R"("scenes":[{"nodes":[0,1]}]})";
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importText(json, asset)) << log.text();
    const Material& m = *asset.materials[0];
    // Components are limited to 0..1 one by one: 2 becomes 1, -1 becomes 0, and 0.5 and 1 pass
    // unchanged.
    EXPECT_EQ(*m.findValue(BaseColor), (Material::Value{1, 0, 0.5, 1}));
    EXPECT_EQ((*m.findValue(Metallic))[0], 1.0);
    EXPECT_EQ(m.alphaMode, Material::Opaque); // "mask" is not "MASK"
    // The cutoff of -0.2 is raised to 0, and it is read even though the mode ended up as opaque.
    EXPECT_EQ(m.alphaCutoff, 0.0);
    EXPECT_TRUE(m.doubleSided);
    ASSERT_EQ(asset.lights.size(), 2u);
    EXPECT_EQ(asset.lights[0].type, Light::Spot);
    // The document gives one component, 0.5; the missing ones are filled with 1, not with 0 and
    // not with a copy of the first.
    EXPECT_EQ(asset.lights[0].color, (std::array<double, 3>{0.5, 1, 1}));
    EXPECT_EQ(asset.lights[0].innerConeAngle, 0.25);
    // No outer angle is given, so the glTF default of pi / 4 applies.
    EXPECT_DOUBLE_EQ(asset.lights[0].outerConeAngle, 0.7853981633974483);
    EXPECT_EQ(asset.lights[1].intensity, 3.0);
    EXPECT_EQ(asset.root.children[0].lightIndex, 1);
    // Light 9 does not exist among the two, so the node stays in the tree with no light and a
    // message is logged.
    EXPECT_EQ(asset.root.children[1].lightIndex, -1);
    EXPECT_NE(log.text().find("GLTF parser encountered invalid light ID."), std::string::npos);
}

TEST(GltfImport, MaterialLayerExtensionsBindTheirTexturePairs) {
    // Image 0: 1 x 1 RGB PNG; textures 0 and 1 both use it.
    const std::string png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
    const std::string json =
        R"({"asset":{"version":"2.0"},"images":[{"uri":")" + png + R"("}],"textures":[{"source":0},{"source":0}],)"
        R"("materials":[{"extensions":{)"
        R"("KHR_materials_clearcoat":{"clearcoatFactor":0.5,"clearcoatTexture":{"index":0},"clearcoatRoughnessTexture":{"index":0},)"
        R"("clearcoatNormalTexture":{"index":1,"scale":0.5}},)"
        R"("KHR_materials_sheen":{"sheenRoughnessFactor":0.25,"sheenRoughnessTexture":{"index":1}},)"
        R"("KHR_materials_ior":{"ior":1.4}}}],"scenes":[{"nodes":[]}]})";
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importText(json, asset)) << log.text();
    const Material& m = *asset.materials[0];
    EXPECT_EQ((*m.findValue(Clearcoat))[0], 0.5);
    EXPECT_TRUE(m.getTexture(Clearcoat));          // R of the shared image
    EXPECT_TRUE(m.getTexture(ClearcoatRoughness)); // G of the same image
    EXPECT_TRUE(m.getTexture(ClearcoatNormal));
    // A normal texture's scale travels in the fourth component of the slot's value.
    EXPECT_EQ((*m.findValue(ClearcoatNormal))[3], 0.5);
    // The factor survives although its texture cannot be bound, as the next check shows.
    EXPECT_EQ((*m.findValue(SheenRoughness))[0], 0.25);
    EXPECT_FALSE(m.getTexture(SheenRoughness)); // an RGB image has no alpha to bind
    EXPECT_EQ((*m.findValue(Ior))[0], 1.4);
}

TEST(GltfImport, AnimationSamplersAreRenumberedByFirstUse) {
    // Accessor 2: 3 float times inside the position view (reused as data).
    const std::string json = test::triangleDocument(
        R"("nodes":[{}],"scenes":[{"nodes":[0]}],"animations":[{"name":"walk","channels":[)"
        R"({"sampler":3,"target":{"node":0,"path":"translation"}},{"sampler":1,"target":{"node":0,"path":"scale"}},)"
        R"({"sampler":3,"target":{"node":0,"path":"rotation"}}],)"
        R"("samplers":[{"input":2,"output":0},{"input":2,"output":0},{"input":2,"output":0},{"input":2,"output":0,"interpolation":"STEP"}]}])",
        R"(,{"bufferView":0,"componentType":5126,"count":3,"type":"SCALAR"})");
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importGlb(test::makeGlb(json, test::triangleBin()), asset)) << log.text();
    ASSERT_EQ(asset.animations.size(), 1u);
    const Animation& a = asset.animations[0];
    ASSERT_EQ(a.channels.size(), 3u);
    // The channels name samplers 3, 1 and 3. Sampler 3 is met first and becomes 0, sampler 1
    // becomes 1, and the second use of 3 finds 0 again.
    EXPECT_EQ(a.channels[0].sampler, 0);
    EXPECT_EQ(a.channels[1].sampler, 1);
    EXPECT_EQ(a.channels[2].sampler, 0);
    // Samplers 0 and 2 of the document are named by no channel and are dropped.
    ASSERT_EQ(a.samplers.size(), 2u);
    // STEP was set on the document's sampler 3, so finding it at position 0 shows that the
    // contents moved along with the number.
    EXPECT_EQ(a.samplers[0].interpolation, "STEP");
    EXPECT_EQ(a.samplers[0].input, a.samplers[1].input); // one cached buffer
    EXPECT_EQ(a.samplers[0].keyCount(), 3u);
    EXPECT_EQ(asset.animationNames, std::vector<std::string>{"walk"});
}

} // namespace
} // namespace tsnx
