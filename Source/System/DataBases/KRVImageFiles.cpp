// Image files and the XML form of images: decoding and encoding through
// OpenCV's codecs, the generic loadFile/saveFile of every ImageT, the XML
// attributes "timestamp" and "href", and the zero-copy OpenCV views.

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "DataBases/KRVAnymapSizeCheck.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCodec.h"
#include "DataBases/KRVImageCvMat.h"
#include "DataBases/KRVImageFunctions.h"
#include "DataBases/KRVImageIO.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVNumberText.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/KRVImage";
// Atomic, so one thread may change the setting while others read or write images.
std::atomic<bool> remoteReferencesAllowed{false};

// OpenCV reads float maps ("PF", "Pf"), Radiance pictures ("#?") and
// OpenEXR files only from a file: imdecode writes the bytes to a temporary
// file of its own, and where the size it then reads is beyond its limits
// (or not positive) it throws before removing that file, so every such
// picture left a file in the temporary folder. These are written to a file
// of this process instead, which goes whatever the decoder does.
bool decodedFromFileOnly(const cv::Mat& encoded) {
  const auto* d = encoded.ptr<unsigned char>();
  const std::size_t n = encoded.total();
  // The length is tested first, so input shorter than the marker is not read past its end.
  if (n >= 2 && d[0] == 'P' && (d[1] == 'F' || d[1] == 'f')) return true;
  if (n >= 2 && d[0] == '#' && d[1] == '?') return true;
  return n >= 4 && d[0] == 0x76 && d[1] == 0x2f && d[2] == 0x31 && d[3] == 0x01;
}

cv::Mat decodeThroughFile(const cv::Mat& encoded, int flags) {
  // mkstemp replaces the six X in place, which is why the path is a writable string and must end
  // in them. The file has no extension; imread recognises the format by content.
  std::string path = (std::filesystem::temp_directory_path() / "kw_image_decode_XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw InternalError("Could not deserialize image data: no temporary file");
  // Removes the file on every way out from here on, including an exception from imread. It refers
  // to path, which is declared earlier and therefore outlives it.
  struct Removed {
    const std::string& path;
    ~Removed() { ::unlink(path.c_str()); }
  } removed{path};
  const auto* bytes = encoded.ptr<unsigned char>();
  std::size_t written = 0;
  // write may take fewer bytes than offered, so the loop goes on from where it stopped: 60 of 100
  // bytes, then the other 40. A failed step ends it and leaves the count short.
  while (written < encoded.total()) {
    const ssize_t step = ::write(fd, bytes + written, encoded.total() - written);
    if (step <= 0) break;
    written += std::size_t(step);
  }
  ::close(fd);
  // Checked after the close, so the descriptor is released on the failing path too.
  if (written != encoded.total()) throw InternalError("Could not deserialize image data: no temporary file");
  // The picture is read before the file is removed, and the returned matrix owns its pixels. A
  // failed read gives an empty matrix, which decodeInto rejects.
  return cv::imread(path, flags);
}

template <typename T>
void decodeInto(const cv::Mat& encoded, int flags, T& target, int channels) {
  cv::Mat decoded;
  try {
    decoded = decodedFromFileOnly(encoded) ? decodeThroughFile(encoded, flags) : cv::imdecode(encoded, flags);
  } catch (const cv::Exception& e) {
    // Turns OpenCV's exception into the one type that callers of decodeImage are told to expect.
    throw InternalError(std::string("Could not deserialize image data: ") + e.what());
  }
  // OpenCV reports unrecognised data with an empty matrix rather than an exception.
  if (decoded.empty()) throw InternalError("Could not deserialize image data");
  // The row copy below counts one byte per channel, so any other depth or channel count would make
  // it read or write the wrong number of bytes.
  if (decoded.channels() != channels || decoded.depth() != CV_8U)
    throw InternalError("Could not deserialize image data");
  // A target that already has the right size keeps its buffer, so repeated frames of one size
  // cause no reallocation.
  if (static_cast<uint64_t>(decoded.cols) != target.getWidth() ||
      static_cast<uint64_t>(decoded.rows) != target.getHeight())
    target.allocate(static_cast<unsigned>(decoded.cols), static_cast<unsigned>(decoded.rows));
  const std::size_t rowBytes = static_cast<std::size_t>(decoded.cols) * channels;
  auto* out = static_cast<unsigned char*>(target.getData());
  // Copied row by row because a matrix may pad its rows, while the image's rows are packed: at 640
  // columns and three channels each row starts 1920 bytes after the last.
  for (int y = 0; y < decoded.rows; ++y) std::memcpy(out + y * rowBytes, decoded.ptr(y), rowBytes);
}

std::string lowerPrefix(const std::string& text, std::size_t n) {
  std::string prefix = text.substr(0, n);
  // The cast to unsigned char matters, since tolower is undefined for negative values other than
  // EOF.
  for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefix;
}

}  // namespace

