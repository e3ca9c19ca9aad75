/*
 * Holds the candidate selection, copying and function dispatch of measurements. Both selection
 * routines evaluate each candidate into one shared error buffer, keep the index with the smallest
 * norm, then evaluate the winner again so that the buffer matches the selection. Selection has to
 * run before the selected candidate's error or Jacobian is read, and again once parameter values
 * change.
 */
#include "LMOptimization/KRVOptimizationMeasurement.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "Base/KRVLog.h"

namespace KRV {

MeasurementValidityCheck::MeasurementValidityCheck(double* output_, const double* input_,
                                                   std::vector<uint64_t> counts_, Function function_)
    : function(std::move(function_)), output(output_), input(input_), counts(std::move(counts_)) {}

OptimizationMeasurementBase::OptimizationMeasurementBase(std::shared_ptr<OptimizationParameter> p1)
    : parameter1(std::move(p1)), parameter2(OptimizationParameter::create()) {}

OptimizationMeasurementBase::OptimizationMeasurementBase(std::shared_ptr<OptimizationParameter> p1,
                                                         std::shared_ptr<OptimizationParameter> p2)
    : parameter1(std::move(p1)), parameter2(std::move(p2)) {}

// A copy shares the parameter blocks and points to the same candidates and extra data. Only the
// validity check is duplicated, and since its copy writes to the same output, the pointer already
// stored in data still fits.
OptimizationMeasurementBase::OptimizationMeasurementBase(const OptimizationMeasurementBase& o)
    : candidates(o.candidates),
      weights(o.weights),
      selectedCandidate(o.selectedCandidate),
      hasSeveralCandidates(o.hasSeveralCandidates),
      isRobust(o.isRobust),
      parameter1(o.parameter1),
      parameter2(o.parameter2),
      data(o.data),
      validityCheck(o.validityCheck ? std::make_unique<MeasurementValidityCheck>(*o.validityCheck) : nullptr),
      valid(o.valid),
      errorFunction(o.errorFunction),
      jacobianFunction(o.jacobianFunction),
      combinedFunction(o.combinedFunction),
      robustErrorFunction(o.robustErrorFunction),
      robustJacobianFunction(o.robustJacobianFunction),
      robustErrorsFunction(o.robustErrorsFunction),
      robustJacobiansFunction(o.robustJacobiansFunction) {}

OptimizationMeasurementBase& OptimizationMeasurementBase::operator=(const OptimizationMeasurementBase& o) {
  if (this == &o) return *this;
  candidates = o.candidates;
  weights = o.weights;
  selectedCandidate = o.selectedCandidate;
  hasSeveralCandidates = o.hasSeveralCandidates;
  isRobust = o.isRobust;
  parameter1 = o.parameter1;
  parameter2 = o.parameter2;
  data = o.data;
  validityCheck = o.validityCheck ? std::make_unique<MeasurementValidityCheck>(*o.validityCheck) : nullptr;
  valid = o.valid;
  errorFunction = o.errorFunction;
  jacobianFunction = o.jacobianFunction;
  combinedFunction = o.combinedFunction;
  robustErrorFunction = o.robustErrorFunction;
  robustJacobianFunction = o.robustJacobianFunction;
  robustErrorsFunction = o.robustErrorsFunction;
  robustJacobiansFunction = o.robustJacobiansFunction;
  return *this;
}

OptimizationMeasurementBase::~OptimizationMeasurementBase() = default;

// Resetting the index matters because an earlier selection could lie beyond the shortened list.
// The values are not copied and must outlive their use here.
void OptimizationMeasurementBase::setCandidate(const double* values, double weight) {
  candidates.assign(1, values);
  weights.assign(1, weight);
  selectedCandidate = 0;
  hasSeveralCandidates = false;
}

// Weights are matched to candidates by index, so both lists grow together. The selection itself
// stays as it was until updateState.
void OptimizationMeasurementBase::addCandidate(const double* values, double weight) {
  candidates.push_back(values);
  weights.push_back(weight);
  if (candidates.size() >= 2) hasSeveralCandidates = true;
}

void OptimizationMeasurementBase::computeErrorAndJacobian(double* error, double* jacobian1, double* jacobian2) {
  if (combinedFunction) {
    combinedFunction(values1(), values2(), error, jacobian1, jacobian2, getData());
    return;
  }
  // Without a combined function, both separate functions must have been set.
  errorFunction(values1(), values2(), error, getData());
  jacobianFunction(values1(), values2(), jacobian1, jacobian2, getData());
}

void OptimizationMeasurementBase::computeRobustJacobians(OptimizationMeasurementBase* const* measurements,
                                                         std::size_t count, double* const* jacobians1) {
  if (count == 0) return;
  // The local arrays hold kJacobianBatch entries. With a count of 10, the first 8 Jacobians are
  // written and the last two outputs stay untouched, so larger sets have to be split by the
  // caller.
  count = std::min(count, kJacobianBatch);
  void** data[kJacobianBatch];
  const double* candidates[kJacobianBatch];
  for (std::size_t k = 0; k < count; ++k) {
    data[k] = measurements[k]->getData();
    candidates[k] = measurements[k]->getSelectedCandidate();
  }
  const OptimizationMeasurementBase& first = *measurements[0];
  // The first measurement supplies the function and parameter values for the whole batch, which is
  // why all of them must satisfy sharesRobustJacobiansWith.
  first.robustJacobiansFunction(first.values1(), first.values2(), data, candidates, count, jacobians1);
}

void OptimizationMeasurementBase::setValidityCheck(const MeasurementValidityCheck& check) {
  validityCheck = std::make_unique<MeasurementValidityCheck>(check);
  // The output takes the next free data slot, so the order of this call and addData decides the
  // index at which the measurement's functions find it.
  data.push_back(validityCheck->getOutput());
}

void OptimizationMeasurement::updateState() {
  // Without robust functions there is no projected error to compare, so the selection is left
  // unchanged.
  if (!isRobust) {
    if (hasSeveralCandidates) {
      const char* message =
          "SLMOMeasurement::updateState, best measurement selection not implemented in the case that there the "
          "delta measurement is not projected.";
      Log::the().logMessage(message, LOG_ERROR, "Source/System/Math/LMOptimization/KRVOptimizationMeasurement", 33);
      std::cout << message << std::endl;
    }
    return;
  }
  // The unset dimension of -1 is clamped to 0 and gives an empty buffer. Zeroing happens once per
  // update, not per candidate, so the error function has to write every component.
  robustError.assign(std::size_t(std::max(robustErrorDimension, 0)), 0.0);
  const auto norm2 = [this] {
    double sum = 0;
    for (double v : robustError) sum += v * v;
    return std::sqrt(sum);
  };
  selectedCandidate = 0;
  // Candidate 0 is evaluated unconditionally, so a robust measurement needs at least one
  // candidate.
  computeRobustError(robustError.data(), 0);
  double best = norm2();
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    computeRobustError(robustError.data(), k);
    const double norm = norm2();
    // The strict comparison keeps the earliest candidate on ties: norms 3, 1, 1 select index 1. A
    // later NaN norm is never selected, and weights play no part.
    if (best > norm) {
      best = norm;
      selectedCandidate = int32_t(k);
    }
  }
  // The buffer still holds the last candidate tried, which need not be the winner.
  computeRobustError(robustError.data(), std::size_t(selectedCandidate));
}

OptimizationMeasure::OptimizationMeasure(std::shared_ptr<OptimizationParameter> p1,
                                         std::shared_ptr<OptimizationParameter> p2,
                                         std::shared_ptr<OptimizationParameter> p3, std::size_t valueCount)
    : parameters{std::move(p1), std::move(p2), std::move(p3)}, values(valueCount, 0.0) {}

OptimizationMeasure::~OptimizationMeasure() = default;

void OptimizationMeasure::selectBestCandidate() {
  // With no candidates, the previous selection and values remain.
  if (candidates.empty()) return;
  selected = 0;
  computeCandidateError(0);
  double best = 0;
  // Squared norms order candidates as norms do, without the root: errors (3, 4) and (0, 2) give 25
  // and 4, so the second wins.
  for (double v : values) best += v * v;
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    computeCandidateError(k);
    double norm = 0;
    for (double v : values) norm += v * v;
    if (norm < best) {
      best = norm;
      selected = k;
    }
  }
  computeCandidateError(selected);
}

}  // namespace KRV
