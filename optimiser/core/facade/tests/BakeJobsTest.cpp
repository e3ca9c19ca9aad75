/*
 * Checks the helpers around a bake's job list without running a bake: the choice of a transfer
 * code, the questions jobs answer about source attributes, the lookup of materials and images, and
 * overall progress. The job queries combine a job's code with the bindings of the materials in
 * use, so the fixture varies the code while the rows vary the materials.
 */
#include "facade/BakeJobs.h"
#include "facade/OverallProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace tsn {
namespace {

TEST(BakeJobs, TransferCodeFollowsThePixelFormat) {
    // The code depends on the channel count, not the bit depth: R8 and R32F both give 0. The
    // unknown formats 77 and -1 fall back to 3, the code for four channels.
    const std::pair<std::int32_t, std::int32_t> rows[] = {
        {R8, 0}, {R32F, 0}, {RGB8, 2}, {RGBA8, 3}, {RGB32F, 2}, {RGBA32F, 3}, {77, 3}, {-1, 3}};
    for (auto [format, code] : rows)
        EXPECT_EQ(transferJobCode(format), code) << format;
}

// Two materials; only material 1 has an image (UV set 2) in the bindings.
struct JobFixture {
    std::uint8_t pixel[4] = {1, 2, 3, 4};
    TextureBindingArray bindings;
    BakeJobList jobs;
    explicit JobFixture(std::int32_t code) {
        // Bindings are indexed by material, so this empty one makes material 0 a material without
        // an image.
        TextureBinding none;
        TextureBinding textured;
        textured.view.width = textured.view.height = 1;
        textured.view.data = pixel;
        textured.uvSet = 2;
        bindings.append(none);
        bindings.append(textured);
        BakeJob job;
        job.code = code;
        job.bindings = &bindings;
        jobs.append(job);
        BakeJob bare; // no bindings at all
        bare.code = code;
        jobs.append(bare);
    }
};

TEST(BakeJobs, QueriesLookOnlyAtBoundImagesOfTheGivenMaterials) {
    struct Row {
        std::int32_t code;
        std::set<std::uint32_t> materials;
        bool tangents, occlusion;
        std::set<std::uint64_t> uvSets;
    };
    // Material 0 alone yields nothing even for code 7, since its binding has no image. Code 4 does
    // read material 1's image, so UV set 2 is reported, but it asks for neither tangents nor
    // occlusion.
    const Row rows[] = {
        {7, {1}, true, false, {2}},  {6, {0, 1}, true, false, {2}}, {7, {0}, false, false, {}},
        {4, {1}, false, false, {2}}, {10, {1}, false, true, {2}},   {10, {5}, false, false, {}}, // beyond the bindings
    };
    for (const Row& row : rows) {
        JobFixture f(row.code);
        EXPECT_EQ(needsSourceTangents(f.jobs, row.materials), row.tangents) << row.code;
        EXPECT_EQ(hasOcclusionTexture(f.jobs, row.materials), row.occlusion) << row.code;
        EXPECT_EQ(boundTexCoordSets(f.jobs, row.materials), row.uvSets) << row.code;
    }
}

TEST(BakeJobs, MeshMaterialsAndImageLookup) {
    MeshRecord mesh;
    mesh.materialIndex = 3;
    EXPECT_EQ(meshMaterialSet(mesh), (std::set<std::uint32_t>{3}));
    UIntVector faces{2, 0, 2, 1};
    mesh.faceMaterials = &faces;
    // Per-face materials take the place of materialIndex: 3 is gone from the set, and the repeated
    // 2 appears once.
    EXPECT_EQ(meshMaterialSet(mesh), (std::set<std::uint32_t>{0, 1, 2}));

    ImageViewArray images;
    EXPECT_FALSE(findImageBySize(images, 4, 4).has_value());
    TextureView a, b;
    // The first image shares only its width with the 4 x 4 request, so a lookup that compared one
    // side would return R8 instead of RGB8.
    a.width = 4, a.height = 2, a.format = R8;
    b.width = 4, b.height = 4, b.format = RGB8;
    images.append(a);
    images.append(b);
    ASSERT_TRUE(findImageBySize(images, 4, 4).has_value());
    EXPECT_EQ(findImageBySize(images, 4, 4)->format, RGB8);
    EXPECT_FALSE(findImageBySize(images, 2, 4).has_value());
}

struct Recorder : CommonProgressUpdate {
    std::vector<double> values;
    void update(const char*, double percent) override { values.push_back(percent); }
};

TEST(BakeJobs, OverallProgressSpansTheGroupsAndSkipsTinySteps) {
    Recorder recorder;
    OverallProgressUpdate overall(&recorder, 1000); // groups of 250 and 750 texels
    overall.beginGroup(250);
    // 0.2 % of 250 is half a texel, which counts as 0. Likewise 50.1 % is 125.25 texels, which
    // counts as 125 and repeats the previous position.
    overall.update(nullptr, 0.2); // 0 texels: no move
    overall.update(nullptr, 50);  // 125 texels: 12.5 %
    overall.update(nullptr, 50.1); // 125 texels again: not forwarded
    overall.update(nullptr, 100);  // 25 %
    overall.endGroup();
    overall.beginGroup(750);
    // The 250 texels of the finished group are the base here: 250 + 750 of 1000 gives 100 %.
    overall.update(nullptr, 100); // 100 %
    EXPECT_EQ(recorder.values, (std::vector<double>{12.5, 25.0, 100.0}));

    // The check is that this neither calls through the null target nor trips over a total of zero.
    OverallProgressUpdate silent(nullptr, 0);
    silent.update("x", 50); // no target and no texels: nothing happens
}

} // namespace
} // namespace tsn
