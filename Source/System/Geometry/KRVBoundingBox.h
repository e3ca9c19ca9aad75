#pragma once

// The axis-aligned box primitive: coordinate vector 0 is the minimum corner,
// vector 1 the maximum corner, each (x, y, z, w). Used as a region of interest,
// as a polygon's extent and as debug geometry.

#include <cstdint>

#include "DataBases/Camera/KRVBoxTypes.h"
#include "Geometry/KRVPoint.h"

namespace KRV {


class KW_EXPORT BoundingBox : public Primitive {
 public:
  BoundingBox();
  /// min (minX, minY, 0, 1), max (maxX, maxY, 0, 1): both x values first.
  BoundingBox(double minX, double maxX, double minY, double maxY);
  BoundingBox(const Point& min, const Point& max);
  explicit BoundingBox(const IntRect& rect);
  explicit BoundingBox(const FloatBox& box);
  BoundingBox(const BoundingBox& other);
  BoundingBox& operator=(const BoundingBox& other);
  ~BoundingBox() override;
  /// Primitive's XML form; a file with fewer or shorter "point" children
  /// still leaves the fixed layout the accessors rely on.
  void read(XMLSupport& xml) override;

  double width() const;
  double height() const;
  double depth() const;
  float area() const;
  Point getMin() const;
  Point getMax() const;
  Point center() const;
  IntRect toRect() const;
  FloatBox toFloatBox() const;

  bool contains(const Point& p) const;
  bool contains(const HomgPoint2T<double>& p) const;
  bool contains(const HomgPoint3T<double>& p) const;

  void setMin(const Point& p);
  void setMin(const HomgPoint2T<double>& p);
  void setMin(const HomgPoint3T<double>& p);
  void setMin(double x, double y);
  void setMin(double x, double y, double z);
  void setMax(const Point& p);
  void setMax(double x, double y);
  void setMax(double x, double y, double z);

  BoundingBox& operator+=(const Point& p);
  void translate(const Point& p);
  void translateX(double d);
  void translateY(double d);
  void translateZ(double d);
  void extend(const Point& p);
  void extend(double x, double y);
  void extend(const BoundingBox& other);

  /// Two DOUBLE_ARRAY elements: the minimum corner, then the maximum corner.
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

 private:
  Coordinates& minCorner() { return coordinates[0]; }
  Coordinates& maxCorner() { return coordinates[1]; }
  const Coordinates& minCorner() const { return coordinates[0]; }
  const Coordinates& maxCorner() const { return coordinates[1]; }
};

}  // namespace KRV
