/*
 * Exports small assets built in memory and checks the outcome from several sides: the raw bytes
 * and JSON of the file, a validator, the importer and, where installed, outside tools. Many tests
 * start from texturedQuad with noCompression and change one thing, so a failure points at that
 * thing. readFile, u32 and glbJson take a GLB apart without the importer, which keeps an error in
 * reading from hiding the same error in writing. Passing a sizes array as the last argument of
 * exportGLTF turns the call into a count that writes no file. Settings outlive a single test, so a
 * test that needs another value sets it around its export.
 */
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfTestAssets.h"
#include "gltf/tests/GltfValidator.h"
#include "base/MetricsNode.h"
#include "material/ExportTextures.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"
#include "texture/Ktx2Encoding.h"
#include "texture/TextureEncoding.h"
#include "testsupport/CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tsnx {
namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, as GLB prescribes: the bytes 67 6C 54 46 give 0x46546C67. Each byte is widened
// before its shift, since a byte of 0x80 or more shifted by 24 as an int would overflow. The
// caller must make sure that four bytes follow the position.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}

// The JSON chunk of a GLB, parsed.
picojson::object glbJson(const std::vector<std::uint8_t>& glb) {
    // The text starts at byte 20, after the 12-byte file header and the 8-byte chunk header, and
    // its length stands at byte 12. picojson's parse returns an error message, so an empty string
    // means success.
    picojson::value v;
    const std::string text(glb.begin() + 20, glb.begin() + 20 + u32(glb, 12));
    EXPECT_EQ(picojson::parse(v, text), "");
    return v.get<picojson::object>();
}

// Method 0 writes plain accessors. The other fields keep their defaults, which the Draco test
// relies on when it changes the method alone.
GeoCompressionOptions noCompression() {
    GeoCompressionOptions options;
    options.method = 0;
    return options;
}

// A textured quad (two triangles, one normal, per-corner UVs) under a node
// with a translation, its material with an embedded PNG base colour texture.
Asset texturedQuad(std::vector<std::uint8_t>* pngOut = nullptr) {
    // A new Asset already has a material at index 0, so it is edited here and not added. The
    // caller can ask for the PNG bytes behind the image in order to look for them in the exported
    // file.
    Asset asset;
    auto mesh = test::quadMesh();
    const double normal[] = {0, 0, 1};
    mesh->normals.append(normal, 3);
    // Normals have an index list of their own: all six corners name the single normal.
    const std::uint32_t normalCorners[] = {0, 0, 0, 0, 0, 0};
    mesh->normalIndices.append(normalCorners, 6);
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);

    auto image = test::pngSourcedImage(pngOut);
    asset.materials[0]->name = "painted";
    asset.materials[0]->setTexture(BaseColor, std::make_shared<Texture>(image, TextureSampler{}), 0, TextureTransform{});

    Node child;
    child.name = "holder";
    child.meshIndex = 0;
    // The form is set to match the translation given below, as a node can also carry its transform
    // in other forms.
    child.transformMode = Instance::TrsForm;
    child.translation = Eigen::Vector3d(1, 2, 3);
    asset.root.children.push_back(child);
    return asset;
}

TEST(GltfExport, GlbRoundTripKeepsGeometryMaterialAndEmbeddedPngBytes) {
    test::ScratchDirectory dir("gltf_export");
    std::vector<std::uint8_t> png;
    const Asset source = texturedQuad(&png);
    test::CapturedLog log;
    ASSERT_TRUE(exportGLTF(source, dir.file("quad.glb"), dir.path(), true, false, noCompression())) << log.text();
    const std::vector<std::uint8_t> glb = readFile(dir.file("quad.glb"));
    // 28 bytes are the file header and two chunk headers, the least that the reads below need.
    ASSERT_GE(glb.size(), 28u);
    EXPECT_EQ(u32(glb, 0), 0x46546C67u);
    EXPECT_EQ(u32(glb, 4), 2u);
    EXPECT_EQ(u32(glb, 8), glb.size());
    EXPECT_EQ(u32(glb, 12) % 4, 0u);
    EXPECT_EQ(u32(glb, 16), 0x4E4F534Au);
    // Here bin is the start of the binary chunk's header: the chunk type is at bin + 4 and the
    // data at bin + 8.
    const std::size_t bin = 20 + u32(glb, 12);
    EXPECT_EQ(u32(glb, bin + 4), 0x004E4942u);
    EXPECT_VALID(dir.file("quad.glb"));

    picojson::object json = glbJson(glb);
    const picojson::object& image = json["images"].get<picojson::array>()[0].get<picojson::object>();
    EXPECT_EQ(image.at("mimeType").get<std::string>(), "image/png");
    const auto& view = json["bufferViews"].get<picojson::array>()[std::size_t(image.at("bufferView").get<double>())].get<picojson::object>();
    const std::size_t offset = std::size_t(view.at("byteOffset").get<double>());
    ASSERT_EQ(std::size_t(view.at("byteLength").get<double>()), png.size());
    // The size was asserted just before, so the comparison stays within the PNG. Equal bytes mean
    // that the image was passed through and not encoded again.
    EXPECT_EQ(std::memcmp(glb.data() + bin + 8 + offset, png.data(), png.size()), 0) << "source PNG bytes reused";
    EXPECT_EQ(json.count("extensionsUsed"), 0u);

    Asset back;
    ASSERT_TRUE(importGLTF(dir.file("quad.glb"), back, true)) << log.text();
    ASSERT_EQ(back.meshes.size(), 1u);
    Mesh& mesh = *back.meshes[0];
    ASSERT_EQ(mesh.indices.size(), 6u);
    const Mesh& original = *source.meshes[0];
    // Corners are compared through their indices, because glTF has one index list for all
    // attributes and the vertices may be numbered differently after the trip. The exact comparison
    // suits values that a 32-bit float can hold.
    for (std::size_t c = 0; c < 6; ++c) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ((*mesh.positions)[mesh.indices[c] * 3 + std::size_t(k)], (*original.positions)[original.indices[c] * 3 + std::size_t(k)]);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ((*mesh.getUVSet(0))[mesh.getUVIndices(0)->data()[c] * 2 + std::size_t(k)],
                      (*original.getUVSet(0))[original.getUVIndices(0)->data()[c] * 2 + std::size_t(k)]);
        EXPECT_EQ(mesh.normals[mesh.normalIndices[c] * 3 + 2], 1.0);
    }
    ASSERT_EQ(back.materials.size(), 1u);
    EXPECT_EQ(back.materials[0]->name, "painted");
    ASSERT_TRUE(back.materials[0]->getTexture(BaseColor));
    ASSERT_EQ(back.root.children.size(), 1u);
    EXPECT_EQ(back.root.children[0].translation, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(back.root.children[0].meshIndex, 0);
}

