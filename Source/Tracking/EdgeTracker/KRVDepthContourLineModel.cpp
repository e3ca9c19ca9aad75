/*
 * Turns a signed depth image into line control points by following the borders between pixels of
 * opposite sign. extractDepthContourLineModel() zeroes the image border, scans for sign changes
 * and runs ContourTracer::trace() both ways from a change. Tracing consumes the image: pixels are
 * zeroed on the way, which keeps a contour from being found again, so the scan must read the
 * current values and not a copy. addContour() then samples the contour or splits it into fitted
 * straight pieces.
 */
#include "EdgeTracker/KRVDepthContourLineModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "Base/KRVException.h"

namespace KRV {

namespace {

// One vertex of a contour. The depth is kept beside the 3D position so that ontoFittedLine() can
// shift the vertex in the image and unproject it again.
struct ContourPoint {
  std::array<double, 3> X;
  double px, py;
  ModelIDs ids;
  float z;
};

// Tracing over the pixel vertices; directions 0 up, 1 right, 2 down, 3 left.
class ContourTracer {
 public:
  ContourTracer(ImageZBuffer& image, const ImageGREY32* modelIDs, const DepthContourParameters& parameters)
      : image_(image),
        D_(image.getPixels()),
        ids_(modelIDs ? modelIDs->getPixels() : nullptr),
        w_(int64_t(image.getWidth())),
        size_(int64_t(image.getWidth()) * int64_t(image.getHeight())),
        parameters_(parameters) {}

  float& at(int64_t x, int64_t y) { return D_[y * w_ + x].value; }

  // Follows one contour from vertex (x, y), a pixel corner, as if just reached in direction d. The
  // returned reference is the tracer's own buffer, which the next call clears, so a contour must
  // be used up before another is traced.
  const std::vector<ContourPoint>& trace(int64_t x, int64_t y, int d) {
    contour_.clear();
    // Index offsets from the vertex to the two pixels just passed between: A lies left of the
    // travel direction, B right of it. Going up (d = 0) into vertex (x, y) these are pixels (x -
    // 1, y) and (x, y). C is the index step to the next vertex.
    const int64_t A[4] = {-1, -w_ - 1, -w_, 0};
    const int64_t B[4] = {0, -1, -w_ - 1, -w_};
    const int64_t C[4] = {-w_, 1, w_, -1};
    const int64_t dx[4] = {0, 1, 0, -1};
    const int64_t dy[4] = {-1, 0, 1, 0};
    const double maxStep = double(parameters_.maxDepthStep) / double(parameters_.depthScale);
    const double nearer = 1.0 / double(parameters_.depthScale);
    int64_t p = y * w_ + x;
    float previousZ = 0.0f;
    ModelIDs previousIDs;
    // Every step clears at least one value of a pair with opposite signs;
    // the bound only guards against inputs that break that.
    for (int64_t step = 0; step <= 4 * size_ + 4; ++step) {
      const int64_t ia = p + A[d], ib = p + B[d];
      if (!inside(ia) || !inside(ib)) break;
      const float a = std::fabs(D_[ia].value), b = std::fabs(D_[ib].value);
      // Magnitudes are compared because the sign marks the side; the nearer depth is taken since
      // the contour belongs to the surface in front.
      const float z = std::min(a, b);
      if (step > 0 && std::fabs(double(z) - double(previousZ)) > maxStep) break;
      ModelIDs ids;
      if (ids_) {
        const uint32_t idA = ids_[ia].value, idB = ids_[ib].value;
        // Two different non-zero ids more than `nearer` apart in depth give the id in front;
        // otherwise both are kept. With the default scale, ids 3 and 7 at depths 0.500 and 0.502
        // give 3, at 0.5000 and 0.5005 the pair (3, 7).
        if (idA == idB)
          ids = ModelIDs(idA);
        else if (idA != 0 && idB != 0 && std::fabs(double(a) - double(b)) > nearer)
          ids = ModelIDs(a < b ? idA : idB);
        else
          ids = ModelIDs(idA, idB);
        if (step > 0 && ids != previousIDs) break;
      }
      ContourPoint point;
      image_.unprojectToWorld(point.X.data(), float(x), float(y), z);
      point.px = double(x);
      point.py = double(y);
      point.ids = ids;
      point.z = z;
      contour_.push_back(point);

      int next = -1;
      // Tries straight on, then right, then left. The first pair of opposite signs wins; cleared
      // pixels give a product of 0, so the path cannot run over them again.
      for (int turn : {0, 1, 3}) {
        const int candidate = (d + turn) % 4;
        const int64_t q = p + C[candidate];
        const int64_t qa = q + A[candidate], qb = q + B[candidate];
        if (inside(qa) && inside(qb) && D_[qa].value * D_[qb].value < 0.0f) {
          next = candidate;
          break;
        }
      }
      // A pixel that the next pair needs must survive. In a right turn the right pixel is the
      // pivot shared by both pairs, so the left one is cleared; a left turn is the reverse. Going
      // straight or stopping shares neither, so both are cleared.
      if (next == d || next < 0) {
        D_[ia].value = 0.0f;
        D_[ib].value = 0.0f;
      } else if (next == (d + 1) % 4) {
        D_[ia].value = 0.0f;
      } else {
        D_[ib].value = 0.0f;
      }
      if (next < 0) break;
      x += dx[next];
      y += dy[next];
      p = y * w_ + x;
      d = next;
      previousZ = z;
      previousIDs = ids;
    }
    return contour_;
  }

