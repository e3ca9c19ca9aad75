#pragma once

// How the normal equations of a Levenberg-Marquardt step are solved:
// 0 "BUNCH_KAUFMAN" (LDL^T factorisation and direct solve), 1 "CHOLESKY",
// 2 "GAUSS_JORDAN", 3 "PSEUDO_INV". The dense optimiser solves ids 0 and 1.

#include <cstdint>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"

namespace KRV {

enum InversionMethodId : int32_t {
  INVERSION_BUNCH_KAUFMAN = 0,
  INVERSION_CHOLESKY = 1,
  INVERSION_GAUSS_JORDAN = 2,
  INVERSION_PSEUDO_INV = 3,
};

/// The enumeration of the four methods, selected id 0 after construction.
class KW_EXPORT InversionMethod : public Enum {
 public:
  InversionMethod();
  using Enum::operator=;
};

}  // namespace KRV
