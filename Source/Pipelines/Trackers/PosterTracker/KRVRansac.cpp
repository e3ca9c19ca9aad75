/*
 * Runs a seeded sample-and-test search for a pose that enough correspondences agree with.
 * SampleSet::draw fills the store, and estimate optionally ranks and trims the samples, then
 * generates and scores candidates one sample at a time. The first sample with a good enough
 * candidate ends the search, so a later, better one is not looked for. The result holds pointers
 * to the caller's correspondences, not copies.
 */
#include "PosterTracker/KRVRansac.h"

#include <algorithm>

#include "Base/KRVRandomSampling.h"

namespace KRV::Ransac {

namespace {

EuclideanTransform defaultModel() {
  EuclideanTransform model;
  model.setValid(false);
  return model;
}

}  // namespace

void SampleSet::draw(const std::vector<CorrespondenceRef>& correspondences, int32_t sampleSize, int32_t count,
                     int32_t seed) {
  // A negative seed draws from a copy: the thread's own engine never advances here.
  RandomEngine engine = seed >= 0 ? RandomEngine(static_cast<RandomEngine::result_type>(seed))
                                  : getThreadLocalRandomEngine();
  samples.clear();
  // Entries point into samples, so both are emptied together; a leftover entry would dangle.
  entries.clear();
  const std::size_t size = sampleSize > 0 ? static_cast<std::size_t>(sampleSize) : 0;
  for (int32_t i = 0; i < count; ++i) {
    Sample& sample = samples.emplace_back();
    if (size > 0) {
      for (std::size_t index : randomDistinctIndices(engine, correspondences.size(), size)) {
        sample.push_back(correspondences[index]);
      }
    }
    // The address stays valid because a deque does not move its elements when it grows at the end.
    entries.push_back(Entry{0.0, &sample});
  }
}

EstimateResult estimate(SampleSet& samples, const std::vector<CorrespondenceRef>& correspondences,
                        const Parameters& parameters, const ModelGenerator& generator, const ErrorFunction& error,
                        const RankingFunction& ranking) {
  const std::size_t modelCount = parameters.modelsPerSample > 0 ? std::size_t(parameters.modelsPerSample) : 0;
  const std::size_t iterations = parameters.iterations > 0 ? std::size_t(parameters.iterations) : 0;
  EstimateResult result;
  result.models.assign(modelCount, defaultModel());
  result.inliers.resize(modelCount);
  result.outliers.resize(modelCount);
  result.ranking.assign(modelCount, RankingEntry{});

  // With a ranking, 80 candidates and 50 iterations give 80 draws, of which the 30 lowest scored
  // are dropped below without being evaluated.
  const int32_t count = ranking ? std::max(parameters.candidateSamples, parameters.iterations) : parameters.iterations;
  samples.draw(std::vector<CorrespondenceRef>(correspondences), parameters.sampleSize, count, parameters.seed);
  if (ranking) {
    for (SampleSet::Entry& entry : samples.entries) entry.score = ranking(*entry.sample);
    // Stable, so samples with equal scores keep their drawing order and a fixed seed gives a
    // repeatable search.
    std::stable_sort(samples.entries.begin(), samples.entries.end(),
                     [](const SampleSet::Entry& a, const SampleSet::Entry& b) { return a.score > b.score; });
    if (samples.entries.size() > iterations) samples.entries.resize(iterations);
  }

  const std::size_t n = correspondences.size();
  for (const SampleSet::Entry& entry : samples.entries) {
    // The list is not reset between samples, so a slot the generator leaves alone still holds its
    // earlier content.
    generator(*entry.sample, result.models);
    for (std::size_t m = 0; m < result.models.size() && m < modelCount; ++m) {
      std::vector<CorrespondenceRef>& in = result.inliers[m];
      std::vector<CorrespondenceRef>& out = result.outliers[m];
      in.clear();
      out.clear();
      in.reserve(n);
      out.reserve(n);
      const EuclideanTransform* model = &result.models[m];
      for (CorrespondenceRef c : correspondences) {
        // Strictly below: an error equal to the threshold, or NaN, is an outlier.
        if (parameters.inlierThreshold > error(model, *c)) {
          in.push_back(c);
        } else {
          out.push_back(c);
        }
      }
      const double inlierCount = double(in.size());
      // Written by slot m, which discards the order sorted for the previous sample. Without
      // correspondences 0/0 gives NaN, which fails the acceptance test.
      result.ranking[m] = RankingEntry{m, inlierCount / (inlierCount + double(out.size()))};
    }
    // Stable: on equal ratios the first generated candidate stays first.
    std::stable_sort(result.ranking.begin(), result.ranking.end(),
                     [](const RankingEntry& a, const RankingEntry& b) { return a.inlierRatio > b.inlierRatio; });
    // Only the ranking is sorted; models, inliers and outliers keep their slots and must be
    // reached through modelIndex.
    if (!result.ranking.empty() && result.ranking.front().inlierRatio > parameters.minInlierRatio) {
      result.found = true;
      return result;
    }
  }
  // The lists still hold the last evaluated sample, so callers have to check found first.
  result.found = false;
  return result;
}

}  // namespace KRV::Ransac
