// The parts of glTF 2.0 and its extensions that files of the common tools
// rely on, on small hand-made documents: every quantized component type,
// sparse accessors, EXT_meshopt_compression's checks, required extensions,
// deep nesting; and the KTX2 textures of a .gltf export.
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfTestDocuments.h"
#include "gltf/tests/GltfValidator.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

namespace tsnx {
namespace {

// Feeds the importer documents assembled for each case, then compares the mesh values or searches
// the captured log for the expected message. The triangle builders return complete GLB bytes for
// importGlb, while importText takes the JSON alone. The meshopt cases start from a stored file,
// which glbParts takes apart; one JSON member is changed and the file is put together again around
// the same binary chunk. The last test goes the other way: it imports a model, exports it to a
// scratch directory, inspects the written files and reads one of them back.
const std::string kCorpus = TSN_GLTF_TEST_DIR "/../fuzz/corpus/";
const std::string kData = TSN_GLTF_TEST_DIR "/data/";

bool importGlb(const std::vector<std::uint8_t>& glb, Asset& asset) {
    return importGLTFFromMemory(glb.data(), glb.size(), asset, true, "", false);
}

// Makes the same call as importGlb but passes false where that passes true, so the bytes are taken
// as JSON text and not as a GLB container.
bool importText(const std::string& json, Asset& asset) {
    return importGLTFFromMemory(reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), asset, false, "", false);
}

// A file that cannot be opened gives an empty vector and no error, so a wrong path shows up in the
// caller.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Converts each double to T before appending it. The values must fit T, because converting an
// out-of-range double to an integer is undefined in C++: 65535 fits std::uint16_t, 65536 does not.
template <typename T>
void appendAs(std::vector<std::uint8_t>& out, const std::vector<double>& values) {
    for (double v : values) test::appendValues<T>(out, {T(v)});
}

// Raw components of one type, padded per element to 4 bytes as vertex
// attributes must be.
std::vector<std::uint8_t> packed(int componentType, int components, const std::vector<double>& values) {
    std::vector<std::uint8_t> out;
    // The division ignores an incomplete last element. Each element starts at a multiple of 4
    // because the one before it was padded: three bytes take 4, three shorts take 8, and two
    // shorts need no filler.
    for (std::size_t e = 0; e < values.size() / std::size_t(components); ++e) {
        const std::vector<double> element(values.begin() + std::ptrdiff_t(e) * components,
                                          values.begin() + std::ptrdiff_t(e + 1) * components);
        // The four cases are signed and unsigned bytes, then signed and unsigned shorts; any other
        // type is written as float.
        switch (componentType) {
        case 5120: appendAs<std::int8_t>(out, element); break;
        case 5121: appendAs<std::uint8_t>(out, element); break;
        case 5122: appendAs<std::int16_t>(out, element); break;
        case 5123: appendAs<std::uint16_t>(out, element); break;
        default: appendAs<float>(out, element); break;
        }
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// One triangle with float positions (unless the attribute under test is
// POSITION), unsigned-short indices, float normals (unless under test), and
// the attribute under test.
struct QuantizedCase {
    // quantizedTriangle stores TEXCOORD_0 as VEC2, TANGENT as VEC4 and any other name as VEC3, so
    // the stored list needs 6, 12 or 9 values.
    const char* attribute;
    int componentType;
    bool normalized;
    std::vector<double> stored;   // three elements
    std::vector<double> expected; // what the mesh holds for them
};

std::vector<std::uint8_t> quantizedTriangle(const QuantizedCase& c) {
    const char* type = std::string(c.attribute) == "TEXCOORD_0" ? "VEC2" : std::string(c.attribute) == "TANGENT" ? "VEC4" : "VEC3";
    // Takes the digit from the type name: for VEC3, '3' - '0' gives 3.
    const int components = type[3] - '0';
    std::vector<std::uint8_t> bin = test::triangleBin(); // positions at 0, indices at 36
    test::appendValues<float>(bin, {0, 0, 1, 0, 0, 1, 0, 0, 1}); // normals at 44
    // 44 + 36 = 80, where the view of the attribute under test begins.
    const std::size_t at = bin.size();
    const std::vector<std::uint8_t> data = packed(c.componentType, components, c.stored);
    bin.insert(bin.end(), data.begin(), data.end());
    // There are three elements, so a third of the padded data is the distance between them: 4 for
    // a VEC3 of bytes, 8 for a VEC3 of shorts.
    const std::size_t stride = data.size() / 3;
    const bool position = std::string(c.attribute) == "POSITION", normal = std::string(c.attribute) == "NORMAL";
    // The data under test is accessor 3. For POSITION or NORMAL it takes the place of the float
    // accessor 0 or 2, because a primitive can name an attribute once; another attribute is added
    // beside both.
    std::string attributes = std::string("\"POSITION\":") + (position ? "3" : "0");
    attributes += std::string(",\"NORMAL\":") + (normal ? "3" : "2");
    if (!position && !normal) attributes += std::string(",\"") + c.attribute + "\":3";
    const std::string json =
        R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_mesh_quantization"],"extensionsRequired":["KHR_mesh_quantization"],)"
        R"("buffers":[{"byteLength":)" + std::to_string(bin.size()) + "}]," +
        R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":8},)"
        R"({"buffer":0,"byteOffset":44,"byteLength":36},{"buffer":0,"byteOffset":)" + std::to_string(at) +
        R"(,"byteLength":)" + std::to_string(data.size()) + R"(,"byteStride":)" + std::to_string(stride) + "}]," +
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":3,"componentType":)" + std::to_string(c.componentType) +
        R"(,"normalized":)" + (c.normalized ? "true" : "false") + R"(,"count":3,"type":")" + type + R"("}],)"
        R"("meshes":[{"primitives":[{"attributes":{)" + attributes + R"(},"indices":1}]}],)"
        R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
    return test::makeGlb(json, bin);
}

TEST(GltfQuantized, EveryComponentTypeAndNormalisationGivesTheValuesGltfDefines) {
    const double s16 = 16384.0 / 32767.0;
    // Normalized signed values are divided by 127 or 32767 and clamped at -1, so -128 and -127
    // both give -1; unsigned ones are divided by 255 or 65535. With the flip, a normalized byte v
    // of -127 becomes 1 - (-1) = 2, and a plain v of 5 becomes -4.
    const QuantizedCase cases[] = {
        // Positions: plain integers, or fractions when normalized.
        {"POSITION", 5120, true, {-128, 127, 0, -127, 0, 64, 0, 0, 0}, {-1, 1, 0, -1, 0, 64.0 / 127.0, 0, 0, 0}},
        {"POSITION", 5120, false, {-128, 127, 0, -1, 0, 2, 0, 0, 0}, {-128, 127, 0, -1, 0, 2, 0, 0, 0}},
        {"POSITION", 5121, true, {255, 0, 51, 0, 255, 0, 0, 0, 0}, {1, 0, 0.2, 0, 1, 0, 0, 0, 0}},
        {"POSITION", 5121, false, {255, 0, 51, 0, 255, 0, 0, 0, 0}, {255, 0, 51, 0, 255, 0, 0, 0, 0}},
        {"POSITION", 5122, true, {-32768, 32767, 16384, 0, 0, 0, 1, 0, 0}, {-1, 1, s16, 0, 0, 0, 1.0 / 32767.0, 0, 0}},
        {"POSITION", 5122, false, {-32768, 32767, 16384, 0, 0, 0, 1, 0, 0}, {-32768, 32767, 16384, 0, 0, 0, 1, 0, 0}},
        {"POSITION", 5123, true, {65535, 0, 0, 0, 65535, 0, 0, 0, 65535}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"POSITION", 5123, false, {65535, 0, 0, 0, 65535, 0, 0, 0, 65535}, {65535, 0, 0, 0, 65535, 0, 0, 0, 65535}},
        // Normals are normalized signed bytes or shorts.
        {"NORMAL", 5120, true, {0, 0, 127, 0, -127, 0, -128, 0, 0}, {0, 0, 1, 0, -1, 0, -1, 0, 0}},
        {"NORMAL", 5122, true, {0, 0, 32767, 0, -32767, 0, 32767, 0, 0}, {0, 0, 1, 0, -1, 0, 1, 0, 0}},
        // Texture coordinates of every integer type, normalized or not; the
        // mesh stores 1 - v.
        {"TEXCOORD_0", 5120, true, {127, -127, 0, 127, 0, 0}, {1, 2, 0, 0, 0, 1}},
        {"TEXCOORD_0", 5121, false, {1, 2, 3, 4, 0, 0}, {1, -1, 3, -3, 0, 1}},
        {"TEXCOORD_0", 5122, false, {-2, 5, 7, 1, 0, 0}, {-2, -4, 7, 0, 0, 1}},
        {"TEXCOORD_0", 5123, true, {65535, 65535, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 1}},
    };
    for (const QuantizedCase& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.componentType) + (c.normalized ? " normalized" : ""));
        Asset asset;
        test::CapturedLog log;
        ASSERT_TRUE(importGlb(quantizedTriangle(c), asset)) << log.text();
        ASSERT_EQ(asset.meshes.size(), 1u);
        const Mesh& mesh = *asset.meshes[0];
        const std::string name = c.attribute;
        // Picks the array in which the attribute ends up. A name other than POSITION or NORMAL is
        // compared with the first UV set, so tangents need their own test.
        const tsn::DoubleVector& values =
            name == "POSITION" ? *mesh.positions : name == "NORMAL" ? mesh.normals : *mesh.getUVSet(0);
        // A size mismatch has to stop the test here, since the loop below indexes both arrays with
        // the same k.
        ASSERT_EQ(values.size(), c.expected.size());
        // The tolerance is finer than float precision: 0.2 held as a float is off by about 3e-9,
        // so the scaling has to be done in double.
        for (std::size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(values[k], c.expected[k], 1e-12) << k;
    }
}

TEST(GltfQuantized, ByteTangentsGiveTheirDirectionAndSign) {
    // The expected list stays empty because quantizedTriangle does not read it. The fourth
    // component of each element is the sign: -127 gives -1 and 127 gives 1.
    const QuantizedCase tangents{"TANGENT", 5120, true, {127, 0, 0, -127, 0, 127, 0, 127, 127, 0, 0, 127}, {}};
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importGlb(quantizedTriangle(tangents), asset)) << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    const Mesh& mesh = *asset.meshes[0];
    // The mesh keeps three components per tangent; the sign shows in the bitangent instead.
    EXPECT_EQ(mesh.tangents.vec(), (std::vector<double>{1, 0, 0, 0, 1, 0, 1, 0, 0}));
    // Normal (0, 0, 1): w (n x t) is (0, -1, 0) for the first, (-1, 0, 0)
    // for the second and (0, 1, 0) for the third.
    EXPECT_EQ(mesh.bitangents.vec(), (std::vector<double>{0, -1, 0, -1, 0, 0, 0, 1, 0}));
}

// A triangle whose POSITION accessor (index 0) is sparse over base data or
// over zeros; the sparse indices are in view 2, the values in view 3.
std::vector<std::uint8_t> sparseTriangle(bool withBase, const std::string& sparse, std::size_t count = 3) {
    std::vector<std::uint8_t> bin = test::triangleBin();
    test::appendValues<std::uint16_t>(bin, {1, 2});       // 44: sparse indices
    test::appendValues<float>(bin, {5, 0, 0, 0, 5, 0}); // 48: sparse values
    test::appendValues<std::uint16_t>(bin, {2, 1});       // 72: indices out of order
    // Without a base the accessor has no bufferView member, and glTF then starts from zeros. The
    // count is set apart from the data, so a case can make it disagree with the views.
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":76}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":8},)"
        R"({"buffer":0,"byteOffset":44,"byteLength":4},{"buffer":0,"byteOffset":48,"byteLength":24},)"
        R"({"buffer":0,"byteOffset":72,"byteLength":4}],)"
        R"("accessors":[{)" + std::string(withBase ? R"("bufferView":0,)" : "") +
        R"("componentType":5126,"count":)" + std::to_string(count) + R"(,"type":"VEC3","sparse":)" + sparse + "}," +
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
        R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
    return test::makeGlb(json, bin);
}

