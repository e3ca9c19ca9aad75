/*
 * Tests the renderer from single shading functions up to whole images. The scenes are axis-aligned
 * quads added one by one and then built into a ray caster, whose order of creation fixes the
 * triangle numbers. Image tests pass views of float buffers to renderTargets and read pixels back,
 * with the camera placed so that the expected values follow from simple geometry. The wireframe
 * and shadow tests skip the camera rays and shade hand-made points directly. The last test
 * compares whole buffers bit for bit to show that thread count does not matter.
 */
#include "render/Renderer.h"
#include "render/Shading.h"

#include "image/TexelAccess.h"
#include "testsupport/CapturedLog.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tsn {
namespace {

// Owned arrays of a few meshes shown once each, built into a caster.
struct RenderScene {
    struct Mesh {
        UIntVector indices, normalIndices, faceMaterials;
        DoubleVector positions, normals;
    };
    // Held through pointers because the records point into a mesh's arrays: growing this vector
    // moves the pointers, not the meshes.
    std::vector<std::unique_ptr<Mesh>> meshes;
    MeshRecordList records;
    InstanceRecordList instances;
    RayCasterEmbree caster;

    // An axis-aligned quad facing +normalAxis (sign s) at the given offset.
    void quad(int axis, double s, double offset, double half, std::uint32_t material, double centreU = 0,
              double centreV = 0) {
        auto m = std::make_unique<Mesh>();
        // Taking the axes in cyclic order makes u cross v point along +axis; for axis 1 they are z
        // and x. centreU and centreV shift the quad along these two axes.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int k = 0; k < 4; ++k) {
            double p[3];
            p[axis] = offset;
            // Bit 0 of k picks the side along u and bit 1 the side along v, so corners 0 to 3 are
            // (-, -), (+, -), (-, +) and (+, +).
            p[u] = (k & 1 ? half : -half) + centreU;
            p[v] = (k & 2 ? half : -half) + centreV;
            for (double c : p) m->positions.push_back(c);
            for (int c = 0; c < 3; ++c) m->normals.push_back(c == axis ? s : 0.0);
        }
        // Corners 0, 1, 3 turn from +u towards +v and so face +axis. For a negative s the order is
        // reversed, which keeps the geometric facing, used for culling, in line with the stored
        // normals.
        const std::vector<std::uint32_t> corners = s > 0 ? std::vector<std::uint32_t>{0, 1, 3, 0, 3, 2}
                                                         : std::vector<std::uint32_t>{0, 3, 1, 0, 2, 3};
        for (std::uint32_t c : corners) {
            m->indices.push_back(c);
            m->normalIndices.push_back(c);
        }
        MeshRecord record;
        record.indices = &m->indices;
        record.positions = &m->positions;
        record.normalIndices = &m->normalIndices;
        record.normals = &m->normals;
        record.materialIndex = std::int32_t(material);
        records.append(record);
        InstanceRecord instance;
        // Each quad is its own mesh with one instance, at the index of the record just appended.
        instance.meshIndex = std::int32_t(records.size() - 1);
        instances.append(instance);
        meshes.push_back(std::move(m));
    }
    // Call it after the last quad(). A failed ASSERT leaves only this function, and the calling
    // test goes on.
    void build() { ASSERT_EQ(caster.build(records, instances).code(), 0); }
};

TextureBinding factor(double r, double g, double b, double a) {
    TextureBinding t;
    t.value[0] = r;
    t.value[1] = g;
    t.value[2] = b;
    t.value[3] = a;
    return t;
}

// Looks from z = 5 down -z. Half the field of view reaches 5 * tan(0.25) = 1.28 at z = 0, so a
// quad of half size 1 there fills the centre and leaves a border of missed pixels.
RayCamera frontCamera(std::uint32_t samples = 1) {
    RayCamera camera;
    camera.position[2] = 5.0;
    camera.direction[2] = -1.0;
    camera.up[1] = 1.0;
    camera.lightDirection[2] = 1.0;
    camera.fieldOfView = 0.5;
    camera.sampleCount = samples;
    return camera;
}

