#include "facade/OverallProgress.h"

#include <cmath>

namespace tsn {

void OverallProgressUpdate::update(const char* text, double percent) {
    if (target_ == nullptr || totalTexels_ == 0)
        return;
    const double groupDone = double(groupTexels_) * percent / 100.0;
    // Truncation to an unsigned count; negative or non-finite input counts as nothing done.
    const std::uint64_t inGroup = std::isfinite(groupDone) && groupDone > 0.0 ? std::uint64_t(groupDone) : 0;
    const double overall = double(inGroup + texelsBefore_) * 100.0 / double(totalTexels_);
    if (overall > lastForwarded_ + 0.1) {
        target_->update(text, overall);
        lastForwarded_ = overall;
    }
}

} // namespace tsn
