/*
 * Keeps a list of primitive pointers, in which null entries are allowed, and applies whole-list
 * operations to it. Memory counting and transforms hand the work to each non-null entry, while
 * copyTo builds new objects of the matching class and drops what it cannot copy. XML reading and
 * writing is left to the base container.
 */
#include "Geometry/KRVGeometryContainer.h"

#include "Geometry/KRVBoundingBox.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVContour.h"
#include "Geometry/KRVLine.h"
#include "Geometry/KRVPolygon.h"

namespace KRV {
namespace {

template <typename T>
std::shared_ptr<Primitive> copyAs(const Primitive* p) {
  // The cast yields null when the object is not a T, so a kind that disagrees with the class gives
  // no copy.
  const auto* typed = dynamic_cast<const T*>(p);
  return typed ? std::make_shared<T>(*typed) : nullptr;
}

}  // namespace

GeometryContainer::GeometryContainer() {
  attributes.addGetter<int>("size", [this] { return size(); }, "Size of the container");
}

GeometryContainer::GeometryContainer(const GeometryContainer& other) : GeometryContainer() { *this = other; }

GeometryContainer& GeometryContainer::operator=(const GeometryContainer& other) {
  DataContainerPtr<Primitive>::operator=(other);
  return *this;
}

GeometryContainer::~GeometryContainer() = default;

int GeometryContainer::getMemUsage() const {
  int total = static_cast<int>(sizeof(GeometryContainer));
  for (const Entry& entry : data)
    if (entry) total += entry->getMemUsage();
  return total;
}

void GeometryContainer::truncate(int n) {
  // A negative n must become 0 before the cast, since -1 as a size_t would be huge and nothing
  // would be cut.
  const std::size_t keep = n < 0 ? 0 : static_cast<std::size_t>(n);
  if (data.size() > keep) data.resize(keep);
}

void GeometryContainer::transform(const std::array<double, 16>& m) {
  for (const Entry& entry : data)
    if (entry) entry->transform(m);
}

void GeometryContainer::transform(const std::array<double, 9>& m) {
  for (const Entry& entry : data)
    if (entry) entry->transform(m);
}

void GeometryContainer::copyTo(GeometryContainer& target, int maxCount) const {
  // Clearing the target first would destroy the source if both were the same container.
  if (&target == this) return;
  target.data.clear();
  const int total = size();
  const int count = (maxCount < 0 || maxCount >= total) ? total : maxCount;
  for (int i = 0; i < count; ++i) {
    const Primitive* p = data[static_cast<std::size_t>(i)].get();
    // Null entries still use up maxCount: with entries A, null, B and maxCount 2 the target gets
    // only A.
    if (!p) continue;
    Entry copy;
    // The kind selects the class; the dynamic type must agree with it.
    switch (p->getKind()) {
      case Primitive::KIND_POINT: copy = copyAs<Point>(p); break;
      case Primitive::KIND_BOUNDING_BOX: copy = copyAs<BoundingBox>(p); break;
      case Primitive::KIND_LINE: copy = copyAs<Line>(p); break;
      case Primitive::KIND_POLYGON: copy = copyAs<Polygon>(p); break;
      case Primitive::KIND_CONTOUR: copy = copyAs<Contour>(p); break;
      case Primitive::KIND_CIRCLE: copy = copyAs<Circle>(p); break;
      case Primitive::KIND_TEXT: copy = copyAs<Text>(p); break;
      // Kinds without a case leave copy null and are dropped below.
      default: break;
    }
    if (copy) target.data.push_back(std::move(copy));
  }
}

void GeometryContainer::write(XMLSupport& xml) const { DataContainerPtr<Primitive>::write(xml); }

void GeometryContainer::read(XMLSupport& xml) { DataContainerPtr<Primitive>::read(xml); }

}  // namespace KRV
