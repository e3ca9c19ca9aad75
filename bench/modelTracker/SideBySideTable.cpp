#include "SideBySideTable.h"

#include <algorithm>
#include <chrono>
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
  const double angle = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0));
  return {1000.0 * std::sqrt(squared), angle * 180.0 / std::numbers::pi};
}

TableRow runTracker(FrameTracker& tracker, const Sequence& sequence) {
  if (sequence.frames.empty()) throw std::invalid_argument("the sequence has no frames");
  TableRow row;
  row.name = tracker.name();
  tracker.start(sequence, sequence.frames.front().truth);
  double totalMs = 0;
  for (const SequenceFrame& frame : sequence.frames) {
    const auto begin = std::chrono::steady_clock::now();
    const std::optional<EuclideanTransform> pose = tracker.track(frame);
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    ++row.frames;
    if (!pose) continue;
    ++row.tracked;
    const PoseError error = poseError(*pose, frame.truth);
    row.meanTranslationMm += error.translationMm;
    row.meanRotationDeg += error.rotationDeg;
    row.maxTranslationMm = std::max(row.maxTranslationMm, error.translationMm);
    row.maxRotationDeg = std::max(row.maxRotationDeg, error.rotationDeg);
  }
  if (row.tracked) {
    row.meanTranslationMm /= double(row.tracked);
    row.meanRotationDeg /= double(row.tracked);
  }
  row.meanMsPerFrame = totalMs / double(row.frames);
  return row;
}

std::string formatTable(const std::vector<TableRow>& rows) {
  std::string text =
      "tracker                  frames  tracked  mean t [mm]  max t [mm]  mean r [deg]  max r [deg]  ms/frame\n";
  char line[256];
  for (const TableRow& row : rows) {
    std::snprintf(line, sizeof line, "%-24.24s %6zu  %6.1f%%  %11.3f  %10.3f  %12.3f  %11.3f  %8.2f\n",
                  row.name.c_str(), row.frames, 100.0 * double(row.tracked) / double(std::max<size_t>(row.frames, 1)),
                  row.meanTranslationMm, row.maxTranslationMm, row.meanRotationDeg, row.maxRotationDeg,
                  row.meanMsPerFrame);
    text += line;
  }
  return text;
}

}  // namespace KRV::Bench
