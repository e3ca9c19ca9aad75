/*
 * Builds a small box with a different print on each face, writes it as an OBJ model with material
 * and texture, and renders it at given poses over a fixed noise background. One face table drives
 * both the texture atlas and the corner geometry, so the drawn picture, the corners from faces()
 * and the OBJ text agree by face index. The usual path is writeModelFiles, whose returned URI goes
 * to loadModelMap or Renderer::create, then render for each pose. The unitsPerMetre given to the
 * renderer has to match the one the files were written with. Faces, atlas and background are built
 * on first use and then shared for the life of the process.
 */
#include "TestSupport/KRVTestTexturedBox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ARE/ARERenderer.h"
#include "GLSceneFixtures.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV::Testing::TexturedBox {

namespace {

// The texture is an atlas of 3 x 2 cells of kCell pixels, one per face.
constexpr int kCell = 512;

// An entry's place in kFaces is the face's index everywhere: it picks the atlas cell, the number
// in the printed text, the corner block and the normal in the OBJ file. Reordering entries
// therefore changes all of them together.
struct FaceLayout {
  int axis;  // the face normal's axis
  int side;  // 0: the low side, 1: the high side
  cv::Scalar paper;
  const char* label;
};

// Paper colours (BGR) differ per face, so that the box's edges show in grey.
const std::array<FaceLayout, 6> kFaces = {{{0, 0, {60, 170, 230}, "KRV-1"},
                                           {0, 1, {230, 190, 80}, "KRV-2"},
                                           {1, 0, {120, 220, 120}, "KRV-3"},
                                           {1, 1, {210, 120, 200}, "KRV-4"},
                                           {2, 0, {90, 90, 220}, "KRV-5"},
                                           {2, 1, {235, 235, 235}, "KRV-6"}}};

/// One face's print: rectangles, circles and two lines of text, kept well
/// inside the face so that its own edges stay apart from the box's.
void drawFace(cv::Mat cell, const FaceLayout& face, int index) {
  // The Mat is passed by value but shares its pixels with the atlas, so drawing here fills the
  // atlas cell itself.
  cell.setTo(face.paper);
  const cv::Scalar ink(30, 30, 30), red(40, 40, 200), blue(180, 70, 30);
  // The margin is 512 / 5 = 102 pixels. The first rectangle thus starts at 112 and the last one
  // ends at 400, more than 100 pixels from either cell edge.
  const int m = kCell / 5;
  cv::rectangle(cell, {m + 10, m + 10}, {m + 110, m + 80}, red, cv::FILLED);
  cv::circle(cell, {kCell - m - 60, m + 55}, 45, blue, cv::FILLED);
  // Painting the paper colour over the disc's middle leaves a ring, so this has to follow the
  // larger circle.
  cv::circle(cell, {kCell - m - 60, m + 55}, 20, face.paper, cv::FILLED);
  cv::rectangle(cell, {kCell - m - 110, kCell - m - 70}, {kCell - m - 10, kCell - m - 10}, ink, cv::FILLED);
  cv::putText(cell, face.label, {m + 10, kCell / 2 + 25}, cv::FONT_HERSHEY_SIMPLEX, 2.0, ink, 6, cv::LINE_AA);
  cv::putText(cell, "face " + std::to_string(index + 1), {m + 10, kCell - m - 20}, cv::FONT_HERSHEY_DUPLEX, 1.1, red,
              3, cv::LINE_AA);
}

// The Mat starts uninitialised; that is fine because the six cells tile it completely and drawFace
// first fills its whole cell. Index 4, for example, lands in column 1, row 1, at pixel (512, 512).
cv::Mat drawTextureAtlas() {
  cv::Mat atlas(2 * kCell, 3 * kCell, CV_8UC3);
  for (int i = 0; i < 6; ++i) drawFace(atlas(cv::Rect((i % 3) * kCell, (i / 3) * kCell, kCell, kCell)), kFaces[size_t(i)], i);
  return atlas;
}

/// Four corners per face, counter-clockwise seen from outside, each face
/// mapped onto its atlas cell.
std::array<Face, 6> makeFaces() {
  const double half[3] = {kSizeX / 2, kSizeY / 2, kSizeZ / 2};
  std::array<Face, 6> result;
  for (size_t i = 0; i < 6; ++i) {
    const FaceLayout& layout = kFaces[i];
    // Taking the next two axes cyclically keeps (u, w, axis) right-handed, which is what makes the
    // walk below counter-clockwise about +axis for all three axes.
    const int u = (layout.axis + 1) % 3, w = (layout.axis + 2) % 3;
    // Corners in (u, w): counter-clockwise about +axis; reversed on the low side.
    std::array<std::array<int, 2>, 4> walk = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    // Seen from the low side the same walk would run clockwise. Reversing it changes only the
    // order of the corners: position and atlas point both come from the same walk entry, so they
    // stay paired.
    if (!layout.side) std::reverse(walk.begin(), walk.end());
    // i / 3 is meant as an integer division, giving row 0 or 1.
    const double col = double(i % 3), row = double(i / 3);
    for (size_t c = 0; c < 4; ++c) {
      auto& p = result[i].corners[c];
      p[size_t(layout.axis)] = layout.side ? half[layout.axis] : -half[layout.axis];
      p[size_t(u)] = walk[c][0] * half[u];
      p[size_t(w)] = walk[c][1] * half[w];
      // Atlas y runs down while w runs up, hence 1 - w. For face index 4 (column 1, row 1), the
      // corner (-1, -1) gets (512, 1024), the bottom left of its cell.
      result[i].atlasCorners[c] = {(col + (walk[c][0] + 1) / 2.0) * kCell, (row + (1 - walk[c][1]) / 2.0) * kCell};
    }
  }
  return result;
}

/// The atlas reduced to `cell` pixels a side per face by area averaging.
cv::Mat reducedAtlas(const cv::Mat& atlas, int cell) {
  // At full size the result shares its pixels with the cached atlas, so it must not be written to.
  if (cell == kCell) return atlas;
  cv::Mat reduced;
  // Cell borders fall on whole output pixels for any size, so averaging never mixes two faces. At
  // cell = 100, output column 99 covers source columns 506.88 to 512. The OBJ's texture
  // coordinates are fractions of the atlas and hold for each size.
  cv::resize(atlas, reduced, cv::Size(3 * cell, 2 * cell), 0, 0, cv::INTER_AREA);
  return reduced;
}

/// The OBJ text of the faces (OBJ's v runs up the image), in model units of
/// `unitsPerMetre` per metre.
std::string objText(double unitsPerMetre) {
  const double atlasWidth = 3.0 * kCell, atlasHeight = 2.0 * kCell;
  std::string v, vt, vn, f;
  for (size_t i = 0; i < 6; ++i) {
    const Face& face = faces()[i];
    for (size_t c = 0; c < 4; ++c) {
      const auto& p = face.corners[c];
      // std::to_string prints six decimals, so in metres the coordinates are rounded to a
      // micrometre.
      v += "v " + std::to_string(p[0] * unitsPerMetre) + " " + std::to_string(p[1] * unitsPerMetre) + " " +
           std::to_string(p[2] * unitsPerMetre) + "\n";
      vt += "vt " + std::to_string(face.atlasCorners[c][0] / atlasWidth) + " " +
            std::to_string(1.0 - face.atlasCorners[c][1] / atlasHeight) + "\n";
    }
    double n[3] = {0, 0, 0};
    n[kFaces[i].axis] = kFaces[i].side ? 1 : -1;
    vn += "vn " + std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]) + "\n";
    const auto corner = [&](size_t c) {
      // OBJ counts from 1 across the whole file. Each face has four vertices of its own, since a
      // box corner needs another texture point on each face it touches. Face index 2, corner 3
      // gives "12/12/3".
      const std::string k = std::to_string(4 * i + c + 1);
      return k + "/" + k + "/" + std::to_string(i + 1);
    };
    // Both triangles start at corner 0 and keep the walk's direction, so they face outwards like
    // the normal.
    f += "f " + corner(0) + " " + corner(1) + " " + corner(2) + "\n";
    f += "f " + corner(0) + " " + corner(2) + " " + corner(3) + "\n";
  }
  // The unit appears only in the file's comment line; OBJ vertices carry no unit, so whoever loads
  // the model needs the scale separately.
  const std::string unit = unitsPerMetre == 1.0 ? "metres" : unitsPerMetre == 1000.0 ? "millimetres"
                                                                                     : std::to_string(unitsPerMetre) + " units per metre";
  return "# Textured box, 100 x 80 x 50 mm, " + unit + "\nmtllib box.mtl\n" + v + vt + vn + "usemtl printed\n" + f;
}

