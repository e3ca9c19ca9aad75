// The render-scene registry and the checks of the render entry.
#include "facade/RenderScenes.h"

#include "render/Shading.h"

#include <gtest/gtest.h>

#include <vector>

namespace tsn {
namespace {

// One quad facing +z, optionally with normals and a UV set.
struct Quad {
    // Vertices run row by row, so 0, 1, 3 and 0, 3, 2 both wind counter-clockwise seen from +z,
    // the side the camera is on.
    UIntVector indices{0, 1, 3, 0, 3, 2};
    DoubleVector positions{-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    UIntVector normalIndices{0, 1, 3, 0, 3, 2};
    DoubleVector normals{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    DoubleVector uvs{0, 0, 1, 0, 0, 1, 1, 1};
    // The record inside points at this object's members, so a Quad must stay in place while its
    // records are in use.
    MeshRecordList records;

    Quad(bool withNormals, bool withUVs) {
        MeshRecord record;
        record.indices = &indices;
        record.positions = &positions;
        // Without normals both pointers keep their defaults, which is the state the "Missing
        // normals." cases rely on.
        if (withNormals) {
            record.normalIndices = &normalIndices;
            record.normals = &normals;
        }
        if (withUVs) {
            record.uvSets[0].indices = &indices;
            record.uvSets[0].values = &uvs;
        }
        record.materialIndex = 0;
        records.append(record);
    }
};

RayCamera frontCamera() {
    RayCamera camera;
    camera.position[2] = 5.0;
    camera.fieldOfView = 0.5;
    return camera;
}

TEST(RenderScenes, HandlesAndRequestChecks) {
    std::vector<float> pixels(4 * 16 * 16, 0.0f);
    TextureView view;
    view.width = view.height = 16;
    view.format = RGBA32F;
    view.data = pixels.data();
    RenderMaterialSet materials;
    TextureBinding colour;
    colour.value[0] = colour.value[1] = colour.value[2] = colour.value[3] = 1.0;
    materials.baseColor.append(colour);

    Quad bare(false, true);
    std::uint32_t handle = 0xFFFFFFFFu;
    ASSERT_TRUE(buildRenderScene(bare.records, handle).ok());
    struct Case {
        std::int32_t mode;
        const char* message; // null: rendered
    };
    // Wireframe and flat shading work from positions alone; the other three modes must be refused
    // on this quad.
    for (const Case& c : {Case{Wireframe, nullptr}, Case{Flat, nullptr}, Case{Diffuse, "Missing normals."},
                          Case{Pbr, "Missing normals."}, Case{ViewNormals, "Missing normals."}}) {
        SCOPED_TRACE(c.mode);
        const Status status = renderImages(handle, materials, {&view, c.mode, FrontFaces}, frontCamera(), nullptr);
        EXPECT_EQ(status.ok(), c.message == nullptr);
        if (c.message) {
            EXPECT_STREQ(status.message(), c.message);
        }
    }
    // Texel (8, 8) is number 136, so its alpha is float 4 * 136 + 3 = 547, which was 0 before
    // rendering.
    EXPECT_EQ(pixels[4 * (8 * 16 + 8) + 3], 1.0f); // the flat render covered the centre

    // Tangents are needed only for materials with a tangent-space normal map.
    Quad shaded(true, true);
    ASSERT_TRUE(buildRenderScene(shaded.records, handle).ok()); // replaces the scene at the handle
    // No normal map is bound yet, so Pbr is content with normals although the quad has no
    // tangents.
    EXPECT_TRUE(renderImages(handle, materials, {&view, Pbr, FrontFaces}, frontCamera(), nullptr).ok());
    std::vector<std::uint8_t> texel(4, 255);
    TextureBinding mapped;
    // One texel is enough, since the request is refused because a normal image is bound, whatever
    // it contains.
    mapped.view.width = mapped.view.height = 1;
    mapped.view.data = texel.data();
    materials.normal.append(mapped);
    Status status = renderImages(handle, materials, {&view, Pbr, FrontFaces}, frontCamera(), nullptr);
    EXPECT_STREQ(status.message(), "Missing tangents.");
    materials.normalFallback = 1; // object-space maps need no tangents
    EXPECT_TRUE(renderImages(handle, materials, {&view, Pbr, FrontFaces}, frontCamera(), nullptr).ok());

    // A second scene stays registered while the first is released, so the failures below concern
    // the handle asked for and not an empty registry.
    std::uint32_t next = handle + 1;
    ASSERT_TRUE(buildRenderScene(shaded.records, next).ok());
    releaseRenderScene(handle);
    // The first handle was released and the second was never built; both must give the same error.
    for (std::uint32_t h : {handle, next + 1}) {
        // Flat needs neither normals nor tangents, which leaves the handle as the only reason to
        // fail.
        status = renderImages(h, materials, {&view, Flat, FrontFaces}, frontCamera(), nullptr);
        EXPECT_EQ(status.code(), 1);
        EXPECT_STREQ(status.message(), "Handle is invalid.");
    }
    // Scenes are held by handle outside the test's own objects, so the remaining one is released
    // explicitly.
    releaseRenderScene(next);
}

} // namespace
} // namespace tsn
