/*
 * Gives a model neutral defaults, so that a derived class overrides just the operations it needs.
 * The prediction, Jacobian and update defaults leave their output buffers as they were, while the
 * defaults that return false report that nothing was done, which sends the optimiser to its own
 * route.
 */
#include "SBA/KRVSparseLMOptimizerModelBase.h"

namespace KRV {

SparseLMOptimizerModelBase::~SparseLMOptimizerModelBase() = default;

void SparseLMOptimizerModelBase::computePrediction(const double*, const double*, double*, const double*,
                                                   const double*) {}

void SparseLMOptimizerModelBase::computeJacobians(const double*, const double*, double*, double*, const double*,
                                                  const double*) {}

bool SparseLMOptimizerModelBase::computePredictionAndJacobians(const double*, const double*, double*, double*,
                                                               double*, const double*, const double*) {
  return false;
}

void SparseLMOptimizerModelBase::updateParametersA(const double*, double*) {}

void SparseLMOptimizerModelBase::updateParametersB(const double*, double*) {}

bool SparseLMOptimizerModelBase::addDamping(std::vector<DynamicMatrix>&, std::vector<DynamicMatrix>&, double) {
  return false;
}

bool SparseLMOptimizerModelBase::processReducedSystem(DynamicMatrix&) { return false; }

void SparseLMOptimizerModelBase::computeParameterNorms(double& normA, double& normB) {
  // Both outputs are written, so a caller may pass variables it has not set.
  normA = 0.0;
  normB = 0.0;
}

}  // namespace KRV
