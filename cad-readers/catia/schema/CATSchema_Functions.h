#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ferrox::internal {

// Parameter maps between the parameters of an edge curve's curves.
class CATSchema_MapX
{
public:
    virtual ~CATSchema_MapX() = default;
    // Only the linear and set-of-points maps transform; the others answer
    // the parameter unchanged. ok is set by the set-of-points map when it
    // interpolates.
    virtual double TransformParamFrom(double x, bool& ok) const;
    virtual double TransformParamTo(double x, bool& ok) const;
};

class CATSchema_TrivialMapX : public CATSchema_MapX
{
public:
    double rangeAFirst = 0.0;
    double rangeASecond = 0.0;
    double tolerance = 0.0;
};

class CATSchema_IdentityMapX : public CATSchema_TrivialMapX
{
public:
    double rangeBFirst = 0.0;
    double rangeBSecond = 0.0;
};

class CATSchema_LinearMapX : public CATSchema_IdentityMapX
{
public:
    double factor = 0.0;
    double offset = 0.0;

    // x a + b, and (x - b) / a.
    double TransformParamTo(double x, bool& ok) const override;
    double TransformParamFrom(double x, bool& ok) const override;
};

class CATSchema_SetOfPointsMapX : public CATSchema_IdentityMapX
{
public:
    std::vector<double> tableA;
    std::vector<double> tableB;

    // From table A to table B, and back, through the nearest entry, the
    // interval's linear interpolation or the ranges' ends; the largest
    // finite double when none answers.
    double TransformParamTo(double x, bool& ok) const override;
    double TransformParamFrom(double x, bool& ok) const override;
};

// Functions of one parameter that curve equations are made of.
class CATSchema_MathFunction
{
public:
    virtual ~CATSchema_MathFunction() = default;
    virtual double D0(double x) const = 0;
    virtual double D1(double x) const = 0;
};

// c0 + c1 t + ... + cn t^n, with one more value stored beside it.
class CATSchema_PolynomFunctionX : public CATSchema_MathFunction
{
public:
    std::uint32_t degree = 0;
    std::vector<double> coefficients;
    double stored = 0.0;

    double D0(double x) const override;
    double D1(double x) const override;
};

// The sum of weight k times function k; a function of an unknown kind is a
// null entry.
class CATSchema_CombinationFunctionX : public CATSchema_MathFunction
{
public:
    std::vector<double> weights;
    std::vector<std::unique_ptr<CATSchema_MathFunction>> functions;

    // Null members and weights without a function count as 0.
    double D0(double x) const override;
    double D1(double x) const override;
};

// a atan(b cos(c t + d)), with e stored beside it.
class CATSchema_ArctanCosFunctionX : public CATSchema_MathFunction
{
public:
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    double e = 0.0;

    double D0(double x) const override;
    double D1(double x) const override;
};

} // namespace ferrox::internal