void setRemoteImageReferencesAllowed(bool allowed) { remoteReferencesAllowed = allowed; }
bool areRemoteImageReferencesAllowed() { return remoteReferencesAllowed; }

bool isRemoteImageReference(const std::string& name) {
  return lowerPrefix(name, 5) == "http:" || lowerPrefix(name, 6) == "https:" || lowerPrefix(name, 4) == "ftp:";
}

void decodeImage(const char* data, unsigned int size, Image& target) {
  // The upper limit is there because the size becomes the column count of a matrix, which is an
  // int.
  if (data == nullptr || size == 0 || size > unsigned(INT32_MAX)) throw InternalError("Could not deserialize image data");
  // OpenCV would allocate the declared picture before finding the data short.
  if (anymapNeedsMoreBytesThanGiven(reinterpret_cast<const unsigned char*>(data), size))
    throw InternalError("Could not deserialize image data: the header declares more pixels than the data holds");
  // OpenCV hands bytes with the DICOM preamble ("DICM" after 128 bytes) to
  // GDCM, whose reader aborts the whole process on a malformed stream (an
  // assertion). Images here come from hosts, recordings and configuration
  // folders, not from scanners, so such bytes are refused.
  if (size >= 132 && std::memcmp(data + 128, "DICM", 4) == 0)
    throw InternalError("Could not deserialize image data: DICOM files are not decoded");
  // A header over the caller's bytes, without a copy; data must stay valid until decoding ends.
  const cv::Mat encoded(1, static_cast<int>(size), CV_8UC1, const_cast<char*>(data));
  // Blue-green-red and grey targets match what the decoder delivers and are filled directly; the
  // others take the detour through a temporary picture below.
  if (auto* bgr = dynamic_cast<ImageBGR*>(&target)) return decodeInto(encoded, cv::IMREAD_COLOR, *bgr, 3);
  if (auto* grey = dynamic_cast<ImageGREY*>(&target)) return decodeInto(encoded, cv::IMREAD_GRAYSCALE, *grey, 1);
  ImageBGR temporary;
  decodeInto(encoded, cv::IMREAD_COLOR, temporary, 3);
  // The conversion hands the source's time stamp on; the decoded picture has
  // none of its own, so the target keeps its own.
  temporary.setTimeStamp(target.getTimeStamp());
  ImageFunctions::copyImage(temporary, target);
}

std::vector<unsigned char> encodeImage(const Image& source, const std::string& format, float quality) {
  // A picture already in blue-green-red order is encoded without the intermediate copy.
  if (const auto* bgr = dynamic_cast<const ImageBGR*>(&source)) return encodeImage(*bgr, format, quality);
  ImageBGR temporary;
  ImageFunctions::copyImage(source, temporary);
  return encodeImage(temporary, format, quality);
}

std::vector<unsigned char> encodeImage(const ImageBGR& source, const std::string& format, float quality) {
  // Quality is a fraction: 0.5 becomes 50 on OpenCV's scale of 0 to 100. The parameter concerns
  // JPEG only.
  const std::vector<int> parameters{cv::IMWRITE_JPEG_QUALITY, static_cast<int>(quality * 100.0f)};
  const std::string extension = (format.empty() || format[0] == '.') ? format : "." + format;
  std::vector<unsigned char> bytes;
  try {
    // A view of the image's own pixels, which imencode only reads; the cast is needed because
    // cv::Mat takes no const pointer.
    const cv::Mat view(static_cast<int>(source.getHeight()), static_cast<int>(source.getWidth()), CV_8UC3,
                       const_cast<void*>(source.getData()));
    if (!cv::imencode(extension, view, bytes, parameters)) throw InternalError("Could not encode image");
  } catch (const cv::Exception& e) {
    throw InternalError(std::string("Could not encode image: ") + e.what());
  }
  return bytes;
}

cv::Mat imageToCvMat(const Image& image) {
  const int rows = static_cast<int>(image.getHeight());
  const int cols = static_cast<int>(image.getWidth());
  // The cast drops const, so writing through the returned matrix changes the image itself.
  if (const auto* p = dynamic_cast<const ImageRGB*>(&image))
    return cv::Mat(rows, cols, CV_8UC3, const_cast<void*>(p->getData()));
  if (const auto* p = dynamic_cast<const ImageRGBA*>(&image))
    return cv::Mat(rows, cols, CV_8UC4, const_cast<void*>(p->getData()));
  if (const auto* p = dynamic_cast<const ImageGREY*>(&image))
    return cv::Mat(rows, cols, CV_8UC1, const_cast<void*>(p->getData()));
  // The matrix type is signed, so grey values from 2147483648 upwards read as negative numbers.
  if (const auto* p = dynamic_cast<const ImageGREY32*>(&image))
    return cv::Mat(rows, cols, CV_32SC1, const_cast<void*>(p->getData()));
  if (const auto* p = dynamic_cast<const ImageFLOAT*>(&image))
    return cv::Mat(rows, cols, CV_32FC1, const_cast<void*>(p->getData()));
  if (const auto* p = dynamic_cast<const ImageZBuffer*>(&image)) return zBufferToCvMat(*p);
  if (const auto* p = dynamic_cast<const ImageDOUBLE*>(&image))
    return cv::Mat(rows, cols, CV_64FC1, const_cast<void*>(p->getData()));
  // ImageBGR and the 16-bit images have no case above and end here.
  throw InternalError("ImageType is not supported");
}

