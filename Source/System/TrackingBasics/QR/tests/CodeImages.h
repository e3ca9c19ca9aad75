#pragma once

// Test and benchmark images of bar codes and QR codes: QR codes written by
// libqrencode (independent of the decoder) and every other format by zxing's
// own writer, rendered black on white with quiet zones, placed in camera
// frames and turned, warped, blurred and noised with OpenCV.

#include <qrencode.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DataBases/KRVImage.h"

namespace KRV::Testing {

/// The modules of a QR code from libqrencode (true = dark), row by row.
struct QRModules {
  int width = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * width + x)]; }
};

inline QRModules encodeQR(const std::string& text, QRecLevel level = QR_ECLEVEL_M) {
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(text.c_str(), 0, level, QR_MODE_8, 1),
                                                  QRcode_free);
  if (!code) throw std::runtime_error("libqrencode could not encode the text");
  QRModules modules;
  modules.width = code->width;
  for (int i = 0; i < code->width * code->width; ++i) modules.dark.push_back((code->data[i] & 1) != 0);
  return modules;
}

/// The code of the text at level L with twelve data modules flipped, spread
/// over more codewords than the level corrects; finder, timing and format
/// areas untouched (a 21-module code).
inline QRModules damagedQR(const std::string& text) {
  QRModules modules = encodeQR(text, QR_ECLEVEL_L);
  if (modules.width != 21) throw std::runtime_error("the damage pattern is made for 21-module codes");
  for (int k = 0; k < 12; ++k) {
    const int x = 20 - (k % 6) * 2;
    const int y = 9 + (k / 6) * 6 + (k % 3);
    modules.dark[static_cast<std::size_t>(y * 21 + x)] = !modules.at(x, y);
  }
  return modules;
}

/// Modules of `modulePixels` pixels with a quiet zone of four modules.
inline cv::Mat renderModules(const QRModules& modules, int modulePixels) {
  const int side = (modules.width + 8) * modulePixels;
  cv::Mat image(side, side, CV_8UC1, cv::Scalar(255));
  for (int y = 0; y < modules.width; ++y)
    for (int x = 0; x < modules.width; ++x)
      if (modules.at(x, y))
        image(cv::Rect((x + 4) * modulePixels, (y + 4) * modulePixels, modulePixels, modulePixels)).setTo(0);
  return image;
}

/// A code written by zxing's writer, dark modules black: 2-D codes with
/// modules of `modulePixels`, 1-D codes with bars of `modulePixels` and 100
/// pixels tall; a white border of 20 pixels around.
inline cv::Mat renderWithZXing(ZXing::BarcodeFormat format, const std::string& text, int modulePixels = 4) {
  const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 0);
  cv::Mat code(matrix.height(), matrix.width(), CV_8UC1);
  for (int y = 0; y < matrix.height(); ++y)
    for (int x = 0; x < matrix.width(); ++x) code.at<uchar>(y, x) = matrix.get(x, y) ? 0 : 255;
  const bool linear = matrix.height() < 8;
  cv::Mat scaled;
  cv::resize(code, scaled,
             cv::Size(matrix.width() * modulePixels, linear ? 100 : matrix.height() * modulePixels), 0, 0,
             cv::INTER_NEAREST);
  cv::Mat framed;
  cv::copyMakeBorder(scaled, framed, 20, 20, 20, 20, cv::BORDER_CONSTANT, cv::Scalar(255));
  return framed;
}

/// The code centred in a white frame, turned by `degrees` about the centre.
inline cv::Mat placeInFrame(const cv::Mat& code, cv::Size frame, double degrees = 0.0) {
  cv::Mat image(frame, CV_8UC1, cv::Scalar(255));
  code.copyTo(image(cv::Rect((frame.width - code.cols) / 2, (frame.height - code.rows) / 2, code.cols, code.rows)));
  if (degrees != 0.0) {
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(frame.width / 2.0f, frame.height / 2.0f), degrees, 1.0);
    cv::warpAffine(image, image, turn, frame, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  }
  return image;
}

/// A mild perspective: the frame's corners moved inwards unevenly.
inline cv::Mat warpPerspective(const cv::Mat& image) {
  const float w = static_cast<float>(image.cols), h = static_cast<float>(image.rows);
  const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const cv::Point2f to[] = {{0.10f * w, 0.05f * h}, {0.92f * w, 0.12f * h}, {0.85f * w, 0.95f * h}, {0.04f * w, 0.88f * h}};
  cv::Mat warped;
  cv::warpPerspective(image, warped, cv::getPerspectiveTransform(from, to), image.size(), cv::INTER_LINEAR,
                      cv::BORDER_CONSTANT, cv::Scalar(255));
  return warped;
}

inline cv::Mat blurred(const cv::Mat& image, double sigma) {
  cv::Mat out;
  cv::GaussianBlur(image, out, cv::Size(0, 0), sigma);
  return out;
}

/// Gaussian noise of the standard deviation, the same for every run.
inline cv::Mat noisy(const cv::Mat& image, double sigma, uint64_t seed = 42) {
  cv::Mat noise(image.size(), CV_32F);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
  cv::Mat sum;
  image.convertTo(sum, CV_32F);
  sum += noise;
  cv::Mat out;
  sum.convertTo(out, CV_8U);
  return out;
}

inline std::shared_ptr<ImageGREY> toGrey(const cv::Mat& image) {
  auto grey = std::make_shared<ImageGREY>();
  const cv::Mat continuous = image.isContinuous() ? image : image.clone();
  grey->set(static_cast<unsigned>(continuous.cols), static_cast<unsigned>(continuous.rows), PTD_GREY,
            continuous.data);
  return grey;
}

}  // namespace KRV::Testing
