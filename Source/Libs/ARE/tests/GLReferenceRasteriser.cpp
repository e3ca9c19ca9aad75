/*
 * Draws models on the CPU to give reference values for the images the OpenGL shaders produce.
 * rasterise projects the meshes and keeps the front fragment of each pixel; normalsAndDepth and
 * textureColors turn that raster into images, classifyEdges finds edges in them, and litColor
 * shades a single fragment. Next to its values, the raster and the edge result carry a mask of
 * ambiguous pixels, where a tiny rounding difference could tip the outcome either way.
 */
#include "GLReferenceRasteriser.h"

#include <algorithm>
#include <cmath>

#include "ARE/AREAppearance.h"
#include "ARE/AREMesh.h"
#include "ARE/AREShape.h"
#include "ARE/opengl/GLDrawer.h"

namespace ARE::Reference {

namespace {

// x and y are snapped to the sub-pixel grid and decide coverage. z is the window depth, 0 to 1
// between the clip planes, and w is the clip-space w needed for perspective-correct interpolation.
struct WindowVertex {
  double x, y, z, w;
  double exactX, exactY;  // before snapping: attributes are set up from these
  Eigen::Vector3f normal, eye, eyeNormal;
  Eigen::Vector2f uv;
};

// Twice the signed area of a, b and the point: the sign tells the side of the line, and 0 means on
// it. For a = (0, 0), b = (4, 0) and the point (1, 2) it is 4 * 2 - 0 * 1 = 8.
double edgeFunction(const WindowVertex& a, const WindowVertex& b, double px, double py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

double distanceToSegment(const WindowVertex& a, const WindowVertex& b, double px, double py) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // s is the position along the segment, clamped below so that points past an end measure to that
  // end. From (0, 0) to (4, 0), the point (6, 0) gives s = 24 / 16 = 1.5, clamped to 1, and
  // distance 2. A segment of no length measures to a.
  double s = length2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0;
  s = std::clamp(s, 0.0, 1.0);
  return std::hypot(px - (a.x + s * dx), py - (a.y + s * dy));
}

// Screen-space barycentrics of the pixel centre from the unsnapped positions.
void barycentrics(const WindowVertex (&v)[3], double px, double py, double (&b)[3]) {
  auto edge = [](const WindowVertex& a, const WindowVertex& c, double x, double y) {
    return (c.exactX - a.exactX) * (y - a.exactY) - (c.exactY - a.exactY) * (x - a.exactX);
  };
  // Each weight uses the edge opposite its vertex. Dividing by the signed area makes the weights
  // positive inside for either winding, and they add up to 1.
  const double area = edge(v[0], v[1], v[2].exactX, v[2].exactY);
  b[0] = edge(v[1], v[2], px, py) / area;
  b[1] = edge(v[2], v[0], px, py) / area;
  b[2] = edge(v[0], v[1], px, py) / area;
}

// Visits the pixels around one triangle, marks the ambiguous ones, and overwrites a pixel's
// fragment where the triangle covers its centre and passes the depth test. Both windings are
// drawn; there is no face culling.
void rasteriseTriangle(Raster& raster, double step, const WindowVertex (&v)[3], uint32_t id,
                       const Appearance* appearance) {
  const double area = edgeFunction(v[0], v[1], v[2].x, v[2].y);
  // A triangle that snapping has flattened covers nothing, and the divisions by area below need it
  // to be non-zero.
  if (area == 0) return;
  // The box is one pixel wider than the triangle so that centres just outside an edge are still
  // marked ambiguous, then cut to the image. A smallest x of 10.3 starts at column 9.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({v[0].x, v[1].x, v[2].x}))) - 1);
  const int x1 = std::min(raster.width - 1, static_cast<int>(std::ceil(std::max({v[0].x, v[1].x, v[2].x}))) + 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({v[0].y, v[1].y, v[2].y}))) - 1);
  const int y1 = std::min(raster.height - 1, static_cast<int>(std::ceil(std::max({v[0].y, v[1].y, v[2].y}))) + 1);
  for (int py = y0; py <= y1; ++py) {
    for (int px = x0; px <= x1; ++px) {
      const double cx = px + 0.5, cy = py + 0.5;
      const size_t index = static_cast<size_t>(py) * raster.width + px;
      // This comes before the coverage test because a centre within one sub-pixel step outside an
      // edge is as uncertain as one inside.
      for (int k = 0; k < 3; ++k)
        if (distanceToSegment(v[k], v[(k + 1) % 3], cx, cy) < step) raster.ambiguous[index] = 1;
      // A centre exactly on an edge counts as inside, so two triangles sharing that edge both
      // cover it; its distance of 0 has already marked it ambiguous.
      if (edgeFunction(v[1], v[2], cx, cy) / area < 0 || edgeFunction(v[2], v[0], cx, cy) / area < 0 ||
          edgeFunction(v[0], v[1], cx, cy) / area < 0)
        continue;
      double b[3];
      barycentrics(v, cx, cy, b);
      const double z = b[0] * v[0].z + b[1] * v[1].z + b[2] * v[2].z;
      // Near and far clipping is done per pixel here, not by cutting the triangle.
      if (z < 0 || z > 1) continue;
      // Depth is compared as a 24-bit integer, so surfaces closer than one step tie. A z of 0.5
      // becomes 8388607.5, rounded to 8388608.
      const uint32_t depth = static_cast<uint32_t>(std::llround(z * 0xFFFFFF));
      Fragment& f = raster.fragments[index];
      // Equal depth passes, so of two coinciding surfaces the one drawn later wins.
      if (f.covered && depth > f.depth) continue;
      double q[3], sum = 0;
      // Attributes are linear in space, not on screen, so each weight is divided by its vertex's
      // w. Halfway between w = 1 and w = 3, q is 0.5 and 0.167, giving weights 0.75 and 0.25, and
      // 1 / sum = 1.5 as the distance instead of the plain mean 2.
      for (int k = 0; k < 3; ++k) sum += q[k] = b[k] / v[k].w;
      Eigen::Vector3f normal = Eigen::Vector3f::Zero(), eye = Eigen::Vector3f::Zero();
      Eigen::Vector3f eyeNormal = Eigen::Vector3f::Zero();
      Eigen::Vector2f uv = Eigen::Vector2f::Zero();
      for (int k = 0; k < 3; ++k) {
        const float weight = static_cast<float>(q[k] / sum);
        normal += weight * v[k].normal;
        eye += weight * v[k].eye;
        eyeNormal += weight * v[k].eyeNormal;
        uv += weight * v[k].uv;
      }
      f.covered = true;
      f.depth = depth;
      // Interpolation shortens normals, so this one is brought back to unit length. A zero normal
      // stays zero. The eye vectors are stored as interpolated, and litColor normalises them.
      f.normal = normal.normalized();
      f.camDistance = static_cast<float>(1.0 / sum);
      f.eye = eye;
      f.eyeNormal = eyeNormal;
      f.uv = uv;
      f.id = id;
      f.appearance = appearance;
    }
  }
}

}  // namespace

