#pragma once

// A small aid for setting up least-squares problems: hands out parameter
// memory from a memory pool and connects a measurement to its two blocks.

#include <cstdint>
#include <memory>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVOptimizationMeasurement.h"
#include "LMOptimization/KRVOptimizationParameter.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"

namespace KRV {

class KW_EXPORT OptimizationSetupHelper {
 public:
  OptimizationSetupHelper() = default;
  void setMemoryPool(PseudoContiguousMemoryPool* value) { pool = value; }
  void setFlag(bool value) { flag = value; }
  /// n doubles from the pool; null when no pool has been set.
  double* requestMemory(uint64_t n) { return pool ? pool->requestMemory(n) : nullptr; }
  /// Sets the measurement's first, then its second parameter block.
  void connectParameters(std::shared_ptr<OptimizationMeasurement>& measurement,
                         std::shared_ptr<OptimizationParameter> parameter1,
                         std::shared_ptr<OptimizationParameter> parameter2) {
    measurement->setParameter1(std::move(parameter1));
    measurement->setParameter2(std::move(parameter2));
  }

 private:
  bool flag = true;
  PseudoContiguousMemoryPool* pool = nullptr;
};

}  // namespace KRV
