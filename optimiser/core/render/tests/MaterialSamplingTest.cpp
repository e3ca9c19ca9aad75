/*
 * Checks the material lookups and the shading normals against values worked out by hand on a
 * single triangle. Each test builds the scene, fills a material set, wraps both in a
 * ShadingContext and queries it at a hand-made shading point, so no ray is cast. The context reads
 * the scene and the set through pointers: both must outlive it, and a change to the set shows in
 * the next query. Textures are one texel in size, which makes the result independent of the UV.
 */
#include "render/MaterialSampling.h"
#include "render/ShadingNormals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

// One triangle in z = 0 facing +z with normals, tangents along x, bitangents
// along y, one UV set and a red vertex colour set.
struct Scene {
    // indices serves the positions and cornerIndices the normals, tangents and UVs. The mesh
    // record points at these members, so a Scene must not be copied.
    UIntVector indices, cornerIndices;
    DoubleVector positions, normals, tangents, bitangents, uvs, colours;
    MeshRecordList meshes;
    InstanceRecordList instances;
    RayCasterEmbree caster;

    explicit Scene(double scale = 1.0) {
        for (std::uint32_t i : {0u, 1u, 2u}) {
            indices.push_back(i);
            cornerIndices.push_back(i);
        }
        for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) positions.push_back(v);
        for (int c = 0; c < 3; ++c) {
            for (double v : {0.0, 0.0, 1.0}) normals.push_back(v);
            for (double v : {1.0, 0.0, 0.0}) tangents.push_back(v);
            for (double v : {0.0, 1.0, 0.0}) bitangents.push_back(v);
            // Four values per corner: red with alpha 1. Base colours in the tests are multiplied
            // by this.
            for (double v : {1.0, 0.0, 0.0, 1.0}) colours.push_back(v);
        }
        for (double v : {0.0, 0.0, 1.0, 0.0, 0.0, 1.0}) uvs.push_back(v);
        MeshRecord record;
        record.indices = &indices;
        record.positions = &positions;
        record.normalIndices = &cornerIndices;
        record.normals = &normals;
        record.tangentIndices = &cornerIndices;
        record.tangents = &tangents;
        record.bitangents = &bitangents;
        record.uvSets[0] = UVPair{&cornerIndices, &uvs};
        record.channels[0] = AttributeChannel{&colours, 4, 1};
        meshes.append(record);
        InstanceRecord instance;
        // The diagonal of the 4 x 4 transform, hence a uniform scale; the thickness test depends
        // on it.
        instance.transform[0] = instance.transform[5] = instance.transform[10] = scale;
        instances.append(instance);
        // A fatal ASSERT cannot be used in a constructor because it returns from the function, so
        // a failed build is only reported and the test carries on.
        EXPECT_EQ(caster.build(meshes, instances).code(), 0);
    }
};

ShadingPoint pointOn(std::uint64_t material = 0) {
    ShadingPoint p;
    p.material = material;
    // The weights leave 1 - 0.2 - 0.3 = 0.5 for corner 2. With the scene's corner UVs (0, 0), (1,
    // 0), (0, 1) that gives (0.3, 0.5), the UV set by hand below. Only UV set 0 exists at this
    // point.
    p.w0 = 0.2;
    p.w1 = 0.3;
    p.uvs = {{0.3, 0.5}};
    p.uvAvailable = {true};
    return p;
}

// Without a view the binding carries the factor alone. The view is copied but its data pointer
// still refers to the caller's texels, which must outlive the binding.
TextureBinding binding(double r, double g, double b, double a, const TextureView* view = nullptr) {
    TextureBinding out;
    out.value[0] = r;
    out.value[1] = g;
    out.value[2] = b;
    out.value[3] = a;
    if (view) out.view = *view;
    return out;
}