// Meshes past 65535 vertices get 32-bit index lists: one material writes the
// mesh's own index array, several materials lists of their own per batch.
// Read back, every corner keeps its position.
TEST(GltfExport, WideIndexListsOfOneOrSeveralMaterialsKeepEveryCorner) {
    auto* reorder = getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder);
    const bool savedReorder = reorder->value;
    // With the face-order pass off, corner c of the file is corner c of the source, which the
    // comparison at the end depends on.
    reorder->value = false;
    constexpr std::uint32_t kVertices = 70000;
    for (const bool twoMaterials : {false, true}) {
        SCOPED_TRACE(twoMaterials ? "two materials" : "one material");
        test::ScratchDirectory dir("gltf_wide");
        Asset source;
        auto mesh = std::make_shared<Mesh>();
        for (std::uint32_t v = 0; v < kVertices; ++v) {
            // A strip of vertex pairs with whole numbers and quarters as coordinates, so a 32-bit
            // float holds them exactly. Vertex 5 becomes (2, 1, 1.25).
            const double p[3] = {double(v / 2), double(v % 2), double(v % 7) * 0.25};
            mesh->positions->append(p, 3);
        }
        for (std::uint32_t v = 0; v + 2 < kVertices; ++v) {
            // Every second triangle swaps two corners to keep one winding along the strip: 0 1 2,
            // then 1 3 2.
            const std::uint32_t corners[3] = {v, v % 2 ? v + 2 : v + 1, v % 2 ? v + 1 : v + 2};
            mesh->indices.append(corners, 3);
        }
        if (twoMaterials) {
            source.materials.push_back(std::make_shared<Material>());
            const std::size_t triangles = mesh->triangleCount();
            mesh->faceMaterials.resize(triangles, 0);
            // The first half of the triangles reaches no further than vertex 35000 and would fit
            // 16-bit indices by itself. The check below still expects 32-bit lists for both
            // materials, since the mesh as a whole is past the limit.
            for (std::size_t t = triangles / 2; t < triangles; ++t) mesh->faceMaterials[t] = 1;
        } else {
            mesh->materialIndex = 0;
        }
        source.meshes.push_back(mesh);
        Node holder;
        holder.meshIndex = 0;
        source.root.children.push_back(holder);

        test::CapturedLog log;
        ASSERT_TRUE(exportGLTF(source, dir.file("wide.glb"), dir.path(), true, false, noCompression())) << log.text();
        const std::vector<std::uint8_t> glb = readFile(dir.file("wide.glb"));
        picojson::object json = glbJson(glb);
        const picojson::array& primitives =
            json["meshes"].get<picojson::array>()[0].get<picojson::object>().at("primitives").get<picojson::array>();
        ASSERT_EQ(primitives.size(), twoMaterials ? 2u : 1u);
        for (const picojson::value& primitive : primitives) {
            const std::size_t indices = std::size_t(primitive.get<picojson::object>().at("indices").get<double>());
            // 5125 is glTF's code for unsigned 32-bit integers.
            EXPECT_EQ(json["accessors"].get<picojson::array>()[indices].get<picojson::object>().at("componentType").get<double>(), 5125);
        }
        EXPECT_VALID(dir.file("wide.glb"));

        Asset back;
        ASSERT_TRUE(importGLTF(dir.file("wide.glb"), back, true)) << log.text();
        ASSERT_EQ(back.meshes.size(), 1u);
        const Mesh& read = *back.meshes[0];
        ASSERT_EQ(read.indices.size(), mesh->indices.size());
        // Differences are counted and checked once; a check for each of some 210000 corners would
        // flood the output when one fails.
        std::size_t differing = 0;
        for (std::size_t c = 0; c < read.indices.size(); ++c)
            for (std::size_t k = 0; k < 3; ++k)
                differing += (*read.positions)[read.indices[c] * 3 + k] != (*mesh->positions)[mesh->indices[c] * 3 + k];
        EXPECT_EQ(differing, 0u);
    }
    reorder->value = savedReorder;
}

