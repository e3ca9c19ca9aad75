/*
 * Keeps a list of 2-D points and carries it to and from XML. Writing turns each point into text
 * inside its own element, and reading parses that text and appends the result. Both directions
 * share one tag helper and the classic locale, so a decimal comma in the host's locale cannot
 * break the format.
 */
#include "DataBases/KRVPoint2Container.h"

#include <locale>
#include <sstream>

#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/Math/KRVPoint2Container";

// The element name of a point: "Vector", the dimension and "d".
const std::string& elementName() {
  static const std::string name = "Vector" + std::to_string(2) + "d";
  return name;
}

void skip(std::istream& in, const char* characters) {
  for (int c = in.peek(); c != std::char_traits<char>::eof(); c = in.peek()) {
    bool listed = false;
    for (const char* p = characters; *p; ++p) listed = listed || c == *p;
    if (!listed) return;
    in.get();
  }
}

}  // namespace

Point2Container::Point2Container() { registerAttributes(); }

// The "Size" getter captures this, so the copy must register its own; a getter bound to other
// would count the wrong object's points.
Point2Container::Point2Container(const Point2Container& other) : DataBase(), points(other.points) {
  DataBase::operator=(other);
  registerAttributes();
}

Point2Container& Point2Container::operator=(const Point2Container& other) {
  if (this == &other) return *this;
  DataBase::operator=(other);
  points = other.points;
  return *this;
}

Point2Container::~Point2Container() = default;

void Point2Container::registerAttributes() {
  attributes.addGetter<unsigned long>(
      "Size", [this] { return static_cast<unsigned long>(points.size()); }, "");
}

std::string Point2Container::formatPoint(const Point& point) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  // Seventeen significant digits bring any finite double back unchanged; 0.1 is written as
  // 0.10000000000000001.
  out.precision(17);
  out << '[' << point.x << ' ' << point.y << " ]";
  return out.str();
}

// For "[1.5 -2 ]", the bracket is skipped, 1.5 is read, the blank is skipped and -2 is read. If x
// fails to parse, the stream stays failed, so y is not read either.
Point2Container::Point Point2Container::parsePoint(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  Point point;
  skip(in, "[ ");
  in >> point.x;
  skip(in, "[ ");
  in >> point.y;
  skip(in, "] ");
  return point;
}

void Point2Container::write(XMLSupport& xml) const {
  for (const Point& point : points) {
    xml.addChild(elementName());
    xml.addText(formatPoint(point));
    xml.leaveElement();  // closes the text
    xml.leaveElement();
  }
}

void Point2Container::read(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name != elementName()) {
      KRV_LOG(LOG_WARNING, kSource, "DataContainer<Point2>::read unexpected tag -%s-\n", name.c_str());
      continue;
    }
    std::string text;
    xml.getText(text);
    points.push_back(parsePoint(text));
  }
  xml.leaveElement();
}

}  // namespace KRV
