#pragma once
// Palette quantisation of RGB(A) images for palette PNGs: at most 256 colours
// and one index per pixel. Images with at most 256 distinct colours keep them
// exactly (in order of first appearance); otherwise k-means over the distinct
// colours (Lloyd's algorithm) picks the palette and Floyd-Steinberg error
// diffusion maps the pixels to it.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tsnx {

// A pixel as a key: bytes 0-2 red, green, blue; byte 3 the fourth byte of a
// four-byte pixel, 255 otherwise.
struct ColorHistogram {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries; // (key, count), first appearance order
  std::map<std::uint64_t, std::uint64_t> positions;              // key -> entry position
};

// Empties the histogram and fills it from the image (rows top to bottom).
void buildColorHistogram(const std::uint8_t* pixels, std::uint64_t width, std::uint64_t height, int bytesPerPixel,
                         ColorHistogram& histogram);

class ColorQuantizer {
public:
  // Fills the palette and the index image; the pixel bytes end up holding
  // the diffused values. Always true.
  bool quantize(std::uint8_t* pixels, std::uint64_t width, std::uint64_t height, int bytesPerPixel);
  void buildPalette(const ColorHistogram& histogram, std::size_t maxColors);
  // Frees the index image when a size changes; allocates it (not cleared)
  // when both sizes are non-zero.
  void resizeIndexImage(std::uint64_t newWidth, std::uint64_t newHeight);
  // Three bytes per pixel from the palette entry of each index.
  void toRgb(std::unique_ptr<std::uint8_t[]>& rgb, std::uint64_t& outWidth, std::uint64_t& outHeight) const;

  std::vector<std::uint64_t> palette;
  std::map<std::uint64_t, std::size_t> paletteIndex;
  std::unique_ptr<std::uint8_t[]> indices;
  std::uint64_t width = 0;
  std::uint64_t height = 0;

private:
  void diffuse(std::uint8_t* pixels, int bytesPerPixel);
};

} // namespace tsnx
