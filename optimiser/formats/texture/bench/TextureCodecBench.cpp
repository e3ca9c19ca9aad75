// PNG and JPEG encoding and decoding of a 2048 x 2048 RGBA texture against
// the libraries a user would call directly: libpng (default zlib level) and
// bare libjpeg-turbo.
#include "texture/TextureEncoding.h"
#include "texture/TextureIO.h"

#include "material/ExportTextures.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// 512 x 512 in a brief run.
// Read when first used: the brief mark is set by main, after static start-up.
int side() {
    static const int value = kw::benchSize(2048, 512);
    return value;
}

// A photo-like picture: smooth gradients with some noise.
const tsnx::TextureImage::Image& picture() {
    // Built on the first call and then kept, so every benchmark works on the same pixels. The
    // random generator has a fixed seed, which makes the picture the same from run to run.
    static const tsnx::TextureImage::Image image = [] {
        tsnx::TextureImage::Image record;
        record.width = record.height = side();
        record.format = tsnx::TextureImage::RGBA8;
        record.directRows = 0;
        auto* p = static_cast<std::uint8_t*>(tsnx::TextureImage::allocatePixels(std::size_t(side()) * side() * 4));
        std::mt19937 random(3);
        for (int y = 0; y < side(); ++y)
            for (int x = 0; x < side(); ++x, p += 4) {
                // The noise lies between -4 and 4. The clamps below are needed because of it: at x
                // = 0 a noise of -4 would otherwise wrap to 252 in the cast to a byte.
                const int noise = int(random() % 9) - 4;
                p[0] = std::uint8_t(std::clamp(x / 8 + noise, 0, 255));
                p[1] = std::uint8_t(std::clamp(y / 8 + noise, 0, 255));
                p[2] = std::uint8_t(std::clamp((x + y) / 16 + noise, 0, 255));
                p[3] = 255;
            }
        // The loops have moved p to the end of the allocation, so it is stepped back by the full
        // size to get the start again.
        record.data = p - std::size_t(side()) * side() * 4;
        return record;
    }();
    return image;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Mode "wb" truncates, so a longer file left by an earlier run leaves no bytes behind the new
    // ones.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The picture written once as PNG and as JPEG, for the decoders.
const std::string& encodedFile(bool jpeg) {
    // The first call makes both files, whichever is asked for, because both statics are
    // initialised before the return. The decoding benchmarks call this ahead of their timed loops,
    // which keeps the encoding and writing out of their figures.
    static const std::string png = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "tsn_codec_bench.png").string();
        std::vector<std::uint8_t> bytes;
        tsnx::TextureIO::encodePngToBuffer(bytes, picture(), tsnx::ExportBaseColor, true);
        writeFile(path, bytes);
        return path;
    }();
    static const std::string jpg = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "tsn_codec_bench.jpg").string();
        std::vector<std::uint8_t> bytes;
        tsnx::TextureIO::encodeJpegToBuffer(bytes, picture(), tsnx::ExportBaseColor, 90, true);
        writeFile(path, bytes);
        return path;
    }();
    return jpeg ? jpg : png;
}

void BM_PngEncode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tsnx::TextureIO::encodePng(picture(), tsnx::ExportBaseColor, true));
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);

void BM_PngEncode_Reference(benchmark::State& state) {
    for (auto _ : state) {
        png_image image;
        // libpng's simplified API expects a zeroed png_image with the version set before its first
        // call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = side();
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With a null buffer this call only finds the encoded size. The second call then fills a
        // vector of that size.
        png_image_write_to_memory(&image, nullptr, &size, 0, picture().data, 0, nullptr);
        std::vector<std::uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, picture().data, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngEncode_Reference)->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State& state) {
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        tsnx::TextureIO::encodeJpegToBuffer(bytes, picture(), tsnx::ExportBaseColor, 90, true);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond);

// The reference gets RGB pixels converted beforehand; the encoder reads the
// RGBA pixels in place as RGBX, which costs turbojpeg a little more.
void BM_JpegEncode_Reference(benchmark::State& state) {
    std::vector<std::uint8_t> rgb(std::size_t(side()) * side() * 3);
    const auto* in = static_cast<const std::uint8_t*>(picture().data);
    // Drops the alpha byte, outside the timed loop. Pixel 5, for example, goes from bytes 20 to 22
    // of the picture to bytes 15 to 17 here.
    for (std::size_t p = 0; p < std::size_t(side()) * side(); ++p) std::memcpy(&rgb[3 * p], in + 4 * p, 3);
    tjhandle handle = tjInitCompress();
    for (auto _ : state) {
        // A null pointer makes turbojpeg allocate the output itself, so each iteration has to
        // release it with tjFree.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // Quality 90 is the same as in BM_JpegEncode. The pitch of 0 means rows without padding.
        tjCompress2(handle, rgb.data(), side(), 0, side(), TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
        benchmark::DoNotOptimize(out);
        tjFree(out);
    }
    tjDestroy(handle);
}
BENCHMARK(BM_JpegEncode_Reference)->Unit(benchmark::kMillisecond);

void decode(benchmark::State& state, bool jpeg) {
    const std::string& path = encodedFile(jpeg);
    for (auto _ : state) {
        tsnx::TextureImage::Image image;
        benchmark::DoNotOptimize(tsnx::TextureIO::readImageFile(path, image, false));
        // A new image is read in each iteration, so its pixels are released here, or memory would
        // grow with the iteration count.
        tsnx::TextureImage::freePixels(image);
    }
}

void BM_PngDecode(benchmark::State& state) { decode(state, false); }
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

void BM_PngDecode_Reference(benchmark::State& state) {
    const std::string& path = encodedFile(false);
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, path.c_str());
        // Set after the header has been read, since that call fills in the file's own format.
        // PNG_IMAGE_SIZE depends on the format and must come later still.
        image.format = PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PngDecode_Reference)->Unit(benchmark::kMillisecond);

void BM_JpegDecode(benchmark::State& state) { decode(state, true); }
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_Reference(benchmark::State& state) {
    const std::string& path = encodedFile(true);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        // The file is read inside the timed loop because readImageFile also starts from a path.
        // The vector is new each time, as appendFileContents adds to what it is given.
        std::vector<std::uint8_t> bytes;
        std::uint64_t size = 0;
        tsnx::TextureIO::appendFileContents(path, bytes, size);
        // The file holds picture(), so side() gives its dimensions and the JPEG header need not be
        // read first.
        std::vector<std::uint8_t> pixels(std::size_t(side()) * side() * 3);
        tjDecompress2(handle, bytes.data(), bytes.size(), pixels.data(), side(), 0, side(), TJPF_RGB, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(handle);
}
BENCHMARK(BM_JpegDecode_Reference)->Unit(benchmark::kMillisecond);

} // namespace
