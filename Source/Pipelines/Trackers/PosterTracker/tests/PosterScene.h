#pragma once

// Test support: a generated poster picture (the KLT tests' smooth multi-scale
// texture) loaded as a poster model, and camera frames of it rendered exactly
// through the plane's homography for a known camera-from-model pose, with
// noise. Poses are judged by the pixel positions of the picture's corners,
// which do not depend on how the model centres the picture.

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTPosterModel.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV::Testing {

class PosterScene {
 public:
  PosterScene(const std::string& folder, float realWidth = 0.3f) : texture_(640, 480, 0, 31) {
    cv::Mat colour;
    cv::cvtColor(texture_.frame(0.0, 0.0), colour, cv::COLOR_GRAY2BGR);
    path_ = folder + "/poster.png";
    cv::imwrite(path_, colour);
    InitIssueList issues;
    model = std::make_shared<KLTPosterModel>("file:" + path_, 0, 5, std::array<double, 3>{0.0, 0.0, 0.0},
                                             std::array<double, 3>{0.0, 0.0, 0.0}, issues, realWidth);
  }

  const std::string& picturePath() const { return path_; }

  /// Working-picture pixels to camera pixels for a camera-from-model pose.
  cv::Matx33d cameraFromPicture(const EuclideanTransform& pose, const IntrinsicData& intrinsics) const {
    const auto M = model->getPlaneToModelMatrix();
    const auto R = pose.getRotationMatrix();
    const auto t = pose.getTranslation();
    cv::Matx33d P;
    const int columns[3] = {0, 1, 3};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        const int c = columns[k];
        double v = 0.0;
        for (int j = 0; j < 3; ++j) v += R(r, j) * M[j * 4 + c];
        if (c == 3) v += t[r];
        P(r, k) = v;
      }
    }
    const auto& K = intrinsics.getK();
    const cv::Matx33d Km(K[0], K[1], K[2], K[3], K[4], K[5], K[6], K[7], K[8]);
    return Km * P;
  }

  /// The camera frame (grey, 8 bit) of the poster at `pose`, noise sigma `noise`.
  cv::Mat render(const EuclideanTransform& pose, const IntrinsicData& intrinsics, double noise, unsigned seed,
                 double background = 0.0) const {
    const double scale = double(model->getGreyImage()->getWidth()) / 640.0;
    const cv::Matx33d pictureFromFrame(scale, 0, 0, 0, scale, 0, 0, 0, 1);
    const cv::Mat frame = renderThroughHomography(
        texture_.texture(), cameraFromPicture(pose, intrinsics) * pictureFromFrame * texture_.textureFromFrame().inv(),
        cv::Size(int(intrinsics.getResolution().getWidth()), int(intrinsics.getResolution().getHeight())), background);
    cv::Mat noisy(frame.size(), CV_32F);
    cv::RNG rng(seed);
    rng.fill(noisy, cv::RNG::NORMAL, 0.0, noise);
    cv::Mat result;
    cv::Mat sum;
    frame.convertTo(sum, CV_32F);
    sum += noisy;
    sum.convertTo(result, CV_8U);
    return result;
  }

  /// The largest distance, in pixels, between the picture corners under the two poses.
  double cornerError(const EuclideanTransform& a, const EuclideanTransform& b, const IntrinsicData& intrinsics) const {
    const cv::Matx33d Ha = cameraFromPicture(a, intrinsics), Hb = cameraFromPicture(b, intrinsics);
    const double w = model->getGreyImage()->getWidth(), h = model->getGreyImage()->getHeight();
    double worst = 0.0;
    for (const cv::Vec3d& corner : {cv::Vec3d(0, 0, 1), cv::Vec3d(w, 0, 1), cv::Vec3d(w, h, 1), cv::Vec3d(0, h, 1)}) {
      const cv::Vec3d pa = Ha * corner, pb = Hb * corner;
      worst = std::max(worst, std::hypot(pa[0] / pa[2] - pb[0] / pb[2], pa[1] / pa[2] - pb[1] / pb[2]));
    }
    return worst;
  }

  std::shared_ptr<KLTPosterModel> model;

 private:
  SupersampledTexture texture_;
  std::string path_;
};

}  // namespace KRV::Testing
