#pragma once

// Test scene shared by the tracking tests: a box of 100 x 80 x 50 mm centred
// on its origin, its faces printed with shapes and text, written as OBJ + MTL
// + PNG into a folder; the 640 x 480 camera (fx = fy = 729.6, cx = 320,
// cy = 240) that looks at it; a static noise background; and renders of the
// box at a known object-to-camera pose by the engine's colour renderer.
//
// Pixel convention: pixel (i, j) covers [i, i + 1] x [j, j + 1] in the
// intrinsics' pixel coordinates, so its centre is (i + 0.5, j + 0.5). Code
// that puts pixel centres at integers (OpenCV) shifts cx and cy by -0.5.

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace ARE {
class ColorRenderer;
}

namespace KRV::Testing::TexturedBox {

/// Edge lengths along the model's x, y and z axes, in metres.
constexpr double kSizeX = 0.100, kSizeY = 0.080, kSizeZ = 0.050;
constexpr unsigned kWidth = 640, kHeight = 480;
constexpr double kFocalLength = 729.6;

/// 640 x 480, fx = fy = 729.6, cx = 320, cy = 240.
IntrinsicData intrinsics();

/// Object-to-camera pose from a rotation vector and a translation in metres.
EuclideanTransform pose(double rx, double ry, double rz, double tx, double ty, double tz);
/// The box 0.45 m in front of the camera, turned so that three faces show.
EuclideanTransform typicalPose();

/// One face of the box: its corners in model coordinates (metres),
/// counter-clockwise seen from outside, and where each corner lies on the
/// texture atlas, in atlas pixels with pixel (i, j) covering [i, i + 1] x
/// [j, j + 1].
struct Face {
  std::array<std::array<double, 3>, 4> corners;
  std::array<std::array<double, 2>, 4> atlasCorners;
};
/// The six faces, in the order of the OBJ's faces.
const std::array<Face, 6>& faces();
/// The printed texture (BGR, 3 x 2 cells of 512 pixels, one per face), as
/// written into "box.png".
const cv::Mat& textureAtlas();

/// How the model files are written.
struct ModelFileOptions {
  /// Model units per metre: 1 writes the vertices in metres, 1000 in millimetres.
  double unitsPerMetre = 1.0;
  /// Pixels a side of each face's texture cell; the print is drawn at 512 and
  /// reduced by area averaging, so a smaller cell keeps the PNG small.
  int textureCell = 512;
};

/// Writes "box.obj", "box.mtl" and "box.png" into the folder (created when
/// missing) and gives the OBJ's "file:" URI.
std::string writeModelFiles(const std::filesystem::path& folder, const ModelFileOptions& options = {});

/// A model set with the one entry `name` loaded from the OBJ's URI.
ModelMap loadModelMap(const std::string& objUri, const std::string& name = "box");

/// The static background: grey value noise at three scales, 640 x 480.
const ImageRGB& background();

/// Renders the loaded box over the background. Each output pixel is the mean
/// of supersampling x supersampling renderer samples.
class Renderer {
 public:
  /// Null when no OpenGL device can be had. `unitsPerMetre` is the model's
  /// unit as in ModelFileOptions; poses given to render are in that unit.
  static std::unique_ptr<Renderer> create(const std::string& objUri, int supersampling = 4,
                                          double unitsPerMetre = 1.0);
  ~Renderer();

  /// The box at the object-to-camera pose (translation in model units)
  /// through the 640 x 480 intrinsics.
  /// `coverage`, when given, receives the covered fraction of each pixel
  /// scaled to 0...255.
  void render(const EuclideanTransform& objectToCamera, ImageRGB& colour, ImageGREY* grey = nullptr,
              ImageGREY* coverage = nullptr);

 private:
  Renderer() = default;
  struct State;
  std::unique_ptr<State> state_;
};

/// 0.299 R + 0.587 G + 0.114 B, rounded.
ImageGREY toGrey(const ImageRGB& colour);

}  // namespace KRV::Testing::TexturedBox
