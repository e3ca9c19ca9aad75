#pragma once

// A value shared by several measurements (a transformed pose, say), computed
// once per evaluation from its inputs into pool memory. No dirty state: every
// compute recomputes the output.

#include <memory>
#include <utility>
#include <vector>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"

namespace KRV {

class KW_EXPORT OptimizationIntermediate {
 public:
  /// (inputs array or null when there are none, output).
  using ComputeFunction = void (*)(const double** inputs, double* output);

  explicit OptimizationIntermediate(double* output);
  virtual ~OptimizationIntermediate();

  /// An intermediate with `outputSize` doubles of pool memory over the inputs.
  static std::shared_ptr<OptimizationIntermediate> create(ComputeFunction function, uint64_t outputSize,
                                                          const double** inputs, std::size_t inputCount,
                                                          PseudoContiguousMemoryPool& pool);
  /// Two intermediates over the same inputs, the first made first.
  static std::pair<std::shared_ptr<OptimizationIntermediate>, std::shared_ptr<OptimizationIntermediate>> createPair(
      uint64_t outputSize1, ComputeFunction function1, uint64_t outputSize2, ComputeFunction function2,
      const double** inputs, std::size_t inputCount, PseudoContiguousMemoryPool& pool);

  double* getOutput() const { return output; }
  void addInput(const double* input) { inputs.push_back(input); }
  void addInputs(const double** array, std::size_t count) { inputs.insert(inputs.end(), array, array + count); }
  const double** getInputs() { return inputs.empty() ? nullptr : inputs.data(); }
  void setComputeFunction(ComputeFunction function) { computeFunction = function; }
  void compute() { computeFunction(getInputs(), output); }

 private:
  double* output;
  std::vector<const double*> inputs;
  ComputeFunction computeFunction = nullptr;
};

}  // namespace KRV
