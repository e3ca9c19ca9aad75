#pragma once
// Pixel operations on the model's pixel record and on textures: pixel access
// and sampling, channel composition, resampling and sizing, and analysis.
// "image" is a TextureImage::Image record, "texture" a shared Texture. None
// of the operations logs a message; sources are never modified unless said.
#include "image/MipChain.h"
#include "texture/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tsnx::ImageOps {

using Image = TextureImage::Image;
using TexturePtr = std::shared_ptr<Texture>;

// A pixel as four doubles; 8-bit channels normalised (byte / 255), float
// channels as stored; channels a format lacks read as 0, 0, 1.
struct Pixel {
    double r = 0, g = 0, b = 0, a = 1;
};

enum Background : std::int32_t { Transparent = 0, Black = 1, White = 2, GradientGray = 3 };
enum PowerOfTwoMode : std::int32_t { PowerOfTwoNone = 0, PowerOfTwoCeil = 1, PowerOfTwoFloor = 2, PowerOfTwoRound = 3 };

// --- Access and composition ------------------------------------------------------
// Row 0 of these accessors is the last stored row when directRows is 0.
Pixel getPixel(const Image& image, std::uint64_t index);
Pixel getPixel(const Image& image, std::uint64_t x, std::uint64_t y);
// Values are clamped to 0..1 before an 8-bit channel stores them.
void setPixel(const Pixel& value, Image& image, std::uint64_t index);
void setPixel(const Pixel& value, Image& image, std::uint64_t x, std::uint64_t y);
// Bilinear, corner-aligned, coordinates wrapped into 0..1. An image without
// pixels or of zero size gives (0, 0, 0, 1).
Pixel sampleWrapped(const Image& image, double u, double v);
// Bilinear on stored rows of an 8-bit image, clamped at the edges.
std::uint8_t sampleChannel(const Image& image, std::uint64_t channel, double u, double v);

float toLinear(float value);
double toLinear(double value);
float toGamma(float value);
double toGamma(double value);

// Fills the three channels of an RGB8 destination from the first channel of
// each 8-bit source (resampled at pixel centres when the size differs), or
// the constant when the source is absent or empty.
void packChannels(const Image* red, const Image* green, const Image* blue, std::uint8_t redConstant,
                  std::uint8_t greenConstant, std::uint8_t blueConstant, Image& destination);
// Colour from an RGB8/RGBA8 image or a constant (three bytes), alpha from the
// first channel of an image or a constant, into an RGBA8 destination.
void composeColorAlpha(const Image* colorImage, const Image* alphaImage, const std::uint8_t* constantColor,
                       const std::uint8_t* constantAlpha, Image& destination, bool invert, bool multiply);
void multiplyAlpha(const Image& source, std::uint64_t sourceChannel, Image& destination, std::uint64_t destinationChannel);
void multiplyAlphaInverted(const Image& source, std::uint64_t sourceChannel, Image& destination,
                           std::uint64_t destinationChannel);
// A new RGBA8 texture: colour from colorImage, alpha the first channel of alphaImage.
TexturePtr combineColorWithAlpha(const Image& colorImage, const Image& alphaImage);
// A texture holding the listed channels (0 red .. 3 alpha), or the argument itself.
TexturePtr selectChannels(const TexturePtr& texture, const std::vector<std::int32_t>& channels);
// The same selection, but when the texture is a file image not decoded yet
// (header read, byte format) the new image's pixels are made from it when
// first needed, so that an import does not decode images nothing reads. A
// file whose decoded size differs from its header gives a failed image then.
TexturePtr selectChannelsOnUse(const TexturePtr& texture, const std::vector<std::int32_t>& channels);
// RGBA8 becomes RGB8; false (unchanged) only when memory is lacking.
bool dropAlpha(Image& image);
// Scales the x and y of a normal map by factor; the argument itself for 1,
// empty for single-channel images.
TexturePtr scaleNormalMap(const TexturePtr& texture, double factor);
void fillBackground(std::uint32_t width, std::uint32_t height, Image& image, std::int32_t background);
void normalizeRange(Image& image, float low, float high);
void fillChannel(std::uint64_t channel, std::uint8_t value, Image& image);
// Dilates a single-channel mask by border pixels; returns the new size.
std::pair<std::uint32_t, std::uint32_t> dilateMask(std::vector<std::uint8_t>& mask, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t border);

// --- Resampling and sizing ---------------------------------------------------------
// Area-average resampling: colour in 2.2 light, alpha linearly; float images
// linearly. A size of 0 is taken as 1.
TexturePtr resize(const Image& image, std::uint64_t width, std::uint64_t height);
void resizeR8(const Image& source, Image& destination);
void resizeRGB8(const Image& source, Image& destination);
void resizeRGBA8(const Image& source, Image& destination);
TexturePtr scale(const Image& image, double factor);
TexturePtr resizeTexture(const TexturePtr& texture, std::uint64_t width, std::uint64_t height);
TexturePtr scaleTexture(const TexturePtr& texture, double factor);
bool exceedsSize(std::uint64_t width, std::uint64_t height, std::uint64_t maxWidth, std::uint64_t maxHeight);
TexturePtr shrinkToFit(const Image& image, std::uint64_t maxWidth, std::uint64_t maxHeight);
TexturePtr shrinkTextureToFit(const TexturePtr& texture, std::uint64_t maxWidth, std::uint64_t maxHeight);
std::shared_ptr<TextureImage> shrinkImageToFit(const std::shared_ptr<TextureImage>& image, std::uint64_t maxWidth,
                                               std::uint64_t maxHeight);
std::pair<std::uint64_t, std::uint64_t> fitIntoSquare(std::uint64_t width, std::uint64_t height, std::uint64_t side);
TexturePtr limitTextureSide(const TexturePtr& texture, std::uint64_t maxSide);
std::shared_ptr<TextureImage> limitImageSide(const std::shared_ptr<TextureImage>& image, std::uint64_t maxSide);
// Halved images, largest first, down to a level one pixel wide or high.
std::vector<TexturePtr> buildMipChain(const Image& image);
std::int32_t getPowerOfTwoMode();
std::uint64_t roundToPowerOfTwo(std::uint64_t length, std::int32_t mode);
using tsn::isPowerOfTwo;
// Gamma 2.2 averages of packed pixels (red in the lowest byte) with weights.
std::uint8_t averageR8(const std::vector<std::uint8_t>& pixels, const std::vector<float>& weights);
std::uint32_t averageRGB8(const std::vector<std::uint32_t>& pixels, const std::vector<float>& weights);
std::uint32_t averageRGBA8(const std::vector<std::uint32_t>& pixels, const std::vector<float>& weights);

// --- Analysis ------------------------------------------------------------------------
std::uint32_t representativeColorRGBA8(const Image& image);
std::uint32_t representativeColorRGB8(const Image& image);
std::uint8_t representativeColorR8(const Image& image);
bool isFlatColor(const Image& image, std::uint32_t tolerance, std::uint64_t& channels, std::uint8_t& r,
                 std::uint8_t& g, std::uint8_t& b, std::uint8_t& a);
bool isFlatRGBA8(const Image& image, std::uint32_t tolerance, std::uint32_t& color);
bool isFlatRGB8(const Image& image, std::uint32_t tolerance, std::uint32_t& color);
bool isGrayscale(const Image& image);
// Share of the pixels whose every channel is above its threshold; 0 for an
// image without pixels or of zero area.
double fractionAbove(const Image& image, double t0, double t1, double t2, double t3);

} // namespace tsnx::ImageOps
