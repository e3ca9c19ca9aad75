#pragma once

// The textured box drawn without the engine: each visible face's texture
// cell is warped onto the face's projected corners with cv::warpPerspective
// and laid over the textured box's background. Such frames need no OpenGL
// device, and their geometry is exact up to the sampling (a face is planar,
// so its image is a homography of its texture).
//
// The frames follow the textured box's pixel convention (pixel (i, j)'s
// centre at (i + 0.5, j + 0.5) in the intrinsics' pixel coordinates): OpenCV
// projects with cx - 0.5 and cy - 0.5, so that the SDK reads them with the
// unshifted 640 x 480 calibration.

#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>

#include "Math/KRVEuclideanTransform.h"
#include "TestSupport/KRVTestGroundTruth.h"

namespace KRV::Testing::WarpedBox {

/// The box at the camera-from-model pose through TexturedBox::intrinsics(),
/// BGR, 640 x 480. Drawn at `supersampling` times the size and reduced by
/// area averaging, so that edges are anti-aliased. `coverage`, when given,
/// receives the covered fraction of each pixel scaled to 0...255. Throws
/// std::invalid_argument for a supersampling below 1 or above 8, or when a
/// corner of the box is less than 1 cm in front of the camera.
cv::Mat draw(const EuclideanTransform& cameraFromModel, int supersampling = 2, cv::Mat* coverage = nullptr);

/// A smooth orbit of `frames` poses (at least 2) with frame indices 0, 1, ...:
/// the camera looks at the box's centre from a yaw of -35 to +35 degrees
/// about the model's z axis, an elevation of 20 to 35 and back to 20
/// degrees, and a distance of 400 to 500 mm; the box stays fully in view.
std::vector<GroundTruthPose> orbit(unsigned frames = 50);

/// Writes the image-sequence source's files into the folder (created when
/// missing): "<stem>.png" and its intrinsics "<stem>_intrDisp.xml" for each
/// pose, the stem being sequenceFrameStem of its frame index ("frame00012"),
/// and the ground-truth file "groundTruth.txt".
/// Throws std::runtime_error when a file cannot be written.
void writeSequence(const std::filesystem::path& folder, const std::vector<GroundTruthPose>& poses);

}  // namespace KRV::Testing::WarpedBox