TEST(GltfExport, TextureTransformAndUnlitAreDeclaredAndReadBack) {
    test::ScratchDirectory dir("gltf_export");
    Asset source = texturedQuad();
    TextureTransform transform;
    transform.offset[0] = 0.25;
    transform.rotation = 1;
    transform.scale[1] = 2;
    // Offset, rotation and scale are each changed in one component, so the values left at their
    // defaults can be checked for staying there too.
    source.materials[0]->getTextureInstance(BaseColor)->setTransform(0, transform);
    test::CapturedLog log;
    ASSERT_TRUE(exportGLTF(source, dir.file("t.glb"), dir.path(), true, true, noCompression())) << log.text();
    EXPECT_VALID(dir.file("t.glb"));
    picojson::object json = glbJson(readFile(dir.file("t.glb")));
    EXPECT_EQ(picojson::value(json["extensionsUsed"]).serialize(), R"(["KHR_materials_unlit","KHR_texture_transform"])");
    // Neither extension is required: a reader that does not know them can still show the model, if
    // less exactly.
    EXPECT_EQ(json.count("extensionsRequired"), 0u);
    Asset back;
    ASSERT_TRUE(importGLTF(dir.file("t.glb"), back, true)) << log.text();
    EXPECT_TRUE(back.materials[0]->unlit);
    const TextureTransform& read = back.materials[0]->getTextureInstance(BaseColor)->transform;
    EXPECT_EQ(read.offset[0], 0.25);
    EXPECT_EQ(read.rotation, 1.0);
    EXPECT_EQ(read.scale[0], 1.0);
    EXPECT_EQ(read.scale[1], 2.0);
}

TEST(GltfExport, GltfWritesBinaryAndTextureFilesWithEncodedUris) {
    test::ScratchDirectory dir("gltf_export");
    const Asset source = texturedQuad();
    test::CapturedLog log;
    // The space and the # are the point of this name. Left as it is in a URI, the # would start a
    // fragment and cut the name short. The file on disk keeps the plain name while the JSON holds
    // the encoded one.
    ASSERT_TRUE(exportGLTF(source, dir.file("a b#1.gltf"), dir.path(), false, false, noCompression())) << log.text();
    EXPECT_TRUE(std::filesystem::exists(dir.file("a b#1.data.bin")));
    picojson::value doc;
    const std::vector<std::uint8_t> text = readFile(dir.file("a b#1.gltf"));
    ASSERT_EQ(picojson::parse(doc, std::string(text.begin(), text.end())), "");
    const picojson::object& buffer = doc.get("buffers").get<picojson::array>()[0].get<picojson::object>();
    EXPECT_EQ(buffer.at("uri").get<std::string>(), "a%20b%231.data.bin");
    const std::string imageUri = doc.get("images").get<picojson::array>()[0].get("uri").get<std::string>();
    // The URI is used as a file name without decoding, which works as long as image names hold
    // nothing that gets encoded.
    EXPECT_TRUE(std::filesystem::exists(dir.file(imageUri))) << imageUri;
    EXPECT_VALID(dir.file("a b#1.gltf"));

    Asset back;
    // Loading the geometry shows that the importer decodes the buffer's URI back to the name on
    // disk.
    ASSERT_TRUE(importGLTF(dir.file("a b#1.gltf"), back, false)) << log.text();
    ASSERT_EQ(back.meshes.size(), 1u);
    EXPECT_EQ(back.meshes[0]->triangleCount(), 2u);
}

TEST(GltfExport, AssetWithoutGeometryHasNoBufferAndNoBinaryFile) {
    test::ScratchDirectory dir("gltf_export");
    Asset empty;
    // One node without a mesh: the scene is not empty, but there is nothing to put in a buffer.
    // glTF allows neither an empty buffers array nor a buffer of zero length, so the member has to
    // be absent.
    empty.root.children.emplace_back();
    test::CapturedLog log;
    ASSERT_TRUE(exportGLTF(empty, dir.file("scene.gltf"), dir.path(), false, false, noCompression())) << log.text();
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.data.bin")));
    const std::vector<std::uint8_t> text = readFile(dir.file("scene.gltf"));
    EXPECT_EQ(std::string(text.begin(), text.end()).find("\"buffers\""), std::string::npos);
    EXPECT_VALID(dir.file("scene.gltf"));
    ASSERT_TRUE(exportGLTF(empty, dir.file("scene.glb"), dir.path(), true, false, noCompression()));
    const std::vector<std::uint8_t> glb = readFile(dir.file("scene.glb"));
    // The total length ends with the JSON chunk, so no chunk header follows, not even one for an
    // empty chunk.
    EXPECT_EQ(u32(glb, 8), 20 + u32(glb, 12)) << "no BIN chunk";
    EXPECT_VALID(dir.file("scene.glb"));
}

TEST(GltfExport, NonFiniteTransformFailsBeforeAnyFileIsWritten) {
    test::ScratchDirectory dir("gltf_export");
    Asset source = texturedQuad();
    // JSON has no way to write NaN. The message must name the place of the number, and the missing
    // file shows that the check comes before the output is opened.
    source.root.children[0].translation.x() = std::nan("");
    test::CapturedLog log;
    EXPECT_FALSE(exportGLTF(source, dir.file("bad.glb"), dir.path(), true, false, noCompression()));
    EXPECT_NE(log.text().find("ERROR: Cannot write glTF: the asset holds a number that is not finite (node translation)."),
              std::string::npos) << log.text();
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.glb")));
}

