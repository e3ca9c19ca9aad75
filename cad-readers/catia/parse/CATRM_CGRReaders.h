#pragma once

#include <memory>
#include <span>

#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

class CATBase_BaseModel;
class CATBase_PartModel;

// A part's tessellation container ("CATCGRCont"). This build reads no
// tessellation: the root stays empty, with a warning.
class CATRM_CGRStreamReader
{
public:
    static void Read(std::span<const unsigned char> data, CATBase_PartModel& model);
};

// Tessellated ".cgr" files. This build refuses them.
class CATRM_CGRParser
{
public:
    static std::unique_ptr<CATBase_BaseModel> Parse(const ferrox::Base_UTF16String& path,
                                                    const ferrox::Base_ProgressStatus& status);
};

} // namespace ferrox::internal
