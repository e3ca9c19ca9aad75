// Random sizes, formats and parameters through the pixel operations.
#include "texture/ImageOps.h"

#include <cstdint>
#include <cstring>

namespace {

// Hands out the input front to back. Once it runs out, byte() gives zeros, so a short or empty
// input still yields a full set of parameters.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Steps of 1/32 around zero: 0 gives -2, 64 gives 0 and 255 gives 5.96875, so negative factors
    // and coordinates occur but NaN does not.
    double real() { return (double(byte()) - 64.0) / 32.0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::shared_ptr<tsnx::Texture> image(Bytes& in) {
    const std::uint64_t w = in.byte() % 33, h = in.byte() % 33;
    const std::int32_t format = in.byte() % 7; // 6 is no format
    auto t = std::make_shared<tsnx::Texture>(w, h, format);
    auto& record = t->image->imageNoLoad();
    // Without a buffer no pixel bytes are taken, and the next image starts right after these three
    // header bytes.
    if (record.data) {
        auto* p = static_cast<std::uint8_t*>(record.data);
        const std::uint64_t bytes = w * h * tsn::bytesPerTexel(format);
        for (std::uint64_t i = 0; i < bytes; ++i) p[i] = in.byte();
    }
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tsnx::ImageOps;
    Bytes in(data, size);
    auto a = image(in), b = image(in), c = image(in);
    const Image& ra = a->image->imageNoLoad();
    const Image& rb = b->image->imageNoLoad();
    resize(ra, in.byte() % 40, in.byte() % 40);
    scale(rb, in.real());
    auto rgb = std::make_shared<tsnx::Texture>(ra.width, ra.height, tsnx::TextureImage::RGB8);
    packChannels(&ra, &rb, nullptr, in.byte(), in.byte(), in.byte(), rgb->image->imageNoLoad());
    auto rgba = std::make_shared<tsnx::Texture>(rb.width, rb.height, tsnx::TextureImage::RGBA8);
    // Braced lists are evaluated left to right, so the colour takes three bytes in order and alpha
    // the one after.
    const std::uint8_t color[3] = {in.byte(), in.byte(), in.byte()}, alpha = in.byte();
    const std::uint8_t flags = in.byte();
    // One byte switches four options: with flags 5 the colour is given, alpha is null, the sixth
    // argument is true and the seventh false.
    composeColorAlpha(&ra, &c->image->imageNoLoad(), (flags & 1) ? color : nullptr, (flags & 2) ? &alpha : nullptr,
                      rgba->image->imageNoLoad(), flags & 4, flags & 8);
    std::vector<std::int32_t> channels;
    // Zero to four indexes from 0 to 4 allow empty, repeated and out-of-range selections, since
    // RGBA ends at 3.
    for (int i = 0, n = in.byte() % 5; i < n; ++i) channels.push_back(std::int32_t(in.byte() % 5) - 0);
    selectChannels(a, channels);
    buildMipChain(rb);
    std::uint64_t count;
    std::uint8_t r, g, bl, al;
    isFlatColor(ra, in.byte(), count, r, g, bl, al);
    combineColorWithAlpha(ra, rb);
    sampleWrapped(rb, in.real(), in.real());
    fractionAbove(ra, in.real(), in.real(), in.real(), in.real());
    return 0;
}
