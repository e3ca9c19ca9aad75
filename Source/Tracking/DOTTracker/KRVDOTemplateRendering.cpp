// Debug views of a template: its descriptor grid as lines and circles, and
// its binary edge image painted into a colour image.
#include <cmath>
#include <stdexcept>

#include "Base/KRVLog.h"
#include "DOTTracker/KRVDOTemplate.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVLine.h"

namespace KRV {

namespace {

// Two independent debug views, both of which take the position of the cell grid's top left corner
// and divide template pixels by `scale`, so 2 halves the drawing and 0 is not usable. One turns
// descriptor bytes into geometry objects in a container; the other unpacks the one-bit edge image
// straight into pixels. The edge image covers a larger area than the grid, so both shift it
// outwards by half the difference to keep the two centred on each other. Neither changes the
// template.
constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVDOTemplateRendering";
constexpr float kPi = 3.1415927f;

// Four lines of a frame: top, bottom, left, right.
void addFrame(GeometryContainer& output, double left, double top, double width, double height, float r, float g,
              float b) {
  const double right = left + width, bottom = top + height;
  for (Line* line : {new Line(left, top, right, top), new Line(left, bottom, right, bottom),
                     new Line(left, top, left, bottom), new Line(right, top, right, bottom)}) {
    line->setColor(r, g, b);
    output.push_back(line);
  }
}

}  // namespace

void DOTemplate::renderTemplate(int x, int y, const std::shared_ptr<GeometryContainer>& output, int r, int g,
                                float scale, int b) const {
  if (!output) {
    KRV_LOG(LOG_WARNING, kSource, "DOTemplate::renderTemplate() output geometry container is not initialized! Exit!\n");
    return;
  }
  std::vector<GeometryContainer::Entry>& entries = output->getData();
  // The entries are checked before anything is removed, so a null entry raises the exception with
  // the container's content still complete.
  for (const GeometryContainer::Entry& entry : entries)
    if (!entry)
      throw std::runtime_error("Pointer to incompatible type stored in DataContainer. This can lead to a memory leak!");
  entries.clear();
  // The container is already emptied here: a template without data shows nothing instead of the
  // previous drawing.
  if (!templateData) return;

  const float red = static_cast<float>(r), green = static_cast<float>(g), blue = static_cast<float>(b);
  const double gridW = static_cast<double>(gridWidth * cellSize) / scale;
  const double gridH = static_cast<double>(gridHeight * cellSize) / scale;
  addFrame(*output, x, y, gridW, gridH, red, green, blue);

  const double imageW = getTemplateImageWidth(), imageH = getTemplateImageHeight();
  // For 22 cells of 7 pixels the image is 163 wide and the grid 154, so the frame starts 4.5
  // pixels left of x at scale 1.
  const double left = x - (imageW - gridWidth * cellSize) * 0.5 / scale;
  const double top = y - (imageH - gridHeight * cellSize) * 0.5 / scale;
  addFrame(*output, left, top, imageW / scale, imageH / scale, 1.0f, 1.0f, 1.0f);

  // The drawing pitch is the usual 7-pixel cell, whatever the template's cell size.
  const double c = 7.0 / scale;
  // The reliability bit is not an orientation, hence numBins - 1: eight bins give 180 / 7, about
  // 25.7 degrees each.
  const float w = 180.0f / static_cast<float>(numBins - 1);
  for (uint32_t i = 0; i < gridHeight; ++i)
    for (uint32_t j = 0; j < gridWidth; ++j) {
      const double cx = x + j * c + c / 2.0, cy = y + i * c + c / 2.0;
      const uint8_t byte = templateData[std::size_t(i) * gridWidth + j];
      for (uint32_t k = 0; k < numBins; ++k) {
        if (!(byte & (1u << k))) continue;
        Primitive* primitive = nullptr;
        // Bin 0 has a horizontal gradient and so gives a vertical line at 90 degrees; bit 7 falls
        // through to the circle.
        if (k < 7) {
          // Perpendicular to the bin's gradient orientation: along the edge.
          const float theta = (static_cast<float>(k) * w + 90.0f) * kPi / 180.0f;
          const double dx = c / 2.0 * std::cos(theta), dy = c / 2.0 * std::sin(theta);
          primitive = new Line(cx + dx, cy + dy, cx - dx, cy - dy);
        } else {
          primitive = new Circle(cx, cy, c / 2.0);
        }
        // Colours are passed on unscaled, and the white frame above uses 1.0 per channel, unlike
        // the byte channels in drawBinaryImage().
        primitive->setColor(red, green, blue);
        output->push_back(primitive);
      }
    }
}

void DOTemplate::drawBinaryImage(const std::shared_ptr<ImageRGB>& image, int x, int y, int r, int g, int b,
                                 float scale) const {
  if (!image || !binaryImage || binaryImageSize < 2) return;
  const uint32_t imageW = getTemplateImageWidth();
  // The margin is cut to whole pixels: 4.5 becomes 4 at scale 1.
  const int offX = static_cast<int>(static_cast<float>(imageW - gridWidth * cellSize) * 0.5f / scale);
  const int offY = static_cast<int>(static_cast<float>(getTemplateImageHeight() - gridHeight * cellSize) * 0.5f / scale);
  const auto width = static_cast<float>(image->getWidth()), height = static_cast<float>(image->getHeight());
  PixelRGB* pixels = image->getPixels();
  uint32_t u = 0, v = 0;
  for (uint32_t i = 0; i + 1 < binaryImageSize; ++i) {
    const uint8_t byte = binaryImage[i];
    // Bits run from the lowest upwards and rows are not padded to whole bytes. With a width of
    // 163, the second row starts at bit 3 of byte 20.
    for (int bit = 0; bit < 8; ++bit) {
      if (byte & (1u << bit)) {
        const float px = static_cast<float>(u) / scale + static_cast<float>(x - offX);
        const float py = static_cast<float>(v) / scale + static_cast<float>(y - offY);
        // Testing the float position first keeps values far outside the image away from the
        // integer conversion below.
        if (px >= 0.0f && px < width && py >= 0.0f && py < height) {
          // Only the scaled offset is truncated, and it is never negative for a positive scale.
          // With u = 5, scale 2 and x - offX = 10 the column is 12. At scales above 1 several bits
          // can land on one pixel.
          const int64_t col = static_cast<int64_t>(static_cast<float>(u) / scale) + (x - offX);
          const int64_t row = static_cast<int64_t>(static_cast<float>(v) / scale) + (y - offY);
          // Checked again on the integers that index the pixel buffer, since float rounding can
          // differ from them at large coordinates.
          if (col >= 0 && row >= 0 && col < int64_t(image->getWidth()) && row < int64_t(image->getHeight())) {
            PixelRGB& p = pixels[std::size_t(row) * image->getWidth() + std::size_t(col)];
            p.r = static_cast<uint8_t>(r);
            p.g = static_cast<uint8_t>(g);
            p.b = static_cast<uint8_t>(b);
          }
        }
      }
      // The position advances for clear bits too, otherwise later pixels would shift.
      if (++u == imageW) {
        u = 0;
        ++v;
      }
    }
  }
}

}  // namespace KRV