Eigen::Affine3f affineOf(const EuclideanTransform& pose) {
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m(r, c) = float(R(size_t(r), size_t(c)));
    m(r, 3) = float(t[size_t(r)]);
  }
  return Eigen::Affine3f(m);
}

}  // namespace

const std::array<Face, 6>& faces() {
  static const std::array<Face, 6> result = makeFaces();
  return result;
}

const cv::Mat& textureAtlas() {
  static const cv::Mat atlas = drawTextureAtlas();
  return atlas;
}

IntrinsicData intrinsics() {
  return IntrinsicData(Resolution(kWidth, kHeight), kFocalLength / kWidth, kFocalLength / kHeight, 0.5, 0.5, 0.0);
}

// The arguments are a rotation vector in radians, then the translation; the constructor below
// takes them the other way round.
EuclideanTransform pose(double rx, double ry, double rz, double tx, double ty, double tz) {
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(tx, ty, tz),
                            rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(rx, ry, rz)), true);
}

// The rotation vector's length is about 0.76, a turn of some 43 degrees, so the box is seen
// obliquely from 0.45 m.
EuclideanTransform typicalPose() { return pose(0.55, -0.5, 0.15, 0.005, -0.004, 0.45); }

std::string writeModelFiles(const std::filesystem::path& folder, const ModelFileOptions& options) {
  // Written as a negated comparison so that NaN is refused too. The check comes before anything is
  // created on disk.
  if (!(options.unitsPerMetre > 0.0) || options.textureCell < 1 || options.textureCell > kCell)
    throw std::invalid_argument("unitsPerMetre must be positive and textureCell within 1 ... 512");
  std::filesystem::create_directories(folder);
  if (!cv::imwrite((folder / "box.png").string(), reducedAtlas(textureAtlas(), options.textureCell)))
    throw std::runtime_error("cannot write " + (folder / "box.png").string());
  // The material names box.png and the OBJ names box.mtl without a folder, so the three files must
  // stay together.
  std::ofstream(folder / "box.mtl") << "newmtl printed\nKa 0.3 0.3 0.3\nKd 1 1 1\nKs 0 0 0\nmap_Kd box.png\n";
  std::ofstream obj(folder / "box.obj");
  obj << objText(options.unitsPerMetre);
  if (!obj) throw std::runtime_error("cannot write " + (folder / "box.obj").string());
  return "file:" + (folder / "box.obj").string();
}

