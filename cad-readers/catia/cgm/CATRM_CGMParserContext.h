#pragma once

#include <cstdint>
#include <memory>

#include "cgm/CATRM_CGMAtomicDecoders.h"

namespace ferrox::internal {

// The state every reader of one CGM stream shares: the format version, the
// model extent, the legacy layout, the control flags and the decoder they
// choose.
struct CATRM_CGMParserContext
{
    std::uint16_t version = 0;
    double modelExtent = 0.0;
    std::uint16_t legacyFormat = 0;
    CATRM_CGMStreamControlFlags flags = 0;
    std::unique_ptr<CATRM_CGMAtomicDecoder> decoder = CATRM_CGMAtomicDecoderFactory::Create(0);
};

} // namespace ferrox::internal
