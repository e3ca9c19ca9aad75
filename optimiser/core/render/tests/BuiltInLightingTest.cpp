#include "render/BuiltInLighting.h"
#include "render/ShadingContext.h"

#include "image/TexelAccess.h"

#include <gtest/gtest.h>

namespace tsn {
namespace {

double faceByteAverage(const TextureView& face) {
    double sum = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(face.data);
    for (std::uint64_t i = 0; i < 3 * face.width * face.height; ++i) sum += bytes[i];
    return sum / double(3 * face.width * face.height);
}

TEST(BuiltInLightingTest, LevelsFacesAndBrightness) {
    const ShadingContext context(nullptr, nullptr, RayCamera{});
    const CubeMap& specular = context.specularEnvironment;
    ASSERT_EQ(specular.levels.size(), 8u);
    ASSERT_EQ(context.sheenEnvironment.levels.size(), 8u);
    ASSERT_EQ(context.irradianceEnvironment.levels.size(), 1u);
    for (std::size_t level = 0; level < 8; ++level) {
        for (const TextureView& face : specular.levels[level]) {
            EXPECT_EQ(face.width, 128u >> level);
            EXPECT_EQ(face.format, RGB8);
            EXPECT_EQ(face.directRows, 0);
            EXPECT_EQ(face.wrapS, WrapClamp);
        }
    }
    EXPECT_EQ(context.irradianceEnvironment.levels[0][0].width, 64u);
    // Level 0: sides and floor about 145 on average, the roof face brighter.
    for (int face : {0, 1, 3, 4, 5}) {
        EXPECT_NEAR(faceByteAverage(specular.levels[0][std::size_t(face)]), 147.0, 8.0) << face;
    }
    EXPECT_NEAR(faceByteAverage(specular.levels[0][2]), 165.0, 8.0);

    // Level 7 is one texel per face: a lookup returns that face's colour.
    const double up[3] = {0, 1, 0};
    const Color roof = sampleCubeMap(specular, up, 7.0, false);
    EXPECT_EQ(roof, fetchTexel(specular.levels[7][2], 0));
    // The sheen environment is black at roughness 0.
    const double side[3] = {1, 0.2, 0.1};
    const Color sheen = sampleCubeMap(context.sheenEnvironment, side, 0.0, false);
    EXPECT_EQ(sheen.r + sheen.g + sheen.b, 0.0);
    EXPECT_GT(sampleCubeMap(context.sheenEnvironment, side, 7.0, false).r, 0.0);

    // The table: full scale and no bias head-on at roughness 0, bias at grazing angles.
    const TextureView& table = context.brdfTable;
    EXPECT_EQ(table.width, 512u);
    EXPECT_EQ(table.directRows, 1);
    const Color headOn = sampleBilinear(table, 1.0, 0.0);
    EXPECT_GT(headOn.r, 0.95);
    EXPECT_LT(headOn.g, 0.05);
    const Color grazing = sampleBilinear(table, 0.0, 0.0);
    EXPECT_GT(grazing.g, grazing.r);
}

} // namespace
} // namespace tsn
