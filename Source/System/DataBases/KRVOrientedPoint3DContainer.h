#pragma once

// A data object holding a list of oriented points (point and normal). XML:
// one child "OrientedPoint3D" per point with the attributes "point" and
// "normal" in the 3-vector text form; reading appends. The generic "value"
// attribute of the data-object template reads as an empty text, and setting
// it empties the list. There is no binary record.

#include <vector>

#include "DataBases/KRVDataTemplate.h"
#include "Base/KRVExport.h"
#include "Math/KRVOrientedPoint3D.h"

namespace KRV {

/// The list's attribute text: empty both ways (reading any text gives an
/// empty list).
template <>
struct AttributeConversion<std::vector<OrientedPoint3D>> {
  static std::string toText(const std::vector<OrientedPoint3D>&) { return std::string(); }
  static bool fromText(std::string_view, std::vector<OrientedPoint3D>& value, const char*) {
    value.clear();
    return true;
  }
};

extern template class DataT<std::vector<OrientedPoint3D>>;

class KW_EXPORT DataT__OrientedPoint3DContainer : public DataT<std::vector<OrientedPoint3D>> {
 public:
  DataT__OrientedPoint3DContainer() = default;
  explicit DataT__OrientedPoint3DContainer(const std::vector<OrientedPoint3D>& points);
  ~DataT__OrientedPoint3DContainer() override;

  std::vector<OrientedPoint3D>& points() { return value; }
  const std::vector<OrientedPoint3D>& points() const { return value; }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  /// Same temporary flag, name, time stamp and points.
  DataBase* clone() const override;
};

}  // namespace KRV
