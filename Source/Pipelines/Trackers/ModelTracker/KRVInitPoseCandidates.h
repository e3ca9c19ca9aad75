#pragma once

// The rules by which the initial-pose search chooses what to try and what to
// keep: how many detected candidates a search refines and tracks, which of
// them, and when a tracked candidate beats the best result so far.

#include <cstddef>
#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTHelper.h"

namespace KRV {

/// The number of detected candidates one search tracks at most:
/// ⌊1.5 × (frames − 1) + 5⌋, so 5 for one frame, 6 for two, 8 for three.
/// Every tried candidate costs a full tracking pass.
KW_EXPORT std::size_t maxTriedCandidates(std::size_t frameCount);

/// The first `maxTriedCandidates(frameCount)` candidates with a valid pose,
/// in list order; invalid ones are skipped without counting.
KW_EXPORT std::vector<ScoredPose> takeTriedCandidates(const std::vector<ScoredPose>& sortedCandidates,
                                                      std::size_t frameCount);

/// Whether a tracked candidate replaces the best result so far. A valid
/// result with a quality above 0 beats an invalid best; between results of
/// the same validity only a strictly higher quality wins, so a tie (or a NaN
/// quality) keeps the earlier result. An invalid result never replaces a
/// valid one, however high its quality: the search must not lose a pose it
/// found to a better-scoring failure.
KW_EXPORT bool replacesBestInitResult(double quality, bool valid, double bestQuality, bool bestValid);

}  // namespace KRV
