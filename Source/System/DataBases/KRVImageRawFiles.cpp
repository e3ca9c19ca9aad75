// The raw binary files of three image classes: ImageUSHORT (width, height,
// values), ImageGREY16 ".dpt" (height, width, values; read only) and Image3Df
// ".tof" (version 1.0, height, width, four floats per pixel). All are read and
// written with plain file streams on the path as given, little-endian.
//
// A header whose pixel data would not fit in the file is rejected before
// anything is allocated, and the image is left unchanged.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

#include "DataBases/KRVImage.h"
#include "Base/KRVLog.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/KRVImage";

// Builds the value from single bytes, so the result does not depend on the host's byte order: 0x80
// 0x02 0x00 0x00 gives 640. Each byte is widened to unsigned before its shift, which keeps the top
// byte out of a signed int's sign bit. The caller must ensure that four bytes are there.
uint32_t readUInt32(const unsigned char* bytes) {
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// The inverse of readUInt32: each narrowing to uint8_t keeps the lowest eight bits of the shifted
// value, lowest byte first. Failures stay in the stream's state, which the saving methods test at
// the end.
void appendUInt32(std::ostream& out, uint32_t value) {
  const unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  out.write(reinterpret_cast<const char*>(bytes), 4);
}

// Reads the whole file; false when it cannot be opened.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The length is taken from the position at the end of the file; tellg reports failure as -1,
  // which is caught before it could be turned into a huge size.
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) return false;
  in.seekg(0, std::ios::beg);
  content.resize(static_cast<std::size_t>(length));
  if (length > 0) in.read(reinterpret_cast<char*>(content.data()), length);
  return static_cast<bool>(in) || in.eof();
}

// True when width × height pixels of `bytesPerPixel` bytes fit in the
// `available` bytes after a header (and in the reader's size limit).
bool pixelDataFits(uint32_t width, uint32_t height, uint64_t bytesPerPixel, uint64_t available) {
  // An empty picture needs no pixel data, and leaving here keeps a zero width from becoming a zero
  // divisor below.
  if (width == 0 || height == 0) return true;
  // Compared by division: the full product of two 32-bit sides and the pixel
  // size can exceed 64 bits and wrap to a small number.
  const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
  // The quotient is the number of whole rows that fit. With 640 pixels of 2 bytes a row takes 1280
  // bytes, so 614400 available bytes within the limit hold 480 rows, and a header claiming 481 is
  // refused.
  return height <= std::min<uint64_t>(kMaxImageFileBytes, available) / rowBytes;
}

// Compares what follows the last dot of the whole path, and does so case-sensitively: "a.dpt"
// passes for "dpt", "a.DPT" does not. The two messages come from the caller so that the log names
// the loading class.
bool hasExtension(const std::string& path, const char* extension, const char* noDotMessage,
                  const char* wrongMessage) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) {
    KRV_LOG(LOG_WARNING, kSource, "%s", noDotMessage);
    return false;
  }
  if (path.compare(dot + 1, std::string::npos, extension) != 0) {
    KRV_LOG(LOG_WARNING, kSource, "%s", wrongMessage);
    return false;
  }
  return true;
}

}  // namespace

bool ImageUSHORT::loadFile(const std::string& path) {
  std::vector<unsigned char> content;
  if (!readWholeFile(path, content)) {
    KRV_LOG(LOG_WARNING, kSource, "ImageUSHORT::loadFile: cannot open file");
    return false;
  }
  // Has to precede the subtraction of 8 below, which is unsigned and would wrap to a huge number
  // for a shorter file.
  if (content.size() < 8) {
    KRV_LOG(LOG_WARNING, kSource, "ImageUSHORT::loadFile: file too short for its header");
    return false;
  }
  const uint32_t width = readUInt32(content.data());
  const uint32_t height = readUInt32(content.data() + 4);
  if (!pixelDataFits(width, height, 2, content.size() - 8)) {
    KRV_LOG(LOG_WARNING, kSource, "ImageUSHORT::loadFile: file shorter than its %ux%u header claims", width,
            height);
    return false;
  }
  // A buffer of the right size is kept and overwritten in place.
  if (width != getWidth() || height != getHeight()) allocate(width, height);
  // The copy length comes from the allocated pixels, which pixelDataFits has checked against the
  // content; bytes beyond them are ignored.
  if (!pixels.empty()) std::memcpy(pixels.data(), content.data() + 8, pixels.size() * sizeof(PixelUSHORT));
  return true;
}