// Models are drawn in the given order, which settles depth ties. ids needs one entry for each
// model, and all meshes of a model share its id.
Raster rasterise(int width, int height, int subpixelBits, const std::vector<Model>& models,
                 const std::vector<uint32_t>& ids, const Eigen::Affine3f& view,
                 const Eigen::Projective3f& projection) {
  Raster raster;
  raster.width = width, raster.height = height;
  raster.fragments.resize(static_cast<size_t>(width) * height);
  raster.ambiguous.assign(raster.fragments.size(), 0);
  // The number of grid steps per pixel: 8 bits give 256, so the step is 1 / 256 pixel.
  const double scale = std::ldexp(1.0, subpixelBits);
  // Negating clip-space y puts the top of the view in row 0. It also reverses the winding, which
  // the coverage test does not mind.
  const Eigen::Matrix4f flip = Eigen::Vector4f(1, -1, 1, 1).asDiagonal();
  for (size_t m = 0; m < models.size(); ++m) {
    const Eigen::Affine3f placement = view * models[m].getMatrix();
    for (const auto& mesh : models[m].children) {
      if (!mesh || !mesh->shape || !mesh->appearance || !mesh->shape->hasTriangleIndices()) continue;
      const Shape& shape = *mesh->shape;
      const Eigen::Affine3f modelView = placement * mesh->transform;
      const Eigen::Matrix4f combined = flip * projection.matrix() * modelView.matrix();
      // Scale and shear are removed first, so these normals are only rotated. eyeNormal below uses
      // the full linear part instead and keeps its scale.
      const Eigen::Matrix3f normalMatrix = rotationPart(modelView.linear()).inverse().transpose();
      std::vector<WindowVertex> vertices(shape.getVertexCount());
      for (size_t i = 0; i < vertices.size(); ++i) {
        const Eigen::Vector3f p = Eigen::Map<const Eigen::Vector3f>(shape.getVertexData() + 3 * i);
        const Eigen::Vector4f clip = combined * p.homogeneous();
        WindowVertex& v = vertices[i];
        const double w = clip.w();
        // Maps -1..1 to 0..width: with a width of 640, a ratio of 0.5 lands at 480.
        v.exactX = (clip.x() / w + 1.0) * width / 2.0;
        v.exactY = (clip.y() / w + 1.0) * height / 2.0;
        // With 256 steps, 10.3 becomes 2636.8, rounds to 2637 and snaps to 10.30078125.
        v.x = std::round(v.exactX * scale) / scale;
        v.y = std::round(v.exactY * scale) / scale;
        v.z = (clip.z() / w + 1.0) / 2.0;
        v.w = w;
        const Eigen::Vector3f n = shape.hasNormals() ? Eigen::Vector3f(Eigen::Map<const Eigen::Vector3f>(
                                                           shape.getNormalData() + 3 * i))
                                                     : Eigen::Vector3f::Zero();
        v.normal = (normalMatrix * n).normalized();
        // The camera sits at the origin of eye space, so the negated position points from the
        // surface to the camera.
        v.eye = -(modelView * p);
        v.eyeNormal = modelView.linear() * n;
        // The second coordinate is flipped. Shapes without coordinates get (0, 1), which is what
        // (0, 0) becomes after the flip.
        v.uv = shape.hasTextureCoordinates()
                   ? Eigen::Vector2f(shape.getTextureCoordinateData()[2 * i], 1.0f - shape.getTextureCoordinateData()[2 * i + 1])
                   : Eigen::Vector2f(0.0f, 1.0f);
      }
      const auto& indices = shape.getTriangleIndices();
      for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const WindowVertex triangle[3] = {vertices[indices[t]], vertices[indices[t + 1]], vertices[indices[t + 2]]};
        rasteriseTriangle(raster, 1.0 / scale, triangle, ids[m], mesh->appearance.get());
      }
    }
  }
  return raster;
}