TEST(MaterialSamplingTest, DefaultsWithoutBindingsAndForMaterialsOutOfRange) {
    Scene scene;
    RenderMaterialSet set;
    // Only material 0 has a metallic entry, so material 7 reads past the array's end and must get
    // the default 0, while the remaining slots are empty for both.
    set.metallic.append(binding(0.25, 0, 0, 0));
    ShadingContext context(&scene.caster, &set, RayCamera{});
    for (std::uint64_t material : {0u, 7u}) {
        const ShadingPoint p = pointOn(material);
        EXPECT_EQ(materialMetallic(context, p), material == 0 ? 0.25 : 0.0) << "material " << material;
        EXPECT_EQ(materialRoughness(context, p), 0.8);
        // Starting from -1, and has from true below, shows that the functions write their outputs
        // even when there is nothing to look up.
        double clearcoat = -1, clearcoatRoughness = -1;
        materialClearcoat(context, p, clearcoat, clearcoatRoughness);
        EXPECT_EQ(clearcoat, 0.0);
        EXPECT_EQ(clearcoatRoughness, 0.0);
        EXPECT_EQ(materialSheenRoughness(context, p), 0.0);
        EXPECT_EQ(materialSpecular(context, p), 1.0);
        bool has = true;
        EXPECT_EQ(materialTransmission(context, p, has), 0.0);
        EXPECT_FALSE(has);
        EXPECT_EQ(materialThickness(context, p), 0.0);
        EXPECT_EQ(materialAttenuationDistance(context, p), 0.0);
        EXPECT_EQ(materialIor(context, p), 1.5);
        EXPECT_EQ(materialEmissive(context, p), (Color{0, 0, 0, 0}));
        EXPECT_EQ(materialOcclusion(context, p), 1.0);
        EXPECT_EQ(materialSheenColor(context, p), (Color{0, 0, 0, 0}));
        EXPECT_EQ(materialSpecularColor(context, p), (Color{1, 1, 1, 1}));
        EXPECT_EQ(materialAttenuationColor(context, p), (Color{0, 0, 0, 0}));
    }
}

TEST(MaterialSamplingTest, FactorsTexturesAndClamps) {
    Scene scene(2.0);
    float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    TextureView texture;
    texture.width = texture.height = 1;
    texture.format = RGBA32F;
    texture.data = grey;
    RenderMaterialSet set;
    set.baseColor.append(binding(0.5, 0.5, 0.5, -1));       // opaque, no texture
    set.emissive.append(binding(1, 1, 1, 1, &texture));      // colour slot: gamma-decoded
    set.metallic.append(binding(1, 0, 0, 0, &texture));      // scalar slot: not decoded
    set.roughness.append(binding(3.0, 0, 0, 0));             // clamped to 1
    // Separates a stored 0 from a missing entry: the transmission is 0 in both cases, but has is
    // true here and false in the defaults test.
    set.transmission.append(binding(0, 0, 0, 0));            // a value of 0 is a value
    set.thickness.append(binding(0.1, 0, 0, 0));
    // A negative index is clamped to 0 and does not fall back to the default 1.5.
    set.ior.append(binding(-2, 0, 0, 0));
    // The point has one UV set, so set 3 cannot be sampled and the result stays 0.7; with the
    // texel applied it would be 0.35.
    TextureBinding farUv = binding(0.7, 0, 0, 0, &texture);
    farUv.uvSet = 3;
    set.specular.append(farUv); // UV set missing at the point: the factor alone
    ShadingContext context(&scene.caster, &set, RayCamera{});
    const ShadingPoint p = pointOn();

    const Color base = materialBaseColor(context, p);
    EXPECT_DOUBLE_EQ(base.r, 0.5) << "red vertex colours times grey";
    EXPECT_DOUBLE_EQ(base.g, 0.0);
    EXPECT_EQ(base.a, 1.0) << "opaque alpha";
    EXPECT_TRUE(isOpaqueMaterial(context, p));
    // The texel 0.5 decodes to about 0.218 here, whereas the metallic slot below returns the same
    // texel as 0.5.
    EXPECT_NEAR(materialEmissive(context, p).r, std::pow(0.5, 2.2), 1e-12);
    EXPECT_EQ(materialEmissive(context, p).a, 1.0);
    EXPECT_EQ(materialMetallic(context, p), 0.5);
    EXPECT_EQ(materialRoughness(context, p), 1.0);
    bool has = false;
    EXPECT_EQ(materialTransmission(context, p, has), 0.0);
    EXPECT_TRUE(has);
    EXPECT_DOUBLE_EQ(materialThickness(context, p), 0.2) << "times the instance's scale";
    EXPECT_EQ(materialIor(context, p), 0.0);
    EXPECT_EQ(materialSpecular(context, p), 0.7);

    // Without a base-colour array the vertex colours alone.
    RenderMaterialSet colourOnly;
    ShadingContext plain(&scene.caster, &colourOnly, RayCamera{});
    EXPECT_EQ(materialBaseColor(plain, p), (Color{1, 0, 0, 1}));
}

