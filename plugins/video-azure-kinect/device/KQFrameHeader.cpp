/*
 * Checks the leading 29 bytes of a PNG file and turns them into a FrameHeader without decoding the
 * image. The file variant reads just these bytes and leaves every format check to the in-memory
 * one. That one stops at the first check that fails and writes its result last, so a rejected
 * frame leaves the caller's header as it was.
 */
#include "KQFrameHeader.h"

#include <cstring>
#include <fstream>

#include "KQSimulatedDepthCamera.h"

namespace KQ::DepthCamera {

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool bitDepthSuits(int colourType, int bitDepth) {
  switch (colourType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6: return bitDepth == 8 || bitDepth == 16;
    default: return false;
  }
}

}  // namespace

bool readFrameHeader(const uint8_t* data, size_t size, FrameKind kind, FrameHeader* out, std::string* error) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!data || size < kFrameHeaderBytes || std::memcmp(data, signature, 8) != 0)
    return fail(error, "the frame is no PNG file");
  // A chunk is a 4-byte length, a 4-byte type and then its data, here 13 bytes: 8 + 4 + 4 + 13 =
  // 29.
  if (bigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
    return fail(error, "the frame's PNG file does not start with its image header");
  const uint32_t width = bigEndian32(data + 16), height = bigEndian32(data + 20);
  // Compared while still unsigned, so that the casts below cannot give a negative side.
  if (width < 1 || height < 1 || width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide))
    return fail(error, "the frame's sides must be from 1 to " + std::to_string(kMaxImageSide) + " pixels");
  FrameHeader header;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  header.bitDepth = data[24];
  header.colourType = data[25];
  if (!bitDepthSuits(header.colourType, header.bitDepth))
    return fail(error, "the frame's PNG colour type and bit depth do not fit together");
  if (kind == FrameKind::Grey16 && (header.colourType != 0 || header.bitDepth != 16))
    return fail(error, "depth and infrared frames must be 16-bit grey");
  if (out) *out = header;
  return true;
}

bool readFrameHeaderFile(const std::string& path, FrameKind kind, FrameHeader* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot read " + path);
  uint8_t bytes[kFrameHeaderBytes];
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  // A file shorter than the header gives a smaller gcount, which fails the size check before any
  // unset byte is looked at.
  if (!readFrameHeader(bytes, static_cast<size_t>(in.gcount()), kind, out, error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace KQ::DepthCamera
