#pragma once

// Base of every drawable geometric primitive (points, lines, planes, boxes,
// polygons, contours, segments, circles, ellipses, text labels). Trackers and
// detectors describe what they found with primitives and collect them in a
// GeometryContainer; drawing code switches on the kind and draws the
// coordinate vectors in the primitive's colour.

#include <array>
#include <string>
#include <vector>

#include "DataBases/KRVDataBase.h"

namespace KRV {

class KW_EXPORT Primitive : public DataBase {
 public:
  using Coordinates = std::vector<double>;
  using CoordinateList = std::vector<Coordinates>;

  /// Kind codes: which concrete class a primitive is.
  enum Kind : unsigned {
    KIND_PRIMITIVE = 0,
    KIND_POINT = 1,
    KIND_BOUNDING_BOX = 2,
    KIND_LINE = 3,
    KIND_PLANE = 4,
    KIND_POLYGON = 5,
    KIND_CONTOUR = 6,
    KIND_SEGMENT = 7,
    KIND_CIRCLE = 8,
    KIND_TEXT = 9,
    KIND_ELLIPSE = 10,
  };

  Primitive();
  /// `count` coordinate vectors of `dimension` zeros each.
  Primitive(int count, unsigned dimension);
  /// Copies the data-object fields the data-object assignment copies, the
  /// coordinates, the kind and the colour.
  Primitive(const Primitive& other);
  Primitive& operator=(const Primitive& other);
  ~Primitive() override;

  float getR() const { return r; }
  float getG() const { return g; }
  float getB() const { return b; }
  void setR(float value) { r = value; }
  void setG(float value) { g = value; }
  void setB(float value) { b = value; }
  void setColor(float red, float green, float blue) {
    r = red;
    g = green;
    b = blue;
  }
  void resetColor() { setColor(1.0f, 0.0f, 0.0f); }

  CoordinateList& getCoordinates() { return coordinates; }
  const CoordinateList& getCoordinates() const { return coordinates; }
  std::size_t getSize() const { return coordinates.size(); }
  void clear() { coordinates.clear(); }
  int getKind() const { return static_cast<int>(kind); }
  /// Copy of coordinate vector i (0 <= i < getSize()).
  Coordinates getPoint(int i) const { return coordinates[static_cast<std::size_t>(i)]; }
  Coordinates& pointAt(int i) { return coordinates[static_cast<std::size_t>(i)]; }

  int getMemUsage() const override;
  /// "size", a "Color" child and one "point" child per coordinate vector.
  void write(XMLSupport& xml) const override;
  /// Replaces the coordinates by the "point" children and the colour by "Color".
  void read(XMLSupport& xml) override;

  /// Transforms every vector as a 3-D point by a column-major 4×4 matrix
  /// (16 values, translation at 12..14); vectors with fewer than three values
  /// are left as they are.
  virtual void transform(const std::array<double, 16>& matrix4x4);
  /// Transforms every vector as a 2-D point by a column-major 3×3 matrix;
  /// vectors with fewer than two values are left as they are.
  virtual void transform(const std::array<double, 9>& matrix3x3);
  /// Called by read() for a child that is neither "Color" nor "point".
  virtual void readElement(XMLSupport& xml);

  /// The maximal runs of characters not in `delimiters`.
  static std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters);

 protected:
  /// Restores a fixed layout after reading outside input: at least `count`
  /// vectors, each at least as long as `filler`, missing values taken from it.
  /// The accessors of the fixed-layout primitives index the layout directly.
  void keepLayout(std::size_t count, const Coordinates& filler);

  CoordinateList coordinates;
  unsigned kind = KIND_PRIMITIVE;
  float r = 1.0f;
  float g = 0.0f;
  float b = 0.0f;
};

}  // namespace KRV