// Uncovered pixels take all four clear values, so the clear depth takes part in the edge detection
// and creates the jump at silhouettes.
std::vector<float> normalsAndDepth(const Raster& raster, const float clearColor[4]) {
  std::vector<float> image(raster.fragments.size() * 4);
  for (size_t i = 0; i < raster.fragments.size(); ++i) {
    const Fragment& f = raster.fragments[i];
    for (int c = 0; c < 4; ++c)
      image[4 * i + c] = f.covered ? (c < 3 ? f.normal[c] : f.camDistance) : clearColor[c];
  }
  return image;
}

// No texture is sampled: covered pixels are white and the others black.
std::vector<float> textureColors(const Raster& raster) {
  std::vector<float> image(raster.fragments.size() * 3, 0.0f);
  for (size_t i = 0; i < raster.fragments.size(); ++i)
    if (raster.fragments[i].covered) image[3 * i] = image[3 * i + 1] = image[3 * i + 2] = 1.0f;
  return image;
}

namespace {

// The tolerance is relative but never below 2e-6: a threshold of 1 allows 1e-5, while 0.1 would
// allow only 1e-6 and so uses the floor.
bool nearThreshold(float value, float threshold) {
  return std::fabs(value - threshold) <= std::max(1e-5f * threshold, 2e-6f);
}

// Reads outside the image repeat the nearest border pixel, so neighbours can be asked for
// anywhere.
struct EdgeInputs {
  int width, height;
  std::vector<float> nd;     // 4 per pixel
  std::vector<float> color;  // 3 per pixel
  Eigen::Vector4f n(int x, int y) const {
    x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
    return Eigen::Map<const Eigen::Vector4f>(&nd[(static_cast<size_t>(y) * width + x) * 4]);
  }
  Eigen::Vector3f c(int x, int y) const {
    x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
    return Eigen::Map<const Eigen::Vector3f>(&color[(static_cast<size_t>(y) * width + x) * 3]);
  }
  float laplacian(int x, int y) const {
    return 4.0f * n(x, y).w() - (n(x, y + 1).w() + n(x, y - 1).w() + n(x - 1, y).w() + n(x + 1, y).w());
  }
};

float sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

}  // namespace

