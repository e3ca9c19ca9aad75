// The iteration of the sparse optimiser: preparation and model checks, the
// damped or undamped step, its acceptance, the damping update, the
// three-point line search of the undamped mode with its switch to damping,
// and the stopping tests.
#include "SBA/KRVSparseLMOptimizer.h"

#include <cmath>
#include <iostream>

#include "Base/KRVLog.h"
#include "SBA/KRVLMStepControl.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Reconstruction/SBA/KRVSparseLMOptimizer";

double squaredNorm(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return s;
}

// Stops at the end of the shorter vector, so unequal lengths give the product over the common
// part.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

SparseLMOptimizer::SparseLMOptimizer() = default;

SparseLMOptimizer::~SparseLMOptimizer() = default;

// The new estimator is built before the swap; the previous one dies with the local pointer when
// the call ends.
void SparseLMOptimizer::setRobustifier(uint32_t typeId) {
  std::unique_ptr<MEstimator<2>> estimator = MEstimator<2>::make(typeId);
  robustEstimator.swap(estimator);
}

// Reads _iNbA and _iNbB, so LMOptimize calls it only after setting both and finding them positive;
// the casts to uint32_t rely on that.
bool SparseLMOptimizer::checkModel() const {
  const SparseLMOptimizerModelBase& m = *model;
  const std::size_t n = m.measurements.size();
  // C indices count only when there is one per measurement, and D indices only on top of valid C
  // indices. Lists of another length are ignored, not rejected.
  const bool useC = m.indexC.size() == n;
  const bool useD = useC && m.indexD.size() == n;
  const bool useSkipA = m.skipA.size() == n;
  const bool useSkipB = m.skipB.size() == n;
  const auto reject = [&](std::size_t k, const std::string& what) {
    Log::the().logMessage(string_format("SparseLMOptimizer::LMOptimize(): measurement %zu %s\n", k, what.c_str()),
                          LOG_WARNING, kSource, __LINE__);
    return false;
  };
  // The lengths come first because the loop reads both index lists at every k up to n.
  if (m.indexA.size() != n || m.indexB.size() != n)
    return reject(n, string_format("is missing: %zu measurements, %zu A indices, %zu B indices", n,
                                   m.indexA.size(), m.indexB.size()));
  for (std::size_t k = 0; k < n; ++k) {
    if (m.measurements[k].size() < 2)
      return reject(k, string_format("has %zu values, needs 2", m.measurements[k].size()));
    if (m.indexA[k] >= m.paramsA.size())
      return reject(k, string_format("refers to A block %u of %zu", m.indexA[k], m.paramsA.size()));
    if (m.indexB[k] >= m.paramsB.size())
      return reject(k, string_format("refers to B block %u of %zu", m.indexB[k], m.paramsB.size()));
    if (useC && m.indexC[k] >= m.paramsC.size())
      return reject(k, string_format("refers to C block %u of %zu", m.indexC[k], m.paramsC.size()));
    if (useD && m.indexD[k] >= m.paramsD.size())
      return reject(k, string_format("refers to D block %u of %zu", m.indexD[k], m.paramsD.size()));
    // Anchored blocks sit at the end of each list: with 5 A blocks and 2 anchored, _iNbA is 3 and
    // indices 3 and 4 need their skip bit.
    if (m.indexA[k] >= uint32_t(_iNbA) && !(useSkipA && m.skipA[k]))
      return reject(k, string_format("lies on anchored A block %u without its skip bit", m.indexA[k]));
    if (m.indexB[k] >= uint32_t(_iNbB) && !(useSkipB && m.skipB[k]))
      return reject(k, string_format("lies on anchored B block %u without its skip bit", m.indexB[k]));
  }
  return true;
}

// Updates the lists it is given, which need not be the model's, so the line search can try lengths
// on copies. Only the leading free blocks are visited. Every call in LMOptimize passes lists that
// hold the iteration's start values, so scales never pile up.
void SparseLMOptimizer::applyIncrements(ParameterLists& A, ParameterLists& B, const std::vector<double>& dA,
                                        const std::vector<double>& dB, double scale) {
  std::vector<double> increment;
  increment.resize(_iDimA);
  for (int32_t a = 0; a < _iNbA; ++a) {
    // Block a owns a run of _iDimA entries: with dimension 6, block 2 takes dA[12] to dA[17].
    for (uint32_t i = 0; i < _iDimA; ++i) increment[i] = scale * dA[std::size_t(a) * _iDimA + i];
    model->updateParametersA(increment.data(), A[std::size_t(a)].data());
  }
  increment.resize(_iDimB);
  for (int32_t b = 0; b < _iNbB; ++b) {
    for (uint32_t i = 0; i < _iDimB; ++i) increment[i] = scale * dB[std::size_t(b) * _iDimB + i];
    model->updateParametersB(increment.data(), B[std::size_t(b)].data());
  }
}