// Writes its arguments unchecked, so descriptions that do not fit their data can be built too.
// valueOffset counts bytes from the start of the value view.
std::string sparseOf(int count, int indexView, int indexType, int valueView, int valueOffset = 0) {
    return R"({"count":)" + std::to_string(count) + R"(,"indices":{"bufferView":)" + std::to_string(indexView) +
           R"(,"componentType":)" + std::to_string(indexType) + R"(},"values":{"bufferView":)" + std::to_string(valueView) +
           R"(,"byteOffset":)" + std::to_string(valueOffset) + "}}";
}

TEST(GltfSparse, ValuesReplaceTheBaseDataOrZerosAtTheirIndices) {
    for (const bool withBase : {true, false}) {
        SCOPED_TRACE(withBase ? "over base data" : "over zeros");
        Asset asset;
        test::CapturedLog log;
        // View 2 names vertices 1 and 2, and view 3 supplies (5, 0, 0) and (0, 5, 0) for them.
        ASSERT_TRUE(importGlb(sparseTriangle(withBase, sparseOf(2, 2, 5123, 3)), asset)) << log.text();
        ASSERT_EQ(asset.meshes.size(), 1u);
        // Vertex 0 keeps the base (0, 0, 0) either way; 1 and 2 are replaced.
        EXPECT_EQ(asset.meshes[0]->positions->vec(), (std::vector<double>{0, 0, 0, 5, 0, 0, 0, 5, 0}));
    }
}

