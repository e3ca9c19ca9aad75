#pragma once

// The header of a simulated device's PNG frame, read before the frame is
// decoded: the decoder reserves the image's memory from the sizes the file
// claims, so they are checked first.

#include <cstddef>
#include <cstdint>
#include <string>

namespace KQ::DepthCamera {

/// What a frame must hold: colour frames any PNG colour type, depth and
/// infrared frames 16-bit grey.
enum class FrameKind { Colour, Grey16 };

struct FrameHeader {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colourType = 0;  // PNG's: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
};

/// The smallest number of leading bytes that readFrameHeader looks at.
constexpr size_t kFrameHeaderBytes = 29;

/// Reads the signature and the image header chunk of a PNG file's first
/// `size` bytes; false with a message when they are no PNG header, the
/// sides are outside 1 to kMaxImageSide, the bit depth does not suit the
/// colour type, or the frame is not of `kind`.
bool readFrameHeader(const uint8_t* data, size_t size, FrameKind kind, FrameHeader* out, std::string* error);

/// The same on the first bytes of the file at `path`.
bool readFrameHeaderFile(const std::string& path, FrameKind kind, FrameHeader* out, std::string* error);

}  // namespace KQ::DepthCamera
