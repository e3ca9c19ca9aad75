#pragma once

// A generic random-sample-consensus search over point correspondences:
// minimal samples are drawn reproducibly from a seed, optionally ranked by a
// quality function so that only the best ones are evaluated, each sample is
// turned into a fixed number of candidate poses, and every correspondence is
// tested against every candidate. The search stops at the first sample one
// of whose candidates explains more than the required share of all
// correspondences. Correspondences are handled by reference only: they must
// outlive the search and its result.

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVEuclideanTransform.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

namespace KRV::Ransac {

struct Parameters {
  /// Most samples evaluated.
  int32_t iterations = 50;
  /// Samples drawn when a ranking function is given (at least `iterations`).
  int32_t candidateSamples = 80;
  /// Seed of the drawing; negative: a copy of the calling thread's engine.
  int32_t seed = -1;
  /// Candidate models the generator writes per sample.
  int32_t modelsPerSample = 2;
  /// Error below which a correspondence is an inlier of a candidate.
  double inlierThreshold = 2.0;
  /// Fewest correspondences for which callers start a search (not read here).
  int32_t minCorrespondences = 14;
  /// Correspondences per sample.
  int32_t sampleSize = 4;
  /// Inlier share a candidate must exceed for the search to succeed.
  double minInlierRatio = 0.6;
};

using CorrespondenceRef = const HomgPointsCorrespondency*;
using Sample = std::vector<CorrespondenceRef>;

/// Overwrites the model list (pre-filled with `modelsPerSample` invalid
/// identities) with the sample's candidates; must not change its length.
using ModelGenerator = std::function<void(const Sample&, std::vector<EuclideanTransform>&)>;
/// The error of one correspondence under one model (larger is worse).
using ErrorFunction = std::function<double(const EuclideanTransform*, const HomgPointsCorrespondency&)>;
/// The quality of a sample (larger is better).
using RankingFunction = std::function<double(const Sample&)>;

/// The caller's scratch store of drawn samples. A deque, so that entries can
/// point at samples while more are appended.
struct KW_EXPORT SampleSet {
  struct Entry {
    double score = 0.0;
    const Sample* sample = nullptr;
  };
  std::deque<Sample> samples;
  std::vector<Entry> entries;

  /// Clears the store and draws `count` samples of `sampleSize` distinct
  /// correspondences each (empty samples when there are fewer).
  void draw(const std::vector<CorrespondenceRef>& correspondences, int32_t sampleSize, int32_t count, int32_t seed);
};

struct RankingEntry {
  uint64_t modelIndex = 0;
  double inlierRatio = 0.0;
};

struct EstimateResult {
  bool found = false;
  /// The accepted sample's candidates.
  std::vector<EuclideanTransform> models;
  /// One per candidate, by decreasing ratio.
  std::vector<RankingEntry> ranking;
  /// Per candidate, in input order.
  std::vector<std::vector<CorrespondenceRef>> inliers;
  std::vector<std::vector<CorrespondenceRef>> outliers;
};

/// The search; `ranking` may be empty, `generator` and `error` must be set.
KW_EXPORT EstimateResult estimate(SampleSet& samples, const std::vector<CorrespondenceRef>& correspondences,
                                  const Parameters& parameters, const ModelGenerator& generator,
                                  const ErrorFunction& error, const RankingFunction& ranking);

}  // namespace KRV::Ransac