TEST(GltfExport, UnwritableTargetReportsTheFile) {
    const Asset source = texturedQuad();
    test::CapturedLog log;
    // The folder does not exist, so opening the output fails; the log must carry the full path for
    // the user to find the cause.
    EXPECT_FALSE(exportGLTF(source, "/nonexistent-folder/x.glb", "/nonexistent-folder", true, false, noCompression()));
    EXPECT_NE(log.text().find("Cannot write to file \"/nonexistent-folder/x.glb\"."), std::string::npos) << log.text();
}

TEST(GltfExport, SkinLightAndAnimationSurviveARoundTrip) {
    test::ScratchDirectory dir("gltf_export");
    Asset source = texturedQuad();
    Node& holder = source.root.children[0];
    Node joint;
    joint.name = "joint";
    holder.children.push_back(joint);
    // The id is read from the node inside the tree, since push_back stored a copy and the skin and
    // channels must refer to the stored one.
    const std::int32_t jointId = holder.children[0].id;
    source.lights.push_back(Light{});
    source.lights[0].type = Light::Spot;
    source.root.children[0].lightIndex = 0;
    auto skin = std::make_shared<Skin>();
    skin->joints = {jointId};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // One matrix for one joint: the count has to match the skin's joint list.
    skin->inverseBindMatrices = makeBufferData(BufferData::Mat4, 5126, 1, identity);
    source.skins.push_back(skin);
    const float times[2] = {0, 1}, scales[6] = {1, 1, 1, 2, 2, 2};
    Animation animation;
    animation.name = "grow";
    Animation::Sampler empty; // no data: left out, the next sampler becomes 0
    Animation::Sampler grow;
    grow.input = makeBufferData(BufferData::Scalar, 5126, 2, times);
    grow.output = makeBufferData(BufferData::Vec3, 5126, 2, scales);
    animation.samplers = {empty, grow};
    // The two channels differ in path and sampler. Sampler 0 is empty and goes, taking this
    // channel with it, so the channel on sampler 1 must come back as the sole one and point at
    // sampler 0. Leaving its index unchanged would make it refer to a sampler that is not in the
    // file.
    Animation::Channel dropped;
    dropped.target.node = jointId;
    dropped.target.path = "translation";
    dropped.sampler = 0;
    Animation::Channel kept = dropped;
    kept.target.path = "scale";
    kept.sampler = 1;
    animation.channels = {dropped, kept};
    source.animations.push_back(animation);

    test::CapturedLog log;
    ASSERT_TRUE(exportGLTF(source, dir.file("rig.glb"), dir.path(), true, false, noCompression())) << log.text();
    EXPECT_NE(log.text().find("WARNING: Animation sampler without data left out."), std::string::npos);
    EXPECT_VALID(dir.file("rig.glb"));
    Asset back;
    ASSERT_TRUE(importGLTF(dir.file("rig.glb"), back, true)) << log.text();
    ASSERT_EQ(back.animations.size(), 1u);
    ASSERT_EQ(back.animations[0].channels.size(), 1u);
    // The path tells which of the two channels survived; the count alone would also pass if the
    // wrong one had been dropped.
    EXPECT_EQ(back.animations[0].channels[0].target.path, "scale");
    EXPECT_EQ(back.animations[0].channels[0].sampler, 0);
    ASSERT_EQ(back.skins.size(), 1u);
    EXPECT_EQ(back.skins[0]->joints.size(), 1u);
    ASSERT_EQ(back.lights.size(), 1u);
    EXPECT_EQ(back.lights[0].type, Light::Spot);
}

