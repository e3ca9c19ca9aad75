/*
 * Provides the storage shared by the drawable classes: a list of coordinate vectors, a kind and a
 * colour, with copying, XML and matrix transforms. Writing puts one "Color" child and then one
 * "point" child per vector; reading accepts them in any order and splits the numbers with
 * tokenize. Derived classes that index fixed positions call keepLayout after reading to restore
 * the entries they need.
 */
#include "Geometry/KRVPrimitive.h"

#include "Base/KRVLog.h"
#include "DataBases/KRVNumberText.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/Geometry/KRVPrimitive";

std::string formatCoordinates(const Primitive::Coordinates& values) {
  std::string text = "[";
  for (double v : values) {
    // A double needs up to 17 significant digits to come back unchanged. The values (1, 2.5) are
    // written as "[1 2.5 ]", and the trailing space does no harm as tokenize skips it.
    text += NumberText::formatGeneral(v, 17);
    text += ' ';
  }
  text += ']';
  return text;
}

void readColorComponent(XMLSupport& xml, const char* name, float& component) {
  std::string text;
  // A missing attribute leaves the component at its present value.
  if (!xml.getAttribute(name, text)) return;
  NumberText::parseFloatOrZero(text, component);
}

}  // namespace

Primitive::Primitive() = default;

// A negative count is taken as 0, because its conversion to size_t would ask for a huge list.
Primitive::Primitive(int count, unsigned dimension)
    : coordinates(static_cast<std::size_t>(count < 0 ? 0 : count), Coordinates(dimension, 0.0)) {}

Primitive::Primitive(const Primitive& other) : DataBase() { *this = other; }

Primitive& Primitive::operator=(const Primitive& other) {
  if (this == &other) return *this;
  DataBase::operator=(other);
  coordinates = other.coordinates;
  kind = other.kind;
  r = other.r;
  g = other.g;
  b = other.b;
  return *this;
}

Primitive::~Primitive() = default;

int Primitive::getMemUsage() const {
  return static_cast<int>(sizeof(Primitive) + coordinates.size() * sizeof(Coordinates));
}

void Primitive::write(XMLSupport& xml) const {
  xml.setAttribute("size", std::to_string(coordinates.size()));
  xml.addChild("Color");
  xml.setAttribute("r", NumberText::formatGeneral(r, 15));
  xml.setAttribute("g", NumberText::formatGeneral(g, 15));
  xml.setAttribute("b", NumberText::formatGeneral(b, 15));
  xml.leaveElement();
  for (const Coordinates& values : coordinates) {
    xml.addChild("point");
    xml.setAttribute("data", formatCoordinates(values));
    xml.leaveElement();
  }
}

void Primitive::read(XMLSupport& xml) {
  // Clearing comes before the test for children, so an element without any leaves the primitive
  // empty instead of keeping old points.
  coordinates.clear();
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name == "Color") {
      readColorComponent(xml, "r", r);
      readColorComponent(xml, "g", g);
      readColorComponent(xml, "b", b);
    } else if (name == "point") {
      std::string text;
      if (!xml.getAttribute("data", text)) xml.getText(text);
      Coordinates values;
      // As atof reads them, so that "nan", "inf" and "-inf", which write
      // gives non-finite coordinates, come back as they were.
      for (const std::string& token : tokenize(text, ", \t[]")) values.push_back(NumberText::parseLikeAtof(token));
      coordinates.push_back(std::move(values));
    } else {
      // An element with another name ends up in a warning, and the loop goes on to the next one.
      readElement(xml);
    }
  }
  xml.leaveElement();
}

void Primitive::keepLayout(std::size_t count, const Coordinates& filler) {
  if (coordinates.size() < count) coordinates.resize(count);
  // Adds only what is missing and never shortens: {5} with the filler {0, 0, 0, 1} becomes {5, 0,
  // 0, 1}, and points beyond count are left alone.
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = coordinates[i].size(); j < filler.size(); ++j) coordinates[i].push_back(filler[j]);
}

void Primitive::readElement(XMLSupport& xml) {
  KRV_LOG(LOG_WARNING, kSource, "Primitive::read expected \"Color\" or \"point\" and got \"%s\"\n",
          xml.getElementName().c_str());
}

void Primitive::transform(const std::array<double, 16>& m) {
  for (Coordinates& v : coordinates) {
    // Planar vectors are skipped, so a line with two values per end does not move under a 4x4
    // matrix.
    if (v.size() < 3) continue;
    // The old values are saved first, since v[0] is overwritten before the other rows need it. The
    // matrix is stored by columns with the shift in m[12] to m[14]: an identity with m[12] = 5
    // takes (1, 2, 3) to (6, 2, 3). A stored w is neither used nor changed.
    const double x = v[0], y = v[1], z = v[2];
    v[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    v[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    v[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
  }
}

void Primitive::transform(const std::array<double, 9>& m) {
  for (Coordinates& v : coordinates) {
    // Vectors with more than two values are transformed in x and y, and the rest stays. The shift
    // is in m[6] and m[7], and there is no division by a third row.
    if (v.size() < 2) continue;
    const double x = v[0], y = v[1];
    v[0] = m[0] * x + m[3] * y + m[6];
    v[1] = m[1] * x + m[4] * y + m[7];
  }
}

std::vector<std::string> Primitive::tokenize(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> tokens;
  // Runs of delimiters count as one, so no empty tokens arise: "[1 2 ]" split at brackets and
  // spaces gives "1" and "2". Text that is empty or holds only delimiters gives an empty list.
  std::size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    const std::size_t end = text.find_first_of(delimiters, start);
    tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = text.find_first_not_of(delimiters, end);
  }
  return tokens;
}

}  // namespace KRV