TEST(GltfSparse, RangesAndIndicesOutsideTheirDataAreRefused) {
    struct Case {
        const char* what;
        bool withBase;
        std::string sparse;
        std::size_t count;
    };
    // The numbers behind the cases: view 4 lists 2 before 1; index 2 meets a count of 2; 24 bytes
    // of values from offset 4 end at 28 in a view of 24; three unsigned shorts need 6 bytes of a
    // 4-byte view; the views run from 0 to 4, so 9 is missing; and 100000000 vertices of three
    // floats would take 1.2 billion bytes.
    const Case cases[] = {
        {"indices out of order", true, sparseOf(2, 4, 5123, 3), 3},
        {"an index at the count", false, sparseOf(2, 2, 5123, 3), 2},
        {"values past their view", true, sparseOf(2, 2, 5123, 3, 4), 3},
        {"indices past their view", true, sparseOf(3, 2, 5123, 3), 3},
        {"a missing index view", true, sparseOf(1, 9, 5123, 3), 3},
        {"count 0", true, sparseOf(0, 2, 5123, 3), 3},
        {"float indices", true, sparseOf(1, 3, 5126, 3), 3},
        {"a base too large for the zeros allowed", false, sparseOf(2, 2, 5123, 3), 100000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        test::CapturedLog log;
        // A sparse accessor that cannot be read fails the import as a whole.
        EXPECT_FALSE(importGlb(sparseTriangle(c.withBase, c.sparse, c.count), asset));
        // Checks the start that the messages share, not the reason that follows it.
        EXPECT_NE(log.text().find("ERROR: Cannot load glTF model: sparse accessor 0 cannot be read: "), std::string::npos)
            << log.text();
    }
}

// A GLB's JSON, parsed, and its BIN chunk.
struct GlbParts {
    picojson::value json;
    std::vector<std::uint8_t> bin;
};

// Expects a GLB with the JSON chunk first and the BIN chunk right behind it. The lengths come from
// the chunk headers, so the returned binary data includes any padding counted there.
GlbParts glbParts(const std::string& path) {
    const std::vector<std::uint8_t> glb = readFile(path);
    // Reads a little-endian number. Each byte is widened to unsigned first, because a byte of 128
    // or more shifted by 24 would not fit a signed int.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(glb[at]) | std::uint32_t(glb[at + 1]) << 8 | std::uint32_t(glb[at + 2]) << 16 |
               std::uint32_t(glb[at + 3]) << 24;
    };
    GlbParts parts;
    // Byte 12 follows the file header and holds the length of the JSON. The chunk type takes four
    // more bytes, so the text starts at 20.
    const std::size_t jsonLength = u32(12);
    // picojson's parse returns an empty string on success. EXPECT is needed because gtest's fatal
    // ASSERT macros work only in functions that return void.
    EXPECT_EQ(picojson::parse(parts.json, std::string(glb.begin() + 20, glb.begin() + 20 + std::ptrdiff_t(jsonLength))), "");
    const std::size_t binAt = 20 + jsonLength;
    parts.bin.assign(glb.begin() + std::ptrdiff_t(binAt + 8), glb.begin() + std::ptrdiff_t(binAt + 8 + u32(binAt)));
    return parts;
}

