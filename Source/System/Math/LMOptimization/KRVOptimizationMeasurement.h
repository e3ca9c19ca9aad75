#pragma once

// Measurements of a least-squares problem: a residual term over at most two
// parameter blocks, described by plain function pointers that receive the
// values of both blocks and the measurement's extra data. A measurement may
// hold several candidate observations; robust measurements select the one
// with the smallest projected error before each evaluation. An optional
// validity check decides per evaluation whether the measurement counts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "Base/KRVSmallVector.h"
#include "LMOptimization/KRVOptimizationParameter.h"

namespace KRV {

/// A check run before each evaluation: function(input, counts, data, output).
class KW_EXPORT MeasurementValidityCheck {
 public:
  using Function = std::function<bool(const double* input, const uint64_t* counts, void** data, double* output)>;

  MeasurementValidityCheck(double* output, const double* input, std::vector<uint64_t> counts, Function function);

  void addData(void* pointer) { data.push_back(pointer); }
  void addDataArray(void** array, std::size_t count) { data.insert(data.end(), array, array + count); }
  void** getData() { return data.data(); }
  double* getOutput() const { return output; }
  /// Calls the function; an empty one throws std::bad_function_call.
  bool evaluate() { return function(input, counts.data(), data.data(), output); }

 private:
  Function function;
  double* output;
  const double* input;
  std::vector<uint64_t> counts;
  std::vector<void*> data;
};

class KW_EXPORT OptimizationMeasurementBase {
 public:
  using ErrorFunction = void (*)(const double* values1, const double* values2, double* error, void** data);
  using JacobianFunction = void (*)(const double* values1, const double* values2, double* jacobian1,
                                    double* jacobian2, void** data);
  using CombinedFunction = void (*)(const double* values1, const double* values2, double* error, double* jacobian1,
                                    double* jacobian2, void** data);
  using RobustErrorFunction = void (*)(const double* values1, const double* values2, void** data,
                                       const double* candidate, double* projectedError);
  /// Writes the projected errors of candidates[0 .. count) one after the other.
  using RobustErrorsFunction = void (*)(const double* values1, const double* values2, void** data,
                                        const double* const* candidates, std::size_t count, double* projectedErrors);
  using RobustJacobianFunction = void (*)(const double* values1, const double* values2, void** data,
                                          const double* candidate, double* jacobian1, double* jacobian2);
  /// Writes the first block's Jacobians of `count` measurements over the same parameter blocks, of
  /// measurement k (data[k], candidates[k]) to jacobians1[k], each the same as the robust Jacobian
  /// function's for it.
  using RobustJacobiansFunction = void (*)(const double* values1, const double* values2, void** const* data,
                                           const double* const* candidates, std::size_t count,
                                           double* const* jacobians1);

  /// One parameter block; the second is an all-zero placeholder.
  explicit OptimizationMeasurementBase(std::shared_ptr<OptimizationParameter> parameter1 = nullptr);
  OptimizationMeasurementBase(std::shared_ptr<OptimizationParameter> parameter1,
                              std::shared_ptr<OptimizationParameter> parameter2);
  OptimizationMeasurementBase(const OptimizationMeasurementBase& other);
  OptimizationMeasurementBase& operator=(const OptimizationMeasurementBase& other);
  virtual ~OptimizationMeasurementBase();

  /// Selects the candidate for the next evaluation.
  virtual void updateState() = 0;
  /// The projected error of the selected candidate.
  virtual const double* getErrorValues() const = 0;

  /// Makes the candidate list exactly [values] with [weight].
  void setCandidate(const double* values, double weight);
  void addCandidate(const double* values, double weight);
  const double* getSelectedCandidate() const { return candidates[std::size_t(selectedCandidate)]; }
  /// The selected candidate's weight, 1.0 when it has none. Inline: the
  /// optimisers ask for it per measurement and evaluation.
  double getSelectedWeight() const {
    if (selectedCandidate >= 0 && std::size_t(selectedCandidate) < weights.size())
      return weights[std::size_t(selectedCandidate)];
    return 1.0;
  }
  int32_t getSelectedCandidateIndex() const { return selectedCandidate; }
  std::size_t getCandidateCount() const { return candidates.size(); }
  bool hasMultipleCandidates() const { return hasSeveralCandidates; }

  void setParameter1(std::shared_ptr<OptimizationParameter> p) { parameter1 = std::move(p); }
  void setParameter2(std::shared_ptr<OptimizationParameter> p) { parameter2 = std::move(p); }
  std::shared_ptr<OptimizationParameter> getParameter1() const { return parameter1; }
  std::shared_ptr<OptimizationParameter> getParameter2() const { return parameter2; }

  void addData(void* pointer) { data.push_back(pointer); }
  void addDataArray(void** array, std::size_t count) { data.append(array, array + count); }
  /// The extra-data array, null when empty.
  void** getData() { return data.empty() ? nullptr : data.data(); }

  void setFunctions(ErrorFunction error, JacobianFunction jacobian, CombinedFunction combined) {
    errorFunction = error;
    jacobianFunction = jacobian;
    combinedFunction = combined;
  }
  void computeError(double* error) { errorFunction(values1(), values2(), error, getData()); }
  void computeJacobian(double* jacobian1, double* jacobian2) {
    jacobianFunction(values1(), values2(), jacobian1, jacobian2, getData());
  }
  /// The combined function when set, otherwise the error then the Jacobian function.
  void computeErrorAndJacobian(double* error, double* jacobian1, double* jacobian2);

