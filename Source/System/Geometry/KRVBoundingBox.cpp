/*
 * Keeps an axis-aligned box as two four-value coordinate vectors and derives size, centre,
 * containment and conversions from them on demand. The accessors index both vectors without
 * checks, so the constructors set up this layout and both readers restore it. Setters do not sort
 * the corners; a box whose minimum exceeds its maximum on x or y has a negative size there and
 * contains nothing. The extend calls only ever lower the minimum and raise the maximum.
 */
#include "Geometry/KRVBoundingBox.h"

#include "FileIO/KRVBinarySerializer.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {
namespace {

// Both ends count as inside, so a box of zero width still holds its own edge. A NaN fails the
// comparisons.
bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

}  // namespace

// Apart from the copy constructor, the other constructors delegate here, so kind and w = 1 are set
// before they fill the corners.
BoundingBox::BoundingBox() : Primitive(2, 4) {
  kind = KIND_BOUNDING_BOX;
  coordinates[0][3] = 1.0;
  coordinates[1][3] = 1.0;
}

BoundingBox::BoundingBox(double minX, double maxX, double minY, double maxY) : BoundingBox() {
  coordinates[0] = {minX, minY, 0.0, 1.0};
  coordinates[1] = {maxX, maxY, 0.0, 1.0};
}

BoundingBox::BoundingBox(const Point& min, const Point& max) : BoundingBox() {
  setMin(min);
  setMax(max);
}

BoundingBox::BoundingBox(const IntRect& r) : BoundingBox() {
  // Sums in 32-bit arithmetic (wrapping, not undefined), then widened.
  const int32_t right = static_cast<int32_t>(static_cast<uint32_t>(r.x) + static_cast<uint32_t>(r.width));
  const int32_t bottom = static_cast<int32_t>(static_cast<uint32_t>(r.y) + static_cast<uint32_t>(r.height));
  // The maximum corner is x + width, not the last pixel: x = 10 and width = 5 store 15, and
  // width() gives 5 back.
  coordinates[0] = {double(r.x), double(r.y), 0.0, 1.0};
  coordinates[1] = {double(right), double(bottom), 0.0, 1.0};
}

BoundingBox::BoundingBox(const FloatBox& b) : BoundingBox() {
  coordinates[0] = {b.minX, b.minY, b.minZ, 1.0};
  coordinates[1] = {b.maxX, b.maxY, b.maxZ, 1.0};
}

BoundingBox::BoundingBox(const BoundingBox& other) : Primitive(other) { kind = KIND_BOUNDING_BOX; }

BoundingBox& BoundingBox::operator=(const BoundingBox& other) {
  Primitive::operator=(other);
  return *this;
}

BoundingBox::~BoundingBox() = default;

void BoundingBox::read(XMLSupport& xml) {
  Primitive::read(xml);
  keepLayout(2, {0.0, 0.0, 0.0, 1.0});
}

double BoundingBox::width() const { return maxCorner()[0] - minCorner()[0]; }
double BoundingBox::height() const { return maxCorner()[1] - minCorner()[1]; }
double BoundingBox::depth() const { return maxCorner()[2] - minCorner()[2]; }
float BoundingBox::area() const { return static_cast<float>(width() * height()); }

Point BoundingBox::getMin() const {
  const Coordinates& c = minCorner();
  return Point(c[0], c[1], c[2], c[3]);
}

Point BoundingBox::getMax() const {
  const Coordinates& c = maxCorner();
  return Point(c[0], c[1], c[2], c[3]);
}

