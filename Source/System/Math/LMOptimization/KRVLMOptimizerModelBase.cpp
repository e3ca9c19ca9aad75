/*
 * Supplies do-nothing defaults for a model's prediction, Jacobian and parameter update, and a size
 * check that logs a warning and returns false at the first rule broken.
 */
#include "LMOptimization/KRVLMOptimizerModelBase.h"

#include "Base/KRVLog.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/Math/LMOptimization/KRVLMOptimizerModelBase";

bool refuse(const char* message, int line) {
  Log::the().logMessage(message, LOG_WARNING, kSource, line);
  return false;
}

}  // namespace

LMOptimizerModelBase::LMOptimizerModelBase() = default;
LMOptimizerModelBase::~LMOptimizerModelBase() = default;

void LMOptimizerModelBase::predict(const double*, const double*, double*) {}

bool LMOptimizerModelBase::predictWithJacobian(const double*, const double*, double*, double*) { return false; }

void LMOptimizerModelBase::computeJacobian(const double*, const double*, double*) {}

void LMOptimizerModelBase::updateParameters(const double*, double*) {}

bool LMOptimizerModelBase::checkConsistency() {
  if (measurements.empty() || params.empty()) return refuse("Measurement or parameter vector have not been set.\n", 73);
  // A zero measDim has to be turned away here, since the checks below divide by it.
  if (static_cast<int64_t>(nParams) * nDof * measDim == 0) return refuse("Dimensions have not been set.\n", 78);
  if (measurements.size() % measDim != 0) return refuse("Measurement vector size corrupt.\n", 84);
  if (recordSize != 0 && records.size() % recordSize != 0)
    return refuse("Additional data vector size corrupt.\n", 89);
  // Each measurement needs one record: 10 values with measDim 2 and recordSize 3 need 15 record
  // values. With recordSize 0 the count is 0, which never matches the non-empty measurements.
  const std::size_t recordCount = recordSize == 0 ? 0 : records.size() / recordSize;
  if (measurements.size() / measDim != recordCount) return refuse("size mismatch.\n", 94);
  return true;
}

}  // namespace KRV