 private:
  bool inside(int64_t index) const { return index >= 0 && index < size_; }

  ImageZBuffer& image_;
  PixelFLOAT* D_;
  const PixelGREY32* ids_;
  int64_t w_;
  int64_t size_;
  const DepthContourParameters& parameters_;
  std::vector<ContourPoint> contour_;
};

void appendPoint(LineControlPointCorrespondencyContainer& out, const std::array<double, 3>& X,
                 const std::array<double, 3>& direction, double px, double py, double dx, double dy,
                 const ModelIDs& ids, const std::array<double, 3>& from, const std::array<double, 3>& to) {
  LineControlPointCorrespondency& c = out.elements().emplace_back();
  c.setControlPoint(X[0], X[1], X[2]);
  c.setDirection3D(direction[0], direction[1], direction[2]);
  c.setImagePoint(px, py);
  c.setDirection2D(dx, dy);
  c.setModelIDs(ids);
  c.setDrawingPoints(from, to);
}

std::array<double, 3> difference(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

void sampleWindows(const std::vector<ContourPoint>& contour, int32_t spacing,
                   LineControlPointCorrespondencyContainer& out) {
  // Neighbouring windows share their end point. With 11 points and a spacing of 5 the windows are
  // 0 to 5 and 5 to 10, with control points 2 and 7; a remainder shorter than a window gives no
  // point.
  const std::size_t step = std::size_t(std::max(1, spacing));
  for (std::size_t first = 0; first + step < contour.size(); first += step) {
    const ContourPoint& F = contour[first];
    const ContourPoint& L = contour[first + step];
    appendPoint(out, contour[first + step / 2].X, difference(L.X, F.X), (F.px + L.px) / 2.0, (F.py + L.py) / 2.0,
                L.px - F.px, L.py - F.py, F.ids, F.X, L.X);
  }
}

// The piece's end point `E` moved across onto the total-least-squares line
// through the contour points first ... last, keeping its depth. The traced
// vertices step around the true edge; the ends of a piece, and above all the
// vertices a split picks as farthest from a chord, sit up to about half a
// pixel off it, so the chord between them does not follow the edge.
ContourPoint ontoFittedLine(const ContourPoint& E, const std::vector<ContourPoint>& contour, std::size_t first,
                            std::size_t last, const ImageZBuffer& image) {
  const double count = double(last - first + 1);
  double mx = 0.0, my = 0.0;
  for (std::size_t i = first; i <= last; ++i) mx += contour[i].px, my += contour[i].py;
  mx /= count;
  my /= count;
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (std::size_t i = first; i <= last; ++i) {
    const double dx = contour[i].px - mx, dy = contour[i].py - my;
    sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
  }
  if (sxx + syy <= 0.0) return E;
  // Angle of the main axis of the scatter. Vertices (0, 0), (1, 0), (1, 1), (2, 1) give sxx = 2,
  // syy = 1, sxy = 1 and about 31.7 degrees; the end (0, 0) then moves by 0.10 pixels to about
  // (0.05, -0.09).
  const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
  // Offset of E along the line's normal; ends already on it stay as traced.
  const double nx = -std::sin(angle), ny = std::cos(angle);
  const double offset = (E.px - mx) * nx + (E.py - my) * ny;
  if (std::fabs(offset) < 1e-6) return E;
  ContourPoint moved = E;
  moved.px = E.px - offset * nx;
  moved.py = E.py - offset * ny;
  image.unprojectToWorld(moved.X.data(), float(moved.px), float(moved.py), E.z);
  return moved;
}

// Control points evenly along the straight piece F ... L.
void emitPiece(const ContourPoint& F, const ContourPoint& L, const DepthContourParameters& parameters,
               LineControlPointCorrespondencyContainer& out) {
  const double length = std::hypot(L.px - F.px, L.py - F.py);
  // A piece 23 pixels long at a spacing of 5 gets n = 4 points at t = 0.2, 0.4, 0.6 and 0.8. The
  // ends themselves get none, and a very short piece still gets one in its middle.
  const int64_t n = std::max<int64_t>(1, int64_t(length / double(std::max(1, parameters.sampleSpacing))));
  const std::array<float, 3> f3{float(F.X[0]), float(F.X[1]), float(F.X[2])};
  const std::array<float, 3> l3{float(L.X[0]), float(L.X[1]), float(L.X[2])};
  const float fx = float(F.px), fy = float(F.py), lx = float(L.px), ly = float(L.py);
  const std::array<double, 3> direction = difference(L.X, F.X);
  const double halfStep = 1.0 / (2.0 * double(n + 1));
  for (int64_t k = 1; k <= n; ++k) {
    const float t = float(k) / float(n + 1);
    std::array<double, 3> C;
    for (int i = 0; i < 3; ++i)
      C[std::size_t(i)] = double((1.0f - t) * f3[std::size_t(i)] + t * l3[std::size_t(i)]);
    std::array<double, 3> from = F.X, to = L.X;
    if (parameters.centredSegments) {
      for (int i = 0; i < 3; ++i) {
        // The first segment starts at F and the last ends at L, so the segments join up and cover
        // the whole piece.
        if (k > 1) from[std::size_t(i)] = C[std::size_t(i)] - direction[std::size_t(i)] * halfStep;
        if (k < n) to[std::size_t(i)] = C[std::size_t(i)] + direction[std::size_t(i)] * halfStep;
      }
    }
    appendPoint(out, C, direction, double((1.0f - t) * fx + t * lx), double((1.0f - t) * fy + t * ly), L.px - F.px,
                L.py - F.py, F.ids, from, to);
  }
}

// Splits the contour at the points farthest from their chord, depth first
// and left piece before right, on an explicit stack.
void splitIntoPieces(const std::vector<ContourPoint>& contour, const DepthContourParameters& parameters,
                     const ImageZBuffer& image, LineControlPointCorrespondencyContainer& out) {
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, contour.size() - 1}};
  while (!stack.empty()) {
    const auto [f, l] = stack.back();
    stack.pop_back();
    const ContourPoint& F = contour[f];
    const ContourPoint& L = contour[l];
    std::size_t split = 0;
    double farthest = -1.0;
    if (int64_t(l - f + 1) >= int64_t(parameters.minContourPoints)) {
      const double ux = L.px - F.px, uy = L.py - F.py;
      const double chord = std::hypot(ux, uy);
      for (std::size_t i = f + 1; i + 2 <= l; ++i) {
        const double vx = contour[i].px - F.px, vy = contour[i].py - F.py;
        // Cross product over chord length: for F (0, 0), L (10, 0) and a vertex (5, 2) it is 20 /
        // 10 = 2, above the default limit of 1.5. A closed contour has a zero chord, so the
        // distance from F is used.
        const double distance = chord > 0.0 ? std::fabs(ux * vy - uy * vx) / chord : std::hypot(vx, vy);
        if (distance > farthest) {
          farthest = distance;
          split = i;
        }
      }
    }
    if (farthest > double(parameters.maxLineDeviation)) {
      // The split vertex belongs to both halves and lies strictly between f and l, so the ranges
      // shrink and the loop ends. The left half is pushed last to be popped first.
      stack.emplace_back(split, l);
      stack.emplace_back(f, split);
    } else {
      emitPiece(ontoFittedLine(F, contour, f, l, image), ontoFittedLine(L, contour, f, l, image), parameters, out);
    }
  }
}

void addContour(const std::vector<ContourPoint>& contour, const DepthContourParameters& parameters,
                const ImageZBuffer& image, LineControlPointCorrespondencyContainer& out) {
  // With the default of 5 a contour needs at least 6 points. The second test holds for a minimum
  // of 0 or less, as the code below needs two points for a chord.
  if (int64_t(contour.size()) <= int64_t(parameters.minContourPoints) || contour.size() < 2) return;
  if (parameters.sampleWithoutLineFit)
    sampleWindows(contour, parameters.sampleSpacing, out);
  else
    splitIntoPieces(contour, parameters, image, out);
}

}  // namespace

