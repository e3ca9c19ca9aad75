/*
 * Tests how a bake map's value is read from a point on a source triangle: the choice by map kind,
 * texture filtering, the turn into the target's tangent frame and the building of the sample
 * itself. Every test but the wrap-mode one builds its own SamplingScene, and the expected numbers
 * follow from its small inputs. Two tests go through sampleSource; the others call the lower steps
 * directly, so a failure there points at filtering, frames or sample building rather than at the
 * choice of kind.
 */
#include "bake/SourceSampling.h"

#include "BakeTestScenes.h"
#include "image/MipChain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsn {
namespace {

// One source triangle (0,0,0) (1,0,0) (0,1,0) with UV set 0 = (x, y), normals
// tilted towards +x, RGBA vertex colours of 0.5, shown through a rotation
// about z by 90 degrees; and a flat target plate at z = 0 with tangent +x,
// bitangent +y.
struct SamplingScene {
    test::BakeScene source, target;
    // The mesh records point at these member arrays, so a SamplingScene has to stay where it was
    // built: records copied with it would still point into the original.
    DoubleVector normals{0.6, 0, 0.8, 0.6, 0, 0.8, 0.6, 0, 0.8};
    // One index list serves both meshes, as each has a single triangle with corners 0, 1, 2.
    UIntVector corners{0, 1, 2};
    DoubleVector colours{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    DoubleVector targetNormals{0, 0, 1, 0, 0, 1, 0, 0, 1};
    DoubleVector tangents{1, 0, 0, 1, 0, 0, 1, 0, 0}, bitangents{0, 1, 0, 0, 1, 0, 0, 1, 0};
    BakeSources sources;
    SurfaceSample sample;

    SamplingScene() {
        const int mesh = source.addMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        source.setUVs(mesh, {0, 0, 1, 0, 0, 1}, {0, 1, 2});
        MeshRecord& record = source.meshes.at(0);
        record.normalIndices = &corners;
        record.normals = &normals;
        record.tangentIndices = &corners;
        record.tangents = &tangents;
        record.bitangents = &bitangents;
        record.channels[0] = {&colours, 4, 1};
        record.materialIndex = 0;
        // The first four numbers are the image of the x axis, (0, 1, 0), the next four that of y,
        // (-1, 0, 0). The normal becomes 0.6 x (0, 1, 0) + 0.8 x (0, 0, 1) = (0, 0.6, 0.8). It
        // differs from the unrotated one, so the cases can tell whether the instance transform was
        // applied.
        const double rotate[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        source.addInstance(mesh, rotate);
        test::addPlate(target, 0, true);
        MeshRecord& plate = target.meshes.at(0);
        plate.normalIndices = &corners;
        plate.normals = &targetNormals;
        plate.tangentIndices = &corners;
        plate.tangents = &tangents;
        plate.bitangents = &bitangents;
        sources.source = source.caster();
        sources.target = target.caster();
        sample.sourceTriangle = 0;
        sample.material = 0;
        // The weights belong to corners 0 and 1; corner 2 takes the remaining 0.5. The UV is thus
        // 0.25 x (0, 0) + 0.25 x (1, 0) + 0.5 x (0, 1) = (0.25, 0.5), which is set by hand below
        // and must be changed together with the weights.
        sample.w0 = 0.25;
        sample.w1 = 0.25;
        sample.uvs[0][0] = 0.25;
        sample.uvs[0][1] = 0.5;
        sample.uvPresent[0] = true;
        sample.targetTriangle = 0;
        sample.targetWeights[0] = 0.5;
        sample.targetWeights[1] = 0.25;
        sample.signedDistance = -0.3;
    }
};

struct Expected {
    bool has;
    double v[4];
};

void expectOut(const SamplingScene& s, const BakeMap& map, const Expected& e, const char* what) {
    // Starting from zeros lets all four channels be compared: those a kind does not write, and all
    // of them when sampleSource returns false, must still be 0.
    double out[4] = {0, 0, 0, 0};
    EXPECT_EQ(sampleSource(s.sources, s.sample, map, out), e.has) << what;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], e.v[k], 1e-12) << what << " channel " << k;
}

TEST(SourceSamplingTest, DispatchByKind) {
    SamplingScene s;
    ASSERT_TRUE(s.sources.source && s.sources.target);
    TextureBindingArray bindings;
    TextureBinding binding;
    binding.value[0] = 0.2;
    binding.value[1] = 0.4;
    binding.value[2] = 0.6;
    binding.value[3] = 0.8;
    bindings.append(binding);
    const double g = 0.7297400528407231; // 0.5^(1/2.2)
    // The instance turns the source normal (0.6, 0, 0.8) into (0, 0.6, 0.8).

    struct Case {
        const char* what;
        BakeMapKind kind;
        bool withBindings;
        bool withColours;
        std::uint32_t material;
        Expected expected;
    };
    // The trailing zeros tell how many channels a kind writes: one for kind 0, three for kind 2,
    // four for kind 3. Colour channels are raised to 1/2.2 but alpha stays 0.5. Material 7 has no
    // entry in the single-element bindings, so the default is taken, or the vertex colour alone
    // where there is one.
    const Case cases[] = {
        {"kind 0 without bindings", 0, false, false, 0, {true, {0.9, 0, 0, 0}}},
        {"binding without a texture entry", 3, true, false, 0, {true, {0.2, 0.4, 0.6, 0.8}}},
        {"binding times colour", 2, true, true, 0, {true, {0.2 * g, 0.4 * g, 0.6 * g, 0}}},
        {"colour channel alone", 3, false, true, 0, {true, {g, g, g, 0.5}}},
        {"material beyond the bindings", 3, true, false, 7, {true, {0.9, 0.8, 0.7, 0.6}}},
        {"material beyond the bindings, colour", 3, true, true, 7, {true, {g, g, g, 0.5}}},
        {"kind 6 without normal texture", 6, true, false, 0, {true, {0, 0.6, 0.8, 0}}},
        {"kind 8 in the target frame", 8, false, false, 0, {true, {0, 0.6, 0.8, 0}}},
        {"kind 9 without the transform", 9, false, false, 0, {true, {0.6, 0, 0.8, 0}}},
        {"kind 11 inward", 11, false, false, 0, {true, {-0.3, 0, 0, 0}}},
        {"kind 1", 1, true, true, 0, {false, {0, 0, 0, 0}}},
        {"kind 4", 4, true, true, 0, {false, {0, 0, 0, 0}}},
        {"kind 5", 5, true, true, 0, {false, {0, 0, 0, 0}}},
        {"unknown kind", 42, true, true, 0, {false, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        // A fresh map drops the previous case's bindings and colour channel. The sample is shared
        // between cases, so its material has to be set in each pass.
        BakeMap map;
        map.kind = c.kind;
        map.defaultValue = {0.9, 0.8, 0.7, 0.6};
        if (c.withBindings) map.textureBindings = &bindings;
        if (c.withColours) map.vertexAttribute = 0;
        s.sample.material = c.material;
        expectOut(s, map, c.expected, c.what);
    }
}

TEST(SourceSamplingTest, SkippedSourceNormalsGiveTheFlatNormal) {
    SamplingScene s;
    TextureBindingArray bindings;
    TextureBinding binding;
    binding.skipSourceNormals = 1;
    bindings.append(binding);
    BakeMap map;
    map.textureBindings = &bindings;
    // Kind 8 works in the target's frame, yet both kinds expect the same value, because the
    // plate's axes are the world axes.
    for (BakeMapKind kind : {7, 8}) {
        map.kind = kind;
        // Source normal (0, 0.6, 0.8) against the target's (0, 0, 1): cosine
        // 0.8, below 0.85, so the reference itself is taken.
        expectOut(s, map, {true, {0, 0, 1, 0}}, kind == 7 ? "kind 7" : "kind 8");
    }
}

TEST(SourceSamplingTest, TrilinearLevelsFollowTheFootprint) {
    // A 4 x 4 R8 image of 40 with levels of 100 (2 x 2) and 200 (1 x 1).
    std::vector<std::uint8_t> pixels(16, 40);
    TextureView view;
    view.width = 4;
    view.height = 4;
    view.format = R8;
    view.data = pixels.data();
    // The chain starts at level 1, since level 0 is the image itself; levelCount 2 therefore
    // leaves 2 as the highest lod.
    const MipChain chain{MipLevel(4, 100), MipLevel(1, 200)};
    const auto texture = makeShaderTexture(view, &chain);
    ASSERT_EQ(texture->levelCount, 2u);
    struct Case {
        double lod;
        double value;
    };
    // Lod 1.5 lies halfway between 100 and 200, hence 150. Values outside 0 to 2 clamp to the
    // nearest end, and NaN ends at the smallest level.
    for (const Case c : {Case{0, 40}, Case{-3, 40}, Case{1, 100}, Case{1.5, 150}, Case{2, 200}, Case{9, 200},
                         Case{NAN, 200}}) {
        EXPECT_NEAR(sampleShaderTexture(*texture, 0.3, 0.6, c.lod).r, c.value / 255, 1e-12) << c.lod;
    }

    // Through the material value: texelScale (16) x footprint gives the lod.
    SamplingScene s;
    TextureBindingArray bindings;
    TextureBinding binding;
    binding.view = view;
    // A factor of 1 leaves the texel unscaled, and is also the value expected once no texture is
    // sampled.
    binding.value[0] = 1;
    bindings.append(binding);
    BakeMap map;
    map.textureBindings = &bindings;
    map.textures[{view.data, 0}] = texture;
    // The lod is half the base-2 logarithm of the product: footprint 0.5 gives 16 x 0.5 = 8, so 3
    // / 2 = 1.5 and the value 150. Footprint 1/32 gives -0.5, which clamps to level 0. A NaN
    // footprint also ends at level 0, unlike a NaN lod passed directly above.
    for (const Case c : {Case{1.0 / 16, 40}, Case{1.0 / 32, 40}, Case{1.0, 200}, Case{0.5, 150}, Case{NAN, 40}}) {
        s.sample.footprint[0] = c.lod;
        double out[1] = {0};
        sampleMaterialValue(map, s.sample, 1, *s.sources.source, out);
        EXPECT_NEAR(out[0], c.value / 255, 1e-12) << "footprint " << c.lod;
    }
    // A binding UV set beyond the eight samples no texture: the factor.
    bindings.at(0).uvSet = 8;
    double out[1] = {0};
    sampleMaterialValue(map, s.sample, 1, *s.sources.source, out);
    EXPECT_EQ(out[0], 1.0);
}

TEST(SourceSamplingTest, LevelZeroWrapModes) {
    std::uint8_t pixels[3] = {10, 20, 90};
    TextureView view;
    view.width = 3;
    view.height = 1;
    view.format = R8;
    view.data = pixels;
    view.wrapS = WrapRepeat;
    // Texel centres lie at 1/6, 1/2 and 5/6, so u = 0 falls midway between texel 0 and its left
    // neighbour. Repeat takes texel 2 as that neighbour, (90 + 10) / 2 = 50; clamp takes texel 0
    // again, which leaves 10.
    EXPECT_NEAR(sampleShaderLevel(*makeShaderTexture(view, nullptr), 0, 0.0, 0.5).r, 50.0 / 255, 1e-12);
    view.wrapS = WrapClamp;
    EXPECT_NEAR(sampleShaderLevel(*makeShaderTexture(view, nullptr), 0, 0.0, 0.5).r, 10.0 / 255, 1e-12);
}

TEST(SourceSamplingTest, TangentSpaceAndSingularFrames) {
    SamplingScene s;
    // The input has length sqrt(2) and the frame is the identity, so only the normalisation
    // changes it.
    const Vector3 n = toTangentSpace({0, 1, 1}, *s.sources.target, 0, 0.5, 0.25);
    EXPECT_NEAR(n[0], 0, 1e-12);
    EXPECT_NEAR(n[1], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(n[2], std::sqrt(0.5), 1e-12);
    // A target without tangents has a zero frame: the flat normal.
    test::BakeScene bare;
    test::addPlate(bare, 0, true);
    const auto caster = bare.caster();
    EXPECT_EQ(toTangentSpace({0.3, 0.4, 0.5}, *caster, 0, 0.5, 0.25), (Vector3{0, 0, 1}));
}

TEST(SourceSamplingTest, SurfaceSampleFromTheTransfer) {
    SamplingScene s;
    BakeContext context;
    context.source = s.sources.source;
    context.width = 4;
    context.height = 2;
    context.sampleCount = 0; // counts as one
    context.targetTexelRatio = {3.0};
    context.sourceTexelRatio = {{0.5}};
    TexelSample t;
    t.targetTriangle = 0;
    t.sourceTriangle = 0;
    t.sourceW0 = 0.25;
    t.sourceW1 = 0.25;
    t.signedDistance = 0.125;
    const SurfaceSample sample = makeSurfaceSample(context, t);
    EXPECT_TRUE(sample.uvPresent[0]);
    EXPECT_NEAR(sample.uvs[0][0], 0.25, 1e-12);
    EXPECT_NEAR(sample.uvs[0][1], 0.5, 1e-12);
    // The divisor 8 is the 4 x 2 texels times one sample, which gives 0.1875; a sample count of 0
    // used as it stands would divide by zero.
    EXPECT_DOUBLE_EQ(sample.footprint[0], 0.5 * 3.0 / 8.0);
    EXPECT_EQ(sample.material, 0u);
    EXPECT_EQ(sample.signedDistance, 0.125);
    // The source mesh has only UV set 0, so set 1 must be marked absent.
    EXPECT_FALSE(sample.uvPresent[1]);
}

} // namespace
} // namespace tsn
