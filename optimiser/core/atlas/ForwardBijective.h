#pragma once
// Bijective distortion minimisation: starting from the fixed-boundary layout,
// an area-weighted symmetric Dirichlet energy plus a barrier that keeps
// boundary vertices away from boundary edges is minimised by L-BFGS with a
// line search whose steps never collapse a triangle or move a boundary vertex
// across a boundary edge, so the layout stays free of fold-overs.
#include <lbfgs.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"
#include "geometry/Halfedges.h"

namespace tsn {

struct TriangleRest {
    std::int64_t vertices[3];
    double area;
    double length1Squared; // |e1|^2, e1 = P1 - P0
    double length2Squared; // |e2|^2, e2 = P2 - P0
    double dot12;          // e1 . e2
    double cotangents[3];  // at corners 0, 1, 2
};

class BijectiveEnergy {
public:
    // Rest data of the chart's triangles (positions scaled so that the
    // chart's largest 3-D extent is 1) and its boundary from the half-edge
    // structure of its UV triangles.
    BijectiveEnergy(const Chart& chart, const DoubleVector& positions, const HalfedgeMesh& mesh);

    // Energy at x with its gradient in g (both 2 * vertexCount values); -1
    // when the layout is invalid (a collapsed triangle, a non-finite value).
    double evaluate(const double* x, double* g) const;
    double symmetricDirichlet(const double* x, double* g) const;
    double boundaryBarrier(const double* x, double* g) const;
    // 0.9999 times the largest step along d from x before a triangle
    // collapses or a boundary vertex meets a boundary edge (at most 10000).
    double maxInjectiveStep(const double* x, const double* d) const;
    double maxBoundaryStep(const double* x, const double* d, double limit) const;

    std::vector<std::int64_t> boundaryEdges;
    std::vector<std::uint64_t> boundaryVertices;
    std::vector<TriangleRest> triangles;
    std::uint64_t vertexCount = 0;
    double meanEdgeLength = 0.0;
};

// Smallest positive root of a t^2 + b t + c, +infinity when there is none.
double smallestPositiveRoot(double a, double b, double c);
// Smallest positive time at which a triangle of x moving along d collapses;
// 10000 when none does.
double triangleCollapseTime(const BijectiveEnergy& energy, const double* x, const double* d);

// The minimiser's evaluation: value at x with the gradient in g; negative
// values mark invalid points. The step bound limits every line search (pass
// a function returning +infinity for none).
using EnergyFunction = std::function<double(const double* x, double* g)>;
using StepBound = std::function<double(const double* x, const double* d)>;

// L-BFGS with liblbfgs's parameters, tests, two-loop recursion and return
// codes, driven by the Moré-Thuente line search limited to the step bound.
// x holds the start and receives the last accepted point.
int minimizeLBFGS(std::vector<double>& x, double& value, const EnergyFunction& evaluate, const StepBound& bound,
                  const lbfgs_parameter_t& parameters);

// The parameters of the method: liblbfgs's defaults with m 6, epsilon 0.01,
// 16000 iterations, min_step 1e-100 and gtol 1.0.
lbfgs_parameter_t bijectiveParameters();

// The enumerator name of a liblbfgs error code (-1024 ... -994), "unknown"
// for any other value.
const char* lbfgsErrorName(int code);

// Code 0 whenever the minimiser ran (its outcome is only logged); otherwise
// the fixed-boundary start's code with "Unwrapping unsuccessful: initial
// parameterization failed.". The result is normalised into the unit square.
// firstRunResult, when set, replaces the first minimiser run's result (a
// seam for checking the driver's handling of each outcome).
Status unwrapChartForwardBijective(Chart& chart, const DoubleVector& positions,
                                   const std::function<int(int)>* firstRunResult = nullptr);

} // namespace tsn
