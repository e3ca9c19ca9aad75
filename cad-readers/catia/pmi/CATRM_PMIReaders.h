#pragma once

#include <span>

namespace ferrox::internal {

class CATBase_PartModel;
class CATRM_PMIStorage;

// The drafting standards of a part's "CATStdCont" container. This build
// reads none.
class CATRM_StdContainerReader
{
public:
    static void Read(std::span<const unsigned char> data, CATRM_PMIStorage& storage);
};

// The PMI of a part's drawing objects. This build reads none.
class CATRM_PMIParser
{
public:
    static void Parse(CATBase_PartModel& model);
};

} // namespace ferrox::internal
