/*
 * Keeps a collapse graph alive between calls, so that a repeated input with an equal or lower
 * target continues the earlier collapses. State holds the arrays twice: the input as given, used
 * for comparison, and the working arrays, which the context points at and the run changes. A call
 * either rebuilds State or reuses it, then collapses, reports, copies the result out and moves it
 * into the caller's arrays. The graph itself stays in place for the next call.
 */
#include "decimation/DecimationSession.h"

#include "decimation/EdgeCollapseRun.h"

namespace tsn {
namespace decimation_session {

// The run of one attribute dimension behind one interface.
class SessionRun {
public:
    virtual ~SessionRun() = default;
    virtual void collapseTo(std::uint64_t count, SimplificationProgressUpdate* progress) = 0;
    virtual void report() = 0;
    virtual void copyResult(DecimationResultArrays& out) const = 0;
    virtual void recordCounters(Metrics* metrics) const = 0;
};

// The dimension is a template argument of the run but known only at run time, so this forwards the
// calls from the common interface.
template <int D>
class SessionRunOf final : public SessionRun {
public:
    SessionRunOf(DecimationContext& context, Metrics* metrics) : run_(context, metrics) {}
    void collapseTo(std::uint64_t count, SimplificationProgressUpdate* progress) override {
        run_.collapseTo(count, progress);
    }
    void report() override { run_.report(); }
    void copyResult(DecimationResultArrays& out) const override { run_.copyResult(out); }
    void recordCounters(Metrics* metrics) const override { run_.recordCounters(metrics); }

private:
    EdgeCollapseRun<D> run_;
};

// Leaves out the target, which decimate() tests by order and not by equality. The weights and
// thresholds must match exactly, so a NaN in one makes the session start again.
bool sameParameters(const DecimationParams& a, const DecimationParams& b) {
    return a.targetKind == b.targetKind && a.collapseUnconnectedVertices == b.collapseUnconnectedVertices &&
           a.collapseDistanceThreshold == b.collapseDistanceThreshold && a.preserveTopology == b.preserveTopology &&
           a.preserveMaterialBorders == b.preserveMaterialBorders && a.useQuadrics == b.useQuadrics &&
           a.boundaryPreservationFactor == b.boundaryPreservationFactor && a.qualityWeight == b.qualityWeight &&
           a.referenceVertexCount == b.referenceVertexCount;
}

// An array not given matches only one not given before: an empty array and a null one count as
// different input.
template <typename T>
bool sameArray(const ArrayHandle<T>* given, bool kept, const std::vector<T>& copy) {
    if (!given) return !kept;
    return kept && given->vec() == copy;
}

template <typename T>
void keep(const ArrayHandle<T>* given, bool& kept, std::vector<T>& copy) {
    kept = given != nullptr;
    if (given) copy = given->vec();
}

} // namespace decimation_session

using namespace decimation_session;

struct DecimationSession::State {
    // The call's input as it was given, to know the same call again.
    struct Input {
        std::vector<double> positions, uvs, normals;
        std::vector<std::uint32_t> indices, labels, cornerEnds, coordEnds, uvEnds, normalEnds;
        bool uvs_ = false, normals_ = false, labels_ = false, cornerEnds_ = false, coordEnds_ = false,
             uvEnds_ = false, normalEnds_ = false;
        DecimationParams params;
    } input;
    // The arrays the run reads and changes.
    std::vector<double> positions, uvs, normals;
    std::vector<std::uint32_t> indices, labels, cornerEnds, coordEnds, uvEnds, normalEnds;
    DecimationParams params;
    std::vector<DecimationStage> stages;
    DecimationContext context;
    // Declared last so that it is destroyed first: the run's destructor still writes to the
    // context and clears its vertex records.
    std::unique_ptr<SessionRun> run;

