/*
 * Loads a texture in stages that can each refuse it: extension, file access, header size,
 * decoding. From the header check on, every refusal made here throws the same prepared exception,
 * whichever test failed. The decoded pixels are converted straight into the memory of the returned
 * image.
 */
#include "ARE/AREImageLoading.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ARE/AREException.h"
#include "ARE/AREImageHeader.h"

namespace ARE {

namespace {

const std::array<const char*, 6> supportedExtensions = {"bmp", "jpg", "jpeg", "png", "tif", "tiff"};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

Image loadImage(const std::string& path, const std::string& extension, IOSystem* io) {
  if (std::find(supportedExtensions.begin(), supportedExtensions.end(), extension) == supportedExtensions.end()) {
    throw LoadImageException("Failed to load image from " + quoted(path) + ". Unsupported extension " +
                             quoted(extension) + ".");
  }
  if (!io) throw Exception("No IOSystem provided");
  std::vector<uint8_t> bytes;
  {
    // The inner scope releases the stream before the costly decoding starts.
    std::unique_ptr<IOStream> stream = io->open(path, "rb");
    if (!stream) throw LoadImageException("Failed to open " + quoted(path));
    bytes.resize(stream->fileSize());
    // A short read trims the buffer to the bytes that arrived, so the decoder sees no zero
    // padding.
    bytes.resize(stream->read(bytes.data(), bytes.size()));
  }
  const LoadImageException unreadable("Failed to read image file " + quoted(path));
  // The header decides the size first: a few bytes of PNG can name an image
  // of gigabytes.
  const std::optional<ImageDimensions> dimensions = readImageDimensions(bytes.data(), bytes.size());
  if (!dimensions || dimensions->width > maxTextureSide || dimensions->height > maxTextureSide) throw unreadable;
  // The byte count becomes the column count of a cv::Mat, which is an int.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) throw unreadable;
  cv::Mat decoded;
  try {
    decoded = cv::imdecode(cv::Mat(1, static_cast<int>(bytes.size()), CV_8U, bytes.data()), cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    throw unreadable;
  }
  // The limit is tested again on the decoder's own result, because the header was parsed
  // separately.
  if (decoded.empty() || decoded.cols > static_cast<int>(maxTextureSide) ||
      decoded.rows > static_cast<int>(maxTextureSide)) {
    throw unreadable;
  }
  Image image(static_cast<uint32_t>(decoded.cols), static_cast<uint32_t>(decoded.rows), 0xFF000000u);
  // Wraps the image's pixels without owning them. Size and type must match what cvtColor produces;
  // otherwise it would allocate a new buffer and leave the image at its fill colour.
  cv::Mat target(decoded.rows, decoded.cols, CV_8UC4, image.data());
  cv::cvtColor(decoded, target, cv::COLOR_BGR2RGBA);
  return image;
}

}  // namespace ARE
