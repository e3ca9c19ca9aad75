// How the bake driver sizes its occlusion rays, groups its jobs into
// rasterising passes by image size, and finishes (or leaves unfinished) the
// baked images.
#include "facade/BakeDriver.h"

#include "base/CoreServices.h"
#include "image/PostProcessing.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace tsn {
namespace {

// Target: the unit square at z = 0, normals up, its UVs its x and y times
// uvScale. Source: a plate of side 3 at z = 0.001 with a uniform RGBA8
// texture, and a wall standing on it across x = 0.5, so that the wall
// occludes the plate near it. The source bounds' largest side is 3, which
// gives an occlusion distance of 0.3.
struct WallScene {
    UIntVector indices{0, 1, 2, 0, 2, 3};
    DoubleVector positions{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    UIntVector normalIndices{0, 0, 0, 0, 0, 0};
    DoubleVector normals{0, 0, 1};
    UIntVector uvIndices{0, 1, 2, 0, 2, 3};
    DoubleVector uvs;
    UIntVector sourceIndices{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    DoubleVector sourcePositions{-1, -1, 0.001, 2, -1, 0.001, 2, 2, 0.001, -1, 2, 0.001,
                                 0.5, -1, 0.002, 0.5, 2, 0.002, 0.5, 2, 1, 0.5, -1, 1};
    UIntVector sourceNormalIndices{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    DoubleVector sourceNormals{0, 0, 1, -1, 0, 0};
    DoubleVector sourceUVs{0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
    MeshRecord target, source;
    std::uint8_t texel[16];
    TextureBindingArray bindings;
    BakeJobList jobs;
    std::vector<std::vector<std::uint8_t>> pixels;
    ImageViewArray images;

    explicit WallScene(double uvScale = 1.0) {
        for (double v : {0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0}) uvs.push_back(v * uvScale);
        target.indices = &indices;
        target.positions = &positions;
        target.normalIndices = &normalIndices;
        target.normals = &normals;
        target.uvSets[0] = {&uvIndices, &uvs};
        source.indices = &sourceIndices;
        source.positions = &sourcePositions;
        source.normalIndices = &sourceNormalIndices;
        source.normals = &sourceNormals;
        source.uvSets[0] = {&sourceIndices, &sourceUVs};
        source.materialIndex = 0;
        for (int i = 0; i < 4; ++i) {
            texel[4 * i] = 200, texel[4 * i + 1] = 100, texel[4 * i + 2] = 50, texel[4 * i + 3] = 255;
        }
        TextureBinding b;
        b.view.width = b.view.height = 2;
        b.view.format = RGBA8;
        b.view.data = texel;
        b.value[0] = b.value[1] = b.value[2] = b.value[3] = 1.0;
        bindings.append(b);
    }
    // A job with its image of size x size texels, every byte 7 beforehand.
    void addJob(std::int32_t code, std::uint64_t size, std::int32_t format) {
        BakeJob job;
        job.code = code;
        job.bindings = code <= BakeTransferRGBA ? &bindings : nullptr;
        jobs.append(job);
        const std::size_t bytes = format == RGBA8 ? 4 : format == RGB8 ? 3 : format == R32F ? 4 : 1;
        pixels.emplace_back(size * size * bytes, 7);
        TextureView v;
        v.width = v.height = size;
        v.format = format;
        v.directRows = 1;
        images.append(v);
    }
    // Points the image views at their pixels once every job is added.
    void bake(Status& status, const BakeSettings& settings, const ImageViewArray& masks,
              std::array<double, 2>* range, CommonProgressUpdate* progress) {
        for (std::size_t i = 0; i < pixels.size(); ++i) images.at(i).data = pixels[i].data();
        bakeJobs(status, target, source, jobs, images, masks, settings, range, progress);
    }
};

// A zero one-channel mask of size x size, which the bake fills with its coverage.
struct Mask {
    std::vector<std::uint8_t> bytes;
    ImageViewArray list;
    explicit Mask(std::uint64_t size) : bytes(size * size, 0) {
        TextureView v;
        v.width = v.height = size;
        v.format = R8;
        v.directRows = 1;
        v.data = bytes.data();
        list.append(v);
    }
};

// The occlusion image of one bake with the given ray count, unfinished.
std::vector<std::uint8_t> occlusionImage(std::uint64_t samples) {
    WallScene scene;
    scene.addJob(BakeOcclusion, 32, R8);
    BakeSettings settings;
    settings.occlusionSamples = samples;
    settings.finalize = 0;
    Status status;
    scene.bake(status, settings, ImageViewArray{}, nullptr, nullptr);
    EXPECT_TRUE(status.ok()) << status.message();
    return scene.pixels[0];
}

TEST(BakeDriver, OcclusionRayCountIsCappedAt128AndRaisedToOne) {
    const std::vector<std::uint8_t> one = occlusionImage(1), full = occlusionImage(128);
    // The wall darkens the texels near x = 0.5 and leaves those far from it white.
    int darkened = 0;
    for (std::size_t y = 0; y < 32; ++y) {
        EXPECT_EQ(full[y * 32 + 0], 255) << y;
        EXPECT_EQ(full[y * 32 + 31], 255) << y;
        for (std::size_t x = 0; x < 32; ++x) darkened += full[y * 32 + x] < 250;
    }
    EXPECT_GT(darkened, 32);
    EXPECT_NE(one, full);
    struct Row {
        std::uint64_t samples;
        const std::vector<std::uint8_t>* same; // the image of the count it is raised or capped to
    };
    for (const Row& row : {Row{200, &full}, Row{129, &full}, Row{0, &one}}) {
        EXPECT_EQ(occlusionImage(row.samples), *row.same) << row.samples;
    }
    // Counts inside the range are used as given.
    const std::vector<std::uint8_t> some = occlusionImage(64);
    EXPECT_NE(some, full);
    EXPECT_NE(some, one);
}

// Records, at every forwarded progress report, which of the images already
// hold baked texels (bit i for image i).
struct WrittenImages : CommonProgressUpdate {
    const std::vector<std::vector<std::uint8_t>>* pixels = nullptr;
    std::vector<unsigned> states;
    std::vector<double> values;
    void update(const char*, double percent) override {
        unsigned state = 0;
        for (std::size_t i = 0; i < pixels->size(); ++i)
            for (std::uint8_t b : (*pixels)[i])
                if (b != 7) {
                    state |= 1u << i;
                    break;
                }
        if (states.empty() || states.back() != state) states.push_back(state);
        values.push_back(percent);
    }
};

TEST(BakeDriver, JobsOfOneImageSizeShareOneRasterisingPassSmallestFirst) {
    // Images of 64, 32 and 64 texels a side: the 32 image is baked alone
    // first, then both 64 images in one pass, texel by texel together. One
    // worker thread, so that the images can be looked at between reports.
    const int threads = omp_get_max_threads();
    setThreadCount(1);
    WallScene scene;
    scene.addJob(BakeTransferRGBA, 64, RGBA8);
    scene.addJob(BakeTransferRGBA, 32, RGBA8);
    scene.addJob(BakeTransferRGBA, 64, RGBA8);
    WrittenImages progress;
    progress.pixels = &scene.pixels;
    Status status;
    scene.bake(status, BakeSettings{}, ImageViewArray{}, nullptr, &progress);
    setThreadCount(threads);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(progress.states, (std::vector<unsigned>{0b010, 0b111}));
    // The first pass ends at its share of all texels: 32^2 of 2 x 64^2 + 32^2.
    const double firstShare = 100.0 * 1024.0 / 9216.0;
    bool firstEnd = false;
    for (double v : progress.values) firstEnd = firstEnd || std::fabs(v - firstShare) < 1e-9;
    EXPECT_TRUE(firstEnd);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_DOUBLE_EQ(progress.values.back(), 100.0);
    for (const auto& image : scene.pixels)
        for (std::size_t t = 0; t < image.size(); t += 4) ASSERT_NEAR(image[t], 200, 2) << t;
}

TEST(BakeDriver, WithoutFinalizeNothingIsFilledAndTheRangeStaysZero) {
    // The target covers only the lower left quarter of its images.
    struct Row {
        std::uint8_t finalize;
    };
    for (const Row row : {Row{0}, Row{1}}) {
        SCOPED_TRACE(int(row.finalize));
        WallScene scene(0.5);
        scene.addJob(BakeTransferRGBA, 16, RGBA8);
        scene.addJob(BakeDisplacement, 16, R32F);
        scene.addJob(BakeOcclusion, 16, R8);
        BakeSettings settings;
        settings.finalize = row.finalize;
        Mask mask(16);
        std::array<double, 2> range{5, 5};
        Status status;
        scene.bake(status, settings, mask.list, &range, nullptr);
        ASSERT_TRUE(status.ok()) << status.message();
        std::size_t covered = 0;
        for (std::uint8_t m : mask.bytes) covered += m != 0;
        EXPECT_GT(covered, 16u);
        EXPECT_LT(covered, 128u);
        // Texels outside the coverage keep their bytes unless the images are finished.
        for (std::size_t i = 0; i < scene.pixels.size(); ++i) {
            const std::size_t bytes = scene.pixels[i].size() / 256;
            std::size_t untouched = 0;
            for (std::size_t t = 0; t < 256; ++t) {
                if (mask.bytes[t] != 0) continue;
                bool same = true;
                for (std::size_t k = 0; k < bytes; ++k) same = same && scene.pixels[i][t * bytes + k] == 7;
                untouched += same;
            }
            if (row.finalize)
                EXPECT_EQ(untouched, 0u) << i;
            else
                EXPECT_EQ(untouched, 256 - covered) << i;
        }
        if (row.finalize) {
            // The displacement job hands over the signed distances it met.
            EXPECT_NE(range, (std::array<double, 2>{0, 0}));
        } else {
            EXPECT_EQ(range, (std::array<double, 2>{0, 0}));
        }
    }
}

TEST(BakeDriver, OcclusionFilterRadiusThreeSmoothsWithSevenTaps) {
    ASSERT_EQ(gaussianKernel1D(3.0).size(), 7u);
    // The unfinished occlusion image and its coverage.
    auto bake = [](double radius, std::uint8_t finalize, std::vector<std::uint8_t>& coverage) {
        WallScene scene(0.75);
        scene.addJob(BakeOcclusion, 32, R8);
        BakeSettings settings;
        settings.occlusionFilterRadius = radius;
        settings.finalize = finalize;
        Mask mask(32);
        Status status;
        scene.bake(status, settings, mask.list, nullptr, nullptr);
        EXPECT_TRUE(status.ok()) << status.message();
        coverage = mask.bytes;
        return scene.pixels[0];
    };
    std::vector<std::uint8_t> coverage, ignored;
    const std::vector<std::uint8_t> raw = bake(3.0, 0, coverage);
    // The same image smoothed by a kernel of n taps under the coverage, then
    // filled from the covered texels, as the finished bake does.
    auto finished = [&](const std::vector<double>& kernel) {
        std::vector<std::uint8_t> image = raw, mask = coverage;
        TextureView view, maskView;
        view.width = view.height = maskView.width = maskView.height = 32;
        view.format = maskView.format = R8;
        view.data = image.data();
        maskView.data = mask.data();
        maskedGaussianBlur(view, maskView, kernel);
        dilateTexture(view, maskView, 255, BakeSettings{}.inpaintRadius);
        return image;
    };
    const std::vector<std::uint8_t> seven = finished(gaussianKernel1D(3.0));
    ASSERT_NE(seven, finished({1.0})); // the smoothing changes this image
    ASSERT_NE(seven, finished(gaussianKernel1D(2.0)));
    EXPECT_EQ(bake(3.0, 1, ignored), seven);
    // A radius of 0 or below only fills.
    EXPECT_EQ(bake(0.0, 1, ignored), finished({1.0}));
    EXPECT_EQ(bake(-3.0, 1, ignored), finished({1.0}));
}

} // namespace
} // namespace tsn