cv::Mat zBufferToCvMat(const ImageZBuffer& image) {
  return cv::Mat(static_cast<int>(image.getHeight()), static_cast<int>(image.getWidth()), CV_32FC1,
                 const_cast<void*>(image.getData()));
}

// ---- generic file operations and XML form of ImageT ----------------------

template <typename P>
bool ImageT<P>::loadFile(const std::string& path) {
  const bool ok = ImageIO::load(path, *this);
  // Set only after success, so a failed load keeps the previous name.
  if (ok) fileName = FileSystemUtils::toPhysicalPath(path);
  return ok;
}

template <typename P>
bool ImageT<P>::saveFile(const std::string& path) const {
  // A folder that cannot be created is reported through the return value, not as an exception.
  try {
    FileSystemUtils::createParentDirectories(path);
  } catch (const FileSystemUtils::filesystem_error& e) {
    KRV_LOG(LOG_WARNING, kSource, "ImageWrite: unable to create directories for ('%s'): %s\n", path.c_str(),
            e.what());
    return false;
  }
  return ImageIO::save(path, *this);
}

template <typename P>
void ImageT<P>::write(XMLSupport& xml) const {
  // Written before any early return, so an image without stored pixels still keeps its time.
  xml.setAttribute("timestamp", NumberText::formatGeneral(getTimeStamp(), 15));
  if (resolution.isEmpty()) {
    KRV_LOG(LOG_ERROR, kSource, "\t NOT writing (size = 0)\n");
    return;
  }
  // A generated name goes only into the XML; the image is const here and stays unnamed.
  const std::string name = fileName.empty() ? FileSystemUtils::makeTempImageName() : fileName;
  // Must come before saveFile, which would otherwise start on the remote name.
  if (isRemoteImageReference(name) && !areRemoteImageReferencesAllowed()) {
    KRV_LOG(LOG_ERROR, kSource, "Image::write: not writing pixels to the remote location '%s'\n", name.c_str());
    return;
  }
  // The reference is added only once the file is written, so the XML does not point to a picture
  // that failed to save. saveFile is virtual, so a leaf such as ImageUSHORT uses its own format.
  if (saveFile(name)) xml.setAttribute("href", name);
}

template <typename P>
void ImageT<P>::read(XMLSupport& xml) {
  std::string text;
  if (xml.getAttribute("timestamp", text)) {
    double value = 0.0;
    NumberText::parseDoubleOrZero(text, value);
    setTimeStamp(value);
  }
  std::string href;
  xml.getAttribute("href", href);
  // Without a reference only the time stamp is taken over; resolution and pixels stay as they
  // were.
  if (href.empty()) return;
  if (isRemoteImageReference(href) && !areRemoteImageReferencesAllowed()) {
    KRV_LOG(LOG_ERROR, kSource, "Image::read: not following the remote reference '%s'\n", href.c_str());
    return;
  }
  // A virtual call, so ImageGREY16 or Image3Df read their own file formats here.
  loadFile(href);
}

// These members are defined in this file, out of reach of the class instantiations in
// KRVImage.cpp, so each one is instantiated by itself.
#define KRV_INSTANTIATE_IMAGE_FILES(P)                      \
  template bool ImageT<P>::loadFile(const std::string&);    \
  template bool ImageT<P>::saveFile(const std::string&) const; \
  template void ImageT<P>::write(XMLSupport&) const;        \
  template void ImageT<P>::read(XMLSupport&);

// The list must name the same pixel types as the class instantiations, or the virtual file and XML
// members of a type would be undefined at link time.
KRV_INSTANTIATE_IMAGE_FILES(PixelRGB)
KRV_INSTANTIATE_IMAGE_FILES(PixelBGR)
KRV_INSTANTIATE_IMAGE_FILES(PixelRGBA)
KRV_INSTANTIATE_IMAGE_FILES(PixelBGRA)
KRV_INSTANTIATE_IMAGE_FILES(PixelGREY)
KRV_INSTANTIATE_IMAGE_FILES(PixelGREY16)
KRV_INSTANTIATE_IMAGE_FILES(PixelGREY32)
KRV_INSTANTIATE_IMAGE_FILES(PixelUSHORT)
KRV_INSTANTIATE_IMAGE_FILES(PixelFLOAT)
KRV_INSTANTIATE_IMAGE_FILES(PixelDOUBLE)
KRV_INSTANTIATE_IMAGE_FILES(PixelCOMPLEX)
KRV_INSTANTIATE_IMAGE_FILES(Pixel3Df)
KRV_INSTANTIATE_IMAGE_FILES(Pixel3Dd)

}  // namespace KRV