    // The parameters are compared first, so a changed setting is found without walking the arrays.
    bool sameInput(const DoubleVector& p, const UIntVector& i, const DoubleVector* u, const DoubleVector* n,
                   const UIntVector* ce, const UIntVector* pe, const UIntVector* ue, const UIntVector* ne,
                   const UIntVector* l, const DecimationParams& q) const {
        return sameParameters(q, input.params) && p.vec() == input.positions && i.vec() == input.indices &&
               sameArray(u, input.uvs_, input.uvs) && sameArray(n, input.normals_, input.normals) &&
               sameArray(l, input.labels_, input.labels) && sameArray(ce, input.cornerEnds_, input.cornerEnds) &&
               sameArray(pe, input.coordEnds_, input.coordEnds) && sameArray(ue, input.uvEnds_, input.uvEnds) &&
               sameArray(ne, input.normalEnds_, input.normalEnds);
    }
};

// Defined here, where State is complete, as the unique_ptr needs to delete it.
DecimationSession::DecimationSession() = default;
DecimationSession::~DecimationSession() = default;

void DecimationSession::reset() {
    state_.reset();
    resumed_ = false;
}

Status DecimationSession::decimate(DoubleVector& positions, UIntVector& indices, DoubleVector* uvs,
                                   DoubleVector* normals, UIntVector* partCornerEnds, UIntVector* partCoordEnds,
                                   UIntVector* partUVEnds, UIntVector* partNormalEnds, DecimationParams& params,
                                   UIntVector* faceLabels, SimplificationProgressUpdate* progress, Metrics* metrics) {
    // Cleared up front, so that a call that returns early does not report the previous call's
    // answer.
    resumed_ = false;
    if (params.intermediateTargetCount > 0) {
        reset();
        return tsn::decimate(positions, indices, uvs, normals, partCornerEnds, partCoordEnds, partUVEnds,
                             partNormalEnds, params, nullptr, faceLabels, progress, metrics);
    }
    // Without corner ends there are no parts, so the other ends are ignored, both in the check and
    // in the comparison with the kept input.
    if (!partCornerEnds) partCoordEnds = partUVEnds = partNormalEnds = nullptr;
    const Status status = checkDecimationInput(positions, indices, uvs, normals, partCornerEnds, partCoordEnds,
                                               partUVEnds, partNormalEnds, faceLabels);
    // A failed check leaves the kept state alone, so the earlier run can still be taken on.
    if (!status.ok()) return status;

    // The kept target is that of the last call, not the first: after 1000 and then 400, a call for
    // 600 starts again, because collapses are not undone.
    const bool resume = state_ && params.target <= state_->params.target &&
                        state_->sameInput(positions, indices, uvs, normals, partCornerEnds, partCoordEnds,
                                          partUVEnds, partNormalEnds, faceLabels, params);
    if (!resume) {
        // The old graph goes before the new one is built.
        state_.reset();
        // On the heap, since the context and the run hold addresses of State's members, which must
        // not move.
        state_ = std::make_unique<State>();
        State& s = *state_;
        // These copies must come before the moves below, which take the caller's contents.
        s.input.positions = positions.vec();
        s.input.indices = indices.vec();
        keep(uvs, s.input.uvs_, s.input.uvs);
        keep(normals, s.input.normals_, s.input.normals);
        keep(faceLabels, s.input.labels_, s.input.labels);
        keep(partCornerEnds, s.input.cornerEnds_, s.input.cornerEnds);
        keep(partCoordEnds, s.input.coordEnds_, s.input.coordEnds);
        keep(partUVEnds, s.input.uvEnds_, s.input.uvEnds);
        keep(partNormalEnds, s.input.normalEnds_, s.input.normalEnds);
        s.input.params = params;

        // The caller's arrays become the run's: they take the result at the end.
        s.positions = std::move(positions.vec());
        s.indices = std::move(indices.vec());
        if (uvs) s.uvs = std::move(uvs->vec());
        if (normals) s.normals = std::move(normals->vec());
        if (faceLabels) s.labels = std::move(faceLabels->vec());
        if (partCornerEnds) s.cornerEnds = std::move(partCornerEnds->vec());
        if (partCoordEnds) s.coordEnds = std::move(partCoordEnds->vec());
        // Without texture coordinates the result does not write these ends back, so they are
        // copied and the caller's array keeps its contents. The normal ends follow the same rule.
        if (uvs && partUVEnds) s.uvEnds = std::move(partUVEnds->vec());
        else if (partUVEnds) s.uvEnds = partUVEnds->vec();
        if (normals && partNormalEnds) s.normalEnds = std::move(partNormalEnds->vec());
        else if (partNormalEnds) s.normalEnds = partNormalEnds->vec();
        s.params = params;
        s.stages.assign(1, DecimationStage{params.target, nullptr});

        // The context decimate() builds, over the session's own arrays.
        DecimationArrays arrays;
        arrays.positions = &s.positions;
        arrays.indices = &s.indices;
        arrays.uvs = uvs ? &s.uvs : nullptr;
        arrays.normals = normals ? &s.normals : nullptr;
        if (partCornerEnds) {
            arrays.partCornerEnds = &s.cornerEnds;
            arrays.partCoordEnds = &s.coordEnds;
            arrays.partUVEnds = partUVEnds ? &s.uvEnds : nullptr;
            arrays.partNormalEnds = partNormalEnds ? &s.normalEnds : nullptr;
        }
        // Passed even when the caller gave none: the array is then empty, and labels are attached
        // only when there are any.
        arrays.faceLabels = &s.labels;
        DecimationContext& c = s.context;
        // Constructing the run does the whole set-up, cleaning included, so the arrays and
        // parameters must be in place by now.
        switch (attachDecimationArrays(c, s.params, s.stages, arrays)) {
        case 8: s.run = std::make_unique<SessionRunOf<8>>(c, metrics); break;
        case 5: s.run = std::make_unique<SessionRunOf<5>>(c, metrics); break;
        case 6: s.run = std::make_unique<SessionRunOf<6>>(c, metrics); break;
        default: s.run = std::make_unique<SessionRunOf<3>>(c, metrics); break;
        }
    }
    resumed_ = resume;
    State& s = *state_;
    // The run reads its parameters through the context, so report() judges the new target, and the
    // next call is compared with it.
    s.params.target = params.target;
    s.stages.assign(1, DecimationStage{params.target, nullptr});
    // If the count is already low enough, this collapses nothing and the same result is copied out
    // again.
    s.run->collapseTo(params.target, progress);
    s.run->report();
    logInfo(4) << "Finished collapsing. Setting up result." << std::endl;
    DecimationResultArrays result;
    // Copied rather than finished, because finish() frees the queue and the edges that a later
    // call needs.
    s.run->copyResult(result);
    // The counters run from the set-up on, so after a resumed call they include the earlier calls'
    // collapses.
    s.run->recordCounters(metrics);

    // The caller's arrays take the result as decimate() writes it.
    indices.vec() = std::move(result.indices);
    positions.vec() = std::move(result.positions);
    if (uvs) uvs->vec() = std::move(result.uvs);
    if (normals) normals->vec() = std::move(result.normals);
    // An empty label array was not attached to the run and stays as the caller gave it.
    if (faceLabels && !s.input.labels.empty()) faceLabels->vec() = std::move(result.faceLabels);
    if (partCornerEnds) {
        partCornerEnds->vec() = std::move(result.partCornerEnds);
        partCoordEnds->vec() = std::move(result.partCoordEnds);
        if (uvs && partUVEnds) partUVEnds->vec() = std::move(result.partUVEnds);
        if (normals && partNormalEnds) partNormalEnds->vec() = std::move(result.partNormalEnds);
    }
    // The run worked on its own parameters: report() set the count there, and the set-up clamped
    // the weight to 0 to 1, so 1.5 comes back as 1.
    params.resultCount = s.params.resultCount;
    params.qualityWeight = s.params.qualityWeight;
    return Status();
}

} // namespace tsn
