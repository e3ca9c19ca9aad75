#pragma once
// Turns the per-group percentages of a bake over several image sizes into
// one percentage over all texels, forwarded when it has moved by more than
// a tenth of a percent.
#include "base/ProgressUpdate.h"

#include <cstdint>

namespace tsn {

class OverallProgressUpdate : public CommonProgressUpdate {
public:
    OverallProgressUpdate(CommonProgressUpdate* target, std::uint64_t totalTexels)
        : target_(target), totalTexels_(totalTexels) {}

    // Starts the next group of the given texel count after the groups done so far.
    void beginGroup(std::uint64_t groupTexels) { groupTexels_ = groupTexels; }
    void endGroup() { texelsBefore_ += groupTexels_; }

    void update(const char* text, double percent) override;

private:
    CommonProgressUpdate* target_ = nullptr;
    std::uint64_t totalTexels_ = 0;
    std::uint64_t texelsBefore_ = 0;
    std::uint64_t groupTexels_ = 0;
    double lastForwarded_ = 0.0;
};

} // namespace tsn