// Gives each pixel 0 for no edge, or its own depth with the sign of the edge. Depth and normals
// are tested first, colour only if they yield nothing, and occluders can then remove the edge.
EdgeResult classifyEdges(const Raster& models, const float clearColor[4], const EdgeSettings& settings,
                         const Raster* occluders) {
  const int W = models.width, H = models.height;
  EdgeInputs in{W, H, normalsAndDepth(models, clearColor), textureColors(models)};
  std::vector<float> occluderImage;
  if (occluders) occluderImage = normalsAndDepth(*occluders, clearColor);
  EdgeResult result;
  result.value.assign(static_cast<size_t>(W) * H, 0.0f);
  result.ambiguous.assign(result.value.size(), 0);
  // The verifying variant takes Laplacians at the eight neighbours, which in turn read one pixel
  // further, so ambiguity has to be gathered from two pixels away.
  const int footprint = settings.verify ? 2 : 1;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      bool ambiguous = false;
      for (int dy = -footprint; dy <= footprint; ++dy)
        for (int dx = -footprint; dx <= footprint; ++dx)
          ambiguous |= models.isAmbiguous(std::clamp(x + dx, 0, W - 1), std::clamp(y + dy, 0, H - 1));
      const Eigen::Vector4f centre = in.n(x, y), up = in.n(x, y + 1), down = in.n(x, y - 1);
      const Eigen::Vector4f left = in.n(x - 1, y), right = in.n(x + 1, y);
      float e = 0, nearest = 0;
      const bool border = x == 0 || x == W - 1 || y == 0 || y == H - 1;
      // Border pixels skip the depth and normal tests but can still become colour edges. Their
      // nearest depth stays 0, so an occluder with a non-negative depth never hides them.
      if (!border) {
        const float L = 4.0f * centre.w() - (up.w() + down.w() + left.w() + right.w());
        const Eigen::Vector3f M =
            4.0f * centre.head<3>() - (up.head<3>() + down.head<3>() + left.head<3>() + right.head<3>());
        const bool depthEdge = std::fabs(L) > settings.laplaceThreshold;
        const bool normalEdge = M.norm() > settings.normalThreshold;
        ambiguous |= nearThreshold(std::fabs(L), settings.laplaceThreshold) ||
                     nearThreshold(M.norm(), settings.normalThreshold);
        // The near side of a jump is positive: depth 1 with neighbours 1, 1, 1 and 10 gives L = 4
        // - 13 = -9 and so +1, while the far side gets -1.
        const float depthValue = depthEdge ? sign(-L) : 0.0f;
        if (!normalEdge) {
          e = depthValue;
        } else if (!settings.verify) {
          e = depthEdge ? depthValue : sign(M.z());
        } else {
          float s[9];
          for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
              const float l = in.laplacian(x + i - 1, y + j - 1);
              ambiguous |= nearThreshold(std::fabs(l), settings.laplaceThreshold);
              s[j * 3 + i] = std::fabs(l) > settings.laplaceThreshold ? sign(-l) : 0.0f;
            }
          // The four 2 x 2 blocks that contain the centre s[4]. A sum beyond 2 in size needs at
          // least three equal signs and no opposite one.
          const float blocks[4] = {s[4] + s[5] + s[7] + s[8], s[4] + s[5] + s[1] + s[2], s[4] + s[3] + s[7] + s[6],
                                   s[4] + s[3] + s[1] + s[0]};
          bool confirmed = false;
          for (float block : blocks) confirmed |= std::fabs(block) > 2.0f;
          // Without a confirming block a depth edge keeps its depth sign; in the other cases the
          // normals decide.
          if (depthEdge && !confirmed) {
            e = depthValue;
          } else {
            e = sign(M.z());
            // A normal of almost no length comes from a background cleared to zero or a shape
            // without normals. One such pixel flips the sign, and the break keeps a second from
            // flipping it back.
            for (const Eigen::Vector4f* q : {&centre, &left, &right, &up, &down})
              if (q->head<3>().norm() < 0.0001f) {
                e = -e;
                break;
              }
          }
        }
        nearest = std::min(centre.w(), std::min(std::min(left.w(), right.w()), std::min(up.w(), down.w())));
      }
      if (e == 0) {
        const Eigen::Vector3f K = 4.0f * in.c(x, y) - (in.c(x, y + 1) + in.c(x, y - 1) + in.c(x - 1, y) + in.c(x + 1, y));
        ambiguous |= nearThreshold(K.norm(), settings.colorEdgeThreshold);
        // One black neighbour of a white pixel gives K = (1, 1, 1) with norm 1.73; the black pixel
        // sees the opposite sign.
        if (K.norm() > settings.colorEdgeThreshold) e = sign(K.x() + K.y() + K.z());
      }
      float edge = e * centre.w();
      if (occluders) {
        const float occluder = occluderImage[(static_cast<size_t>(y) * W + x) * 4 + 3];
        ambiguous |= occluders->isAmbiguous(x, y) ||
                     (occluders->at(x, y).covered && std::fabs(nearest - occluder) <= 1e-5f * occluder);
        // The nearest of the five depths is compared, so the background side of a silhouette is
        // judged by the surface beside it. Where no occluder was drawn, the comparison is with the
        // clear depth.
        edge *= nearest <= occluder ? 1.0f : 0.0f;
      }
      const size_t index = static_cast<size_t>(y) * W + x;
      result.value[index] = edge;
      result.ambiguous[index] = ambiguous;
    }
  }
  return result;
}

