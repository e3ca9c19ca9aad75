/*
 * Fills the three enumerations of the robust-estimator settings and keeps the owned estimator in
 * step with them. The construction, copying and type-selection paths here end in makeEstimator,
 * which reads the selected type id and useExactHessian, so both must hold their final values
 * before it runs.
 */
#include "LMOptimization/KRVMEstimatorSettings.h"

namespace KRV {

// The ids must match RobustifierId, because the selected id goes straight to the estimator
// factory.
void createRobustifierEnum(Enum& e) {
  e.add(0, "LEASTSQUARES", "Ordinary Least-Squares.");
  e.add(1, "LSCROPPED",
        "Cropped Least-Squares, i.e. constant error if above threshold (elementwise / manhattan distance)");
  // Registered under the name of id 1, so that a lookup by name stays at id 1.
  e.add(2, "LSCROPPED", "Cropped Least-Squares, i.e. constant error above threshold (symmetric)");
  e.add(3, "HUBER", "Elementwise Huber");
  e.add(4, "HUBERSYM", "Symmetric Huber");
  e.add(5, "TUKEY", "Elementwise Tukey");
  e.add(6, "TUKEYSYM", "Symmetric Tukey");
  e.add(7, "PSEUDOHUBERSYM", "Symmetric Huber");
  e.add(8, "PSEUDOHUBERSYMFAC", "Factorized symmetric Huber");
  e.add(9, "PSEUDOHUBERSYMFACHESS", "Factorized symmetric Huber with exact Hessian");
  e.add(10, "PSEUDOHUBERSYMOLD", "Former symmetric pseudo-Huber variant (scaled by estimator parameter)");
  e.add(11, "GEMANMCCLURE", "Geman-McClure");
  // Selecting comes after the adds, since an id outside the table would select -1.
  e.set(0);
}

void createEstimationModeEnum(Enum& e) {
  e.add(0, "ANALYTIC", "Using analytic Jacobians and Hessians for the Estimator.");
  e.add(1, "REWEIGHTED", "Iteratively reweighted Least-Squares (as typically described in literature).");
  e.set(0);
}

void createEstimatorParameterModeEnum(Enum& e) {
  e.add(0, "FIXED", "Estimator parameter is kept constant throughout the minimization.");
  e.add(1, "ADAPTIVE", "Estimator parameter is adapted to the MEAN ABSOLUTE error of the measurements in each iteration");
  e.add(2, "ADAPTIVEMEDIAN",
        "Estimator parameter is adapted to the MEDIAN error of the measurements in each iteration");
  e.set(0);
}

template <int N>
MEstimatorSettingsT<N>::MEstimatorSettingsT() {
  createEstimationModeEnum(estimationMode);
  createEstimatorParameterModeEnum(parameterMode);
  createRobustifierEnum(estimatorType);
  makeEstimator();
}

template <int N>
void MEstimatorSettingsT<N>::makeEstimator() {
  // An id of -1 becomes 4294967295 in the cast, which matches no type and so gives least squares.
  // The reset destroys the previous estimator, so references taken from getEstimator before this
  // call dangle.
  estimator.reset(MEstimator<N>::makeEstimator(static_cast<unsigned>(estimatorType.getId())));
  // A new estimator starts with useExactHessian true while these settings default to false, so the
  // flag has to be copied after each rebuild.
  estimator->useExactHessian = useExactHessian;
}

template <int N>
MEstimatorSettingsT<N>::MEstimatorSettingsT(const MEstimatorSettingsT& other)
    : threshold(other.threshold),
      estimationMode(other.estimationMode),
      parameterMode(other.parameterMode),
      estimatorType(other.estimatorType),
      useExactHessian(other.useExactHessian) {
  // The unique_ptr cannot be copied. A fresh estimator also keeps cached state, such as
  // transformJacobian, separate between the two records.
  makeEstimator();
}

template <int N>
MEstimatorSettingsT<N>& MEstimatorSettingsT<N>::operator=(const MEstimatorSettingsT& other) {
  // Self-assignment keeps the current estimator, and with it references to it.
  if (this == &other) return *this;
  threshold = other.threshold;
  estimationMode = other.estimationMode;
  parameterMode = other.parameterMode;
  estimatorType = other.estimatorType;
  useExactHessian = other.useExactHessian;
  makeEstimator();
  return *this;
}

template <int N>
MEstimatorSettingsT<N>::~MEstimatorSettingsT() = default;

template <int N>
void MEstimatorSettingsT<N>::setEstimatorType(int32_t typeId) {
  estimatorType.set(typeId);
  makeEstimator();
}

template <int N>
void MEstimatorSettingsT<N>::setUseExactHessian(bool exact) {
  useExactHessian = exact;
  estimator->useExactHessian = exact;
}

// The header declares these three instantiations extern, so this is where their member code is
// generated.
template class MEstimatorSettingsT<1>;
template class MEstimatorSettingsT<2>;
template class MEstimatorSettingsT<3>;

}  // namespace KRV