bool ImageUSHORT::saveFile(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    KRV_LOG(LOG_WARNING, kSource, "ImageUSHORT::saveFile: cannot open file \n");
    return false;
  }
  // Width comes first here, as this class's loadFile expects; the other two formats in these
  // functions start with the height.
  appendUInt32(out, static_cast<uint32_t>(getWidth()));
  appendUInt32(out, static_cast<uint32_t>(getHeight()));
  if (!pixels.empty())
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size() * sizeof(PixelUSHORT)));
  // Closing flushes the buffered bytes, so a write that fails only then still shows in the stream
  // state returned below.
  out.close();
  return static_cast<bool>(out);
}

bool ImageGREY16::loadFile(const std::string& path) {
  if (!hasExtension(path, "dpt", "ImageGREY16::loadFile: No '.' found in filename",
                    "ImageGREY16::loadFile: No binary file"))
    return false;
  std::vector<unsigned char> content;
  if (!readWholeFile(path, content)) {
    KRV_LOG(LOG_WARNING, kSource, "ImageGREY16::loadFile: cannot open file");
    return false;
  }
  if (content.size() < 8) {
    KRV_LOG(LOG_WARNING, kSource, "ImageGREY16::loadFile: file too short for its header");
    return false;
  }
  // The reverse of ImageUSHORT's header order; swapping the two would still pass the size check,
  // since the product is the same, but would scramble the rows.
  const uint32_t height = readUInt32(content.data());
  const uint32_t width = readUInt32(content.data() + 4);
  if (!pixelDataFits(width, height, 2, content.size() - 8)) {
    KRV_LOG(LOG_WARNING, kSource, "ImageGREY16::loadFile: file shorter than its %ux%u header claims", width,
            height);
    return false;
  }
  allocate(width, height);
  // One more than a 16-bit value can hold, so the first pixel always replaces it. A picture
  // without pixels prints "65536 0".
  uint32_t smallest = 65536;
  uint32_t largest = 0;
  const unsigned char* bytes = content.data() + 8;
  for (std::size_t i = 0; i < pixels.size(); ++i, bytes += 2) {
    // Assembled low byte first: 0x34 0x12 gives 0x1234 on any host.
    const uint16_t value = uint16_t(bytes[0] | (bytes[1] << 8));
    pixels[i].value = value;
    if (value < smallest) smallest = value;
    if (value > largest) largest = value;
  }
  std::cout << smallest << " " << largest << std::endl;
  return true;
}

bool Image3Df::loadFile(const std::string& path) {
  if (!hasExtension(path, "tof", "Image3Df::loadBinary: No '.' found in filename",
                    "Image3Df::loadBinary: No binary file"))
    return false;
  std::vector<unsigned char> content;
  if (!readWholeFile(path, content)) {
    KRV_LOG(LOG_WARNING, kSource, "Image3Df::loadBinary: cannot open file");
    return false;
  }
  float version = 0.0f;
  // Copied rather than read through a cast pointer, as the byte buffer need not be aligned for a
  // float. A file under four bytes leaves 0 and is reported as a wrong version.
  if (content.size() >= 4) std::memcpy(&version, content.data(), 4);
  // An exact comparison is sound here because 1.0 has an exact float representation.
  if (content.size() < 4 || version != 1.0f) {
    KRV_LOG(LOG_WARNING, kSource, "Image3Df::loadBinary: wrong version number.\n");
    return false;
  }
  if (content.size() < 12) {
    KRV_LOG(LOG_WARNING, kSource, "Image3Df::loadBinary: file too short for its header\n");
    return false;
  }
  const uint32_t height = readUInt32(content.data() + 4);
  const uint32_t width = readUInt32(content.data() + 8);
  // The header is 12 bytes: version, height and width at offsets 0, 4 and 8.
  if (!pixelDataFits(width, height, sizeof(Pixel3Df), content.size() - 12)) {
    KRV_LOG(LOG_WARNING, kSource, "Image3Df::loadBinary: file shorter than its %ux%u header claims\n", width,
            height);
    return false;
  }
  allocate(width, height);
  if (!pixels.empty()) std::memcpy(pixels.data(), content.data() + 12, pixels.size() * sizeof(Pixel3Df));
  return true;
}

// Writes the layout that loadFile reads, field by field in the same order. The path is used as
// given, without the extension test that loading applies.
bool Image3Df::saveFile(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    KRV_LOG(LOG_WARNING, kSource, "ImageWriterTOF::saveBinary: cannot open file \n");
    return false;
  }
  const float version = 1.0f;
  out.write(reinterpret_cast<const char*>(&version), 4);
  appendUInt32(out, static_cast<uint32_t>(getHeight()));
  appendUInt32(out, static_cast<uint32_t>(getWidth()));
  if (!pixels.empty())
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size() * sizeof(Pixel3Df)));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace KRV
