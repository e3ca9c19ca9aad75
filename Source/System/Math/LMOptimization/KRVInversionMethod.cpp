/*
 * Registers the four solver choices for the normal equations, each with an id, a name and a
 * description, then selects the Bunch-Kaufman entry as the initial value.
 */
#include "LMOptimization/KRVInversionMethod.h"

namespace KRV {

InversionMethod::InversionMethod() {
  add(INVERSION_BUNCH_KAUFMAN, "BUNCH_KAUFMAN", "Bunch-Kaufman: LDL^T-factorization and direct solving.");
  add(INVERSION_CHOLESKY, "CHOLESKY", "Inversion by Cholesky-decomposition.");
  add(INVERSION_GAUSS_JORDAN, "GAUSS_JORDAN", "Inversion by Gauss-Jordan elimination (discouraged).");
  add(INVERSION_PSEUDO_INV, "PSEUDO_INV",
      "Inversion with pseudo inverse (SVD) by not using the 7 lowest singular values.");
  set(0);
}

}  // namespace KRV