// gltfpack's -cc output with one change to its JSON.
std::vector<std::uint8_t> changedMeshoptFixture(const std::function<void(picojson::object&)>& change) {
    // The file is read again on every call, so the change of one case cannot reach the next.
    GlbParts parts = glbParts(kData + "armchair_gltfpack_cc.glb");
    change(parts.json.get<picojson::object>());
    // The binary chunk is passed on unchanged, which keeps the byte offsets in the JSON valid even
    // if the new text has another length.
    return test::makeGlb(parts.json.serialize(), parts.bin);
}

// The reference points into doc, so assigning through it edits the document. The view must be one
// that carries the extension: operator[] inserts a null for a missing key, and get then fails on
// its type.
picojson::object& meshoptOfView(picojson::object& doc, std::size_t view) {
    return doc["bufferViews"].get<picojson::array>()[view].get<picojson::object>()["extensions"]
        .get<picojson::object>()["EXT_meshopt_compression"].get<picojson::object>();
}

TEST(GltfMeshopt, UnusableCompressedViewsFailTheImportNamingTheView) {
    struct Case {
        const char* what;
        std::size_t view;
        // Member of the extension object that is overwritten, or added if it is absent.
        const char* member;
        picojson::value value;
        // Has to match the text directly after "cannot be used: ", but the message may go on
        // beyond it.
        const char* reason;
    };
    // A stride of 12 is a multiple of 4 and so meets the general rule for attributes; it is the
    // octahedral filter that refuses it. 143 is 47 * 3 + 2 and leaves two indices over. A count of
    // 4 gives less data than the view's own length promises.
    const Case cases[] = {
        {"unknown mode", 3, "mode", picojson::value("STRIPS"), "unknown mode \"STRIPS\""},
        {"unknown filter", 3, "filter", picojson::value("WAVELET"), "unknown filter \"WAVELET\""},
        {"stride not a multiple of 4", 4, "byteStride", picojson::value(6.0), "byteStride of ATTRIBUTES data"},
        {"octahedral filter on 12 bytes", 3, "byteStride", picojson::value(12.0), "byteStride does not suit"},
        {"index stride 3", 6, "byteStride", picojson::value(3.0), "byteStride of index data"},
        {"triangles not a multiple of 3", 6, "count", picojson::value(143.0), "the count of TRIANGLES data must be a multiple of 3"},
        {"a count the data cannot hold", 4, "count", picojson::value(1e9), "its count exceeds what the compressed data can hold"},
        {"data past its buffer", 4, "byteOffset", picojson::value(1e6), "its compressed data exceeds its buffer"},
        {"the fallback buffer as data", 4, "buffer", picojson::value(1.0), "its compressed data names a missing or fallback buffer"},
        {"a negative length", 4, "byteLength", picojson::value(-4.0), "buffer, byteOffset, byteLength, byteStride or count is missing"},
        {"shorter data than the view", 5, "count", picojson::value(4.0), "the decoded data is shorter than the buffer view"},
        {"corrupt data", 4, "byteLength", picojson::value(40.0), "its compressed data could not be decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        test::CapturedLog log;
        EXPECT_FALSE(importGlb(changedMeshoptFixture([&](picojson::object& doc) { meshoptOfView(doc, c.view)[c.member] = c.value; }),
                               asset));
        // The view's number is part of the expected text, so an error about another view does not
        // satisfy the case.
        const std::string expected = "ERROR: Cannot load glTF model: the EXT_meshopt_compression data of buffer view " +
                                     std::to_string(c.view) + " cannot be used: " + c.reason;
        EXPECT_NE(log.text().find(expected), std::string::npos) << log.text();
    }
}

TEST(GltfImport, RequiredExtensionsTheReaderLacksAreRefusedByName) {
    const std::string scene = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
                              R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}])";
    // The same list goes into both members, because glTF wants a required extension to be listed
    // as used as well.
    const auto document = [&](const std::string& required) {
        return test::triangleDocument(R"("extensionsUsed":)" + required + R"(,"extensionsRequired":)" + required + "," + scene);
    };
    {
        Asset asset;
        test::CapturedLog log;
        // The reader accepts the first name, as the second half of the test shows, so the message
        // must pick out the second one.
        EXPECT_FALSE(importGlb(test::makeGlb(document(R"(["KHR_mesh_quantization","EXT_texture_webp"])"), test::triangleBin()),
                               asset));
        EXPECT_NE(log.text().find("ERROR: Cannot load glTF: the file requires the extension \"EXT_texture_webp\", which "
                                  "this reader does not implement."),
                  std::string::npos)
            << log.text();
        EXPECT_TRUE(asset.meshes.empty());
    }
    Asset asset;
    test::CapturedLog log;
    // The triangle uses none of the four extensions; requiring them by name must not stop the
    // import.
    EXPECT_TRUE(importGlb(test::makeGlb(document(R"(["KHR_mesh_quantization","EXT_meshopt_compression",)"
                                                 R"("KHR_draco_mesh_compression","KHR_texture_basisu"])"),
                                        test::triangleBin()),
                          asset))
        << log.text();
    EXPECT_EQ(asset.meshes.size(), 1u);
}