LineControlPointCorrespondencyContainer extractDepthContourLineModel(Image& depth, const ImageGREY32* modelIDs,
                                                                     const DepthContourParameters& parameters) {
  auto* image = dynamic_cast<ImageZBuffer*>(&depth);
  if (!image) throw InternalError("Unsupported image type.");
  LineControlPointCorrespondencyContainer out;
  const int64_t w = int64_t(image->getWidth()), h = int64_t(image->getHeight());
  if (w == 0 || h == 0 || int64_t(image->getPixelCount()) < w * h) return out;
  // Ids of another size cannot share the depth image's index, so they are ignored and not
  // reported.
  if (modelIDs && (modelIDs->getWidth() != image->getWidth() || modelIDs->getHeight() != image->getHeight()))
    modelIDs = nullptr;
  ContourTracer tracer(*image, modelIDs, parameters);
  // With the border at 0 no pair touching it has a negative product, so a contour stops in front
  // of it and the index steps in trace() do not run over into a neighbouring row.
  for (int64_t x = 0; x < w; ++x) {
    tracer.at(x, 0) = 0.0f;
    tracer.at(x, h - 1) = 0.0f;
  }
  if (h >= 3)
    for (int64_t y = 0; y < h; ++y) {
      tracer.at(0, y) = 0.0f;
      tracer.at(w - 1, y) = 0.0f;
    }
  if (w < 3 || h < 3) return out;
  static_assert(sizeof(PixelFLOAT) == sizeof(float), "the depth pixels are read as a float row");
  for (int64_t r = 2; r <= h - 1; ++r) {
    for (int64_t x = 0; x <= w - 3; ++x) {
#if defined(__SSE2__)
      // A zero at (x + 2, r) starts no contour (its products are 0 or NaN):
      // past four such positions at a time, read as they are now.
      while (x + 3 <= w - 3 && _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(&tracer.at(x + 2, r)), _mm_setzero_ps())) == 0)
        x += 4;
      if (x > w - 3) break;
#endif
      if (tracer.at(x + 1, r) * tracer.at(x + 2, r) < 0.0f) {
        // The first trace clears one or both of these pixels; they are put back so that the second
        // trace can leave the same crossing in the opposite direction.
        const float a = tracer.at(x + 1, r), b = tracer.at(x + 2, r);
        addContour(tracer.trace(x + 2, r + 1, 2), parameters, *image, out);
        tracer.at(x + 1, r) = a;
        tracer.at(x + 2, r) = b;
        addContour(tracer.trace(x + 2, r, 0), parameters, *image, out);
      }
      if (tracer.at(x + 2, r) * tracer.at(x + 2, r - 1) < 0.0f) {
        const float a = tracer.at(x + 2, r), b = tracer.at(x + 2, r - 1);
        addContour(tracer.trace(x + 3, r, 1), parameters, *image, out);
        tracer.at(x + 2, r) = a;
        tracer.at(x + 2, r - 1) = b;
        addContour(tracer.trace(x + 2, r, 3), parameters, *image, out);
      }
    }
  }
  return out;
}

}  // namespace KRV
