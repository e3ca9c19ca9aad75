/*
 * Exercises the rendering path from preparing an asset, through writing its views as PNG files, to
 * putting the asset back. prepareAssetForRendering may add normals to the asset and a ground plane
 * to the context, renderViews draws the views listed in that context, and
 * restoreAssetAfterRendering undoes the preparation, so the calls must come in that order with the
 * same context. The tests cover success, an unwritable output folder and the choice of background,
 * reading the picture back for the last. The vignette is checked apart from this, on plain pixel
 * buffers.
 */
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "operations/RenderOperation.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/TextContains.h"
#include "texture/TextureImage.h"
#include "testsupport/ScratchDirectory.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(RenderOperation, VignetteOnlyOnLargeFloatImages) {
    for (std::uint64_t size : {4u, 9u}) {
        // Four floats per pixel, all 1, so any darkening shows as a value below 1.
        std::vector<float> pixels(4 * size * size, 1.0f);
        tsn::TextureView view;
        view.width = view.height = size;
        view.format = tsn::RGBA32F;
        view.data = pixels.data();
        tsnx::applyVignette(view);
        if (size == 4) {
            // At 4 by 4 the image must come back untouched, not merely close to its old values.
            for (float v : pixels) EXPECT_EQ(v, 1.0f);
            continue;
        }
        // The corner lies at the half diagonal: fully pulled to 0.8, alpha kept.
        EXPECT_NEAR(pixels[0], 0.8f, 1e-6);
        EXPECT_EQ(pixels[3], 1.0f);
        // Pixel (4, 4) is the exact middle of the 9 by 9 image; its red value sits at 4 * (4 * 9 +
        // 4) = 160.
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
    // The root node itself carries the mesh, so no child node is needed.
    asset.root.meshIndex = 0;
    return asset;
}

// A progress listener that keeps the values passed to update and hands each one back unchanged.
// The range, phase and finish calls are ignored.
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
        // The asset is prepared a second time below, so this context has to give it back first.
        tsnx::restoreAssetAfterRendering(asset, context);
    }
    tsnx::RenderContext context;
    context.width = context.height = 8;
    tsnx::prepareAssetForRendering(asset, 3, true, context);
    ASSERT_EQ(context.meshes.size(), 2u);
    ASSERT_TRUE(context.groundPlane);
    const tsn::DoubleVector& plane = *context.groundPlane->positions;
    // The quad spans 0 to 1 in x, and the plane adds 5 % of that side at both ends, giving -0.05
    // and 1.05. Its height is the lowest y, 0, plus 0.0001 of the asset's height of 1. Element 6
    // is the x of the third corner.
    EXPECT_NEAR(plane[0], -0.05, 1e-12);
    EXPECT_NEAR(plane[6], 1.05, 1e-12);
    EXPECT_NEAR(plane[1], 0.0001, 1e-12);
    EXPECT_FALSE(asset.meshes[0]->normals.empty()); // added for shading

    const tsnx::test::ScratchDirectory scratch("render_operation");
    const std::string folder = scratch.path();
    std::filesystem::create_directories(folder);
    context.outputDirectory = folder;
    // The preparation ran for mode 3, with normals and ground plane; the views are drawn with the
    // mode set here.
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
    // With three views, the value at position i is 100 * i / 3, the share of views finished before
    // it. The last report is therefore about 66.7 and not 100.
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
    // On Linux, /proc is provided by the kernel and takes no new ordinary files, whatever rights
    // the process has.
    context.outputDirectory = "/proc";
    context.shadingMode = 1;
    for (const char* name : {"x.png", "y.png"}) {
        tsnx::RenderView view;
        view.eye = {0.5, 0.5, 4};
        view.fileName = name;
        context.views.push_back(view);
    }
    Recorder recorder;
    // Declared outside the block so that it outlives the log capture around the rendering call.
    tsn::Status status;
    {
        tsnx::test::CapturedLog log;
        status = tsnx::renderViews(context, &recorder);
    }
    EXPECT_EQ(status.code(), 4);
    EXPECT_STREQ(status.message(), "Unable to write image file \"/proc/x.png\".");
    // At most the first view may have reported progress; a second value would mean that the loop
    // went on after the failure.
    EXPECT_TRUE(recorder.values.size() <= 1u) << "the second view is not rendered";
    tsnx::restoreAssetAfterRendering(asset, context);
    EXPECT_TRUE(asset.meshes[0]->normals.empty());
    EXPECT_FALSE(context.groundPlane);
    ASSERT_EQ(asset.meshes.size(), 1u);
    EXPECT_EQ(asset.meshes[0]->indices, (tsn::UIntVector{0, 1, 2, 0, 2, 3}));
}