ModelMap loadModelMap(const std::string& objUri, const std::string& name) {
  ModelCache cache;
  InitIssueList issues;
  NamedModelPropertiesUpdate properties;
  properties.name = name;
  properties.uri = objUri;
  ModelMap models;
  models.addModel(properties, cache, issues);
  return models;
}

const ImageRGB& background() {
  static const ImageRGB image = [] {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    // The pattern adds three layers of smoothly interpolated random grids to grey 110. The
    // amplitudes sum to 72, so values stay within about 38 to 182 and the clamp below does not cut
    // them.
    std::vector<float> value(size_t(kWidth) * kHeight, 110.0f);
    for (const auto& [scale, amplitude] : {std::pair{2, 12.0f}, std::pair{8, 25.0f}, std::pair{32, 35.0f}}) {
      // Two extra nodes leave room for the ix + 1 and iy + 1 neighbours at the right and bottom
      // edges.
      const int gw = int(kWidth) / scale + 2, gh = int(kHeight) / scale + 2;
      std::vector<float> grid(size_t(gw) * size_t(gh));
      // All layers draw from one generator in turn, so changing a scale, the order of layers or
      // the image size changes the background.
      for (float& g : grid) g = uniform(random);
      const auto at = [&](int i, int j) { return grid[size_t(j) * size_t(gw) + size_t(i)]; };
      for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
          const float fx = float(x) / float(scale), fy = float(y) / float(scale);
          const int ix = int(fx), iy = int(fy);
          const float ax = fx - float(ix), ay = fy - float(iy);
          value[size_t(y) * kWidth + size_t(x)] += amplitude * ((1 - ay) * ((1 - ax) * at(ix, iy) + ax * at(ix + 1, iy)) +
                                                               ay * ((1 - ax) * at(ix, iy + 1) + ax * at(ix + 1, iy + 1)));
        }
    }
    ImageRGB result;
    result.allocate(kWidth, kHeight);
    for (size_t i = 0; i < value.size(); ++i) {
      const uint8_t g = uint8_t(std::clamp(value[i] + 0.5f, 0.0f, 255.0f));
      result.getPixels()[i] = {g, g, g};
    }
    return result;
  }();
  return image;
}

// Members are destroyed in reverse order, so the model goes before the renderer.
struct Renderer::State {
  std::unique_ptr<ARE::ColorRenderer> renderer;
  ARE::Model model;
  int supersampling = 1;
  double unitsPerMetre = 1.0;
};

// Defined here because destroying the state needs the complete State type.
Renderer::~Renderer() = default;

