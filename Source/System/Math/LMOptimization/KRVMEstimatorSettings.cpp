#include "KRVMEstimatorSettings.h"

namespace KRV {

template <int N>
MEstimatorSettingsT<N>::MEstimatorSettingsT() {
  estimator.reset(MEstimator<N>::makeEstimator(ROBUSTIFIER_LEASTSQUARES));
  estimator->useExactHessian = useExactHessian;
}

template <int N>
MEstimatorSettingsT<N>::MEstimatorSettingsT(const MEstimatorSettingsT& other)
    : threshold(other.threshold),
      estimationMode(other.estimationMode),
      parameterMode(other.parameterMode),
      estimatorType(other.estimatorType),
      useExactHessian(other.useExactHessian) {
  estimator.reset(MEstimator<N>::makeEstimator(static_cast<unsigned>(estimatorType)));
  estimator->useExactHessian = useExactHessian;
}

template <int N>
MEstimatorSettingsT<N>& MEstimatorSettingsT<N>::operator=(const MEstimatorSettingsT& other) {
  if (this == &other) return *this;
  threshold = other.threshold;
  estimationMode = other.estimationMode;
  parameterMode = other.parameterMode;
  useExactHessian = other.useExactHessian;
  setEstimatorType(other.estimatorType);
  return *this;
}

template <int N>
MEstimatorSettingsT<N>::~MEstimatorSettingsT() = default;

template <int N>
void MEstimatorSettingsT<N>::setEstimatorType(int32_t typeId) {
  estimatorType = typeId;
  estimator.reset(MEstimator<N>::makeEstimator(static_cast<unsigned>(typeId)));
  estimator->useExactHessian = useExactHessian;
}

template <int N>
void MEstimatorSettingsT<N>::setUseExactHessian(bool exact) {
  useExactHessian = exact;
  estimator->useExactHessian = exact;
}

template class MEstimatorSettingsT<1>;
template class MEstimatorSettingsT<2>;
template class MEstimatorSettingsT<3>;

}  // namespace KRV
