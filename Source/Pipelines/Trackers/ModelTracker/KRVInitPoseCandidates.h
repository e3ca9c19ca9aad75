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

/// How much more of the edges a pose as it stands (validated where it was
/// tracked from, unmoved) must confirm than the pose the edges' optimisation
/// moved it to for the unmoved pose to be kept instead. The optimisation
/// minimises the distances of the line model's points to the image edges
/// it pairs them with, not the share of points the validation confirms: on
/// a small object whose sides lie a few pixels from other image edges (a
/// real square of four bricks of 140 x 115 pixels on a dark base plate, with
/// seams between bricks of other colours) it moved the right pose 23 mm and
/// 9 degrees onto one that confirmed fewer (0.753 against 0.777-0.793).
/// Below the margin the optimised pose is kept: there the two fit alike and
/// the optimisation refines.
constexpr double kUnmovedQualityMargin = 0.02;

/// Whether the unmoved pose's result replaces the optimised pose's (see
/// kUnmovedQualityMargin): both valid, the optimisation jumped away from the
/// unmoved pose (jumpsAway), and the unmoved one's quality is above the
/// other's by more than the margin. A move within the jump bounds is the
/// optimisation's own refinement, finer than the validation can judge: it
/// confirms a point wherever the image gradient at it exceeds a threshold
/// and runs along its line, a band some pixels wide, so on a rendered box
/// the configured start 2 mm and 2 degrees off the true pose confirmed
/// 0.966 of its points and the refined pose 0.3 degrees off 0.942.
KW_EXPORT bool unmovedPoseFitsBetter(double unmovedQuality, bool unmovedValid, double movedQuality, bool movedValid,
                                     bool jumped);

}  // namespace KRV