// The view points into pixels, so the vector must not be resized, and a copied Image would have a
// view of the source's buffer.
struct Image {
    std::vector<float> pixels;
    TextureView view;
    Image(std::uint64_t w, std::uint64_t h, float fill = 0.0f) : pixels(4 * w * h, fill) {
        view.width = w;
        view.height = h;
        view.format = RGBA32F;
        view.directRows = 1;
        view.data = pixels.data();
    }
    Color at(std::uint64_t x, std::uint64_t y) const { return fetchTexelAt(view, x, y); }
};

// update() appends without a lock, so it relies on the renderer reporting from one thread at a
// time.
struct RecordingProgress : CommonProgressUpdate {
    std::vector<double> values;
    void update(const char*, double percent) override { values.push_back(percent); }
};
struct ThrowingProgress : CommonProgressUpdate {
    void update(const char*, double) override { throw std::runtime_error("stop"); }
};

TEST(RendererTest, SampleCountsAndDirections) {
    // The pairs fit rounding down to a power of two, with at least 1 and at most 16 samples: 7
    // becomes 4 and 100 becomes 16.
    for (const auto& [requested, used] : {std::pair<std::uint32_t, int>{0, 1}, {1, 1}, {3, 2}, {7, 4}, {100, 16}}) {
        EXPECT_EQ(renderSampleCount(requested), used) << requested;
    }
    const auto d = hemisphereDirections(20);
    ASSERT_EQ(d.size(), 20u);
    // The set starts at the pole and ends on the horizon, where z is 0 and x and y alone make up
    // the unit length.
    EXPECT_EQ(d[0], (std::array<double, 3>{0, 0, 1}));
    EXPECT_NEAR(d[19][2], 0.0, 1e-15);
    EXPECT_NEAR(d[19][0] * d[19][0] + d[19][1] * d[19][1], 1.0, 1e-12);
}

TEST(RendererTest, FlatViewNormalsAndPriorContent) {
    RenderScene scene;
    scene.quad(2, 1.0, 0.0, 1.0, 0);
    scene.build();
    RenderMaterialSet materials;
    materials.baseColor.append(factor(0.5, 0.25, 1.0, 1.0));
    Image flat(32, 16, 0.125f), normals(32, 16, 0.0f);
    std::vector<RenderTarget> targets = {{&flat.view, Flat, FrontFaces}, {&normals.view, ViewNormals, FrontFaces}};
    RecordingProgress progress;
    renderTargets(targets, scene.caster, materials, frontCamera(), &progress);
    const Color centre = flat.at(16, 8);
    EXPECT_FLOAT_EQ(float(centre.r), 0.5f);
    EXPECT_FLOAT_EQ(float(centre.g), 0.25f);
    EXPECT_FLOAT_EQ(float(centre.a), 1.0f);
    // The quad's normal is the camera's back vector: (0.5, 0.5, 1).
    const Color n = normals.at(16, 8);
    // A component n is stored as 0.5 * n + 0.5, so 0 becomes 0.5 and 1 becomes 1.
    EXPECT_FLOAT_EQ(float(n.r), 0.5f);
    EXPECT_FLOAT_EQ(float(n.b), 1.0f);
    // Missed pixels keep what the target held.
    EXPECT_FLOAT_EQ(float(flat.at(0, 0).r), 0.125f);
    EXPECT_FLOAT_EQ(float(flat.at(0, 0).a), 0.125f);
    // Progress is reported once per pixel, not once per target: two targets of 32 x 16 give 512
    // calls, strictly rising to 100.
    ASSERT_EQ(progress.values.size(), 32u * 16u);
    EXPECT_EQ(progress.values.back(), 100.0);
    for (std::size_t i = 1; i < progress.values.size(); ++i) EXPECT_GT(progress.values[i], progress.values[i - 1]);

    // The back of the quad is culled unless both faces are wanted.
    RayCamera behind = frontCamera();
    behind.position[2] = -5.0;
    behind.direction[2] = 1.0;
    Image culled(8, 8, 0.0f), both(8, 8, 0.0f);
    renderTargets({{&culled.view, Flat, FrontFaces}}, scene.caster, materials, behind, nullptr);
    renderTargets({{&both.view, Flat, BothFaces}}, scene.caster, materials, behind, nullptr);
    // The culled quad counts as a miss, so the pixel keeps the 0 it was filled with.
    EXPECT_EQ(culled.at(4, 4).a, 0.0);
    EXPECT_FLOAT_EQ(float(both.at(4, 4).r), 0.5f);

    // Targets of different sizes are refused and stay unchanged.
    Image a(64, 64, 0.25f), b(64, 32, 0.25f);
    tsnx::test::CapturedLog log;
    renderTargets({{&a.view, Flat, FrontFaces}, {&b.view, Flat, FrontFaces}}, scene.caster, materials, frontCamera(),
                  nullptr);
    EXPECT_NE(log.text().find("Unable to perform raycasting: all targets must have same dimensions."), std::string::npos);
    // Even the first target, whose size is acceptable by itself, keeps its fill value: sizes are
    // compared before anything is drawn.
    EXPECT_EQ(a.pixels, std::vector<float>(4 * 64 * 64, 0.25f));

    ThrowingProgress throwing;
    // An exception from the progress callback has to reach the caller with its type intact.
    EXPECT_THROW(renderTargets(targets, scene.caster, materials, frontCamera(), &throwing), std::runtime_error);
}