TEST(GltfImport, DeeplyNestedJsonIsRefusedBeforeAnyParserDescends) {
    // One level is an object holding an array and adds two to the depth. The argument must be at
    // least 1, as 0 would leave "extras" without a value.
    const auto nested = [](int depth) {
        std::string extras;
        for (int i = 0; i < depth; ++i) extras += R"({"a":[)";
        for (int i = 0; i < depth; ++i) extras += "]}";
        return R"({"asset":{"version":"2.0","extras":)" + extras + R"(},"scenes":[{"nodes":[]}],"extensions":{"X":"[[[{{"}})";
    };
    // The limit has to hold for both containers, so the same JSON is read once as text and once
    // inside a GLB.
    for (const bool glb : {false, true}) {
        SCOPED_TRACE(glb ? "GLB" : "text");
        const auto read = [&](const std::string& json, Asset& asset) {
            return glb ? importGlb(test::makeGlb(json), asset) : importText(json, asset);
        };
        {
            Asset asset;
            test::CapturedLog log;
            // 20000 brackets come from the levels and 2 from the document and its asset object. A
            // recursive parser would spend stack on each of them, which is why the depth has a
            // limit.
            EXPECT_FALSE(read(nested(10000), asset));
            EXPECT_NE(log.text().find("ERROR: Cannot load GLTF: the JSON nests arrays and objects more than 512 deep."),
                      std::string::npos)
                << log.text();
        }
        // 254 levels of two brackets each, plus the document's own, and
        // brackets inside strings that do not count.
        Asset asset;
        test::CapturedLog log;
        // 254 * 2 + 2 = 510, just inside the limit of 512; 256 levels would make 514 and go over
        // it.
        EXPECT_TRUE(read(nested(254), asset)) << log.text();
    }
}

TEST(GltfExport, Ktx2TexturesOfAGltfExportCarryKhrTextureBasisu) {
    test::ScratchDirectory dir("gltf_ktx2_export");
    test::CapturedLog log;
    Asset asset;
    ASSERT_TRUE(importGLTF(kCorpus + "armchair_ktx2.glb", asset, true)) << log.text();
    ASSERT_TRUE(exportGLTF(asset, dir.file("chair.gltf"), dir.path(), false, false, GeoCompressionOptions())) << log.text();
    EXPECT_VALID(dir.file("chair.gltf"));

    picojson::value parsed;
    const std::vector<std::uint8_t> text = readFile(dir.file("chair.gltf"));
    ASSERT_EQ(picojson::parse(parsed, std::string(text.begin(), text.end())), "");
    picojson::object& doc = parsed.get<picojson::object>();
    // The extension must be required and not just used: the textures carry no ordinary source to
    // fall back on, as checked below, so a reader without it could not show them.
    for (const char* list : {"extensionsUsed", "extensionsRequired"}) {
        ASSERT_TRUE(doc[list].is<picojson::array>()) << list;
        const picojson::array& names = doc[list].get<picojson::array>();
        EXPECT_NE(std::find(names.begin(), names.end(), picojson::value("KHR_texture_basisu")), names.end()) << list;
    }
    const picojson::array& images = doc["images"].get<picojson::array>();
    int ktxTextures = 0;
    for (const picojson::value& texture : doc["textures"].get<picojson::array>()) {
        const picojson::object& t = texture.get<picojson::object>();
        // Textures without extensions are passed over, and the count after the loop makes sure
        // that the checks below did run.
        if (!t.count("extensions")) continue;
        ++ktxTextures;
        EXPECT_EQ(t.count("source"), 0u);
        // picojson returns numbers as double here, so the index is converted before it is used.
        const double source = t.at("extensions").get("KHR_texture_basisu").get("source").get<double>();
        const picojson::object& image = images.at(std::size_t(source)).get<picojson::object>();
        EXPECT_EQ(image.at("mimeType").get<std::string>(), "image/ktx2");
        const std::string uri = image.at("uri").get<std::string>();
        // Relies on a URI of at least five characters; with a shorter one size() - 5 would wrap
        // round and substr would throw.
        EXPECT_EQ(uri.substr(uri.size() - 5), ".ktx2");
        // The KTX2 bytes of the source are written as they were, not encoded again.
        const GlbParts original = glbParts(kCorpus + "armchair_ktx2.glb");
        // Follows image 0 of the source file to its buffer view, so the first image there has to
        // be the KTX2 one.
        const picojson::value& view = original.json.get("bufferViews").get(std::size_t(
            original.json.get("images").get(0).get("bufferView").get<double>()));
        const auto begin = original.bin.begin() + std::ptrdiff_t(view.get("byteOffset").get<double>());
        const std::vector<std::uint8_t> ktx(begin, begin + std::ptrdiff_t(view.get("byteLength").get<double>()));
        // A KTX2 file has these six characters right after its first byte, which confirms that the
        // right range was cut out before it is compared.
        EXPECT_EQ(std::string(ktx.begin() + 1, ktx.begin() + 7), "KTX 20");
        // The URI serves directly as a file name, which works as long as it contains no percent
        // escapes.
        EXPECT_EQ(readFile(dir.file(uri)), ktx);
    }
    EXPECT_EQ(ktxTextures, 1);

    // And the export reads back with its KTX2 texture.
    Asset again;
    // The last argument is false for this JSON form, where the .glb import above passes true.
    ASSERT_TRUE(importGLTF(dir.file("chair.gltf"), again, false)) << log.text();
    ASSERT_FALSE(again.materials.empty());
    EXPECT_TRUE(again.materials[0]->getTexture(BaseColor));

    // A GLB keeps the KTX2 bytes in its binary chunk the same way.
    ASSERT_TRUE(exportGLTF(asset, dir.file("chair.glb"), dir.path(), true, false, GeoCompressionOptions())) << log.text();
    EXPECT_VALID(dir.file("chair.glb"));
    const GlbParts glb = glbParts(dir.file("chair.glb"));
    // A missing KHR_texture_basisu member comes back as a picojson null, which the check for an
    // object on the next line catches.
    const picojson::value& basisu = glb.json.get("textures").get(0).get("extensions").get("KHR_texture_basisu");
    ASSERT_TRUE(basisu.is<picojson::object>());
    const picojson::value& image = glb.json.get("images").get(std::size_t(basisu.get("source").get<double>()));
    EXPECT_EQ(image.get("mimeType").get<std::string>(), "image/ktx2");
}

} // namespace
} // namespace tsnx
