#pragma once

// HomgPoint2CovT<double>: a homogeneous image point with its 2x2 covariance
// (row-major). XML: the point's attributes plus "Cov2x2"
// "[c00  c01  ; c10  c11  ]"; binary: the point's record (INT16 1, 3 doubles)
// followed by a DOUBLE_ARRAY of 4.

#include <array>
#include <string>

#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {

template <typename T>
class HomgPoint2CovT;

template <>
class KW_EXPORT HomgPoint2CovT<double> : public HomgPoint2T<double> {
 public:
  HomgPoint2CovT() = default;
  HomgPoint2CovT(const HomgPoint2T<double>& point, const std::array<double, 4>& covariance)
      : HomgPoint2T<double>(point), covariance_(covariance) {}
  HomgPoint2CovT(const HomgPoint2CovT&) = default;
  HomgPoint2CovT& operator=(const HomgPoint2CovT&) = default;
  ~HomgPoint2CovT() override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  const std::array<double, 4>& getCovariance() const { return covariance_; }
  void setCovariance(const std::array<double, 4>& covariance) { covariance_ = covariance; }

 private:
  std::array<double, 4> covariance_{0.0, 0.0, 0.0, 0.0};
};

using HomgPoint2Covd = HomgPoint2CovT<double>;

/// "[c00  c01  ; c10  c11  ]" in the stream's default formatting.
KW_EXPORT std::string formatCovariance2x2(const std::array<double, 4>& covariance);
/// Four numbers in row order; blanks, ';' and '[' before each and ']' after
/// the last are skipped; a number that cannot be parsed reads as 0.
KW_EXPORT std::array<double, 4> parseCovariance2x2(const std::string& text);

}  // namespace KRV