TEST(RendererTest, WireframeProfile) {
    RenderScene scene;
    scene.quad(2, 1.0, 0.0, 1.0, 0);
    scene.build();
    RenderMaterialSet materials;
    ShadingContext context(&scene.caster, &materials, frontCamera());
    context.camera.lineWidthFactor = 0.1;
    context.camera.lineColor[3] = 0.5;
    ShadingPoint point;
    point.triangle = 0; // corners (-1, -1), (1, -1), (1, 1)
    struct Case {
        double y;
        bool drawn;
        double alpha;
    };
    // At x = 0.5 the bottom edge is the nearest one, so the distances to it are 0, 0.1 and 0.3.
    // The line colour's alpha of 0.5 applies in full on the edge, a quarter of it is left at 0.1,
    // and nothing is drawn at 0.3.
    for (const Case& c : {Case{-1.0, true, 0.5}, Case{-0.9, true, 0.125}, Case{-0.7, false, 0}}) {
        point.position = {0.5, c.y, 0};
        ShadedSample sample;
        EXPECT_EQ(shadeWireframe(context, point, sample), c.drawn) << c.y;
        if (c.drawn) {
            EXPECT_NEAR(sample.a, c.alpha, 1e-12) << c.y;
        }
    }
}

TEST(RendererTest, DropShadowUnderAnOccluder) {
    RenderScene scene;
    scene.quad(1, 1.0, -1.0, 3.0, 1); // the ground, triangles 0 and 1
    scene.quad(1, 1.0, 0.0, 0.5, 0);  // a plate hovering above its centre
    scene.build();
    RenderMaterialSet materials;
    const ShadingContext context(&scene.caster, &materials, frontCamera());
    ShadingPoint point;
    point.triangle = 0;
    // The plate spans -0.5 to 0.5 in x and z, so x = 0 lies under it and x = 2.5 well outside.
    for (const auto& [x, alpha] : {std::pair<double, double>{0.0, 0.3}, {2.5, 0.0}}) {
        // Different pixel numbers must give the same alpha: the shadow at these points may not
        // vary with the pixel.
        for (std::uint64_t pixel : {0u, 7u, 1234u}) {
            point.position = {x, -1.0, 0.1};
            point.sampleId.pixel = pixel;
            ShadedSample sample;
            shadeShadowCatcher(context, point, sample);
            EXPECT_DOUBLE_EQ(sample.a, alpha) << x;
            EXPECT_EQ(sample.r + sample.g + sample.b, 0.0);
        }
    }
}