TEST(GltfExport, DracoCompressedGlbDecodesLosslesslyOrWithinTheQuantisationStep) {
    test::ScratchDirectory dir("gltf_draco");
    const Asset source = texturedQuad();
    // Method 1 is lossless and method 2 quantises, so the same checks run with a tolerance of zero
    // and of one step.
    for (int method : {1, 2}) {
        GeoCompressionOptions options = noCompression();
        options.method = method;
        const std::string file = dir.file("draco" + std::to_string(method) + ".glb");
        test::CapturedLog log;
        ASSERT_TRUE(exportGLTF(source, file, dir.path(), true, false, options)) << log.text();
        EXPECT_VALID(file);
        picojson::object json = glbJson(readFile(file));
        // The extension has to be required and not just used, because the geometry exists nowhere
        // but in the Draco stream.
        ASSERT_TRUE(json["extensionsRequired"].is<picojson::array>());
        EXPECT_EQ(json["extensionsRequired"].get<picojson::array>()[0].get<std::string>(), "KHR_draco_mesh_compression");
        const picojson::object& primitive =
            json["meshes"].get<picojson::array>()[0].get("primitives").get<picojson::array>()[0].get<picojson::object>();
        EXPECT_TRUE(primitive.at("extensions").contains("KHR_draco_mesh_compression"));
        // The reference decoder reads the extracted stream.
        if (std::system("command -v draco_decoder > /dev/null 2>&1") == 0) {
            const std::vector<std::uint8_t> glb = readFile(file);
            const std::size_t viewIndex = std::size_t(
                primitive.at("extensions").get("KHR_draco_mesh_compression").get("bufferView").get<double>());
            const picojson::value& view = json["bufferViews"].get<picojson::array>()[viewIndex];
            // Unlike in the round-trip test, bin includes the chunk's 8-byte header here and
            // points at the data itself.
            const std::size_t bin = 20 + u32(glb, 12) + 8;
            const std::size_t offset = std::size_t(view.get("byteOffset").get<double>());
            const std::size_t length = std::size_t(view.get("byteLength").get<double>());
            // Checked before the pointer arithmetic below, so a wrong view in the JSON fails the
            // test instead of reading past the file.
            ASSERT_LE(bin + offset + length, glb.size());
            const std::string stream = dir.file("stream" + std::to_string(method) + ".drc");
            // The stream is a temporary that closes at the end of the statement, so the data is on
            // disk before the decoder starts.
            std::ofstream(stream, std::ios::binary).write(reinterpret_cast<const char*>(glb.data() + bin + offset),
                                                          std::streamsize(length));
            EXPECT_EQ(std::system(("draco_decoder -i '" + stream + "' -o '" + stream + ".obj' > /dev/null 2>&1").c_str()), 0);
            EXPECT_TRUE(std::filesystem::exists(stream + ".obj"));
        }

        Asset back;
        ASSERT_TRUE(importGLTF(file, back, true)) << log.text();
        ASSERT_EQ(back.meshes.size(), 1u);
        const Mesh& mesh = *back.meshes[0];
        ASSERT_EQ(mesh.triangleCount(), 2u);
        // Every decoded corner is one of the quad's corners (the encoder may reorder).
        const double step = method == 1 ? 0.0 : 1.0 / ((1 << 14) - 1);
        // For method 2 the step is that of 14 bits across a unit extent, 1 / 16383 or about
        // 0.00006, applied to each coordinate by itself.
        for (std::size_t c = 0; c < 6; ++c) {
            const double* p = mesh.positions->data() + mesh.indices[c] * 3;
            bool found = false;
            for (std::size_t v = 0; v < 4; ++v) {
                const double* q = source.meshes[0]->positions->data() + v * 3;
                found = found || (std::abs(p[0] - q[0]) <= step && std::abs(p[1] - q[1]) <= step && std::abs(p[2] - q[2]) <= step);
            }
            EXPECT_TRUE(found) << "method " << method << " corner " << c;
        }
    }
    // A Draco attribute id the stream does not hold: the primitive is
    // rejected with a message instead of being followed.
    std::vector<std::uint8_t> glb = readFile(dir.file("draco1.glb"));
    // Searching in a copy as text works because positions in the string and in the file are the
    // same.
    std::string text(glb.begin(), glb.end());
    // The search starts at the extension's object: the name followed by a colon and brace does not
    // match its entry in the lists of extensions. Without that start, the primitive's ordinary
    // attributes could be found first. Keys are sorted, so NORMAL comes directly after the opening
    // brace.
    const std::size_t at = text.find("\"attributes\":{\"NORMAL\":", text.find("KHR_draco_mesh_compression\":{"));
    ASSERT_NE(at, std::string::npos);
    const std::size_t id = text.find("\"POSITION\":0", at);
    ASSERT_NE(id, std::string::npos);
    // The digit is the twelfth character of the match, hence 11. Replacing one digit with another
    // leaves the chunk lengths valid, so the container still parses and the Draco id is the one
    // thing wrong.
    glb[id + 11] = '7';
    Asset broken;
    test::CapturedLog log;
    // The import as a whole still succeeds; the damaged primitive is logged and its mesh left out.
    EXPECT_TRUE(importGLTFFromMemory(glb.data(), glb.size(), broken, true, "", false));
    EXPECT_NE(log.text().find("ERROR: Cannot load glTF model: the Draco data of mesh 0 could not be decoded."), std::string::npos)
        << log.text();
    EXPECT_TRUE(broken.meshes.empty());
}

// A size-only export leaves the faces in their order where the byte count
// does not depend on it; it still counts what the face-order pass removes
// (a degenerate triangle, an unused vertex), so it reports the binary chunk
// of the real export, which reorders.
TEST(GltfExport, SizeOnlyModeCountsTheReorderedExport) {
    test::ScratchDirectory dir("gltf_size_order");
    // The two counts can differ only if the real export runs the face-order pass, so the test
    // insists on the setting first.
    ASSERT_TRUE(getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder)->value) << "the default";
    Asset source;
    auto mesh = std::make_shared<Mesh>();
    const int n = 24;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // The uneven heights keep the grid from being flat.
            const double p[3] = {double(i), double(j), 0.1 * double((i * 7 + j * 3) % 5)};
            mesh->positions->append(p, 3);
        }
    const double unused[3] = {-5, -5, -5};
    // No triangle refers to this vertex, so a count that kept it would come out larger than the
    // real export.
    mesh->positions->append(unused, 3);
    // The quads' triangles in a scattered order, then a degenerate one.
    for (int k = 0; k < n * n; ++k) {
        // 97 shares no factor with the 576 quads, so each one is visited exactly once. For k = 1,
        // q is 97, which is column 1 of row 4.
        const int q = (k * 97) % (n * n), i = q % n, j = q / n;
        // A row has n + 1 = 25 vertices, so c lies diagonally across from a. Quad 97 has the
        // corners 101, 102, 127 and 126.
        const std::uint32_t a = std::uint32_t(j * (n + 1) + i), b = a + 1, c = a + std::uint32_t(n) + 2,
                            d = a + std::uint32_t(n) + 1;
        const std::uint32_t corners[6] = {a, b, c, a, c, d};
        mesh->indices.append(corners, 6);
    }
    // Two equal corners make a triangle without area, which the pass removes.
    const std::uint32_t degenerate[3] = {0, 0, 1};
    mesh->indices.append(degenerate, 3);
    source.meshes.push_back(mesh);
    Node node;
    node.meshIndex = 0;
    source.root.children.push_back(node);

    std::uint64_t sizes[2] = {0, 0};
    // The null argument is the metrics; the array after it selects the size-only mode.
    ASSERT_TRUE(exportGLTF(source, dir.file("s.glb"), dir.path(), true, false, noCompression(), nullptr, sizes));
    ASSERT_TRUE(exportGLTF(source, dir.file("s.glb"), dir.path(), true, false, noCompression()));
    const std::vector<std::uint8_t> glb = readFile(dir.file("s.glb"));
    const std::size_t bin = 20 + u32(glb, 12);
    ASSERT_LT(bin + 8, glb.size());
    // The asset has no texture, so the length field of the binary chunk covers geometry alone and
    // can be compared directly.
    EXPECT_EQ(u32(glb, bin), sizes[0]);
    // 3456 indices for the quads and 3 for the degenerate triangle: the clean-up worked on a copy.
    EXPECT_EQ(source.meshes[0]->indices.size(), std::size_t(6 * n * n + 3)) << "the source is left as it is";
}

