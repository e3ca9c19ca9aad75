// Quantized, sparse and compressed glTF as the common tools write it
// (gltfpack, glTF-Transform), compared with the uncompressed source after
// import and after a round trip through the GLB writer.
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfSurface.h"
#include "gltf/tests/GltfToolFixtures.h"
#include "gltf/tests/GltfValidator.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>

namespace tsnx {
namespace {

const std::string kData = TSN_GLTF_TEST_DIR "/data/";
const std::string kFormats = TSN_GLTF_TEST_DIR "/../../";

TEST(GltfCompressedImport, ToolFixturesMatchTheirSourceBeforeAndAfterARoundTrip) {
    test::ScratchDirectory dir("gltf_compressed");
    for (const test::ToolFixture& fixture : test::kToolFixtures) {
        SCOPED_TRACE(fixture.file);
        test::CapturedLog log;
        Asset source, imported;
        ASSERT_TRUE(importGLTF(kFormats + test::toolFixtureSource(fixture), source, true)) << log.text();
        ASSERT_TRUE(importGLTF(kData + fixture.file, imported, true)) << log.text();
        EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("Unsupported extension"), std::string::npos) << log.text();
        // The bits a Draco stream stored its attributes with: Draco's own
        // quantisation, or the 16-bit integers of a stream written after
        // quantising; nothing for the other encodings.
        const std::string file = fixture.file;
        const bool ownBits = file.find("_gt_draco") != std::string::npos;
        const bool integers = file.find("quantize_draco") != std::string::npos;
        EXPECT_EQ(imported.dracoQuantization.position, ownBits ? fixture.positionBits : integers ? 16 : 0);
        EXPECT_EQ(imported.dracoQuantization.normal, ownBits ? fixture.normalBits : integers ? 16 : 0);
        EXPECT_EQ(imported.dracoQuantization.uv, ownBits ? fixture.uvBits : integers ? 16 : 0);
        // The helmet's skin weights: glTF-Transform's 12 generic bits, or the
        // bytes they were quantised to; no stream holds tangents or colours.
        const bool skinned = std::string(fixture.source) == "helmet" && (ownBits || integers);
        EXPECT_EQ(imported.dracoQuantization.weights, !skinned ? -1 : ownBits ? 12 : 8);
        EXPECT_EQ(imported.dracoQuantization.tangent, -1);
        EXPECT_EQ(imported.dracoQuantization.color, -1);
        const test::WorldTriangles expected(source);
        const test::Tolerances tol =
            test::quantizationTolerances(expected, fixture.positionBits, fixture.normalBits, fixture.uvBits);
        test::expectSameSurface(expected, test::WorldTriangles(imported), tol, "import");

        const std::string out = dir.file(std::string("out_") + fixture.file);
        ASSERT_TRUE(exportGLTF(imported, out, dir.path(), true, false, GeoCompressionOptions())) << log.text();
        EXPECT_VALID(out);
        Asset again;
        ASSERT_TRUE(importGLTF(out, again, true)) << log.text();
        test::expectSameSurface(expected, test::WorldTriangles(again), tol, "round trip");
    }
}

} // namespace
} // namespace tsnx
