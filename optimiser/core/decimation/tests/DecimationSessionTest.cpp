/*
 * Checks that a decimation session which carries its work from one call to the next gives the same
 * arrays as a single run from the start. Input bundles a generated mesh with the flags that say
 * which attributes take part; makeInput builds it, and pointersOf turns the flags into the pointer
 * arguments of the decimator. The fresh and throughSession helpers each decimate a copy, one
 * through the free function and one through a session that keeps its state between calls, and
 * expectSameArrays compares the two outcomes. The order of targets matters within a test, because
 * the session's previous call decides whether the next one can resume.
 */
#include <gtest/gtest.h>

#include "DecimationFixtures.h"
#include "decimation/Decimate.h"
#include "decimation/DecimationSession.h"

#include <thread>
#include <vector>

namespace {

using decimationtest::makeSeamSphere;
using decimationtest::SeamSphere;

// One decimator input: a seam sphere, optionally with its texture
// coordinates, normals and labels, optionally as two parts.
struct Input {
    SeamSphere mesh;
    // These flags choose what is passed to the decimator, not what the mesh holds: an attribute
    // that is switched off keeps its data in the mesh.
    bool uvs = false, normals = false, labels = false, parts = false;
    // Filled only for an input with two parts; otherwise they stay empty and pointersOf passes
    // null for them.
    tsn::UIntVector cornerEnds, coordEnds, uvEnds, normalEnds;
};

Input makeInput(bool uvs, bool normals, bool labels, bool parts) {
    Input in;
    in.mesh = makeSeamSphere(10, 16, 0.03);
    in.uvs = uvs, in.normals = normals, in.labels = labels, in.parts = parts;
    if (parts) {
        // A second sphere beside the first, as the second part.
        const SeamSphere two = makeSeamSphere(6, 10, 0.03);
        SeamSphere& m = in.mesh;
        // Read before the second sphere is appended, since it is the vertex count of the first.
        // With 100 vertices in the first sphere, index 4 of the second becomes 104.
        const std::uint32_t base = std::uint32_t(m.positions.size() / 3);
        in.cornerEnds = {std::uint32_t(m.indices.size())};
        // Ends count array elements, not vertices: a first part of 100 vertices ends at 300 here.
        // The first ends must be taken before the arrays grow, the second ones after.
        in.coordEnds = {std::uint32_t(m.positions.size())};
        in.uvEnds = {std::uint32_t(m.uvs.size())};
        in.normalEnds = {std::uint32_t(m.normals.size())};
        // Every third value, starting at 0, is an x coordinate, so the second sphere moves by 3
        // along x and keeps its y and z.
        for (std::size_t v = 0; v < two.positions.size(); ++v)
            m.positions.push_back(two.positions[v] + (v % 3 == 0 ? 3.0 : 0.0));
        m.uvs.append(two.uvs);
        m.normals.append(two.normals);
        for (std::uint32_t i : two.indices) m.indices.push_back(i + base);
        m.labels.append(two.labels);
        in.cornerEnds.push_back(std::uint32_t(m.indices.size()));
        in.coordEnds.push_back(std::uint32_t(m.positions.size()));
        in.uvEnds.push_back(std::uint32_t(m.uvs.size()));
        in.normalEnds.push_back(std::uint32_t(m.normals.size()));
    }
    return in;
}

// Points into the vectors of one Input and owns nothing, so that Input must outlive it. Null
// stands for an argument that is not given.
struct Pointers {
    tsn::DoubleVector *uvs, *normals;
    tsn::UIntVector *labels, *cornerEnds, *coordEnds, *uvEnds, *normalEnds;
};

// Call this on the copy that will be decimated: pointers taken from the source Input would still
// refer to the source's vectors. Ends of texture coordinates and normals are passed only together
// with their attribute.
Pointers pointersOf(Input& in) {
    return {in.uvs ? &in.mesh.uvs : nullptr,
            in.normals ? &in.mesh.normals : nullptr,
            in.labels ? &in.mesh.labels : nullptr,
            in.parts ? &in.cornerEnds : nullptr,
            in.parts ? &in.coordEnds : nullptr,
            in.parts && in.uvs ? &in.uvEnds : nullptr,
            in.parts && in.normals ? &in.normalEnds : nullptr};
}

// Builds a new object for each run, because the decimator writes resultCount into the parameters
// it is given.
tsn::DecimationParams paramsFor(std::uint64_t target, bool faces) {
    tsn::DecimationParams params;
    params.target = target;
    params.targetKind = faces ? 1 : 0;
    params.preserveMaterialBorders = true;
    return params;
}

// A run from the start, as decimate() gives it.
Input fresh(const Input& from, std::uint64_t target, bool faces, std::uint64_t& reached) {
    // The arrays are decimated in place, so the run works on a copy and the caller can start from
    // the same input again.
    Input in = from;
    const Pointers p = pointersOf(in);
    tsn::DecimationParams params = paramsFor(target, faces);
    EXPECT_TRUE(tsn::decimate(in.mesh.positions, in.mesh.indices, p.uvs, p.normals, p.cornerEnds, p.coordEnds,
                              p.uvEnds, p.normalEnds, params, nullptr, p.labels, nullptr, nullptr)
                    .ok());
    reached = params.resultCount;
    return in;
}

// Takes the full input on each call, never the previous call's output; what carries over from call
// to call lives in the session alone. The session is changed, while the input is left as it was.
Input throughSession(tsn::DecimationSession& session, const Input& from, std::uint64_t target, bool faces,
                     std::uint64_t& reached) {
    Input in = from;
    const Pointers p = pointersOf(in);
    tsn::DecimationParams params = paramsFor(target, faces);
    EXPECT_TRUE(session
                    .decimate(in.mesh.positions, in.mesh.indices, p.uvs, p.normals, p.cornerEnds, p.coordEnds,
                              p.uvEnds, p.normalEnds, params, p.labels, nullptr, nullptr)
                    .ok());
    reached = params.resultCount;
    return in;
}

// Compares exactly, without a tolerance and including element order, so a result that is merely
// equivalent fails. Attributes that were not passed are compared too, and match as untouched
// copies.
void expectSameArrays(const Input& a, const Input& b) {
    EXPECT_EQ(a.mesh.indices.vec(), b.mesh.indices.vec());
    EXPECT_EQ(a.mesh.positions.vec(), b.mesh.positions.vec());
    EXPECT_EQ(a.mesh.uvs.vec(), b.mesh.uvs.vec());
    EXPECT_EQ(a.mesh.normals.vec(), b.mesh.normals.vec());
    EXPECT_EQ(a.mesh.labels.vec(), b.mesh.labels.vec());
    EXPECT_EQ(a.cornerEnds.vec(), b.cornerEnds.vec());
    EXPECT_EQ(a.coordEnds.vec(), b.coordEnds.vec());
    EXPECT_EQ(a.uvEnds.vec(), b.uvEnds.vec());
    EXPECT_EQ(a.normalEnds.vec(), b.normalEnds.vec());
}

// Every attribute set and both target kinds: a session taken through a
// sequence of targets gives, call by call, exactly what a run from the start
// gives, and goes on from the previous call only when the target did not
// rise. The last target lies below what the constraints allow.
TEST(DecimationSessionTest, EachCallEqualsARunFromTheStart) {
    struct Case {
        const char* name;
        bool uvs, normals, labels, parts, faces;
    };
    const Case cases[] = {
        {"positions", false, false, false, false, false},
        {"texture coordinates", true, false, true, false, false},
        {"normals", false, true, false, false, true},
        {"both", true, true, true, false, true},
        {"parts", true, false, true, true, false},
        {"parts with normals", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Input input = makeInput(c.uvs, c.normals, c.labels, c.parts);
        // The unit follows the target kind: triangles when faces are counted, vertices otherwise.
        const std::uint64_t full = c.faces ? input.mesh.indices.size() / 3 : input.mesh.positions.size() / 3;
        // With 160 vertices the targets are 80, 53, 53, 32, 80, 20 and 0. The repeated 53 may
        // resume, the step from 32 back up to 80 must start again, and 20 then goes on from that
        // new run.
        const std::uint64_t targets[] = {full / 2, full / 3, full / 3, full / 5, full / 2, full / 8, 0};
        const bool resumes[] = {false, true, true, true, false, true, true};
        // Each case has its own session, so its first call has nothing to resume from.
        tsn::DecimationSession session;
        for (std::size_t k = 0; k < std::size(targets); ++k) {
            SCOPED_TRACE(k);
            std::uint64_t expected = 0, reached = 0;
            const Input want = fresh(input, targets[k], c.faces, expected);
            const Input got = throughSession(session, input, targets[k], c.faces, reached);
            // The flag speaks of the latest call, so it is read before the session runs again.
            EXPECT_EQ(session.resumed(), resumes[k]);
            EXPECT_EQ(reached, expected);
            expectSameArrays(got, want);
        }
    }
}

// A call with other input or other parameters starts again, and so does one
// after reset(); bad input is refused before the session changes.
TEST(DecimationSessionTest, OtherInputStartsAgain) {
    const Input input = makeInput(true, false, true, false);
    const std::uint64_t full = input.mesh.positions.size() / 3;
    tsn::DecimationSession session;
    std::uint64_t reached = 0, expected = 0;
    throughSession(session, input, full / 2, false, reached);

    Input moved = input;
    // The target still falls, from full / 2 to full / 3, so only this tiny change of one
    // coordinate can force the new start.
    moved.mesh.positions[5] += 1e-9;
    const Input want = fresh(moved, full / 3, false, expected);
    expectSameArrays(throughSession(session, moved, full / 3, false, reached), want);
    EXPECT_FALSE(session.resumed());

    Input withoutLabels = moved;
    // Only the pointer becomes null; the label array itself is unchanged.
    withoutLabels.labels = false;
    throughSession(session, withoutLabels, full / 4, false, reached);
    EXPECT_FALSE(session.resumed());

    {
        Input in = withoutLabels;
        const Pointers p = pointersOf(in);
        tsn::DecimationParams params = paramsFor(full / 5, false);
        params.preserveTopology = false;
        ASSERT_TRUE(session
                        .decimate(in.mesh.positions, in.mesh.indices, p.uvs, p.normals, nullptr, nullptr, nullptr,
                                  nullptr, params, p.labels, nullptr, nullptr)
                        .ok());
        EXPECT_FALSE(session.resumed());
    }

    session.reset();
    // Besides showing the new start, this run leaves the state at full / 6 that the last call of
    // the test resumes from.
    throughSession(session, withoutLabels, full / 6, false, reached);
    EXPECT_FALSE(session.resumed());

    Input bad = withoutLabels;
    bad.mesh.indices[4] = 1000000;
    const Pointers p = pointersOf(bad);
    tsn::DecimationParams params = paramsFor(full / 7, false);
    // Called directly, because throughSession expects success. The index array must also come back
    // unaltered after the refusal.
    const tsn::Status status = session.decimate(bad.mesh.positions, bad.mesh.indices, p.uvs, p.normals, nullptr,
                                                nullptr, nullptr, nullptr, params, p.labels, nullptr, nullptr);
    EXPECT_EQ(status.code(), 1);
    EXPECT_EQ(bad.mesh.indices[4], 1000000u);
    // The refused call left the session where it was.
    Input again = withoutLabels;
    const Input want7 = fresh(again, full / 7, false, expected);
    expectSameArrays(throughSession(session, again, full / 7, false, reached), want7);
    EXPECT_TRUE(session.resumed());
}

// A session set up on one thread goes on on another, after decimations of
// other input ran on both threads in between, and still ends where a run
// from the start ends.
TEST(DecimationSessionTest, GoesOnOnAnotherThreadAfterOtherRuns) {
    const Input input = makeInput(true, false, true, false);
    const Input other = makeInput(false, true, false, true);
    const std::uint64_t full = input.mesh.positions.size() / 3;
    tsn::DecimationSession session;
    std::uint64_t reached = 0, expected = 0, otherReached = 0;
    throughSession(session, input, full / 2, false, reached);
    fresh(other, full / 3, false, otherReached);
    Input got;
    // The lambda captures locals by reference; joining at once keeps them alive and means the two
    // threads never use the session at the same time.
    std::thread([&] {
        fresh(other, full / 4, false, otherReached);
        got = throughSession(session, input, full / 5, false, reached);
    }).join();
    EXPECT_TRUE(session.resumed());
    const Input want = fresh(input, full / 5, false, expected);
    EXPECT_EQ(reached, expected);
    expectSameArrays(got, want);
    // And back on the first thread.
    const Input want8 = fresh(input, full / 8, false, expected);
    expectSameArrays(throughSession(session, input, full / 8, false, reached), want8);
    EXPECT_TRUE(session.resumed());
}

} // namespace