// Bad arguments throw, whereas a colour renderer that cannot be created gives nullptr, which
// callers have to check for.
std::unique_ptr<Renderer> Renderer::create(const std::string& objUri, int supersampling, double unitsPerMetre) {
  if (supersampling < 1) throw std::invalid_argument("supersampling must be at least 1");
  if (!(unitsPerMetre > 0.0)) throw std::invalid_argument("unitsPerMetre must be positive");
  auto colour = ARE::ColorRenderer::create(kWidth * unsigned(supersampling), kHeight * unsigned(supersampling));
  if (!colour) return nullptr;
  std::unique_ptr<Renderer> result(new Renderer);
  result->state_ = std::make_unique<State>();
  result->state_->renderer = std::move(colour);
  ModelCache cache;
  InitIssueList issues;
  result->state_->model = cache.get(objUri, issues);
  result->state_->supersampling = supersampling;
  result->state_->unitsPerMetre = unitsPerMetre;
  return result;
}

// The pose's translation is in model units, as it is scaled together with the rotated vertices: at
// 1000 units per metre, 450 becomes 0.45 m, inside the clip range. The colour image is composed
// first and the grey one derived from it; grey and coverage may be null.
void Renderer::render(const EuclideanTransform& objectToCamera, ImageRGB& colour, ImageGREY* grey,
                      ImageGREY* coverage) {
  const int s = state_->supersampling;
  const int W = int(kWidth) * s, H = int(kHeight) * s;
  // The frustum maps the pixel area [0, W] x [0, H], so pixel centres fall
  // at halves; scaling the intrinsics by s keeps the convention per block.
  ARE::GLTest::Camera camera;
  camera.width = W, camera.height = H;
  camera.fx = camera.fy = float(kFocalLength * s);
  camera.cx = float(kWidth * 0.5 * s), camera.cy = float(kHeight * 0.5 * s);
  camera.nearPlane = 0.01f, camera.farPlane = 10.0f;
  // The view takes model units to metres, so the clip planes stay in metres
  // (the shader normalises the scaled normals).
  camera.pose = Eigen::Affine3f(Eigen::Scaling(float(1.0 / state_->unitsPerMetre))) * affineOf(objectToCamera);
  ARE::ColorRenderer& renderer = *state_->renderer;
  renderer.setViewMatrix(camera.view());
  renderer.setProjectionMatrix(camera.projection());
  renderer.render({state_->model});
  const unsigned char* rgba = renderer.getImage();
  const PixelRGB* back = background().getPixels();
  colour.allocate(kWidth, kHeight);
  if (coverage) coverage->allocate(kWidth, kHeight);
  const float samples = float(s * s);
  for (int y = 0; y < int(kHeight); ++y)
    for (int x = 0; x < int(kWidth); ++x) {
      const size_t out = size_t(y) * kWidth + size_t(x);
      float sum[3] = {0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < s; ++sy)
        for (int sx = 0; sx < s; ++sx) {
          // Output pixel (x, y) gathers the s x s block that starts at (s x, s y) in the large
          // image.
          const size_t i = size_t(s * y + sy) * size_t(W) + size_t(s * x + sx);
          // Alpha above 0 marks a sample the box covers; the others are left to the background.
          if (rgba[4 * i + 3] > 0) {
            for (size_t c = 0; c < 3; ++c) sum[c] += rgba[4 * i + c];
            ++covered;
          }
        }
      const float rest = samples - float(covered);
      // Uncovered samples take the background's value at the output pixel, which softens the box's
      // outline. With s = 2, three samples of 200 and a background of 100 give 700 / 4 = 175, and
      // coverage 191.
      sum[0] += rest * back[out].r, sum[1] += rest * back[out].g, sum[2] += rest * back[out].b;
      colour.getPixels()[out] = {uint8_t(sum[0] / samples + 0.5f), uint8_t(sum[1] / samples + 0.5f),
                                 uint8_t(sum[2] / samples + 0.5f)};
      if (coverage) coverage->getPixels()[out].value = uint8_t(255.0f * float(covered) / samples + 0.5f);
    }
  if (grey) grey->copyPixelsFrom(toGrey(colour));
}

ImageGREY toGrey(const ImageRGB& colour) {
  ImageGREY grey;
  grey.allocate(colour.getResolution());
  for (size_t i = 0; i < colour.getPixelCount(); ++i) {
    const PixelRGB& p = colour.getPixels()[i];
    // The weights sum to 1, so a neutral pixel such as those of the background keeps its value;
    // adding 0.5 rounds to nearest.
    grey.getPixels()[i].value = uint8_t(std::clamp(0.299f * p.r + 0.587f * p.g + 0.114f * p.b + 0.5f, 0.0f, 255.0f));
  }
  return grey;
}

}  // namespace KRV::Testing::TexturedBox
