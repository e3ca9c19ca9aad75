#pragma once

// A traced outline of an image region with its Freeman chain code (the
// 8-neighbour steps from one outline pixel to the next): shape measures,
// extreme corners of a compact blob and a quadrilateral fit with optional
// corner covariances.

#include <memory>
#include <tuple>
#include <vector>

#include "Geometry/KRVBoundingBox.h"
#include "Math/KRVDynamicMatrix.h"
#include "Geometry/KRVPolygon.h"

namespace KRV {

class KW_EXPORT FreemanCode {
 public:
  FreemanCode();
  FreemanCode(const FreemanCode& other);
  FreemanCode& operator=(const FreemanCode& other);
  virtual ~FreemanCode();

  Point startPoint;
  std::vector<int32_t> chain;
};

class KW_EXPORT Segment : public Primitive {
 public:
  Segment();
  /// A copy with a chain code of its own.
  Segment(const Segment& other);
  Segment& operator=(const Segment& other);
  ~Segment() override;

  /// Uses the caller's code from now on; the caller keeps ownership and the
  /// code must outlive the segment.
  void setFreemanCode(FreemanCode* code);
  FreemanCode* getFreemanCode() const { return freemanCode; }
  void addPoint(const Point& p);
  /// Appends (x, y); a code above 0 appends code & 7 to the chain.
  void addPoint(int x, int y, int code);

  /// (compactness, area, perimeter) of the chain code; stored as well.
  std::tuple<double, double, double> computeShape();
  bool findExtremeCorners(Polygon& out);
  bool fitQuadrilateral(Polygon& out, std::vector<std::shared_ptr<DynamicMatrix>>* covariances,
                        const BoundingBox& area, const DynamicMatrix& transform, bool withCovariance, float minSide,
                        float maxMeanError, float maxStdDeviation);
  bool fitQuadrilateral(Polygon& out, const BoundingBox& area, float minSide, float maxMeanError,
                        float maxStdDeviation);

  const Point& getCentre() const { return centre; }
  double getCompactness() const { return compactness; }
  double getArea() const { return area; }
  double getPerimeter() const { return perimeter; }

 private:
  FreemanCode* freemanCode;
  Point centre;
  double compactness = 0.0;
  double area = 0.0;
  double perimeter = 0.0;
  bool ownsFreemanCode = true;
};

}  // namespace KRV