int32_t SparseLMOptimizer::LMOptimize() {
  // Reset first, so a run that returns 7 or 0 early leaves -1 here and not the result of a
  // previous run.
  meanError = -1.0;
  status = 0;
  if (!model) {
    Log::the().logMessage("SparseLMOptimizer::LMOptimize(): Model not set!\n", LOG_WARNING, kSource, __LINE__);
    status = 7;
    return status;
  }
  if (!robustEstimator) {
    Log::the().logMessage("SparseLMOptimizer::LMOptimize(): Robust estimator not set!\n", LOG_WARNING, kSource,
                          __LINE__);
    status = 7;
    return status;
  }
  SparseLMOptimizerModelBase& m = *model;
  const int32_t iNbA_Full = int32_t(m.paramsA.size());
  const int32_t iNbB_Full = int32_t(m.paramsB.size());
  numMeasurements = int32_t(m.measurements.size());
  if (Verbose)
    std::cout << "LMSparseOptimizer Tempcout:iNbA_Full:" << iNbA_Full << " iNbA_Anch:" << m.iNbA_Anch
              << ",iNbB_Full:" << iNbB_Full << ",iNbB_Anch:" << m.iNbB_Anch << std::endl;
  _iNbA = iNbA_Full - m.iNbA_Anch;
  _iNbB = iNbB_Full - m.iNbB_Anch;
  if (_iNbA <= 0 || _iNbB <= 0 || numMeasurements <= 0) {
    Log::the().logMessage("SparseLMOptimizer::LMOptimize(): no parameters / measurements given!\n", LOG_WARNING,
                          kSource, __LINE__);
    if (Verbose) std::cout << "SparseLMOptimizer::LMOptimize(): no parameters / measurements given!" << std::endl;
    status = 7;
    return status;
  }
  _iDimA = m.dimA;
  _iDimB = m.dimB;
  if (!checkModel()) {
    status = 7;
    return status;
  }

  // Fallback for the undamped mode: the initial parameters, later those of the latest accepted
  // full step. Line-search results are not stored here.
  ParameterLists bestA = m.paramsA;
  ParameterLists bestB = m.paramsB;
  lineSearchMode = InitDampFac <= 0.0;
  if (Verbose)
    std::cout << "LMSparseOptimizer Tempcout:_iNbA:" << _iNbA << " _iDimA:" << _iDimA << ",_iNbB:" << _iNbB
              << ",_iDimB:" << _iDimB << std::endl;

  Step s;
  // The product is formed in 64 bits and then narrowed for the matrix sizes; 100 free blocks of
  // dimension 6 give 600 rows.
  const int32_t nA = int32_t(int64_t(_iNbA) * _iDimA);
  const int32_t nB = int32_t(int64_t(_iNbB) * _iDimB);
  s.U.assign(std::size_t(_iNbA), DynamicMatrix(int32_t(_iDimA), int32_t(_iDimA)));
  s.V.assign(std::size_t(_iNbB), DynamicMatrix(int32_t(_iDimB), int32_t(_iDimB)));
  s.W = DynamicMatrix(nA, nB);
  s.eA.assign(std::size_t(nA), 0.0);
  s.eB.assign(std::size_t(nB), 0.0);

  const double count = double(numMeasurements);
  double E0 = errorOf(m.paramsA, m.paramsB);
  if (Verbose) std::cout << "initial prediction error is: " << E0 / count << std::endl;

  int32_t failures = 0;
  int32_t negativeLengths = 0;
  ParameterLists startA;
  ParameterLists startB;
  // Counts a step as failed in damped mode: parameters back, damping up;
  // true when that ends the run.
  const auto failDamped = [&] {
    m.paramsA = startA;
    m.paramsB = startB;
    ++failures;
    // The exponent grows with the failures in a row: with DampFacIncr = 2, three failures multiply
    // the damping by 2, 4 and 8, 64 in all.
    s.damping *= std::pow(DampFacIncr, double(failures));
    // With MaxFailureCnt = 5 the sixth failure in a row ends the run, after the parameters have
    // been put back.
    if (double(failures) > MaxFailureCnt) {
      status = 9;
      return true;
    }
    return false;
  };
  const auto reportNaN = [&] {
    Log::the().logMessage(
        "SparseLMOptimizer: Breaking due to NAN-Values during optimization. Check for (spurious) outliers, or "
        "no-baseline points!\n",
        LOG_WARNING, kSource, __LINE__);
    if (Verbose)
      std::cout << "Breaking due to NAN-Values during optimization. Check for (spurious) outliers, or "
                   "no-baseline points!"
                << std::endl;
    status = 10;
  };
  // Overwrites the public setting as well, so a later run on this object starts damped unless the
  // caller sets InitDampFac again.
  const auto switchToLM = [&] {
    InitDampFac = 1e-4;
    lineSearchMode = false;
    negativeLengths = 0;
  };

  for (uint32_t i = 0; i < uint32_t(MaxLMIter); ++i) {
    const bool complete = buildNormalEquations(s.U, s.V, s.W, s.eA, s.eB);
    // Both early returns come before a step is applied, so the model keeps the parameters of the
    // last finished iteration.
    if (!complete || stopRequested()) return 0;
    // Damping has to be in U and V before solveStep inverts and eliminates them.
    if (!lineSearchMode) damp(s);
    startA = m.paramsA;
    startB = m.paramsB;
    const bool solved = solveStep(s);
    if (stopRequested()) return 0;

    if (!solved) {
      // No usable increments: the parameters stay and the step counts as
      // failed; the undamped mode gives way to damping at once.
      if (lineSearchMode) {
        if (Verbose) std::cout << "Reduced system not solvable. Switching to LM" << std::endl;
        switchToLM();
      } else if (failDamped()) {
        break;
      }
      continue;
    }

    // The step goes straight into the model's lists; startA and startB are what a rejection goes
    // back to.
    applyIncrements(m.paramsA, m.paramsB, s.dA, s.dB, 1.0);
    const double E1 = errorOf(m.paramsA, m.paramsB);
    double NA = 0.0;
    double NB = 0.0;
    model->computeParameterNorms(NA, NB);
    const double dA = squaredNorm(s.dA);
    const double dB = squaredNorm(s.dB);
    const double gA = dot(s.dA, s.eA);
    const double gB = dot(s.dB, s.eB);

    // Tested ahead of the other criteria because comparisons with NaN are false, which would make
    // the step look like an ordinary rejection.
    if (std::isnan(E1)) {
      reportNaN();
      break;
    }
    // Both groups must be small at once. The trial step stays applied when this or the next test
    // ends the run.
    if (MinParameterUpdateRatio * NA >= dA && MinParameterUpdateRatio * NB >= dB) {
      status = 3;
      break;
    }
    const double dE = E0 - E1;
    // Uses the absolute change, so a tiny rise ends the run as well as a tiny drop.
    if (MinErrDiff > std::fabs(dE)) {
      status = 2;
      break;
    }
    // Twice the decrease the linear model predicts. In the undamped mode s.damping is 0 and only
    // the gradient terms remain.
    const double P = s.damping * (dA + dB) + gA + gB;
    if (dE > 0.0 && P > 0.0) {
      if (lineSearchMode) {
        bestA = m.paramsA;
        bestB = m.paramsB;
        negativeLengths = 0;
      }
      // With DampFacRatio = 3, dE = P / 2 cuts the damping to a third, while dE = P / 4 leaves it
      // unchanged. An undamped run stays at 0.
      s.damping *= dampingFactorAfterSuccess(dE, P, DampFacRatio);
      E0 = E1;
      failures = 0;
      continue;
    }
    if (!lineSearchMode) {
      if (failDamped()) break;
      continue;
    }

    // Line search through the errors at step lengths 0, 1/2 and 1.
    ParameterLists halfA = startA;
    ParameterLists halfB = startB;
    // Tried on copies, as the model's lists still hold the full step at this point.
    applyIncrements(halfA, halfB, s.dA, s.dB, 0.5);
    const double EHalf = errorOf(halfA, halfB);
    ParameterLists zeroA = startA;
    ParameterLists zeroB = startB;
    applyIncrements(zeroA, zeroB, s.dA, s.dB, 0.0);
    const double E00 = errorOf(zeroA, zeroB);
    const double dSL = lineSearchStepLength(E0, EHalf, E1);
    // A length that is not finite (the three errors on a line) counts as a
    // negative one and is not applied.
    const bool finite = std::isfinite(dSL);
    if (dSL < 0.0 || !finite) {
      if (Verbose) std::cout << "Line-Search: step length negative! dSL=" << dSL << std::endl;
      // The counter reaches 4 after four negative lengths, so the fifth in a row lands here and
      // goes back to the best parameters.
      if (negativeLengths > 3) {
        m.paramsA = bestA;
        m.paramsB = bestB;
        if (Verbose) std::cout << "No success " << negativeLengths + 1 << " times in a row. Switching to LM" << std::endl;
        switchToLM();
        continue;
      }
      ++negativeLengths;
    } else {
      negativeLengths = 0;
    }
    // Takes the full step back before the chosen length is applied, otherwise both would add up.
    m.paramsA = startA;
    m.paramsB = startB;
    // The next iteration then starts from the same parameters, with the counter one nearer the
    // switch to damping.
    if (!finite) continue;
    applyIncrements(m.paramsA, m.paramsB, s.dA, s.dB, dSL);
    const double E = errorOf(m.paramsA, m.paramsB);
    if (Verbose)
      std::cout << "Success (with linesearch)! it. nb  " << i << ", old err:" << E0 / count
                << ", err00: " << E00 / count << ", err05: " << EHalf / count << ", err10: " << E1 / count
                << ", err: " << E / count << ", step-length.:" << dSL << std::endl;
    if (std::isnan(E)) {
      reportNaN();
      break;
    }
    // Taken over even when E is above the old error, which is why the best parameters are kept
    // apart.
    E0 = E;
  }
  // No test set a status, so the iterations ran out.
  if (status == 0) status = 1;
  meanError = errorOf(m.paramsA, m.paramsB) / count;
  return status;
}

}  // namespace KRV