// A background word the renderer does not know draws the default,
// transparent background and says so; the known words say nothing. The
// words are compared as written.
TEST(RenderOperation, UnknownBackgroundIsTransparentWithAWarning) {
    const std::string saved = tsnx::getStringSetting(tsnx::StringSettingId::RenderingBackground)->value;
    const tsnx::test::ScratchDirectory scratch("render_background");
    const std::string folder = scratch.path();
    std::filesystem::create_directories(folder);
    const struct {
        const char* word;
        bool unknown;
        std::array<int, 4> corner;
    } rows[] = {
        {"pink", true, {0, 0, 0, 0}},
        {"White", true, {0, 0, 0, 0}},
        {"", true, {0, 0, 0, 0}},
        {"white", false, {255, 255, 255, 255}},
        {"transparent", false, {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        // Set before the asset is prepared and drawn, since each row needs a picture with its own
        // background.
        tsnx::setStringSetting(tsnx::StringSettingId::RenderingBackground, row.word);
        tsnx::Asset asset = quadAsset();
        tsnx::RenderContext context;
        context.width = context.height = 8;
        tsnx::prepareAssetForRendering(asset, 1, false, context);
        context.outputDirectory = folder;
        context.shadingMode = 1;
        tsnx::RenderView view;
        view.eye = {0.5, 0.5, 4};
        view.fileName = "b.png";
        context.views.push_back(view);
        tsnx::test::CapturedLog log;
        ASSERT_TRUE(tsnx::renderViews(context, nullptr).ok()) << log.text();
        tsnx::restoreAssetAfterRendering(asset, context);
        const std::string warning =
            std::string("Unknown background setting \"") + row.word + "\" for image rendering. Using default background.\n";
        EXPECT_EQ(tsnx::test::contains(log.text(), warning), row.unknown) << log.text();
        // The shorter search also catches a warning with a different word or ending in the rows
        // that must stay silent.
        EXPECT_EQ(tsnx::test::contains(log.text(), "Unknown background"), row.unknown) << log.text();
        // Each row writes the same file name, so the picture has to be read back before the next
        // row replaces it.
        tsnx::TextureImage image(folder + "/b.png", false);
        const tsn::TextureView& pixels = image.image();
        ASSERT_EQ(pixels.width, 8u);
        // The writer may store an opaque grey picture with fewer channels.
        const std::size_t n = tsn::channelCount(pixels.format);
        ASSERT_TRUE(n == 4 || row.corner[3] == 255) << n << " channels: a transparent background needs alpha";
        const auto* bytes = static_cast<const std::uint8_t*>(pixels.data);
        // Reads channel c of pixel p as if the picture had four channels. Without alpha the pixel
        // counts as opaque, and with fewer than three channels the grey value stands for red,
        // green and blue: at(63, 2) reads byte 191 with three channels and byte 63 with one.
        const auto at = [&](std::size_t p, std::size_t c) {
            if (c == 3) return n == 4 ? int(bytes[4 * p + 3]) : 255;
            return int(bytes[n * p + (n >= 3 ? c : 0)]);
        };
        // Pixels 0 and 63 are the first and last of the 8 by 8 picture, two opposite corners that
        // the quad does not cover.
        for (std::size_t corner : {std::size_t(0), std::size_t(63)})
            for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(at(corner, c), row.corner[c]) << corner;
        EXPECT_EQ(at(4 * 8 + 4, 3), 255) << "the quad fills the centre";
    }
    tsnx::setStringSetting(tsnx::StringSettingId::RenderingBackground, saved);
    std::filesystem::remove_all(folder);
}

} // namespace
