/*
 * Applies solver increments to a parameter block and copies its values to and from two separate
 * backup arrays, so a trial step can be undone by restoring the copy stored before it.
 */
#include "LMOptimization/KRVOptimizationParameter.h"

#include <algorithm>

namespace KRV {

OptimizationParameter::OptimizationParameter(uint32_t id_, uint64_t valueCount_, uint64_t freeDimension_,
                                             double* values_, double* backupValues_, double* secondaryBackupValues_)
    : id(id_),
      values(values_),
      backupValues(backupValues_),
      secondaryBackupValues(secondaryBackupValues_),
      valueCount(valueCount_),
      freeDimension(freeDimension_) {}

// The arrays are held as raw pointers and are not freed here, so they must outlive each use of the
// block.
OptimizationParameter::~OptimizationParameter() = default;

std::shared_ptr<OptimizationParameter> OptimizationParameter::create() {
  return std::make_shared<OptimizationParameter>(0, 0, 0, nullptr, nullptr, nullptr);
}

void OptimizationParameter::applyUpdate(const double* increment) {
  // A fixed block returns before updateFunction is read, so that pointer may stay null; other
  // blocks need it set first.
  if (freeDimension != 0) updateFunction(increment, values, getData());
}

void OptimizationParameter::storeBackup() {
  if (valueCount) std::copy(values, values + valueCount, backupValues);
}
void OptimizationParameter::restoreBackup() {
  if (valueCount) std::copy(backupValues, backupValues + valueCount, values);
}
void OptimizationParameter::storeSecondaryBackup() {
  if (valueCount) std::copy(values, values + valueCount, secondaryBackupValues);
}
void OptimizationParameter::restoreSecondaryBackup() {
  if (valueCount) std::copy(secondaryBackupValues, secondaryBackupValues + valueCount, values);
}

}  // namespace KRV