TEST(GltfExport, SizeOnlyModeWritesNothingAndReportsThePaddedBinarySize) {
    test::ScratchDirectory dir("gltf_size");
    Asset source = texturedQuad();
    // Two key times and two translations, all as 32-bit floats, so the byte counts are easy to
    // work out by hand.
    const float times[2] = {0, 1}, moves[6] = {0, 0, 0, 1, 0, 0};
    Animation animation;
    Animation::Sampler sampler;
    sampler.input = makeBufferData(BufferData::Scalar, 5126, 2, times);
    sampler.output = makeBufferData(BufferData::Vec3, 5126, 2, moves);
    animation.samplers = {sampler};
    Animation::Channel channel;
    channel.target.node = source.root.children[0].id;
    channel.target.path = "translation";
    animation.channels = {channel};
    source.animations.push_back(animation);

    std::uint64_t sizes[2] = {0, 0};
    test::CapturedLog log;
    ASSERT_TRUE(exportGLTF(source, dir.file("m.glb"), dir.path(), true, false, noCompression(), nullptr, sizes)) << log.text();
    // Lists whatever is in the folder, so a stray side file is reported by name as well as the GLB
    // itself.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) ADD_FAILURE() << "written: " << entry.path();
    EXPECT_EQ(sizes[0] % 4, 0u);
    // Two times of 4 bytes and two vectors of 12 bytes. The second number is the animations' share
    // alone.
    EXPECT_EQ(sizes[1], 8u + 24u) << "the animation's input and output bytes";

    // The real export: its binary chunk holds that much data before the image.
    ASSERT_TRUE(exportGLTF(source, dir.file("m.glb"), dir.path(), true, false, noCompression())) << log.text();
    picojson::object json = glbJson(readFile(dir.file("m.glb")));
    const picojson::object& image = json["images"].get<picojson::array>()[0].get<picojson::object>();
    const picojson::value& view = json["bufferViews"].get<picojson::array>()[std::size_t(image.at("bufferView").get<double>())];
    // Images are stored after geometry and animation, so the offset of the first one is the size
    // of everything before it. The size-only count must therefore include the padding up to that
    // offset, but not the image.
    EXPECT_EQ(view.get("byteOffset").get<double>(), double(sizes[0]));

    // The UV count warning belongs to real exports only.
    source.meshes[0]->getUVIndices(0)->resize(3);
    test::CapturedLog quiet;
    exportGLTF(source, dir.file("n.glb"), dir.path(), true, false, noCompression(), nullptr, sizes);
    EXPECT_EQ(quiet.text().find("Cannot export UV mapping"), std::string::npos) << quiet.text();
    // The same asset exported for real must warn; this shows that the silence before came from the
    // mode and not from the asset.
    test::CapturedLog loud;
    exportGLTF(source, dir.file("n.glb"), dir.path(), true, false, noCompression());
    EXPECT_NE(loud.text().find("WARNING: Cannot export UV mapping/textures because the amount of UV coordinates does not "
                               "match the amount of vertices."), std::string::npos) << loud.text();
}

TEST(GltfExport, MetricsNameTheFileAndEveryImage) {
    test::ScratchDirectory dir("gltf_metrics");
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "glb" : "gltf");
        tsn::Metrics metrics;
        // The metrics get their root node here; the exporter adds to it and the checks read it
        // afterwards.
        tsn::Metrics::create(metrics);
        const std::string file = dir.file(binary ? "q.glb" : "q.gltf");
        test::CapturedLog log;
        ASSERT_TRUE(exportGLTF(texturedQuad(), file, dir.path(), binary, false, noCompression(), &metrics)) << log.text();
        const tsn::MetricsNode& node = *metrics.node;
        EXPECT_EQ(node.strings.at("filename"), file);
        EXPECT_EQ(node.counts.at("maxTextureSize"), 2u);
        // Image storing is timed for a text glTF alone, where the images become files of their
        // own. In a GLB they go into the binary chunk and the entry must be absent.
        EXPECT_EQ(node.reals.count("t_storeImages"), binary ? 0u : 1u);
        ASSERT_EQ(node.children.size(), 1u);
        EXPECT_EQ(node.children[0].name, "image");
        // The quad's image is 2 x 2 pixels, which is also why the largest texture size above is 2.
        EXPECT_EQ(node.children[0].counts.at("width"), 2u);
        EXPECT_EQ(node.children[0].counts.at("height"), 2u);
        EXPECT_FALSE(node.children[0].strings.at("file").empty());
    }
}

