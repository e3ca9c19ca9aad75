#pragma once

// The line primitive: a segment between two end points (four values for 3-D
// and default lines, two for planar lines). Fits a line to points by SVD,
// intersects lines in the plane, measures turning angles and finds the
// closest points of two lines in space; the contour and segment fits use it.

#include <vector>

#include "Geometry/KRVPoint.h"

namespace KRV {

class KW_EXPORT Line : public Primitive {
 public:
  Line();
  Line(double x1, double y1, double x2, double y2);
  Line(double x1, double y1, double z1, double x2, double y2, double z2);
  Line(const Line& other);
  /// Planar sources give (x, y) end points, others (x, y, z, 1); then the colour.
  Line& operator=(const Line& other);
  ~Line() override;
  /// Primitive's XML form; a file with fewer or shorter "point" children
  /// still leaves the fixed layout the accessors rely on.
  void read(XMLSupport& xml) override;

  void setPoints(double x1, double y1, double x2, double y2);
  void setPoints(double x1, double y1, double z1, double x2, double y2, double z2);

  /// Least-squares line a·x + b·y + c = 0 (a² + b² = 1) through the points;
  /// moves this line's end points onto it. With fewer than three points logs
  /// a warning and returns (0, 0, 0). The errors are filled when all three
  /// pointers are given.
  std::vector<double> fitLineSVD(const CoordinateList& points, float* meanError, float* stdDeviation,
                                 float* maxError);
  /// Intersection in the plane; without `infinite` only this line's segment counts.
  bool intersect(const Line& other, Point& result, bool infinite) const;
  /// Intersection of a·x + b·y + c = 0 lines given by their coefficients.
  static bool intersect(const Line& a, const std::vector<double>& coefA, const Line& b,
                        const std::vector<double>& coefB, Point& result);
  /// Turning angle from this line to the other at their intersection.
  bool angleTo(const Line& other, float& angle) const;
  /// Closest points of the two infinite lines in space.
  bool closestPoints(const Line& other, Point& onThis, Point& onOther, double& muThis, double& muOther) const;
};

class KW_EXPORT Plane : public Primitive {
 public:
  /// Offset, normal and principal direction of three zeros each; registers
  /// the nine attributes "offsetX" ... "principalDirZ"; time stamp now.
  Plane();
  Plane(const Plane& other);
  Plane& operator=(const Plane& other);
  ~Plane() override;

  void setOffset(const std::vector<double>& v);
  void setNormal(const std::vector<double>& v);
  void setPrincipalDirection(const std::vector<double>& v);
  std::vector<double> getOffset() const { return getPoint(0); }
  std::vector<double> getNormal() const { return getPoint(1); }
  std::vector<double> getPrincipalDirection() const { return getPoint(2); }

 private:
  void registerAttributes();
  void setVector(std::size_t index, const std::vector<double>& v);
  double component(std::size_t vector, std::size_t index) const;
  void setComponent(std::size_t vector, std::size_t index, double value);
};

}  // namespace KRV
