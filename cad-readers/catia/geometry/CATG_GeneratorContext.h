#pragma once

#include "kit/Generator/Base_GeneratorContext.h"

namespace ferrox::internal {

// What the reader's drivers share for one generator: the model tolerance of
// the B-rep being built (the vertices' and edges' tolerance).
class CATG_GeneratorContext : public Base_GeneratorContext
{
public:
    explicit CATG_GeneratorContext(double tolerance) : myTolerance(tolerance) {}
    ~CATG_GeneratorContext() override;

    double Tolerance() const noexcept { return myTolerance; }

private:
    double myTolerance;
};

} // namespace ferrox::internal
