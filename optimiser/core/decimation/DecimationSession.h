#pragma once
// A decimation that can be taken further. The edges collapse in an order that
// does not depend on the target, so a run stopped at one target and taken on
// to a lower one ends exactly where a run from the start to the lower target
// ends. A caller that decimates the same input to falling targets, one after
// the other, keeps a session and pays for the set-up and the collapses once.
#include "decimation/Decimate.h"

#include <memory>

namespace tsn {

class DecimationSession {
public:
    DecimationSession();
    ~DecimationSession();
    DecimationSession(const DecimationSession&) = delete;
    DecimationSession& operator=(const DecimationSession&) = delete;

    // Does what decimate() does (without intermediate targets or weights,
    // which go to decimate() itself): the arrays are replaced by the result
    // and params.resultCount is the count reached. When the arrays and the
    // parameters other than the target equal those of the previous call and
    // the target is not above that call's, the collapses go on from where
    // that call stopped. The session keeps a copy of the input and the
    // collapse graph until the next call that starts again, or reset().
    Status decimate(DoubleVector& positions, UIntVector& indices, DoubleVector* uvs, DoubleVector* normals,
                    UIntVector* partCornerEnds, UIntVector* partCoordEnds, UIntVector* partUVEnds,
                    UIntVector* partNormalEnds, DecimationParams& params, UIntVector* faceLabels,
                    SimplificationProgressUpdate* progress, Metrics* metrics);

    // Whether the last call went on from the one before.
    bool resumed() const { return resumed_; }

    // Frees the kept input and graph.
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
    bool resumed_ = false;
};

} // namespace tsn
