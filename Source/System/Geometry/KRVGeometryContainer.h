#pragma once

// The data object that carries a list of drawable primitives through the
// pipeline: trackers and initialisers push the points, lines, polygons,
// circles, ellipses and texts of their debug overlay into it; drawing code
// walks it. Registers the read-only attribute "size".

#include <array>

#include "DataBases/KRVDataContainerPtr.h"
#include "Geometry/KRVPrimitive.h"

namespace KRV {

class KW_EXPORT GeometryContainer : public DataContainerPtr<Primitive> {
 public:
  GeometryContainer();
  GeometryContainer(const GeometryContainer& other);
  GeometryContainer& operator=(const GeometryContainer& other);
  ~GeometryContainer() override;

  int getMemUsage() const override;
  /// Keeps the first n entries (n below 0 counts as 0).
  void truncate(int n);
  void transform(const std::array<double, 16>& matrix4x4);
  void transform(const std::array<double, 9>& matrix3x3);
  /// Empties the target and fills it with copies of the first entries of the
  /// copyable kinds (all when maxCount < 0).
  void copyTo(GeometryContainer& target, int maxCount) const;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
};

}  // namespace KRV
