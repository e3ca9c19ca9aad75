// The exported bytes of a fixed scene, pinned by digest: changes to the
// writer's speed must not change a single byte of what it writes.
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfFixedScene.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tsnx {
namespace {

// FNV-1a, 64 bits, as hexadecimal text.
std::string digestOfFile(const std::string& path) {
    // Binary mode keeps line endings as they are on disk; translated ones would change both the
    // size and the hash.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // The cast matters where char is signed: a byte of 0x80 or more would be sign-extended and
    // flip the upper bits of the hash.
    for (char c : bytes) hash = (hash ^ std::uint8_t(c)) * 0x100000001b3ull;
    char text[40];
    // The size stands before the hash, so a mismatch shows at once whether the length changed or
    // just the content.
    std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(hash));
    return text;
}

TEST(GltfExportBytes, FixedSceneIsWrittenByteForByteAsBefore) {
    struct Case {
        const char* file;
        bool binary;
        int compression;
        bool faceOrder;
        const char* digest;
        const char* binaryDigest; // the .data.bin of a .gltf
    };
    // The first two digests share the size 8988 but not the hash: the face order moves bytes
    // around without adding any.
    const Case cases[] = {
        {"plain.glb", true, 0, false, "8988:ec015ea17c80feb3", ""},
        {"ordered.glb", true, 0, true, "8988:423ffad93bef014b", ""},
        {"draco.glb", true, 1, false, "7892:62ad83712a2f6e6d", ""},
        {"scene.gltf", false, 0, true, "7034:d077acfb6b57a6be", "5020:df928054aef35614"},
    };
    test::ScratchDirectory dir("gltf_bytes");
    const Asset scene = test::fixedScene();
    auto* faceOrder = getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder);
    const bool savedFaceOrder = faceOrder->value;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GeoCompressionOptions compression;
        compression.method = c.compression;
        // The exporter takes the face order from this setting and not from an argument, so it is
        // set before each export.
        faceOrder->value = c.faceOrder;
        test::CapturedLog log;
        ASSERT_TRUE(exportGLTF(scene, dir.file(c.file), dir.path(), c.binary, false, compression)) << log.text();
        EXPECT_EQ(digestOfFile(dir.file(c.file)), c.digest);
        // A text glTF keeps its geometry in a second file, which needs a digest of its own.
        if (!c.binary) {
            EXPECT_EQ(digestOfFile(dir.file("scene.data.bin")), c.binaryDigest);
        }
    }
    // Shows that the pinned scene really exercises these attributes; a digest alone would not
    // tell.
    std::ifstream in(dir.file("scene.gltf"));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* name : {"TANGENT", "TEXCOORD_1", "COLOR_0", "JOINTS_0", "WEIGHTS_0", "KHR_lights_punctual"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " is written";

    // What the reader makes of the file, written again.
    Asset back;
    test::CapturedLog log;
    ASSERT_TRUE(importGLTF(dir.file("plain.glb"), back, true)) << log.text();
    // The last case left the setting on. The second export is 9096 bytes against 8988 for the
    // first, so reading and writing again is pinned separately and not expected to reproduce the
    // file.
    faceOrder->value = false;
    GeoCompressionOptions none;
    none.method = 0;
    ASSERT_TRUE(exportGLTF(back, dir.file("again.glb"), dir.path(), true, false, none)) << log.text();
    EXPECT_EQ(digestOfFile(dir.file("again.glb")), "9096:66bfc2d865ca157f");
    faceOrder->value = savedFaceOrder;
}

} // namespace
} // namespace tsnx
