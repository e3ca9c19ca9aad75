#pragma once

#include <span>

namespace ferrox::internal {

class CATBase_PartModel;

// Reads a part's "CATMFBRP" container into the model's B-rep graph, linking
// scopes and objects to one another, to the part's specification objects by
// tag and to its geometry entities by id.
class CATRM_MFBRPContainerReader
{
public:
    // Versions 12 to 16; another version, or a container that ends early or
    // names counts beyond its bytes, leaves the graph as it was, with a
    // warning.
    static void ReadBrpGraph(std::span<const unsigned char> data, CATBase_PartModel& model);
};

} // namespace ferrox::internal