TEST(GltfExport, SeparateOcclusionMapUndoesThePackingWithoutTouchingTheSource) {
    test::ScratchDirectory dir("gltf_orm");
    Asset source = texturedQuad();
    Material& m = *source.materials[0];
    auto packed = std::make_shared<TextureImage>(2, 2, TextureImage::RGB8, TextureImage::kFormatMask);
    // All three channel images share this one PNG as their source, which is what lets the exporter
    // write a single packed texture.
    auto png = std::make_shared<std::vector<std::uint8_t>>();
    ASSERT_TRUE(TextureIO::encodePngToBuffer(*png, packed->imageNoLoad(), 0, true));
    for (AttributeSlot slot : {Occlusion, Roughness, Metallic}) {
        auto channel = std::make_shared<TextureImage>(2, 2, TextureImage::R8, TextureImage::kFormatMask);
        // The mask picks the channel of the PNG: 1 is red for occlusion, 2 green for roughness and
        // 4 blue for metallic, as glTF lays them out.
        channel->setSource(png, "png", 1 << (slot == Occlusion ? 0 : slot == Roughness ? 1 : 2));
        m.setTexture(slot, std::make_shared<Texture>(channel, TextureSampler{}), 0, TextureTransform{});
    }
    m.packedLayout = Material::OcclusionRoughnessMetallic;

    // Exports with the setting on or off and returns the texture indices for metallic-roughness
    // and occlusion. The setting goes back to false right after the export, before anything else
    // can fail.
    const auto texturesOf = [&](bool separate) {
        getBoolSetting(BoolSettingId::ExportForceSeparateOcclusionMap)->value = separate;
        test::CapturedLog log;
        EXPECT_TRUE(exportGLTF(source, dir.file("orm.glb"), dir.path(), true, false, noCompression())) << log.text();
        getBoolSetting(BoolSettingId::ExportForceSeparateOcclusionMap)->value = false;
        EXPECT_VALID(dir.file("orm.glb"));
        picojson::object json = glbJson(readFile(dir.file("orm.glb")));
        const picojson::object& material = json["materials"].get<picojson::array>()[0].get<picojson::object>();
        const double mr = material.at("pbrMetallicRoughness").get("metallicRoughnessTexture").get("index").get<double>();
        const double occlusion = material.at("occlusionTexture").get("index").get<double>();
        return std::make_pair(mr, occlusion);
    };
    const auto packedRefs = texturesOf(false);
    EXPECT_EQ(packedRefs.first, packedRefs.second) << "one occlusion-roughness-metallic texture";
    const auto separateRefs = texturesOf(true);
    // Different indices mean that occlusion got a texture of its own, although the asset still
    // describes a packed layout.
    EXPECT_NE(separateRefs.first, separateRefs.second);
    EXPECT_EQ(m.packedLayout, Material::OcclusionRoughnessMetallic);
    // Compares the pointers, not the content: the asset must still hold the very same source
    // buffer.
    EXPECT_EQ(m.getTexture(Occlusion)->image->source.data, png) << "the exported asset keeps its sources";
}

TEST(GltfExport, MaterialExtensionsAreListedInTheirFixedOrder) {
    test::ScratchDirectory dir("gltf_extensions");
    Asset source = texturedQuad();
    // The values are set in another order than the list expected below, so the order must come
    // from the writer. The Specular colour is what brings in the specular-glossiness extension.
    source.materials[0]->setValue(Ior, {1.5, 0, 0, 0});
    source.materials[0]->setValue(Clearcoat, {0.5, 0, 0, 0});
    source.materials[0]->setValue(Specular, {0.2, 0.2, 0.2, 0});
    source.lights.push_back(Light{});
    source.root.children[0].lightIndex = 0;
    test::CapturedLog log;
    ASSERT_TRUE(exportGLTF(source, dir.file("e.glb"), dir.path(), true, false, noCompression())) << log.text();
    EXPECT_VALID(dir.file("e.glb"));
    picojson::object json = glbJson(readFile(dir.file("e.glb")));
    EXPECT_EQ(picojson::value(json["extensionsUsed"]).serialize(),
              R"(["KHR_materials_pbrSpecularGlossiness","KHR_materials_clearcoat","KHR_materials_ior","KHR_lights_punctual"])");
}

// What glTF-Transform, an independent reader, sees in a file; empty when
// node or the package is not installed.
std::string readWithGltfTransform(const std::string& file) {
    if (!std::filesystem::exists(std::filesystem::path(TSN_NODE_MODULES_DIR) / "@gltf-transform/core") ||
        std::system("node --version > /dev/null 2>&1") != 0)
        return "";
    // NODE_PATH lets the script find the package outside its own folder. The quotes around the
    // file keep a name with a space, such as x y.gltf, as one argument.
    return tsnx::test::commandOutput("NODE_PATH=" TSN_NODE_MODULES_DIR " node " TSN_GLTF_TEST_DIR "/read_gltf_transform.js '" +
                                     file + "'");
}