TEST(RendererTest, DropShadowTransmissionAndDeterminism) {
    RenderScene scene;
    scene.quad(1, 1.0, -1.0, 3.0, 1);           // ground plane, the shadow catcher
    scene.quad(2, 1.0, 0.5, 0.4, 0, 0.0, -0.4); // a rough glass pane in front
    scene.quad(2, 1.0, -0.5, 0.5, 0, 0.0, 0.0); // an opaque card behind it
    scene.build();
    RenderMaterialSet materials;
    materials.baseColor.append(factor(0.8, 0.8, 0.8, -1));
    materials.baseColor.append(factor(1, 1, 1, -1));
    // A negative factor means no transmission value, unlike a stored 0. The first render is
    // therefore opaque, and the later change of this entry is what turns transmission on.
    materials.transmission.append(factor(-1, 0, 0, 0)); // material 0 has no transmission value ...
    materials.transmission.append(factor(-1, 0, 0, 0));
    materials.roughness.append(factor(0.5, 0, 0, 0));
    materials.roughness.append(factor(1, 0, 0, 0));
    materials.flags.append(MaterialFlags{0, 0});
    // The second flag is set for material 1 alone, which only the ground uses; it makes the ground
    // a shadow catcher, transparent where no shadow falls.
    materials.flags.append(MaterialFlags{0, 1});
    RayCamera camera;
    camera.position[1] = 2.0;
    camera.position[2] = 6.0;
    const double length = std::sqrt(4.0 + 36.0);
    camera.direction[1] = -2.0 / length;
    camera.direction[2] = -6.0 / length;
    camera.up[1] = 6.0 / length;
    camera.up[2] = -2.0 / length;
    camera.fieldOfView = 0.8;
    camera.sampleCount = 4;

    // Each call draws into a fresh zeroed image, so nothing carries over between runs. The scene,
    // materials and camera are captured by reference, and a change to a material shows in the next
    // call.
    auto render = [&](int threads) {
        omp_set_num_threads(threads);
        Image image(48, 32, 0.0f);
        renderTargets({{&image.view, Pbr, FrontFaces}}, scene.caster, materials, camera, nullptr);
        return image.pixels;
    };
    // The thread count is a global OpenMP setting, so it is saved here and put back at the end for
    // the tests that follow. The checks in between are EXPECTs, which do not leave the function
    // early.
    const int previous = omp_get_max_threads();
    const std::vector<float> opaque = render(8);
    // The ground far from the card carries no shadow; the card is opaque grey.
    Image check(48, 32);
    // Copied into the existing buffer because check.view points at it. Both hold 48 * 32 * 4 =
    // 6144 floats.
    std::memcpy(check.pixels.data(), opaque.data(), opaque.size() * sizeof(float));
    EXPECT_EQ(check.at(1, 1).a, 0.0) << "ground far away: no shadow";
    EXPECT_EQ(check.at(24, 16).a, 1.0) << "the card";

    // ... now the pane is glass: rough transmission through it.
    materials.transmission.at(0) = factor(1, 0, 0, 0);
    const std::vector<float> first = render(8);
    // Exact equality demands that random choices depend on the pixel and sample, not on the thread
    // or the order of work.
    EXPECT_EQ(render(8), first) << "two runs";
    EXPECT_EQ(render(1), first) << "one thread against eight";
    // Without this the equalities above could hold simply because transmission had no effect.
    EXPECT_NE(first, opaque);
    omp_set_num_threads(previous);
}

} // namespace
} // namespace tsn