// Needs a covered fragment, since the appearance is dereferenced and rasterise sets it only for
// those.
std::array<uint8_t, 4> litColor(const Fragment& f) {
  const Eigen::Vector3f light(0.13f, 0.72f, 0.68f);
  const Eigen::Vector3f n = f.eyeNormal.normalized();
  const float intensity = std::max(n.dot(light), 0.0f);
  Eigen::Vector3f specular = Eigen::Vector3f::Zero();
  const Appearance& a = *f.appearance;
  const Eigen::Vector3f ambient(a.getAmbientColor()), diffuse(a.getDiffuseColor()), specularColor(a.getSpecularColor());
  // Surfaces turned away from the light get no highlight, only the ambient part. A zero normal
  // ends up here as well.
  if (intensity > 0) {
    const Eigen::Vector3f h = (light + f.eye.normalized()).normalized();
    specular = specularColor * std::pow(std::max(n.dot(h), 0.0f), 100.0f);
  }
  const Eigen::Vector3f color = 0.05f * ambient + 0.9f * diffuse * intensity + specular;
  std::array<uint8_t, 4> rgba{0, 0, 0, 255};
  // Sums above 1 are clamped before scaling. Ambient 1 alone gives 0.05 * 255 = 12.75, stored as
  // 13.
  for (int c = 0; c < 3; ++c)
    rgba[static_cast<size_t>(c)] = static_cast<uint8_t>(std::lround(std::clamp(color[c], 0.0f, 1.0f) * 255.0f));
  return rgba;
}

}  // namespace ARE::Reference
