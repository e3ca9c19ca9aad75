#pragma once

#include <span>

namespace ferrox::internal {

class CATBase_PartModel;

// The "CATSeeBodyCont" container: leading zero words, a count, then the
// object ids of the visible bodies (little-endian 32-bit words).
class CATRM_SeeBodyContainerReader
{
public:
    // Appends the bodies among the ids; ids of other entities or of none are
    // ignored, and data that ends early gives the bodies named so far.
    static void ReadVisibleBodies(std::span<const unsigned char> data, CATBase_PartModel& model);
};

} // namespace ferrox::internal