TEST(GltfExport, AnIndependentReaderSeesTheMaterialExtensionsTransformsAndLights) {
    test::ScratchDirectory dir("gltf_second_reader");
    Asset source = texturedQuad();
    Material& m = *source.materials[0];
    m.setValue(Clearcoat, {0.5, 0, 0, 0});
    // The same texture serves two slots, but the transform set below belongs to the base colour
    // alone, so it must be stored per use and not per texture.
    m.setTexture(ClearcoatRoughness, m.getTexture(BaseColor), 0, TextureTransform{});
    m.setValue(SheenColor, {0.2, 0.3, 0.4, 0});
    m.setValue(SpecularValue, {0.5, 0, 0, 0});
    m.setValue(Transmission, {0.25, 0, 0, 0});
    m.setValue(Thickness, {0.1, 0, 0, 0});
    m.setValue(Ior, {1.4, 0, 0, 0});
    TextureTransform moved;
    moved.scale[0] = 2;
    m.getTextureInstance(BaseColor)->setTransform(0, moved);
    auto second = std::make_shared<Material>();
    second->name = "glossy";
    // Diffuse and glossiness make the second material a specular-glossiness one, while the first
    // stays metallic-roughness with extensions on top.
    second->setValue(Diffuse, {0.5, 0.5, 0.5, 1});
    second->setValue(Glossiness, {0.7, 0, 0, 0});
    source.materials.push_back(second);
    // One material index per triangle: the first is painted, the second glossy. Without this the
    // second material would have no face.
    source.meshes[0]->faceMaterials.append(std::vector<std::uint32_t>{0, 1}.data(), 2);
    source.lights.push_back(Light{});
    source.root.children[0].lightIndex = 0;

    for (const char* name : {"x.glb", "x y.gltf"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.file(name);
        test::CapturedLog log;
        ASSERT_TRUE(exportGLTF(source, file, dir.path(), std::string(name).ends_with(".glb"), false, noCompression()))
            << log.text();
        EXPECT_VALID(file);
        const std::string seen = readWithGltfTransform(file);
        // Without the outside reader the validator's verdict is all that is checked; the test does
        // not fail for a missing tool.
        if (seen.empty()) continue;
        // The list covers the whole file, so it joins the extensions of both materials, the light
        // and the texture transform. The lines after it show that each material carries just its
        // own.
        EXPECT_NE(seen.find("extensions KHR_lights_punctual KHR_materials_clearcoat KHR_materials_ior "
                            "KHR_materials_pbrSpecularGlossiness KHR_materials_sheen KHR_materials_specular "
                            "KHR_materials_transmission KHR_materials_volume KHR_texture_transform\n"),
                  std::string::npos) << seen;
        EXPECT_NE(seen.find("material 0 painted KHR_materials_clearcoat KHR_materials_ior KHR_materials_sheen "
                            "KHR_materials_specular KHR_materials_transmission KHR_materials_volume\n"),
                  std::string::npos) << seen;
        EXPECT_NE(seen.find("material 1 glossy KHR_materials_pbrSpecularGlossiness\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("lights 1\n"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("failed"), std::string::npos) << seen;
    }
}

// The resolver is a plain function and cannot capture a local stream, so it reaches the test's
// stream through this pointer. It must be set for as long as the target named capture is in use.
std::ostringstream* capturedProgress = nullptr;
std::ostream& progressCapture(const std::string& target) {
    return target == "capture" ? static_cast<std::ostream&>(*capturedProgress) : nullStream();
}

// The KTX2 images of a GLB are encoded side by side with progress lines, and
// each is what encoding it alone on one thread gives.
TEST(GltfExport, GlbKtx2ImagesReportProgressAndMatchALoneEncoding) {
    test::ScratchDirectory dir("gltf_ktx_glb");
    Asset source = texturedQuad();
    StringSetting* format = getStringSetting(StringSettingId::ExportBaseColorMapFormat);
    const std::string savedFormat = format->value;
    format->value = "ktx2";
    std::ostringstream lines;
    capturedProgress = &lines;
    setLogTargetResolver(&progressCapture);
    setProgressLogTarget("capture");
    test::CapturedLog log;
    // The result is kept and asserted further down, so the log target, the resolver and the format
    // are restored even when the export fails. Otherwise later tests would log through a pointer
    // to a stream that is gone.
    const bool exported = exportGLTF(source, dir.file("quad.glb"), dir.path(), true, false, noCompression());
    setProgressLogTarget("none");
    setLogTargetResolver(nullptr);
    capturedProgress = nullptr;
    format->value = savedFormat;
    ASSERT_TRUE(exported) << log.text();
    // There is one image to encode, so progress goes to 100 in a single line.
    EXPECT_EQ(lines.str(), "update \"100\"\n");

    const std::vector<std::uint8_t> glb = readFile(dir.file("quad.glb"));
    picojson::object json = glbJson(glb);
    const picojson::object& image = json["images"].get<picojson::array>()[0].get<picojson::object>();
    EXPECT_EQ(image.at("mimeType").get<std::string>(), "image/ktx2");
    const auto& view = json["bufferViews"].get<picojson::array>()[std::size_t(image.at("bufferView").get<double>())].get<picojson::object>();
    const std::size_t bin = 20 + u32(glb, 12) + 8;
    const std::size_t offset = std::size_t(view.at("byteOffset").get<double>());
    const std::size_t length = std::size_t(view.at("byteLength").get<double>());
    std::vector<std::uint8_t> alone;
    // Encodes the pixels of the source asset again, outside the exporter, to get the bytes to
    // compare with.
    TextureImage& pixels = *source.materials[0]->getTexture(BaseColor)->image;
    ASSERT_TRUE(TextureIO::encodeKtx2ToBuffer(alone, pixels.image(), ExportBaseColor, false, true));
    // The lengths must agree first, as the comparison below reads that many bytes from both
    // buffers.
    ASSERT_EQ(length, alone.size());
    EXPECT_EQ(std::memcmp(glb.data() + bin + offset, alone.data(), length), 0);
}

} // namespace
} // namespace tsnx
