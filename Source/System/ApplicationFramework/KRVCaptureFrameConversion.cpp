#include "ApplicationFramework/KRVCaptureFrameConversion.h"

#include "DataBases/KRVImage.h"
#include "Base/KRVLog.h"
#include "ApplicationFramework/KRVVideoBase.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVCaptureFrameConversion";

// The grey value the YUV grey kernels give for an RGB pixel.
inline uint8_t greyOfRGB(const uint8_t* p) { return static_cast<uint8_t>((30 * p[0] + 59 * p[1] + 11 * p[2]) / 100); }

// Splits one row of U,V pairs into a U row and a V row.
void splitChromaRow(const uint8_t* uv, int pairs, uint8_t* u, uint8_t* v) {
  for (int i = 0; i < pairs; ++i) {
    u[i] = uv[2 * i];
    v[i] = uv[2 * i + 1];
  }
}

void yuyvRow(const uint8_t* row, int width, uint8_t* out, int channels) {
  if (channels == 1) {
    VideoBase::convertYUV422ToGrey(width, 1, row, row + 1, row + 3, out);
    return;
  }
  VideoBase::convertYUV422ToRGB(width, 1, row, row + 1, row + 3, out, out + 1, out + 2, channels - 3);
  if (channels == 4)
    for (int x = 0; x < width; ++x) out[4 * x + 3] = 255;
}

void nv12Grey(const CaptureFrame& frame, uint8_t* out, std::vector<uint8_t>& scratch) {
  const CaptureFormat& f = frame.format;
  const int w = static_cast<int>(f.width);
  const uint8_t* y = frame.bytes.data();
  const uint8_t* uv = y + static_cast<std::size_t>(f.height) * f.bytesPerLine;
  // scratch: the chroma planes of convertNV12ToRGB, then two RGB rows.
  scratch.resize(static_cast<std::size_t>(w) * 7);
  uint8_t* rgb = scratch.data() + w;
  for (uint32_t row = 0; row < f.height; row += 2) {
    convertNV12ToRGB(w, 2, static_cast<int>(f.bytesPerLine), y + static_cast<std::size_t>(row) * f.bytesPerLine,
                     uv + static_cast<std::size_t>(row / 2) * f.bytesPerLine, rgb, 3, scratch);
    uint8_t* dst = out + static_cast<std::size_t>(row) * w;
    for (int i = 0; i < 2 * w; ++i) dst[i] = greyOfRGB(rgb + 3 * i);
  }
}

template <typename ImageClass>
ImageClass* sized(Image& image, const CaptureFormat& format) {
  auto* typed = dynamic_cast<ImageClass*>(&image);
  if (typed && (typed->getWidth() != format.width || typed->getHeight() != format.height))
    typed->allocate(format.width, format.height);
  return typed;
}

}  // namespace

void convertNV12ToRGB(int width, int height, int bytesPerLine, const uint8_t* y, const uint8_t* uv, uint8_t* out,
                      int channels, std::vector<uint8_t>& scratch) {
  if (width < 2 || height < 2 || (channels != 3 && channels != 4)) return;
  const int pairs = width / 2;
  // Only grown: the grey path keeps its RGB rows behind the chroma planes.
  if (scratch.size() < static_cast<std::size_t>(2 * pairs)) scratch.resize(static_cast<std::size_t>(2 * pairs));
  uint8_t* u = scratch.data();
  uint8_t* v = u + pairs;
  for (int row = 0; row < height; ++row) {
    if (row % 2 == 0) splitChromaRow(uv + static_cast<std::size_t>(row / 2) * bytesPerLine, pairs, u, v);
    const uint8_t* yRow = y + static_cast<std::size_t>(row) * bytesPerLine;
    uint8_t* dst = out + static_cast<std::size_t>(row) * width * channels;
    if (channels == 4)
      VideoBase::convertYUV420ToRGBA(width, 1, yRow, u, v, dst, dst + 1, dst + 2, dst + 3);
    else
      VideoBase::convertYUV420ToRGB(width, 1, yRow, u, v, dst, dst + 1, dst + 2);
  }
}

bool convertCaptureFrame(const CaptureFrame& frame, Image& image, std::vector<uint8_t>& scratch) {
  const CaptureFormat& f = frame.format;
  if (!f.isConsistent() || frame.bytes.size() < f.frameBytes()) {
    KRV_LOG(LOG_ERROR, kSource, "Captured frame %ux%u %s with %zu bytes does not fit its format\n", f.width, f.height,
            capturePixelFormatName(f.pixelFormat), frame.bytes.size());
    return false;
  }
  uint8_t* out = nullptr;
  int channels = 0;
  if (auto* rgb = sized<ImageT<PixelRGB>>(image, f)) {
    out = reinterpret_cast<uint8_t*>(rgb->getPixels());
    channels = 3;
  } else if (auto* rgba = sized<ImageT<PixelRGBA>>(image, f)) {
    out = reinterpret_cast<uint8_t*>(rgba->getPixels());
    channels = 4;
  } else if (auto* grey = sized<ImageT<PixelGREY>>(image, f)) {
    out = reinterpret_cast<uint8_t*>(grey->getPixels());
    channels = 1;
  } else {
    KRV_LOG(LOG_ERROR, kSource, "Captured frames convert into RGB, RGBA or GREY images only\n");
    return false;
  }

  const int w = static_cast<int>(f.width);
  const uint8_t* bytes = frame.bytes.data();
  if (f.pixelFormat == CapturePixelFormat::YUYV) {
    for (uint32_t row = 0; row < f.height; ++row)
      yuyvRow(bytes + static_cast<std::size_t>(row) * f.bytesPerLine, w, out + static_cast<std::size_t>(row) * w * channels,
              channels);
  } else if (channels == 1) {
    nv12Grey(frame, out, scratch);
  } else {
    convertNV12ToRGB(w, static_cast<int>(f.height), static_cast<int>(f.bytesPerLine), bytes,
                     bytes + static_cast<std::size_t>(f.height) * f.bytesPerLine, out, channels, scratch);
  }
  return true;
}

}  // namespace KRV
