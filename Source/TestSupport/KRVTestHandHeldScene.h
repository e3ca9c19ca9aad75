#pragma once

// A scene as a hand-held camera sees it, drawn without the engine (OpenCV
// homographies of textured planes, like the warped box): the textured box
// (TexturedBox's print, 100 x 80 x 50 mm, centred on the model origin)
// standing on a cluttered table before a cluttered wall, with square-edged
// distractors beside it (a chessboard lying on the table, two printed boxes
// of a similar size), optionally a block glued on the box's top that the
// box's model lacks (as CAD models of real objects lack parts), and a hand
// passing in front. A frame is the mean of the scene over the exposure (the
// camera moving from one pose to the next: motion blur), scaled by the
// camera's gain, shaded by a light that may move, with sensor noise.
//
// Everything is given in the box's model frame (metres, z up, the box's
// bottom at z = -25 mm on the table). Frames follow the SDK's pixel
// convention (pixel (i, j)'s centre at (i + 0.5, j + 0.5) in the
// intrinsics' pixel coordinates), as the textured and warped boxes do.

#include <array>
#include <optional>

#include <opencv2/core.hpp>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV::Testing::HandHeld {

/// The camera: the textured box's 640 x 480 camera (fx = fy = 729.6, centre
/// in the middle) scaled to `width` x `height` (same aspect ratio and field
/// of view), so that tests can draw small frames of the same scenes.
struct Camera {
  unsigned width = 640, height = 480;
  double focalLength() const { return 729.6 * width / 640.0; }
  IntrinsicData intrinsics() const;
};

struct SceneOptions {
  /// The block of 50 x 40 x 15 mm glued on the box's top, which the box's
  /// model does not have.
  bool partialModel = true;
  /// The chessboard and the two printed boxes beside the object.
  bool distractors = true;
  /// Millimetres the real box's +x face stands out beyond the model's: a
  /// model that fits the image loosely along one side (1 mm is about 1.6 px
  /// at 0.45 m in the 640 x 480 camera).
  double looseFitMm = 0.0;
};

/// A hand in front of the camera, drawn in the image: its palm's centre in
/// image fractions (0...1 across the width and the height), its size as a
/// fraction of the image height, and the angle its fingers point to
/// (radians, 0 pointing up in the image).
struct Hand {
  double x = 0.5, y = 0.5, size = 0.3, angle = 0.0;
};

/// What the camera does during one frame's exposure.
struct Exposure {
  /// Camera-from-model pose at the end of the exposure: the frame's ground
  /// truth.
  EuclideanTransform cameraFromModel = EuclideanTransform::identity();
  /// The pose at the exposure's start; nothing for a still camera (no blur).
  std::optional<EuclideanTransform> startPose;
  /// The hand at the exposure's end and start (nothing: no hand).
  std::optional<Hand> hand, handStart;
  /// Factor on the scene's brightness (exposure time and sensor gain).
  double gain = 1.0;
  /// Direction towards the light in the model frame (need not be unit).
  std::array<double, 3> light = {0.3, -0.5, 1.0};
  /// Standard deviation of the sensor noise in grey levels at mid grey; it
  /// grows with the square root of the brightness.
  double noise = 2.0;
  unsigned noiseSeed = 1;
};

/// Per frame figures of the drawn object, judged on the model's box (the
/// block glued on it not counted).
struct FrameFacts {
  /// Share of the box's projected outline area inside the image (0: out of view).
  double inView = 0;
  /// Share of the box's in-image outline area where the box does not show:
  /// hidden by the hand, the block on top or a nearer box (with motion
  /// blur, the mean over the exposure).
  double occluded = 0;
};

/// The frame, BGR 8 bit, `camera.width` x `camera.height`. `coverage`, when
/// given, receives the share of each pixel where the model's box shows,
/// scaled to 0...255 (CV_8UC1). Throws std::invalid_argument for a camera
/// smaller than 32 x 24 or larger than 4096 x 3072, a gain that is not
/// positive, a negative noise or a zero light direction.
cv::Mat draw(const Camera& camera, const SceneOptions& scene, const Exposure& exposure,
             FrameFacts* facts = nullptr, cv::Mat* coverage = nullptr);

}  // namespace KRV::Testing::HandHeld