TEST(MaterialSamplingTest, ShadingNormalsAndRefraction) {
    Scene scene;
    // A texel c stands for the normal 2c - 1, so this one is (0, 0, 1) in the tangent frame. The
    // frame's axes are x, y and z here, so tangent-space and object-space results can be read off
    // directly.
    float flat[3] = {0.5f, 0.5f, 1.0f};
    float tilted[3] = {1.0f, 0.5f, 0.5f}; // n = (1, 0, 0)
    TextureView flatView, tiltedView;
    for (TextureView* v : {&flatView, &tiltedView}) {
        v->width = v->height = 1;
        v->format = RGB32F;
    }
    flatView.data = flat;
    tiltedView.data = tilted;
    RenderMaterialSet set;
    set.normal.append(binding(1, 1, 1, 1, &flatView));
    set.clearcoatNormal.append(binding(1, 1, 1, 1, &tiltedView));
    ShadingContext context(&scene.caster, &set, RayCamera{});
    const ShadingPoint p = pointOn();

    SurfaceNormals n = shadingNormals(context, p, nullptr, true, true);
    EXPECT_EQ(n.shading, (Vec{0, 0, 1})) << "the identity texel keeps the interpolated normal";
    EXPECT_EQ(n.clearcoat, (Vec{1, 0, 0}));
    // The view lies behind the interpolated normal (0, 0, 1), their dot product being -1, so both
    // results flip. The clearcoat normal flips as well although it is perpendicular to the view,
    // because the decision does not use the bent normals.
    const Vec behind = {0, 0, -1};
    n = shadingNormals(context, p, &behind, true, true);
    // -0.0 and 0.0 compare equal, so the signs of the zeros are not tested.
    EXPECT_EQ(n.shading, (Vec{-0.0, -0.0, -1}));
    EXPECT_EQ(n.clearcoat, (Vec{-1, -0.0, -0.0}));
    // Changes the set the context already refers to. With this switch the texel is taken as an
    // object-space normal instead of going through the tangent frame.
    set.normalFallback = 1;
    set.normal.at(0).view = tiltedView;
    EXPECT_EQ(shadingNormals(context, p, nullptr, true, false).shading, (Vec{1, 0, 0})) << "object-space texel";
    EXPECT_EQ(shadingNormals(context, p, nullptr, false, false).shading, (Vec{0, 0, 1}));

    const Vec d = {0.6, 0, -0.8};
    const Vec same = refractDirection(d, {0, 0, 1}, 1.0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(same[k], d[k], 1e-15);
    // sin i = 0.8 and eta = 1.5 would need sin t = 1.2, which no angle has.
    EXPECT_EQ(refractDirection({0.8, 0, 0.6}, {0, 0, -1}, 1.5), (Vec{0, 0, 0})) << "total internal reflection";
    // sin i = 0.6 becomes 0.6 / 1.5 = 0.4, so at length 2 the x component is 0.8. The length check
    // leaves out y, which is 0 for this ray.
    const Vec scaled = refractScaled(d, {0, 0, 1}, 1.5, 2.0);
    EXPECT_NEAR(std::sqrt(scaled[0] * scaled[0] + scaled[2] * scaled[2]), 2.0, 1e-12);
    EXPECT_NEAR(scaled[0] / 2.0, 0.6 / 1.5, 1e-12) << "Snell: sin t = sin i / ior";

    RenderMaterialSet glass;
    glass.ior.append(binding(1.0, 0, 0, 0));
    ShadingContext unit(&scene.caster, &glass, RayCamera{});
    // The incoming vector points back, so the ray travels along (0.6, 0, -0.8). An index of 1
    // leaves it unbent, and length 3 gives (1.8, 0, -2.4).
    const Vec through = refractAtSurface(unit, p, {-0.6, 0, 0.8}, 3.0);
    EXPECT_NEAR(through[0], 1.8, 1e-12);
    EXPECT_NEAR(through[2], -2.4, 1e-12);
}

} // namespace
} // namespace tsn
