/*
 * Runs small bakes through bakeJobs and hole filling through inpaintImages, then checks pixels,
 * status messages and the reported range. Scene owns the geometry, jobs and pixel buffers, while
 * the mesh records and image views only point into them. A test adds its jobs, calls finishImages
 * once, may remove an attribute, and then bakes. Buffers start with every byte at 7, so a texel
 * that was never written can be told from a baked one.
 */
#include "facade/BakeDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tsn {
namespace {

// A unit square at z = 0 (two triangles, UVs equal to x and y, normals up)
// as target; as source a larger plate at z = 0.001 whose single material
// has a uniform RGBA8 texture.
struct Scene {
    UIntVector indices{0, 1, 2, 0, 2, 3};
    DoubleVector positions{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    UIntVector normalIndices{0, 0, 0, 0, 0, 0};
    DoubleVector normals{0, 0, 1};
    UIntVector uvIndices{0, 1, 2, 0, 2, 3};
    DoubleVector uvs{0, 0, 1, 0, 1, 1, 0, 1};
    DoubleVector sourcePositions{-1, -1, 0.001, 2, -1, 0.001, 2, 2, 0.001, -1, 2, 0.001};
    // Both records hold addresses of members of this same Scene, so a copy of a Scene would still
    // refer to the geometry of the first one.
    MeshRecord target, source;
    std::uint8_t texel[16];
    TextureBindingArray bindings;
    BakeJobList jobs;
    std::vector<std::vector<std::uint8_t>> pixels;
    // Side length and pixel format of each buffer, at the same index as in pixels, kept until
    // finishImages builds the views.
    std::vector<std::pair<std::uint64_t, std::int32_t>> shapes;
    ImageViewArray images;

    Scene() {
        target.indices = &indices;
        target.positions = &positions;
        target.normalIndices = &normalIndices;
        target.normals = &normals;
        target.uvSets[0] = {&uvIndices, &uvs};
        // The source shares the target's indices, normals and UVs by pointer and replaces only
        // positions and material. Setting an attribute pointer to null in one record later leaves
        // the other record intact.
        source = target;
        source.positions = &sourcePositions;
        source.materialIndex = 0;
        for (int i = 0; i < 4; ++i) {
            // All four texels are equal, so the sampled colour does not depend on where a ray
            // lands on the plate or on how texels are blended.
            texel[4 * i] = 200, texel[4 * i + 1] = 100, texel[4 * i + 2] = 50, texel[4 * i + 3] = 255;
        }
        TextureBinding b;
        b.view.width = b.view.height = 2;
        b.view.format = RGBA8;
        b.view.data = texel;
        b.value[0] = b.value[1] = b.value[2] = b.value[3] = 1.0;
        bindings.append(b);
    }
    void addJob(std::int32_t code, std::uint64_t size, std::int32_t format, bool bound) {
        BakeJob job;
        job.code = code;
        job.bindings = bound ? &bindings : nullptr;
        jobs.append(job);
        // Bytes per texel for the 8-bit formats used here: a 16 x 16 RGBA8 job gets 16 * 16 * 4 =
        // 1024 bytes.
        const std::size_t bytes = format == RGBA8 ? 4 : format == RGB8 ? 3 : 1;
        pixels.emplace_back(size * size * bytes, 7);
        shapes.emplace_back(size, format);
    }
    // Call this once, after the last addJob. It appends one view per buffer in job order, so image
    // i belongs to job i, and a second call would append every view again.
    void finishImages() {
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            TextureView v;
            v.width = v.height = shapes[i].first;
            v.format = shapes[i].second;
            v.directRows = 1;
            v.data = pixels[i].data();
            images.append(v);
        }
    }
};

TEST(BakeDriver, TransfersTheSourceTextureOntoTheTargetLayout) {
    Scene scene;
    scene.addJob(BakeTransferRGBA, 16, RGBA8, true);
    scene.addJob(BakeGeometricObjectNormals, 8, RGB8, false);
    scene.finishImages();
    BakeSettings settings;
    // The source plate lies 0.001 above the target, well within this distance.
    settings.cageDistance = 0.1;
    // Starting from an error shows that bakeJobs itself sets the status to ok.
    Status status(Status::Error, "unset");
    bakeJobs(status, scene.target, scene.source, scene.jobs, scene.images, settings, nullptr, nullptr);
    ASSERT_TRUE(status.ok()) << status.message();
    // Every texel (covered or filled) carries the source colour.
    for (std::size_t t = 0; t < 16 * 16; ++t) {
        // The start value 7 is far outside the tolerance of 2 around 200, 100 and 50, so a texel
        // left unwritten fails here.
        ASSERT_NEAR(scene.pixels[0][4 * t], 200, 2) << t;
        ASSERT_NEAR(scene.pixels[0][4 * t + 1], 100, 2) << t;
        ASSERT_NEAR(scene.pixels[0][4 * t + 2], 50, 2) << t;
    }
    // Object-space up normal encodes as (128, 128, 255).
    for (std::size_t t = 0; t < 8 * 8; ++t)
        ASSERT_NEAR(scene.pixels[1][3 * t + 2], 255, 2) << t;
}

TEST(BakeDriver, MissingAttributesFailBeforeAnythingIsWritten) {
    struct Row {
        std::int32_t code;
        int drop; // 0 target normals, 1 target tangents (none anyway), 2 source normals, 3 target UVs
        std::string message;
    };
    const Row rows[] = {
        {BakeTransferRGB, 0, "Normals are required but missing in the target asset."},
        {BakeTangentToTangentNormals, 1, "Tangents are required but missing in the target asset."},
        {BakeOcclusion, 2, "Normals are required but missing in the source asset for AO baking."},
        {BakeTransferRGB, 3, "UV set 0 is required but missing in the target asset."},
    };
    for (const Row& row : rows) {
        Scene scene;
        // One image format serves all rows, because each bake must fail before it touches the
        // image.
        scene.addJob(row.code, 4, RGBA8, false);
        scene.finishImages();
        if (row.drop == 0) scene.target.normals = nullptr;
        if (row.drop == 2) scene.source.normals = nullptr;
        if (row.drop == 3) scene.target.uvSets[0] = {};
        Status status;
        // The range starts at 5 so that the zeros expected below prove it is reset even when the
        // bake fails.
        std::array<double, 2> range{5, 5};
        bakeJobs(status, scene.target, scene.source, scene.jobs, scene.images, BakeSettings{}, &range, nullptr);
        EXPECT_EQ(status.code(), Status::Failure);
        EXPECT_EQ(std::string(status.message()), row.message);
        EXPECT_EQ(range, (std::array<double, 2>{0, 0}));
        EXPECT_EQ(scene.pixels[0], std::vector<std::uint8_t>(scene.pixels[0].size(), 7));
    }
    Scene empty;
    empty.target.positions = nullptr; // not looked at without jobs
    Status status(Status::Error, "unset");
    bakeJobs(status, empty.target, empty.source, empty.jobs, empty.images, BakeSettings{}, nullptr, nullptr);
    EXPECT_TRUE(status.ok());
}

TEST(BakeDriver, InpaintNeedsMasksOfTheImageSize) {
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0), mask(16, 0);
    // Texel 0 is the only one with colour, and the mask marks only that texel as covered. The
    // other 15 have to be filled from it.
    pixels[0] = 90, pixels[3] = 255;
    mask[0] = 255;
    TextureView image, maskView;
    image.width = image.height = 4, image.format = RGBA8, image.data = pixels.data();
    maskView.width = maskView.height = 4, maskView.format = R8, maskView.data = mask.data();
    ImageViewArray images, masks;
    images.append(image);
    Status status;
    inpaintImages(status, images, masks, 0);
    EXPECT_EQ(std::string(status.message()), "No masks provided.");
    TextureView small = maskView;
    // This mask is 2 x 4 against a 4 x 4 image: the height agrees, but the width does not, so it
    // must be refused.
    small.width = 2;
    masks.append(small);
    inpaintImages(status, images, masks, 0);
    EXPECT_EQ(std::string(status.message()), "Could not find mask with appropriate dimensions.");
    // The small mask stays first in the list, so the search has to go past it to reach the fitting
    // one.
    masks.append(maskView);
    inpaintImages(status, images, masks, 0);
    ASSERT_TRUE(status.ok());
    // Texel 15 is the corner opposite texel 0, so with a last argument of 0 the fill still crosses
    // the whole image.
    EXPECT_EQ(pixels[4 * 15], 90);
}

} // namespace
} // namespace tsn
