#pragma once

// A parameter block of a least-squares problem: valueCount doubles in the
// problem's memory pool (with two backups there), the free dimension of the
// increment the optimiser computes for it (0 marks a fixed block), extra data
// for its update function, and the update and norm functions its owner sets.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT OptimizationParameter {
 public:
  /// (increment of freeDimension doubles, values, extra-data array or null).
  using UpdateFunction = void (*)(const double* increment, double* values, void** data);
  /// (values, out): writes the squared norm used by the update-ratio test.
  using NormFunction = void (*)(const double* values, double* out);

  OptimizationParameter(uint32_t id, uint64_t valueCount, uint64_t freeDimension, double* values,
                        double* backupValues, double* secondaryBackupValues);
  virtual ~OptimizationParameter();

  /// A parameter whose fields are all zero or null (a placeholder block).
  static std::shared_ptr<OptimizationParameter> create();

  uint32_t getId() const { return id; }
  double* getValues() { return values; }
  const double* getValuesConst() const { return values; }
  uint64_t getValueCount() const { return valueCount; }
  uint64_t getFreeDimension() const { return freeDimension; }
  uint64_t getUserValue() const { return userValue; }
  void setUserValue(uint64_t value) { userValue = value; }
  uint64_t getUserValue2() const { return userValue2; }
  void setUserValue2(uint64_t value) { userValue2 = value; }
  /// The extra-data array, null when empty.
  void** getData() { return data.empty() ? nullptr : data.data(); }
  void addData(void* pointer) { data.push_back(pointer); }

  void setUpdateFunctions(UpdateFunction update, NormFunction norm) {
    updateFunction = update;
    normFunction = norm;
  }
  /// Applies an increment of freeDimension doubles; nothing for a fixed block.
  void applyUpdate(const double* increment);
  /// Calls the norm function (which must be set) with (values, out).
  void computeNorm(double* out) const { normFunction(values, out); }

  void storeBackup();
  void restoreBackup();
  void storeSecondaryBackup();
  void restoreSecondaryBackup();

  void addError(double value) {
    errorSum += value;
    ++errorCount;
  }
  void resetError() {
    errorSum = 0;
    errorCount = 0;
  }
  /// errorSum / errorCount, or -1.0 without errors.
  double getMeanError() const { return errorCount == 0 ? -1.0 : errorSum / errorCount; }

 private:
  uint32_t id = 0;
  double* values = nullptr;
  double* backupValues = nullptr;
  double* secondaryBackupValues = nullptr;
  int32_t errorCount = 0;
  double errorSum = 0;
  std::vector<void*> data;
  uint64_t valueCount = 0;
  uint64_t freeDimension = 0;
  uint64_t userValue = 0;
  uint64_t userValue2 = 0;
  UpdateFunction updateFunction = nullptr;
  NormFunction normFunction = nullptr;
};

}  // namespace KRV
