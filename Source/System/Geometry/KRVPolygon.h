#pragma once

// The closed-outline primitive: its coordinate vectors are the corners in
// order. The shape fits write the corners they find into a polygon.

#include "Geometry/KRVBoundingBox.h"

namespace KRV {

class KW_EXPORT Polygon : public Primitive {
 public:
  Polygon();
  Polygon(const Polygon& other);
  Polygon& operator=(const Polygon& other);
  ~Polygon() override;

  /// Removes all corners and empties the second list; extent and parameter stay.
  void clear();
  void addPoint(const Point& p);
  static std::string typeName() { return "Polygon"; }

  BoundingBox& getExtent() { return extent; }
  int getParameter() const { return parameter; }
  void setParameter(int value) { parameter = value; }
  CoordinateList& getSecondList() { return secondList; }

 private:
  BoundingBox extent;
  int32_t parameter = 10;
  CoordinateList secondList;
};

/// A drawable text label: a point carrying a string and a font hint.
class KW_EXPORT Text : public Point {
 public:
  Text();
  /// Position (x, y, 0, 0).
  Text(const std::string& text, double x, double y);
  Text(const Coordinates& position, const std::string& text);
  Text(const Text& other);
  Text& operator=(const Text& other);
  ~Text() override;

  const std::string& getText() const { return text; }
  void setText(std::string value) { text = std::move(value); }
  int getFontHint() const { return fontHint; }
  void setFontHint(int value) { fontHint = value; }
  static std::string typeName() { return "Text"; }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;

 private:
  std::string text;
  int32_t fontHint = 0;
};

}  // namespace KRV
