/*
 * Implements the corner list of a polygon and the text label, which is a point with a string
 * attached. Both lean on Primitive for coordinates, colour and kind and add their own members when
 * copied; Text also adds its own XML attributes.
 */
#include "Geometry/KRVPolygon.h"

#include "DataBases/KRVNumberText.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

Polygon::Polygon() { kind = KIND_POLYGON; }

Polygon::Polygon(const Polygon& other) : Polygon() { *this = other; }

Polygon& Polygon::operator=(const Polygon& other) {
  if (this == &other) return *this;
  Primitive::operator=(other);
  extent = other.extent;
  parameter = other.parameter;
  secondList = other.secondList;
  return *this;
}

Polygon::~Polygon() = default;

void Polygon::clear() {
  coordinates.clear();
  secondList.clear();
}

// Takes over only the point's coordinate vector, with its length unchanged; the point's colour is
// not kept.
void Polygon::addPoint(const Point& p) { coordinates.push_back(p.getCoordinates()[0]); }

Text::Text() { kind = KIND_TEXT; }

Text::Text(const std::string& value, double x, double y) : Point(x, y, 0.0, 0.0), text(value) { kind = KIND_TEXT; }

Text::Text(const Coordinates& position, const std::string& value) : Point(position), text(value) {
  kind = KIND_TEXT;
}

// The Point copy constructor has just set KIND_POINT, so the kind must be set again.
Text::Text(const Text& other) : Point(other), text(other.text), fontHint(other.fontHint) { kind = KIND_TEXT; }

Text& Text::operator=(const Text& other) {
  if (this == &other) return *this;
  Point::operator=(other);
  text = other.text;
  fontHint = other.fontHint;
  kind = KIND_TEXT;
  return *this;
}

Text::~Text() = default;

void Text::write(XMLSupport& xml) const {
  xml.setAttribute("text", text);
  xml.setAttribute("fontHint", std::to_string(fontHint));
  Primitive::write(xml);
}

void Text::read(XMLSupport& xml) {
  std::string value;
  if (xml.getAttribute("text", value)) text = value;
  if (xml.getAttribute("fontHint", value)) {
    long long parsed = 0;
    if (NumberText::parseInt(value, parsed) > 0) fontHint = static_cast<int32_t>(parsed);
  }
  // Comes last because Primitive's reader moves on to the children and then leaves the element,
  // while the attributes above belong to the element itself.
  Point::read(xml);
}

}  // namespace KRV
