// The resampler against stb_image_resize with a box filter in sRGB.
#include "texture/ImageOps.h"

#include <benchmark/benchmark.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION // the reference is compiled here; the library does not use it
#include <stb/stb_image_resize.h>

#include <random>

namespace {

const std::shared_ptr<tsnx::Texture>& source() {
    // Built on the first call and shared by both benchmarks, which fetch it before their timed
    // loops, so filling it is not measured and both resize the same pixels.
    static const std::shared_ptr<tsnx::Texture> texture = [] {
        auto t = std::make_shared<tsnx::Texture>(4096, 4096, tsnx::TextureImage::RGBA8);
        auto* p = static_cast<std::uint8_t*>(t->image->imageNoLoad().data);
        // The fixed seed gives the same bytes in every run, which keeps timings comparable.
        std::mt19937 random(1);
        for (std::size_t i = 0; i < 4096u * 4096u * 4u; ++i) p[i] = std::uint8_t(random());
        return t;
    }();
    return texture;
}

void BM_ResizeRGBA8(benchmark::State& state) {
    const auto& image = source()->image->imageNoLoad();
    for (auto _ : state) benchmark::DoNotOptimize(tsnx::ImageOps::resize(image, 1024, 1024));
}
BENCHMARK(BM_ResizeRGBA8)->Unit(benchmark::kMillisecond);

void BM_ResizeRGBA8_Reference(benchmark::State& state) {
    const auto& image = source()->image->imageNoLoad();
    // Allocated once, outside the timed loop.
    std::vector<std::uint8_t> out(1024u * 1024u * 4u);
    for (auto _ : state) {
        // The zero strides mean tightly packed rows. The 4 is the channel count and the 3 the
        // index of the alpha channel.
        stbir_resize_uint8_generic(static_cast<const unsigned char*>(image.data), 4096, 4096, 0, out.data(), 1024, 1024, 0, 4,
                                   3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_SRGB, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResizeRGBA8_Reference)->Unit(benchmark::kMillisecond);

} // namespace