Point BoundingBox::center() const {
  const Coordinates& a = minCorner();
  const Coordinates& b = maxCorner();
  return Point((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5, 1.0);
}

// Casts cut toward zero, position and size separately. With x from 1.6 to 4.4 the result is x = 1
// and width = 2 (from 2.8), so the right edge lands at 3, not 4.
IntRect BoundingBox::toRect() const {
  return {static_cast<int32_t>(minCorner()[0]), static_cast<int32_t>(minCorner()[1]), static_cast<int32_t>(width()),
          static_cast<int32_t>(height())};
}

FloatBox BoundingBox::toFloatBox() const {
  return {float(minCorner()[0]), float(minCorner()[1]), float(minCorner()[2]),
          float(maxCorner()[0]), float(maxCorner()[1]), float(maxCorner()[2])};
}

// Here z takes part: a box built from four doubles has z = 0 in both corners and accepts only
// points with z = 0. The HomgPoint2T overload skips that test.
bool BoundingBox::contains(const Point& p) const {
  return within(p.getX(), minCorner()[0], maxCorner()[0]) && within(p.getY(), minCorner()[1], maxCorner()[1]) &&
         within(p.getZ(), minCorner()[2], maxCorner()[2]);
}

bool BoundingBox::contains(const HomgPoint2T<double>& p) const {
  return within(p.x(), minCorner()[0], maxCorner()[0]) && within(p.y(), minCorner()[1], maxCorner()[1]);
}

bool BoundingBox::contains(const HomgPoint3T<double>& p) const {
  return within(p.x(), minCorner()[0], maxCorner()[0]) && within(p.y(), minCorner()[1], maxCorner()[1]) &&
         within(p.z(), minCorner()[2], maxCorner()[2]);
}

void BoundingBox::setMin(const Point& p) { minCorner() = {p.getX(), p.getY(), p.getZ(), p.getW()}; }
void BoundingBox::setMin(const HomgPoint2T<double>& p) { minCorner() = {p.x(), p.y(), 0.0, p.w()}; }
void BoundingBox::setMin(const HomgPoint3T<double>& p) { minCorner() = {p.x(), p.y(), p.z(), p.w()}; }
// Leaves z and w as they were, whereas the HomgPoint2T overload resets z to 0 and takes w from the
// point.
void BoundingBox::setMin(double x, double y) {
  minCorner()[0] = x;
  minCorner()[1] = y;
}
void BoundingBox::setMin(double x, double y, double z) {
  setMin(x, y);
  minCorner()[2] = z;
}
void BoundingBox::setMax(const Point& p) { maxCorner() = {p.getX(), p.getY(), p.getZ(), p.getW()}; }
void BoundingBox::setMax(double x, double y) {
  maxCorner()[0] = x;
  maxCorner()[1] = y;
}
void BoundingBox::setMax(double x, double y, double z) {
  setMax(x, y);
  maxCorner()[2] = z;
}

BoundingBox& BoundingBox::operator+=(const Point& p) {
  translate(p);
  return *this;
}

void BoundingBox::translate(const Point& p) {
  translateX(p.getX());
  translateY(p.getY());
  translateZ(p.getZ());
}

void BoundingBox::translateX(double d) {
  minCorner()[0] += d;
  maxCorner()[0] += d;
}
void BoundingBox::translateY(double d) {
  minCorner()[1] += d;
  maxCorner()[1] += d;
}
void BoundingBox::translateZ(double d) {
  minCorner()[2] += d;
  maxCorner()[2] += d;
}

void BoundingBox::extend(const Point& p) {
  const double values[3] = {p.getX(), p.getY(), p.getZ()};
  for (std::size_t i = 0; i < 3; ++i) {
    // Two separate tests, with no else, let one value move both corners: from minimum 10 and
    // maximum 0, the value 5 sets both to 5.
    if (values[i] < minCorner()[i]) minCorner()[i] = values[i];
    if (values[i] > maxCorner()[i]) maxCorner()[i] = values[i];
  }
}

void BoundingBox::extend(double x, double y) {
  if (minCorner()[0] > x) minCorner()[0] = x;
  if (x > maxCorner()[0]) maxCorner()[0] = x;
  if (minCorner()[1] > y) minCorner()[1] = y;
  if (y > maxCorner()[1]) maxCorner()[1] = y;
}

void BoundingBox::extend(const BoundingBox& other) {
  // Copies, not references, keep these values fixed while the calls below write to this box, even
  // when other is this same box. Only x and y are merged; z keeps its range.
  const Coordinates lo = other.minCorner();
  const Coordinates hi = other.maxCorner();
  extend(lo[0], lo[1]);
  extend(hi[0], hi[1]);
  extend(hi[0], lo[1]);
  extend(lo[0], hi[1]);
}

void BoundingBox::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeDoubleArray(minCorner().data(), static_cast<int>(minCorner().size()));
  out.writeDoubleArray(maxCorner().data(), static_cast<int>(maxCorner().size()));
}

void BoundingBox::readBinary(BinarySerializerInputStream& in) {
  // Both corners keep four values, so the stored arrays must hold four each.
  minCorner().resize(4);
  maxCorner().resize(4);
  // The reads fill raw memory, so both vectors must already have room for four values, and the
  // order must match writeBinary.
  in.readDoubleArray(minCorner().data(), 4);
  in.readDoubleArray(maxCorner().data(), 4);
}

}  // namespace KRV
