#pragma once
// Conformal (angle-preserving) flattening of one chart: angle-based
// flattening in its ABF++ form optimises the corner angles under the
// triangle, angle-sum and wheel constraints, then the chart is laid out from
// those angles by least squares. Holes are closed by fans for the time of
// the call; the chart's index arrays are as on entry when it returns.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"
#include "geometry/Halfedges.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Corners round the interior vertices of a chart, in increasing vertex
// order: for ring r the entries ringStart[r] .. ringStart[r + 1] - 1 give,
// per triangle at the vertex, the corner at the vertex, the corner before it
// and the corner after it in that triangle.
struct InteriorRings {
    std::vector<std::uint32_t> vertices;
    std::vector<std::uint32_t> ringStart;
    std::vector<std::uint32_t> centre;
    std::vector<std::uint32_t> preceding;
    std::vector<std::uint32_t> following;
};

// Collects the interior vertices (outgoing half-edge with a triangle) of the
// first vertexCount vertices. False when a ring does not close.
bool collectInteriorRings(const HalfedgeMesh& mesh, std::size_t vertexCount, InteriorRings& rings);

// Gradient of the ABF++ Lagrangian: gAngles (3F) and gMultipliers (F + 2I,
// the constraint residuals). Returns the norm of the whole gradient.
double computeAngleGradient(const std::vector<double>& angles, const std::vector<double>& targets,
                            const std::vector<double>& weights, const std::vector<double>& multipliers,
                            const InteriorRings& rings, std::vector<double>& gAngles,
                            std::vector<double>& gMultipliers);

// The variables and fixed data of one angle optimisation.
struct AngleSystem {
    std::vector<double> angles;      // current corner angles
    std::vector<double> targets;     // measured angles, scaled to 2 pi round interior vertices
    std::vector<double> weights;     // 1 / measured angle squared, times 10 per rejected step
    std::vector<double> multipliers; // one per constraint row, F + 2I
    int iterations = 0;
    int rejectedSteps = 0;
    bool factorisationFailed = false;
};

// Sets up the system from the measured corner angles.
void prepareAngleSystem(const std::vector<double>& measured, const InteriorRings& rings, AngleSystem& system);

// The Newton iterations on the reduced system (at most 20, tolerance 1e-4 on
// the norm of the whole gradient).
void optimiseAngles(AngleSystem& system, const InteriorRings& rings);

// Code 0 when the chart was laid out. Code 1 (chart unchanged) for fewer
// than three UV vertices or UV triangles without a half-edge structure;
// code 4 when the layout could not be solved (uvs as on entry).
Status unwrapConformal(Chart& chart, const DoubleVector& positions);

} // namespace tsn