  void setRobustFunctions(RobustErrorFunction error, RobustJacobianFunction jacobian) {
    robustErrorFunction = error;
    robustJacobianFunction = jacobian;
    isRobust = true;
  }
  /// Optional: the robust errors of all candidates in one call, each the
  /// same as the robust error function's for that candidate; lets a
  /// measurement share the work that does not depend on the candidate.
  void setRobustErrorsFunction(RobustErrorsFunction errors) { robustErrorsFunction = errors; }
  /// Optional: the robust Jacobians of several measurements in one call (see RobustJacobiansFunction);
  /// used only for measurements without a second-block Jacobian.
  void setRobustJacobiansFunction(RobustJacobiansFunction jacobians) { robustJacobiansFunction = jacobians; }
  /// True when both measurements have the same batched Jacobian function over the same parameter
  /// blocks, so that one call can compute the Jacobians of both.
  bool sharesRobustJacobiansWith(const OptimizationMeasurementBase& other) const {
    return robustJacobiansFunction && robustJacobiansFunction == other.robustJacobiansFunction &&
           parameter1 == other.parameter1 && parameter2 == other.parameter2;
  }
  bool hasRobustJacobiansFunction() const { return robustJacobiansFunction != nullptr; }
  /// The first block's Jacobians of measurements[0 .. count) (at most kJacobianBatch, every one
  /// sharing the first's batched function) for their selected candidates in one call.
  static constexpr std::size_t kJacobianBatch = 8;
  static void computeRobustJacobians(OptimizationMeasurementBase* const* measurements, std::size_t count,
                                     double* const* jacobians1);
  /// Room for this many candidates and extra-data pointers, so that adding
  /// them does not reallocate.
  void reserve(std::size_t candidateCount, std::size_t dataCount) {
    candidates.reserve(candidateCount);
    weights.reserve(candidateCount);
    data.reserve(dataCount);
  }
  bool hasRobustFunctions() const { return isRobust; }
  void computeRobustError(double* projectedError, std::size_t candidateIndex) {
    robustErrorFunction(values1(), values2(), getData(), candidates[candidateIndex], projectedError);
  }
  void computeRobustJacobian(double* jacobian1, double* jacobian2) {
    robustJacobianFunction(values1(), values2(), getData(), getSelectedCandidate(), jacobian1, jacobian2);
  }

  /// Stores the check and adds its output to the extra data, so that every
  /// function of the measurement sees what the check wrote.
  void setValidityCheck(const MeasurementValidityCheck& check);
  /// valid = the check's result; unchanged without a check.
  void updateValidity() {
    if (validityCheck) valid = validityCheck->evaluate();
  }
  bool isValid() const { return valid; }
  bool hasValidityCheck() const { return validityCheck != nullptr; }
  void setValid(bool value) { valid = value; }

 protected:
  const double* values1() const { return parameter1 ? parameter1->getValuesConst() : nullptr; }
  const double* values2() const { return parameter2 ? parameter2->getValuesConst() : nullptr; }

  // Edge and point measurements have a few candidates and up to four data
  // pointers; these stay inside the measurement.
  SmallVector<const double*, 4> candidates;
  SmallVector<double, 4> weights;
  int32_t selectedCandidate = 0;
  bool hasSeveralCandidates = false;
  bool isRobust = false;
  std::shared_ptr<OptimizationParameter> parameter1;
  std::shared_ptr<OptimizationParameter> parameter2;
  SmallVector<void*, 4> data;
  std::unique_ptr<MeasurementValidityCheck> validityCheck;
  bool valid = true;
  ErrorFunction errorFunction = nullptr;
  JacobianFunction jacobianFunction = nullptr;
  CombinedFunction combinedFunction = nullptr;
  RobustErrorFunction robustErrorFunction = nullptr;
  RobustJacobianFunction robustJacobianFunction = nullptr;
  RobustErrorsFunction robustErrorsFunction = nullptr;
  RobustJacobiansFunction robustJacobiansFunction = nullptr;
};

/// A measurement whose robust projected error has a run-time dimension; the
/// candidate with the smallest Euclidean norm of it is selected.
class KW_EXPORT OptimizationMeasurement : public OptimizationMeasurementBase {
 public:
  OptimizationMeasurement() : OptimizationMeasurementBase(nullptr) {
    parameter1.reset();
    parameter2.reset();
  }
  void setRobustErrorDimension(int32_t dimension) { robustErrorDimension = dimension; }
  int32_t getRobustErrorDimension() const { return robustErrorDimension; }
  void updateState() override;
  const double* getErrorValues() const override { return robustError.data(); }

 private:
  int32_t robustErrorDimension = -1;
  std::vector<double> robustError;
};

/// An abstract measurement over three parameter blocks whose slot 0
/// computes the error of one candidate; `selectBestCandidate` keeps the
/// candidate with the smallest Euclidean norm (the first on ties).
class KW_EXPORT OptimizationMeasure {
 public:
  OptimizationMeasure(std::shared_ptr<OptimizationParameter> p1, std::shared_ptr<OptimizationParameter> p2,
                      std::shared_ptr<OptimizationParameter> p3, std::size_t valueCount);
  virtual ~OptimizationMeasure();
  /// Writes the error of candidate `index` into the values array.
  virtual void computeCandidateError(std::size_t index) = 0;
  void selectBestCandidate();

  void addCandidate(const double* candidate) { candidates.push_back(candidate); }
  const std::vector<double>& getValues() const { return values; }
  std::size_t getSelectedCandidate() const { return selected; }
  void addData(void* pointer) { data.push_back(pointer); }

 protected:
  std::shared_ptr<OptimizationParameter> parameters[3];
  std::vector<const double*> candidates;
  std::vector<double> values;
  std::vector<void*> data;
  std::size_t selected = 0;
};

}  // namespace KRV
