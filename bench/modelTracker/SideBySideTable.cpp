/*
 * Runs trackers over a sequence and prints how they compare. runTracker feeds the frames in order
 * to a FrameTracker, scores the poses with poseError and gathers counts, errors and times in a
 * TableRow; formatTable turns such rows into text. Error figures cover judged frames with a pose,
 * whereas the shares within bounds are divided by all judged frames, so a lost judged frame lowers
 * the shares but leaves the errors as they are.
 */
#include "SideBySideTable.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace KRV::Bench {

PoseError poseError(const EuclideanTransform& estimate, const EuclideanTransform& truth) {
  const auto a = estimate.getTranslation(), b = truth.getTranslation();
  double squared = 0;
  for (size_t i = 0; i < 3; ++i) squared += (a[i] - b[i]) * (a[i] - b[i]);
  // The angle of Ra Rb^T from its trace, the sum of the elementwise products.
  const auto Ra = estimate.getRotationMatrix(), Rb = truth.getRotationMatrix();
  double trace = 0;
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) trace += Ra(r, c) * Rb(r, c);
  // The trace of a rotation is 1 + 2 cos(angle): 3 gives 0 degrees, 1 gives 90. Rounding can push
  // the cosine slightly past 1, where acos would return NaN, hence the clamp.
  const double angle = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0));
  return {1000.0 * std::sqrt(squared), angle * 180.0 / std::numbers::pi};
}

namespace {

/// The value at the quantile q (0...1) of the values, by the nearest rank.
double quantile(std::vector<double> values, double q) {
  // Without values the result is 0, so a row with no judged pose shows zero errors; read them
  // together with the pose share.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Of 10 values, q = 0.95 gives rank ceil(9.5) = 10, the largest. Of 4 values, q = 0.5 gives rank
  // 2, the lower of the two middle ones. The clamp lifts rank 0 to 1 for q = 0.
  const size_t rank = size_t(std::ceil(q * double(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

TableRow runTracker(FrameTracker& tracker, const Sequence& sequence, double framesPerSecond) {
  if (sequence.frames.empty()) throw std::invalid_argument("the sequence has no frames");
  TableRow row;
  row.name = tracker.name();
  tracker.start(sequence, sequence.start.value_or(sequence.frames.front().truth));
  std::vector<double> times, translations, rotations;
  // Starts as true so that a tracked first frame is not counted as a reinitialisation.
  bool trackedBefore = true;
  const auto firstFrame = std::chrono::steady_clock::now();
  for (const SequenceFrame& frame : sequence.frames) {
    // Due times are counted from the first frame, not from the previous call, so delays do not add
    // up: at 30 frames per second, the frame with 3 before it is due after 100 ms. `row.frames`
    // still holds the number of earlier frames here.
    if (framesPerSecond > 0.0)
      std::this_thread::sleep_until(firstFrame + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(double(row.frames) / framesPerSecond)));
    // Taken after the wait, so the pacing does not enter the measured time.
    const auto begin = std::chrono::steady_clock::now();
    const std::optional<EuclideanTransform> pose = tracker.track(frame);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    ++row.frames;
    row.judged += frame.judged;
    // Must follow track(), as it asks about the pose just given; a frame without a pose is never
    // asked about.
    const bool reported = pose && tracker.reportedTracked();
    if (!pose) {
      ++row.lost;
      trackedBefore = false;
      continue;
    }
    ++row.tracked;
    // A frame without a true pose counts its time and whether it has a pose,
    // nothing more: its report is judged by nothing.
    if (!frame.judged) {
      // The state is carried on even here, so a recovery during an unjudged frame is not counted
      // as a reinitialisation at the next judged one.
      trackedBefore = reported;
      continue;
    }
    ++row.judgedTracked;
    const PoseError error = poseError(*pose, frame.truth);
    translations.push_back(error.translationMm);
    rotations.push_back(error.rotationDeg);
    row.meanTranslationMm += error.translationMm;
    row.meanRotationDeg += error.rotationDeg;
    row.maxTranslationMm = std::max(row.maxTranslationMm, error.translationMm);
    row.maxRotationDeg = std::max(row.maxRotationDeg, error.rotationDeg);
    // Both limits must hold: 15 mm with 3 degrees misses within2 but meets within5.
    const bool within2 = error.translationMm <= 20.0 && error.rotationDeg <= 2.0;
    const bool within5 = error.translationMm <= 50.0 && error.rotationDeg <= 5.0;
    row.within2 += within2;
    row.within5 += within5;
    // Poses the tracker itself calls predicted add to the errors above but cannot count as wrongly
    // tracked.
    if (reported) {
      ++row.reportedTracked;
      row.wrongTracked += !within2;
      // A reinitialisation is held to the wider bounds, so one at 30 mm and 1 degree counts in
      // wrongTracked but not in wrongReinits.
      if (!trackedBefore) {
        ++row.reinits;
        row.wrongReinits += !within5;
      }
    }
    trackedBefore = reported;
  }
  if (row.judgedTracked) {
    row.meanTranslationMm /= double(row.judgedTracked);
    row.meanRotationDeg /= double(row.judgedTracked);
  }
  row.medianTranslationMm = quantile(translations, 0.5);
  row.medianRotationDeg = quantile(rotations, 0.5);
  double total = 0;
  for (double t : times) total += t;
  // The check at the top guarantees at least one frame, so this does not divide by zero.
  row.meanMsPerFrame = total / double(row.frames);
  row.medianMs = quantile(times, 0.5);
  row.p95Ms = quantile(times, 0.95);
  row.maxMs = quantile(times, 1.0);
  return row;
}

std::string formatTable(const std::vector<TableRow>& rows, size_t reference) {
  std::string text =
      "tracker                  frames    pose  2cm&2deg  5cm&5deg  med t[mm]  max t[mm]  med r[deg]  max r[deg]"
      "  tracked-wrong  lost  reinit(wrong)  mean ms  med ms  p95 ms  max ms  p95/ref\n";
  char line[512];
  // The divisor is at least 1, so 0 of 0 prints as 0.0% rather than NaN.
  const auto share = [](size_t n, size_t of) { return 100.0 * double(n) / double(std::max<size_t>(of, 1)); };
  const double referenceP95 = reference < rows.size() ? rows[reference].p95Ms : 0.0;
  for (const TableRow& row : rows) {
    // "%-24.24s" both pads and cuts the name to 24 characters, which keeps the columns under the
    // header. A change of a width here needs the same change there.
    std::snprintf(line, sizeof line,
                  "%-24.24s %6zu  %5.1f%%    %5.1f%%    %5.1f%%  %9.2f  %9.2f  %10.3f  %10.3f  %5zu (%4.1f%%)  %4zu"
                  "  %6zu (%3zu)  %7.2f  %6.2f  %6.2f  %6.2f  %7.2f\n",
                  row.name.c_str(), row.frames, share(row.tracked, row.frames), share(row.within2, row.judged),
                  share(row.within5, row.judged), row.medianTranslationMm, row.maxTranslationMm, row.medianRotationDeg,
                  row.maxRotationDeg, row.wrongTracked, share(row.wrongTracked, row.reportedTracked), row.lost,
                  row.reinits, row.wrongReinits, row.meanMsPerFrame, row.medianMs, row.p95Ms, row.maxMs,
                  referenceP95 > 0 ? row.p95Ms / referenceP95 : 0.0);
    text += line;
  }
  return text;
}

}  // namespace KRV::Bench
