#pragma once

#include <memory>

#include "kit/Base/Base_UTF16String.h"
#include "kit/Exchange/CATImpl_ReaderParameters.h"
#include "kit/Generator/Base_GeneratorV2.h"
#include "kit/Generator/Base_RWInfo.h"

namespace ferrox::internal {

// Makes the generator that turns one body of a part into shapes: a fresh
// generator with the reader's settings, a context holding the tolerance,
// and the reader's applier for every schema entity, whose messages carry
// the name as their context text.
class CATG_GeneratorBuilder
{
public:
    static Base_GeneratorV2 Build(const Base_UTF16String& name, const ferrox::CATImpl_ReaderParameters& parameters,
                                  const std::shared_ptr<Base_RWInfo>& information, double tolerance);
    // An empty name, default parameters and no read/write information.
    static Base_GeneratorV2 Build(double tolerance);
};

} // namespace ferrox::internal
