/*
 * Builds intermediates whose output lies in memory requested from a pool and whose inputs are kept
 * as pointers. The intermediate never frees its output, so the pool's memory must outlive it.
 */
#include "LMOptimization/KRVOptimizationIntermediate.h"

namespace KRV {

OptimizationIntermediate::OptimizationIntermediate(double* output_) : output(output_) {}
OptimizationIntermediate::~OptimizationIntermediate() = default;

std::shared_ptr<OptimizationIntermediate> OptimizationIntermediate::create(ComputeFunction function,
                                                                           uint64_t outputSize, const double** inputs,
                                                                           std::size_t inputCount,
                                                                           PseudoContiguousMemoryPool& pool) {
  auto intermediate = std::make_shared<OptimizationIntermediate>(pool.requestMemory(outputSize));
  // Only the pointers are stored, so compute reads whatever the inputs hold at that moment. With
  // no inputs the list stays empty and the function receives null.
  if (inputCount) intermediate->addInputs(inputs, inputCount);
  intermediate->setComputeFunction(function);
  return intermediate;
}

std::pair<std::shared_ptr<OptimizationIntermediate>, std::shared_ptr<OptimizationIntermediate>>
OptimizationIntermediate::createPair(uint64_t outputSize1, ComputeFunction function1, uint64_t outputSize2,
                                     ComputeFunction function2, const double** inputs, std::size_t inputCount,
                                     PseudoContiguousMemoryPool& pool) {
  // Separate statements fix the order of the two pool requests. Each intermediate gets its own
  // input list.
  auto first = create(function1, outputSize1, inputs, inputCount, pool);
  auto second = create(function2, outputSize2, inputs, inputCount, pool);
  return {first, second};
}

}  // namespace KRV
