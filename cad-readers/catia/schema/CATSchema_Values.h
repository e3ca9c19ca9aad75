#pragma once

#include <cstdint>
#include <vector>

#include <boost/optional.hpp>

namespace ferrox::internal {

// Value types the geometry records are built from.
struct CATSchema_MathPoint
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const CATSchema_MathPoint&) const = default;
};

struct CATSchema_MathVector
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const CATSchema_MathVector&) const = default;
};

struct CATSchema_MathDirection
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const CATSchema_MathDirection&) const = default;
};

struct CATSchema_MathPoint2D
{
    double u = 0.0;
    double v = 0.0;
    bool operator==(const CATSchema_MathPoint2D&) const = default;
};

struct CATSchema_MathVector2D
{
    double u = 0.0;
    double v = 0.0;
    bool operator==(const CATSchema_MathVector2D&) const = default;
};

struct CATSchema_MathDirection2D
{
    double u = 0.0;
    double v = 0.0;
    bool operator==(const CATSchema_MathDirection2D&) const = default;
};

// An origin and three directions (the third is the axis where one is meant).
struct CATSchema_MathAxis
{
    CATSchema_MathPoint origin;
    CATSchema_MathDirection first;
    CATSchema_MathDirection second;
    CATSchema_MathDirection third;
};

// An origin and the two in-plane directions.
struct CATSchema_MathPlane
{
    CATSchema_MathPoint origin;
    CATSchema_MathDirection first;
    CATSchema_MathDirection second;
};

// A 3 x 3 matrix, row by row, and a translation.
struct CATSchema_MathTransformation
{
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CATSchema_MathVector translation;
};

// An optional box of six single-precision values.
struct CATSchema_MathBox
{
    bool present = false;
    float values[6] = {0, 0, 0, 0, 0, 0};
};

// A parameter on a curve: a local value within a span of its knot vector.
struct CATSchema_CrvParam
{
    double local = 0.0;
    std::int32_t span = 0;
    bool operator==(const CATSchema_CrvParam&) const = default;
};

// A parameter on a surface, with its optional patch numbers.
struct CATSchema_SurParam
{
    double u = 0.0;
    double v = 0.0;
    bool hasPatches = false;
    std::int32_t uPatch = 0;
    std::int32_t vPatch = 0;
};

// A surface's parameter limits with optional patch numbers.
struct CATSchema_SurLimits
{
    double uMin = 0.0;
    double uMax = 0.0;
    double vMin = 0.0;
    double vMax = 0.0;
    bool hasPatches = false;
    std::int32_t lowUPatch = 0;
    std::int32_t lowVPatch = 0;
    std::int32_t highUPatch = 0;
    std::int32_t highVPatch = 0;
};

struct CATSchema_ExtrapolationInfo
{
    std::int16_t first = 0;
    boost::optional<std::int16_t> second;
};

// Distinct knots with their multiplicities, the degree and the offset of the
// first span's index.
struct CATSchema_KnotVector
{
    std::int32_t degree = 0;
    bool firstFlag = false;
    bool secondFlag = false;
    std::int32_t indexOffset = 0;
    std::vector<double> knots;
    std::vector<std::int32_t> multiplicities;

    // With fewer than two knots, the number of knots; with one multiplicity
    // entry, 0; otherwise the sum of every multiplicity but the last, taken
    // in 64 bits (the pole count when the last is degree + 1).
    std::int64_t CalculateNumOfControlPoints() const;
    // knots[index offset + span - 1] + local; the local value alone when
    // that index lies outside the knots (a bad record never reads past them).
    double ComputeParam(const CATSchema_CrvParam& param) const;
};

} // namespace ferrox::internal
