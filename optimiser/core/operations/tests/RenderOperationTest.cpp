#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "operations/RenderOperation.h"
#include "settings/Progress.h"
#include "testsupport/CapturedLog.h"

#include <filesystem>
#include <vector>

namespace {

TEST(RenderOperation, VignetteOnlyOnLargeFloatImages) {
    for (std::uint64_t size : {4u, 9u}) {
        std::vector<float> pixels(4 * size * size, 1.0f);
        tsn::TextureView view;
        view.width = view.height = size;
        view.format = tsn::RGBA32F;
        view.data = pixels.data();
        tsnx::applyVignette(view);
        if (size == 4) {
            for (float v : pixels) EXPECT_EQ(v, 1.0f);
            continue;
        }
        // The corner lies at the half diagonal: fully pulled to 0.8, alpha kept.
        EXPECT_NEAR(pixels[0], 0.8f, 1e-6);
        EXPECT_EQ(pixels[3], 1.0f);
        const std::size_t centre = 4 * (4 * size + 4);
        EXPECT_GT(pixels[centre], 0.99f);
    }
}

// One unit quad in the z = 0 plane shown by the root.
tsnx::Asset quadAsset() {
    tsnx::Asset asset;
    auto mesh = std::make_shared<tsnx::Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    asset.root.meshIndex = 0;
    return asset;
}

struct Recorder : tsnx::ProgressListener {
    std::vector<double> values;
    void setRange(double, double) override {}
    void setPhase(int, int) override {}
    void finish() override {}
    double update(double value) override {
        values.push_back(value);
        return value;
    }
};

TEST(RenderOperation, GroundPlaneNormalsAndProgress) {
    tsnx::Asset asset = quadAsset();
    {
        tsnx::RenderContext context;
        tsnx::prepareAssetForRendering(asset, 1, true, context);
        EXPECT_EQ(context.meshes.size(), 1u); // no ground plane in flat mode
        EXPECT_TRUE(asset.meshes[0]->normals.empty());
        tsnx::restoreAssetAfterRendering(asset, context);
    }
    tsnx::RenderContext context;
    context.width = context.height = 8;
    tsnx::prepareAssetForRendering(asset, 3, true, context);
    ASSERT_EQ(context.meshes.size(), 2u);
    ASSERT_TRUE(context.groundPlane);
    const tsn::DoubleVector& plane = *context.groundPlane->positions;
    EXPECT_NEAR(plane[0], -0.05, 1e-12);
    EXPECT_NEAR(plane[6], 1.05, 1e-12);
    EXPECT_NEAR(plane[1], 0.0001, 1e-12);
    EXPECT_FALSE(asset.meshes[0]->normals.empty()); // added for shading

    const std::string folder = (std::filesystem::temp_directory_path() / "tsn_render_operation").string();
    std::filesystem::create_directories(folder);
    context.outputDirectory = folder;
    context.shadingMode = 1;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        tsnx::RenderView view;
        view.eye = {0.5, 0.5, 4};
        view.fileName = name;
        context.views.push_back(view);
    }
    Recorder recorder;
    ASSERT_TRUE(tsnx::renderViews(context, &recorder).ok());
    ASSERT_EQ(recorder.values.size(), 3u);
    EXPECT_NEAR(recorder.values[1], 100.0 / 3.0, 1e-9);
    EXPECT_NEAR(recorder.values[2], 200.0 / 3.0, 1e-9);
    EXPECT_TRUE(std::filesystem::exists(folder + "/c.png"));
    tsnx::restoreAssetAfterRendering(asset, context);
    EXPECT_TRUE(asset.meshes[0]->normals.empty());
    EXPECT_FALSE(context.groundPlane);
    std::filesystem::remove_all(folder);
}

// A file the writer cannot create stops the rendering with a failure that
// names it (before, the status stayed a success), and the asset is put back
// as it was all the same.
TEST(RenderOperation, UnwritableFileFailsAndTheAssetIsStillRestored) {
    tsnx::Asset asset = quadAsset();
    tsnx::RenderContext context;
    context.width = context.height = 8;
    tsnx::prepareAssetForRendering(asset, 3, true, context);
    ASSERT_TRUE(context.groundPlane);
    ASSERT_FALSE(asset.meshes[0]->normals.empty());
    context.outputDirectory = "/proc";
    context.shadingMode = 1;
    for (const char* name : {"x.png", "y.png"}) {
        tsnx::RenderView view;
        view.eye = {0.5, 0.5, 4};
        view.fileName = name;
        context.views.push_back(view);
    }
    Recorder recorder;
    tsn::Status status;
    {
        tsnx::test::CapturedLog log;
        status = tsnx::renderViews(context, &recorder);
    }
    EXPECT_EQ(status.code(), 4);
    EXPECT_STREQ(status.message(), "Unable to write image file \"/proc/x.png\".");
    EXPECT_TRUE(recorder.values.size() <= 1u) << "the second view is not rendered";
    tsnx::restoreAssetAfterRendering(asset, context);
    EXPECT_TRUE(asset.meshes[0]->normals.empty());
    EXPECT_FALSE(context.groundPlane);
    ASSERT_EQ(asset.meshes.size(), 1u);
    EXPECT_EQ(asset.meshes[0]->indices, (tsn::UIntVector{0, 1, 2, 0, 2, 3}));
}

} // namespace
