#pragma once

// DataT<T>: one plain value (flag, counter, threshold, character, 3-vector) as
// a data object, so it can live in a data set, travel between nodes, be
// written to XML and be read or set by name through its attribute "value".
//
// Text forms: bool "1"/"0"; integers in decimal; float and double with six
// significant digits (%g); char the character itself; the 3-vector
// "[x y z ]" with seventeen significant digits. Reading skips blanks, keeps
// the value when the text has ended, takes the longest prefix of the type's
// form and gives zero when there is none.

#include <string>
#include <string_view>

#include "DataBases/KRVDataBase.h"
#include "Base/KRVExport.h"
#include "Math/OXMVectorF.h"

namespace KRV {

namespace DataTText {
/// The text written for a value.
template <typename T>
std::string format(const T& value);
/// Reads the text into the value by the reading rules above.
template <typename T>
void parse(std::string_view text, T& value);
}  // namespace DataTText

template <typename T>
class KW_EXPORT DataT : public DataBase {
 public:
  using ValueType = T;

  DataT();
  /// Stores the value; registers no attribute.
  explicit DataT(const T& value);
  /// Takes the temporary flag, name, time stamp and value; no "value" attribute.
  DataT(const DataT& other);
  DataT& operator=(const DataT& other);
  ~DataT() override;

  T getValue() const { return value; }
  /// Stores the value and renews the time stamp.
  void setValue(T newValue);

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  /// Same value; fresh data-object part (empty name, time stamp 0, only "temporary").
  DataBase* clone() const override;

 protected:
  T value{};
};

using Vector3d = OXM::Math::VectorF<double, 3>;

extern template class DataT<bool>;
extern template class DataT<int>;
extern template class DataT<float>;
extern template class DataT<double>;
extern template class DataT<unsigned int>;
extern template class DataT<char>;
extern template class DataT<Vector3d>;

}  // namespace KRV
